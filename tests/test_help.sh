#!/bin/sh
# The build makes Quorbel.chm beside Quorbel.exe, and it holds every help page.
build=$1
here=$(cd "$(dirname "$0")/.." && pwd)
chm="$build/bin/Quorbel.chm"
[ -f "$chm" ] || { echo "no $chm"; exit 1; }
listing=$(chmls list "$chm")
fail=0
for page in "$here"/help/*.html "$here"/help/*.css; do
  name=$(basename "$page")
  echo "$listing" | grep -q "/$name\$" || { echo "missing in the help file: $name"; fail=1; }
done
echo "$listing" | grep -q '/toc.hhc$' || { echo "missing: the table of contents"; fail=1; }
exit $fail
