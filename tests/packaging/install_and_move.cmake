# SPDX-License-Identifier: Apache-2.0
# Installs the build tree into STAGING, then moves it to PREFIX: everything
# installed must work from a prefix other than the one it was installed to.
file(REMOVE_RECURSE "${STAGING}" "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${STAGING}"
    OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install failed: ${result}")
endif()
file(RENAME "${STAGING}" "${PREFIX}")
