// SPDX-License-Identifier: Apache-2.0
// The library's N_Vector against SUNDIALS' serial vector, as an integrator
// calls them (through SUNDIALS' N_V... dispatch), and against a plain loop
// compiled here at the caller's -O2, for each operation at n = 3, 10^3 and
// 10^5:
//
//   BM_<operation>_adapter/n:<n>   the library's vector
//   BM_<operation>_serial/n:<n>    SUNDIALS' serial vector (Debian's build)
//   BM_<operation>_loop/n:<n>      the same arithmetic as a loop over arrays
//
// and a whole CVODE solve of the Robertson problem (n = 3: BDF, Newton, the
// dense linear solver, from t = 0 to 4e10 as in SUNDIALS' cvRoberts_dns),
// BM_robertson_adapter against BM_robertson_serial: vectors, matrix, solver
// and integrator made, the solve run and everything destroyed per iteration.
// The fused operations are switched on for both vectors.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "ratio_reporter.hpp"
#include "simulation_base/sundials.h"

namespace {

// Creates the SUNDIALS context on the first call through a function-local static and returns the
// same handle ever after. Every vector, matrix, solver and integrator made below is built on it,
// so it has to outlive them all and is kept until the process ends.
SUNContext context() {
    static SUNContext ctx = [] {
        SUNContext c = nullptr;
        SUNContext_Create(nullptr, &c);
        return c;
    }();
    return ctx;
}

// Five operands of length n (x, y, z, w > 0, id of 0 and 1) and three
// arrays of three vectors, for one kind of vector.
struct Operands {
    std::vector<N_Vector> v;  // x y z w id, then X[3], Y[3], Z[3]
    Operands(bool adapter, sunindextype n) {
        // Five single vectors and three groups of three make the 14. The accessors X, Y and Z and
        // the indices in the operation table depend on this creation order.
        for (int i = 0; i < 14; ++i) {
            N_Vector u =
                adapter ? N_VNew_SimulationBase(n, context()) : N_VNew_Serial(n, context());
            // With fused operations off, SUNDIALS' dispatch replaces a fused call by a series of
            // single-vector calls, and the benchmarks ending in _3 would time that series instead
            // of the fused kernel.
            if (adapter) {
                N_VEnableFusedOps_SimulationBase(u, SUNTRUE);
            } else {
                N_VEnableFusedOps_Serial(u, SUNTRUE);
            }
            double* d = N_VGetArrayPointer(u);
            for (sunindextype j = 0; j < n; ++j) {
                // The remainder lies in 0 to 10, so values run from 1.0 to 1.625 in exact
                // sixteenths. For vector 1 at j = 2, (14 + 3) % 11 = 6 gives 1.375. No divisor is
                // zero, and both vector kinds start from identical data. Vector 4 instead
                // alternates 0, 1, 0 and so on, as mask and constraint input.
                const double t = static_cast<double>((j * 7 + i * 3) % 11);
                d[j] = i == 4 ? static_cast<double>(j % 2) : 1.0 + t / 16.0;
            }
            v.push_back(u);
        }
    }
    ~Operands() {
        for (N_Vector u : v) N_VDestroy(u);
    }
    // The object owns its vector handles and destroys them in the destructor, so a copy would
    // destroy each of them a second time.
    Operands(const Operands&) = delete;
    Operands& operator=(const Operands&) = delete;
    // SUNDIALS takes a vector array as a pointer to consecutive handles, which the std::vector
    // storage provides: X covers entries 5 to 7, Y 8 to 10 and Z 11 to 13. The pointers hold only
    // while v is not resized.
    N_Vector* X() { return &v[5]; }
    N_Vector* Y() { return &v[8]; }
    N_Vector* Z() { return &v[11]; }
};

// Coefficients shared by the fused calls and their plain loops, so both sides do the same
// arithmetic.
double c3[3] = {0.5, -0.25, 0.125};
// Receives the three results of a fused reduction; each call overwrites them.
double sink3[3];

using Call = std::function<void(Operands&)>;
// The plain loop: x y z w id as arrays, n elements.
using Loop = std::function<void(double* x, double* y, double* z, const double* w, const double* id,
                                std::size_t n)>;

// One row of the table: the dispatched vector call and the matching loop. Both sit behind
// std::function, so each pays an indirect call of the same sort, which counts at n = 3. The name
// goes into the benchmark names and must be unique.
struct Operation {
    const char* name;
    Call call;
    Loop loop;
};

// Reductions add their result here so that it has a use. The registered benchmark hands the total
// to DoNotOptimize after its timed loop.
double g_sink = 0.0;

// Builds the table once and returns a reference to it, so registration and the ratio pairs in main
// walk the same rows. A new row needs no change elsewhere. The loops receive v[0] to v[4] as x, y,
// z, w and id, and each must follow the arithmetic of the call beside it.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = {
        {"linear_sum", [](Operands& o) { N_VLinearSum(0.5, o.v[0], -0.25, o.v[1], o.v[2]); },
         [](double* x, double* y, double* z, const double*, const double*, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) z[i] = 0.5 * x[i] + -0.25 * y[i];
         }},
        {"linear_sum_axpy", [](Operands& o) { N_VLinearSum(1e-9, o.v[0], 1.0, o.v[1], o.v[1]); },
         [](double* x, double* y, double*, const double*, const double*, std::size_t n) {
             // Here y is both input and result, so it drifts from call to call. The tiny factor
             // keeps it in an ordinary range: a million calls add only about 0.001 x.
             for (std::size_t i = 0; i < n; ++i) y[i] = 1e-9 * x[i] + y[i];
         }},
        {"const", [](Operands& o) { N_VConst(1.5, o.v[2]); },
         [](double*, double*, double* z, const double*, const double*, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) z[i] = 1.5;
         }},
        {"prod", [](Operands& o) { N_VProd(o.v[0], o.v[1], o.v[2]); },
         [](double* x, double* y, double* z, const double*, const double*, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) z[i] = x[i] * y[i];
         }},
        {"div", [](Operands& o) { N_VDiv(o.v[0], o.v[1], o.v[2]); },
         [](double* x, double* y, double* z, const double*, const double*, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) z[i] = x[i] / y[i];
         }},
        {"scale", [](Operands& o) { N_VScale(0.75, o.v[0], o.v[2]); },
         [](double* x, double*, double* z, const double*, const double*, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) z[i] = 0.75 * x[i];
         }},
        {"abs", [](Operands& o) { N_VAbs(o.v[0], o.v[2]); },
         [](double* x, double*, double* z, const double*, const double*, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) z[i] = std::fabs(x[i]);
         }},
        {"inv", [](Operands& o) { N_VInv(o.v[0], o.v[2]); },
         [](double* x, double*, double* z, const double*, const double*, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) z[i] = 1.0 / x[i];
         }},
        {"add_const", [](Operands& o) { N_VAddConst(o.v[0], 0.5, o.v[2]); },
         [](double* x, double*, double* z, const double*, const double*, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) z[i] = x[i] + 0.5;
         }},
        {"dot_prod", [](Operands& o) { g_sink += N_VDotProd(o.v[0], o.v[1]); },
         [](double* x, double* y, double*, const double*, const double*, std::size_t n) {
             double s = 0.0;
             for (std::size_t i = 0; i < n; ++i) s += x[i] * y[i];
             g_sink += s;
         }},
        {"max_norm", [](Operands& o) { g_sink += N_VMaxNorm(o.v[0]); },
         [](double* x, double*, double*, const double*, const double*, std::size_t n) {
             double m = 0.0;
             // A NaN element fails the comparison and leaves m as it was.
             for (std::size_t i = 0; i < n; ++i) m = std::fabs(x[i]) > m ? std::fabs(x[i]) : m;
             g_sink += m;
         }},
        {"wrms_norm", [](Operands& o) { g_sink += N_VWrmsNorm(o.v[0], o.v[3]); },
         [](double* x, double*, double*, const double* w, const double*, std::size_t n) {
             double s = 0.0;
             for (std::size_t i = 0; i < n; ++i) s += (x[i] * w[i]) * (x[i] * w[i]);
             // The mean is taken over n before the root; wl2_norm below uses the same sum without
             // this division.
             g_sink += std::sqrt(s / static_cast<double>(n));
         }},
        {"wrms_norm_mask", [](Operands& o) { g_sink += N_VWrmsNormMask(o.v[0], o.v[3], o.v[4]); },
         [](double* x, double*, double*, const double* w, const double* id, std::size_t n) {
             double s = 0.0;
             for (std::size_t i = 0; i < n; ++i) {
                 if (id[i] > 0.0) s += (x[i] * w[i]) * (x[i] * w[i]);
             }
             // The divisor is the full length, not the number of selected elements. At n = 3 the
             // mask is 0, 1, 0, so one term is summed but still divided by 3.
             g_sink += std::sqrt(s / static_cast<double>(n));
         }},
        {"min", [](Operands& o) { g_sink += N_VMin(o.v[0]); },
         [](double* x, double*, double*, const double*, const double*, std::size_t n) {
             // Starting from x[0] requires at least one element; the shortest registered length is
             // 3.
             double m = x[0];
             for (std::size_t i = 1; i < n; ++i) m = x[i] < m ? x[i] : m;
             g_sink += m;
         }},
        {"wl2_norm", [](Operands& o) { g_sink += N_VWL2Norm(o.v[0], o.v[3]); },
         [](double* x, double*, double*, const double* w, const double*, std::size_t n) {
             double s = 0.0;
             for (std::size_t i = 0; i < n; ++i) s += (x[i] * w[i]) * (x[i] * w[i]);
             g_sink += std::sqrt(s);
         }},
        {"l1_norm", [](Operands& o) { g_sink += N_VL1Norm(o.v[0]); },
         [](double* x, double*, double*, const double*, const double*, std::size_t n) {
             double s = 0.0;
             for (std::size_t i = 0; i < n; ++i) s += std::fabs(x[i]);
             g_sink += s;
         }},
        {"compare", [](Operands& o) { N_VCompare(1.25, o.v[0], o.v[2]); },
         [](double* x, double*, double* z, const double*, const double*, std::size_t n) {
             // The threshold falls inside the data range, so both outcomes occur: x starts 1.0,
             // 1.4375, 1.1875, which gives 0, 1, 0.
             for (std::size_t i = 0; i < n; ++i) z[i] = std::fabs(x[i]) >= 1.25 ? 1.0 : 0.0;
         }},
        {"inv_test", [](Operands& o) { g_sink += N_VInvTest(o.v[0], o.v[2]); },
         [](double* x, double*, double* z, const double*, const double*, std::size_t n) {
             bool ok = true;
             for (std::size_t i = 0; i < n; ++i) {
                 if (x[i] == 0.0) {
                     // A zero element leaves z[i] untouched and only clears the flag. The operands
                     // are all at least 1, so the flag stays true here and the test is pure
                     // overhead.
                     ok = false;
                 } else {
                     z[i] = 1.0 / x[i];
                 }
             }
             g_sink += ok;
         }},
        {"constr_mask", [](Operands& o) { g_sink += N_VConstrMask(o.v[4], o.v[0], o.v[2]); },
         [](double* x, double*, double* z, const double*, const double* c, std::size_t n) {
             bool ok = true;
             for (std::size_t i = 0; i < n; ++i) {
                 z[i] = 0.0;
                 // The constraint vector is id, so even elements carry no constraint and stop
                 // here, with z[i] already cleared.
                 if (c[i] == 0.0) continue;
                 const double a = std::fabs(c[i]), p = x[i] * c[i];
                 // A magnitude above 1.5 asks for a strict sign and one above 0.5 allows zero; the
                 // sign of c picks the side. With c = 1 and x positive, p is positive and nothing
                 // is flagged.
                 if ((a > 1.5 && p <= 0.0) || (a > 0.5 && p < 0.0)) {
                     z[i] = 1.0;
                     ok = false;
                 }
             }
             g_sink += ok;
         }},
        {"min_quotient", [](Operands& o) { g_sink += N_VMinQuotient(o.v[0], o.v[1]); },
         [](double* x, double* y, double*, const double*, const double*, std::size_t n) {
             // The large start value is what remains if every denominator is zero and thus
             // skipped.
             double m = 1e300;
             for (std::size_t i = 0; i < n; ++i) {
                 if (y[i] == 0.0) continue;
                 const double q = x[i] / y[i];
                 m = q < m ? q : m;
             }
             g_sink += m;
         }},
        {"linear_combination_3", [](Operands& o) { N_VLinearCombination(3, c3, o.X(), o.v[2]); },
         [](double* x, double* y, double* z, const double* w, const double*, std::size_t n) {
             // The arrays x, y and w stand in for the three vectors of X.
             for (std::size_t i = 0; i < n; ++i) z[i] = c3[0] * x[i] + c3[1] * y[i] + c3[2] * w[i];
         }},
        {"scale_add_multi_3", [](Operands& o) { N_VScaleAddMulti(3, c3, o.v[0], o.Y(), o.Z()); },
         [](double* x, double* y, double* z, const double*, const double*, std::size_t n) {
             // Three passes over one y and one z match the operation count of the call, which goes
             // through three vectors of each.
             for (int k = 0; k < 3; ++k) {
                 for (std::size_t i = 0; i < n; ++i) z[i] = c3[k] * x[i] + y[i];
             }
         }},
        {"dot_prod_multi_3", [](Operands& o) { N_VDotProdMulti(3, o.v[0], o.Y(), sink3); },
         [](double* x, double* y, double* z, const double* w, const double*, std::size_t n) {
             double a = 0.0, b = 0.0, c = 0.0;
             // All three products are formed in a single pass over x, with y, z and w in the place
             // of the three Y vectors.
             for (std::size_t i = 0; i < n; ++i) {
                 a += x[i] * y[i];
                 b += x[i] * z[i];
                 c += x[i] * w[i];
             }
             g_sink += a + b + c;
         }},
        {"linear_sum_vector_array_3",
         [](Operands& o) { N_VLinearSumVectorArray(3, 0.5, o.X(), -0.25, o.Y(), o.Z()); },
         [](double* x, double* y, double* z, const double*, const double*, std::size_t n) {
             for (int k = 0; k < 3; ++k) {
                 for (std::size_t i = 0; i < n; ++i) z[i] = 0.5 * x[i] + -0.25 * y[i];
             }
         }},
        {"wrms_norm_vector_array_3",
         [](Operands& o) { N_VWrmsNormVectorArray(3, o.X(), o.Y(), sink3); },
         [](double* x, double* y, double*, const double*, const double*, std::size_t n) {
             // The call takes Y as the weights, so y plays that part here, and each pass yields
             // one norm.
             for (int k = 0; k < 3; ++k) {
                 double s = 0.0;
                 for (std::size_t i = 0; i < n; ++i) s += (x[i] * y[i]) * (x[i] * y[i]);
                 g_sink += std::sqrt(s / static_cast<double>(n));
             }
         }},
    };
    return table;
}

