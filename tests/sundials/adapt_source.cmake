# SPDX-License-Identifier: Apache-2.0
# Copies a SUNDIALS example or test program written for the serial vector,
# changed only so that it makes the library's vector instead:
# N_VNew_Serial( becomes N_VNew_SimulationBase( and the library's header is
# included after the serial vector's. EXTRA names further changes as
# "from=>to" pairs separated by "|" (an empty "to" deletes the text).
#   cmake -DIN=<source> -DOUT=<copy> [-DEXTRA=...] -P adapt_source.cmake
file(READ "${IN}" text)
set(serial_include "#include <nvector/nvector_serial.h>")
string(FIND "${text}" "${serial_include}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${IN} does not include nvector/nvector_serial.h")
endif()
string(REPLACE "${serial_include}"
    "${serial_include}\n#include <simulation_base/sundials.h>" text "${text}")
string(REPLACE "N_VNew_Serial(" "N_VNew_SimulationBase(" text "${text}")
if(DEFINED EXTRA AND NOT EXTRA STREQUAL "")
    string(REPLACE "|" ";" pairs "${EXTRA}")
    foreach(pair IN LISTS pairs)
        string(FIND "${pair}" "=>" split)
        string(SUBSTRING "${pair}" 0 ${split} from)
        math(EXPR rest "${split} + 2")
        string(SUBSTRING "${pair}" ${rest} -1 to)
        string(FIND "${text}" "${from}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "${IN}: \"${from}\" not found")
        endif()
        string(REPLACE "${from}" "${to}" text "${text}")
    endforeach()
endif()
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
