# Sourced by the steps in scripts/test.d: how a step tells scripts/test how many checks it passed.

# step_passed NAME COUNT: the step's last line, "step NAME: COUNT passed"; under scripts/test the
# count also goes to the file named by VORLEND_STEP_COUNT, which scripts/test adds up.
step_passed() {
  echo "step $1: $2 passed"
  if [ -n "${VORLEND_STEP_COUNT:-}" ]; then
    echo "$2" > "$VORLEND_STEP_COUNT"
  fi
}
