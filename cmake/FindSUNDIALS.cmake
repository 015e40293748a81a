# SPDX-License-Identifier: Apache-2.0
# Finds SUNDIALS by its headers and libraries, without its CMake package:
# Debian's SUNDIALSConfig.cmake asks for MPI, PETSc and hypre, which a serial
# user does not have (scripts/setup-debian.sh sundials unpacks the headers
# and the static archives alone into /opt/sundials).
#
# Searched in SUNDIALS_ROOT (variable or environment), then /opt/sundials,
# then the system prefixes. The version comes from sundials_config.h.
#
# Result variables: SUNDIALS_FOUND, SUNDIALS_VERSION, SUNDIALS_INCLUDE_DIR.
# Imported targets:
#   SUNDIALS::headers      the include directory alone (what code that only
#                          fills in N_Vector and SUNMatrix structures needs)
#   SUNDIALS::<name>       libsundials_<name> for each name in
#                          SUNDIALS_FIND_COMPONENTS that was found (cvode,
#                          ida, arkode, kinsol, nvecserial, sunmatrixdense,
#                          sunmatrixsparse, sunlinsoldense, sunlinsolklu, ...),
#                          each also needing SUNDIALS::headers and libm.
#                          sunlinsolklu also needs KLU (libklu), found here.
include(FindPackageHandleStandardArgs)

set(_sundials_hints)
if(DEFINED SUNDIALS_ROOT)
    list(APPEND _sundials_hints "${SUNDIALS_ROOT}")
endif()
if(DEFINED ENV{SUNDIALS_ROOT})
    list(APPEND _sundials_hints "$ENV{SUNDIALS_ROOT}")
endif()
# The prefix the installed package was built against (its config sets it).
if(DEFINED SIMULATION_BASE_SUNDIALS_HINT AND SIMULATION_BASE_SUNDIALS_HINT)
    list(APPEND _sundials_hints "${SIMULATION_BASE_SUNDIALS_HINT}")
endif()
list(APPEND _sundials_hints /opt/sundials)

find_path(SUNDIALS_INCLUDE_DIR sundials/sundials_config.h HINTS ${_sundials_hints}
    PATH_SUFFIXES include)

if(SUNDIALS_INCLUDE_DIR)
    file(STRINGS "${SUNDIALS_INCLUDE_DIR}/sundials/sundials_config.h" _sundials_version_line
        REGEX "^#define SUNDIALS_VERSION \"[0-9.]+")
    string(REGEX REPLACE "^#define SUNDIALS_VERSION \"([0-9.]+).*" "\\1"
        SUNDIALS_VERSION "${_sundials_version_line}")
    # Only double precision and 64-bit indices are the library's types.
    file(STRINGS "${SUNDIALS_INCLUDE_DIR}/sundials/sundials_config.h" _sundials_double
        REGEX "^#define SUNDIALS_DOUBLE_PRECISION 1")
    file(STRINGS "${SUNDIALS_INCLUDE_DIR}/sundials/sundials_config.h" _sundials_index
        REGEX "^#define SUNDIALS_INDEX_TYPE int64_t")
    if(NOT _sundials_double OR NOT _sundials_index)
        set(SUNDIALS_TYPES_MATCH FALSE)
    else()
        set(SUNDIALS_TYPES_MATCH TRUE)
    endif()
endif()

foreach(_sundials_component IN LISTS SUNDIALS_FIND_COMPONENTS)
    find_library(SUNDIALS_${_sundials_component}_LIBRARY
        NAMES sundials_${_sundials_component}
        HINTS ${_sundials_hints}
        PATH_SUFFIXES lib lib64 lib/${CMAKE_LIBRARY_ARCHITECTURE})
    if(SUNDIALS_${_sundials_component}_LIBRARY)
        set(SUNDIALS_${_sundials_component}_FOUND TRUE)
    else()
        set(SUNDIALS_${_sundials_component}_FOUND FALSE)
    endif()
endforeach()
if("sunlinsolklu" IN_LIST SUNDIALS_FIND_COMPONENTS)
    find_library(SUNDIALS_KLU_LIBRARY NAMES klu)
    if(NOT SUNDIALS_KLU_LIBRARY)
        set(SUNDIALS_sunlinsolklu_FOUND FALSE)
    endif()
endif()

find_package_handle_standard_args(SUNDIALS
    REQUIRED_VARS SUNDIALS_INCLUDE_DIR SUNDIALS_TYPES_MATCH
    VERSION_VAR SUNDIALS_VERSION
    HANDLE_COMPONENTS)

if(SUNDIALS_FOUND)
    if(NOT TARGET SUNDIALS::headers)
        add_library(SUNDIALS::headers INTERFACE IMPORTED)
        set_target_properties(SUNDIALS::headers PROPERTIES
            INTERFACE_INCLUDE_DIRECTORIES "${SUNDIALS_INCLUDE_DIR}")
    endif()
    foreach(_sundials_component IN LISTS SUNDIALS_FIND_COMPONENTS)
        if(SUNDIALS_${_sundials_component}_FOUND AND NOT TARGET SUNDIALS::${_sundials_component})
            add_library(SUNDIALS::${_sundials_component} UNKNOWN IMPORTED)
            set_target_properties(SUNDIALS::${_sundials_component} PROPERTIES
                IMPORTED_LOCATION "${SUNDIALS_${_sundials_component}_LIBRARY}"
                IMPORTED_LINK_INTERFACE_LANGUAGES C
                INTERFACE_LINK_LIBRARIES "SUNDIALS::headers;m")
            # A linear solver needs its matrix, after it on a static link line.
            foreach(_sundials_pair IN ITEMS "sunlinsoldense:sunmatrixdense"
                    "sunlinsolband:sunmatrixband" "sunlinsolklu:sunmatrixsparse")
                string(REPLACE ":" ";" _sundials_pair "${_sundials_pair}")
                list(GET _sundials_pair 0 _sundials_solver)
                list(GET _sundials_pair 1 _sundials_matrix)
                if(_sundials_component STREQUAL _sundials_solver AND SUNDIALS_${_sundials_matrix}_LIBRARY)
                    set_property(TARGET SUNDIALS::${_sundials_component} APPEND PROPERTY
                        INTERFACE_LINK_LIBRARIES "${SUNDIALS_${_sundials_matrix}_LIBRARY}")
                endif()
            endforeach()
            if(_sundials_component STREQUAL "sunlinsolklu")
                set_property(TARGET SUNDIALS::sunlinsolklu APPEND PROPERTY
                    INTERFACE_LINK_LIBRARIES "${SUNDIALS_KLU_LIBRARY}")
                find_path(SUNDIALS_KLU_INCLUDE_DIR klu.h PATH_SUFFIXES suitesparse)
                if(SUNDIALS_KLU_INCLUDE_DIR)
                    set_property(TARGET SUNDIALS::sunlinsolklu APPEND PROPERTY
                        INTERFACE_INCLUDE_DIRECTORIES "${SUNDIALS_KLU_INCLUDE_DIR}")
                endif()
            endif()
        endif()
    endforeach()
endif()
mark_as_advanced(SUNDIALS_INCLUDE_DIR SUNDIALS_KLU_LIBRARY SUNDIALS_KLU_INCLUDE_DIR)
