# Shared by the scripts that drive Quorbel.exe from outside with
# tests/journeys/driver.exe: a Wine prefix whose every program runs inside one
# virtual desktop of 1024x768, its own wineserver, the screenshot service the
# driver asks, and the driver itself. Sourced with $build set.

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
me=$(basename "$0" .sh)
. "$here/scripts/shared.sh"
driver="$build/tests/journeys/driver.exe"
shots_out="$build/screenshots"

# Windows form of a Unix path (the prefix maps / to Z:).
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# Makes a prefix at $1 once (again when $2 is "fresh"): code page 932, the
# default desktop is a virtual one, Marlett for the caption buttons, shell
# folders of its own. wineboot is waited for and checked, and a failing step
# says why (scripts/shared.sh).
make_prefix() {
    if [ "${2:-}" = fresh ]; then
        WINEPREFIX="$1" wineserver -k 2>/dev/null || true
        rm -rf "$1"
    fi
    if [ -f "$1/.quorbel-journeys" ] && [ -z "$(prefix_lacks "$1")" ]; then
        own_shell_folders "$1"
        return 0
    fi
    rm -rf "$1"
    make_wine_prefix "$1"
    wine_reg_set "$1" 'Software\Wine\Explorer' Desktop Default
    wine_reg_set "$1" 'Software\Wine\Explorer\Desktops' Default 1024x768
    add_marlett "$1"
    own_shell_folders "$1"
    touch "$1/.quorbel-journeys"
}

# Starts the prefix's own wineserver and warms it, with its output away from
# the test's pipe; the screenshot service runs beside it until stop_wine.
start_wine() {
    export WINEPREFIX="$1"
    shots_in="$2"
    wineserver -k 2>/dev/null || true
    wineserver -p >/dev/null 2>&1
    LC_ALL=ja_JP.UTF-8 wine cmd /c exit >/dev/null 2>&1
    mkdir -p "$shots_in" "$shots_out"
    rm -f "$shots_in"/*.req
    (
        # The desktop sits at the top left of the X screen; it is 1024x768
        # unless the test made it another size (shot_size).
        while :; do
            for request in "$shots_in"/*.req; do
                [ -f "$request" ] || continue
                name=$(basename "$request" .req)
                import -window root -crop "${shot_size:-1024x768}+0+0" +repage "$shots_out/$name.png" 2>/dev/null
                rm -f "$request"
            done
            sleep 0.1
        done
    ) >/dev/null 2>&1 &
    shots_pid=$!
    trap stop_wine EXIT
}

# Ends every process of the prefix (it is this test's own) and the service.
stop_wine() {
    [ -n "${shots_pid:-}" ] && kill "$shots_pid" 2>/dev/null
    shots_pid=
    wineserver -k 2>/dev/null || true
}

# run_driver <journey> <program folder (Windows)> <work folder (Windows)> [extra]
run_driver() {
    LC_ALL=ja_JP.UTF-8 wine "$driver" "$@" 2>/dev/null
}

# Runs the script under an X server of its own (Xvfb picks a free display
# and names it): with its own prefix and wineserver, nothing another test
# shows can come between its clicks, and its input reaches no other test.
# QUORBEL_OWN_DISPLAY set beforehand (to anything) keeps $DISPLAY, to watch;
# xvfb_screen set beforehand gives the screen another size.
need_display() {
    [ -n "${QUORBEL_OWN_DISPLAY:-}" ] && return 0
    named=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x1024x24}" -nolisten tcp 3>"$named" >/dev/null 2>&1 &
    xserver=$!
    tries=0
    while [ ! -s "$named" ] && [ "$tries" -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
    number=$(cat "$named")
    rm -f "$named"
    if [ -z "$number" ]; then
        kill "$xserver" 2>/dev/null
        echo "FAILED: no X server of its own started" >&2
        exit 1
    fi
    status=0
    DISPLAY=:$number QUORBEL_OWN_DISPLAY=1 sh "$@" || status=$?
    kill "$xserver" 2>/dev/null
    wait "$xserver" 2>/dev/null
    exit "$status"
}

# need_program: ends the test with success and a note when the program, the
# libraries or the help file were not built (the archivers are built with
# QUORBEL_ARCHIVERS=ON), and with a failure when the driver is missing.
need_program() {
    for f in Quorbel.exe UNLHA32.DLL 7-zip32.dll Quorbel.chm; do
        if [ ! -f "$build/bin/$f" ]; then
            echo "bin/$f not built (the archivers are built with QUORBEL_ARCHIVERS=ON): nothing to check"
            exit 0
        fi
    done
    [ -f "$driver" ] || { echo "$driver is not built"; exit 1; }
}

# need_tools TOOL...: fails the test when a checking tool is missing.
need_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing: run scripts/setup"; exit 1; }
    done
}
