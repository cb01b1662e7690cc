#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets in BUILD/corpus-read, corpus-edit,
# corpus-rows and (where the gdk-pixbuf loader is built) corpus-pixbuf: the generated seeds of fuzz_seeds, and the sample files read
# in place from the samples folder (for the edit target behind a few operations).
# Usage: fuzz/make_corpus.sh BUILD [SAMPLES]
set -euo pipefail
build=${1:?usage: fuzz/make_corpus.sh BUILD [SAMPLES]}
samples=${2:-$(cd "$(dirname "$0")/.." && pwd)/../shared/samples}

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/fuzz_seeds" "$seeds"
for target in read edit rows; do
  mkdir -p "$build/corpus-$target"
  cp "$seeds/$target"/* "$build/corpus-$target/"
done

# Operation bytes of the edit target: delete page 2, append, insert before 1, replace 2.
edit_operations=('\x00\x02' '\x01\x00' '\x02\x01' '\x03\x02')
if [ -d "$samples" ]; then
  for file in "$samples"/*; do
    case "$file" in *.md) continue ;; esac
    name=$(basename "$file")
    cp "$file" "$build/corpus-read/sample-$name"
    size=$(stat -c %s "$file")
    [ "$size" -le 16384 ] || continue
    for i in "${!edit_operations[@]}"; do
      { printf '%b' "${edit_operations[$i]}"; cat "$file"; } > "$build/corpus-edit/sample-$i-$name"
    done
  done
else
  echo "make_corpus.sh: no samples at $samples; generated seeds only" >&2
fi

# The loader's target: the read target's files behind an options byte (pieces of 7
# bytes, of 1 byte, all at once, the size alone).
if [ -x "$build/fuzz/pixbuf_fuzzer" ]; then
  mkdir -p "$build/corpus-pixbuf"
  options=('\x07' '\x01' '\x00' '\x40')
  i=0
  for file in "$build/corpus-read"/*; do
    [ "$(stat -c %s "$file")" -le 65535 ] || continue
    { printf '%b' "${options[$((i % 4))]}"; cat "$file"; } > "$build/corpus-pixbuf/$(basename "$file")"
    i=$((i + 1))
  done
fi
