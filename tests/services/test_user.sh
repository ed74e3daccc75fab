# Shell functions for the scenarios that run the real program as an
# unprivileged user of their own with the system services: the check that
# they can run here, the harness and the services, and the user, removed
# again at exit. Source it after setting OUT.
#
#   need_root_and WHY TOOL...  - skips (77) unless root and every TOOL is
#                                there; WHY says what root is needed for
#   create_test_user PREFIX    - a system user PREFIX-<pid> (skips when it
#                                cannot be made): TEST_USER, uid and gid
#   finish_test_user           - the EXIT trap, set here (a scenario's own
#                                trap calls it): stops the program and
#                                Xvfb, the services started, removes the
#                                user, its Qt runtime folder and $workdir,
#                                a folder of the scenario's own

need_root_and() {
  local why=$1 tool
  shift
  [[ $(id -u) -eq 0 ]] || { echo "needs root to $why"; exit 77; }
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
  done
}

# Unprivileged users must reach the display whoever started it.
XVFB_ARGS="-ac"
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb/harness.sh"
mkdir -p "$OUT"
SERVICES_LOG="$OUT/services.log"
: >"$SERVICES_LOG"
source "$(dirname "${BASH_SOURCE[0]}")/system_services.sh"

workdir=$(mktemp -d)
created_user=""
trap finish_test_user EXIT

create_test_user() {
  TEST_USER=$1-$$
  useradd --system --no-create-home --shell /usr/sbin/nologin --user-group "$TEST_USER" ||
    { echo "could not create a test user"; exit 77; }
  created_user=$TEST_USER
  uid=$(id -u "$TEST_USER") gid=$(id -g "$TEST_USER")
}

finish_test_user() {
  cleanup
  services_down
  if [[ -n "$created_user" ]]; then
    userdel "$created_user" 2>/dev/null || true
    # Qt's runtime folder for a user without XDG_RUNTIME_DIR.
    rm -rf "/tmp/runtime-$created_user"
  fi
  rm -rf "$workdir"
}
