#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the .tar.gz and the two .deb packages of a Release build for /usr,
# checks their names, dependencies and contents, installs them and builds
# the find_package and pkg-config consumers against the installed packages.
#   scripts/package.sh            installs into a scratch root (dpkg -x)
#   scripts/package.sh --install  installs on this machine (dpkg -i, as
#                                 root) and removes the packages afterwards
# The packages are left in build/deb/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."

system=false
case "${1:-}" in
    "") ;;
    --install) system=true ;;
    *) echo "usage: $0 [--install]" >&2; exit 2 ;;
esac

scripts/setup-debian.sh deb
build=build/deb
out=$build/packages
root=$build/root
rm -rf "$out" "$root" "$build/consumer-build" "$build/pkgconfig-consumer"

cmake --preset deb >/dev/null
cmake --build "$build" -j2 >/dev/null
(cd "$build" && cpack -B "$PWD/packages" >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }

fail() { echo "package check failed: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
soversion=$(sed -n 's/^set(SIMULATION_BASE_SOVERSION \([0-9]*\))$/\1/p' CMakeLists.txt)
runtime=$(ls "$out"/libsimulation-base-types"$soversion"_"$version"_*.deb)
development=$(ls "$out"/libsimulation-base-types-dev_"$version"_*.deb)
archive=$(ls "$out"/simulation-base-types-"$version"-*.tar.gz)

# The runtime package is named after the soname it holds; the development
# package needs exactly that runtime package and Boost's headers.
dpkg-deb -c "$runtime" | grep >/dev/null "libsimulation_base_types.so.$soversion -> " ||
    fail "$runtime does not hold libsimulation_base_types.so.$soversion"
dpkg-deb -c "$runtime" | grep >/dev/null "/usr/share/doc/simulation_base_types/LICENSE" ||
    fail "$runtime holds no licence"
depends=$(dpkg-deb -f "$development" Depends)
case "$depends" in
    *"libsimulation-base-types$soversion (= $version)"*libboost-dev*) ;;
    *) fail "the development package depends on: $depends" ;;
esac
tar -tzf "$archive" | grep >/dev/null "/share/doc/simulation_base_types/LICENSE$" ||
    fail "$archive holds no licence"
# Debian's copyright and changelog belong to the .deb packages alone.
dpkg-deb -c "$runtime" | grep >/dev/null "/usr/share/doc/libsimulation-base-types$soversion/copyright" ||
    fail "$runtime holds no Debian copyright file"
! tar -tzf "$archive" | grep "/share/doc/libsimulation-base-types" ||
    fail "$archive holds the Debian packages' files"
echo "packages: $(cd "$out" && ls ./*.deb ./*.tar.gz | tr '\n' ' ')"

consumer_prefix=()
if $system; then
    [ "$(id -u)" -eq 0 ] || fail "--install needs root"
    trap 'dpkg -P libsimulation-base-types-dev "libsimulation-base-types$soversion" >/dev/null' EXIT
    dpkg -i "$runtime" "$development" >/dev/null
    prefix=-
else
    dpkg -x "$runtime" "$root"
    dpkg -x "$development" "$root"
    prefix=$PWD/$root/usr
    consumer_prefix=(-DCMAKE_PREFIX_PATH="$prefix")
fi

# Consumers of the installed package: find_package, and pkg-config in C++20.
cmake -S tests/packaging/consumer -B "$build/consumer-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release "${consumer_prefix[@]}" >/dev/null
cmake --build "$build/consumer-build" >/dev/null
"$build/consumer-build/consumer"
sh tests/packaging/pkgconfig_consumer.sh "$prefix" tests/packaging/consumer/consumer.cpp \
    "$build/pkgconfig-consumer" c++ -std=c++20 -DCONSUMER_EXPECTED_CPLUSPLUS=202002L \
    -Wall -Wextra -Werror
echo "package: the .deb packages install and both consumers build and run against them"
