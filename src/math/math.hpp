#pragma once
// Element-wise kernels on contiguous arrays of reals, local and global reductions, comparisons
// of reals with a tolerance, a few scalar routines and the sorting of index lists.
//
// Arguments: output array first, then inputs, then scalar coefficients, then lengths. Every
// element-wise kernel does nothing when n < 1. Output and input may be the same array wherever a
// formula reads a[i] only to write a[i]. Sums run from index 0 upwards, uncompensated; products
// are formed left to right. The `gl` reductions are collectives over `vork_comm`: every rank
// calls them in the same order, also with n = 0, and all ranks get the same value.
//
// Masks hold point positions counted from 0. Two layouts: the `_0` kernels take an array whose
// slot 0 belongs to the caller (a count, never read) and whose entries 1..m hold positions; the
// other masked kernels read entries 0..m-1.
#include <array>
#include <cmath>
#include <cstdint>

namespace vork {

// ---- Comparisons with a tolerance (default tolerance 2^-52; any NaN compares false) ----

/// 2^-52, the 8-byte machine epsilon.
inline constexpr double vork_eps = 0x1p-52;

/// |x - y| < eps in the kind of the arguments.
inline bool sabscmp(float x, float y, float eps) { return std::fabs(x - y) < eps; }
inline bool sabscmp(float x, float y) { return sabscmp(x, y, static_cast<float>(vork_eps)); }
inline bool dabscmp(double x, double y, double eps) { return std::fabs(x - y) < eps; }
inline bool dabscmp(double x, double y) { return dabscmp(x, y, vork_eps); }

/// |x - y| <= eps*|y|; without eps the 4-byte case widens |x - y| and |y| to 8 bytes first.
inline bool srelcmp(float x, float y, float eps) {
  return std::fabs(x - y) <= eps * std::fabs(y);
}
inline bool srelcmp(float x, float y) {
  const double d = static_cast<double>(std::fabs(x - y));
  const double ay = static_cast<double>(std::fabs(y));
  return d <= vork_eps * ay;
}
inline bool drelcmp(double x, double y, double eps) {
  return std::fabs(x - y) <= eps * std::fabs(y);
}
inline bool drelcmp(double x, double y) { return drelcmp(x, y, vork_eps); }

/// 16-byte reals (IEEE binary128; long double is only 80 bits on x86).
using real16_t = __float128;
inline real16_t real16_abs(real16_t x) { return x < 0 ? -x : x; }
/// |x - y| < eps in 16-byte arithmetic.
inline bool qabscmp(real16_t x, real16_t y, real16_t eps) { return real16_abs(x - y) < eps; }
inline bool qabscmp(real16_t x, real16_t y) { return qabscmp(x, y, static_cast<real16_t>(vork_eps)); }
/// |x - y| / |y| < eps in 16-byte arithmetic: y = 0 never compares true.
inline bool qrelcmp(real16_t x, real16_t y, real16_t eps) {
  return real16_abs(x - y) / real16_abs(y) < eps;
}
inline bool qrelcmp(real16_t x, real16_t y) { return qrelcmp(x, y, static_cast<real16_t>(vork_eps)); }

// ---- Fills, copies and scalar operations ----

void rzero(double* a, int32_t n);                                    // a = 0
void izero(int32_t* a, int32_t n);                                   // a = 0
void rone(double* a, int32_t n);                                     // a = 1
void copy(double* a, const double* b, int32_t n);                   // a = b
void cfill(double* a, double c, int32_t n);                         // a = c
void cadd(double* a, double s, int32_t n);                          // a = a + s
void cadd2(double* a, const double* b, double s, int32_t n);        // a = b + s
void cmult(double* a, double c, int32_t n);                         // a = c*a
void cmult2(double* a, const double* b, double c, int32_t n);       // a = c*b
void cdiv(double* a, double c, int32_t n);                          // a = c/a
void cdiv2(double* a, const double* b, double c, int32_t n);        // a = c/b
void chsign(double* a, int32_t n);                                   // sign bit flipped: 0 -> -0
void absval(double* a, int32_t n);                                   // sign bit cleared
void power(double* a, const double* b, double c, int32_t n);        // a = b^c
void sqrt_inplace(double* a, int32_t n);                             // a = sqrt(a)
/// Wraps every value into [lo, hi) by a floored modulo; unchanged when lo >= hi.
void cwrap(double* a, double lo, double hi, int32_t n);
/// a is m x n, column by column; row e (from 0) is set to 0.
void row_zero(double* a, int32_t m, int32_t n, int32_t e);

// ---- Element-wise arithmetic ----

void add2(double* a, const double* b, int32_t n);                                  // a += b
void add3(double* a, const double* b, const double* c, int32_t n);                 // a = b + c
void add4(double* a, const double* b, const double* c, const double* d, int32_t n);  // b + c + d
void sub2(double* a, const double* b, int32_t n);                                  // a -= b
void sub3(double* a, const double* b, const double* c, int32_t n);                 // a = b - c
void add2s1(double* a, const double* b, double c1, int32_t n);     // a = c1*a + b
void add2s2(double* a, const double* b, double c1, int32_t n);     // a = a + c1*b
void addsqr2s2(double* a, const double* b, double c1, int32_t n);  // a = a + c1*b*b
void add3s2(double* a, const double* b, const double* c, double c1, double c2,
            int32_t n);                                            // a = c1*b + c2*c
void add3s2_acc(double* a, const double* b, const double* c, double c1, double c2,
                int32_t n);                                        // a = a + c1*b + c2*c
void dir_update(double* a, const double* b, const double* c, double c1, double c2,
                int32_t n);                                        // a = b + c1*(a - c2*c)
void add4s3(double* a, const double* b, const double* c, const double* d, double c1,
            double c2, double c3, int32_t n);                      // a = c1*b + c2*c + c3*d
void add5s4(double* a, const double* b, const double* c, const double* d, const double* e,
            double c1, double c2, double c3, double c4,
            int32_t n);                                            // a += c1*b + c2*c + c3*d + c4*e
void col2(double* a, const double* b, int32_t n);                                  // a = a*b
void col3(double* a, const double* b, const double* c, int32_t n);                 // a = b*c
void addcol3(double* a, const double* b, const double* c, int32_t n);              // a += b*c
void addcol4(double* a, const double* b, const double* c, const double* d,
             int32_t n);                                                            // a += b*c*d
void addcol3s2(double* a, const double* b, const double* c, double s,
               int32_t n);                                                          // a += s*b*c
void subcol3(double* a, const double* b, const double* c, int32_t n);              // a -= b*c
void subcol4(double* a, const double* b, const double* c, const double* d,
             int32_t n);                                                            // a -= b*c*d
void colsub5(double* a, const double* b, const double* c, const double* d, const double* e,
             int32_t n);                                                            // b*c - d*e
void invcol1(double* a, int32_t n);                                                // a = 1/a
void invers2(double* a, const double* b, int32_t n);                               // a = 1/b
void invcol2(double* a, const double* b, int32_t n);                               // a = a/b
void invcol3(double* a, const double* b, const double* c, int32_t n);              // a = b/c
/// dot = u1*v1 + u2*v2
void vdot2(double* dot, const double* u1, const double* u2, const double* v1, const double* v2,
           int32_t n);
/// dot = u1*v1 + u2*v2 + u3*v3
void vdot3(double* dot, const double* u1, const double* u2, const double* u3, const double* v1,
           const double* v2, const double* v3, int32_t n);
/// u = v x w
void vcross(double* u1, double* u2, double* u3, const double* v1, const double* v2,
            const double* v3, const double* w1, const double* w2, const double* w3, int32_t n);

// ---- Pointwise minimum and maximum ----

void pwmax2(double* a, const double* b, int32_t n);                   // a = max(a, b)
void pwmax3(double* a, const double* b, const double* c, int32_t n);  // a = max(b, c)
void cpwmax2(double* a, double c, int32_t n);                         // a = max(a, c)
void cpwmax3(double* a, const double* b, double c, int32_t n);        // a = max(b, c)
void pwmin2(double* a, const double* b, int32_t n);                   // a = min(a, b)
void pwmin3(double* a, const double* b, const double* c, int32_t n);  // a = min(b, c)
void cpwmin2(double* a, double c, int32_t n);                         // a = min(a, c)
void cpwmin3(double* a, const double* b, double c, int32_t n);        // a = min(b, c)

// ---- Masked copies: n is the length of the indexed array, m the number of mask entries ----

/// a[mask[i]] = b[mask[i]], i = 1..m (count-slot layout)
void masked_copy_0(double* a, const double* b, const int32_t* mask, int32_t n, int32_t m);
/// a[mask[i]] = b[mask[i]], i = 0..m-1
void masked_copy(double* a, const double* b, const int32_t* mask, int32_t n, int32_t m);
/// a[i-1] = b[mask[i]], i = 1..m: a has m entries (count-slot layout)
void masked_gather_copy_0(double* a, const double* b, const int32_t* mask, int32_t n, int32_t m);
/// a[i] = b[mask[i]], i = 0..m-1
void masked_gather_copy(double* a, const double* b, const int32_t* mask, int32_t n, int32_t m);
/// a[mask[i]] = b[i-1], i = 1..m: b has m entries (count-slot layout)
void masked_scatter_copy_0(double* a, const double* b, const int32_t* mask, int32_t n,
                           int32_t m);
/// a[mask[i]] = b[i], i = 0..m-1
void masked_scatter_copy(double* a, const double* b, const int32_t* mask, int32_t n, int32_t m);
/// a[mask[i]] = c, i = 0..m-1
void cfill_mask(double* a, double c, int32_t n, const int32_t* mask, int32_t m);
/// a[i-1] = the value of point mask[i] on facet facet[i] (0..5), i = 1..m; mask and facet in
/// the count-slot layout. b holds facet values b(p, q, f, e), p fastest, with extents
/// (np, nq, 6, elements). Facets 0, 1 take (iy, iz), 2, 3 (ix, iz), 4, 5 (ix, iy); any other
/// facet number leaves a[i-1] unchanged.
void face_masked_gather_copy_0(double* a, const double* b, const int32_t* mask,
                               const int32_t* facet, int32_t lx, int32_t ly, int32_t lz,
                               int32_t m, int32_t np, int32_t nq);

// ---- Local reductions ----

double vlsc2(const double* a, const double* b, int32_t n);                   // sum a*b
double vlsc3(const double* a, const double* b, const double* c, int32_t n);  // sum a*b*c
/// Largest value, starting from -9.9e21.
double vlmax(const double* a, int32_t n);
/// Smallest value, starting from 9.9e21 as a 4-byte real, widened.
double vlmin(const double* a, int32_t n);

// ---- Global reductions over vork_comm (collective) ----

double glsum(const double* a, int32_t n);
double glsc2(const double* a, const double* b, int32_t n);
double glsc3(const double* a, const double* b, const double* c, int32_t n);
double glsc4(const double* a, const double* b, const double* c, const double* d, int32_t n);
/// sqrt of the global sum of (a - b)^2; the root is taken after the reduction.
double glsubnorm(const double* a, const double* b, int32_t n);
double glmax(const double* a, int32_t n);    // starts from -1.7976931348623157e308
double glmin(const double* a, int32_t n);    // starts from +1.7976931348623157e308
int32_t glimax(const int32_t* a, int32_t n); // starts from -2147483647
int32_t glimin(const int32_t* a, int32_t n); // starts from 2147483647

// ---- Scalar and small-matrix functions ----

/// Principal branch W0(x) after n refinement steps (no convergence test); 0 for x = 0.
double lambert_w0(double x, int32_t n);
/// Smooth step from 0 to 1 on (0, 1): 0 for x <= 1e-4, 1 for x >= 0.9999.
double math_stepf(double x);
/// Derivative of math_stepf; 0 for x <= 1e-4 or x >= 0.9999.
double math_dstepf(double x);

/// 3 x 3 matrix, m[i][j] in row i, column j.
using mat3_t = std::array<std::array<double, 3>, 3>;
/// Inverse of a 3 x 3 matrix by cofactors; no test for a zero determinant.
mat3_t matinv3(const mat3_t& A);
/// The same inverse of the matrix given row by row.
mat3_t matinv39(double a11, double a12, double a13, double a21, double a22, double a23,
                double a31, double a32, double a33);

// ---- Sorting and reordering (positions from 0) ----

/// Heap sort, ascending, not stable; ind starts as 0..n-1 and moves with a, so afterwards
/// a[k] = old a[ind[k]].
void sort_i4(int32_t* a, int32_t* ind, int32_t n);
void sort_r8(double* a, int32_t* ind, int32_t n);
void sort_i8(int64_t* a, int32_t* ind, int32_t n);
/// a[i] = old a[ind[i]]: applies a sort's order to a companion array.
void permute_i4(int32_t* a, const int32_t* ind, int32_t n);
void permute_r8(double* a, const int32_t* ind, int32_t n);
/// a[ind[i]] = old a[i]: puts sorted values back where they stood.
void unsort_i4(int32_t* a, const int32_t* ind, int32_t n);
void unsort_r8(double* a, const int32_t* ind, int32_t n);
/// Reverses a and ind in place.
void reverse_i4(int32_t* a, int32_t* ind, int32_t n);
void reverse_r8(double* a, int32_t* ind, int32_t n);

}  // namespace vork
