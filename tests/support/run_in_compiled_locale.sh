#!/bin/sh
# Runs a program with the C library's locale really set to LOCALE (e.g.
# de_DE.UTF-8), compiled with localedef into a temporary folder and found
# through LOCPATH, so the machine need not have it installed.
# Usage: run_in_compiled_locale.sh LOCALE PROGRAM [ARGS...]
# Exits 77 (skipped) when the locale cannot be compiled.
locale=$1
shift
command -v localedef >/dev/null || { echo "localedef missing"; exit 77; }
folder=$(mktemp -d) || exit 1
# "de_DE.UTF-8" is the source de_DE in the character map UTF-8. localedef
# exits with 1 for warnings when it still wrote the locale.
localedef -i "${locale%%.*}" -f "${locale#*.}" "$folder/$locale" >"$folder/localedef.log" 2>&1
if [ ! -e "$folder/$locale/LC_NUMERIC" ]; then
  echo "localedef could not compile $locale (locales package missing?):"
  cat "$folder/localedef.log"
  rm -rf "$folder"
  exit 77
fi
LOCPATH=$folder LC_ALL=$locale LANG=$locale "$@"
status=$?
rm -rf "$folder"
exit $status
