// Element-wise kernels, local reductions and small numerical routines. Each kernel is one plain
// pass in index order: the operation order written here is the rounding order (no contraction
// into fused multiply-adds, no reassociation).
#include "math/math.hpp"

#include <cmath>

namespace vork {

// ---- Fills, copies and scalar operations ----

void rzero(double* a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = 0.0;
}

void izero(int32_t* a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = 0;
}

void rone(double* a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = 1.0;
}

// The pass runs upwards, so a destination overlapping b from above rereads values it has just
// written: shifting {1, 2, 3} up one slot in place gives {1, 1, 1}.
void copy(double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = b[i];
}

void cfill(double* a, double c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = c;
}

void cadd(double* a, double s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] + s;
}

void cadd2(double* a, const double* b, double s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = b[i] + s;
}

void cmult(double* a, double c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = c * a[i];
}

void cmult2(double* a, const double* b, double c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = c * b[i];
}

// The array is the divisor: with c = 6 an entry 2 becomes 3. Zero entries follow IEEE division and
// become an infinity, or NaN when c is 0 too.
void cdiv(double* a, double c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = c / a[i];
}

void cdiv2(double* a, const double* b, double c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = c / b[i];
}

void chsign(double* a, int32_t n) {
  // Negation flips the sign bit in IEEE arithmetic, so +0 becomes -0.
  for (int32_t i = 0; i < n; ++i) a[i] = -a[i];
}

void absval(double* a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = std::fabs(a[i]);
}

void power(double* a, const double* b, double c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = std::pow(b[i], c);
}

void sqrt_inplace(double* a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = std::sqrt(a[i]);
}

void cwrap(double* a, double lo, double hi, int32_t n) {
  // Leaving early on lo >= hi keeps the period p positive, which the remainder step below relies
  // on.
  if (n < 1 || lo >= hi) return;
  const double p = hi - lo;
  for (int32_t i = 0; i < n; ++i) {
    const double d = a[i] - lo;
    // fmod truncates (the remainder has the sign of d); shift to the floored remainder.
    double r = std::fmod(d, p);
    // A negative offset leaves a negative remainder, and adding one period moves it into range:
    // with lo = 1, hi = 4, a = -1, d is -2, fmod gives -2, r becomes 1 and the result is 2.
    if (r != 0.0 && ((d < 0.0) != (p < 0.0))) r = r + p;
    if (r == 0.0) r = 0.0;  // also turns -0 into +0
    a[i] = lo + r;
  }
}

void row_zero(double* a, int32_t m, int32_t n, int32_t e) {
  // The stride is widened to 64 bits before the product, so m*j cannot overflow for large
  // matrices. With m = 3 and e = 1 the entries 1, 4, 7 and so on are cleared.
  for (int32_t j = 0; j < n; ++j) a[e + static_cast<int64_t>(m) * j] = 0.0;
}

// ---- Element-wise arithmetic ----

void add2(double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] + b[i];
}

void add3(double* a, const double* b, const double* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = b[i] + c[i];
}

void add4(double* a, const double* b, const double* c, const double* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = b[i] + c[i] + d[i];
}

void sub2(double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] - b[i];
}

void sub3(double* a, const double* b, const double* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = b[i] - c[i];
}

// Here c1 scales the old a, whereas add2s2 scales b: for a = 2, b = 5, c1 = 3 this gives 11 and
// add2s2 gives 17.
void add2s1(double* a, const double* b, double c1, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = c1 * a[i] + b[i];
}

void add2s2(double* a, const double* b, double c1, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] + c1 * b[i];
}

void addsqr2s2(double* a, const double* b, double c1, int32_t n) {
  // The product is formed as (c1*b)*b; squaring b first could round differently.
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] + c1 * b[i] * b[i];
}

void add3s2(double* a, const double* b, const double* c, double c1, double c2, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = c1 * b[i] + c2 * c[i];
}

void add3s2_acc(double* a, const double* b, const double* c, double c1, double c2, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] + c1 * b[i] + c2 * c[i];
}

void dir_update(double* a, const double* b, const double* c, double c1, double c2, int32_t n) {
  // The old a[i] is read before it is replaced, so a carries its value from one call to the next:
  // a = 4, b = 1, c = 3, c1 = 2, c2 = 1 gives 1 + 2*(4 - 3) = 3.
  for (int32_t i = 0; i < n; ++i) a[i] = b[i] + c1 * (a[i] - c2 * c[i]);
}

