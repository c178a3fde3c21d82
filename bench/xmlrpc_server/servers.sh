# Sourced by the server benchmarks: a scratch folder ($work) removed on exit with every process
# started into $pids, and `start`, which runs a server and waits for the port it listens on.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start NAME COMMAND...: runs a server that prints "listening on port N"; sets port_NAME.
start() {
  local name=$1; shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  for _ in $(seq 1 300); do
    if grep -q '^listening on port ' "$work/$name.out"; then
      printf -v "port_$name" '%s' "$(awk '/^listening on port /{print $4; exit}' "$work/$name.out")"
      return
    fi
    sleep 0.1
  done
  echo "$name did not start" >&2; cat "$work/$name.err" >&2; exit 1
}
