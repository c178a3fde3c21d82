#!/usr/bin/env bash
# The Windows build under Wine: cross-builds vorlend.exe and the Windows tests (preset mingw), runs
# the test binaries in a fresh Wine prefix on a virtual X display, then installs, starts, watches
# metering and termination, stops and removes vorlend.exe as a real Windows service.
# Installs nothing: the packages are listed in scripts/deps/windows.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
source scripts/lib/wine.sh
source scripts/lib/step.sh
wine_on_xvfb "$0" "$@"

started=$(date +%s)
echo "-- cross-build (preset mingw)"
wine_build
echo "-- new Wine prefix"
wine_fresh_prefix

echo "-- Windows test binaries under Wine"
# One run: a failure is a fault to find. A crash ends its binary at once with the backtrace in
# the output (see wine_fresh_prefix).
ctest_log=$wine_build_dir/wine-ctest.log
ctest --test-dir "$wine_build_dir" --output-on-failure --timeout 90 -j "$(nproc)" --output-log "$ctest_log"
checks=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$ctest_log" | tail -n 1)
checks=${checks:-0}
# Each part of the service's life below counts as one check once it has passed.
passed() { checks=$((checks + 1)); }

fail() { echo "wine service test: $*" >&2; exit 1; }
w() { timeout 60 wine "$@"; }

echo "-- a crash ends its program at once, with its backtrace"
# Judged by what Wine prints, not by the exit code: Wine may end a crashed program with 0 (the
# test binaries above fail on the same report).
crash_started=$(date +%s)
crash=$(w "$wine_build_dir/tests/platform/win32/vorlend_crash.exe" 2>&1) || true
crash_took=$(($(date +%s) - crash_started))
grep -q "^wine: Unhandled page fault" <<<"$crash" || fail "no crash report: $crash"
grep -q "^Backtrace:" <<<"$crash" || fail "no backtrace after a crash: $crash"
[ "$crash_took" -le 30 ] || fail "a crashed program was held ${crash_took}s"
echo "   ended after ${crash_took}s with its backtrace"
passed

# --- The agent as a service ----------------------------------------------------------------------
wine_lay_out_agent

echo "-- release banner"
banner=$(cd "$agent_dir" && w vorlend.exe -h | tr -d '\r')
expected=$(printf '%s\n' "------------------------------------" " vorlend.exe v 1.1.2 [demo]" " Host server [demo]" \
  " Port server 0" " Generate log file NO" "------------------------------------")
[ "$banner" = "$expected" ] || fail "banner differs: $banner"
passed

echo "-- vorlend.exe -i from $agent_dir_win (the executable run is the build's own)"
(cd "$agent_dir" && w "$wine_build_dir/agent/vorlend.exe" -i) || fail "-i exited with $?"
# Wine's sc has no "qc": the entry is read from the registry.
config=$(w reg query 'HKLM\System\CurrentControlSet\Services\Vorlend' | tr -d '\r')
grep -qF "ImagePath    REG_SZ    \"$agent_dir_win\\vorlend.exe\"" <<<"$config" || fail "registered command: $config"
grep -qF "DisplayName    REG_SZ    Vorlend Cyber Agent" <<<"$config" || fail "display name: $config"
grep -Eq "Start +REG_DWORD +0x2$" <<<"$config" || fail "start type: $config"
grep -Eq "Type +REG_DWORD +0x110$" <<<"$config" || fail "service type: $config"
grep -Eq "Description +REG_SZ +Watches the customer's session" <<<"$config" || fail "description: $config"
# Wine 8's service manager accepts the failure actions (restarts) and keeps none, so there is no
# FailureActions value to read here; Windows writes it beside the description.
passed

echo "-- net start Vorlend"
out=$(w net start Vorlend 2>&1) || fail "net start exited with $?: $out"
state=$(w sc query Vorlend | tr -d '\r')
grep -Eq "STATE +: 4 +RUNNING" <<<"$state" || fail "after net start: $state"

wine_start_shell
sleep 3
passed

echo "-- msmsgs.exe (managed, not subscribed): terminated at once"
read -r rc took < <(wine_run_application msmsgs.exe 60)
[ "$rc" = 0 ] && [ "$took" -le 15 ] || fail "msmsgs.exe: exit code $rc after ${took}s"
passed

echo "-- winword.exe (credit 9.15 at 0.2 a second): terminated once its credit is used up"
read -r rc took < <(wine_run_application winword.exe 150)
[ "$rc" = 0 ] && [ "$took" -ge 40 ] && [ "$took" -le 100 ] || fail "winword.exe: exit code $rc after ${took}s"
echo "   terminated after ${took}s"
passed

echo "-- the customer's notices on the virtual desktop"
sleep 2
notices=$(wine_count_notices)
[ "$notices" -ge 2 ] || fail "$notices notice boxes on the display, expected Messenger's and Word's"
echo "   $notices boxes \"Information compte\""
import -window root "$wine_build_dir/wine-desktop.png" 2>/dev/null || true
passed

echo "-- net stop Vorlend"
w net stop Vorlend >/dev/null || fail "net stop exited with $?"
state=$(w sc query Vorlend | tr -d '\r')
grep -Eq "STATE +: 1 +STOPPED" <<<"$state" || fail "after net stop: $state"
grep -Eq "WIN32_EXIT_CODE +: 0 " <<<"$state" || fail "exit code after net stop: $state"
passed

echo "-- vorlend.exe -u"
(cd "$agent_dir" && w vorlend.exe -u) || fail "-u exited with $?"
# The service manager deletes an entry once the last handle to it is closed, and the stopped
# service's process may still be ending: the entry goes within moments, not always at once.
for _ in $(seq 40); do
  w sc query Vorlend >/dev/null 2>&1 || break
  sleep 0.25
done
if w sc query Vorlend >/dev/null 2>&1; then fail "the service is still registered 10 s after -u"; fi
if w reg query 'HKLM\System\CurrentControlSet\Services\Vorlend' >/dev/null 2>&1; then
  fail "the registry still holds the service"
fi
passed

echo "-- vorlend.exe -i from a folder everyone may write: refused"
# Wine keeps a folder's access list as its Unix mode: the others' write bit is Everyone's.
open_dir=$WINEPREFIX/drive_c/Open\ Folder
mkdir -p "$open_dir"
chmod 777 "$open_dir"
cp "$wine_build_dir/agent/vorlend.exe" "$open_dir/"
refused=$(cd "$open_dir" && w vorlend.exe -i 2>&1 | tr -d '\r') || fail "refused -i exited with $?"
[ "$refused" = 'vorlend: not installed: other users may change C:\Open Folder' ] || fail "refused -i said: $refused"
if w sc query Vorlend >/dev/null 2>&1; then fail "installed from a folder everyone may write"; fi
passed

echo "wine step passed in $(($(date +%s) - started))s"
step_passed wine "$checks"
