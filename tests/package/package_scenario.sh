#!/usr/bin/env bash
# The Debian package, end to end: built with CPack from this build tree (or
# the .deb named by TARDIX_DEB), checked by lintian, installed with dpkg -i,
# the installed program started under Xvfb until its window shows, the
# installed tardix-run asked for its version and its manual page, removed
# with dpkg -r, leaving none of its files. It must install no setuid,
# setgid or file-capability bits and run no maintainer scripts.
# The package is purged on every way out, so the machine is left as found.
# Usage: package_scenario.sh BUILD_DIR WM_CLOSE OUT VERSION   (needs root for dpkg)
#   VERSION: the product version tardix-run --version must name.
BUILD_DIR=$1 WM_CLOSE=$2 OUT=$3 VERSION=$4
TARDIX=/usr/bin/tardix
TARDIX_RUN=/usr/bin/tardix-run

skip() { echo "SKIP: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "installing a package needs root"
for tool in dpkg dpkg-deb lintian appstreamcli desktop-file-validate cpack Xvfb xdotool getcap man; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if dpkg-query -W -f='${db:Status-Abbrev}' tardix 2>/dev/null | grep -q '^.[^n]'; then
  skip "a tardix package is already on this machine; it is left alone"
fi
[[ -e $TARDIX ]] && skip "$TARDIX exists outside any package; it is left alone"
[[ -e $TARDIX_RUN ]] && skip "$TARDIX_RUN exists outside any package; it is left alone"

source "$(dirname "${BASH_SOURCE[0]}")/../xvfb/harness.sh"
rm -rf "$OUT"
mkdir -p "$OUT"

# The lintian findings expected and accepted, each exactly as lintian prints
# it: none. Both programs have their pages, and lintian must find them.
accepted_findings=()

# dpkg_waiting ARGS...: dpkg, waiting up to 5 minutes while another dpkg or
# apt holds the package database.
dpkg_waiting() {
  local output status
  for _ in $(seq 300); do
    status=0
    output=$(dpkg "$@" 2>&1) || status=$?
    if ((status != 0)) && grep -q 'lock' <<<"$output"; then
      sleep 1
      continue
    fi
    printf '%s\n' "$output"
    return "$status"
  done
  echo "dpkg: the package database stayed locked" >&2
  return 1
}

installed=no
purge_package() {
  if [[ $installed == yes ]]; then
    dpkg_waiting --purge tardix >/dev/null || echo "could not purge tardix: run dpkg --purge tardix" >&2
  fi
  cleanup
}
trap purge_package EXIT

# The package.
if [[ -n ${TARDIX_DEB:-} ]]; then
  deb=$TARDIX_DEB
else
  cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$OUT/cpack" >"$OUT/cpack.log" 2>&1 ||
    { cat "$OUT/cpack.log"; fail "cpack could not build the package"; }
  deb=$(ls "$OUT"/cpack/tardix_*_amd64.deb)
fi
[[ -f $deb ]] || fail "no package at $deb"
echo "package: $deb ($(stat -c %s "$deb") bytes)"

fields=$(dpkg-deb --field "$deb")
grep -Eq '^Depends:.*libqt6widgets6' <<<"$fields" || fail "Depends lacks the Qt libraries: $fields"
grep -Eq '^Depends:.*libc6' <<<"$fields" || fail "Depends lacks the C library: $fields"
recommends=$(dpkg-deb --field "$deb" Recommends)
[[ $recommends == *rtkit* && $recommends == *qt6-wayland* ]] ||
  fail "Recommends should name rtkit and qt6-wayland, is \"$recommends\""

control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[[ $control_files == "control md5sums " ]] || fail "unexpected control files (maintainer scripts?): $control_files"

listing=$(dpkg-deb --contents "$deb")
outside=$(awk '{print $NF}' <<<"$listing" | grep -Ev '^\./(usr/.*)?$' || true)
[[ -z $outside ]] || fail "files outside /usr: $outside"
special=$(awk '$1 ~ /[sStT]/' <<<"$listing")
[[ -z $special ]] || fail "files with setuid, setgid or sticky bits: $special"
for file in usr/bin/tardix usr/bin/tardix-run usr/share/man/man1/tardix-run.1.gz usr/share/man/man1/tardix.1.gz \
    usr/share/applications/tardix.desktop \
    usr/share/metainfo/org.tardix.tardix.metainfo.xml \
    usr/share/icons/hicolor/32x32/apps/tardix.png \
    usr/share/doc/tardix/copyright usr/share/doc/tardix/changelog.gz; do
  grep -q " \./$file\$" <<<"$listing" || fail "the package lacks /$file"
done

# The desktop entry, AppStream record and icon as the package installs them
# must agree with each other.
dpkg-deb --extract "$deb" "$OUT/root"
appstreamcli validate-tree --no-net --pedantic "$OUT/root" >"$OUT/appstream.log" 2>&1 ||
  { cat "$OUT/appstream.log"; fail "the installed metadata does not validate"; }

lintian --fail-on none "$deb" >"$OUT/lintian.log" 2>&1 || { cat "$OUT/lintian.log"; fail "lintian did not run"; }
findings=$(grep -E '^[EW]: ' "$OUT/lintian.log" | grep -vxF -f <(printf '%s\n' "${accepted_findings[@]}") || true)
[[ -z $findings ]] || { cat "$OUT/lintian.log"; fail "lintian found errors or warnings: $findings"; }

# Folders the package brings that the machine does not have yet must go
# again with it.
new_folders=()
while read -r folder; do
  [[ -e $folder ]] || new_folders+=("$folder")
done < <(awk '$1 ~ /^d/ {print $NF}' <<<"$listing" | sed 's|^\.||; s|/$||' | grep -v '^$')

# Installing.
installed=yes
dpkg_waiting --install "$deb" >"$OUT/dpkg-install.log" || { cat "$OUT/dpkg-install.log"; fail "dpkg -i failed"; }
mapfile -t files < <(dpkg -L tardix)
[[ $(command -v tardix) == "$TARDIX" ]] || fail "tardix is not found on PATH after installing"
[[ $(command -v tardix-run) == "$TARDIX_RUN" ]] || fail "tardix-run is not found on PATH after installing"
version_line=$(tardix-run --version) || fail "the installed tardix-run --version failed"
[[ $version_line == "tardix-run (Tardix) $VERSION" ]] ||
  fail "the installed tardix-run --version says \"$version_line\", expected \"tardix-run (Tardix) $VERSION\""
[[ $(man -w tardix-run) == /usr/share/man/man1/tardix-run.1.gz ]] ||
  fail "man finds no installed page for tardix-run: $(man -w tardix-run 2>&1)"
MANWIDTH=80 MANPAGER=cat man tardix-run >"$OUT/tardix-run.man.txt" 2>"$OUT/tardix-run.man.log" ||
  { cat "$OUT/tardix-run.man.log"; fail "man could not show the tardix-run page"; }
grep -q "^NAME" "$OUT/tardix-run.man.txt" && grep -q "tardix-run" "$OUT/tardix-run.man.txt" ||
  fail "the installed tardix-run page has no NAME section naming it"
zcat /usr/share/man/man1/tardix-run.1.gz | grep -qF "setcap cap_sys_nice+ep $TARDIX_RUN" ||
  fail "the tardix-run page's setcap advice does not name $TARDIX_RUN"
[[ $(man -w tardix) == /usr/share/man/man1/tardix.1.gz ]] ||
  fail "man finds no installed page for tardix: $(man -w tardix 2>&1)"
MANWIDTH=80 MANPAGER=cat man tardix >"$OUT/tardix.man.txt" 2>"$OUT/tardix.man.log" ||
  { cat "$OUT/tardix.man.log"; fail "man could not show the tardix page"; }
for section in NAME OPTIONS FILES "EXIT STATUS"; do
  grep -q "^$section" "$OUT/tardix.man.txt" || fail "the installed tardix page has no $section section"
done
for file in "${files[@]}"; do
  [[ -f $file ]] || continue
  [[ -z $(find "$file" -perm /6000) ]] || fail "$file is setuid or setgid"
  [[ -z $(getcap "$file") ]] || fail "$file has file capabilities: $(getcap "$file")"
done
desktop-file-validate /usr/share/applications/tardix.desktop ||
  fail "the installed desktop entry does not validate"

# Starting.
workdir=$(mktemp -d)
start_xvfb
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 0.5
screenshot installed-program
close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "the installed program ended with exit code $EXIT_CODE"
[[ -z "$(ls -A "$workdir")" ]] || fail "the installed program wrote files: $(ls -A "$workdir")"
rm -rf "$workdir"

# Removing.
dpkg_waiting --remove tardix >"$OUT/dpkg-remove.log" || { cat "$OUT/dpkg-remove.log"; fail "dpkg -r failed"; }
status=$(dpkg-query -W -f='${db:Status-Abbrev}' tardix 2>/dev/null || true)
# Not installed (second letter n), not even its configuration files kept.
[[ -z $status || $status == ?n* ]] || fail "after dpkg -r the package is still known as \"$status\""
installed=no
left=()
for file in "${files[@]}"; do
  [[ -e $file && ! -d $file ]] && left+=("$file")
done
for folder in "${new_folders[@]}"; do
  [[ -e $folder ]] && left+=("$folder")
done
((${#left[@]} == 0)) || fail "dpkg -r left files behind: ${left[*]}"
echo "package scenario passed; screenshot in $OUT"
