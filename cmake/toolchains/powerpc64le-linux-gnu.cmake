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
set(SIMULATION_BASE_CROSS_TRIPLE powerpc64le-linux-gnu)
set(SIMULATION_BASE_CROSS_PROCESSOR ppc64le)
set(SIMULATION_BASE_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
