# SPDX-License-Identifier: Apache-2.0
# Linux on 64-bit RISC-V (RV64GC), little-endian.
#   compiler    Debian's g++-riscv64-linux-gnu; its C and C++ runtime
#               is under /usr/riscv64-linux-gnu
#   GoogleTest  built from Debian's sources (package googletest) with this
#               toolchain, static, into a prefix given by CMAKE_PREFIX_PATH:
#               Debian 12 has no riscv64 multiarch archive
#   Boost       the host's headers, the same on every architecture
#   tests       run under qemu-riscv64
#
#   cmake -S . -B build/riscv64 -G Ninja --toolchain cmake/toolchains/riscv64-linux-gnu.cmake \
#         -DCMAKE_PREFIX_PATH=<GoogleTest's prefix>
# scripts/cross.sh riscv64 installs these, builds GoogleTest, then builds and
# runs the suite.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_C_COMPILER riscv64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER riscv64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE riscv64-linux-gnu)

# Searched: the cross toolchain's root, then the host's directories, where
# CMAKE_LIBRARY_ARCHITECTURE keeps library and package searches to the
# target's multiarch directory, and the prefixes of CMAKE_PREFIX_PATH.
# Programs (the cross binutils, pkg-config) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/riscv64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The programs run with the loader and runtime libraries they were linked
# against, the cross toolchain's, whatever the host's ld.so.cache says.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64 -L /usr/riscv64-linux-gnu
    -E LD_LIBRARY_PATH=/usr/riscv64-linux-gnu/lib)
