#!/bin/sh
# Hostile archives (tests/hostile/make_hostile.py) through UNLHA32.DLL,
# 7-zip32.dll and the self-extracting program: nothing outside the
# destination, refused entries named, memory bounded.
exec python3 "$(dirname "$0")/hostile/hostile_archives.py" "${1:?build folder}"
