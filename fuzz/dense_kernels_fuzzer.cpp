// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the nine dense kernels, through the exported functions and
// through every internal path the CPU can run, against the sequential
// definitions in dense_kernels_model.hpp, bit for bit: fuzzed lengths, raw
// and special values, the same vector as both operands wherever the kernel
// takes two, every rounding mode. Also: no kernel requests storage, an input
// operand is left as it was, and operands of two lengths are refused with
// both unchanged.
//
// NaN bits. An operation with one NaN operand returns that NaN quieted, and
// an invalid operation without a NaN operand (0 / 0, inf - inf, 0 * inf)
// returns the CPU's default NaN; the model runs the same operations on the
// same CPU, so those bits are compared as they are. Where two NaNs meet in an
// addition or a multiplication, which one comes out depends on the order of
// the operands in the instruction, and the sequential definition fixes no
// order for operations that commute: the result must then be one of those
// NaNs, quieted, or the default NaN. Division is not commutative, so dvdiv
// and dvinv are compared as they are everywhere; abs, max and the infinity
// norm only select or clear a bit, so their NaNs are exact too.
//
// Input: a length byte (0 to 47; with a second byte 48 to 399; rarely about
// 4096), a mode byte (rounding mode; a second operand of another length),
// then the scalars a and p and the elements of x and y, each a special
// value, a small integer, a value of moderate exponent with a random
// significand, or raw 64 bits, and last whether the internal paths' arrays
// start on the allocator's alignment or 8 bytes off it. The input's own
// bytes come first, a stream seeded from them follows, so every length gets
// varied elements.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "dense_kernels_model.hpp"
#include "fuzz_support.hpp"
#include "kernel_rows.hpp"
#include "simulation_base/dense_kernels.hpp"

SIMULATION_BASE_FUZZ_SETUP

namespace {

using simulation_base::FixedVector;
using namespace simulation_base::fuzz;
using simulation_base::kernels::Path;
using simulation_base::testing::KernelRow;
using simulation_base::testing::kKernelRows;
using simulation_base::testing::NaNBits;
using simulation_base::testing::Shape;
namespace kernels = simulation_base::kernels;
using model::bitsOf;
using model::fromBits;
using Values = std::vector<double>;

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;

double decodeValue(SeededReader& in) {
    using limits = std::numeric_limits<double>;
    static const double kSpecial[] = {
        0.0,
        -0.0,
        limits::infinity(),
        -limits::infinity(),
        limits::quiet_NaN(),
        -limits::quiet_NaN(),
        fromBits(0x7FF8000000000123u),  // quiet, with a payload
        fromBits(0xFFF80000DEADBEEFu),  // quiet, negative, with a payload
        fromBits(0x7FF0000000000001u),  // signalling
        fromBits(0xFFF4000000000077u),  // signalling, negative, with a payload
        limits::denorm_min(),
        -limits::denorm_min(),
        limits::min(),
        -limits::min(),
        limits::max(),
        -limits::max(),
        1.0,
        -1.0,
        0.5,
        2.0,
        3.0,
        0.1,
        -0.3,
        1e16,
        -1e16,
        1e200,
        1e-200,
        1e308,
        limits::epsilon(),
        1.0 + limits::epsilon(),
        1.0 / 3.0,
        -2.5,
    };
    const std::uint8_t tag = in.byte();
    if (tag < 0x40) return kSpecial[tag % 32u];
    if (tag < 0x80) return static_cast<double>(static_cast<int>(tag) - 0x60);
    if (tag < 0xC0) {
        // sign, an exponent within 2^-32 .. 2^31, 52 random significand bits
        const std::uint64_t significand = in.u64() & ((std::uint64_t{1} << 52) - 1);
        const std::uint64_t exponent = 1023u - 32u + (tag & 0x3Fu);
        const std::uint64_t sign = (tag & 1u) != 0 ? kSignBit : 0;
        return fromBits(sign | (exponent << 52) | significand);
    }
    return fromBits(in.u64());
}

// 0 to 47 (a few steps of every path, every tail), 48 to 399, or for 0xFF
// 4090 to 4153: across 4096, past which the infinity norm prefetches.
std::size_t decodeLength(SeededReader& in) {
    const std::uint8_t b = in.byte();
    if (b < 0xC0) return b % 48u;
    if (b == 0xFF) return 4090u + in.byte() % 64u;
    return 48u + ((std::size_t{b & 0x3Fu} << 8) | in.byte()) % 352u;
}

// --- Comparing results with the model ---

// The NaN an invalid operation makes on this CPU, computed at run time.
double defaultNaN() {
    volatile double zero = 0.0;
    return zero / zero;
}

std::string hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%016llx)", v,
                  static_cast<unsigned long long>(bitsOf(v)));
    return text;
}

