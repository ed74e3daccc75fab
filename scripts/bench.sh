#!/usr/bin/env bash
# Measures Tardix on this machine and prints one Markdown table: the factor
# curve (with stress-ng as a reference when installed), stop and start
# latency, the cost at factor 0, a CPU-bound command under tardix-run at
# factor 98, how soon tardix-run starts its command with many threads on the
# machine, the GUI event loop under load, whether a
# normal program still progresses at factor 98, the time from exec to the
# window (also with a stopped and with a silent session bus), the
# program's resident memory, its measured clock, and the curve
# an unprivileged user gets (RealtimeKit realtime or high priority, or
# nothing granted with launches at nice 19). Writes the
# factor curve to docs/factor-curve.svg. Builds a Release tree in
# build-bench first. The measurements take about a minute and a half and
# really slow the machine; run it on an otherwise quiet machine.
# The calibrated load (tardix-run --slower, the window's "Calibrated
# Speed") comes last, in a table of its own: the slow-down measured against
# the one asked for at 1.5x .. 15x and at the machine's limit, for a program
# of one thread and one thread per processor, as root and as a RealtimeKit
# user, beside cpulimit -l and a cgroup CPU quota set for the same targets;
# its calibration time and the time a start from the cache takes. It writes
# docs/calibrated-curve.svg. `scripts/bench.sh calibrated` runs that part
# alone (a few minutes); `scripts/bench.sh unprivileged` the curve an
# unprivileged user gets, alone (about a minute).
# Not a test: nothing here passes or fails on a figure. But a row the bench
# could not measure because its own machinery failed (the system services
# it brings up for the RealtimeKit rows did not come up) ends it with 1,
# after the tables, naming each; a row this machine cannot have (no root,
# a tool missing) is only marked "not measured".
# Usage: bench.sh [all|calibrated|unprivileged]
set -euo pipefail
export LC_ALL=C  # '.' in EPOCHREALTIME and in every figure
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-bench"
plot="$top/docs/factor-curve.svg"
seconds=${TARDIX_BENCH_SECONDS:-2}  # per throughput measurement
calibrated_seconds=${TARDIX_BENCH_CALIBRATED_SECONDS:-1}  # per measurement of the calibrated part
calibrated_plot="$top/docs/calibrated-curve.svg"
part=${1:-all}
case $part in
  all | calibrated | unprivileged) ;;
  *) echo "usage: $0 [all|calibrated|unprivileged]" >&2; exit 2 ;;
esac

"$top/scripts/install-deps.sh" bench >&2
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTARDIX_BUILD_TESTS=OFF -DTARDIX_BUILD_BENCH=ON >&2
if [[ $part == calibrated ]]; then
  cmake --build "$build" --target calibrated_curve_bench >&2
elif [[ $part == unprivileged ]]; then
  cmake --build "$build" --target unprivileged_curve_bench >&2
else
  cmake --build "$build" --target tardix throttle_bench cpu_id_bench factor_curve_bench gui_latency_bench \
    run_command_bench command_start_bench unprivileged_curve_bench calibrated_curve_bench >&2
fi

