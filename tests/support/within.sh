# within SECONDS CONDITION...: runs CONDITION every 50 ms until it holds, for
# up to SECONDS (whole seconds, counted by the shell); false when it never
# did. For what must come to pass; what must not happen is watched for a
# fixed time instead. Source it; it needs nothing else.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    (( SECONDS <= deadline )) || return 1
    sleep 0.05
  done
}
