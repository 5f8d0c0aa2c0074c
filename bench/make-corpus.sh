#!/bin/sh
# Makes the archiver benchmark corpus: about 50 MB of files that every Debian
# machine with a C toolchain has, the same files on every run (sorted lists,
# fixed budgets): C headers, documentation and Perl texts, and programs.
#
#   bench/make-corpus.sh DEST [MB]     (MB: total size, default 50)
#
# A corpus already made with the same size is kept.
set -e
dest=${1:?usage: make-corpus.sh DEST [MB]}
mb=${2:-50}
if [ -f "$dest/.corpus-$mb" ]; then exit 0; fi
rm -rf "$dest"
mkdir -p "$dest"
export LC_ALL=C
list=$(mktemp)
trap 'rm -f "$list"' EXIT
# Windows names ignore case: of names that differ only in case, the first is kept.
unique() { awk '{k = tolower($0)} !seen[k]++'; }

# take BUDGET_BYTES: copies the files named on stdin, in order, while they fit.
take() {
  budget=$1
  while IFS= read -r f; do
    [ "$budget" -ge 1024 ] || break
    [ -f "$f" ] && [ ! -L "$f" ] && [ "$(readlink -f "$f")" = "$f" ] || continue
    size=$(stat -c %s "$f")
    [ "$size" -le "$budget" ] || continue
    budget=$((budget - size))
    mkdir -p "$dest$(dirname "$f")"
    cp -p "$f" "$dest$f"
  done
  return 0
}
total=$((mb * 1024 * 1024))
# 45 %: C headers (the C library's and the kernel's come first).
{ dpkg -L libc6-dev linux-libc-dev 2>/dev/null | grep '^/usr/include/.*\.h$' | sort
  find /usr/include -name '*.h' | sort; } | unique > "$list"
take $((total * 45 / 100)) < "$list"
# 20 %: texts: licences, copyright files, uncompressed documentation, Perl modules.
{ find /usr/share/common-licenses /usr/share/doc /usr/lib/x86_64-linux-gnu/perl-base /usr/share/perl \
    -type f \( -name '*.pm' -o -name 'copyright' -o -name '*.txt' -o -name 'README*' -o -path '*/common-licenses/*' \) \
    ! -name '*.gz' 2>/dev/null | sort; } | unique > "$list"
take $((total * 20 / 100)) < "$list"
# 35 %: programs and libraries of the base system.
{ dpkg -L coreutils bash dpkg libc6 util-linux findutils grep sed tar perl-base 2>/dev/null | sort -u
  find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f | sort; } | unique |
  while IFS= read -r f; do
    if [ -f "$f" ] && [ ! -L "$f" ] && head -c 4 "$f" | grep -q 'ELF'; then echo "$f"; fi
  done > "$list"
take $((total * 35 / 100)) < "$list"
touch "$dest/.corpus-$mb"
du -sh "$dest" | sed 's/^/corpus: /'
