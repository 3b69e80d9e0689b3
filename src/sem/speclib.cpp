/*
 * Builds quadrature rules on [-1, 1] and the matrices that differentiate or interpolate between
 * their points, all from three-term polynomial recurrences. Gauss rules come first: zeros by
 * Newton iteration, then weights from polynomial values at those zeros; a Lobatto rule wraps a
 * Gauss rule with both parameters raised by one and adds the two ends. Interpolant and matrix
 * routines take the points as input and use formulas that hold just at the points of their own
 * family, so the matching rule has to run beforehand. Bounded entries test the count, compute in
 * stack arrays and copy the used part out. Bad counts or parameters end the program instead of
 * returning a status.
 */
#include "sem/speclib.hpp"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "common/format.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"

// Every formula below is evaluated in the order in which it is written (left to right, each
// product rounded before it is added): the points feed every operator downstream, so their
// last bits are part of the contract.

namespace vork {

namespace {

// Serves both as the point limit and as the leading dimension of the local matrices, which
// copy_block relies on. Raising it grows the stack use quadratically: the two 84 x 84 matrices in
// bounded_square take about 113 kB.
constexpr int32_t nmax = speclib_max_points;
constexpr double pi = 3.141592653589793;

// Writes the lines of a point-count report to standard error, then stops without a code.
[[noreturn]] void count_report(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& l : lines) text += " " + l + "\n";
  // Pending normal output is flushed first so that it comes before the report when both streams go
  // to the same place.
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  // This call must not return, because count_report is declared noreturn and its callers carry on
  // without a return after their tests.
  vork_error_code();
}

// The three-line report of a bounded entry given more points than its work arrays hold.
[[noreturn]] void too_many_points(const char* first_line, const char* here, int32_t np) {
  count_report({first_line, strf("Maximum polynomial degree is %d", nmax), strf("%s %d", here, np)});
}

// The weight function (1 - x)^alpha (1 + x)^beta has a finite integral on [-1, 1] only for
// exponents above -1, so -1 itself is refused too.
void check_alpha_beta(double alpha, double beta, const char* msg) {
  if (alpha <= -1.0 || beta <= -1.0) vork_error(msg);
}

// P_n and P'_n at x (the lower-degree outputs of jacobi_eval discarded).
void jacobi_pair(double& p, double& pd, int32_t n, double alpha, double beta, double x) {
  double pm1 = 0.0, pdm1 = 0.0, pm2 = 0.0, pdm2 = 0.0;
  jacobi_eval(p, pd, pm1, pdm1, pm2, pdm2, n, alpha, beta, x);
}

// Copies the used np x mp block of a matrix with leading dimension 84 to one with leading
// dimension nd.
void copy_block(double* dst, int32_t nd, const double* src, int32_t np, int32_t mp) {
  // Entry (1, 2) moves from src[1 + 84 * 2] = src[169] to dst[11] when nd = 5. nd must be at least
  // np or the columns overlap; rows of dst from np up to nd are left untouched.
  for (int32_t j = 0; j < mp; ++j)
    for (int32_t i = 0; i < np; ++i) dst[i + nd * j] = src[i + nmax * j];
}

}  // namespace

// ---- Polynomials ----

void jacobi_eval(double& poly, double& pder, double& polym1, double& pderm1, double& polym2,
                 double& pderm2, int32_t n, double alpha, double beta, double x) {
  const double apb = alpha + beta;
  poly = 1.0;
  pder = 0.0;
  if (n == 0) return;
  double polylst = poly, pderlst = pder;
  // Degree 1 is written out because the general step at k = 1 would divide by a1 = 2 (1 + apb)
  // apb, which is zero in the Legendre case.
  poly = (alpha - beta + (apb + 2.0) * x) / 2.0;
  pder = (apb + 2.0) / 2.0;
  if (n == 1) return;
  double polyn = 0.0, pdern = 0.0, psave = 0.0, pdsave = 0.0;
  // Each pass raises the degree by one. With alpha = beta = 0 and k = 2 the coefficients are a1 =
  // 16, a2 = 0, a3 = 24 and a4 = 8, giving (24 x * x - 8) / 16 = (3 x^2 - 1) / 2, the Legendre
  // polynomial of degree 2.
  for (int32_t ki = 2; ki <= n; ++ki) {
    const double k = ki;
    const double a1 = 2.0 * k * (k + apb) * (2.0 * k + apb - 2.0);
    const double a2 = (2.0 * k + apb - 1.0) * (alpha * alpha - beta * beta);
    const double b3 = 2.0 * k + apb - 2.0;
    const double a3 = b3 * (b3 + 1.0) * (b3 + 2.0);
    const double a4 = 2.0 * (k + alpha - 1.0) * (k + beta - 1.0) * (2.0 * k + apb);
    polyn = ((a2 + a3 * x) * poly - a4 * polylst) / a1;
    // This is the recurrence differentiated in x; a3 * poly is the product-rule term and needs the
    // value of degree k - 1, so poly may be replaced only after this line.
    pdern = ((a2 + a3 * x) * pder - a4 * pderlst + a3 * poly) / a1;
    // The saves run before the shift, so after the last pass poly, polylst and psave hold degrees
    // n, n - 1 and n - 2.
    psave = polylst;
    pdsave = pderlst;
    polylst = poly;
    poly = polyn;
    pderlst = pder;
    pder = pdern;
  }
  polym1 = polylst;
  pderm1 = pderlst;
  polym2 = psave;
  pderm2 = pdsave;
}