void add4s3(double* a, const double* b, const double* c, const double* d, double c1, double c2,
            double c3, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = c1 * b[i] + c2 * c[i] + c3 * d[i];
}

void add5s4(double* a, const double* b, const double* c, const double* d, const double* e,
            double c1, double c2, double c3, double c4, int32_t n) {
  // The terms are added to a one by one from the left, so changing their order or grouping them
  // can change the last bits.
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] + c1 * b[i] + c2 * c[i] + c3 * d[i] + c4 * e[i];
}

void col2(double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] * b[i];
}

void col3(double* a, const double* b, const double* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = b[i] * c[i];
}

void addcol3(double* a, const double* b, const double* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] + b[i] * c[i];
}

void addcol4(double* a, const double* b, const double* c, const double* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] + b[i] * c[i] * d[i];
}

void addcol3s2(double* a, const double* b, const double* c, double s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] + s * b[i] * c[i];
}

void subcol3(double* a, const double* b, const double* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] - b[i] * c[i];
}

void subcol4(double* a, const double* b, const double* c, const double* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] - b[i] * c[i] * d[i];
}

void colsub5(double* a, const double* b, const double* c, const double* d, const double* e,
             int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = b[i] * c[i] - d[i] * e[i];
}

void invcol1(double* a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = 1.0 / a[i];
}

void invers2(double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = 1.0 / b[i];
}

void invcol2(double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = a[i] / b[i];
}

void invcol3(double* a, const double* b, const double* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = b[i] / c[i];
}

void vdot2(double* dot, const double* u1, const double* u2, const double* v1, const double* v2,
           int32_t n) {
  for (int32_t i = 0; i < n; ++i) dot[i] = u1[i] * v1[i] + u2[i] * v2[i];
}

void vdot3(double* dot, const double* u1, const double* u2, const double* u3, const double* v1,
           const double* v2, const double* v3, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dot[i] = u1[i] * v1[i] + u2[i] * v2[i] + u3[i] * v3[i];
}

// All three outputs are written inside one iteration, and u1 and u2 are stored before the later
// components read v and w. Neither may therefore share storage with an input still to be read; u1
// = v1, for instance, would spoil u2 and u3. For v = (1, 0, 0) and w = (0, 1, 0) the result is (0,
// 0, 1).
void vcross(double* u1, double* u2, double* u3, const double* v1, const double* v2,
            const double* v3, const double* w1, const double* w2, const double* w3, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    u1[i] = v2[i] * w3[i] - v3[i] * w2[i];
    u2[i] = v3[i] * w1[i] - v1[i] * w3[i];
    u3[i] = v1[i] * w2[i] - v2[i] * w1[i];
  }
}

// ---- Pointwise minimum and maximum ----

namespace {
// A tie or an unordered comparison returns x, so the argument order matters: a NaN in y is ignored
// while a NaN in x is kept. min_of behaves the same way.
inline double max_of(double x, double y) { return y > x ? y : x; }
inline double min_of(double x, double y) { return y < x ? y : x; }

// One pass of a pointwise operation: a = op(a, b), op(b, c), op(a, c) or op(b, c) with scalar c.
template <double (*op)(double, double)>
void pw2(double* a, const double* b, int32_t n) {
  // op is a template argument rather than a run-time pointer, so each instantiation names its
  // comparison at compile time and the call can be inlined into the loop.
  for (int32_t i = 0; i < n; ++i) a[i] = op(a[i], b[i]);
}
template <double (*op)(double, double)>
void pw3(double* a, const double* b, const double* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = op(b[i], c[i]);
}
template <double (*op)(double, double)>
void cpw2(double* a, double c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = op(a[i], c);
}
template <double (*op)(double, double)>
void cpw3(double* a, const double* b, double c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = op(b[i], c);
}
}  // namespace

void pwmax2(double* a, const double* b, int32_t n) { pw2<max_of>(a, b, n); }
void pwmax3(double* a, const double* b, const double* c, int32_t n) { pw3<max_of>(a, b, c, n); }
void cpwmax2(double* a, double c, int32_t n) { cpw2<max_of>(a, c, n); }
void cpwmax3(double* a, const double* b, double c, int32_t n) { cpw3<max_of>(a, b, c, n); }
void pwmin2(double* a, const double* b, int32_t n) { pw2<min_of>(a, b, n); }
void pwmin3(double* a, const double* b, const double* c, int32_t n) { pw3<min_of>(a, b, c, n); }
void cpwmin2(double* a, double c, int32_t n) { cpw2<min_of>(a, c, n); }
void cpwmin3(double* a, const double* b, double c, int32_t n) { cpw3<min_of>(a, b, c, n); }

