# SPDX-License-Identifier: Apache-2.0
# Runs one example with its arguments and checks its exit code and output:
#   cmake -DPROGRAM=<exe> -DARGS=<a|b|c> -DEXIT=<code> -DEXPECT=<regex|regex>
#         [-DEMULATOR=<command|its|arguments>] -P run_case.cmake
# ARGS, EXPECT and EMULATOR separate their items with "|". Every EXPECT regex
# must match the program's standard output and error together. EMULATOR,
# when given, runs the program (a cross build's qemu-user).
string(REPLACE "|" ";" arguments "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${PROGRAM}" ${arguments}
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
