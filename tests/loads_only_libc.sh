#!/bin/sh
# The program may load no shared library but the C library: loading the C++
# runtime alone would cost many times the rest of a run.
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ "$needed" != "libc.so.6" ]; then
    echo "$1 loads: $needed"
    exit 1
fi
