# SPDX-License-Identifier: Apache-2.0
# Windows on x86-64, with MinGW-w64 GCC and its POSIX thread model.
#   compiler    Debian's g++-mingw-w64-x86-64-posix; its headers and import
#               libraries are under /usr/x86_64-w64-mingw32
#   GoogleTest  built from Debian's sources (package googletest) with this
#               toolchain, static, into a prefix given by CMAKE_PREFIX_PATH
#   Boost       the host's headers, the same on every system
#   tests       run under wine64 (package wine64) through
#               x86_64-w64-mingw32-wine.sh beside this file, which finds the
#               compiler's runtime DLLs; the project's own DLLs sit beside its
#               programs
#
#   cmake -S . -B build/windows -G Ninja --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake \
#         -DCMAKE_PREFIX_PATH=<GoogleTest's prefix>
# scripts/cross.sh windows installs these, builds GoogleTest, then builds and
# runs the suite.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Searched: the toolchain's root, then the host's directories (for Boost's
# headers and the prefixes of CMAKE_PREFIX_PATH). Programs are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Boost is used for its headers alone, the host's, through a directory that
# holds nothing else: the host's /usr/include also holds its C library's
# headers, which must not come before MinGW's. The host's Boost package would
# name /usr/include itself, so FindBoost looks for the headers alone.
set(host_boost_headers ${CMAKE_BINARY_DIR}/host-boost-headers)
if(NOT EXISTS ${host_boost_headers}/boost)
    file(MAKE_DIRECTORY ${host_boost_headers})
    file(CREATE_LINK /usr/include/boost ${host_boost_headers}/boost SYMBOLIC)
endif()
set(BOOST_INCLUDEDIR ${host_boost_headers})
set(Boost_NO_BOOST_CMAKE ON)

# The DLLs of the compiler's runtime (libstdc++, libgcc, winpthread), which
# every program and DLL built here loads: wine finds them through WINEPATH.
set(mingw_runtime_dirs "")
foreach(dll IN ITEMS libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(dll_dir "${dll_path}" DIRECTORY)
    get_filename_component(dll_dir "${dll_dir}" REALPATH)
    list(APPEND mingw_runtime_dirs "${dll_dir}")
endforeach()
list(JOIN mingw_runtime_dirs ":" mingw_runtime_dirs)
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/x86_64-w64-mingw32-wine.sh
    ${mingw_runtime_dirs})
