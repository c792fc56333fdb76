#!/usr/bin/env bash
# Builds the Debian package from a build tree with cpack and checks it as Debian would:
# lintian reports no error and no warning, and the version is the changelog's latest.
#   tst_lintian.sh BUILD_DIR [CPACK]
set -euo pipefail
build=$1
cpack=${2:-cpack}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rz8-lintian.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Its own output folder, so a parallel test or ./run package in the tree is not disturbed.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack"; }
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

# lintian's note that it runs as root is no finding.
report=$(lintian "$deb" 2>&1 | grep -vx 'running with root privileges is not recommended!' || true)
[ -z "$report" ] || fail "lintian:
$report"

dpkg-deb -x "$deb" "$tmp/root"
changelog=$tmp/root/usr/share/doc/$(dpkg-deb --field "$deb" Package)/changelog.gz
zcat "$changelog" >"$tmp/changelog"
package_version=$(dpkg-deb --field "$deb" Version)
changelog_version=$(dpkg-parsechangelog --file "$tmp/changelog" --show-field Version)
[ "$package_version" = "$changelog_version" ] ||
    fail "package version $package_version, but the changelog's latest entry is $changelog_version"
echo "PASS: lintian finds nothing in $(basename "$deb")"
