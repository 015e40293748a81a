// SPDX-License-Identifier: Apache-2.0
#include "peers_eigen.hpp"

#include <Eigen/Core>

namespace eigen_peer {

namespace {
using Array = Eigen::Map<Eigen::ArrayXd>;
using ConstArray = Eigen::Map<const Eigen::ArrayXd>;
using Vector = Eigen::Map<Eigen::VectorXd>;
using ConstVector = Eigen::Map<const Eigen::VectorXd>;
// Eigen's index type is signed, hence the explicit conversion from std::size_t.
Eigen::Index len(std::size_t n) { return static_cast<Eigen::Index>(n); }
}  // namespace

void div(const double* x, double* y, std::size_t n) {
    // The maps view the caller's memory without copying. Array types make the division
    // elementwise, and since y[i] is read only to produce y[i], no temporary is needed.
    Array(y, len(n)) = ConstArray(x, len(n)) / Array(y, len(n));
}
void inv(double* x, std::size_t n) { Array(x, len(n)) = Array(x, len(n)).inverse(); }
void pow(double* x, std::size_t n, double p) { Array(x, len(n)) = Array(x, len(n)).pow(p); }
void abs(double* x, std::size_t n) { Array(x, len(n)) = Array(x, len(n)).abs(); }
void max(const double* x, double* y, std::size_t n) {
    Array(y, len(n)) = ConstArray(x, len(n)).max(Array(y, len(n)));
}
void axpy(double a, const double* x, double* y, std::size_t n) {
    // Vector maps serve here and below because dot and the norms are linear-algebra operations in
    // Eigen, not array ones.
    Vector(y, len(n)) += a * ConstVector(x, len(n));
}
double dot(const double* x, const double* y, std::size_t n) {
    return ConstVector(x, len(n)).dot(ConstVector(y, len(n)));
}
// norm() squares without rescaling, so an entry near 1e200 overflows to infinity.
double nrm2(const double* x, std::size_t n) { return ConstVector(x, len(n)).norm(); }
double nrminf(const double* x, std::size_t n) {
    return ConstVector(x, len(n)).lpNorm<Eigen::Infinity>();
}

}  // namespace eigen_peer