// Each operation on each vector kind, and its loop, at each length.
void registerOperations() {
    // Registers three benchmarks per operation, each at three lengths. With the argument name
    // appended, a full name reads BM_prod_adapter/n:1000; main builds its prefixes from the same
    // pieces, so the suffixes must agree in both places.
    for (const Operation& op : operations()) {
        for (int kind = 0; kind < 3; ++kind) {
            static const char* const kSuffix[] = {"_adapter", "_serial", "_loop"};
            const std::string name = std::string("BM_") + op.name + kSuffix[kind];
            benchmark::RegisterBenchmark(name.c_str(),
                                         [op, kind](benchmark::State& state) {
                                             const auto n =
                                                 static_cast<sunindextype>(state.range(0));
                                             // Only kind 0 uses the library's vector. The plain
                                             // loop runs on the storage of serial vectors, so it
                                             // sees the same values. Setup stays outside the timed
                                             // loop.
                                             Operands o(kind == 0, n);
                                             std::vector<double*> d;
                                             for (N_Vector u : o.v)
                                                 d.push_back(N_VGetArrayPointer(u));
                                             const auto count = static_cast<std::size_t>(n);
                                             for (auto _ : state) {
                                                 if (kind == 2) {
                                                     op.loop(d[0], d[1], d[2], d[3], d[4], count);
                                                 } else {
                                                     op.call(o);
                                                 }
                                                 // Makes the compiler assume that memory is read and
                                                 // changed here, so stores to z cannot be dropped or
                                                 // merged across iterations.
                                                 benchmark::ClobberMemory();
                                             }
                                             benchmark::DoNotOptimize(g_sink);
                                         })
                ->ArgName("n")
                ->Arg(3)
                ->Arg(1000)
                ->Arg(100000);
        }
    }
}

