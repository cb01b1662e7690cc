#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets in BUILD/corpus-read, corpus-edit
# and corpus-rows: the generated seeds of fuzz_seeds, and the sample files read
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