// `got` is, where two NaNs met, one of `operands`' NaNs quieted or the
// default NaN.
bool admissibleNaN(double got, const Values& operands) {
    if (!std::isnan(got)) return false;
    if (bitsOf(got) == bitsOf(defaultNaN())) return true;
    for (double v : operands) {
        if (std::isnan(v) && (bitsOf(v) | kQuietBit) == bitsOf(got)) return true;
    }
    return false;
}

void expectBits(double got, double want, const std::string& what) {
    check(bitsOf(got) == bitsOf(want), what + ": got " + hex(got) + ", want " + hex(want));
}

void expectElements(const double* got, const Values& want, const std::string& what) {
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (bitsOf(got[i]) == bitsOf(want[i])) continue;
        fail(what + ", element " + std::to_string(i) + ": got " + hex(got[i]) + ", want " +
             hex(want[i]));
    }
}

// dvaxpy: element i is exact unless two NaNs met, in a * x[i] or in the sum.
void expectAxpy(double a, const Values& x, const Values& y0, const double* got, const Values& want,
                const std::string& what) {
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (bitsOf(got[i]) == bitsOf(want[i])) continue;
        const bool nansMet =
            (std::isnan(a) && std::isnan(x[i])) || (std::isnan(a * x[i]) && std::isnan(y0[i]));
        if (nansMet && admissibleNaN(got[i], {a, x[i], y0[i]})) continue;
        fail(what + ", element " + std::to_string(i) + ": got " + hex(got[i]) + ", want " +
             hex(want[i]));
    }
}

// dvdot and dvnrm2: exact unless two NaNs met, in a product of two NaNs or in
// the sum of a NaN partial sum and a NaN term.
void expectDot(double got, double want, const double* x, const double* y, std::size_t n,
               const std::string& what) {
    if (bitsOf(got) == bitsOf(want)) return;
    bool nansMet = false;
    Values operands;
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double p = x[i] * y[i];
        nansMet =
            nansMet || (std::isnan(x[i]) && std::isnan(y[i])) || (std::isnan(s) && std::isnan(p));
        s = s + p;
        operands.push_back(x[i]);
        operands.push_back(y[i]);
    }
    check(nansMet && admissibleNaN(got, operands),
          what + ": got " + hex(got) + ", want " + hex(want));
}

FixedVector<double> fixedVector(const Values& values) {
    FixedVector<double> v(values.size(), 0.0);
    for (std::size_t i = 0; i < values.size(); ++i) v[i] = values[i];
    return v;
}

void expectUnchanged(const FixedVector<double>& v, const Values& values, const std::string& what) {
    check(v.size() == values.size(), what + ": length changed");
    expectElements(v.data(), values, what);
}

// --- The cases ---

struct Operands {
    double a;
    double p;
    Values x;
    Values y;
};

// One row of kKernelRows with its scalar: a kernel that takes one runs with
// both a and p.
struct Case {
    const KernelRow* row;
    double scalar;
};

std::vector<Case> cases(const Operands& in) {
    std::vector<Case> all;
    for (const KernelRow& row : kKernelRows) {
        all.push_back({&row, in.a});
        if (row.takesScalar) all.push_back({&row, in.p});
    }
    return all;
}

// What one case must give, from the model: on (x, y) the written operand or
// the reduction's value, and on (x, x) where the kernel reads two operands.
// Computed once per input.
struct Expected {
    Values elements, elementsSelf;
    double value = 0.0, valueSelf = 0.0;
};

