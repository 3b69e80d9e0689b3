#pragma once
// Gauss-Jacobi quadrature library on [-1, 1]: points and weights of Gauss-Jacobi,
// Gauss-Lobatto-Jacobi, Gauss-Legendre and Gauss-Lobatto-Legendre (GLL) rules, Jacobi and
// Legendre polynomials, Lagrange interpolant values and the 1-D derivative and interpolation
// matrices built on them. Pure functions, no state.
//
// Point arrays hold np values from position 0; matrices are column-major with the given leading
// dimension: entry (i, j) of a matrix with leading dimension nd is at i + nd * j. A derivative or
// interpolation matrix has one row per target point and one column per source point; every
// matrix routine also fills the transpose.
//
// The bounded entries (zwgj, zwglj, hgj, hglj, dgj, dglj, dgljgj, and dgll) take at most
// speclib_max_points points and work in fixed local arrays; the "d" / "_unbounded" routines
// have no limit and work on the caller's arrays.
#include <cstdint>

namespace vork {

/// Largest point count of the bounded entries.
inline constexpr int32_t speclib_max_points = 84;

// ---- Points and weights (z and w receive np values, ascending z) ----

/// GLL points and weights: zwglj with alpha = beta = 0.
void zwgll(double* z, double* w, int32_t np);
/// Gauss-Legendre points and weights: zwgj with alpha = beta = 0.
void zw_gauss_legendre(double* z, double* w, int32_t np);
/// Gauss-Jacobi points and weights, at most 84 points.
void zwgj(double* z, double* w, int32_t np, double alpha, double beta);
/// Gauss-Jacobi points (zeros of P_np) and weights, np >= 1.
void zwgjd(double* z, double* w, int32_t np, double alpha, double beta);
/// Gauss-Lobatto-Jacobi points and weights, at most 84 points.
void zwglj(double* z, double* w, int32_t np, double alpha, double beta);
/// Gauss-Lobatto-Jacobi points (-1, zeros of P'_(np-1), +1) and weights, np >= 2.
void zwgljd(double* z, double* w, int32_t np, double alpha, double beta);

// ---- Polynomials and the pieces of the weight formulas ----

/// P_n(x) and P'_n(x); for n >= 2 also degrees n-1 and n-2 (left unwritten for n < 2).
void jacobi_eval(double& poly, double& pder, double& polym1, double& pderm1, double& polym2,
                 double& pderm2, int32_t n, double alpha, double beta, double x);
/// The np zeros of P_np in ascending order (Newton with deflation).
void jacobi_zeros(double* x, int32_t np, double alpha, double beta);
/// Normalisation constant of the Gauss-Jacobi weights.
double jacobi_norm(int32_t n, double alpha, double beta);
/// Gamma(x) at eleven tabulated arguments; 1 for any other argument.
double gamma_tab(double x);
/// Integral factor of the Lobatto weight at -1.
double end_weight_left(int32_t n, double alpha, double beta);
/// Integral factor of the Lobatto weight at +1.
double end_weight_right(int32_t n, double alpha, double beta);
/// L_n(z).
double legendre_value(double z, int32_t n);
/// L'_n(z).
double legendre_deriv(double z, int32_t n);
/// L[0..n] = L_0(x) .. L_n(x).
void legendre_poly(double* L, double x, int32_t n);

// ---- Values of one Lagrange interpolant (i: position of its own point, from 0) ----

double lagrange_gl(int32_t i, double z, const double* zgl, int32_t np);
double lagrange_gll(int32_t i, double z, const double* zgll, int32_t nz);
double hgj(int32_t i, double z, const double* zgj, int32_t np, double alpha, double beta);
double hgj_unbounded(int32_t i, double z, const double* zgj, int32_t np, double alpha, double beta);
double hglj(int32_t i, double z, const double* zglj, int32_t np, double alpha, double beta);
double hglj_unbounded(int32_t i, double z, const double* zglj, int32_t np, double alpha,
                      double beta);

// ---- Derivative matrices: d(i, j) = derivative at target i of the interpolant of source j ----

/// On nz GLL points; d and dt have leading dimension nd.
void dgll(double* d, double* dt, const double* z, int32_t nz, int32_t nd);
/// On np Gauss-Jacobi points (bounded / unbounded); leading dimension nd.
void dgj(double* d, double* dt, const double* z, int32_t np, int32_t nd, double alpha, double beta);
void dgjd(double* d, double* dt, const double* z, int32_t np, int32_t nd, double alpha,
          double beta);
/// On np Gauss-Lobatto-Jacobi points (bounded / unbounded); leading dimension nd.
void dglj(double* d, double* dt, const double* z, int32_t np, int32_t nd, double alpha,
          double beta);
void dgljd(double* d, double* dt, const double* z, int32_t np, int32_t nd, double alpha,
           double beta);
/// GLL interpolants (nzm1 points zm1) at Gauss-Legendre points zm2 (nzm2); d and im12 have
/// leading dimension nd2, dt nd1; im12(i, j) holds the j-th GLL interpolant at zm2(i).
void dgll_to_gl(double* d, double* dt, const double* zm1, const double* zm2, const double* im12,
                int32_t nzm1, int32_t nzm2, int32_t nd1, int32_t nd2);
/// Gauss-Lobatto-Jacobi interpolants (npgl points zgl) at Gauss-Jacobi points zg (npg);
/// d leading dimension nd2, dt nd1 (bounded / unbounded).
void dgljgj(double* d, double* dt, const double* zgl, const double* zg, int32_t npgl, int32_t npg,
            int32_t nd1, int32_t nd2, double alpha, double beta);
void dgljgjd(double* d, double* dt, const double* zgl, const double* zg, int32_t npgl,
             int32_t npg, int32_t nd1, int32_t nd2, double alpha, double beta);

// ---- Interpolation matrices: i12(i, j) = value at z2(i) of the interpolant of z1(j) ----
// i12 is nz2 x nz1 with leading dimension nd2, it12 its transpose with leading dimension nd1.

void interp_matrix_gl(double* i12, double* it12, const double* z1, const double* z2, int32_t nz1,
                      int32_t nz2, int32_t nd1, int32_t nd2);
void interp_matrix_gll(double* i12, double* it12, const double* z1, const double* z2,
                       int32_t nz1, int32_t nz2, int32_t nd1, int32_t nd2);
void interp_matrix_gj(double* i12, double* it12, const double* z1, const double* z2, int32_t nz1,
                      int32_t nz2, int32_t nd1, int32_t nd2, double alpha, double beta);
void interp_matrix_glj(double* i12, double* it12, const double* z1, const double* z2,
                       int32_t nz1, int32_t nz2, int32_t nd1, int32_t nd2, double alpha,
                       double beta);

}  // namespace vork
