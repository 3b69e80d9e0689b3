#pragma once
// 1-D operators on arbitrary point sets of the reference interval: Lagrange (finite-difference)
// weights by Fornberg's recurrence, interpolation/derivative matrices between point sets, and
// the complete 1-D GLL operator set of one polynomial order. Matrices are column-major.
#include <cstdint>

namespace vork {

/// c(j, k), j = 0..n, k = 0..m, leading dimension n + 1: the k-th derivative at xx of the
/// Lagrange polynomial through the nodes x[0..n] that is 1 at x[j]. Writes all (n+1)(m+1) values.
void fd_weights_full(double xx, const double* x, int32_t n, int32_t m, double* c);

/// jh (n x m, leading dimension n): derivative of order ider at z[i] of the Lagrange polynomial
/// of source point w[j]; jht (m x n, leading dimension m) its transpose.
void build_interp_matrix(double* jh, double* jht, const double* z, const double* w, int32_t n,
                         int32_t m, int32_t ider);

/// The 1-D GLL operators of order n (n + 1 points). Shapes, all column-major:
///   z, b (n+1): GLL points and weights;  d (n+1 x n+1): derivative matrix;
///   a (n+1 x n+1): stiffness a(j, i) = sum_k d(k, i) (d(k, j) b(k));  c: c(j, i) = d(j, i) b(j);
///   jint, dint (n+1 x n-1): value and derivative at z(i) of the Lagrange polynomial through
///     the interior points z(1..n-1) belonging to interior point j (column j - 1);
///   zg, bg (n-1): Gauss-Legendre points and weights;
///   jg, dg (n-1 x n+1): value and derivative at zg(i) of the GLL Lagrange polynomial of z(j);
///   w: work space of at least 2 (n + 1) values.
/// With n = 1 only z, b and d are written.
void semhat(double* a, double* b, double* c, double* d, double* z, double* dint, double* jint,
            double* bg, double* zg, double* dg, double* jg, int32_t n, double* w);

}  // namespace vork