// ---- Masked copies (n is only the declared length of the indexed array) ----

void masked_copy_0(double* a, const double* b, const int32_t* mask, int32_t /*n*/, int32_t m) {
  // Starting at 1 skips the caller's slot 0, and i <= m still covers m positions, so the mask
  // array needs m + 1 entries.
  for (int32_t i = 1; i <= m; ++i) a[mask[i]] = b[mask[i]];
}

void masked_copy(double* a, const double* b, const int32_t* mask, int32_t /*n*/, int32_t m) {
  for (int32_t i = 0; i < m; ++i) a[mask[i]] = b[mask[i]];
}

void masked_gather_copy_0(double* a, const double* b, const int32_t* mask, int32_t /*n*/,
                          int32_t m) {
  // The mask index runs from 1 but the packed output from 0, hence i - 1. masked_scatter_copy_0
  // uses the same shift, so it puts the gathered values back in place under the same mask.
  for (int32_t i = 1; i <= m; ++i) a[i - 1] = b[mask[i]];
}

void masked_gather_copy(double* a, const double* b, const int32_t* mask, int32_t /*n*/,
                        int32_t m) {
  for (int32_t i = 0; i < m; ++i) a[i] = b[mask[i]];
}

void masked_scatter_copy_0(double* a, const double* b, const int32_t* mask, int32_t /*n*/,
                           int32_t m) {
  for (int32_t i = 1; i <= m; ++i) a[mask[i]] = b[i - 1];
}

void masked_scatter_copy(double* a, const double* b, const int32_t* mask, int32_t /*n*/,
                         int32_t m) {
  // When a position occurs more than once in the mask, the entry with the highest i wins, since
  // the pass goes upwards.
  for (int32_t i = 0; i < m; ++i) a[mask[i]] = b[i];
}

void cfill_mask(double* a, double c, int32_t /*n*/, const int32_t* mask, int32_t m) {
  for (int32_t i = 0; i < m; ++i) a[mask[i]] = c;
}

void face_masked_gather_copy_0(double* a, const double* b, const int32_t* mask,
                               const int32_t* facet, int32_t lx, int32_t ly, int32_t lz,
                               int32_t m, int32_t np, int32_t nq) {
  // Both strides are 64-bit, so the products with the element number below are formed without
  // 32-bit overflow.
  const int64_t lxy = static_cast<int64_t>(lx) * ly;
  const int64_t lxyz = lxy * lz;
  for (int32_t i = 1; i <= m; ++i) {
    // Point position -> (ix, iy, iz, e), all from 0.
    const int64_t idx = mask[i];
    // Peels off the slowest index first. With lx = ly = lz = 4, position 91 gives e = 1 with 27
    // left, iz = 1 with 11 left, iy = 2 and ix = 3.
    const int64_t e = idx / lxyz;
    const int64_t iz = (idx - lxyz * e) / lxy;
    const int64_t iy = (idx - lxyz * e - lxy * iz) / lx;
    const int64_t ix = idx - lxyz * e - lxy * iz - lx * iy;
    const int32_t f = facet[i];
    int64_t p, q;
    // Facets come in pairs normal to one direction; p and q are the two remaining indices, the
    // lower direction first, matching the order in which b is stored.
    if (f == 0 || f == 1) {
      p = iy;
      q = iz;
    } else if (f == 2 || f == 3) {
      p = ix;
      q = iz;
    } else if (f == 4 || f == 5) {
      p = ix;
      q = iy;
    } else {
      // The output slot is passed over, not closed up, so later values keep their position i - 1.
      continue;
    }
    // Continuing the example, point 91 on facet 3 with np = nq = 4 has p = 3 and q = 1, so it
    // reads b[3 + 4*(1 + 4*(3 + 6))] = b[151].
    a[i - 1] = b[p + np * (q + nq * (f + 6 * e))];
  }
}

// ---- Local reductions ----

double vlsc2(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = s + a[i] * b[i];
  return s;
}

double vlsc3(const double* a, const double* b, const double* c, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = s + a[i] * b[i] * c[i];
  return s;
}

double vlmax(const double* a, int32_t n) {
  double t = -9.9e21;
  // The running value is passed first, so NaN entries are skipped; with n < 1 the start value is
  // returned.
  for (int32_t i = 0; i < n; ++i) t = max_of(t, a[i]);
  return t;
}

