#!/bin/sh
# The build makes Quorbel.chm beside Quorbel.exe, and it holds every help page.
# Every page is listed in the project's [FILES] and in the table of contents,
# the file has its keyword index and full-text search,
# and every link between the pages (with its #anchor) leads to a page and an
# id that exist.
build=$1
here=$(cd "$(dirname "$0")/.." && pwd)
help="$here/help"
chm="$build/bin/Quorbel.chm"
[ -f "$chm" ] || { echo "no $chm"; exit 1; }
listing=$(chmls list "$chm")
fail=0
# check_link WHO LINK: the page of LINK exists, and so does its #anchor.
check_link() {
  target=${2%%#*}
  [ -f "$help/$target" ] || { echo "$1 to a missing page: $2"; fail=1; return; }
  case $2 in
    *#*) grep -q "id=\"${2#*#}\"" "$help/$target" || { echo "$1 to a missing anchor: $2"; fail=1; } ;;
  esac
}
for page in "$help"/*.html "$help"/*.css; do
  name=$(basename "$page")
  echo "$listing" | grep -q "/$name\$" || { echo "missing in the help file: $name"; fail=1; }
  grep -qx "$name" "$help/Quorbel.hhp" || { echo "missing in Quorbel.hhp [FILES]: $name"; fail=1; }
done
echo "$listing" | grep -q '/toc.hhc$' || { echo "missing: the table of contents"; fail=1; }
# The index tab, the search tab, and the window type that shows both.
echo "$listing" | grep -q '/\$WWKeywordLinks/BTree$' || { echo "missing: the keyword index"; fail=1; }
echo "$listing" | grep -q '/\$FIftiMain$' || { echo "missing: the full-text search index"; fail=1; }
echo "$listing" | grep -q '/#WINDOWS$' || { echo "missing: the window type with its tabs"; fail=1; }
# Every keyword of the index leads to a page and an id that exist.
for link in $(grep -o 'name="Local" value="[^"]*"' "$help/index.hhk" | sed 's/^name="Local" value="//; s/"$//'); do
  check_link "the index leads" "$link"
done
for page in "$help"/*.html; do
  name=$(basename "$page")
  grep -q "value=\"$name\"" "$help/toc.hhc" || { echo "not in the table of contents: $name"; fail=1; }
  for link in $(grep -o 'href="[^"]*\.html[^"]*"' "$page" | sed 's/^href="//; s/"$//'); do
    check_link "$name links" "$link"
  done
done
exit $fail
