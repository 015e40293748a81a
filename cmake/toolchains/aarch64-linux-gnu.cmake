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
set(SIMULATION_BASE_CROSS_TRIPLE aarch64-linux-gnu)
set(SIMULATION_BASE_CROSS_PROCESSOR aarch64)
set(SIMULATION_BASE_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
