# SPDX-License-Identifier: Apache-2.0
# The packaging checks build their consumers with this build's own toolchain
# and, in a cross build, run them through its emulator and read the library
# with the target's nm:
#   PACKAGING_TOOLCHAIN_OPTIONS  settings for a nested CMake project
#   PACKAGING_TOOLCHAIN_FLAGS    flags for a plain compiler command (with
#                                Boost's headers where the compiler does not
#                                search them by itself)
#   PACKAGING_EMULATOR           runs a program of the target; empty natively
#   PACKAGING_INSTALLED_EMULATOR runs a consumer of the installed tree: on
#                                Windows, under wine, with the prefix's bin/
#                                as all it is given, so the tree must hold
#                                every DLL its programs load
#   PACKAGING_CONSUMER_COMMAND   runs the find_package consumer
#   PACKAGING_TOOL_ENVIRONMENT   NM and CROSSCOMPILING_EMULATOR (the installed
#                                tree's) for the scripts; empty natively
#   PACKAGING_RUN_ENVIRONMENT    what a consumer's run needs to find the
#                                installed libraries: on Windows, under wine,
#                                WINEPATH to the prefix's DLLs

set(PACKAGING_TOOLCHAIN_OPTIONS "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
set(PACKAGING_TOOLCHAIN_FLAGS "")
if(CMAKE_TOOLCHAIN_FILE)
    list(APPEND PACKAGING_TOOLCHAIN_OPTIONS "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
endif()
if(CMAKE_SYSROOT)
    list(APPEND PACKAGING_TOOLCHAIN_OPTIONS "-DCMAKE_SYSROOT=${CMAKE_SYSROOT}")
    list(APPEND PACKAGING_TOOLCHAIN_FLAGS "--sysroot=${CMAKE_SYSROOT}")
endif()
if(CMAKE_CXX_COMPILER_TARGET)
    list(APPEND PACKAGING_TOOLCHAIN_OPTIONS "-DCMAKE_CXX_COMPILER_TARGET=${CMAKE_CXX_COMPILER_TARGET}")
    list(APPEND PACKAGING_TOOLCHAIN_FLAGS "--target=${CMAKE_CXX_COMPILER_TARGET}")
endif()
# The package finds Boost for a CMake consumer; a plain command is given
# Boost's headers where the compiler does not search them anyway (naming a
# system directory would reorder the system's own headers).
get_target_property(packaging_boost_dirs Boost::headers INTERFACE_INCLUDE_DIRECTORIES)
foreach(dir IN LISTS packaging_boost_dirs)
    if(NOT dir IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        list(APPEND PACKAGING_TOOLCHAIN_FLAGS "-isystem" "${dir}")
    endif()
endforeach()

set(PACKAGING_EMULATOR "")
set(PACKAGING_INSTALLED_EMULATOR "")
set(PACKAGING_TOOL_ENVIRONMENT "")
if(CMAKE_CROSSCOMPILING)
    set(PACKAGING_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
    set(PACKAGING_INSTALLED_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
    # The wine script's first argument names the compiler's runtime
    # directories; "-" names none.
    set(position 0)
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
        math(EXPR position "${position} + 1")
        if(word MATCHES "-wine\\.sh$")
            list(REMOVE_AT PACKAGING_INSTALLED_EMULATOR ${position})
            list(INSERT PACKAGING_INSTALLED_EMULATOR ${position} -)
            break()
        endif()
    endforeach()
    # The scripts take the emulator as one string of words.
    list(JOIN PACKAGING_INSTALLED_EMULATOR " " emulator_words)
    list(APPEND PACKAGING_TOOL_ENVIRONMENT
        "CROSSCOMPILING_EMULATOR=${emulator_words}" "NM=${CMAKE_NM}")
endif()

set(PACKAGING_RUN_ENVIRONMENT "")
if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(PACKAGING_RUN_ENVIRONMENT "WINEPATH=${PACKAGING_PREFIX}/${CMAKE_INSTALL_BINDIR}")
endif()

# The find_package consumer's run, at the end of its ctest --build-and-test.
set(PACKAGING_CONSUMER_COMMAND consumer)
if(PACKAGING_EMULATOR)
    set(PACKAGING_CONSUMER_COMMAND ${PACKAGING_INSTALLED_EMULATOR}
        ${PACKAGING_DIR}/consumer-build/consumer${CMAKE_EXECUTABLE_SUFFIX})
endif()
