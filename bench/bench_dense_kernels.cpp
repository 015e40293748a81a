// SPDX-License-Identifier: Apache-2.0
// The nine dense kernels against their peers and the machine's limits, all in
// one run and on the same data.
//
// For every kernel and n = 1000 (in L1 cache), 100000 (L2/L3) and 10^7
// (memory) this runs:
//   library   the exported kernel, through the path the dispatch table chose;
//   portable  the path every CPU runs (SSE2 on x86-64), and on x86-64 avx2
//             and avx512 where the CPU has them, to show what each buys;
//   eigen     Eigen 3 at -O3 -march=native, when installed;
//   openblas  single-threaded OpenBLAS (axpy, dot, nrm2, idamax), when installed;
// and, first, the machine's limits: a STREAM-like copy, in-place scale and
// triad and a read-only sum for memory bandwidth, a vector divide loop for divide
// throughput and a dependent add chain for add latency (machine_limits.cpp).
//
// Each run reports, as counters: ns per element, GB/s (the kernel's reads and
// writes per element over its time), and for the library's kernels the ratio
// to the best peer (vs_peer) and to the limit (vs_limit). A kernel's limit is
// the slower of its bandwidth floor (its bytes per element at the bandwidth of
// the limit loop with the same traffic, measured at the same n: the in-place
// scale a[i] = s a[i] for the kernels that overwrite their one operand, the
// triad a[i] = a[i] + s b[i] for those with two, the read-only sum for the
// reductions; the copy is reported for reference) and its compute floor: divide
// throughput for dvdiv and dvinv, one add latency per element for dvdot and
// dvnrm2, and a plain loop calling pow for dvpow. Each kernel's limit loops
// run again right before the kernel (<kernel>/limit_<loop>/<n>), and those
// runs are the ones its ratio uses: bandwidth and clock rate on a shared
// machine drift within a run. The ratios and the table printed at the end use
// the best run of each benchmark so far (--benchmark_repetitions=3 gives each
// figure three chances).
//
// The kernels and what bounds each come from their rows (kKernelRows,
// tests/support/kernel_rows.hpp), which the tests and the fuzz target run
// too: a kernel with a row is benchmarked on every path and through its entry
// point; its peers are listed here (kPeers).
//
// The element-wise kernels run in place, over and over, on data that stays
// ordinary: y = x / y and x = 1 / x alternate between two values, dvpow
// alternates p = 0.75 and p = 4/3, dvaxpy adds 1e-3 x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel_rows.hpp"
#include "kernels/paths.hpp"
#include "machine_limits.hpp"
#include "simulation_base/dense_kernels.hpp"

#ifdef SIMULATION_BASE_BENCH_HAVE_EIGEN
#include "peers_eigen.hpp"
#endif
#ifdef SIMULATION_BASE_BENCH_HAVE_OPENBLAS
#include <cblas.h>
#endif

namespace {

using simulation_base::FixedVector;
using Vec = FixedVector<double>;
namespace kernels = simulation_base::kernels;
using simulation_base::testing::Bound;
using simulation_base::testing::KernelRow;
using simulation_base::testing::kKernelRows;
using simulation_base::testing::Shape;

const std::size_t kSizes[] = {1000, 100000, 10000000};

// --- Results of this run, for the ratios. ---

std::map<std::string, double>& nsPerElement() {
    static std::map<std::string, double> results;
    return results;
}

std::string key(const std::string& kernel, const std::string& variant, std::size_t n) {
    return kernel + "/" + variant + "/" + std::to_string(n);
}

double result(const std::string& k) {
    const auto found = nsPerElement().find(k);
    return found == nsPerElement().end() ? 0.0 : found->second;
}

// Times the benchmark loop itself and records ns per element and GB/s.
template <class Body>
double timed(benchmark::State& state, const std::string& k, std::size_t n, double bytes,
             Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();  // the stores of one pass happen before the next
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    const double perElement =
        elapsed.count() / (static_cast<double>(state.iterations()) * static_cast<double>(n));
    double& best = nsPerElement()[k];  // the best run counts: the machine is shared
    if (best == 0 || perElement < best) best = perElement;
    state.counters["ns_per_elem"] = perElement;
    if (bytes > 0) state.counters["GBps"] = bytes / perElement;
    return perElement;
}

// --- Operands: random ordinary values, the same for every variant. ---

struct Operands {
    explicit Operands(std::size_t count) : n(count), x(count), y(count), positive(count) {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> magnitude(0.5, 2.0);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = (rng() & 1) ? magnitude(rng) : -magnitude(rng);
            y[i] = (rng() & 1) ? magnitude(rng) : -magnitude(rng);
            positive[i] = magnitude(rng);
        }
    }
    std::size_t n;
    Vec x, y, positive;
};