void jacobi_zeros(double* x, int32_t np, double alpha, double beta) {
  // The step equals pi / (2 np), so the starting guesses cos((2j - 1) pi / (2 np)) are the
  // Chebyshev points, taken from the largest down.
  const double dth = pi / (2.0 * (np - 1) + 2.0);
  double xlast = 0.0;
  for (int32_t j = 1; j <= np; ++j) {
    double r = std::cos((2.0 * (j - 1) + 1.0) * dth);
    // Averaging with the zero just found moves the start into the gap below it. For np = 2 and
    // zero parameters the first zero is 0.57735, so the second start is (-0.70711 + 0.57735) / 2 =
    // -0.06488.
    if (j > 1) r = (r + xlast) / 2.0;
    for (int32_t step = 0; step < 10; ++step) {
      double p = 0.0, pd = 0.0;
      jacobi_pair(p, pd, np, alpha, beta, r);
      // s sums 1 / (r - zero) over the zeros already stored, at x[np - 1] down to x[np - j + 1].
      // Subtracting s * p makes this Newton's method on P_np divided by those factors, which keeps
      // the iteration from settling on a known zero again. In the np = 2 example one step of
      // -0.51247 leads from -0.06488 to -0.57735.
      double s = 0.0;
      for (int32_t i = 1; i <= j - 1; ++i) s = s + 1.0 / (r - x[np - i]);
      const double delta = -p / (pd - s * p);
      r = r + delta;
      // The correction is applied before the test, so the last small step still counts. Ten steps
      // are the upper bound, after which the current r is taken.
      if (std::fabs(delta) < 1e-12) break;
    }
    x[np - j] = r;
    xlast = r;
  }
  // Selection sort, first minimum wins.
  for (int32_t i = 0; i < np; ++i) {
    // The start value 2 lies above every point of [-1, 1], so the first entry compared becomes the
    // minimum. Filling x from the back already leaves ascending order when the zeros are found
    // from the largest down, and then no swap takes place.
    double xmin = 2.0;
    int32_t jmin = i;
    for (int32_t j = i; j < np; ++j) {
      if (x[j] < xmin) {
        xmin = x[j];
        jmin = j;
      }
    }
    if (jmin != i) {
      const double t = x[i];
      x[i] = x[jmin];
      x[jmin] = t;
    }
  }
}

double gamma_tab(double x) {
  struct entry {
    double x, g;
  };
  static constexpr entry table[] = {
      {-0.5, -3.5449077018110318}, {0.5, 1.7724538509055159}, {1.0, 1.0},
      {2.0, 1.0},                  {1.5, 0.8862269254527579}, {2.5, 1.329340388179137},
      {3.5, 3.3233509704478426},   {3.0, 2.0},                {4.0, 6.0},
      {5.0, 24.0},                 {6.0, 120.0}};
  // Arguments arrive as sums such as alpha + beta + 2, so they are matched through dabscmp instead
  // of ==. The Gauss-Legendre and GLL rules ask only for 1, 2, 3 and 4, which are all in the
  // table.
  for (const auto& e : table)
    if (dabscmp(x, e.x)) return e.g;
  return 1.0;
}

double jacobi_norm(int32_t n, double alpha, double beta) {
  const double dn = n;
  const double c = alpha + beta + 1.0;
  double prod;
  if (n <= 1) {
    prod = gamma_tab(dn + alpha) * gamma_tab(dn + beta) /
           (gamma_tab(dn) * gamma_tab(dn + alpha + beta));
  } else {
    // Starts from the degree-2 value and multiplies one ratio per further degree, so the gamma
    // function is needed only at small arguments and no factorials build up. With alpha = beta = 0
    // and n = 2, prod goes 1/4, 1/2, 1 and the result is 2 / 5, the integral of the squared
    // Legendre polynomial of degree 2.
    prod = gamma_tab(alpha + 1.0) * gamma_tab(beta + 1.0) / (2.0 * (1.0 + c) * gamma_tab(c + 1.0));
    prod = prod * (1.0 + alpha) * (2.0 + alpha);
    prod = prod * (1.0 + beta) * (2.0 + beta);
    for (int32_t ii = 3; ii <= n; ++ii) {
      const double i = ii;
      prod = prod * (i + alpha) * (i + beta) / (i * (i + alpha + beta));
    }
  }
  return prod * std::pow(2.0, c) / (2.0 * dn + c);
}

