#!/bin/sh
# Runs a test program as user nobody, in a scratch folder of its own.
# Exits 77 (skipped) when that is not possible: not root, or the program is
# out of nobody's reach.
[ "$(id -u)" -eq 0 ] || { echo "not root: the test ran unprivileged already"; exit 77; }
command -v setpriv >/dev/null || { echo "setpriv missing"; exit 77; }
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "$@"; }
as_nobody test -x "$1" || { echo "$1 is out of reach for user nobody"; exit 77; }
scratch=$(mktemp -d)
chmod 777 "$scratch"
cd "$scratch" || exit 1
HOME=$scratch TMPDIR=$scratch as_nobody "$@"
status=$?
cd / && rm -rf "$scratch"
exit $status
