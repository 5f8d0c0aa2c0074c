# Sourced by the scripts (and by the tests that make Wine prefixes of their
# own): every failing step says what failed and why, free disk space is
# checked before the big steps, and Wine prefixes are made, waited for and
# checked in one way. For sh (dash) and bash; the caller may set "me", its
# name in the messages.
: "${me:=$(basename "$0")}"

# What the script is doing now, for the line that an exit with an error
# leaves when nothing said why (a command that failed under set -e).
step=""
said=""
die() {
  echo "$me: $*" >&2
  said=yes
  exit 1
}
say_failed_step() {
  rc=$?
  if [ "$rc" != 0 ] && [ -z "$said" ]; then
    echo "$me: failed (exit $rc)${step:+ while $step}" >&2
  fi
  return "$rc"
}
# Called once by a script: an exit with an error always leaves a line.
report_failures() { trap say_failed_step EXIT; }

# free_mb PATH: the megabytes free on the file system that holds PATH (or
# its nearest existing parent).
free_mb() {
  local p=$1
  while [ ! -e "$p" ] && [ "$p" != / ] && [ "$p" != . ]; do p=$(dirname "$p"); done
  df -Pk "$p" 2>/dev/null | awk 'NR == 2 {print int($4 / 1024)}'
}

# need_space PATH MB WHAT: fails unless MB megabytes are free where PATH goes.
need_space() {
  local free
  free=$(free_mb "$1")
  [ -n "$free" ] || die "cannot read the free space of the disk that holds $1 (df -Pk failed)"
  [ "$free" -ge "$2" ] ||
    die "$3 needs about $2 MB free on the disk that holds $1, which has $free MB free: make room and run again"
}

# warn_space PATH MB WHAT: says so when fewer than MB megabytes are free
# where PATH goes (an estimate: the step that runs short fails by itself and
# names the disk then).
warn_space() {
  local free
  free=$(free_mb "$1")
  [ -z "$free" ] || [ "$free" -ge "$2" ] ||
    echo "$me: $3 takes about $2 MB on the disk that holds $1, which has $free MB free; it may run short" >&2
}

# quietly WHAT COMMAND...: runs the command with its output kept in a
# scratch file; when it fails, says WHAT failed, with its exit code, the end
# of that output and the free disk space, and ends the script.
quietly() {
  local what log rc
  what=$1; shift
  log=$(mktemp "${TMPDIR:-/tmp}/quorbel-log.XXXXXX" 2>/dev/null) || log=""
  if [ -z "$log" ]; then
    # No scratch file (a full or read-only /tmp): the output goes to the terminal.
    "$@" || die "$what failed (exit $?); $(free_mb "${TMPDIR:-/tmp}") MB free on the disk of ${TMPDIR:-/tmp}"
    return 0
  fi
  rc=0
  "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" != 0 ]; then
    echo "$me: $what failed (exit $rc); the end of its output:" >&2
    tail -n 40 "$log" | sed 's/^/  | /' >&2
    rm -f "$log"
    die "$what failed (exit $rc); $(free_mb "${QUORBEL_BUILD:-.}") MB free on the disk of ${QUORBEL_BUILD:-.}"
  fi
  rm -f "$log"
}

# A fresh Wine prefix takes about 600 MB (Wine copies its DLLs into it).
prefix_mb=800

# prefix_lacks DIR: names what a finished prefix must hold and DIR lacks
# (nothing when it is complete).
prefix_lacks() {
  for f in system.reg user.reg userdef.reg drive_c/windows/system32/kernel32.dll \
           drive_c/windows/system32/cmd.exe drive_c/windows/system32/reg.exe drive_c/windows/Fonts; do
    [ -e "$1/$f" ] || { echo "$f"; return 0; }
  done
  [ -e "$1/dosdevices/c:" ] || { echo "dosdevices/c:"; return 0; }
  grep -qF '[Software\\Microsoft\\Windows NT\\CurrentVersion]' "$1/system.reg" 2>/dev/null ||
    echo "the key Software\\Microsoft\\Windows NT\\CurrentVersion in system.reg"
}

# wine_wait DIR: waits (up to 5 minutes) until the wineserver of prefix DIR
# has ended, which is when it has written the registry files.
wine_wait() {
  WINEPREFIX="$1" timeout 300 wineserver -w && return 0
  echo "$me: the wineserver of $1 did not end within 300 s; stopping it" >&2
  WINEPREFIX="$1" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$1" timeout 60 wineserver -w || true
  return 1
}