namespace {

// The three-term recurrence shared by both end weights, from the degree-1 and degree-2 values.
double end_weight_recurrence(double f1, double f2, int32_t n, double alpha, double beta) {
  // The loop starts at degree 3, so a smaller n would return 0; end_weight answers degrees 0 to 2
  // itself. For alpha = beta = 0 and n = 3, a1 = -0.2, a2 = 0 and a3 = 0.2, hence f3 = f1.
  double f3 = 0.0;
  for (int32_t i = 3; i <= n; ++i) {
    const double di = i - 1;
    const double abn = alpha + beta + di;
    const double abnn = abn + di;
    const double a1 = -2.0 * (di + alpha) * (di + beta) / (abn * abnn * (abnn + 1.0));
    const double a2 = 2.0 * (alpha - beta) / (abnn * (abnn + 2.0));
    const double a3 = 2.0 * (abn + 1.0) / ((abnn + 2.0) * (abnn + 1.0));
    f3 = -(a2 * f2 + a1 * f1) / a3;
    f1 = f2;
    f2 = f3;
  }
  return f3;
}

// Integral factor of one end: ga, gb are the gamma arguments of the single-shifted start
// (alpha + 2, beta + 1 at the left end; alpha + 1, beta + 2 at the right), sign the sign of
// the fint1 term and shift the parameter (beta at the left, alpha at the right) in it.
double end_weight(int32_t n, double alpha, double beta, double ga, double gb, double sign,
                  double shift) {
  const double apb = alpha + beta;
  if (n == 0) return 0.0;
  // With zero parameters this is 1 * 1 / 2 * 2 * 4 / 2 = 2. The two-point Lobatto rule divides it
  // by 2 P'_1 = 2 and gets end weights of 1.
  const double f1 = gamma_tab(ga) * gamma_tab(gb) / gamma_tab(apb + 3.0) * (apb + 2.0) *
                    std::pow(2.0, apb + 2.0) / 2.0;
  if (n == 1) return f1;
  const double fint1 = gamma_tab(ga) * gamma_tab(gb) / gamma_tab(apb + 3.0) * std::pow(2.0, apb + 2.0);
  const double fint2 =
      gamma_tab(alpha + 2.0) * gamma_tab(beta + 2.0) / gamma_tab(apb + 4.0) * std::pow(2.0, apb + 3.0);
  // sign * (2 (shift + 2) fint1 - (apb + 4) fint2): negation is exact, so the left end's
  // (-2 (beta + 2) fint1 + (apb + 4) fint2) rounds the same.
  const double f2 = sign * (2.0 * (shift + 2.0) * fint1 - (apb + 4.0) * fint2) * (apb + 3.0) / 4.0;
  if (n == 2) return f2;
  return end_weight_recurrence(f1, f2, n, alpha, beta);
}

}  // namespace

// The sign argument makes the factor follow the sign of P'_n at this end, so the weight comes out
// positive. With zero parameters and n = 2 the factor is -2 here and +2 at the right, while P'_2
// is -3 and +3; both weights are 2 / 6 = 1/3.
double end_weight_left(int32_t n, double alpha, double beta) {
  return end_weight(n, alpha, beta, alpha + 2.0, beta + 1.0, -1.0, beta);
}

double end_weight_right(int32_t n, double alpha, double beta) {
  return end_weight(n, alpha, beta, alpha + 1.0, beta + 2.0, 1.0, alpha);
}

double legendre_value(double z, int32_t n) {
  if (n == 0) return 1.0;
  // p1 and p2 hold degrees k and k - 1. For n = 1 the loop is skipped and z is returned; for n = 2
  // and z = 0.5 one pass gives (3 * 0.5 * 0.5 - 1) / 2 = -0.125.
  double p1 = z, p2 = 1.0;
  for (int32_t ki = 1; ki <= n - 1; ++ki) {
    const double k = ki;
    const double p3 = ((2.0 * k + 1.0) * z * p1 - k * p2) / (k + 1.0);
    p2 = p1;
    p1 = p3;
  }
  return p1;
}

