#!/usr/bin/env bash
# Tarnwick as its users get it: installs the library into a scratch prefix, static and shared,
# and builds a small program against each install three ways (find_package on the static
# install, find_package on the shared one, pkg-config), then once more with the repository added
# as a sub-project. Each program calls the example server and checks the answer; so does the
# command-line client installed beside the shared library. Installs nothing outside the scratch
# folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
source scripts/lib/step.sh
started=$(date +%s)
fail() { echo "consumers: $*" >&2; exit 1; }
checks=0
passed() { checks=$((checks + 1)); }

scratch=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    # It ends by the signal: that status (143) is not the step's, which set -e would make it.
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "-- the example server (preset release)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target xmlrpc-server
build/release/examples/xmlrpc-server --port 0 >"$scratch/server.out" 2>&1 &
server_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on port \([0-9]*\)$/\1/p' "$scratch/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the example server died: $(cat "$scratch/server.out")"
  sleep 0.1
done
[ -n "$port" ] || fail "the example server did not say its port"

# install_library KIND SHARED EXAMPLES: builds the library (and the example programs when
# EXAMPLES is ON) and installs it into $scratch/KIND.
install_library() {
  echo "-- install the $1 library"
  local targets=(xmlrpc)
  [ "$3" = ON ] && targets+=(xmlrpc-call xmlrpc-server)
  cmake -S . -B "$scratch/build-$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLEND_WERROR=ON \
    -DVORLEND_BUILD_TESTS=OFF -DVORLEND_BUILD_AGENT=OFF -DVORLEND_BUILD_EXAMPLES="$3" \
    -DBUILD_SHARED_LIBS="$2" >/dev/null
  cmake --build "$scratch/build-$1" -j "$(nproc)" --target "${targets[@]}"
  cmake --install "$scratch/build-$1" --prefix "$scratch/$1" --component tarnwick >/dev/null
  [ ! -e "$scratch/$1/include/tarnwick/XmlRpcText.h" ] || fail "an internal header was installed"
  passed
}

# consumer_by_cmake KIND: the consumer through find_package(Tarnwick 0.8), then run.
consumer_by_cmake() {
  echo "-- consumer by find_package, $1 library"
  cmake -S tests/xmlrpc/consumer -B "$scratch/consumer-$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$scratch/$1" >/dev/null
  cmake --build "$scratch/consumer-$1" -j "$(nproc)" >/dev/null
  "$scratch/consumer-$1/tarnwick-consumer" 127.0.0.1 "$port" || fail "the $1 consumer failed"
  passed
}

install_library static OFF OFF
[ -f "$scratch/static/lib/libtarnwick.a" ] || fail "no static library installed"
passed
consumer_by_cmake static
# A version of another minor release is refused.
if cmake -S tests/xmlrpc/consumer -B "$scratch/consumer-wrong" -DTARNWICK_WANTED=0.9 \
     -DCMAKE_PREFIX_PATH="$scratch/static" >"$scratch/wrong.log" 2>&1; then
  fail "find_package(Tarnwick 0.9) accepted version 0.8"
fi
passed

install_library shared ON ON
soname=$(readelf -d "$scratch/shared/lib/libtarnwick.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libtarnwick.so.0.8" ] || fail "shared library's SONAME is '$soname'"
passed
consumer_by_cmake shared
# Compared as real paths: the scratch folder may sit under a symbolic link (TMPDIR), and the
# loader reports the path the run path names.
loaded=$(ldd "$scratch/consumer-shared/tarnwick-consumer" | awk '/libtarnwick/ { print $3 }')
[ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$scratch/shared/lib/libtarnwick.so.0.8")" ] \
  || fail "the shared consumer does not load the installed shared library: $(ldd "$scratch/consumer-shared/tarnwick-consumer" | grep tarnwick)"
passed

# The installed client finds the shared library beside it, with no help from the environment.
answer=$(env -u LD_LIBRARY_PATH "$scratch/shared/bin/xmlrpc-call" "http://127.0.0.1:$port" sample.add 2 3) \
  || fail "the installed xmlrpc-call failed"
[ "$answer" = 5 ] || fail "the installed xmlrpc-call answered '$answer'"
passed

echo "-- consumer by pkg-config, static library"
flags=$(PKG_CONFIG_PATH="$scratch/static/lib/pkgconfig" pkg-config --static --cflags --libs tarnwick)
c++ -std=c++17 -Wall -Wextra -Wshadow -Werror tests/xmlrpc/consumer/consumer.cpp $flags \
  -o "$scratch/consumer-pkg-config"
"$scratch/consumer-pkg-config" 127.0.0.1 "$port" || fail "the pkg-config consumer failed"
passed

echo "-- consumer with the repository as a sub-project"
cmake -S tests/xmlrpc/consumer -B "$scratch/consumer-subproject" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DTARNWICK_SOURCE_DIR="$root" >/dev/null
cmake --build "$scratch/consumer-subproject" -j "$(nproc)" >/dev/null
"$scratch/consumer-subproject/tarnwick-consumer" 127.0.0.1 "$port" \
  || fail "the sub-project consumer failed"
passed

echo "consumers: four consumers built and answered in $(($(date +%s) - started)) s"
step_passed consumers "$checks"
