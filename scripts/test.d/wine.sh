#!/usr/bin/env bash
# The Windows build under Wine: cross-builds vorlend.exe and the Windows tests (preset mingw), runs
# the test binaries in a fresh Wine prefix on a virtual X display, then installs, starts, watches
# metering and termination, stops and removes vorlend.exe as a real Windows service.
# Installs nothing: the packages are listed in scripts/deps/windows.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

# Windows and their timers need a display; the whole step gets its own, also where there is one.
if [ -z "${VORLEND_WINE_ON_XVFB:-}" ]; then
  export VORLEND_WINE_ON_XVFB=1
  exec timeout 900 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

started=$(date +%s)
build=$root/build/mingw
echo "-- cross-build (preset mingw)"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$(nproc)"

# A fresh prefix per run (no Mono or Gecko: nothing here needs them).
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
echo "-- new Wine prefix"
timeout 180 wineboot -u >/dev/null 2>&1
# Making the prefix can leave two service managers running in it, which then lock each other's
# database. Everything of the prefix is stopped, and one server is started that stays up for the
# whole run (one service manager, process ids that keep growing) until this script ends.
timeout 30 wineserver -k >/dev/null 2>&1 || true
timeout 60 wineserver -w
wineserver -p
# The service manager and Wine's other system processes start with the first program: that one
# has no output, so that they hold none of the pipes the test runner reads until they close.
timeout 120 wine net start </dev/null >/dev/null 2>&1

echo "-- Windows test binaries under Wine"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)"

# --- The agent as a service ----------------------------------------------------------------------
fail() { echo "wine service test: $*" >&2; exit 1; }
w() { timeout 60 wine "$@"; }

agent_dir=$WINEPREFIX/drive_c/Vorlend\ Agent
agent_dir_win='C:\Vorlend Agent'
mkdir -p "$agent_dir/shell"
cp "$build/agent/vorlend.exe" "$agent_dir/"
app=$build/tests/win32/vorlend_test_application.exe
cp "$app" "$agent_dir/winword.exe"
cp "$app" "$agent_dir/msmsgs.exe"
cp "$app" "$agent_dir/shell/explorer.exe"

echo "-- release banner"
banner=$(cd "$agent_dir" && w vorlend.exe -h | tr -d '\r')
expected=$(printf '%s\n' "------------------------------------" " vorlend.exe v 1.1.2 [demo]" " Host server [demo]" \
  " Port server 0" " Generate log file NO" "------------------------------------")
[ "$banner" = "$expected" ] || fail "banner differs: $banner"

echo "-- vorlend.exe -i from $agent_dir_win (the executable run is the build's own)"
(cd "$agent_dir" && w "$build/agent/vorlend.exe" -i) || fail "-i exited with $?"
# Wine's sc has no "qc": the entry is read from the registry.
config=$(w reg query 'HKLM\System\CurrentControlSet\Services\Vorlend' | tr -d '\r')
grep -qF "ImagePath    REG_SZ    \"$agent_dir_win\\vorlend.exe\"" <<<"$config" || fail "registered command: $config"
grep -qF "DisplayName    REG_SZ    Vorlend Cyber Agent" <<<"$config" || fail "display name: $config"
grep -Eq "Start +REG_DWORD +0x2$" <<<"$config" || fail "start type: $config"
grep -Eq "Type +REG_DWORD +0x110$" <<<"$config" || fail "service type: $config"

echo "-- net start Vorlend"
out=$(w net start Vorlend 2>&1) || fail "net start exited with $?: $out"
state=$(w sc query Vorlend | tr -d '\r')
grep -Eq "STATE +: 4 +RUNNING" <<<"$state" || fail "after net start: $state"

# A customer's shell. Under Wine every process is owned by BUILTIN\Administrators, so the agent
# sees the user "Administrators": not a system account, a name without digits, hence admitted.
timeout 700 wine "$agent_dir_win\\shell\\explorer.exe" 600 >/dev/null 2>&1 &
sleep 3

# An application started under a managed name: when its own time is up it ends with code 3; the
# agent terminates it with code 0.
run_application() {  # name lifetime -> prints "exit-code seconds"
  local t0 rc=0
  t0=$(date +%s)
  timeout $(($2 + 30)) wine "$agent_dir_win\\$1" "$2" >/dev/null 2>&1 || rc=$?
  echo "$rc $(($(date +%s) - t0))"
}

echo "-- msmsgs.exe (managed, not subscribed): terminated at once"
read -r rc took < <(run_application msmsgs.exe 60)
[ "$rc" = 0 ] && [ "$took" -le 15 ] || fail "msmsgs.exe: exit code $rc after ${took}s"

echo "-- winword.exe (credit 9.15 at 0.2 a second): terminated once its credit is used up"
read -r rc took < <(run_application winword.exe 150)
[ "$rc" = 0 ] && [ "$took" -ge 40 ] && [ "$took" -le 100 ] || fail "winword.exe: exit code $rc after ${took}s"
echo "   terminated after ${took}s"

echo "-- net stop Vorlend"
w net stop Vorlend >/dev/null || fail "net stop exited with $?"
state=$(w sc query Vorlend | tr -d '\r')
grep -Eq "STATE +: 1 +STOPPED" <<<"$state" || fail "after net stop: $state"
grep -Eq "WIN32_EXIT_CODE +: 0 " <<<"$state" || fail "exit code after net stop: $state"

echo "-- vorlend.exe -u"
(cd "$agent_dir" && w vorlend.exe -u) || fail "-u exited with $?"
if w sc query Vorlend >/dev/null 2>&1; then fail "the service is still registered"; fi

echo "wine step passed in $(($(date +%s) - started))s"