double legendre_deriv(double z, int32_t n) {
  if (n == 0) return 0.0;
  double p1 = z, p2 = 1.0, p1d = 1.0, p2d = 0.0;
  for (int32_t ki = 1; ki <= n - 1; ++ki) {
    const double k = ki;
    const double p3 = ((2.0 * k + 1.0) * z * p1 - k * p2) / (k + 1.0);
    // Differentiates the value recurrence, so it needs p1 and p1d of the same degree; both shifts
    // therefore wait until p3 and p3d are known. For n = 2 the single pass gives (3z + 3z) / 2 =
    // 3z.
    const double p3d = ((2.0 * k + 1.0) * p1 + (2.0 * k + 1.0) * z * p1d - k * p2d) / (k + 1.0);
    p2 = p1;
    p1 = p3;
    p2d = p1d;
    p1d = p3d;
  }
  return p1d;
}

// L needs room for n + 1 values. Degree 0 returns before L[1] is touched, so one entry is enough
// there.
void legendre_poly(double* L, double x, int32_t n) {
  L[0] = 1.0;
  if (n == 0) return;
  L[1] = x;
  for (int32_t ji = 1; ji <= n - 1; ++ji) {
    const double j = ji;
    L[ji + 1] = ((2.0 * j + 1.0) * x * L[ji] - j * L[ji - 1]) / (j + 1.0);
  }
}

// ---- Points and weights ----

void zwgjd(double* z, double* w, int32_t np, double alpha, double beta) {
  if (np < 1) count_report({strf("ZWGJD: Minimum number of Gauss points is 1 %d", np)});
  check_alpha_beta(alpha, beta, "ZWGJD: Alpha and Beta must be greater than -1");
  if (np == 1) {
    // One point sits at the mean of the weight function and carries its whole integral. Zero
    // parameters give z = 0 and w = 2, the length of the interval.
    z[0] = (beta - alpha) / (alpha + beta + 2.0);
    w[0] = gamma_tab(alpha + 1.0) * gamma_tab(beta + 1.0) / gamma_tab(alpha + beta + 2.0) *
           std::pow(2.0, alpha + beta + 1.0);
    return;
  }
  jacobi_zeros(z, np, alpha, beta);
  const double dn = np;
  // Constant part of the weight formula, built on the norm of P_np. For np = 2 and zero parameters
  // it is 0.4 * 5 * 6 / 18 = 2/3.
  const double cnst = jacobi_norm(np, alpha, beta) * (alpha + beta + 2.0 * dn + 1.0) *
                      (alpha + beta + 2.0 * dn + 2.0) /
                      (2.0 * (alpha + dn + beta + 1.0) * (dn + 1.0));
  for (int32_t i = 0; i < np; ++i) {
    double p = 0.0, pd = 0.0, pm1 = 0.0, pdm1 = 0.0, pm2 = 0.0, pdm2 = 0.0;
    // Evaluating at degree np + 1 yields both factors at once: p is P_(np+1) and pdm1 is P'_np.
    // For np = 2 at z = 0.57735 they are -0.3849 and 1.7321, so the weight is (2/3) / (2/3) = 1.
    jacobi_eval(p, pd, pm1, pdm1, pm2, pdm2, np + 1, alpha, beta, z[i]);
    w[i] = -cnst / (p * pdm1);
  }
}

void zwgljd(double* z, double* w, int32_t np, double alpha, double beta) {
  if (np <= 1) {
    count_report({"ZWGLJD: Minimum number of Gauss-Lobatto points is 2",
                  strf("ZWGLJD: alpha, beta: %.17g %.17g %d", alpha, beta, np)});
  }
  check_alpha_beta(alpha, beta, "ZWGLJD: Alpha and Beta must be greater than -1");
  const int32_t n = np - 1;
  // The zeros of P'_n are the zeros of the Jacobi polynomial of degree n - 1 with both parameters
  // one higher, so a Gauss rule supplies the interior points. Two points have no interior, and
  // zwgjd would refuse a count of 0.
  if (np > 2) zwgjd(z + 1, w + 1, np - 2, alpha + 1.0, beta + 1.0);
  z[0] = -1.0;
  z[np - 1] = 1.0;
  // The Gauss weights belong to a weight function with an extra factor 1 - x^2, which is divided
  // out here. The end points stay out of the loop since the divisor is zero there. For three GLL
  // points the middle weight is 8/6 / 1 = 4/3 and each end weight 1/3.
  for (int32_t i = 1; i < np - 1; ++i) w[i] = w[i] / (1.0 - z[i] * z[i]);
  double p = 0.0, pd = 0.0;
  jacobi_pair(p, pd, n, alpha, beta, z[0]);
  w[0] = end_weight_left(n, alpha, beta) / (2.0 * pd);
  jacobi_pair(p, pd, n, alpha, beta, z[np - 1]);
  w[np - 1] = end_weight_right(n, alpha, beta) / (2.0 * pd);
}

