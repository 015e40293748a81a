# SPDX-License-Identifier: Apache-2.0
# Runs one example with its arguments and checks its exit code and output:
#   cmake -DPROGRAM=<exe> -DARGS=<a|b|c> -DEXIT=<code> -DEXPECT=<regex|regex> -P run_case.cmake
# ARGS and EXPECT separate their items with "|". Every EXPECT regex must match
# the program's standard output and error together.
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND "${PROGRAM}" ${arguments}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(NOT code STREQUAL "${EXIT}")
    message(FATAL_ERROR "exit code ${code}, expected ${EXIT}; output:\n${all}")
endif()
string(REPLACE "|" ";" expectations "${EXPECT}")
foreach(expected IN LISTS expectations)
    if(NOT all MATCHES "${expected}")
        message(FATAL_ERROR "output does not match \"${expected}\":\n${all}")
    endif()
endforeach()
message(STATUS "${all}")