// One size at a time: the benchmarks of a size run together.
const Operands& operands(std::size_t n) {
    static std::unique_ptr<Operands> cached;
    if (!cached || cached->n != n) {
        cached.reset();
        cached = std::make_unique<Operands>(n);
    }
    return *cached;
}

// --- Kernels and their limits. ---

enum class Bandwidth { copy, scale, triad, read };
enum class Compute { none, divide, add, pow };

// One row of kKernelRows with what its floor is made of: the bytes it reads
// and writes per element and the bandwidth loop that moves as many, from its
// operands, and the compute limit of its row's bound.
struct Kernel {
    const KernelRow* row;
    const char* name;
    double bytes;  // reads and writes per element
    Bandwidth bandwidth;
    Compute compute;
};

Kernel kernelOf(const KernelRow& row) {
    Kernel k{&row, row.name, 24, Bandwidth::triad, Compute::none};
    if (row.shape == Shape::inPlace) {
        k.bytes = 16;
        k.bandwidth = Bandwidth::scale;
    } else if (row.shape == Shape::reduction) {
        k.bytes = row.readsY ? 16 : 8;
        k.bandwidth = Bandwidth::read;
    }
    switch (row.bound) {
        case Bound::memory:
            break;
        case Bound::divider:
            k.compute = Compute::divide;
            break;
        case Bound::addLatency:
            k.compute = Compute::add;
            break;
        case Bound::pow:
            k.compute = Compute::pow;
            break;
    }
    return k;
}

const std::vector<Kernel> kKernels = [] {
    std::vector<Kernel> all;
    for (const KernelRow& row : kKernelRows) all.push_back(kernelOf(row));
    return all;
}();

const char* bandwidthName(Bandwidth b) {
    switch (b) {
        case Bandwidth::copy:
            return "copy";
        case Bandwidth::scale:
            return "scale";
        case Bandwidth::triad:
            return "triad";
        case Bandwidth::read:
            break;
    }
    return "read";
}
double bandwidthBytes(Bandwidth b) {
    return b == Bandwidth::triad ? 24 : b == Bandwidth::read ? 8 : 16;
}

// The kernel's floor in ns per element at size n, from this run's limits.
double limitNs(const Kernel& k, std::size_t n) {
    double bandwidthNs = result(key(k.name, "limit", n));  // measured just before the kernel
    if (bandwidthNs == 0) bandwidthNs = result(key("limit", bandwidthName(k.bandwidth), n));
    bandwidthNs = bandwidthNs / bandwidthBytes(k.bandwidth) * k.bytes;
    double computeNs = result(key(k.name, "limit_compute", n));  // also just before it
    if (computeNs == 0 && k.compute == Compute::divide) {
        computeNs = result(key("limit", "divide", 0));
    }
    if (computeNs == 0 && k.compute == Compute::add) computeNs = result(key("limit", "add", 0));
    if (k.compute == Compute::pow) computeNs = result(key("dvpow", "plain", n));
    return std::max(bandwidthNs, computeNs);
}

double bestPeerNs(const Kernel& k, std::size_t n, std::string* name) {
    double best = 0.0;
    for (const char* peer : {"eigen", "openblas"}) {
        const double ns = result(key(k.name, peer, n));
        if (ns > 0 && (best == 0 || ns < best)) {
            best = ns;
            if (name != nullptr) *name = peer;
        }
    }
    return best;
}

// --- One benchmark per kernel and variant. ---

// A variant's call in the rows' shape (kernel_rows.hpp): a, the operand
// read, the operand written, the length; a reduction returns its value.
using Raw = double (*)(double a, const double* x, double* y, std::size_t n);