namespace {

// Bounded entry of a point-and-weight routine: tests the count, computes into 84-entry local
// arrays and copies the np results out.
void bounded_rule(void (*rule)(double*, double*, int32_t, double, double), const char* report,
                  double* z, double* w, int32_t np, double alpha, double beta) {
  // The count is tested before the rule writes into the fixed arrays. Counts that are too small
  // pass through and are refused by the rule itself.
  if (np > nmax) too_many_points(report, "Here NP=", np);
  double zd[nmax], wd[nmax];
  rule(zd, wd, np, alpha, beta);
  for (int32_t i = 0; i < np; ++i) {
    z[i] = zd[i];
    w[i] = wd[i];
  }
}

}  // namespace

void zwgj(double* z, double* w, int32_t np, double alpha, double beta) {
  bounded_rule(zwgjd, "Too large polynomial degree in ZWGJ", z, w, np, alpha, beta);
}

void zwglj(double* z, double* w, int32_t np, double alpha, double beta) {
  bounded_rule(zwgljd, "Too large polynomial degree in ZWGLJ", z, w, np, alpha, beta);
}

void zwgll(double* z, double* w, int32_t np) { zwglj(z, w, np, 0.0, 0.0); }

void zw_gauss_legendre(double* z, double* w, int32_t np) { zwgj(z, w, np, 0.0, 0.0); }

// ---- Lagrange interpolant values ----

double lagrange_gl(int32_t i, double z, const double* zgl, int32_t np) {
  // Evaluates P(z) / (P'(z_i) (z - z_i)) with P the Legendre polynomial of degree np, so zgl must
  // hold its zeros. Close to its own point the quotient tends to 0 / 0, hence the fixed value 1
  // within 1e-5.
  const double dz = z - zgl[i];
  if (std::fabs(dz) < 1e-5) return 1.0;
  return legendre_value(z, np) / (legendre_deriv(zgl[i], np) * dz);
}

double lagrange_gll(int32_t i, double z, const double* zgll, int32_t nz) {
  const double dz = z - zgll[i];
  if (std::fabs(dz) < 1e-5) return 1.0;
  // The numerator (1 - z^2) L'_n vanishes at every GLL point, which makes the interpolant zero at
  // the others. nz must be at least 2, otherwise alfan is 0. With nz = 3, i = 1 and z = 0.5 the
  // result is -(0.75 * 1.5) / (6 * -0.5 * 0.5) = 0.75, matching 1 - z^2.
  const int32_t n = nz - 1;
  const double alfan = static_cast<double>(n) * (n + 1);
  return -(1.0 - z * z) * legendre_deriv(z, n) / (alfan * legendre_value(zgll[i], n) * dz);
}

double hgj_unbounded(int32_t i, double z, const double* zgj, int32_t np, double alpha,
                     double beta) {
  const double zi = zgj[i];
  const double dz = z - zi;
  if (std::fabs(dz) < 1e-5) return 1.0;
  double pz = 0.0, pdz = 0.0, pi_ = 0.0, pdi = 0.0;
  jacobi_pair(pi_, pdi, np, alpha, beta, zi);
  jacobi_pair(pz, pdz, np, alpha, beta, z);
  return pz / (pdi * dz);
}

double hglj_unbounded(int32_t i, double z, const double* zglj, int32_t np, double alpha,
                      double beta) {
  const double zi = zglj[i];
  const double dz = z - zi;
  if (std::fabs(dz) < 1e-5) return 1.0;
  const int32_t n = np - 1;
  const double dn = n;
  const double eigval = -dn * (dn + alpha + beta + 1.0);
  double pi_ = 0.0, pdi = 0.0, pz = 0.0, pdz = 0.0;
  jacobi_pair(pi_, pdi, n, alpha, beta, zi);
  // c is the derivative of (1 - x^2) P'_n at zi. The Jacobi differential equation replaces the
  // second derivative by eigval * P_n and a multiple of P'_n, so jacobi_pair supplies all that is
  // needed.
  const double c = eigval * pi_ + pdi * (alpha * (1.0 + zi) - beta * (1.0 - zi));
  jacobi_pair(pz, pdz, n, alpha, beta, z);
  return (1.0 - z * z) * pdz / (c * dz);
}

