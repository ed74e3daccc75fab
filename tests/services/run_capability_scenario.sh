#!/usr/bin/env bash
# tardix-run given cap_sys_nice as a file capability (setcap), run by user
# nobody with LD_PRELOAD, DBUS_SYSTEM_BUS_ADDRESS and PATH of the user's
# choosing:
# - the preloaded library never runs in a process holding a capability;
# - the bus address the user named is never connected to by a process
#   holding one (a witness listens there);
# - the command, found on the user's PATH, runs with CapEff, CapPrm and
#   CapAmb all 0, while tardix-run itself held the capability;
# - the command gets the environment tardix-run was started with, whatever
#   the C library removed from tardix-run's own in secure-execution mode:
#   TMPDIR, LD_LIBRARY_PATH, TZDIR and LD_PRELOAD (the probe library, which
#   then loads into the command, holding no capability);
# - tardix-run exits with the command's status, 0.
# Usage: run_capability_scenario.sh TARDIX_RUN SOCKET_WITNESS PRELOAD_PROBE   (needs root)
TARDIX_RUN=$1 WITNESS=$2 PRELOAD=$3
[[ $(id -u) -eq 0 ]] || { echo "needs root to give a file a capability"; exit 77; }
for tool in setpriv setcap; do
  command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
set -u
workdir=$(mktemp -d)
witness_pid=""
finish() {
  [[ -n "$witness_pid" ]] && kill "$witness_pid" 2>/dev/null
  rm -rf "$workdir"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

chmod 755 "$workdir"
cp "$TARDIX_RUN" "$workdir/tardix-run"
cp "$PRELOAD" "$workdir/preload.so"
chmod 755 "$workdir/tardix-run" "$workdir/preload.so"
setcap cap_sys_nice+ep "$workdir/tardix-run" 2>"$workdir/setcap.log" ||
  { echo "setcap was refused here: $(cat "$workdir/setcap.log")"; exit 77; }
mkdir "$workdir/bin" "$workdir/out"
chmod 777 "$workdir/out"
# The command: its own sets, and its parent's (tardix-run's).
cat >"$workdir/bin/report-capabilities" <<'SCRIPT'
#!/bin/sh
grep '^Cap' /proc/$$/status >"$OUT_DIR/command.txt"
grep '^CapEff' /proc/$PPID/status >"$OUT_DIR/parent.txt"
env >"$OUT_DIR/command-env.txt"
SCRIPT
chmod 755 "$workdir/bin" "$workdir/bin/report-capabilities"
: >"$workdir/out/preload.txt"
chmod 666 "$workdir/out/preload.txt"

"$WITNESS" "$workdir/bus" "$workdir/out/bus.txt" 20 &
witness_pid=$!
for _ in $(seq 50); do [[ -S "$workdir/bus" ]] && break; sleep 0.1; done
[[ -S "$workdir/bus" ]] || fail "the witness did not listen"

# The library loads into an ordinary program here: the check below means
# something.
setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
  env LD_PRELOAD="$workdir/preload.so" PRELOAD_PROBE_RECORD="$workdir/out/preload.txt" /bin/true
[[ -s "$workdir/out/preload.txt" ]] || fail "the preloaded library does not load even into an ordinary program"
: >"$workdir/out/preload.txt"

status=0
(cd "$workdir/out" && setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
  env OUT_DIR="$workdir/out" PATH="$workdir/bin:/usr/bin:/bin" LD_PRELOAD="$workdir/preload.so" \
  PRELOAD_PROBE_RECORD="$workdir/out/preload.txt" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$workdir/bus" \
  TMPDIR="$workdir/user-tmp" LD_LIBRARY_PATH="$workdir/user-lib" TZDIR="$workdir/user-zones" \
  "$workdir/tardix-run" -f 10 -- report-capabilities) >"$workdir/out/run.log" 2>&1 || status=$?
sed 's/^/  tardix-run: /' "$workdir/out/run.log"
[[ -s "$workdir/out/command.txt" ]] || fail "the command did not run (exit status $status)"
parent=$(awk '{print $2}' "$workdir/out/parent.txt")
[[ "$parent" =~ ^0+$ ]] && { echo "tardix-run did not hold the capability here (CapEff $parent)"; exit 77; }
[[ "$status" == 0 ]] || fail "exit status $status"
for set in CapEff CapPrm CapAmb; do
  value=$(awk -v set="$set:" '$1 == set {print $2}' "$workdir/out/command.txt")
  [[ "$value" =~ ^0+$ ]] || fail "the command's $set is $value"
done
for variable in TMPDIR="$workdir/user-tmp" LD_LIBRARY_PATH="$workdir/user-lib" TZDIR="$workdir/user-zones" \
  LD_PRELOAD="$workdir/preload.so"; do
  grep -qxF "$variable" "$workdir/out/command-env.txt" ||
    fail "the command did not get $variable; it got: $(grep -E '^(TMPDIR|LD_|TZDIR)' "$workdir/out/command-env.txt" | tr '\n' ' ')"
done
[[ -s "$workdir/out/preload.txt" ]] || fail "the preloaded library did not load into the command"
privileged=$(grep -v 'CapEff=0*$' "$workdir/out/preload.txt" || true)
[[ -z "$privileged" ]] || fail "the preloaded library ran with a capability: $privileged"
kill "$witness_pid" 2>/dev/null
wait "$witness_pid" 2>/dev/null
witness_pid=""
privileged=$(grep -v 'CapEff=0*$' "$workdir/out/bus.txt" || true)
[[ -z "$privileged" ]] || fail "the user's bus address was used with a capability: $privileged"
echo "command: $(tr '\n' ' ' <"$workdir/out/command.txt"); tardix-run held CapEff $parent;" \
  "preload loads: $(wc -l <"$workdir/out/preload.txt"), bus connections: $(wc -l <"$workdir/out/bus.txt")"
echo "tardix-run capability scenario passed"