// Runs `call` on the benchmark's operands: the written operand is y, or x
// for a kernel of one operand; pow gets positive bases and alternates
// p = 0.75 and p = 4/3, the others get a = 1e-3. Every variant of a kernel
// runs the same loop, with no choice made inside it.
template <class Call>
void runKernel(benchmark::State& state, const Kernel& k, const std::string& variant, std::size_t n,
               bool ours, Vec& x, Vec& y, Call call) {
    double* xp = x.data();
    double* written = k.row->shape == Shape::inPlace ? xp : y.data();
    const std::string k_ = key(k.name, variant, n);
    double ns = 0.0;
    if (k.compute == Compute::pow) {
        bool flip = false;
        ns = timed(state, k_, n, k.bytes, [&] {
            benchmark::DoNotOptimize(call((flip = !flip) ? 0.75 : 4.0 / 3.0, xp, written, n));
        });
    } else {
        ns = timed(state, k_, n, k.bytes,
                   [&] { benchmark::DoNotOptimize(call(1e-3, xp, written, n)); });
    }
    if (!ours) return;
    const double peer = bestPeerNs(k, n, nullptr);
    if (peer > 0) state.counters["vs_peer"] = ns / peer;
    const double limit = limitNs(k, n);
    if (limit > 0) state.counters["vs_limit"] = ns / limit;
}

template <class Call>
void runOnOperands(benchmark::State& state, const Kernel& k, const std::string& variant,
                   std::size_t n, bool ours, Call call) {
    const Operands& data = operands(n);
    Vec x = k.compute == Compute::pow ? data.positive : data.x;
    Vec y = data.y;
    runKernel(state, k, variant, n, ours, x, y, call);
}

// One path of src/kernels/paths.hpp, through the kernel's row (dvpow, dvdot
// and dvnrm2 have one version for every path, and no path variants).
void runPath(benchmark::State& state, const Kernel& k, const kernels::Path& path, std::size_t n) {
    const KernelRow& row = *k.row;
    runOnOperands(state, k, path.name, n, true,
                  [&](double a, const double* x, double* y, std::size_t m) {
                      return row.path(path, a, x, y, m);
                  });
}

// The library's exported kernels, on the benchmark's own vectors.
void runLibrary(benchmark::State& state, const Kernel& k, std::size_t n) {
    const Operands& data = operands(n);
    Vec x = k.compute == Compute::pow ? data.positive : data.x;
    Vec y = data.y;
    Vec& written = k.row->shape == Shape::inPlace ? x : y;
    const KernelRow& row = *k.row;
    runKernel(
        state, k, "library", n, true, x, y,
        [&](double a, const double*, double*, std::size_t) { return row.entry(a, x, written); });
}

// The peers, each for the kernels it has, in the rows' shape.
struct Peer {
    const char* kernel;
    const char* name;
    Raw call;
};

#ifdef SIMULATION_BASE_BENCH_HAVE_OPENBLAS
blasint blasLength(std::size_t n) { return static_cast<blasint>(n); }
#endif

