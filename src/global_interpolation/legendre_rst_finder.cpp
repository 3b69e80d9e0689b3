/*
 * Solves for the reference coordinates of points in given elements by Newton iteration. init turns
 * each element's nodal coordinates into Legendre coefficients once, and find evaluates the mapping
 * and its derivatives from these at every iterate. Each point is solved on its own, and find does
 * not report whether it converged: the caller has to judge the answer from rst and the residuals.
 */
#include "global_interpolation/legendre_rst_finder.hpp"

#include <cmath>
#include <vector>

#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "math/bcknd/cpu/tensor_cpu.hpp"
#include "math/math.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {
// P_k and P'_k at r for k below lx by the three-term recurrences.
void legendre_values(double* p, double* dp, double r, int32_t lx) {
  p[0] = 1.0;
  dp[0] = 0.0;
  if (lx < 2) return;
  p[1] = r;
  dp[1] = 1.0;
  for (int32_t k = 2; k < lx; ++k) {
    // For k = 2 and r = 0.5 this gives (3 * 0.5 * 0.5 - 1) / 2 = -0.125, and the derivative below
    // 0.5 * 1 + 2 * 0.5 = 1.5.
    p[k] = ((2 * k - 1) * r * p[k - 1] - (k - 1) * p[k - 2]) / k;
    dp[k] = r * dp[k - 1] + k * p[k - 1];
  }
}
}  // namespace

void legendre_rst_finder_t::init(const double* x, const double* y, const double* z,
                                 int32_t n_el, space_t& space, std::optional<double> t,
                                 std::optional<int32_t> it) {
  free();
  if (t.has_value()) {
    if (*t < 2.220446049250313e-16) vork_error("Tolerance for the Legendre finder is too small");
    tol = *t;
  } else {
    tol = 2.220446049250313e-16;
  }
  if (it.has_value()) {
    if (*it < 1) vork_error("Max iterations for the Legendre finder is too small");
    max_iter = *it;
  } else {
    max_iter = 10;
  }
  // Only the pointer is kept and find reads lx through it, so the space must stay alive until the
  // last search.
  Xh = &space;
  nelv = n_el;
  const int32_t lx = space.lx;
  const int32_t n = nelv * lx * lx * lx;
  x_hat.init(n);
  y_hat.init(n);
  z_hat.init(n);
  const double* A = space.legendre_vdm_inv.data();
  const double* At = space.legendre_vdm_inv_t.data();
  if (nelv > 0) {
    tnsr3d_cpu(x_hat.x(), lx, x, lx, A, At, At, nelv);
    tnsr3d_cpu(y_hat.x(), lx, y, lx, A, At, At, nelv);
    tnsr3d_cpu(z_hat.x(), lx, z, lx, A, At, At, nelv);
  }
  x_hat.copy_from(HOST_TO_DEVICE, false);
  y_hat.copy_from(HOST_TO_DEVICE, false);
  z_hat.copy_from(HOST_TO_DEVICE, false);
}

void legendre_rst_finder_t::find(matrix_t& rst, const vector_t& x, const vector_t& y,
                                 const vector_t& z, const int32_t* el_list, int32_t n,
                                 vector_t& resx, vector_t& resy, vector_t& resz) const {
  if (n <= 0) return;
  // Every point starts from the centre of its element; values passed in through rst are not used
  // as a guess.
  rst = 0.0;
  const int32_t lx = Xh->lx;
  const int64_t lx3 = static_cast<int64_t>(lx) * lx * lx;
  std::vector<double> pr(lx), ps(lx), pt(lx), dpr(lx), dps(lx), dpt(lx);
  double* r = rst.x();
  const double* xh = x_hat.x();
  const double* yh = y_hat.x();
  const double* zh = z_hat.x();
  for (int32_t i = 0; i < n; ++i) {
    const int64_t off = el_list[i] * lx3;
    double* p = r + 3 * static_cast<int64_t>(i);
    for (int32_t iter = 1;; ++iter) {
      legendre_values(pr.data(), dpr.data(), p[0], lx);
      legendre_values(ps.data(), dps.data(), p[1], lx);
      legendre_values(pt.data(), dpt.data(), p[2], lx);
      // Mapped point and the nine derivatives, one contraction each.
      double X[3], d[3][3];  // d[k][c]: derivative of coordinate c by reference coordinate k
      const double* hat[3] = {xh + off, yh + off, zh + off};
      for (int c = 0; c < 3; ++c) {
        tnsr3d_el_cpu(&X[c], 1, hat[c], lx, pr.data(), ps.data(), pt.data());
        tnsr3d_el_cpu(&d[0][c], 1, hat[c], lx, dpr.data(), ps.data(), pt.data());
        tnsr3d_el_cpu(&d[1][c], 1, hat[c], lx, pr.data(), dps.data(), pt.data());
        tnsr3d_el_cpu(&d[2][c], 1, hat[c], lx, pr.data(), ps.data(), dpt.data());
      }
      const double res[3] = {x.x()[i] - X[0], y.x()[i] - X[1], z.x()[i] - X[2]};
      // The residual belongs to the position before the step added below, so on return rst is one
      // step ahead of it.
      resx.x()[i] = res[0];
      resy.x()[i] = res[1];
      resz.x()[i] = res[2];
      const mat3_t inv = matinv39(d[0][0], d[0][1], d[0][2], d[1][0], d[1][1], d[1][2], d[2][0],
                                  d[2][1], d[2][2]);
      double step[3];
      for (int k = 0; k < 3; ++k) {
        // The rows of d are reference directions, so the Newton system uses its transpose and the
        // inverse is read by columns. With d = diag(2, 1, 1) and a residual of (0.5, 0, 0) the
        // step is (0.25, 0, 0).
        step[k] = inv[0][k] * res[0] + inv[1][k] * res[1] + inv[2][k] * res[2];
      }
      const double len = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
      // The reference cube's diagonal is about 3.46, so a step longer than 4 from inside it lands
      // outside; the search gives up there but still adds the step. A NaN length fails both tests
      // and runs on to max_iter.
      const bool converged = len <= tol || len > 4.0;
      for (int k = 0; k < 3; ++k) p[k] += step[k];
      if (converged || iter >= max_iter) break;
    }
  }
}

void legendre_rst_finder_t::free() {
  x_hat.free();
  y_hat.free();
  z_hat.free();
  // find dereferences this pointer, so another init must come before the next search; tol and
  // max_iter keep their values.
  Xh = nullptr;
  nelv = 0;
}

}  // namespace vork
