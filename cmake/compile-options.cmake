# SPDX-License-Identifier: Apache-2.0
# Warnings and code generation shared by the project's own targets.

set(SIMULATION_BASE_WARNINGS
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual)

# A shared library of this project: warnings, no fused multiply-add whatever
# -march the user passes (results must be bit for bit those of the sequential
# definitions), calls within the library bound locally, a linker version
# script that keeps the dynamic symbol table to the API, a run path that
# finds the sibling library wherever the prefix is moved, and no unloading:
# the library keeps process-lifetime state (the default heap, kernels
# resolved at load) and its exceptions point into it, so dlclose of a plugin
# that brought it in must leave it mapped.
function(simulation_base_library_options target version_script)
    target_compile_options(${target} PRIVATE
        ${SIMULATION_BASE_WARNINGS} -ffp-contract=off -fno-semantic-interposition)
    target_link_options(${target} PRIVATE
        "LINKER:--version-script=${version_script}" "LINKER:--no-undefined"
        "LINKER:-z,nodelete")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
    set_target_properties(${target} PROPERTIES
        BUILD_RPATH_USE_ORIGIN ON
        INSTALL_RPATH "$ORIGIN")
endfunction()
