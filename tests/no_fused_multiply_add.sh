#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# No fused multiply-add instruction anywhere in the libraries, on any target:
# the results must be those of separate, rounded multiplies and adds. Each
# architecture's fused instructions are searched for in the disassembly.
#   no_fused_multiply_add.sh <objdump> <processor> <library>...
# Exits 77 (skipped) for a processor without a list.
set -eu
objdump=$1 processor=$2
shift 2
case "$processor" in
    x86_64 | AMD64 | amd64)
        fused='v4?fn?m(add|sub)[a-z0-9]*' ;;
    aarch64 | arm64)
        fused='(fn?mla|fn?mls|fn?madd|fn?msub|fn?mad|fn?msb|bfmla[bt]?)' ;;
    ppc64le | ppc64)
        fused='(fn?m(add|sub)s?\.?|x[sv]n?m(add|sub)[am](dp|sp)|xsn?m(add|sub)qpo?|vmaddfp|vnmsubfp|xv(bf16|f16|f32|f64)ger[a-z0-9]*)' ;;
    s390x)
        fused='(m[as][de]b?r?|[vw]fn?m[as](db|sb|xb)?)' ;;
    riscv64)
        fused='(fn?m(add|sub)\.[hsdq]|vfw?n?m(acc|sac|add|sub)\.v[vf])' ;;
    *)
        echo "no list of fused multiply-add instructions for $processor"
        exit 77 ;;
esac
found=$("$objdump" -d --no-show-raw-insn "$@" |
    grep -E "^[[:space:]]*[0-9a-f]+:[[:space:]]+$fused([[:space:]]|$)" || true)
if [ -n "$found" ]; then
    echo "fused multiply-add instructions in $*:"
    printf '%s\n' "$found"
    exit 1
fi
echo "no fused multiply-add instruction in $*"
