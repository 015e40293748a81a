// SPDX-License-Identifier: Apache-2.0
// The one list of the operations that have a version per instruction-set
// path: the dense kernels and the validation scans, each with its signature
// and the kind of work that decides which path it takes. Everything else is
// generated from these two lists: the table type Path below, each path's
// functions (paths.hpp, paths.cpp), the dispatch table for the running CPU
// (dispatch.cpp), and the tables by which the tests, the fuzz target and the
// benchmarks run every path.
//
// Private to the library. Adding a kernel with paths: its body in
// bodies.hpp, its line in SIMULATION_BASE_KERNEL_LIST (and those of its
// screened version), its exported entry in dense_kernels.cpp (through
// ieee_mode.hpp), its test row, its documentation.
#ifndef SIMULATION_BASE_SRC_KERNELS_LIST_HPP
#define SIMULATION_BASE_SRC_KERNELS_LIST_HPP

#include <cstddef>
#include <cstdint>

// Whether this build has the x86-64 paths (avx2, avx512) beside the
// portable one.
#if defined(__x86_64__)
#define SIMULATION_BASE_KERNELS_X86_64 1
#else
#define SIMULATION_BASE_KERNELS_X86_64 0
#endif

namespace simulation_base::kernels {

namespace scan {
// What one pass of copyRows over ir[0 .. nnz - 1] finds: `outOfRange` not 0
// when a row lies outside 0 .. m - 1, and the number of descents, positions
// k >= 1 with ir[k] <= ir[k - 1].
struct RowScan {
    std::uint64_t outOfRange;
    std::uint64_t descents;
};
}  // namespace scan

// What a screened reduction gives (bodies.hpp, screenedDot): its value where
// it did the work, and whether it did.
struct Screened {
    double value;
    bool done;
};

// The kinds of work that take different paths on the same CPU (the choice
// in dispatch.cpp): division, bound by the divider; streaming, which loads,
// operates and stores; reading, which loads one operand and does little
// with it; and the scans, which compare 64-bit integers.
enum class Work : unsigned char { division, streaming, reading, scan };
constexpr std::size_t kWorkKinds = 4;

// X(name, work, return type, (parameters), (arguments)): the dense kernels
// whose body (bodies.hpp, body::name) is compiled once per path. dvpow,
// dvdot and dvnrm2 have one version for every CPU (bodies.hpp, common).
// The screened versions, which the entry points call on short operands to
// work in the caller's floating-point mode (bodies.hpp), follow. Those of
// the reductions take the streaming kernels' path, so that every short call
// covers its operands in the same chunks on a CPU whose reading kernels take
// another path (bodies.hpp says why that matters).
#define SIMULATION_BASE_KERNEL_LIST(X)                                                            \
    X(divide, division, void, (const double* x, double* y, std::size_t n), (x, y, n))             \
    X(invert, division, void, (double* x, std::size_t n), (x, n))                                 \
    X(absolute, streaming, void, (double* x, std::size_t n), (x, n))                              \
    X(maximum, streaming, void, (const double* x, double* y, std::size_t n), (x, y, n))           \
    X(axpy, streaming, void, (double a, const double* x, double* y, std::size_t n), (a, x, y, n)) \
    X(normInf, reading, double, (const double* x, std::size_t n), (x, n))                         \
    X(screenedDivide, division, bool, (const double* x, double* y, std::size_t n), (x, y, n))     \
    X(screenedInvert, division, bool, (double* x, std::size_t n), (x, n))                         \
    X(screenedMaximum, streaming, bool, (const double* x, double* y, std::size_t n), (x, y, n))   \
    X(screenedAxpy, streaming, bool, (double a, const double* x, double* y, std::size_t n),       \
      (a, x, y, n))                                                                               \
    X(screenedDot, streaming, Screened, (const double* x, const double* y, std::size_t n),        \
      (x, y, n))                                                                                  \
    X(screenedNormInf, streaming, Screened, (const double* x, std::size_t n), (x, n))

// The same for the validation scans of SparsityPattern and Tspan (scans.hpp,
// scan::name).
#define SIMULATION_BASE_SCAN_LIST(X)                                                        \
    X(descentsAtStarts, scan, std::uint64_t,                                                \
      (const std::int64_t* ir, const std::int64_t* jc, std::uint64_t n, std::uint64_t nnz), \
      (ir, jc, n, nnz))                                                                     \
    X(allStepsHold, scan, bool, (const double* t, double* copy, std::size_t n), (t, copy, n))

// The same for the copies and fills of index vectors (indices.hpp,
// index::name), whose bodies are written for the path's vector width: the
// pattern constructor's copies, which check what they copy, and the fills of
// the identity's and the full pattern's vectors.
#define SIMULATION_BASE_INDEX_LIST(X)                                                          \
    X(copyColumnStarts, scan, std::uint64_t,                                                   \
      (const std::int64_t* jc, std::int64_t* copy, std::uint64_t count), (jc, copy, count))    \
    X(copyRows, scan, scan::RowScan,                                                           \
      (const std::int64_t* ir, std::int64_t* copy, std::uint64_t count, std::uint64_t m),      \
      (ir, copy, count, m))                                                                    \
    X(countUp, streaming, void, (std::int64_t * out, std::uint64_t count, std::uint64_t step), \
      (out, count, step))                                                                      \
    X(repeatRows, streaming, void, (std::int64_t * out, std::uint64_t count, std::uint64_t m), \
      (out, count, m))

// All three lists.
#define SIMULATION_BASE_PATH_OPERATIONS(X) \
    SIMULATION_BASE_KERNEL_LIST(X) SIMULATION_BASE_SCAN_LIST(X) SIMULATION_BASE_INDEX_LIST(X)

// One path's functions, or the dispatch table (one function per operation,
// each from the path chosen for it): a name, whether the running CPU can run
// it, and a pointer per operation of the lists.
struct Path {
    const char* name;
    bool (*available)();
#define SIMULATION_BASE_PATH_MEMBER(name, work, Result, parameters, arguments) \
    Result(*name) parameters;
    SIMULATION_BASE_PATH_OPERATIONS(SIMULATION_BASE_PATH_MEMBER)
#undef SIMULATION_BASE_PATH_MEMBER
};

}  // namespace simulation_base::kernels

#endif  // SIMULATION_BASE_SRC_KERNELS_LIST_HPP
