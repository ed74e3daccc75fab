#!/bin/sh
# Runs a test program as user nobody holding cap_sys_nice in its permitted,
# inheritable, effective and ambient sets (so that every program it starts
# would get it too), in a scratch folder of its own. Exits 77 (skipped)
# when that is not possible: not root, no setpriv, or the system refuses
# ambient capabilities.
[ "$(id -u)" -eq 0 ] || { echo "not root: cannot hand a capability to another user"; exit 77; }
command -v setpriv >/dev/null || { echo "setpriv missing"; exit 77; }
as_nobody_with_capability() {
  setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all,+sys_nice --ambient-caps=+sys_nice "$@"
}
as_nobody_with_capability grep -q '^CapAmb:.*800000$' /proc/self/status ||
  { echo "setpriv could not hand user nobody an ambient capability here"; exit 77; }
as_nobody_with_capability test -x "$1" || { echo "$1 is out of reach for user nobody"; exit 77; }
scratch=$(mktemp -d)
chmod 777 "$scratch"
cd "$scratch" || exit 1
HOME=$scratch TMPDIR=$scratch as_nobody_with_capability "$@"
status=$?
cd / && rm -rf "$scratch"
exit $status