work=$(mktemp -d)
xvfb_pid=""
tardix_pid=""
bench_user=""
source "$top/tests/services/system_services.sh"
cleanup() {
  [[ -n $tardix_pid ]] && kill "$tardix_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  services_down
  [[ -n $bench_user ]] && userdel "$bench_user" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
note() { echo "bench.sh: $*" >&2; }
# Rows lost to a failure of the bench's own, each "row: why".
failures=()

# services_for_bench USER: services_up, and a failure (not a machine that
# cannot have the services) recorded in failures for ROW ($2).
services_for_bench() {
  local status=0
  services_up "$1" || status=$?
  (( status == 0 || status == 77 )) || failures+=("$2: $SERVICES_SKIP_REASON")
  return "$status"
}

# Ends the bench: 1, naming them, when a row was lost to a failure.
finish_bench() {
  (( ${#failures[@]} == 0 )) && return 0
  local failure
  for failure in "${failures[@]}"; do note "not measured because of a failure: $failure"; done
  exit 1
}

# The calibrated load's table, printed at once. Its caches go to folders of
# the bench's own, never to a user's ~/.cache.
calibrated_table() {
  local series_root="$work/series-root" series_user="$work/series-user" series_reference="$work/series-reference"
  local table=()
  : >"$series_root"
  : >"$series_reference"
  note "calibrated load as root (${calibrated_seconds} s per measurement)"
  mkdir -p "$work/cache-root"
  while IFS= read -r row; do table+=("$row"); done < <(XDG_CACHE_HOME="$work/cache-root" \
    "$build/bench/calibrated_curve_bench" load root "$calibrated_seconds" "$series_root")
  local series_files=("$series_root")
  if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null && command -v useradd >/dev/null; then
    note "calibrated load as a RealtimeKit user"
    local user=tardix-bench-cal-$$
    useradd --system --no-create-home --shell /usr/sbin/nologin --user-group "$user"
    bench_user=$user
    cp "$build/bench/calibrated_curve_bench" "$build/bench/cpu_bound_work" "$build/run/tardix-run" "$work/"
    chmod 755 "$work" "$work/calibrated_curve_bench" "$work/cpu_bound_work" "$work/tardix-run"
    mkdir -p "$work/cache-user"
    : >"$series_user"
    chown "$user:" "$work/cache-user" "$series_user"
    if services_for_bench "$user" "calibrated load, RealtimeKit user"; then
      # The bench finds its measured program where it was built; the user
      # may not reach build-bench, so it runs the copies in $work.
      while IFS= read -r row; do table+=("$row"); done < <(cd "$work" && XDG_CACHE_HOME="$work/cache-user" TARDIX_BENCH_CPU_BOUND_WORK="$work/cpu_bound_work" \
        TARDIX_BENCH_TARDIX_RUN="$work/tardix-run" \
        setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups --inh-caps=-all \
        "$work/calibrated_curve_bench" load "RealtimeKit user" "$calibrated_seconds" "$series_user")
      series_files+=("$series_user")
    else
      table+=("| calibrated load, RealtimeKit user | not measured | | $SERVICES_SKIP_REASON |")
    fi
    services_down
    userdel "$user" 2>/dev/null && bench_user=""
  else
    table+=("| calibrated load, RealtimeKit user | not measured | | needs root (to bring up RealtimeKit and change user) and setpriv |")
  fi
  note "cpulimit and a cgroup CPU quota for the same targets"
  while IFS= read -r row; do table+=("$row"); done < <("$build/bench/calibrated_curve_bench" reference \
    "$calibrated_seconds" "$series_reference")
  series_files+=("$series_reference")
  mkdir -p "$(dirname "$calibrated_plot")"
  "$build/bench/calibrated_curve_bench" plot "$calibrated_plot" \
    "$(nproc) processors, $(uname -r), $(date -u +%Y-%m-%d)" "${series_files[@]}"
  echo
  echo "| calibrated load | measured | asked | error / note |"
  echo "|---|---:|---:|---|"
  printf '%s\n' "${table[@]}"
  echo "| machine load average (1, 5, 15 min) before / after | $load_before / $(cut -d' ' -f1-3 /proc/loadavg) | | $(nproc) processors; other work competes with the measured program |"
  echo
  echo "Calibrated curve plot written to ${calibrated_plot#"$top"/}"
}

# The curve for an unprivileged user: with RealtimeKit realtime and high
# priority (a system bus, polkitd and rtkit-daemon brought up here when none
# runs, a user of its own allowed by a polkit rule), and with nothing
# granted (user nobody, no service calls), also for a program at nice 19 as
# programs from the launch list then start. Appends to rows.
unprivileged_rows() {
  if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null && command -v useradd >/dev/null; then
    note "factor curve for an unprivileged user"
    bench_user=tardix-bench-$$
    useradd --system --no-create-home --shell /usr/sbin/nologin --user-group "$bench_user"
    cp "$build/bench/unprivileged_curve_bench" "$work/"
    chmod 755 "$work" "$work/unprivileged_curve_bench"
    as_bench_user() { setpriv --reuid="$(id -u "$bench_user")" --regid="$(id -g "$bench_user")" --clear-groups --inh-caps=-all "$@"; }
    if services_for_bench "$bench_user" "unprivileged user with RealtimeKit"; then
      for mode in obtain high; do
        while IFS= read -r row; do rows+=("$row"); done < <(as_bench_user "$work/unprivileged_curve_bench" "$mode" "$seconds")
      done
    else
      rows+=("| unprivileged user with RealtimeKit | not measured | | $SERVICES_SKIP_REASON |")
    fi
    while IFS= read -r row; do rows+=("$row"); done < <(setpriv --reuid=65534 --regid=65534 --clear-groups \
      --inh-caps=-all "$work/unprivileged_curve_bench" none "$seconds")
    services_down
    userdel "$bench_user" 2>/dev/null && bench_user=""
  else
    rows+=("| unprivileged user | not measured | | needs root (to bring up RealtimeKit and change user) and setpriv |")
  fi
}

# The table of rows so far.
print_rows() {
  echo
  echo "| measure | Tardix | virtual speed shown | reference / note |"
  echo "|---|---:|---:|---|"
  printf '%s\n' "${rows[@]}"
}

if [[ $part == calibrated ]]; then
  calibrated_table
  finish_bench
  exit 0
fi
if [[ $part == unprivileged ]]; then
  unprivileged_rows
  print_rows
  echo "| machine load average (1, 5, 15 min) before / after | $load_before / $(cut -d' ' -f1-3 /proc/loadavg) | | $(nproc) processors; other work competes with the measured program |"
  finish_bench
  exit 0
fi

# A private X server for the program's window and the GUI bench.
display=""
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [[ -s $work/display ]] && break
    sleep 0.05
  done
  [[ -s $work/display ]] && display=":$(head -n1 "$work/display")"
fi

note "factor curve (${seconds} s per measurement)"
mkdir -p "$(dirname "$plot")"
while IFS= read -r row; do rows+=("$row"); done < <("$build/bench/factor_curve_bench" "$seconds" "$plot")

unprivileged_rows

note "stop and start latency, cost at factor 0"
throttle=$("$build/bench/throttle_bench" 1)
stop=$(sed -n 's/^stop latency (all \([0-9]*\) threads halted): median \([0-9.]*\) us, worst \([0-9.]*\) us$/\1 \2 \3/p' <<<"$throttle")
start=$(sed -n 's/^start call: median \([0-9.]*\) us$/\1/p' <<<"$throttle")
cost=$(sed -n 's/^cost at factor 0: \([0-9.]*\) % of one core.*$/\1/p' <<<"$throttle")
if [[ -n $stop && -n $start && -n $cost ]]; then
  read -r threads stop_median stop_worst <<<"$stop"
  rows+=("| stop latency: Stop call until all $threads load threads halted, median / worst of 50 | $stop_median us / $stop_worst us | | at factor 98 |")
  rows+=("| start latency: Start call, median of 50 | $start us | | at factor 98 |")
  rows+=("| cost of running at factor 0 | $cost % of one core | | all load threads together |")
else
  note "throttle_bench printed an unexpected form:"
  echo "$throttle" >&2
  rows+=("| stop / start latency, cost at factor 0 | not measured | | throttle_bench's output not recognised |")
fi

note "a CPU-bound command under tardix-run -f 98"
rows+=("$("$build/bench/run_command_bench" "$seconds" 3)")

note "tardix-run's command start, quiet and with many threads"
while IFS= read -r row; do rows+=("$row"); done < <("$build/bench/command_start_bench" 9)

note "GUI event loop under load"
if [[ -n $display ]]; then
  gui=$(DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/bench/gui_latency_bench" 3)
else
  gui=$(QT_QPA_PLATFORM=offscreen "$build/bench/gui_latency_bench" 3)
fi
while IFS= read -r row; do rows+=("$row"); done <<<"$gui"

# Time from exec to the main window mapped, and the resident memory once it
# is up, for the real program started in an empty directory (no launch list).
if [[ -n $display ]] && command -v xdotool >/dev/null; then
  note "start-up of the program (3 runs)"
  times=()
  rss=()
  for run in 1 2 3; do
    directory="$work/run$run"
    mkdir "$directory"
    began=$EPOCHREALTIME
    (cd "$directory" && DISPLAY=$display QT_QPA_PLATFORM=xcb exec "$build/app/tardix") >/dev/null 2>&1 &
    tardix_pid=$!
    shown=""
    for _ in $(seq 3000); do
      if DISPLAY=$display xdotool search --onlyvisible --name '^Tardix!!!$' >/dev/null 2>&1; then
        shown=$EPOCHREALTIME
        break
      fi
      kill -0 "$tardix_pid" 2>/dev/null || break
      sleep 0.005
    done
    if [[ -n $shown ]]; then
      times+=("$(awk -v a="$began" -v b="$shown" 'BEGIN { printf "%.3f", b - a }')")
      rss+=("$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$tardix_pid/status")")
    fi
    kill "$tardix_pid" 2>/dev/null || true
    wait "$tardix_pid" 2>/dev/null || true
    tardix_pid=""
  done
  if [[ ${#times[@]} -gt 0 ]]; then
    median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    rows+=("| time from exec to the main window shown, median of ${#times[@]} | $(median "${times[@]}") s | | runs: ${times[*]} s; includes the ~1 s clock measurement at start |")
    rows+=("| resident memory of the program once the window is up (VmRSS), median | $(median "${rss[@]}") MiB | | runs: ${rss[*]} MiB |")
  else
    rows+=("| time from exec to the main window shown | not measured | | the window did not appear |")
  fi
else
  rows+=("| time from exec to the main window shown, resident memory | not measured | | needs Xvfb and xdotool (scripts/install-deps.sh test) |")
fi

# Time from exec to the main window when the session bus does not answer:
# a private dbus-daemon stopped with SIGSTOP, and a socket that accepts
# connections and never answers. Self-contained: each is started here and
# ended by its PID (let go on first) when the block ends, however it ends.
if [[ -n $display ]] && command -v xdotool >/dev/null && command -v dbus-daemon >/dev/null &&
  [[ -x /usr/bin/python3 ]]; then
  note "start-up against a stopped and a silent session bus (3 runs each)"
  while IFS= read -r row; do rows+=("$row"); done < <(
    stalled=() program=""
    trap 'for p in "${stalled[@]}"; do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
          [[ -n $program ]] && kill -9 "$program" 2>/dev/null; wait 2>/dev/null' EXIT
    dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$work/stopped-bus.address" >/dev/null 2>&1 &
    stalled+=($!)
    for _ in $(seq 100); do [[ -s $work/stopped-bus.address ]] && break; sleep 0.05; done
    kill -STOP "${stalled[0]}"
    /usr/bin/python3 -c '
import socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(64)
held = []
while True:
    held.append(server.accept()[0])
' "$work/silent-bus" >/dev/null 2>&1 &
    stalled+=($!)
    for _ in $(seq 100); do [[ -S $work/silent-bus ]] && break; sleep 0.05; done
    for kind in stopped silent; do
      address="unix:path=$work/silent-bus"
      [[ $kind == stopped ]] && address=$(head -n1 "$work/stopped-bus.address")
      times=()
      for run in 1 2 3; do
        directory="$work/$kind-bus-run$run"
        mkdir "$directory"
        began=$EPOCHREALTIME
        (cd "$directory" && DISPLAY=$display QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=$address \
          exec "$build/app/tardix") >/dev/null 2>&1 &
        program=$!
        shown=""
        for _ in $(seq 3000); do
          if DISPLAY=$display xdotool search --onlyvisible --pid "$program" --name '^Tardix!!!$' >/dev/null 2>&1; then
            shown=$EPOCHREALTIME
            break
          fi
          kill -0 "$program" 2>/dev/null || break
          sleep 0.005
        done
        [[ -n $shown ]] && times+=("$(awk -v a="$began" -v b="$shown" 'BEGIN { printf "%.3f", b - a }')")
        kill -9 "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
        program=""
      done
      what="a session bus stopped with SIGSTOP"
      [[ $kind == silent ]] && what="a session bus socket that never answers"
      if [[ ${#times[@]} -gt 0 ]]; then
        middle=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
        echo "| time from exec to the main window shown with $what, median of ${#times[@]} | $middle s | | runs: ${times[*]} s; the one-window decision gives the bus 1 s, while the clock is measured |"
      else
        echo "| time from exec to the main window shown with $what | not measured | | the window did not appear |"
      fi
    done
  )
else
  rows+=("| time from exec to the main window with a stopped session bus | not measured | | needs Xvfb, xdotool, dbus-daemon and /usr/bin/python3 |")
fi

note "measured clock against the kernel's"
clock=$("$build/bench/cpu_id_bench")
measured=$(sed -n 's/^cpu_id_bench: ProcessorSpeed \([0-9.]*\) MHz, kernel \([0-9.]*\) MHz (\(.*\)), ratio \([0-9.]*\), constructor \([0-9.]*\) s$/\1|\2|\3|\4|\5/p' <<<"$clock")
if [[ -n $measured ]]; then
  IFS='|' read -r mhz kernel source ratio took <<<"$measured"
  rows+=("| measured clock (TCPUID) against the kernel's TSC frequency | $mhz MHz | | kernel ($source): $kernel MHz, ratio $ratio; measurement took $took s |")
else
  mhz=$(sed -n 's/^cpu_id_bench: ProcessorSpeed \([0-9.]*\) MHz.*/\1/p' <<<"$clock")
  rows+=("| measured clock (TCPUID) against the kernel's | ${mhz:-?} MHz | | kernel figure unavailable |")
fi

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
rows+=("| machine load average (1, 5, 15 min) before / after | $load_before / $load_after | | $(nproc) processors; other work competes with the measured program |")

print_rows
echo
echo "Factor curve plot written to ${plot#"$top"/}"
calibrated_table
finish_bench