// --- a whole solve -------------------------------------------------------------

int robertson(realtype, N_Vector y, N_Vector ydot, void*) {
    const double* v = N_VGetArrayPointer(y);
    double* d = N_VGetArrayPointer(ydot);
    d[0] = -0.04 * v[0] + 1.0e4 * v[1] * v[2];
    d[2] = 3.0e7 * v[1] * v[1];
    // Derived from the other two, so it must come last. The three derivatives sum to zero, which
    // conserves the total: at the start (1, 0, 0) they are -0.04, 0.04 and 0.
    d[1] = -d[0] - d[2];
    return 0;
}

// Entry (i, j) is the derivative of component i of robertson with respect to y[j], so the two
// functions must change together. As a check, each column sums to zero, because the derivatives
// do.
int robertsonJacobian(realtype, N_Vector y, N_Vector, SUNMatrix J, void*, N_Vector, N_Vector,
                      N_Vector) {
    const double* v = N_VGetArrayPointer(y);
    SM_ELEMENT_D(J, 0, 0) = -0.04;
    SM_ELEMENT_D(J, 0, 1) = 1.0e4 * v[2];
    SM_ELEMENT_D(J, 0, 2) = 1.0e4 * v[1];
    SM_ELEMENT_D(J, 1, 0) = 0.04;
    SM_ELEMENT_D(J, 1, 1) = -1.0e4 * v[2] - 6.0e7 * v[1];
    SM_ELEMENT_D(J, 1, 2) = -1.0e4 * v[1];
    SM_ELEMENT_D(J, 2, 0) = 0.0;
    SM_ELEMENT_D(J, 2, 1) = 6.0e7 * v[1];
    SM_ELEMENT_D(J, 2, 2) = 0.0;
    return 0;
}