// Runs `call(x, y, n)` on copies of the operands as `row` reads them: y
// written (x's copy for a kernel of one operand), or x as both with `self`.
template <class Call>
void apply(const KernelRow& row, const Operands& in, bool self, Expected& e, Call call) {
    const std::size_t n = in.x.size();
    Values& out = self ? e.elementsSelf : e.elements;
    if (row.shape == Shape::reduction) {
        Values x = in.x;
        Values y = self ? in.x : in.y;
        (self ? e.valueSelf : e.value) = call(x.data(), y.data(), n);
        return;
    }
    Values x = in.x;
    out = row.shape == Shape::inPlace || self ? in.x : in.y;
    call(self ? out.data() : x.data(), out.data(), n);
}

std::vector<Expected> expected(const Operands& in, const std::vector<Case>& all) {
    std::vector<Expected> wanted;
    for (const Case& c : all) {
        const KernelRow& row = *c.row;
        Expected e;
        const auto model = [&](const double* x, double* y, std::size_t n) {
            return row.model(c.scalar, x, y, n);
        };
        apply(row, in, false, e, model);
        if (row.readsY) apply(row, in, true, e, model);
        wanted.push_back(e);
    }
    return wanted;
}

// A row's result against the model's, by the row's NaN rules.
void expectRow(const Case& c, const Operands& in, bool self, const Expected& e, const double* got,
               double value, const std::string& what) {
    const KernelRow& row = *c.row;
    const Values& y0 = self || row.shape == Shape::inPlace ? in.x : in.y;
    if (row.shape == Shape::reduction) {
        const double want = self ? e.valueSelf : e.value;
        const Values& y = row.readsY ? y0 : in.x;
        if (row.nanBits == NaNBits::dot) {
            expectDot(value, want, in.x.data(), y.data(), in.x.size(), what);
        } else {
            expectBits(value, want, what);
        }
        return;
    }
    const Values& want = self ? e.elementsSelf : e.elements;
    if (row.nanBits == NaNBits::axpy) {
        expectAxpy(c.scalar, in.x, y0, got, want, what);
    } else {
        expectElements(got, want, what);
    }
}

// The exported kernels on vectors from the heap; none may request storage,
// nor write an operand it only reads.
void checkExported(const Operands& in, const std::vector<Case>& all,
                   const std::vector<Expected>& wanted) {
    FuzzHeap& heap = FuzzHeap::instance();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const KernelRow& row = *all[k].row;
        const double scalar = all[k].scalar;
        for (bool self : {false, true}) {
            if (self && !row.readsY) continue;
            const std::string what = std::string(row.name) + (self ? "(x, x)" : "(x, y)");
            FixedVector<double> x = fixedVector(in.x);
            FixedVector<double> y = fixedVector(row.shape == Shape::inPlace ? in.x
                                                : self                      ? Values{}
                                                                            : in.y);
            FixedVector<double>& written = self ? x : y;
            const std::size_t requestsBefore = heap.requests();
            const double value = row.entry(scalar, x, written);
            check(heap.requests() == requestsBefore, what + " requested storage");
            expectRow(all[k], in, self, wanted[k], written.data(), value, what);
            if (row.shape == Shape::reduction) {
                expectUnchanged(x, in.x, what + ", x, an input operand");
                if (!self) expectUnchanged(y, in.y, what + ", y, an input operand");
            } else if (row.shape == Shape::twoOperands && !self) {
                expectUnchanged(x, in.x, what + ", x, the input operand");
            }
        }
    }
}

// The two-operand kernels on operands of two lengths: each is refused with
// the size identifier, before it touches an element or requests storage.
void checkMismatch(const Operands& in, const Values& other) {
    namespace sb = simulation_base;
    FuzzHeap& heap = FuzzHeap::instance();
    const FixedVector<double> x = fixedVector(in.x);
    FixedVector<double> y = fixedVector(other);
    const auto refused = [&](const char* what, auto kernel) {
        const std::size_t requestsBefore = heap.requests();
        const Outcome got = capture(kernel);
        expectVerdict(got, Verdict::rejected,
                      simulation_base::message_id::kFixedVectorInconsistentSize, what);
        check(heap.requests() == requestsBefore, std::string(what) + " requested storage");
        expectUnchanged(x, in.x, std::string(what) + ", x");
        expectUnchanged(y, other, std::string(what) + ", y");
    };
    refused("dvdiv, two lengths", [&] { sb::dvdiv(x, y); });
    refused("dvmax, two lengths", [&] { sb::dvmax(x, y); });
    refused("dvaxpy, two lengths", [&] { sb::dvaxpy(in.a, x, y); });
    refused("dvdot, two lengths", [&] { (void)sb::dvdot(x, y); });
    refused("dvdot, two lengths the other way", [&] { (void)sb::dvdot(y, x); });
}

