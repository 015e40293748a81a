# SPDX-License-Identifier: Apache-2.0
# Linux on IBM Z (z/Architecture), big-endian.
#   compiler    Debian's g++-s390x-linux-gnu; its C and C++ runtime
#               is under /usr/s390x-linux-gnu
#   GoogleTest  Debian's multiarch libgtest-dev:s390x (static libraries)
#   Boost       the host's headers, the same on every architecture
#   tests       run under qemu-s390x
#
#   cmake -S . -B build/s390x -G Ninja --toolchain cmake/toolchains/s390x-linux-gnu.cmake
# scripts/cross.sh s390x installs these, then builds and runs the suite.
set(SIMULATION_BASE_CROSS_TRIPLE s390x-linux-gnu)
set(SIMULATION_BASE_CROSS_PROCESSOR s390x)
set(SIMULATION_BASE_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