double hgj(int32_t i, double z, const double* zgj, int32_t np, double alpha, double beta) {
  if (np > nmax) too_many_points("Too large polynomial degree in HGJ", "Here NP=", np);
  double zd[nmax];
  // Only the first np entries of the local copy are set, so i has to lie in 0 .. np - 1.
  for (int32_t k = 0; k < np; ++k) zd[k] = zgj[k];
  return hgj_unbounded(i, z, zd, np, alpha, beta);
}

double hglj(int32_t i, double z, const double* zglj, int32_t np, double alpha, double beta) {
  if (np > nmax) too_many_points("Too large polynomial degree in HGLJ", "Here NP=", np);
  double zd[nmax];
  for (int32_t k = 0; k < np; ++k) zd[k] = zglj[k];
  return hglj_unbounded(i, z, zd, np, alpha, beta);
}

// ---- Derivative matrices ----

void dgjd(double* d, double* dt, const double* z, int32_t np, int32_t nd, double alpha,
          double beta) {
  check_alpha_beta(alpha, beta, "DGJD: Alpha and Beta must be greater than -1");
  for (int32_t i = 0; i < np; ++i) {
    for (int32_t j = 0; j < np; ++j) {
      double v;
      if (i != j) {
        double pi_ = 0.0, pdi = 0.0, pj = 0.0, pdj = 0.0;
        jacobi_pair(pi_, pdi, np, alpha, beta, z[i]);
        jacobi_pair(pj, pdj, np, alpha, beta, z[j]);
        v = pdi / (pdj * (z[i] - z[j]));
      } else {
        // The diagonal is P'' / (2 P') at a zero of P_np, with P'' taken from the Jacobi equation.
        // Gauss points lie strictly inside the interval, so the divisor is not zero.
        v = ((alpha + beta + 2.0) * z[i] + alpha - beta) / (2.0 * (1.0 - z[i] * z[i]));
      }
      d[i + nd * j] = v;
      dt[j + nd * i] = v;
    }
  }
}

void dgljd(double* d, double* dt, const double* z, int32_t np, int32_t nd, double alpha,
           double beta) {
  if (np <= 1) vork_error("DGLJD: Minimum number of Gauss-Lobatto points is 2");
  check_alpha_beta(alpha, beta, "DGLJD: Alpha and Beta must be greater than -1");
  const int32_t n = np - 1;
  const double dn = n;
  const double eigval = -dn * (dn + alpha + beta + 1.0);
  // Gives the derivative of (1 - x^2) P'_n at zk, the same quantity as c in hglj_unbounded. An
  // off-diagonal entry is the ratio of two such values over the point distance.
  auto ck = [&](double zk) {
    double p = 0.0, pd = 0.0;
    jacobi_pair(p, pd, n, alpha, beta, zk);
    return eigval * p - pd * (beta * (1.0 - zk) - alpha * (1.0 + zk));
  };
  for (int32_t i = 0; i < np; ++i) {
    for (int32_t j = 0; j < np; ++j) {
      double v;
      if (i != j) {
        v = ck(z[i]) / (ck(z[j]) * (z[i] - z[j]));
      } else if (i == 0) {
        // The ends need their own limits because the interior formula divides by 1 - z^2. With two
        // points and zero parameters eigval = -2, so the corners are -0.5 and +0.5, the slopes of
        // the two straight lines.
        v = (eigval + alpha) / (2.0 * (beta + 2.0));
      } else if (i == n) {
        v = -(eigval + beta) / (2.0 * (alpha + 2.0));
      } else {
        v = (alpha * (1.0 + z[i]) - beta * (1.0 - z[i])) / (2.0 * (1.0 - z[i] * z[i]));
      }
      d[i + nd * j] = v;
      dt[j + nd * i] = v;
    }
  }
}

void dgll(double* d, double* dt, const double* z, int32_t nz, int32_t nd) {
  if (nz > nmax) {
    count_report({"Subroutine DGLL", strf("Maximum polynomial degree = %d", nmax),
                  strf("Polynomial degree         = %d", nz)});
  }
  // A single point carries a constant interpolant, whose derivative is zero.
  if (nz == 1) {
    d[0] = 0.0;
    dt[0] = 0.0;
    return;
  }
  const int32_t n = nz - 1;
  // Magnitude of the two corner entries; the interior diagonal stays 0. For nz = 3, d0 = 1.5 and
  // the first row is -1.5, 2, -0.5. Each row sums to zero up to rounding, since the derivative of
  // a constant vanishes.
  const double d0 = static_cast<double>(n * (n + 1)) / 4.0;
  for (int32_t i = 0; i < nz; ++i) {
    for (int32_t j = 0; j < nz; ++j) {
      double v = 0.0;
      if (i != j) {
        v = legendre_value(z[i], n) / (legendre_value(z[j], n) * (z[i] - z[j]));
      } else if (i == 0) {
        v = -d0;
      } else if (i == n) {
        v = d0;
      }
      d[i + nd * j] = v;
      dt[j + nd * i] = v;
    }
  }
}

