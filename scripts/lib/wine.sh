# Shared by the Wine test step and the demo (sourced, not run): the cross-build, a fresh Wine
# prefix with one service manager, and vorlend.exe with its stand-in programs laid out in it.
# Expects $root (the repository) and runs under a virtual X display (see wine_on_xvfb).

# Re-runs the calling script on a virtual X display of its own, also where there is one.
wine_on_xvfb() {  # script args...
  if [ -z "${VORLEND_WINE_ON_XVFB:-}" ]; then
    export VORLEND_WINE_ON_XVFB=1
    exec timeout 900 xvfb-run -a -s "-screen 0 1024x768x24" bash "$@"
  fi
}

wine_build() {  # [target...] (default: everything)
  wine_build_dir=$root/build/mingw
  cmake --preset mingw >/dev/null
  local targets=()
  [ "$#" -gt 0 ] && targets=(--target "$@")
  cmake --build --preset mingw -j "$(nproc)" "${targets[@]}"
}

# A fresh prefix (no Mono or Gecko: nothing here needs them); everything Wine runs in it goes
# down when the calling script ends.
wine_fresh_prefix() {
  export WINEPREFIX=$wine_build_dir/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
  timeout 180 wineboot -u >/dev/null 2>&1
  # Making the prefix can leave two service managers running in it, which then lock each other's
  # database. Everything of the prefix is stopped, and one server is started that stays up until
  # the script ends (one service manager, process ids that keep growing).
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 60 wineserver -w
  wineserver -p
  # The service manager and Wine's other system processes start with the first program: that
  # one has no output, so that they hold none of the pipes a caller reads until they close.
  timeout 120 wine net start </dev/null >/dev/null 2>&1
  wine_crashes_end_at_once
}

# A program that crashes gets winedbg, which prints the backtrace and the registers to its standard
# error and ends it. On a display winedbg would first show its crash dialog and wait for a click,
# holding the program until its time-out.
wine_crashes_end_at_once() {
  timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d 'winedbg --auto %ld %ld' /f >/dev/null 2>&1
  timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
  timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
}

# C:\Vorlend Agent holds vorlend.exe, and the test application under the names of a shell and of
# two managed applications.
wine_lay_out_agent() {
  agent_dir=$WINEPREFIX/drive_c/Vorlend\ Agent
  agent_dir_win='C:\Vorlend Agent'
  mkdir -p "$agent_dir/shell"
  cp "$wine_build_dir/agent/vorlend.exe" "$agent_dir/"
  local app=$wine_build_dir/tests/platform/win32/vorlend_test_application.exe
  cp "$app" "$agent_dir/winword.exe"
  cp "$app" "$agent_dir/msmsgs.exe"
  cp "$app" "$agent_dir/shell/explorer.exe"
}

# A customer's shell. Under Wine every process is owned by BUILTIN\Administrators, so the agent
# sees the user "Administrators": not a system account, a name without digits, hence admitted.
wine_start_shell() {
  timeout 700 wine "$agent_dir_win\\shell\\explorer.exe" 600 >/dev/null 2>&1 &
}

# Runs a stand-in application until it ends: on its own after `lifetime` seconds with code 3, or
# terminated by the agent with code 0. Prints "exit-code seconds".
wine_run_application() {  # name lifetime
  local t0 rc=0
  t0=$(date +%s)
  timeout $(($2 + 30)) wine "$agent_dir_win\\$1" "$2" >/dev/null 2>&1 || rc=$?
  echo "$rc $(($(date +%s) - t0))"
}

# How many customer notices are on the X display. A service's boxes live on the service's own
# desktop, which no program started here can enumerate; Wine gives each its own X window, titled
# as the box.
wine_count_notices() {
  xwininfo -root -tree | grep -c '"Information compte"' || true
}
