#!/bin/sh
# Runs a test program as user nobody holding cap_sys_nice in its permitted,
# inheritable, effective and ambient sets (so that every program it starts
# would get it too), through run_unprivileged.sh, wherever the build tree
# lies. Exits 77 (skipped) when that is not possible: not root, no setpriv,
# or the system refuses ambient capabilities.
#
# Usage: with_ambient_capability.sh [--with FILE]... PROGRAM [ARGUMENTS...]
[ "$(id -u)" -eq 0 ] || { echo "not root: cannot hand a capability to another user"; exit 77; }
command -v setpriv >/dev/null || { echo "setpriv missing"; exit 77; }
setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all,+sys_nice --ambient-caps=+sys_nice \
  grep -q '^CapAmb:.*800000$' /proc/self/status ||
  { echo "setpriv could not hand user nobody an ambient capability here"; exit 77; }
exec sh "$(dirname "$0")/run_unprivileged.sh" --ambient sys_nice "$@"