void dgll_to_gl(double* d, double* dt, const double* zm1, const double* zm2, const double* im12,
                int32_t nzm1, int32_t nzm2, int32_t nd1, int32_t nd2) {
  if (nzm1 == 1) {
    d[0] = 0.0;
    dt[0] = 0.0;
    return;
  }
  const int32_t nm1 = nzm1 - 1;
  for (int32_t i = 0; i < nzm2; ++i) {
    for (int32_t j = 0; j < nzm1; ++j) {
      double v;
      // The two midpoints coincide when both rules have an odd count, and the quotient below would
      // be 0 / 0. The middle interpolant is even, so its slope there is 0.
      if (std::fabs(zm2[i]) < 1e-6 && std::fabs(zm1[j]) < 1e-6) {
        v = 0.0;
      } else {
        // Quotient rule applied to the GLL interpolant, with its value read from im12. That matrix
        // must therefore be filled first, for the same two point sets and with leading dimension
        // nd2.
        v = (legendre_value(zm2[i], nm1) / legendre_value(zm1[j], nm1) - im12[i + nd2 * j]) /
            (zm2[i] - zm1[j]);
      }
      d[i + nd2 * j] = v;
      dt[j + nd1 * i] = v;
    }
  }
}

void dgljgjd(double* d, double* dt, const double* zgl, const double* zg, int32_t npgl,
             int32_t npg, int32_t nd1, int32_t nd2, double alpha, double beta) {
  if (npgl <= 1) vork_error("DGLJGJD: Minimum number of Gauss-Lobatto points is 2");
  check_alpha_beta(alpha, beta, "DGLJGJD: Alpha and Beta must be greater than -1");
  const int32_t ngl = npgl - 1;
  const double dn = ngl;
  const double eigval = -dn * (dn + alpha + beta + 1.0);
  auto f = [&](double x) { return alpha * (1.0 + x) - beta * (1.0 - x); };
  for (int32_t i = 0; i < npg; ++i) {
    for (int32_t j = 0; j < npgl; ++j) {
      const double zi = zg[i];
      const double zj = zgl[j];
      const double dz = zi - zj;
      double v;
      if (std::fabs(dz) < 1e-6) {
        // Limit of the general formula where a Gauss point meets a Lobatto point; it equals the
        // interior diagonal of dgljd and avoids dividing by dz * dz.
        v = f(zi) / (2.0 * (1.0 - zi * zi));
      } else {
        double pi_ = 0.0, pdi = 0.0, pj = 0.0, pdj = 0.0;
        jacobi_pair(pi_, pdi, ngl, alpha, beta, zi);
        jacobi_pair(pj, pdj, ngl, alpha, beta, zj);
        // Quotient rule for (1 - x^2) P'_n over (x - zj): the bracket in the numerator is the
        // derivative of the upper part at zi, and the last factor of the divisor is the same
        // derivative at zj.
        v = (dz * (pdi * f(zi) + eigval * pi_) - pdi * (1.0 - zi * zi)) /
            (dz * dz * (pdj * f(zj) + eigval * pj));
      }
      d[i + nd2 * j] = v;
      dt[j + nd1 * i] = v;
    }
  }
}

namespace {

// Bounded square derivative matrix: copies the points to 84-entry local arrays, builds the
// matrix with leading dimension 84 and copies the used block to the caller's leading dimension.
void bounded_square(void (*build)(double*, double*, const double*, int32_t, int32_t, double, double),
                    double* d, double* dt, const double* z, int32_t np, int32_t nd, double alpha,
                    double beta) {
  double zd[nmax] = {}, dd[nmax * nmax], dtd[nmax * nmax];
  for (int32_t i = 0; i < np; ++i) zd[i] = z[i];
  // The build step must get nmax as leading dimension, because copy_block reads the columns 84
  // entries apart.
  build(dd, dtd, zd, np, nmax, alpha, beta);
  copy_block(d, nd, dd, np, np);
  copy_block(dt, nd, dtd, np, np);
}

}  // namespace

void dgj(double* d, double* dt, const double* z, int32_t np, int32_t nd, double alpha,
         double beta) {
  if (np < 1) vork_error("DGJ: Minimum number of Gauss points is 1");
  if (np > nmax) too_many_points("Too large polynomial degree in DGJ", "Here Nz=", np);
  // Tested ahead of the same test in dgjd, so a bad pair is reported under the name of this entry.
  check_alpha_beta(alpha, beta, "DGJ: Alpha and Beta must be greater than -1");
  bounded_square(dgjd, d, dt, z, np, nd, alpha, beta);
}