# make_wine_prefix DIR: makes a Wine prefix at DIR with wineboot, waits until
# it is written, checks it, and tries once more from nothing when it is
# incomplete. Wine's output is shown only when it fails.
make_wine_prefix() {
  local dir log attempt rc waited lacks why
  dir=$1
  need_space "$dir" "$prefix_mb" "Making the Wine prefix $dir"
  log=$(mktemp "${TMPDIR:-/tmp}/quorbel-wineboot.XXXXXX" 2>/dev/null) || log=/dev/null
  for attempt in 1 2; do
    mkdir -p "$dir" || die "cannot make the folder $dir"
    rc=0
    WINEPREFIX="$dir" LC_ALL=ja_JP.UTF-8 timeout 600 wineboot -i >"$log" 2>&1 || rc=$?
    waited=yes
    wine_wait "$dir" || waited=no
    lacks=$(prefix_lacks "$dir")
    if [ -z "$lacks" ] && [ "$waited" = yes ]; then
      [ "$log" = /dev/null ] || rm -f "$log"
      return 0
    fi
    if [ "$rc" = 124 ]; then why="wineboot did not end within 600 s"; else why="wineboot ended with exit $rc"; fi
    [ "$waited" = yes ] || why="$why, its wineserver did not end"
    echo "$me: making the Wine prefix $dir, attempt $attempt: $why; the prefix lacks ${lacks:-nothing}" >&2
    echo "$me: $(free_mb "$dir") MB free on its disk; the end of wineboot's output:" >&2
    [ "$log" = /dev/null ] || tail -n 30 "$log" | sed 's/^/  | /' >&2
    WINEPREFIX="$dir" wineserver -k >/dev/null 2>&1 || true
    rm -rf "$dir"
  done
  [ "$log" = /dev/null ] || rm -f "$log"
  die "wineboot could not make the Wine prefix $dir (twice; see above)"
}

# reg_holds DIR FILE KEY NAME DATA: the registry file FILE (user.reg) of the
# prefix holds the string value NAME = DATA under KEY (as "Software\Wine\X11 Driver").
reg_holds() {
  # The file doubles each backslash of a key's name; ENVIRON keeps awk's -v
  # from undoing that.
  reg_key="[$(printf '%s' "$3" | sed 's/\\/\\\\/g')]" reg_want="\"$4\"=\"$5\"" awk '
    BEGIN { key = ENVIRON["reg_key"]; want = ENVIRON["reg_want"] }
    index($0, "[") == 1 { here = (index($0, key " ") == 1 || $0 == key); next }
    here && $0 == want { found = 1 }
    END { exit !found }' "$1/$2" 2>/dev/null
}

# wine_reg_set DIR KEY NAME DATA: writes the string value NAME = DATA under
# HKEY_CURRENT_USER\KEY of prefix DIR, waits until the wineserver has saved
# it, and checks that user.reg holds it.
wine_reg_set() {
  quietly "wine reg add 'HKCU\\$2' /v $3 /d $4 (prefix $1)" \
    env WINEPREFIX="$1" LC_ALL=ja_JP.UTF-8 timeout 300 wine reg add "HKCU\\$2" /v "$3" /d "$4" /f
  wine_wait "$1" || die "the value $3 of HKCU\\$2 may not be saved: the wineserver of $1 did not end"
  reg_holds "$1" user.reg "$2" "$3" "$4" ||
    die "wine reg add said yes, but $1/user.reg does not hold \"$3\"=\"$4\" under [$2] ($(free_mb "$1") MB free on its disk)"
}

# own_shell_folders DIR: the desktop and the documents of prefix DIR become
# folders of the prefix, not Wine's links to the Unix home, so that what
# programs write there stays inside the prefix.
own_shell_folders() {
  for link in "$1"/drive_c/users/*/Desktop "$1"/drive_c/users/*/Documents "$1"/drive_c/users/*/Downloads; do
    if [ -L "$link" ]; then
      rm -f "$link" && mkdir -p "$link" || die "cannot replace the link $link by a folder"
    fi
  done
  return 0
}

# add_marlett DIR: Wine's Marlett, which draws the caption buttons.
add_marlett() {
  if [ -f /usr/share/wine/fonts/marlett.ttf ] && ! cmp -s /usr/share/wine/fonts/marlett.ttf "$1/drive_c/windows/Fonts/marlett.ttf"; then
    cp /usr/share/wine/fonts/marlett.ttf "$1/drive_c/windows/Fonts/" ||
      die "cannot copy marlett.ttf into $1/drive_c/windows/Fonts ($(free_mb "$1") MB free)"
  fi
}
