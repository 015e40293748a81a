// SPDX-License-Identifier: Apache-2.0
// Eigen 3 doing the kernels' work on the same arrays, compiled at -O3
// -march=native as a user of Eigen would build it.
#ifndef SIMULATION_BASE_BENCH_PEERS_EIGEN_HPP
#define SIMULATION_BASE_BENCH_PEERS_EIGEN_HPP

#include <cstddef>

namespace eigen_peer {

void div(const double* x, double* y, std::size_t n);  // y = x ./ y
void inv(double* x, std::size_t n);                   // x = 1 ./ x
void pow(double* x, std::size_t n, double p);         // x = x .^ p
void abs(double* x, std::size_t n);                   // x = |x|
void max(const double* x, double* y, std::size_t n);  // y = max(x, y)
void axpy(double a, const double* x, double* y, std::size_t n);
double dot(const double* x, const double* y, std::size_t n);
double nrm2(const double* x, std::size_t n);
double nrminf(const double* x, std::size_t n);

}  // namespace eigen_peer

#endif  // SIMULATION_BASE_BENCH_PEERS_EIGEN_HPP
