# SPDX-License-Identifier: Apache-2.0
# Packaging checks, run by CTest against an installed tree:
#  - the tree is installed, then moved, to show the prefix is relocatable;
#  - a consumer finds it with find_package, another with pkg-config (in
#    C++20, which the package's flags must not lower); both build a vector and
#    a pattern, catch both exception kinds by exact type and compare the
#    library's version with the headers';
#  - parent projects add the source tree with add_subdirectory and with
#    FetchContent, and find their own settings untouched;
#  - every installed public header compiles on its own, without a warning
#    under the strictest flags of this build's compiler, g++ and clang++
#    (-Weverything, less a short stated list), alone and together;
#  - the dynamic symbol table of the library is exactly the documented API.
# The symbol table is checked in every configuration, since each compiler
# and set of flags may add weak symbols of its own; the rest depends on the
# kind of platform (ELF or DLLs, shared or static, the standard library),
# not on a sanitizer, a language level or the CPU, so a configuration may
# leave it out (SIMULATION_BASE_PACKAGING_TESTS=OFF): CI runs it once per
# kind.

set(PACKAGING_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(PACKAGING_PREFIX ${PACKAGING_DIR}/moved-prefix)
string(REPLACE " " ";" PACKAGING_CXX_FLAGS "${CMAKE_CXX_FLAGS}")
include(packaging/toolchain.cmake)

# What the parent projects are configured with, besides their flags: this
# build's generator, toolchain and linker flags; their programs run through
# this build's emulator, if it has one.
set(PACKAGING_PARENT_OPTIONS
    -G ${CMAKE_GENERATOR}
    ${PACKAGING_TOOLCHAIN_OPTIONS}
    "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}")

option(SIMULATION_BASE_PACKAGING_TESTS
    "Install, consume and embed the package in the test suite (the symbol table is always checked)" ON)
if(SIMULATION_BASE_PACKAGING_TESTS)
    add_test(NAME packaging.install
        COMMAND ${CMAKE_COMMAND}
            -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DSTAGING=${PACKAGING_DIR}/staging-prefix
            -DPREFIX=${PACKAGING_PREFIX}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/install_and_move.cmake)
    set_tests_properties(packaging.install PROPERTIES FIXTURES_SETUP installed_tree)

    add_test(NAME packaging.find_package_consumer
        COMMAND ${CMAKE_CTEST_COMMAND}
            --build-and-test ${CMAKE_CURRENT_SOURCE_DIR}/packaging/consumer
                             ${PACKAGING_DIR}/consumer-build
            --build-generator ${CMAKE_GENERATOR}
            --build-options
                ${PACKAGING_TOOLCHAIN_OPTIONS}
                -DCMAKE_PREFIX_PATH=${PACKAGING_PREFIX}
                -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                -DCMAKE_CXX_STANDARD=${CMAKE_CXX_STANDARD}
                "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
                "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
            --test-command ${PACKAGING_CONSUMER_COMMAND})

    add_test(NAME packaging.pkgconfig_consumer
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/pkgconfig_consumer.sh
            ${PACKAGING_PREFIX} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/consumer/consumer.cpp
            ${PACKAGING_DIR}/pkgconfig-consumer${CMAKE_EXECUTABLE_SUFFIX} ${CMAKE_CXX_COMPILER}
            ${PACKAGING_TOOLCHAIN_FLAGS} ${PACKAGING_CXX_FLAGS}
            -std=c++20 -DCONSUMER_EXPECTED_CPLUSPLUS=202002L)

    # The installed headers under the strictest warnings of this build's
    # compiler (with its target flags), g++ and clang++, alone and together; a
    # host compiler that is not installed is left out, and a cross build
    # leaves the host's compilers to the native builds, where they see the
    # same headers with the same flags.
    set(header_warnings_scope "")
    if(CMAKE_CROSSCOMPILING)
        set(header_warnings_scope --build-compiler-only)
    endif()
    add_test(NAME packaging.header_warnings
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/header_warnings.sh ${header_warnings_scope}
            ${PACKAGING_PREFIX} ${CMAKE_CXX_COMPILER} ${PACKAGING_TOOLCHAIN_FLAGS})

    set_tests_properties(
        packaging.find_package_consumer packaging.pkgconfig_consumer packaging.header_warnings
        PROPERTIES FIXTURES_REQUIRED installed_tree
                   ENVIRONMENT "${SIMULATION_BASE_TEST_ENVIRONMENT}")

    # Parents that build the library from source: with its install rules left
    # out (the default for a subproject), and turned on. The second
    # FetchContent parent is the first's tree configured again with the
    # install rules on: it builds again only what they change.
    foreach(variant IN ITEMS add_subdirectory FetchContent FetchContent:install)
        string(REPLACE ":" ";" variant_parts ${variant})
        list(GET variant_parts 0 how)
        string(REPLACE ":" "_" test_name ${variant})
        set(install_library OFF)
        if(variant MATCHES ":install$")
            set(install_library ON)
        endif()
        add_test(NAME packaging.parent_${test_name}
            COMMAND ${CMAKE_COMMAND}
                -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                -DBUILD_DIR=${PACKAGING_DIR}/parent-${how}
                -DHOW=${how}
                -DINSTALL_LIBRARY=${install_library}
                -DREUSE=${install_library}
                "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
                "-DOPTIONS=${PACKAGING_PARENT_OPTIONS}"
                "-DEMULATOR=${PACKAGING_EMULATOR}"
                "-DEXECUTABLE_SUFFIX=${CMAKE_EXECUTABLE_SUFFIX}"
                -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/subproject_consumer.cmake)
        set_tests_properties(packaging.parent_${test_name} PROPERTIES
            ENVIRONMENT "${SIMULATION_BASE_TEST_ENVIRONMENT}")
    endforeach()
    set_tests_properties(packaging.parent_FetchContent_install PROPERTIES
        DEPENDS packaging.parent_FetchContent)
    # The longest tests of a run (each builds a project, the parents the
    # library too): they start first, so that the parallel jobs end together.
    set_tests_properties(packaging.install packaging.header_warnings packaging.parent_add_subdirectory
        packaging.parent_FetchContent packaging.parent_FetchContent_install PROPERTIES COST 20)
    set_property(TEST packaging.pkgconfig_consumer
        APPEND PROPERTY ENVIRONMENT ${PACKAGING_TOOL_ENVIRONMENT})
    set_property(TEST packaging.find_package_consumer packaging.pkgconfig_consumer
        APPEND PROPERTY ENVIRONMENT ${PACKAGING_RUN_ENVIRONMENT})
endif()

if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    add_test(NAME packaging.exported_symbols
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/exported_symbols.sh
            $<TARGET_FILE:simulation_base_types>
            ${CMAKE_CURRENT_SOURCE_DIR}/packaging/exported_symbols.txt)
    set_property(TEST packaging.exported_symbols
        APPEND PROPERTY ENVIRONMENT ${PACKAGING_TOOL_ENVIRONMENT})
elseif(WIN32 AND BUILD_SHARED_LIBS)
    add_test(NAME packaging.exported_symbols
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/exported_symbols.sh
            $<TARGET_FILE:simulation_base_types>
            ${CMAKE_CURRENT_SOURCE_DIR}/packaging/exported_symbols.txt)
    set_property(TEST packaging.exported_symbols PROPERTY ENVIRONMENT "OBJDUMP=${CMAKE_OBJDUMP}")
else()
    simulation_base_skip_test(packaging.exported_symbols
        "reads the dynamic symbol table of a shared library, which this build does not have")
endif()