void BM_robertson(benchmark::State& state, bool adapter) {
    long steps = 0;
    for (auto _ : state) {
        SUNContext ctx = context();
        // The integrator clones its work vectors from y, so this choice decides which vector kind
        // the whole solve runs on.
        auto make = [&] { return adapter ? N_VNew_SimulationBase(3, ctx) : N_VNew_Serial(3, ctx); };
        N_Vector y = make();
        N_Vector tolerances = make();
        double* yd = N_VGetArrayPointer(y);
        yd[0] = 1.0;
        yd[1] = 0.0;
        yd[2] = 0.0;
        double* td = N_VGetArrayPointer(tolerances);
        // Absolute tolerances per component. The second one stays far smaller than the first
        // throughout the solve and needs a much tighter bound.
        td[0] = 1.0e-8;
        td[1] = 1.0e-14;
        td[2] = 1.0e-6;
        void* mem = CVodeCreate(CV_BDF, ctx);
        CVodeInit(mem, robertson, 0.0, y);
        CVodeSVtolerances(mem, 1.0e-4, tolerances);
        SUNMatrix A = SUNDenseMatrix(3, 3, ctx);
        SUNLinearSolver LS = SUNLinSol_Dense(y, A, ctx);
        CVodeSetLinearSolver(mem, LS, A);
        // Has to follow CVodeSetLinearSolver, which sets up the interface that holds the Jacobian
        // function. Without it CVODE would approximate the dense Jacobian by difference quotients,
        // adding calls to robertson.
        CVodeSetJacFn(mem, robertsonJacobian);
        double t = 0.0;
        // Twelve output times, 0.4, 4, 40 and so on up to 4e10 inclusive. Each call carries on
        // from the internal state of the previous one and writes the solution at tout into y.
        for (double tout = 0.4; tout <= 4.0e10; tout *= 10.0) CVode(mem, tout, y, &t, CV_NORMAL);
        long n = 0;
        CVodeGetNumSteps(mem, &n);
        steps = n;
        // CVodeFree releases only the integrator's own memory. The linear solver, matrix and both
        // vectors still belong to this function and are destroyed separately, after the integrator
        // that refers to them.
        CVodeFree(&mem);
        SUNLinSolFree(LS);
        SUNMatDestroy(A);
        N_VDestroy(y);
        N_VDestroy(tolerances);
    }
    // Reports the steps of the last iteration, so the two variants can be compared for equal work
    // as well as time.
    state.counters["steps"] = static_cast<double>(steps);
}
// The function never reads the argument 3; it gives the name its n: part,
// BM_robertson/adapter/n:3, which the ratio pair in main matches.
BENCHMARK_CAPTURE(BM_robertson, adapter, true)->ArgName("n")->Arg(3);
BENCHMARK_CAPTURE(BM_robertson, serial, false)->ArgName("n")->Arg(3);

}  // namespace

int main(int argc, char** argv) {
    // The table's benchmarks exist only after this call, so it comes before the run.
    registerOperations();
    std::vector<simulation_base::bench::RatioPair> pairs;
    // The pairs are made from pointers into these strings, so the list is filled completely before
    // the first c_str() is taken; adding a name later could move the strings.
    static std::vector<std::string> names;
    names.reserve(4 * operations().size());
    for (const Operation& op : operations()) {
        names.push_back(std::string("BM_") + op.name + "_adapter/n:");
        names.push_back(std::string("BM_") + op.name + "_serial/n:");
        names.push_back(std::string("BM_") + op.name + "_loop/n:");
    }
    // Names come in threes, in the order adapter, serial, loop. Each group gives two ratios with
    // the adapter first: against the serial vector and against the plain loop.
    for (std::size_t i = 0; i < names.size(); i += 3) {
        pairs.emplace_back(names[i].c_str(), names[i + 1].c_str());
        pairs.emplace_back(names[i].c_str(), names[i + 2].c_str());
    }
    pairs.emplace_back("BM_robertson/adapter/n:", "BM_robertson/serial/n:");
    return simulation_base::bench::runWithRatios(argc, argv, std::move(pairs));
}
