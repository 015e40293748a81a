# SPDX-License-Identifier: Apache-2.0
# Installation: libraries, headers, the CMake package and pkg-config files,
# and the licence. Every path is relative to the prefix, so an installed tree
# can be moved. Included when SIMULATION_BASE_INSTALL is on (by default only
# when this is the top-level project).

include(CMakePackageConfigHelpers)

set(SIMULATION_BASE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/simulation_base_types")

install(TARGETS vantor_foundation
    EXPORT simulation_base_types_foundation_targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(TARGETS simulation_base_types
    EXPORT simulation_base_types_targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# Two namespaces, one package: vantor::foundation and
# simulation_base::simulation_base_types, as in the build tree.
install(EXPORT simulation_base_types_foundation_targets
    NAMESPACE vantor::
    FILE vantor-foundation-targets.cmake
    DESTINATION ${SIMULATION_BASE_CMAKE_DIR}
    COMPONENT development)
install(EXPORT simulation_base_types_targets
    NAMESPACE simulation_base::
    FILE simulation_base_types-targets.cmake
    DESTINATION ${SIMULATION_BASE_CMAKE_DIR}
    COMPONENT development)

# Where the component found SUNDIALS: the config looks there first.
set(SIMULATION_BASE_SUNDIALS_ROOT_HINT "")
if(TARGET simulation_base_sundials)
    get_filename_component(SIMULATION_BASE_SUNDIALS_ROOT_HINT "${SUNDIALS_INCLUDE_DIR}" DIRECTORY)
endif()
configure_package_config_file(
    cmake/simulation_base_types-config.cmake.in
    ${PROJECT_BINARY_DIR}/simulation_base_types-config.cmake
    INSTALL_DESTINATION ${SIMULATION_BASE_CMAKE_DIR})
# Before 1.0 a minor release may break the API, so a request for 0.1 is met
# by 0.1.x only; from 1.0 on, by any release of the same major version.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(SIMULATION_BASE_COMPATIBILITY SameMinorVersion)
else()
    set(SIMULATION_BASE_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/simulation_base_types-config-version.cmake
    COMPATIBILITY ${SIMULATION_BASE_COMPATIBILITY})
install(FILES
    ${PROJECT_BINARY_DIR}/simulation_base_types-config.cmake
    ${PROJECT_BINARY_DIR}/simulation_base_types-config-version.cmake
    DESTINATION ${SIMULATION_BASE_CMAKE_DIR}
    COMPONENT development)

# pkg-config: the prefix is found relative to ${pcfiledir}, so the files stay
# valid wherever the prefix goes.
file(RELATIVE_PATH SIMULATION_BASE_PC_TO_PREFIX
    "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
# A static build on Windows: its callers define what keeps the export macros
# from importing, as the CMake targets tell their users.
set(VANTOR_PC_DEFINITIONS "")
get_target_property(simulation_base_library_type simulation_base_types TYPE)
if(WIN32 AND simulation_base_library_type STREQUAL "STATIC_LIBRARY")
    string(APPEND SIMULATION_BASE_PC_DEFINITIONS " -DSIMULATION_BASE_STATIC")
    set(VANTOR_PC_DEFINITIONS " -DVANTOR_STATIC")
endif()
foreach(pc_name IN ITEMS vantor_foundation simulation_base_types)
    configure_file(cmake/${pc_name}.pc.in ${PROJECT_BINARY_DIR}/${pc_name}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc_name}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
endforeach()

# The SUNDIALS component, when built: its own export file, which the
# package's config loads when the user's SUNDIALS is found (with the Find
# module installed beside it), and its own pkg-config file.
if(TARGET simulation_base_sundials)
    install(TARGETS simulation_base_sundials
        EXPORT simulation_base_types_sundials_targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
    install(EXPORT simulation_base_types_sundials_targets
        NAMESPACE simulation_base::
        FILE simulation_base_types-sundials-targets.cmake
        DESTINATION ${SIMULATION_BASE_CMAKE_DIR}
        COMPONENT development)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/FindSUNDIALS.cmake
        DESTINATION ${SIMULATION_BASE_CMAKE_DIR}
        COMPONENT development)
    # The SUNDIALS headers' directory, unless the compiler searches it anyway.
    set(SIMULATION_BASE_SUNDIALS_PC_CFLAGS "")
    if(NOT SUNDIALS_INCLUDE_DIR IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        set(SIMULATION_BASE_SUNDIALS_PC_CFLAGS " -I${SUNDIALS_INCLUDE_DIR}")
    endif()
    configure_file(cmake/simulation_base_sundials.pc.in
        ${PROJECT_BINARY_DIR}/simulation_base_sundials.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/simulation_base_sundials.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
endif()

# Windows with MinGW-w64 GCC: the compiler's runtime DLLs (libstdc++,
# libgcc's unwinder, winpthread) go into bin/ beside the libraries, so that
# the installed tree and the ZIP package run as they are. They are shipped
# rather than linked statically into the two DLLs because a process must hold
# one C++ runtime: the libraries throw std and Boost exceptions that callers
# catch, hand out std::string references and share the heap, and a static
# copy in each DLL would give the process three runtimes (the caller's own
# included), each with its own exception state. The copyright files of the
# Debian packages that hold them go with them where they are found.
if(MINGW)
    foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
            message(WARNING "${dll} not found beside ${CMAKE_CXX_COMPILER}: "
                "the installed tree will not hold it")
            continue()
        endif()
        file(REAL_PATH "${dll_path}" dll_path)
        install(PROGRAMS "${dll_path}" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
        # Debian's copies carry their debug information (libstdc++ about 20 MB of it).
        if(CMAKE_STRIP)
            install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${dll}\")"
                COMPONENT runtime)
        endif()
    endforeach()
    foreach(entry IN ITEMS "gcc-mingw-w64-base:gcc-runtime" "mingw-w64-x86-64-dev:winpthread")
        string(REPLACE ":" ";" entry "${entry}")
        list(GET entry 0 debian_package)
        list(GET entry 1 name)
        if(EXISTS /usr/share/doc/${debian_package}/copyright)
            install(FILES /usr/share/doc/${debian_package}/copyright
                DESTINATION ${CMAKE_INSTALL_DOCDIR}/mingw-runtime
                RENAME ${name}-copyright
                COMPONENT runtime)
        endif()
    endforeach()
endif()

# The licence goes with the runtime libraries, which every other part of the
# package depends on.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT runtime)
