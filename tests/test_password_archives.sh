#!/bin/sh
# Password archives made by the window with the real 7-zip32.dll, end to end:
# test_password.exe (a MainWindowTest fixture, run under Wine) types each
# password into the password dialog and runs the job into
# C:\qbpwreal\out\; here 7zz opens every archive with its password and not
# with a wrong one, Info-ZIP's unzip opens the ZipCrypto one, the ZIP
# encryptions are the ones chosen, and the names of a 7z made with
# 「ファイル名も暗号化する」 cannot be listed without the password. Without the
# library or the tools there is nothing to check.
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$build/bin/7-zip32.dll" ]; then
    echo "bin/7-zip32.dll not built: nothing to check"
    exit 0
fi
for tool in 7zz unzip cmp; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool not installed: nothing to check"
        exit 0
    fi
done
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
root="$WINEPREFIX/drive_c/qbpwreal"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

QB_REAL_ARCHIVERS=1 "$here/scripts/wine-test" "$build/tests/test_password.exe" \
    --gtest_filter='RealPassword.TheLibraryMakesTheArchives' || fail "the jobs in Wine"

# 7zz reads its arguments in the locale's encoding: the Japanese password is UTF-8 here.
export LC_ALL=C.UTF-8
# archive, password, what 7zz -slt says of the method
while IFS='|' read -r archive password method; do
    file="$root/out/$archive"
    [ -f "$file" ] || { fail "$archive was not made"; continue; }
    7zz t -p"$password" "$file" >/dev/null 2>&1 || fail "7zz t $archive with its password"
    7zz t -pwrong "$file" >/dev/null 2>&1 && fail "7zz t $archive opens with a wrong password"
    listing=$(7zz l -slt -p"$password" "$file" 2>&1)
    for name in a.txt b.bin; do
        echo "$listing" | grep -q "^Path = $name\$" || fail "$archive does not list $name"
    done
    echo "$listing" | grep -q "^Encrypted = +" || fail "$archive: entries not encrypted"
    echo "$listing" | grep -q "^Encrypted = -" && fail "$archive: an entry is not encrypted"
    echo "$listing" | grep -q "^Method = .*$method" || fail "$archive: the method is not $method"
    out="$root/x-$archive"
    7zz x -y -p"$password" -o"$out" "$file" >/dev/null 2>&1 || fail "7zz x $archive"
    for name in a.txt b.bin; do
        cmp -s "$root/in/$name" "$out/$name" || fail "$name from $archive differs from the original"
    done
done <<'ROWS'
aes.zip|Pw-aes1|AES-256
zipcrypto.zip|Pw-zc2|ZipCrypto
names.7z|Pw-7n3|7zAES
plain.7z|Pw-7p4|7zAES
japanese.zip|秘密の鍵|AES-256
japanese.7z|秘密の鍵|7zAES
korean.7z|비밀한|7zAES
emoji.zip|pw🔑|AES-256
ROWS

# Info-ZIP opens the traditional encryption, and not with a wrong password.
unzip -t -P Pw-zc2 "$root/out/zipcrypto.zip" >/dev/null 2>&1 || fail "unzip -t zipcrypto.zip with its password"
unzip -t -P wrong "$root/out/zipcrypto.zip" >/dev/null 2>&1 && fail "unzip opens zipcrypto.zip with a wrong password"

# The names of names.7z stay hidden without the password; those of plain.7z do not.
7zz l -pwrong "$root/out/names.7z" 2>/dev/null | grep -q 'a\.txt' && fail "names.7z lists its names without the password"
7zz l -pwrong "$root/out/plain.7z" 2>/dev/null | grep -q 'a\.txt' || fail "plain.7z does not list its names without the password"

rm -rf "$root"
exit $failed