double vlmin(const double* a, int32_t n) {
  // The start value is 9.9e21 rounded to a 4-byte real, then widened: 9.89999960027036e21.
  double t = static_cast<double>(9.9e21f);
  for (int32_t i = 0; i < n; ++i) t = min_of(t, a[i]);
  return t;
}

// ---- Scalar and small-matrix functions ----

double lambert_w0(double x, int32_t n) {
  // At x = 0 the start value would be 0 and the refinement would evaluate log(0/0), so the known
  // result is returned directly.
  if (x == 0.0) return 0.0;
  // The logarithmic start value is already close for moderate x: x = e gives about 0.971, where
  // the exact result is 1. It needs x > -1 for the inner logarithm to be finite.
  double w = std::log(1.0 + x / (1.0 + 0.5 * std::log(1.0 + x)));
  // This is Newton's step for w + log(w) = log(x). At the solution log(x/w) equals w, so the
  // factors reduce to w and the value stays put. With n < 1 the start value is returned unrefined.
  for (int32_t k = 0; k < n; ++k) w = (w / (1.0 + w)) * (1.0 + std::log(x / w));
  return w;
}

namespace {
// The exponent grows without bound towards x = 0 and falls without bound towards x = 1, driving
// the result to 0 and 1. At x = 0.5 the terms 2 and -2 cancel and the result is 1/2. The callers
// keep x away from both poles.
inline double stepf_b(double x) { return 1.0 / (std::exp(1.0 / x + 1.0 / (x - 1.0)) + 1.0); }
}  // namespace

double math_stepf(double x) {
  // The cut-offs also keep 1/x and 1/(x - 1) from dividing by zero; at these distances the
  // exponential has already overflowed or vanished, so the formula itself would give 0 or 1.
  if (x <= 1e-4) return 0.0;
  if (x >= 0.9999) return 1.0;
  return stepf_b(x);
}

double math_dstepf(double x) {
  if (x <= 1e-4 || x >= 0.9999) return 0.0;
  const double b = stepf_b(x);
  // With g the exponent in stepf_b, the chain rule gives -b*b*exp(g)*g', and b*exp(g) equals 1 -
  // b. Using 1 - b avoids multiplying an overflowed exponential by zero. At x = 0.5 this is
  // -0.25*(-4 - 4) = 2.
  return -(1.0 - b) * b * (-1.0 / ((x - 1.0) * (x - 1.0)) - 1.0 / (x * x));
}

mat3_t matinv3(const mat3_t& A) {
  const double det = A[0][0] * A[1][1] * A[2][2] - A[0][0] * A[1][2] * A[2][1] -
                     A[0][1] * A[1][0] * A[2][2] + A[0][1] * A[1][2] * A[2][0] +
                     A[0][2] * A[1][0] * A[2][1] - A[0][2] * A[1][1] * A[2][0];
  // One division serves all nine entries. A zero determinant makes inv infinite, and the entries
  // then come out as infinities or NaN, so callers must pass an invertible matrix.
  const double inv = 1.0 / det;
  mat3_t B;
  // Entry B[i][j] takes the signed cofactor of A[j][i], with the indices swapped: B[1][0] is built
  // from the minor left after removing row 0 and column 1 of A.
  B[0][0] = (A[1][1] * A[2][2] - A[1][2] * A[2][1]) * inv;
  B[1][0] = -(A[1][0] * A[2][2] - A[1][2] * A[2][0]) * inv;
  B[2][0] = (A[1][0] * A[2][1] - A[1][1] * A[2][0]) * inv;
  B[0][1] = -(A[0][1] * A[2][2] - A[0][2] * A[2][1]) * inv;
  B[1][1] = (A[0][0] * A[2][2] - A[0][2] * A[2][0]) * inv;
  B[2][1] = -(A[0][0] * A[2][1] - A[0][1] * A[2][0]) * inv;
  B[0][2] = (A[0][1] * A[1][2] - A[0][2] * A[1][1]) * inv;
  B[1][2] = -(A[0][0] * A[1][2] - A[0][2] * A[1][0]) * inv;
  B[2][2] = (A[0][0] * A[1][1] - A[0][1] * A[1][0]) * inv;
  return B;
}

mat3_t matinv39(double a11, double a12, double a13, double a21, double a22, double a23,
                double a31, double a32, double a33) {
  const mat3_t A = {{{a11, a12, a13}, {a21, a22, a23}, {a31, a32, a33}}};
  return matinv3(A);
}

}  // namespace vork
