#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Debian's policy checks (lintian) over the two .deb packages: any error
# fails. The packages are those scripts/package.sh left in
# build/deb/packages/, built first when there are none. Warnings are shown;
# the one expected is maintainer-script-empty: the runtime package brings
# empty postinst and postrm so that CPack writes no scripts that call
# ldconfig, which the package's ldconfig trigger does instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh deb
shopt -s nullglob
packages=(build/deb/packages/*.deb)
if [ ${#packages[@]} -eq 0 ]; then
    scripts/package.sh >/dev/null
    packages=(build/deb/packages/*.deb)
fi
status=0
report=$(lintian --fail-on error --tag-display-limit 0 "${packages[@]}" 2>&1) || status=$?
# lintian warns when run as root, as CI runs it.
grep -v 'running with root privileges is not recommended' <<<"$report" || true
[ "$status" -eq 0 ] || { echo "lintian: errors in ${packages[*]}" >&2; exit 1; }
echo "lintian: no error in ${packages[*]}"
