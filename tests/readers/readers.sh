#!/bin/sh
# Runs one check of readers.py in Debian's own Python, if its readers are
# installed. Usage: readers.sh SKIPPED CHECK KESTRUNE_CONVERT
# A reader that is missing, Python itself among them, gets one line that
# names the Debian package to install, and the check exits with status
# SKIPPED, which ctest counts as skipped; under CI (CI=true) it fails.
skipped=$1
shift
here=$(dirname "$0")
if [ -x /usr/bin/python3 ]; then
    missing=$(/usr/bin/python3 "$here/readers.py" missing "$1") || exit 1
else
    missing=python3
fi
if [ -n "$missing" ]; then
    echo "readers $1: not installed: $missing (apt-get install $missing)"
    if [ "${CI:-}" = true ]; then
        exit 1
    fi
    exit "$skipped"
fi
exec /usr/bin/python3 "$here/readers.py" "$@"
