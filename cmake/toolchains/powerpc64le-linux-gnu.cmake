# SPDX-License-Identifier: Apache-2.0
# Linux on 64-bit POWER, little-endian.
#   compiler    Debian's g++-powerpc64le-linux-gnu; its C and C++ runtime
#               is under /usr/powerpc64le-linux-gnu
#   GoogleTest  Debian's multiarch libgtest-dev:ppc64el (static libraries)
#   Boost       the host's headers, the same on every architecture
#   tests       run under qemu-ppc64le
#
#   cmake -S . -B build/ppc64le -G Ninja --toolchain cmake/toolchains/powerpc64le-linux-gnu.cmake
# scripts/cross.sh ppc64le installs these, then builds and runs the suite.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_C_COMPILER powerpc64le-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc64le-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)

# Searched: the cross toolchain's root, then the host's directories, where
# CMAKE_LIBRARY_ARCHITECTURE keeps library and package searches to the
# target's multiarch directory. Programs (the cross binutils, pkg-config) are
# the host's.
set(CMAKE_FIND_ROOT_PATH /usr/powerpc64le-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The programs run with the loader and runtime libraries they were linked
# against, the cross toolchain's. LD_LIBRARY_PATH holds the loader to them
# where the host has the target's libc6 from multiarch too: the host's
# ld.so.cache points there, and one glibc build's loader with another's libc
# hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le -L /usr/powerpc64le-linux-gnu
    -E LD_LIBRARY_PATH=/usr/powerpc64le-linux-gnu/lib)
