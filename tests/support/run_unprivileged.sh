#!/bin/sh
# Runs a test program as user nobody, in a scratch folder of its own.
#
# Usage: run_unprivileged.sh [--ambient CAPABILITY] [--with FILE]... PROGRAM [ARGUMENTS...]
#   CAPABILITY: one nobody holds in its inheritable and ambient sets (so that
#     every program it starts would get it too), e.g. sys_nice.
#   FILE: a program the test starts by its absolute path (a probe, say).
#
# Wherever the build tree lies, nobody runs the test: when a folder on the
# way to PROGRAM or a FILE is closed to nobody (a clone under /root, say),
# the run happens in a private mount namespace where that folder is an
# empty, open tmpfs holding copies of PROGRAM and the FILEs at their own
# paths, so the paths compiled into the test still lead to them. Nothing
# outside that namespace changes.
# Exits 77 (skipped) only when this is not possible: not root, or no
# setpriv.
[ "$(id -u)" -eq 0 ] || { echo "not root: the test ran unprivileged already"; exit 77; }
command -v setpriv >/dev/null || { echo "setpriv missing (util-linux)"; exit 77; }

inheritable="--inh-caps=-all"
ambient=""
if [ "$1" = --ambient ]; then
  inheritable="--inh-caps=-all,+$2"
  ambient="--ambient-caps=+$2"
  shift 2
fi
files=""
while [ "$1" = --with ]; do
  files="$files $(realpath -e "$2")" || exit 1
  shift 2
done
program=$(realpath -e "$1") || exit 1
shift
files="$program$files"

# shellcheck disable=SC2086  # $ambient is one word or none
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$inheritable" $ambient "$@"; }

# closed_folder FILE: prints the outermost folder on the way to FILE that
# nobody cannot enter, or nothing.
closed_folder() {
  folder=""
  rest=${1#/}
  while [ "${rest#*/}" != "$rest" ]; do
    folder="$folder/${rest%%/*}"
    rest=${rest#*/}
    as_nobody test -x "$folder" || { echo "$folder"; return; }
  done
}

# The scratch folder lies in /tmp, which every user may enter.
scratch=$(mktemp -d /tmp/tardix-unprivileged.XXXXXX) || exit 1
chmod 777 "$scratch"
trap 'cd / && rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

closed=""
for file in $files; do
  folder=$(closed_folder "$file")
  case " $closed " in *" $folder "*) ;; *) [ -n "$folder" ] && closed="$closed $folder" ;; esac
done

if [ -z "$closed" ]; then
  for file in $files; do
    as_nobody test -x "$file" || { echo "FAIL: $file is not executable for user nobody"; exit 1; }
  done
  HOME=$scratch TMPDIR=$scratch as_nobody "$program" "$@"
  exit $?
fi

# Copies first: the tmpfs hides what lies beneath it.
for file in $files; do
  mkdir -p "$scratch/copies$(dirname "$file")" && cp "$file" "$scratch/copies$file" || exit 1
done
echo "closed to user nobody:$closed; the test runs copies at the same paths"
# shellcheck disable=SC2016  # expanded by the inner shell
HOME=$scratch TMPDIR=$scratch unshare --mount --propagation private sh -c '
  scratch=$1 closed=$2 files=$3 inheritable=$4 ambient=$5
  shift 5
  umask 022
  for folder in $closed; do
    mount -t tmpfs -o mode=0755,nosuid,nodev tardix-reach "$folder" || exit 1
  done
  for file in $files; do
    mkdir -p "$(dirname "$file")" && cp "$scratch/copies$file" "$file" && chmod 0755 "$file" || exit 1
  done
  exec setpriv --reuid=65534 --regid=65534 --clear-groups "$inheritable" $ambient "$@"
' sh "$scratch" "$closed" "$files" "$inheritable" "$ambient" "$program" "$@"
