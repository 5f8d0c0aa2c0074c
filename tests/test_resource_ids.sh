#!/bin/sh
# Duplicate ids in the resource scripts (string table, dialog controls, menu
# items, the main window's commands), which windres takes without a word:
# tests/native/resource_ids.py, which first checks itself on small scripts.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
python3 "$here/tests/native/resource_ids.py" "$here"
