// SPDX-License-Identifier: Apache-2.0
// The machine's limits for the dense kernels, measured in the same run as the
// kernels: memory bandwidth (a STREAM-like copy and triad, and a read-only
// sum), vector divide throughput and the latency of one floating-point add.
// Compiled with -march=native: these are the machine's figures, not the
// baseline target's.
#ifndef SIMULATION_BASE_BENCH_MACHINE_LIMITS_HPP
#define SIMULATION_BASE_BENCH_MACHINE_LIMITS_HPP

#include <cstddef>

namespace machine_limits {

// b[i] = a[i]: 16 bytes per element.
void copy(const double* a, double* b, std::size_t n);
// a[i] = s * a[i], in place: 16 bytes per element, the traffic of the
// kernels with one operand that they overwrite.
void scale(double* a, double s, std::size_t n);
// a[i] = a[i] + s * b[i]: 24 bytes per element. The triad in the form of the
// kernels with two operands (two arrays, one of them written in place), so
// that its footprint in each cache level is theirs.
void triad(double* a, const double* b, double s, std::size_t n);
// The sum of a[i] with many independent accumulators: 8 bytes per element.
double read(const double* a, std::size_t n);
// 8 independent chains of `rounds` vector divides each, of `lanes` doubles
// per vector: 2 (128 bits), 4 (256 bits, or 128 without AVX) or 8 (512 bits,
// up to kWidestDivideLanes); returns a value that depends on every divide.
double divides(std::size_t rounds, int lanes);
// The widest vector that divides() divides on this machine: 8 with AVX-512F,
// 4 otherwise (the 4-lane chains fall back to 128 bits without AVX).
extern const int kWidestDivideLanes;
// s = s + c, `count` times in a dependent chain; returns s.
double addChain(std::size_t count, double c);

}  // namespace machine_limits

#endif  // SIMULATION_BASE_BENCH_MACHINE_LIMITS_HPP
