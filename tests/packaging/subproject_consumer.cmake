# SPDX-License-Identifier: Apache-2.0
# Builds the parent project in parent/, which adds the library from the
# source tree (HOW: add_subdirectory or FetchContent), then checks what the
# parent's configure step cannot see:
#  - every source of the library was compiled with the parent's flags and in
#    the parent's standard (from the compilation database);
#  - installing the parent installs its own program and, unless the parent
#    turned SIMULATION_BASE_INSTALL on, nothing of the library;
#  - the parent's program runs.
# With REUSE, a build tree that another run left in BUILD_DIR (the same
# parent, the same flags) is configured again with the new install setting,
# so that only what the setting changes is built again; without one, the
# parent is built from nothing.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DHOW=... [-DINSTALL_LIBRARY=ON] [-DREUSE=ON]
#         [-DCXX_FLAGS=<the user's flags>] [-DOPTIONS=<;-list of configure options>]
#         [-DEMULATOR=<;-list: runs the parent's program>]
#         [-DEXECUTABLE_SUFFIX=<the target's, such as .exe>]
#         -P subproject_consumer.cmake

cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
    endif()
endfunction()

# A definition only the parent's CMAKE_CXX_FLAGS carries.
set(marker "-DSIMULATION_BASE_PARENT_FLAGS_SEEN=1")
set(options ${OPTIONS})
if(INSTALL_LIBRARY)
    list(APPEND options -DSIMULATION_BASE_INSTALL=ON)
endif()

if(REUSE AND EXISTS "${BUILD_DIR}/CMakeCache.txt")
    file(REMOVE_RECURSE "${BUILD_DIR}/installed")
else()
    file(REMOVE_RECURSE "${BUILD_DIR}")
endif()
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/parent -B ${BUILD_DIR}
    -DHOW=${HOW} -DSIMULATION_BASE_SOURCE_DIR=${SOURCE_DIR}
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} ${marker}" ${options})
run(${CMAKE_COMMAND} --build ${BUILD_DIR})

file(READ ${BUILD_DIR}/compile_commands.json database)
string(JSON count LENGTH "${database}")
math(EXPR last "${count} - 1")
set(library_sources 0)
foreach(i RANGE ${last})
    string(JSON file GET "${database}" ${i} file)
    string(JSON command GET "${database}" ${i} command)
    cmake_path(IS_PREFIX SOURCE_DIR "${file}" NORMALIZE in_library)
    if(in_library)
        math(EXPR library_sources "${library_sources} + 1")
        string(FIND "${command}" "${marker}" marker_at)
        if(NOT command MATCHES "-std=(c|gnu)\\+\\+(20|2a)( |$)" OR marker_at EQUAL -1)
            message(FATAL_ERROR "not built with the parent's standard and flags: ${command}")
        endif()
    endif()
endforeach()
if(library_sources EQUAL 0)
    message(FATAL_ERROR "no source of the library in ${BUILD_DIR}/compile_commands.json")
endif()

set(prefix ${BUILD_DIR}/installed)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
if(NOT "bin/parent_program${EXECUTABLE_SUFFIX}" IN_LIST installed)
    message(FATAL_ERROR "the parent's own install rule did not run: ${installed}")
endif()
list(FILTER installed INCLUDE REGEX "simulation_base|vantor")
if(INSTALL_LIBRARY AND NOT installed MATCHES "include/simulation_base/version.hpp")
    message(FATAL_ERROR "SIMULATION_BASE_INSTALL=ON installed no headers: ${installed}")
elseif(NOT INSTALL_LIBRARY AND installed)
    message(FATAL_ERROR "the library's install rules ran in the parent: ${installed}")
endif()

run(${EMULATOR} ${BUILD_DIR}/parent_program${EXECUTABLE_SUFFIX})
