// SPDX-License-Identifier: Apache-2.0
// IeeeMode: the calling thread's floating-point unit in IEEE mode for the
// life of one call into the library.
//
// Private to the library. Any library in the process built with -ffast-math
// can switch on flush-to-zero and denormals-are-zero for the whole process
// at load, and a caller may set them on purpose. Under them a subnormal
// operand reads as zero and a subnormal result becomes zero, so the kernels
// would compute other bits, depending on the path and the length (the tails
// and the vector loops see the same values, but 0 < subnormal comparisons and
// the maximum differ), and the validating constructors would find equal
// neighbours in [0, 5e-324]. Every entry point that does floating-point work
// therefore runs it through inIeeeMode (at the end of this file):
//
//   x86-64 (Linux, Windows)  MXCSR: FTZ (bit 15) and DAZ (bit 6).
//   aarch64                  FPCR: FZ (bit 24), DN (bit 25, NaN operands give
//                            the default NaN, not their own), and with
//                            FEAT_AFP FIZ (bit 0, inputs flushed) and AH
//                            (bit 1, alternate handling: another flush rule,
//                            fabs and negation keep a NaN's sign). Those two
//                            read as zero on CPUs without the feature.
//   ppc64                    FPSCR: NI (non-IEEE mode, bit 29 in the
//                            numbering of mtfsb0).
//   s390x, riscv64, others   no such mode: nothing to do.
//
// Only those bits are touched: the rounding mode, the trap enables and the
// exception flags stay the caller's, so results follow the current rounding
// mode and every flag the work raises reaches the caller. Reading the
// register costs a few cycles; writing it (much more on some CPUs) happens
// only when one of the bits is on, then once to clear and once to restore.
// The destructor restores the bits on every way out, a throw included.
#ifndef SIMULATION_BASE_SRC_IEEE_MODE_HPP
#define SIMULATION_BASE_SRC_IEEE_MODE_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__aarch64__) || defined(__powerpc64__)
#define SIMULATION_BASE_HAVE_NON_IEEE_MODES 1
#else
#define SIMULATION_BASE_HAVE_NON_IEEE_MODES 0
#endif

namespace simulation_base::detail {

namespace fp_mode {

#if defined(__x86_64__)
using Register = std::uint32_t;
constexpr Register kNonIeeeBits = 0x8040;  // FTZ | DAZ

// stmxcsr and ldmxcsr as volatile asm with a memory clobber: the compiler
// neither moves loads and stores across them nor drops them.
inline Register read() noexcept {
    Register csr = 0;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr) : : "memory");
    return csr;
}
inline void setBits(Register bits) noexcept {
    Register csr = read() | bits;
    __asm__ __volatile__("ldmxcsr %0" : : "m"(csr) : "memory");
}
inline void clearBits(Register bits) noexcept {
    Register csr = read() & ~bits;
    __asm__ __volatile__("ldmxcsr %0" : : "m"(csr) : "memory");
}
#elif defined(__aarch64__)
using Register = std::uint64_t;
constexpr Register kNonIeeeBits = (Register{1} << 24) | (Register{1} << 25) | 0x3;  // FZ DN AH FIZ

inline Register read() noexcept {
    Register fpcr = 0;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr) : : "memory");
    return fpcr;
}
inline void write(Register fpcr) noexcept {
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr) : "memory");
}
inline void setBits(Register bits) noexcept { write(read() | bits); }
inline void clearBits(Register bits) noexcept { write(read() & ~bits); }
#elif defined(__powerpc64__)
using Register = std::uint64_t;
constexpr Register kNonIeeeBits = 0x4;  // NI, FPSCR bit 61 (bit 29 of its low word)

// The FPSCR holds the exception flags beside the modes, so only its lowest
// field (XE, NI and the rounding mode) is written back, from the image just
// read with NI changed: flags raised meanwhile stay raised. (mtfsf, as the C
// library's fesetenv uses; qemu ignores mtfsb0/mtfsb1 on NI.)
inline Register read() noexcept {
    double image = 0.0;
    __asm__ __volatile__("mffs %0" : "=d"(image) : : "memory");
    Register fpscr = 0;
    std::memcpy(&fpscr, &image, sizeof fpscr);
    return fpscr;
}
inline void writeLowestField(Register fpscr) noexcept {
    double image = 0.0;
    std::memcpy(&image, &fpscr, sizeof image);
    __asm__ __volatile__("mtfsf 1,%0" : : "d"(image) : "memory");
}
inline void setBits(Register bits) noexcept { writeLowestField(read() | bits); }
inline void clearBits(Register bits) noexcept { writeLowestField(read() & ~bits); }
#else
using Register = std::uint32_t;
constexpr Register kNonIeeeBits = 0;
inline Register read() noexcept { return 0; }
inline void setBits(Register) noexcept {}
inline void clearBits(Register) noexcept {}
#endif

// The slow path out of line, so the common case stays a read and a test.
[[gnu::noinline, gnu::cold]] inline void leave(Register bits) noexcept { clearBits(bits); }
[[gnu::noinline, gnu::cold]] inline void restore(Register bits) noexcept { setBits(bits); }

}  // namespace fp_mode

// Holds IEEE mode for its lifetime. Entered through inIeeeMode alone, which
// also fences the result.
class IeeeMode {
public:
    IeeeMode() noexcept : saved_(fp_mode::read() & fp_mode::kNonIeeeBits) {
        if (__builtin_expect(saved_ != 0, 0)) fp_mode::leave(saved_);
    }
    ~IeeeMode() {
        if (__builtin_expect(saved_ != 0, 0)) fp_mode::restore(saved_);
    }
    IeeeMode(const IeeeMode&) = delete;
    IeeeMode& operator=(const IeeeMode&) = delete;

private:
    fp_mode::Register saved_;  // the non-IEEE bits that were on, now off
};

