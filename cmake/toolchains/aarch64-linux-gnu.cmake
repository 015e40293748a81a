# SPDX-License-Identifier: Apache-2.0
# Linux on 64-bit ARM (AArch64), little-endian.
#   compiler    Debian's g++-aarch64-linux-gnu; its C and C++ runtime
#               is under /usr/aarch64-linux-gnu
#   GoogleTest  Debian's multiarch libgtest-dev:arm64 (static libraries)
#   Boost       the host's headers, the same on every architecture
#   tests       run under qemu-aarch64
#
#   cmake -S . -B build/aarch64 -G Ninja --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
# scripts/cross.sh aarch64 installs these, then builds and runs the suite.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Searched: the cross toolchain's root, then the host's directories, where
# CMAKE_LIBRARY_ARCHITECTURE keeps library and package searches to the
# target's multiarch directory. Programs (the cross binutils, pkg-config) are
# the host's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The programs run with the loader and runtime libraries they were linked
# against, the cross toolchain's. LD_LIBRARY_PATH holds the loader to them
# where the host has the target's libc6 from multiarch too: the host's
# ld.so.cache points there, and one glibc build's loader with another's libc
# hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