const Peer kPeers[] = {
#ifdef SIMULATION_BASE_BENCH_HAVE_EIGEN
    {"dvdiv", "eigen",
     [](double, const double* x, double* y, std::size_t n) {
         return eigen_peer::div(x, y, n), 0.0;
     }},
    {"dvinv", "eigen",
     [](double, const double*, double* y, std::size_t n) { return eigen_peer::inv(y, n), 0.0; }},
    {"dvpow", "eigen",
     [](double p, const double*, double* y, std::size_t n) {
         return eigen_peer::pow(y, n, p), 0.0;
     }},
    {"dvabs", "eigen",
     [](double, const double*, double* y, std::size_t n) { return eigen_peer::abs(y, n), 0.0; }},
    {"dvmax", "eigen",
     [](double, const double* x, double* y, std::size_t n) {
         return eigen_peer::max(x, y, n), 0.0;
     }},
    {"dvaxpy", "eigen",
     [](double a, const double* x, double* y, std::size_t n) {
         return eigen_peer::axpy(a, x, y, n), 0.0;
     }},
    {"dvdot", "eigen",
     [](double, const double* x, double* y, std::size_t n) { return eigen_peer::dot(x, y, n); }},
    {"dvnrm2", "eigen",
     [](double, const double* x, double*, std::size_t n) { return eigen_peer::nrm2(x, n); }},
    {"dvnrminf", "eigen",
     [](double, const double* x, double*, std::size_t n) { return eigen_peer::nrminf(x, n); }},
#endif
#ifdef SIMULATION_BASE_BENCH_HAVE_OPENBLAS
    {"dvaxpy", "openblas",
     [](double a, const double* x, double* y, std::size_t n) {
         return cblas_daxpy(blasLength(n), a, x, 1, y, 1), 0.0;
     }},
    {"dvdot", "openblas",
     [](double, const double* x, double* y, std::size_t n) {
         return cblas_ddot(blasLength(n), x, 1, y, 1);
     }},
    {"dvnrm2", "openblas",
     [](double, const double* x, double*, std::size_t n) {
         return cblas_dnrm2(blasLength(n), x, 1);
     }},
    {"dvnrminf", "openblas",
     [](double, const double* x, double*, std::size_t n) {
         return std::fabs(x[cblas_idamax(blasLength(n), x, 1)]);
     }},
#endif
    // A plain loop calling pow: the floor of dvpow.
    {"dvpow", "plain",
     [](double p, const double*, double* y, std::size_t n) {
         for (std::size_t i = 0; i < n; ++i) y[i] = std::pow(y[i], p);
         return 0.0;
     }},
};

// --- Limits. ---

// One bandwidth loop at size n, recorded under `k`. Each works on fresh
// copies of the operands, allocated as the kernels' are, so that the arrays
// sit at the same relative addresses.
void runBandwidthLimit(benchmark::State& state, Bandwidth b, std::size_t n, const std::string& k) {
    Vec a = operands(n).x;
    Vec c = operands(n).y;
    const double bytes = bandwidthBytes(b);
    switch (b) {
        case Bandwidth::copy:
            timed(state, k, n, bytes, [&] { machine_limits::copy(a.data(), c.data(), n); });
            break;
        case Bandwidth::scale:
            timed(state, k, n, bytes, [&] { machine_limits::scale(a.data(), 1.0, n); });
            break;
        case Bandwidth::triad:
            timed(state, k, n, bytes, [&] { machine_limits::triad(c.data(), a.data(), 1e-3, n); });
            break;
        case Bandwidth::read:
            timed(state, k, n, bytes,
                  [&] { benchmark::DoNotOptimize(machine_limits::read(a.data(), n)); });
            break;
    }
}

void registerLimits(std::size_t n) {
    for (Bandwidth b : {Bandwidth::copy, Bandwidth::scale, Bandwidth::triad, Bandwidth::read}) {
        const std::string name = std::string("limit/") + bandwidthName(b) + "/" + std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(), [b, n](benchmark::State& state) {
            runBandwidthLimit(state, b, n, key("limit", bandwidthName(b), n));
        });
    }
}

// 8 chains of kRounds divides of `lanes` elements; recorded under `k` as the
// best of the widths measured so far, the faster width being the limit.
void runDivideLimit(benchmark::State& state, int lanes, const std::string& k) {
    constexpr std::size_t kRounds = 1000;
    const std::size_t elements = kRounds * 8 * static_cast<std::size_t>(lanes);
    const double ns = timed(state, k + "/" + std::to_string(lanes), elements, 0, [&] {
        benchmark::DoNotOptimize(machine_limits::divides(kRounds, lanes));
    });
    double& best = nsPerElement()[k];
    if (best == 0 || ns < best) best = ns;
}

void runAddLimit(benchmark::State& state, const std::string& k) {
    constexpr std::size_t kAdds = 100000;
    timed(state, k, kAdds, 0,
          [&] { benchmark::DoNotOptimize(machine_limits::addChain(kAdds, 1e-300)); });
}