// `v`, computed before anything that follows. Arithmetic whose operands and
// result stay in registers may otherwise be scheduled past the instruction
// that restores the mode (the compiler does not know that it reads the
// mode); results stored to memory are ordered by the restoring asm's memory
// clobber already.
template <class T>
T fenced(T v) noexcept {
    static_assert(std::is_trivially_copyable_v<T>, "a result that lives in registers or memory");
#if SIMULATION_BASE_HAVE_NON_IEEE_MODES
    __asm__ __volatile__("" : "+m"(v));
#endif
    return v;
}

// The one way into floating-point work: runs work() with the calling
// thread's unit in IEEE mode and returns its result, fenced, so that the
// result is computed before the caller's mode comes back. On every way out,
// a throw included, the mode is restored.
//   return detail::inIeeeMode([&] { return kernels::common::dot(x, y, n); });
template <class Work>
auto inIeeeMode(Work&& work) noexcept(noexcept(work())) -> decltype(work()) {
    const IeeeMode ieee;
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
    } else {
        return fenced(work());
    }
}

// The same where `modesCanMatter`; otherwise work() runs in the caller's
// mode, for an entry point that has shown from its operands' bits that no
// mode could change what the work gives (and so skips the read of the mode
// register, which can cost more than a short call's work).
template <class Work>
auto inIeeeModeIf(bool modesCanMatter, Work&& work) noexcept(noexcept(work())) -> decltype(work()) {
    if (__builtin_expect(modesCanMatter, 1)) return inIeeeMode(work);
    return work();
}

// --- Where no mode can matter. ---
// The non-IEEE modes act only on subnormal operands, on results that are or
// would be subnormal, and (aarch64's FPCR.DN and AH) on NaN operands. An
// entry point can show from its operands' bits that none of these can occur
// and then skip the mode register, whose read alone can cost more than a
// short call's work (bench_short_calls). An ExponentRange names the
// operands a kernel accepts so: every one is ±0 or has its exponent field
// (bits 52 to 62) in lo .. hi.
template <std::uint64_t kLo, std::uint64_t kHi>
struct ExponentRange {
    static constexpr std::uint64_t lo = kLo;
    static constexpr std::uint64_t hi = kHi;
};

// Compared, never computed with: anything but a subnormal (a comparison has
// no result to flush; a NaN compares the same in every mode).
using Compared = ExponentRange<1, 2047>;
// Multiplied and added: |v| >= 2^-400, and finite where a mode acts on NaN
// operands. Every finite product of two such numbers, and every finite sum
// of such products and numbers, is a multiple of 2^-904 (each has its lowest
// bit at 2^-452 or above, and rounding to a double keeps a multiple of a
// power of two a multiple of it), so a nonzero one is at least 2^-904:
// never subnormal, in any rounding mode. An infinite or NaN operand makes
// the products and sums it enters infinite or NaN, never subnormal, and
// x86-64's FTZ and DAZ act on nothing else, so there the infinities and
// NaNs are in range; aarch64's DN and AH act on NaN operands, and ppc64 is
// kept as strict.
#if defined(__x86_64__)
using Multiplied = ExponentRange<623, 2047>;
#else
using Multiplied = ExponentRange<623, 2046>;
#endif
// A divisor, or the operand of a reciprocal: |v| in 2^-400 .. below 2^401,
// so that a quotient of a Multiplied dividend is above 2^-801 (or infinite
// or NaN with the dividend).
using Divisor = ExponentRange<623, 1423>;

// The test of one operand, by its bits alone: ORs into `flags` a word whose
// bit 63 is set exactly where the double with bits b is neither ±0 nor in
// Range. Bits is a 64-bit integer, or a compiler vector of them tested lane
// by lane. With m the bits of |b| (below 2^63), m - lo·2^52 has bit 63 set
// exactly where m < lo·2^52, and m - 1 exactly where m = 0, so their
// exclusive or flags the nonzero operands below the range; where the range
// ends below the NaNs, ((hi + 1)·2^52 - 1) - m has bit 63 set exactly where
// m lies above it. The other bits of `flags` mean nothing. Subtractions and
// bitwise operations only, which every vector instruction set has for
// 64-bit lanes (SSE2 has no 64-bit comparison), and no branch: a screen of
// many operands is a few vector operations per vector of them
// (kernels/bodies.hpp, screen).
template <class Range, class Bits>
inline __attribute__((always_inline)) void flagOutside(Bits& flags, const Bits& b) noexcept {
    constexpr std::uint64_t kBottom = Range::lo << 52;  // the bits of the range's least value
    const Bits m = b & std::uint64_t{0x7FFFFFFFFFFFFFFF};
    flags |= (m - kBottom) ^ (m - std::uint64_t{1});
    if constexpr (Range::hi < 2047) {
        constexpr std::uint64_t kTop = ((Range::hi + 1) << 52) - 1;  // of its greatest value
        flags |= kTop - m;
    }
}

// Whether every x[i], i < n, lies in Range (or is ±0).
template <class Range>
bool within(const double* x, std::size_t n) noexcept {
    std::uint64_t flags = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t b = 0;
        std::memcpy(&b, x + i, sizeof b);
        flagOutside<Range>(flags, b);
    }
    return (flags >> 63) == 0;
}

}  // namespace simulation_base::detail

#endif  // SIMULATION_BASE_SRC_IEEE_MODE_HPP
