# SPDX-License-Identifier: Apache-2.0
# Warnings and code generation shared by the project's own targets.

set(SIMULATION_BASE_WARNINGS
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual)

# IEEE double arithmetic whatever floating-point flags a user or a parent
# project puts in CMAKE_CXX_FLAGS: the negation of every fast-math and
# finite-math flag, placed after the user's flags (target options follow
# CMAKE_CXX_FLAGS on the command line), and no fused multiply-add last.
# Without them -ffast-math lets the compiler drop NaN tests (the infinity
# norm's NaN search would never end), reorder sums and contract products.
set(SIMULATION_BASE_IEEE_FLAGS
    -fno-fast-math -fno-unsafe-math-optimizations -fno-associative-math
    -fno-reciprocal-math -fno-finite-math-only -fsigned-zeros
    $<$<CXX_COMPILER_ID:GNU>:-ftrapping-math$<SEMICOLON>-fno-cx-limited-range>
    $<$<CXX_COMPILER_ID:Clang>:-fno-approx-func$<SEMICOLON>-Wno-overriding-t-option>
    -ffp-contract=off)

# The same for linking: -ffast-math at link time adds a start-up file that
# turns on flush-to-zero and denormals-are-zero for the whole process, and
# GCC 12 adds it to shared libraries too, so every program that loaded the
# library would compute other bits. The negations after it leave the file
# out (-Ofast always adds it).
set(SIMULATION_BASE_IEEE_LINK_FLAGS -fno-fast-math -fno-unsafe-math-optimizations)

# A library of this project: warnings, IEEE arithmetic and no fused
# multiply-add whatever flags or -march the user passes (results must be bit
# for bit those of the sequential definitions), calls within the library
# bound locally. For an ELF shared library also a linker version script that
# keeps the dynamic symbol table to the API, a run path that finds the
# sibling library wherever the prefix is moved, and no unloading: the library
# keeps process-lifetime state (the default heap, the kernels' dispatch
# table) and its exceptions point into it, so dlclose of a plugin that
# brought it in must leave it mapped. A Windows DLL exports only what its
# export macro marks, finds its sibling DLL beside it, and pins itself against
# unloading for the same reason (foundation/src/module_pin.cpp). A static library
# on Windows tells every caller, through <static_definition>, that its export
# macro must not import.
function(simulation_base_library_options target version_script static_definition)
    target_compile_options(${target} PRIVATE
        ${SIMULATION_BASE_WARNINGS} -fno-semantic-interposition ${SIMULATION_BASE_IEEE_FLAGS})
    target_link_options(${target} PRIVATE ${SIMULATION_BASE_IEEE_LINK_FLAGS})
    if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
        target_link_options(${target} PRIVATE
            "LINKER:--version-script=${version_script}" "LINKER:--no-undefined"
            "LINKER:-z,nodelete")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
        set_target_properties(${target} PROPERTIES
            BUILD_RPATH_USE_ORIGIN ON
            INSTALL_RPATH "$ORIGIN")
    endif()
    get_target_property(type ${target} TYPE)
    if(WIN32 AND type STREQUAL "STATIC_LIBRARY")
        target_compile_definitions(${target} PUBLIC ${static_definition})
    endif()
    # A DLL pins itself while it is loaded, as -z nodelete keeps an ELF library.
    if(WIN32 AND type STREQUAL "SHARED_LIBRARY")
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/foundation/src/module_pin.cpp)
    endif()
endfunction()
