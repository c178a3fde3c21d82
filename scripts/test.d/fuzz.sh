#!/usr/bin/env bash
# Builds the libFuzzer target for XML-RPC values with clang under the sanitizers and fuzzes
# fromXml for a bounded time (FUZZ_SECONDS, default 60) from the committed seed corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 --target xmlrpc_value_fuzz
# New inputs go to a scratch folder (the first one named); the seed corpus stays as committed.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
build/fuzz/fuzz/xmlrpc_value_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -dict=fuzz/xmlrpc_value.dict \
  -artifact_prefix="$scratch/" "$scratch" fuzz/corpus/xmlrpc_value >"$scratch/log" 2>&1 || status=$?
tail -n 40 "$scratch/log"
if [ "$status" -ne 0 ]; then
  for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
    [ -e "$crash" ] && { echo "failing input $crash:"; od -c "$crash" | head -20; }
  done
  exit "$status"
fi
echo "fuzzing xmlrpc_value: no failure in ${seconds}s"
