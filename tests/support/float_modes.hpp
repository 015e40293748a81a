// SPDX-License-Identifier: Apache-2.0
// The caller's floating-point environment, changed for the life of an
// object: the CPU's non-IEEE modes (flush-to-zero and its kin), the invalid
// trap, the rounding mode. Written from the architecture manuals, not from
// the library's own code, so that the suite checks the library's knowledge
// of the registers instead of repeating it.
#ifndef SIMULATION_BASE_TESTS_SUPPORT_FLOAT_MODES_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_FLOAT_MODES_HPP

#include <cfenv>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace simulation_base::testing {

// Turns on every mode of this CPU under which doubles are not IEEE (or not
// the default's bits), and turns them off again:
//   x86-64   MXCSR FTZ (flush-to-zero) and DAZ (denormals-are-zero)
//   aarch64  FPCR FZ (flush-to-zero, inputs and results) and DN (default NaN)
//   ppc64    FPSCR NI (non-IEEE mode)
// Other architectures have no such mode; then nothing changes.
class NonIeeeModes {
public:
    NonIeeeModes() { set(true); }
    ~NonIeeeModes() { set(false); }
    NonIeeeModes(const NonIeeeModes&) = delete;
    NonIeeeModes& operator=(const NonIeeeModes&) = delete;

    // The modes that this architecture has, or nullptr.
    static const char* names() {
#if defined(__x86_64__)
        return "MXCSR FTZ and DAZ";
#elif defined(__aarch64__)
        return "FPCR FZ and DN";
#elif defined(__powerpc64__)
        return "FPSCR NI";
#else
        return nullptr;
#endif
    }

    // Whether the register still holds every mode bit this object set: a
    // call into the library must leave them as it found them.
    static bool on() {
#if defined(__x86_64__)
        return (_mm_getcsr() & 0x8040u) == 0x8040u;
#elif defined(__aarch64__)
        return (fpcr() & kFpcrBits) == kFpcrBits;
#elif defined(__powerpc64__)
        return (fpscr() & 0x4u) != 0;
#else
        return true;
#endif
    }

    // Whether this CPU (or emulator) keeps the mode bits once set; where it
    // does not, there is nothing to test.
    static bool settable() {
        const NonIeeeModes modes;
        return on();
    }

    // Whether the CPU (or the emulator) flushes a subnormal result to zero
    // in this mode; where it does not, the tests still run but show less.
    static bool flushes() {
        volatile double smallestNormal = 0x1p-1022;
        volatile double half = smallestNormal * 0.5;
        const double h = half;
        std::uint64_t b = 0;
        std::memcpy(&b, &h, sizeof b);
        return b == 0;
    }

private:
#if defined(__aarch64__)
    static constexpr std::uint64_t kFpcrBits = (std::uint64_t{1} << 24) | (std::uint64_t{1} << 25);
    static std::uint64_t fpcr() {
        std::uint64_t v = 0;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(v) : : "memory");
        return v;
    }
#endif
#if defined(__powerpc64__)
    static std::uint64_t fpscr() {
        double image = 0.0;
        __asm__ __volatile__("mffs %0" : "=d"(image) : : "memory");
        std::uint64_t v = 0;
        std::memcpy(&v, &image, sizeof v);
        return v;
    }
#endif

    static void set(bool on) {
#if defined(__x86_64__)
        unsigned csr = _mm_getcsr();
        csr = on ? (csr | 0x8040u) : (csr & ~0x8040u);
        __asm__ __volatile__("ldmxcsr %0" : : "m"(csr) : "memory");
#elif defined(__aarch64__)
        std::uint64_t v = fpcr();
        v = on ? (v | kFpcrBits) : (v & ~kFpcrBits);
        __asm__ __volatile__("msr fpcr, %0" : : "r"(v) : "memory");
#elif defined(__powerpc64__)
        // NI lives in the FPSCR's lowest field, with XE and the rounding mode.
        std::uint64_t v = fpscr();
        v = on ? (v | 0x4u) : (v & ~std::uint64_t{0x4});
        double image = 0.0;
        std::memcpy(&image, &v, sizeof image);
        __asm__ __volatile__("mtfsf 1,%0" : : "d"(image) : "memory");
#else
        static_cast<void>(on);
#endif
    }
};

// `v`, stored before the next change of mode: a reference value computed in
// the default mode must not be scheduled after the mode goes on.
template <class T>
T settled(T v) {
    volatile T stored = v;
    return stored;
}

// FE_INVALID unmasked for the life of the object, where the C library and
// the CPU can trap it (glibc's feenableexcept; aarch64 CPUs and emulators
// mostly cannot): an invalid operation then stops the process with SIGFPE,
// which fails the test program. The flags are cleared first, so that no
// invalid flag raised before traps at once.
class TrappingInvalid {
public:
    TrappingInvalid() {
        std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__)
        armed_ = feenableexcept(FE_INVALID) != -1 && (fegetexcept() & FE_INVALID) != 0;
#endif
    }
    ~TrappingInvalid() {
#if defined(__GLIBC__)
        fedisableexcept(FE_INVALID);
#endif
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    TrappingInvalid(const TrappingInvalid&) = delete;
    TrappingInvalid& operator=(const TrappingInvalid&) = delete;

    bool armed() const { return armed_; }

private:
    bool armed_ = false;
};

// One rounding mode for the life of the object; round-to-nearest after.
class RoundingMode {
public:
    explicit RoundingMode(int mode) : set_(std::fesetround(mode) == 0) {}
    ~RoundingMode() { std::fesetround(FE_TONEAREST); }
    RoundingMode(const RoundingMode&) = delete;
    RoundingMode& operator=(const RoundingMode&) = delete;

    bool set() const { return set_; }

private:
    bool set_;
};

}  // namespace simulation_base::testing

// For the test files, unqualified (see test_names.hpp).
using simulation_base::testing::NonIeeeModes;
using simulation_base::testing::RoundingMode;
using simulation_base::testing::settled;
using simulation_base::testing::TrappingInvalid;

#endif  // SIMULATION_BASE_TESTS_SUPPORT_FLOAT_MODES_HPP
