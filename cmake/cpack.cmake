# SPDX-License-Identifier: Apache-2.0
# Packages of a top-level build (cpack, or scripts/package.sh). On Windows one
# .zip of the whole install (scripts/windows-package.sh); elsewhere one .tar.gz
# of the whole install, and two Debian packages split along the install
# components:
#   libsimulation-base-types<SOVERSION>  the shared libraries and the licence
#   libsimulation-base-types-dev         headers, CMake package, pkg-config
#                                        files; depends on the exact runtime
#                                        package and on Boost's headers
# The runtime package carries the soname's number, so packages of two
# incompatible ABIs can be installed side by side.

set(CPACK_PACKAGE_NAME simulation-base-types)
set(CPACK_PACKAGE_VENDOR "simulation_base_types developers")
set(CPACK_PACKAGE_CONTACT "simulation_base_types developers <maintainers@simulation-base-types.invalid>")
# The Debian synopsis of both packages: under 80 characters, as policy asks.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Value types for numerical simulation in C++17")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ DEB)
endif()
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
# Installed binaries carry no debug information (Debian policy); the build
# tree's keep theirs.
set(CPACK_STRIP_FILES ON)

# The archive holds everything, in one tree.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

# Debian: one package per component. Package names follow Debian's library
# policy: the runtime one is named after the soname.
set(simulation_base_runtime_package libsimulation-base-types${SIMULATION_BASE_SOVERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${simulation_base_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The C and C++ runtime the libraries were linked with, as dpkg-shlibdeps
# finds them (dpkg-dev).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libsimulation-base-types-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${simulation_base_runtime_package} (= ${PROJECT_VERSION}), libboost-dev (>= 1.70)")

# What Debian policy asks of every package: a copyright file and a
# changelog in /usr/share/doc/<package>/, the changelog compressed with
# gzip -9n (no name or time stamp, so the package is reproducible); and of
# the runtime package a shlibs file, so that packages built against it
# depend on it, and the ldconfig trigger instead of maintainer scripts that
# call ldconfig. CPack writes such scripts unless the control files include
# its own postinst and postrm, so the runtime package brings empty ones.
# These files belong to the Debian packages alone: they are installed only by
# the component installs that the packages are made of (into
# share/doc/<package>/, where the packages expect them), never by a plain
# `cmake --install` or into the archives.
set(simulation_base_debian_dir ${PROJECT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${simulation_base_debian_dir})
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
    ${simulation_base_debian_dir}/changelog @ONLY)
execute_process(
    COMMAND gzip -9nc ${simulation_base_debian_dir}/changelog
    OUTPUT_FILE ${simulation_base_debian_dir}/changelog.gz
    RESULT_VARIABLE simulation_base_gzip_result)
if(NOT simulation_base_gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip of the Debian changelog failed: ${simulation_base_gzip_result}")
endif()
foreach(script IN ITEMS postinst postrm)
    file(WRITE ${simulation_base_debian_dir}/${script}
        "#!/bin/sh\n# The ldconfig trigger (see triggers) refreshes the cache.\nset -e\n")
    file(CHMOD ${simulation_base_debian_dir}/${script} PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
foreach(entry IN ITEMS "runtime:${simulation_base_runtime_package}"
                       "development:libsimulation-base-types-dev")
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 component)
    list(GET entry 1 package)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
                  ${simulation_base_debian_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
        COMPONENT ${component}
        EXCLUDE_FROM_ALL)
endforeach()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${simulation_base_debian_dir}/postinst
    ${simulation_base_debian_dir}/postrm)
# The long descriptions, one line each under 80 characters; CPack puts the
# synopsis above them.
set(simulation_base_debian_about
    "FixedVector over a process-wide aligned heap, bit-exact dense kernels,\n"
    "validated compressed-sparse-column sparsity patterns and time spans.\n")
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION ${simulation_base_debian_about}
    "This package holds the shared libraries libsimulation_base_types and\n"
    "libvantor_foundation.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION ${simulation_base_debian_about}
    "This package holds the headers, the CMake package and the pkg-config files.")

set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Shared libraries")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Shared libraries of simulation_base_types and vantor_foundation")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Development files")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Headers, CMake package and pkg-config files of simulation_base_types")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

include(CPack)
