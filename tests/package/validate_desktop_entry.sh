#!/usr/bin/env bash
# desktop-file-validate, failing on warnings as well as errors; hints pass.
# Usage: validate_desktop_entry.sh DESKTOP_FILE_VALIDATE FILE
set -euo pipefail
output=$("$1" "$2" 2>&1) || { echo "$output"; exit 1; }
echo "$output"
! grep -Eq ': (warning|error):' <<<"$output"