void dglj(double* d, double* dt, const double* z, int32_t np, int32_t nd, double alpha,
          double beta) {
  if (np <= 1) vork_error("DGLJ: Minimum number of Gauss-Lobatto points is 2");
  if (np > nmax) too_many_points("Too large polynomial degree in DGLJ", "Here NZ=", np);
  check_alpha_beta(alpha, beta, "DGLJ: Alpha and Beta must be greater than -1");
  bounded_square(dgljd, d, dt, z, np, nd, alpha, beta);
}

void dgljgj(double* d, double* dt, const double* zgl, const double* zg, int32_t npgl, int32_t npg,
            int32_t nd1, int32_t nd2, double alpha, double beta) {
  if (npgl <= 1) vork_error("DGLJGJ: Minimum number of Gauss-Lobatto points is 2");
  if (npgl > nmax) too_many_points("Polynomial degree too high in DGLJGJ", "Here NPGL=", npgl);
  // The Gauss count bounds the rows of the work arrays just as the Lobatto count does.
  if (npg > nmax) too_many_points("Polynomial degree too high in DGLJGJ", "Here NPG=", npg);
  check_alpha_beta(alpha, beta, "DGLJGJ: Alpha and Beta must be greater than -1");
  double zgld[nmax], zgd[nmax], dd[nmax * nmax], dtd[nmax * nmax];
  for (int32_t i = 0; i < npgl; ++i) zgld[i] = zgl[i];
  for (int32_t i = 0; i < npg; ++i) zgd[i] = zg[i];
  dgljgjd(dd, dtd, zgld, zgd, npgl, npg, nmax, nmax, alpha, beta);
  // The shapes are swapped between the two copies: with npgl = 3 and npg = 2, d is 2 x 3 and dt is
  // 3 x 2. So nd2 must be at least npg and nd1 at least npgl.
  copy_block(d, nd2, dd, npg, npgl);
  copy_block(dt, nd1, dtd, npgl, npg);
}

// ---- Interpolation matrices ----

namespace {

template <class Interpolant>
void interp_matrix(double* i12, double* it12, const double* z2, int32_t nz1, int32_t nz2,
                   int32_t nd1, int32_t nd2, Interpolant&& value) {
  // Handled before the loop because lagrange_gll with one source point would divide by alfan = 0.
  if (nz1 == 1) {
    i12[0] = 1.0;
    it12[0] = 1.0;
    return;
  }
  for (int32_t i = 0; i < nz2; ++i) {
    for (int32_t j = 0; j < nz1; ++j) {
      // The callable gets the source position first and the target coordinate second, so column j
      // samples one interpolant at every target. It runs only during this call, which lets the
      // callers' lambdas capture their arguments by reference.
      const double v = value(j, z2[i]);
      i12[i + nd2 * j] = v;
      it12[j + nd1 * i] = v;
    }
  }
}

}  // namespace

void interp_matrix_gl(double* i12, double* it12, const double* z1, const double* z2, int32_t nz1,
                      int32_t nz2, int32_t nd1, int32_t nd2) {
  interp_matrix(i12, it12, z2, nz1, nz2, nd1, nd2,
                [&](int32_t j, double z) { return lagrange_gl(j, z, z1, nz1); });
}

void interp_matrix_gll(double* i12, double* it12, const double* z1, const double* z2,
                       int32_t nz1, int32_t nz2, int32_t nd1, int32_t nd2) {
  interp_matrix(i12, it12, z2, nz1, nz2, nd1, nd2,
                [&](int32_t j, double z) { return lagrange_gll(j, z, z1, nz1); });
}

// Values come from the bounded hgj, so more than 84 source points stop the program here, as they
// do in interp_matrix_glj through hglj. The Legendre variants above have no such limit. nz2 is not
// bounded in either case.
void interp_matrix_gj(double* i12, double* it12, const double* z1, const double* z2, int32_t nz1,
                      int32_t nz2, int32_t nd1, int32_t nd2, double alpha, double beta) {
  interp_matrix(i12, it12, z2, nz1, nz2, nd1, nd2,
                [&](int32_t j, double z) { return hgj(j, z, z1, nz1, alpha, beta); });
}

void interp_matrix_glj(double* i12, double* it12, const double* z1, const double* z2,
                       int32_t nz1, int32_t nz2, int32_t nd1, int32_t nd2, double alpha,
                       double beta) {
  interp_matrix(i12, it12, z2, nz1, nz2, nd1, nd2,
                [&](int32_t j, double z) { return hglj(j, z, z1, nz1, alpha, beta); });
}

}  // namespace vork
