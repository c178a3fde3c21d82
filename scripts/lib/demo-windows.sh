#!/usr/bin/env bash
# The demo's Windows part: vorlend.exe, cross-built, installed and started as a real service under
# Wine on a virtual display; a customer's shell and Windows Messenger are started, Messenger is
# ended at once, and the desktop with the customer's notice is saved as a picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
source scripts/lib/wine.sh
wine_on_xvfb "$0" "$@"
say() { echo "[windows] $*"; }

say "cross-building vorlend.exe with MinGW-w64 (preset mingw)"
wine_build vorlend vorlend_test_application
say "a fresh Wine prefix on a virtual display"
wine_fresh_prefix
wine_lay_out_agent

say "vorlend.exe -i from $agent_dir_win, then net start Vorlend"
(cd "$agent_dir" && timeout 60 wine vorlend.exe -i)
timeout 60 wine net start Vorlend | tr -d '\r'
timeout 60 wine sc query Vorlend | tr -d '\r' | grep STATE

say "the customer's shell starts (under Wine its owner is the built-in account Administrators)"
wine_start_shell
sleep 3
say "msmsgs.exe (Windows Messenger Live!, managed but not subscribed) starts..."
read -r rc took < <(wine_run_application msmsgs.exe 60)
say "...and was terminated by the agent after ${took}s (exit code $rc)"
sleep 2
say "notice boxes on the virtual desktop: $(wine_count_notices)"
picture=$wine_build_dir/demo-notice.png
import -window root "$picture"
say "the virtual desktop with the notice: $picture"

timeout 60 wine net stop Vorlend | tr -d '\r'
(cd "$agent_dir" && timeout 60 wine vorlend.exe -u)
say "service stopped and removed"
