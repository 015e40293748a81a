# SPDX-License-Identifier: Apache-2.0
# Linux on another CPU, with Debian's cross toolchain. Included by the
# per-target files beside it, which set SIMULATION_BASE_CROSS_TRIPLE (the GNU
# triple, e.g. aarch64-linux-gnu), SIMULATION_BASE_CROSS_PROCESSOR
# (CMAKE_SYSTEM_PROCESSOR) and SIMULATION_BASE_CROSS_QEMU (the qemu-user
# program that runs the target's programs).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SIMULATION_BASE_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${SIMULATION_BASE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SIMULATION_BASE_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${SIMULATION_BASE_CROSS_TRIPLE})

# Searched: the cross toolchain's root, then the host's directories, where
# CMAKE_LIBRARY_ARCHITECTURE keeps library and package searches to the
# target's multiarch directory, and the prefixes of CMAKE_PREFIX_PATH.
# Programs (the cross binutils, pkg-config) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${SIMULATION_BASE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The programs run with the loader and runtime libraries they were linked
# against, the cross toolchain's. LD_LIBRARY_PATH holds the loader to them
# where the host has the target's libc6 from multiarch too: the host's
# ld.so.cache points there, and one glibc build's loader with another's libc
# hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR ${SIMULATION_BASE_CROSS_QEMU}
    -L /usr/${SIMULATION_BASE_CROSS_TRIPLE}
    -E LD_LIBRARY_PATH=/usr/${SIMULATION_BASE_CROSS_TRIPLE}/lib)
