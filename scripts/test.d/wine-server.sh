#!/usr/bin/env bash
# vorlend.exe in server mode under Wine: HTTPS through Schannel, trusting the café's CA from its
# configuration file, to the real vorlend-server on the Linux loopback. The customer Wine shows
# (Administrators) is admitted from the server, Word is metered and booked, Messenger is refused
# and reported to the operator.
# Installs nothing: the packages are listed in scripts/deps/windows.txt and server.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
source scripts/lib/wine.sh
source scripts/lib/step.sh
wine_on_xvfb "$0" "$@"

started=$(date +%s)
echo "-- build: vorlend-server (preset release), vorlend.exe and the stand-in application (preset mingw)"
cmake --preset release >/dev/null
cmake --build --preset release --target vorlend-server -j "$(nproc)" >/dev/null
server=$root/build/release/server/vorlend-server
wine_build vorlend vorlend_test_application >/dev/null
echo "-- new Wine prefix"
wine_fresh_prefix

checks=0
passed() { checks=$((checks + 1)); }
fail() { echo "wine server test: $*" >&2; exit 1; }
w() { timeout 60 wine "$@"; }

echo "-- the café's server: demo data, the account Wine's customer logs on as, bookings every 5 s"
srv=$wine_build_dir/wine-server
rm -rf "$srv"
"$server" init --dir "$srv" --demo --name 127.0.0.1 >/dev/null
python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE settings SET book_every_seconds = 5")
db.commit()' "$srv/vorlend.db"
"$server" account add Administrators --plan 3 --dir "$srv" >/dev/null
for credit in 1:9.15 3:10 4:15 5:1.75; do
  "$server" topup Administrators "${credit%%:*}" "${credit##*:}" --dir "$srv" >/dev/null
done
export VORLEND_PASSWORD=wine-operator-password
"$server" operator add boss --role admin --dir "$srv" >/dev/null
"$server" serve --dir "$srv" --listen 127.0.0.1:0 > "$srv/serve.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
port=
for _ in $(seq 200); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$srv/serve.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the server did not start: $(cat "$srv/serve.log")"

wine_lay_out_agent
cp "$srv/ca.pem" "$agent_dir/ca.pem"
"$server" station add wine1 --dir "$srv" --config-out "$agent_dir/vorlend.conf" \
  --server-url "https://127.0.0.1:$port/RPC2" --ca-path 'C:\Vorlend Agent\ca.pem' >/dev/null
# Wine keeps a file's access list as its Unix mode: the others' bits are Everyone's.
chmod 600 "$agent_dir/vorlend.conf"

echo "-- release banner: the configured server"
banner=$(cd "$agent_dir" && w vorlend.exe -h | tr -d '\r')
expected=$(printf '%s\n' "------------------------------------" " vorlend.exe v 1.1.2 [server]" \
  " Host server 127.0.0.1" " Port server $port" " Generate log file NO" "------------------------------------")
[ "$banner" = "$expected" ] || fail "banner differs: $banner"
passed

echo "-- a configuration Everyone may read: one line, nothing else"
chmod 604 "$agent_dir/vorlend.conf"
refused=$(cd "$agent_dir" && w vorlend.exe -h 2>&1 | tr -d '\r') && fail "a readable configuration was accepted"
grep -q "^vorlend: configuration C:\\\\Vorlend Agent\\\\vorlend.conf refused: other users may read or change" <<<"$refused" ||
  fail "refused configuration said: $refused"
[ "$(wc -l <<<"$refused")" = 1 ] || fail "more than one line: $refused"
chmod 600 "$agent_dir/vorlend.conf"
passed

echo "-- installed and started"
(cd "$agent_dir" && w vorlend.exe -i) || fail "-i exited with $?"
w net start Vorlend >/dev/null 2>&1 || fail "net start exited with $?"
wine_start_shell
sleep 4
passed

echo "-- msmsgs.exe (managed, not subscribed): terminated at once"
read -r rc took < <(wine_run_application msmsgs.exe 60)
[ "$rc" = 0 ] && [ "$took" -le 15 ] || fail "msmsgs.exe: exit code $rc after ${took}s"
passed

echo "-- winword.exe: metered from the server's credit, terminated once it is used up, booked"
read -r rc took < <(wine_run_application winword.exe 150)
[ "$rc" = 0 ] && [ "$took" -ge 40 ] && [ "$took" -le 100 ] || fail "winword.exe: exit code $rc after ${took}s"
credit=
for _ in $(seq 60); do
  credit=$("$server" account show Administrators --dir "$srv" | sed -n 's/^service 1 .*credit \(.*\)$/\1/p')
  [ "$credit" = 0.000 ] && break
  sleep 0.5
done
[ "$credit" = 0.000 ] || fail "Word's credit on the server reads $credit"
echo "   terminated after ${took}s; the server's ledger reads 0.000"
passed

echo "-- the refusal and the termination reported to the operator"
events=
for _ in $(seq 40); do
  events=$(python3 - "$port" "$srv/ca.pem" <<'PY'
import ssl, sys, xmlrpc.client
context = ssl.create_default_context(cafile=sys.argv[2])
proxy = xmlrpc.client.ServerProxy("https://boss:wine-operator-password@127.0.0.1:%s/RPC2" % sys.argv[1], context=context)
for event in proxy.ops.events(0):
    print(event["kind"], event["exe"])
PY
  )
  grep -q "^refused msmsgs.exe$" <<<"$events" && grep -q "^terminated winword.exe$" <<<"$events" && break
  sleep 0.5
done
grep -q "^refused msmsgs.exe$" <<<"$events" || fail "Messenger's refusal not reported: $events"
grep -q "^terminated winword.exe$" <<<"$events" || fail "Word's termination not reported: $events"
passed

echo "-- stopped and removed; the ledger intact"
w net stop Vorlend >/dev/null || fail "net stop exited with $?"
(cd "$agent_dir" && w vorlend.exe -u) || fail "-u exited with $?"
"$server" verify --dir "$srv" | grep -q "^ledger intact" || fail "ledger: $("$server" verify --dir "$srv")"
passed

echo "wine server step passed in $(($(date +%s) - started))s"
step_passed wine-server "$checks"