// A copy of some values in an array that ends where they end, so
// AddressSanitizer sees an access one element past it. Shifted, the array
// starts one element into its block: 8 bytes off the allocator's 16-byte
// alignment, so a path that steps to an aligned boundary first takes its
// other branch.
class Placed {
public:
    Placed(const Values& values, bool shifted)
        : storage_(values.size() + (shifted ? 1u : 0u)),
          data_(storage_.data() + (shifted ? 1 : 0)) {
        std::copy(values.begin(), values.end(), data_);
    }
    Placed(const Placed&) = delete;
    Placed& operator=(const Placed&) = delete;

    double* data() { return data_; }

private:
    Values storage_;
    double* data_;
};

// One internal path on arrays that end where the operands end.
void checkPath(const kernels::Path& path, const Operands& in, const std::vector<Case>& all,
               const std::vector<Expected>& wanted, bool shifted) {
    const std::string name = std::string(path.name) + (shifted ? " (shifted) " : " ");
    const std::size_t n = in.x.size();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const KernelRow& row = *all[k].row;
        const double scalar = all[k].scalar;
        for (bool self : {false, true}) {
            if (self && !row.readsY) continue;
            const std::string what = name + row.name + (self ? "(x, x)" : "(x, y)");
            Placed x(in.x, shifted);
            Placed y(row.shape == Shape::inPlace || self ? in.x : in.y, shifted);
            const double value = row.path(path, scalar, self ? y.data() : x.data(), y.data(), n);
            expectRow(all[k], in, self, wanted[k], y.data(), value, what);
            expectElements(x.data(), in.x, what + ", x, an input operand");
            if (row.shape == Shape::reduction) {
                expectElements(y.data(), self ? in.x : in.y, what + ", y, an input operand");
            }
        }
    }
}

// The paths this CPU can run.
const std::vector<const kernels::Path*>& paths() {
    static const std::vector<const kernels::Path*> all = [] {
        std::vector<const kernels::Path*> available;
        for (const kernels::Path& path : kernels::kPaths) {
            if (path.available()) available.push_back(&path);
        }
        return available;
    }();
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int kRoundingModes[] = {
        FE_TONEAREST, FE_TONEAREST, FE_TONEAREST, FE_TONEAREST,   // 0 to 4: the default
        FE_TONEAREST, FE_DOWNWARD,  FE_UPWARD,    FE_TOWARDZERO,  // 5, 6, 7
    };
    SeededReader in(data, size);
    const std::size_t n = decodeLength(in);
    const std::uint8_t mode = in.byte();
    Operands operands;
    operands.a = decodeValue(in);
    operands.p = decodeValue(in);
    for (std::size_t i = 0; i < n; ++i) operands.x.push_back(decodeValue(in));
    for (std::size_t i = 0; i < n; ++i) operands.y.push_back(decodeValue(in));
    // A second operand 1 to 3 elements shorter or longer, for one input in four.
    Values other;
    const bool mismatch = (mode & 0x18u) == 0x18u;
    if (mismatch) {
        const std::size_t step = 1u + (mode >> 5) % 3u;
        const std::size_t length = (mode & 0x80u) != 0 || n < step ? n + step : n - step;
        for (std::size_t i = 0; i < length; ++i) other.push_back(decodeValue(in));
    }
    // Read last, so the inputs above keep their meaning: where the internal
    // paths' arrays start.
    const bool shifted = (in.byte() & 1u) != 0;

    // Everything from the model to the last comparison runs in the input's
    // rounding mode; the fuzzer's own code runs in the default one.
    check(std::fesetround(kRoundingModes[mode & 7u]) == 0, "rounding mode not set");
    {
        const std::vector<Case> all = cases(operands);
        const std::vector<Expected> e = expected(operands, all);
        checkExported(operands, all, e);
        for (const kernels::Path* path : paths()) checkPath(*path, operands, all, e, shifted);
        if (mismatch) checkMismatch(operands, other);
    }
    check(FuzzHeap::instance().outstanding() == 0, "storage left outstanding after the input");
    std::fesetround(FE_TONEAREST);
    return 0;
}
