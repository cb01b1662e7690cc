#!/bin/sh
# Writes a private gdk-pixbuf loaders cache that lists only the loader given, as
# gdk-pixbuf-query-loaders makes it. A sanitizer build's loader needs its runtime
# loaded first into the system's query program: PRELOAD names it (else empty).
# Usage: make_loaders_cache.sh QUERY_LOADERS LOADER CACHE [PRELOAD]
set -eu
query=$1 loader=$2 cache=$3 preload=${4:-}
if [ -n "$preload" ]; then
  LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0 "$query" "$loader" > "$cache.new"
else
  "$query" "$loader" > "$cache.new"
fi
grep -q '"ilbm"' "$cache.new"
mv "$cache.new" "$cache"
