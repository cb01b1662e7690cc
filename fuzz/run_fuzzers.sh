#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, one process per
# target, all at once, each from its corpus (which grows as coverage does).
# Fails when any target reports a finding; the reproducer (crash-*, timeout-*,
# oom-*) is left in BUILD/findings, the log in BUILD/fuzz-TARGET.log.
# Usage: fuzz/run_fuzzers.sh BUILD SECONDS [more libFuzzer options]
set -uo pipefail
build=${1:?usage: fuzz/run_fuzzers.sh BUILD SECONDS [options]}
seconds=${2:?usage: fuzz/run_fuzzers.sh BUILD SECONDS [options]}
shift 2

mkdir -p "$build/findings"
shm=/tmp
[ -d /dev/shm ] && shm=/dev/shm
export ILBM_FUZZ_SCRATCH
ILBM_FUZZ_SCRATCH=$(mktemp -d "$shm/ilbm-fuzz-run-XXXXXX")
trap 'rm -rf "$ILBM_FUZZ_SCRATCH"' EXIT
targets="read edit rows pictures"
# The gdk-pixbuf loader's target, where gdk-pixbuf was found.
[ -x "$build/fuzz/pixbuf_fuzzer" ] && targets="$targets pixbuf"
pids=()
for target in $targets; do
  # The picture target grows its own corpus from the read target's seeds.
  corpora=("$build/corpus-$target")
  [ "$target" = pictures ] && corpora+=("$build/corpus-read")
  mkdir -p "$build/corpus-$target"
  "$build/fuzz/${target}_fuzzer" "${corpora[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$@" \
      > "$build/fuzz-$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  target=$(echo $targets | cut -d' ' -f$((i + 1)))
  if wait "${pids[$i]}"; then
    echo "fuzz $target: $(grep -E '^#[0-9]+.*DONE' "$build/fuzz-$target.log" | tail -1)"
  else
    echo "fuzz $target: FINDING (see $build/fuzz-$target.log and $build/findings)" >&2
    tail -40 "$build/fuzz-$target.log" >&2
    status=1
  fi
done
exit $status
