# SPDX-License-Identifier: Apache-2.0
# Packaging checks, run by CTest against an installed tree:
#  - the tree is installed, then moved, to show the prefix is relocatable;
#  - a consumer finds it with find_package, another with pkg-config (in
#    C++20, which the package's flags must not lower); both build a vector and
#    a pattern, catch both exception kinds by exact type and compare the
#    library's version with the headers';
#  - parent projects add the source tree with add_subdirectory and with
#    FetchContent, and find their own settings untouched;
#  - the dynamic symbol table of the library is exactly the documented API;
#  - every installed public header compiles on its own, and without a
#    warning under g++'s and clang++'s strictest flags (-Weverything, less a
#    short stated list), alone and together.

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
        ${PACKAGING_DIR}/pkgconfig-consumer ${CMAKE_CXX_COMPILER}
        ${PACKAGING_TOOLCHAIN_FLAGS} ${PACKAGING_CXX_FLAGS}
        -std=c++20 -DCONSUMER_EXPECTED_CPLUSPLUS=202002L)

add_test(NAME packaging.headers_standalone
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/headers_standalone.sh
        ${PACKAGING_PREFIX} ${CMAKE_CXX_COMPILER} ${PACKAGING_TOOLCHAIN_FLAGS})

# The same headers under the strictest warnings of g++ and clang++, alone and
# together; a compiler that is not installed is left out.
add_test(NAME packaging.header_warnings
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/header_warnings.sh ${PACKAGING_PREFIX})
set_tests_properties(packaging.header_warnings PROPERTIES SKIP_RETURN_CODE 77)

set_tests_properties(
    packaging.find_package_consumer packaging.pkgconfig_consumer packaging.headers_standalone
    packaging.header_warnings
    PROPERTIES FIXTURES_REQUIRED installed_tree
               ENVIRONMENT "${SIMULATION_BASE_TEST_ENVIRONMENT}")

# Parents that build the library from source: with its install rules left
# out (the default for a subproject), and turned on.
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
            -DBUILD_DIR=${PACKAGING_DIR}/parent-${test_name}
            -DHOW=${how}
            -DINSTALL_LIBRARY=${install_library}
            "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
            "-DOPTIONS=${PACKAGING_PARENT_OPTIONS}"
            "-DEMULATOR=${PACKAGING_EMULATOR}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/subproject_consumer.cmake)
    set_tests_properties(packaging.parent_${test_name} PROPERTIES
        ENVIRONMENT "${SIMULATION_BASE_TEST_ENVIRONMENT}")
endforeach()

add_test(NAME packaging.exported_symbols
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/exported_symbols.sh
        $<TARGET_FILE:simulation_base_types>
        ${CMAKE_CURRENT_SOURCE_DIR}/packaging/exported_symbols.txt)
set_property(TEST packaging.pkgconfig_consumer packaging.exported_symbols
    APPEND PROPERTY ENVIRONMENT ${PACKAGING_TOOL_ENVIRONMENT})
