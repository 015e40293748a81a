#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages a task needs, when they are missing.
#   scripts/setup-debian.sh build   compiler, CMake, Ninja, Boost headers
#   scripts/setup-debian.sh test    build + GoogleTest, the checkers, matrix files
#   scripts/setup-debian.sh bench   build + Google Benchmark, the peers, gnuplot
#   scripts/setup-debian.sh docs    build + Doxygen
#   scripts/setup-debian.sh matrix  build + GoogleTest, clang and libc++
#   scripts/setup-debian.sh abi     build + the ABI tools (abidw, abidiff)
#   scripts/setup-debian.sh deb     build + what CPack needs for .deb packages
#   scripts/setup-debian.sh lint    build + clang-format and clang-tidy
#   scripts/setup-debian.sh llvm    build + LLVM's profile and coverage tools
#   scripts/setup-debian.sh sundials build + KLU (libsuitesparse-dev), and SUNDIALS'
#                                    headers, static archives and examples unpacked
#                                    from libsundials-dev into /opt/sundials
set -euo pipefail

build=(g++ cmake ninja-build pkgconf libboost-dev)
test=(googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev valgrind gcovr binutils qemu-user
    r-cran-matrix)
bench=(libbenchmark-dev libeigen3-dev libopenblas-dev libsuitesparse-dev gnuplot-nox python3
    python3-scipy r-cran-matrix)
docs=(doxygen)
matrix=(googletest libgtest-dev libgmock-dev clang libc++-dev libc++abi-dev)
abi=(abigail-tools)
deb=(dpkg-dev file lintian)
lint=(clang-format clang-tidy)
llvm=(llvm-14)
sundials=(libsuitesparse-dev dpkg-dev)

# Each group is installed on its own, with one line before and one after, so
# a fresh machine shows what it is doing while apt itself stays quiet.
groups=(build)
for group in "$@"; do
    case "$group" in
        build) ;;
        test|bench|docs|matrix|abi|deb|lint|llvm|sundials) groups+=("$group") ;;
        *) echo "unknown group: $group" >&2; exit 2 ;;
    esac
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another install may be running (CI installs the later stages' packages in
# the background): wait for its locks rather than fail.
apt_get() { "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@"; }
updated=0
for group in "${groups[@]}"; do
    declare -n packages="$group"
    missing=()
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    unset -n packages
    [ ${#missing[@]} -eq 0 ] && continue
    if [ "$updated" -eq 0 ]; then
        echo "setup-debian: updating the package lists"
        apt_get update -qq
        updated=1
    fi
    echo "setup-debian: $group: installing ${missing[*]}"
    start=$SECONDS
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    echo "setup-debian: $group: done in $((SECONDS - start)) s"
done

# SUNDIALS itself: installing libsundials-dev pulls in MPI, PETSc, hypre and
# gfortran (more than a hundred packages), and its CMake package asks for
# them. The package alone holds the headers and static archives that a
# serial program needs (they link with -lm), and the example programs: they
# are unpacked into /opt/sundials, where cmake/FindSUNDIALS.cmake looks.
sundials_prefix=/opt/sundials
for group in "${groups[@]}"; do
    [ "$group" = sundials ] || continue
    if [ -f "$sundials_prefix/include/sundials/sundials_config.h" ] ||
        dpkg-query -W -f='${Status}' libsundials-dev 2>/dev/null | grep -q "install ok installed"; then
        break
    fi
    echo "setup-debian: sundials: unpacking libsundials-dev into $sundials_prefix"
    start=$SECONDS
    if [ "$updated" -eq 0 ]; then
        apt_get update -qq
    fi
    scratch=$(mktemp -d)
    chmod 755 "$scratch"
    (cd "$scratch" && apt-get download -qq libsundials-dev 2>/dev/null)
    dpkg-deb -x "$scratch"/libsundials-dev_*.deb "$scratch/root"
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    "${sudo[@]}" mkdir -p "$sundials_prefix/lib" "$sundials_prefix/share"
    "${sudo[@]}" cp -r "$scratch/root/usr/include" "$sundials_prefix/"
    # The C archives only: the Fortran modules and the MPI, PETSc and hypre
    # vectors need what was left out.
    find "$scratch/root/usr/lib/$multiarch" -name 'libsundials_*.a' ! -name '*_mod.a' \
        ! -name '*mpi*' ! -name '*petsc*' ! -name '*parhyp*' ! -name '*parallel.a' \
        -exec "${sudo[@]}" cp {} "$sundials_prefix/lib/" \;
    "${sudo[@]}" cp -r "$scratch/root/usr/share/doc/libsundials-dev/examples" "$sundials_prefix/share/"
    rm -rf "$scratch"
    echo "setup-debian: sundials: done in $((SECONDS - start)) s"
done
