# SPDX-License-Identifier: Apache-2.0
# Packages of a top-level build (cpack, or scripts/package.sh): one .tar.gz of
# the whole install, and two Debian packages split along the install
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES OFF)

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

set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Shared libraries")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Shared libraries of simulation_base_types and vantor_foundation")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Development files")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Headers, CMake package and pkg-config files of simulation_base_types")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

include(CPack)
