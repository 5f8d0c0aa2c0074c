#!/bin/sh
# The progress window at 96, 120, 144 and 192 DPI on a 1366x768 screen:
# every control inside the window and the window inside the work area
# (progress_window_test layout), with screenshots at 96 and 144 DPI in
# <build>/screenshots (and at 96 DPI one of the window during the walk of the
# folders before the first file). The DPI is set in a prefix of this test's own, which
# shares the build prefix's drive C: and copies its registry, so that the
# build prefix keeps its DPI for the tests running beside this one.
#   progress_dpi.sh BUILD
set -eu
build=$(cd "$1" && pwd)
test_exe="$build/bin/progress_window_test.exe"
source_prefix="$build/wineprefix"
prefix="$build/tests/archivers/dpi-prefix"
shots="$build/screenshots"

if [ -z "${QUORBEL_DPI_SCREEN:-}" ]; then
    # A screen of its own, of the small size users have.
    export QUORBEL_DPI_SCREEN=1
    exec xvfb-run -a -s "-screen 0 1366x768x24" sh "$0" "$@"
fi

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true
rm -rf "$prefix"
mkdir -p "$prefix/dosdevices" "$shots"
cp "$source_prefix/system.reg" "$source_prefix/user.reg" "$source_prefix/userdef.reg" \
   "$source_prefix/.update-timestamp" "$prefix/"
ln -s "$source_prefix/drive_c" "$prefix/drive_c"
ln -s ../drive_c "$prefix/dosdevices/c:"
ln -s / "$prefix/dosdevices/z:"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT

# Runs the layout at a DPI and takes a screenshot while the window is up:
# shot DPI NAME [walk]; the result in rc.
shot() {
    ready="$prefix/shot-ready" done="$prefix/shot-done"
    rm -f "$ready" "$done"
    QUORBEL_SHOT_READY=$(printf 'Z:%s' "$ready" | tr / '\\') \
    QUORBEL_SHOT_DONE=$(printf 'Z:%s' "$done" | tr / '\\') \
        LC_ALL=ja_JP.UTF-8 wine "$test_exe" shot "$1" ${3:-} > "$prefix/out.txt" 2>&1 &
    pid=$!
    i=0
    while [ ! -f "$ready" ] && [ $i -lt 200 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
    sleep 0.5
    import -window root "$shots/$2.png" 2>/dev/null || echo "note: no screenshot $2"
    touch "$done"
    rc=0
    wait $pid || rc=$?
}

failures=0
for dpi in 96 120 144 192; do
    # The value "wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels"
    # sets, written into the registry file while the prefix's server is down
    # (quicker than starting one for reg).
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    awk -v value="$(printf '%08x' $dpi)" '
        /^\[/ { section = ($0 == "[Control Panel\\\\Desktop]" || index($0, "[Control Panel\\\\Desktop] ") == 1)
                if (section) { print; pending = 1; next } }
        section && /^"LogPixels"=/ { next }
        pending && /^#time=/ { print; print "\"LogPixels\"=dword:" value; pending = 0; next }
        pending { print "\"LogPixels\"=dword:" value; pending = 0 }
        { print }' "$prefix/user.reg" > "$prefix/user.reg.new"
    mv "$prefix/user.reg.new" "$prefix/user.reg"
    case $dpi in
    96|144)
        shot $dpi "progress-$dpi-dpi"
        # and at 96 DPI the window of a command still walking its folders
        if [ $rc -eq 0 ] && [ $dpi = 96 ]; then shot $dpi "progress-walk-$dpi-dpi" walk; fi
        ;;
    *)
        rc=0
        LC_ALL=ja_JP.UTF-8 wine "$test_exe" layout $dpi > "$prefix/out.txt" 2>&1 || rc=$?
        ;;
    esac
    if [ $rc -ne 0 ]; then
        echo "at $dpi DPI:"
        cat "$prefix/out.txt"
        failures=$((failures + 1))
    else
        echo "$dpi DPI: passed"
    fi
done
[ $failures -eq 0 ] && echo "all passed"
exit $failures
