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
set(SIMULATION_BASE_CROSS_TRIPLE riscv64-linux-gnu)
set(SIMULATION_BASE_CROSS_PROCESSOR riscv64)
set(SIMULATION_BASE_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