void registerComputeLimits(const std::string& prefix, const std::string& suffix,
                           const std::string& k, Compute compute) {
    if (compute == Compute::divide) {
        for (int lanes : {2, 4, 8}) {
            if (lanes > machine_limits::kWidestDivideLanes) continue;
            const std::string name =
                prefix + "divide_" + std::to_string(64 * lanes) + "bit" + suffix;
            benchmark::RegisterBenchmark(name.c_str(), [lanes, k](benchmark::State& state) {
                runDivideLimit(state, lanes, k);
            });
        }
    }
    if (compute == Compute::add) {
        benchmark::RegisterBenchmark((prefix + "add_latency" + suffix).c_str(),
                                     [k](benchmark::State& state) { runAddLimit(state, k); });
    }
}

void registerKernels(std::size_t n) {
    for (const Kernel& kernel : kKernels) {
        const Kernel* k = &kernel;
        const std::string prefix = std::string(k->name) + "/";
        const std::string size = "/" + std::to_string(n);
        // The kernel's bandwidth loop again, right before it: memory bandwidth
        // on a shared machine drifts within a run.
        benchmark::RegisterBenchmark(
            (prefix + "limit_" + bandwidthName(k->bandwidth) + size).c_str(),
            [k, n](benchmark::State& state) {
                runBandwidthLimit(state, k->bandwidth, n, key(k->name, "limit", n));
            });
        registerComputeLimits(prefix + "limit_", size, key(k->name, "limit_compute", n),
                              k->compute);
        for (const Peer& peer : kPeers) {
            if (std::string(peer.kernel) != k->name) continue;
            const Raw call = peer.call;
            const std::string name = peer.name;
            benchmark::RegisterBenchmark((prefix + name + size).c_str(),
                                         [k, n, name, call](benchmark::State& state) {
                                             runOnOperands(state, *k, name, n, false, call);
                                         });
        }
        if (k->row->perPath) {
            for (const kernels::Path& path : kernels::kPaths) {
                if (!path.available()) continue;
                const kernels::Path* p = &path;
                benchmark::RegisterBenchmark(
                    (prefix + path.name + size).c_str(),
                    [k, n, p](benchmark::State& state) { runPath(state, *k, *p, n); });
            }
        }
        benchmark::RegisterBenchmark((prefix + "library" + size).c_str(),
                                     [k, n](benchmark::State& state) { runLibrary(state, *k, n); });
    }
}

void printTable() {
    std::printf("\n%-9s %9s %9s %7s %-16s %9s %9s %9s %9s\n", "kernel", "n", "ns/elem", "GB/s",
                "best peer", "vs_peer", "limit ns", "vs_limit", "port/avx2");
    for (std::size_t n : kSizes) {
        for (const Kernel& k : kKernels) {
            const double ns = result(key(k.name, "library", n));
            if (ns == 0) continue;
            std::string peerName = "-";
            const double peer = bestPeerNs(k, n, &peerName);
            const double limit = limitNs(k, n);
            const double sse2 = result(key(k.name, "portable", n));
            const double avx2 = result(key(k.name, "avx2", n));
            std::printf("%-9s %9zu %9.4f %7.2f %-8s%8.4f %9.3f %9.4f %9.3f %9.3f\n", k.name, n, ns,
                        k.bytes / ns, peerName.c_str(), peer, peer > 0 ? ns / peer : 0.0, limit,
                        limit > 0 ? ns / limit : 0.0, (sse2 > 0 && avx2 > 0) ? sse2 / avx2 : 0.0);
        }
    }
    std::printf("limits: divide %.4f ns/elem, add latency %.4f ns\n",
                result(key("limit", "divide", 0)), result(key("limit", "add", 0)));
    for (std::size_t n : kSizes) {
        std::printf("bandwidth at n = %zu: copy %.1f, scale %.1f, triad %.1f, read %.1f GB/s\n", n,
                    16 / result(key("limit", "copy", n)), 16 / result(key("limit", "scale", n)),
                    24 / result(key("limit", "triad", n)), 8 / result(key("limit", "read", n)));
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIMULATION_BASE_BENCH_HAVE_OPENBLAS
    openblas_set_num_threads(1);
#endif
    registerComputeLimits("limit/", "", key("limit", "divide", 0), Compute::divide);
    registerComputeLimits("limit/", "", key("limit", "add", 0), Compute::add);
    for (std::size_t n : kSizes) {
        registerLimits(n);
        registerKernels(n);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
