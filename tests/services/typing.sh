# Keys typed in one go, for long runs of keys to one window. Source it after
# tests/xvfb/harness.sh.
#
#   type_keys WINDOW KEY...        - gives the window the input focus once and
#                                    types the keys through XTEST in a single
#                                    xdotool call; the X server queues them in
#                                    order, and the window reads them in that
#                                    order, so no pause is needed between them
#   raise_factor_typed WINDOW PAGES - the keys of the harness's raise_factor
#                                    (from Button1, six Tabs to the track bar,
#                                    PAGES page steps of 2, six shift+Tabs
#                                    back), typed with type_keys

type_keys() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window"
  xdotool key --delay 20 "$@"
  # As after the harness's press: the last key's effect shows.
  sleep 0.15
}

raise_factor_typed() {
  local window=$1 pages=$2 keys=() i
  for i in 1 2 3 4 5 6; do keys+=(Tab); done
  for ((i = 0; i < pages; i++)); do keys+=(Page_Up); done
  for i in 1 2 3 4 5 6; do keys+=(shift+Tab); done
  type_keys "$window" "${keys[@]}"
}

# wait_taller WINDOW HEIGHT: waits up to 10 s until the window is at least
# HEIGHT pixels high (the Launchbox, opened below the window's controls,
# makes it taller).
wait_taller() {
  local height _
  for _ in $(seq 100); do
    height=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p')
    (( height >= $2 )) && return 0
    sleep 0.05
  done
  fail "the window is $height pixels high, not $2: the Launchbox did not open"
}
