#!/usr/bin/env bash
# The desktop files that the install rules copy as they are carry the product
# version text by hand; checks that they say what the build's one version
# source (TARDIX_PRODUCT_VERSION_TEXT in the top CMakeLists.txt) says.
# Usage: check_version_copies.sh VERSION_TEXT METAINFO_XML DESKTOP_ENTRY
set -euo pipefail
version=$1 metainfo=$2 desktop=$3
status=0

# Every <release version="..."> of the AppStream record; the newest, listed
# first, must be this version.
release=$(grep -o '<release [^>]*version="[^"]*"' "$metainfo" | head -n 1 | sed 's/.*version="\([^"]*\)"/\1/')
if [[ "$release" != "$version" ]]; then
  echo "$metainfo: newest release is \"$release\", the build's version is \"$version\"" >&2
  status=1
fi

entry=$(sed -n 's/^X-Tardix-ProductVersion=//p' "$desktop")
if [[ "$entry" != "$version" ]]; then
  echo "$desktop: X-Tardix-ProductVersion is \"$entry\", the build's version is \"$version\"" >&2
  status=1
fi

[[ $status -eq 0 ]] && echo "both copies say $version"
exit $status
