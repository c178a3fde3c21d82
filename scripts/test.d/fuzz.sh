#!/usr/bin/env bash
# Builds the libFuzzer targets (XML-RPC values, the HTTP message reader with the server's reading
# of request lines, logins and page paths) with clang under the sanitizers and fuzzes each for a
# bounded time (FUZZ_SECONDS, default 60, for the values; half of it for the reader) from its
# committed seed corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/step.sh
seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target xmlrpc_value_fuzz http_reader_fuzz

# fuzz NAME SECONDS [OPTION...]: runs build/fuzz/fuzz/NAME_fuzz on fuzz/corpus/NAME.
fuzz() {
  local name=$1 time=$2
  shift 2
  # New inputs go to a scratch folder (the first one named); the seed corpus stays as committed.
  local scratch
  scratch=$(mktemp -d)
  local status=0
  "build/fuzz/fuzz/${name}_fuzz" -max_total_time="$time" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$@" \
    -artifact_prefix="$scratch/" "$scratch" "fuzz/corpus/$name" >"$scratch/log" 2>&1 || status=$?
  tail -n 40 "$scratch/log"
  if [ "$status" -ne 0 ]; then
    for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
      [ -e "$crash" ] && { echo "failing input $crash:"; od -c "$crash" | head -20; }
    done
    rm -rf "$scratch"
    exit "$status"
  fi
  rm -rf "$scratch"
  echo "fuzzing $name: no failure in ${time}s"
}

fuzz xmlrpc_value "$seconds" -dict=fuzz/xmlrpc_value.dict
fuzz http_reader $((seconds / 2)) -dict=fuzz/http_reader.dict
step_passed fuzz 2  # one fuzzing run per target, each without a failure
