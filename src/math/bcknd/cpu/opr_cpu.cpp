/*
 * Holds the operators that work from whole-mesh data: cyclic rotation, the lambda2 criterion, the
 * CFL maximum and the curl. Lambda2 calls the gradient operator one element at a time and solves a
 * cubic at each point. The curl first builds differences of derivatives through a kernel passed as
 * a function pointer, then averages them at shared points, with rotations around the sum on cyclic
 * meshes. The metric pointer helper and the reporting hook are shared with the per-order kernels.
 */
#include "math/bcknd/cpu/opr_cpu.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/bcknd/cpu/cpu_dudxyz.hpp"
#include "math/bcknd/cpu/cpu_opgrad.hpp"
#include "math/math.hpp"
#include "math/mathops.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

opr_kernel_hook_t opr_kernel_hook = nullptr;

void opr_cpu_rotate_cyc_r1(double* vx, double* vy, double*, int32_t idir, const coef_t& coef) {
  // Slot 0 of the mask holds the number of points plus one, so a value of 4 means points in slots
  // 1 to 3. An empty mask counts as 1 and the loop does not run.
  const int32_t count = coef.cyc_msk.empty() ? 1 : coef.cyc_msk[0];
  const int32_t* pts = coef.cyc_msk.data();
  const double* cs = coef.R11.data();
  const double* sn = coef.R12.data();
  for (int32_t i = 1; i < count; ++i) {
    const int32_t j = pts[i];
    // Both old components are read first, because vx[j] is overwritten before vy[j] is formed. The
    // angle arrays have no count slot, hence i - 1.
    const double x = vx[j], y = vy[j], c = cs[i - 1], s = sn[i - 1];
    // With c = 0 and s = 1, (1, 0) becomes (0, -1) here, and the other branch turns it back to (1,
    // 0). Any idir other than 1 takes that branch.
    if (idir == 1) {
      vx[j] = x * c + y * s;
      vy[j] = y * c - x * s;
    } else {
      vx[j] = x * c - y * s;
      vy[j] = x * s + y * c;
    }
  }
}

void opr_cpu_rotate_cyc_r4(double* vx, double* vy, double* vz, int32_t idir,
                           const coef_t& coef) {
  opr_cpu_rotate_cyc_r1(vx, vy, vz, idir, coef);
}

namespace {

// lambda2 at one point from the mass-weighted gradient g[a][b] = B du_a/dx_b.
double lambda2_point(const double (&g)[3][3]) {
  // The s values are the symmetric part of the gradient and the o values the antisymmetric part;
  // just the upper triangle is formed, as the rest follows by symmetry.
  const double s11 = g[0][0], s22 = g[1][1], s33 = g[2][2];
  const double s12 = 0.5 * (g[1][0] + g[0][1]);
  const double s13 = 0.5 * (g[2][0] + g[0][2]);
  const double s23 = 0.5 * (g[2][1] + g[1][2]);
  const double o12 = 0.5 * (g[0][1] - g[1][0]);
  const double o13 = 0.5 * (g[0][2] - g[2][0]);
  const double o23 = 0.5 * (g[1][2] - g[2][1]);
  // Entries of S^2 + Omega^2. Omega is antisymmetric, so its square puts negative terms on the
  // diagonal.
  const double a11 = s11 * s11 + s12 * s12 + s13 * s13 - o12 * o12 - o13 * o13;
  const double a12 = s11 * s12 + s12 * s22 + s13 * s23 - o13 * o23;
  const double a13 = s11 * s13 + s12 * s23 + s13 * s33 + o12 * o23;
  const double a22 = s12 * s12 + s22 * s22 + s23 * s23 - o12 * o12 - o23 * o23;
  const double a23 = s12 * s13 + s22 * s23 + s23 * s33 - o12 * o13;
  const double a33 = s13 * s13 + s23 * s23 + s33 * s33 - o13 * o13 - o23 * o23;
  // Coefficients of x^3 + a x^2 + b x + c, whose roots are the eigenvalues: a is minus the trace,
  // b the sum of the principal 2x2 minors and c minus the determinant.
  const double a = -(a11 + a22 + a33);
  const double b = a11 * a22 + a11 * a33 + a22 * a33 - a12 * a12 - a13 * a13 - a23 * a23;
  const double c = -(a11 * a22 * a33 + 2 * a12 * a13 * a23 - a11 * (a23 * a23) -
                     a22 * (a13 * a13) - a33 * (a12 * a12));
  // Trigonometric solution of the cubic. For eigenvalues 1, 2 and 3, a = -6, b = 11 and c = -6
  // give q = -1/3 and r = 0, so theta is pi/2 and x1, x2, x3 come out as 3, 1 and 2; m3 is then
  // set and 2 is returned.
  const double q = (3 * b - a * a) / 9;
  const double r = (9 * a * b - 27 * c - 2 * (a * a * a)) / 54;
  // A triple root (q >= 0: a vanishing gradient, or rounding) has no angle: theta 0 and
  // sqrt(-q) 0 give -a/3 three times; elsewhere rounding may carry the argument past 1.
  double theta = 0.0, sq = 0.0;
  if (q < 0.0) {
    theta = std::acos(std::clamp(r / std::sqrt(-(q * q * q)), -1.0, 1.0));
    sq = std::sqrt(-q);
  }
  const double x1 = 2 * sq * std::cos(theta / 3) - a / 3;
  const double x2 = 2 * sq * std::cos((theta + 6.283185307179586) / 3) - a / 3;
  const double x3 = 2 * sq * std::cos((theta + 12.566370614359172) / 3) - a / 3;
  // Middle root by flags. Equal roots meet more than one condition; only the first met is
  // set, so a double root counts once (a root that is not a number sets none).
  const bool m1 = (x2 <= x1 && x1 <= x3) || (x3 <= x1 && x1 <= x2);
  const bool m2 = !m1 && ((x1 <= x2 && x2 <= x3) || (x3 <= x2 && x2 <= x1));
  const bool m3 = !m1 && !m2 && ((x1 <= x3 && x3 <= x2) || (x2 <= x3 && x3 <= x1));
  const double f1 = m1 ? 1.0 : 0.0, f2 = m2 ? 1.0 : 0.0, f3 = m3 ? 1.0 : 0.0;
  // The flags multiply instead of selecting, so a NaN root still makes the result NaN although no
  // flag is set.
  return (x1 * f1 + x2 * f2) + x3 * f3;
}

}  // namespace

void opr_cpu_lambda2(double* l2, const double* u, const double* v, const double* w,
                     const coef_t& coef) {
  const int32_t nelv = coef.msh->nelv;
  const int64_t np = coef.Xh->lxyz;
  // grad(p, a, b) = grad[p + np (a + 3 b)]: component a, direction b.
  std::vector<double> grad(static_cast<size_t>(9 * np));
  const double* comp[3] = {u, v, w};
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t off = np * e;
    // The gradient call expects field arrays that start at element e, so the operand is shifted by
    // off while coef is passed whole. For a = 1 the x, y and z derivatives land in blocks 1, 4 and
    // 7 of grad.
    for (int a = 0; a < 3; ++a)
      opr_cpu_opgrad(grad.data() + np * a, grad.data() + np * (a + 3),
                     grad.data() + np * (a + 6), comp[a] + off, coef, e, e);
    const double* B = coef.B.data() + off;
    for (int64_t p = 0; p < np; ++p) {
      double g[3][3];
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) g[a][b] = grad[p + np * (a + 3 * b)];
      // The gradient carries a factor B, so its squared tensor and the eigenvalues carry B^2: with
      // B = 0.5 they come out a quarter of their size until divided here.
      l2[off + p] = lambda2_point(g) / (B[p] * B[p]);
    }
  }
}

double opr_cpu_cfl(double dt, const double* u, const double* v, const double* w,
                   const space_t& Xh, const coef_t& coef, int32_t nelv, int32_t gdim) {
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  const double *isr = Xh.inv_spacing_x.data(), *iss = Xh.inv_spacing_y.data(),
               *ist = Xh.inv_spacing_z.data();
  const double* ji = coef.jacinv.data();
  const double *rx = coef.drdx.data(), *ry = coef.drdy.data(), *rz = coef.drdz.data();
  const double *sx = coef.dsdx.data(), *sy = coef.dsdy.data(), *sz = coef.dsdz.data();
  const double *tx = coef.dtdx.data(), *ty = coef.dtdy.data(), *tz = coef.dtdz.data();
  double cfl = 0.0;
  // q runs on across elements without a reset, so the loops must keep i fastest, then j, then k,
  // to match the storage order.
  int64_t q = 0;
  if (gdim == 3) {
    for (int32_t e = 0; e < nelv; ++e)
      for (int32_t k = 0; k < lz; ++k)
        for (int32_t j = 0; j < ly; ++j)
          for (int32_t i = 0; i < lx; ++i, ++q) {
            // The metric terms include the Jacobian, and ji takes it out again to give the
            // velocity in reference coordinates.
            const double ur = ji[q] * (u[q] * rx[q] + v[q] * ry[q] + w[q] * rz[q]);
            const double us = ji[q] * (u[q] * sx[q] + v[q] * sy[q] + w[q] * sz[q]);
            const double ut = ji[q] * (u[q] * tx[q] + v[q] * ty[q] + w[q] * tz[q]);
            const double value = std::abs(dt * ur * isr[i]) + std::abs(dt * us * iss[j]) +
                                 std::abs(dt * ut * ist[k]);
            // The early return is needed because std::max(cfl, NaN) would keep cfl and hide the
            // NaN.
            if (std::isnan(value)) return value;  // no CFL number for such a field
            cfl = std::max(cfl, value);
          }
  } else {
    for (int32_t e = 0; e < nelv; ++e)
      for (int32_t j = 0; j < ly; ++j)
        for (int32_t i = 0; i < lx; ++i, ++q) {
          const double ur = ji[q] * (u[q] * rx[q] + v[q] * ry[q]);
          const double us = ji[q] * (u[q] * sx[q] + v[q] * sy[q]);
          const double value = std::abs(dt * ur * isr[i]) + std::abs(dt * us * iss[j]);
          if (std::isnan(value)) return value;
          cfl = std::max(cfl, value);
        }
  }
  return cfl;
}

void opr_cpu_curl_average(double* wx, double* wy, double* wz, const coef_t& coef) {
  const int32_t n = coef.dof->size();
  // The order matters: weight by B, turn into the common frame, sum, turn back, then weight by
  // Binv. The sum works on each component separately, so cyclic partners must share a frame before
  // it.
  opcolv(wx, wy, wz, coef.B.data(), 3, n);
  if (coef.cyclic) opr_cpu_rotate_cyc_r4(wx, wy, wz, 1, coef);
  coef.gs_h->op_r3(wx, wy, wz, n, GS_OP_ADD);
  if (coef.cyclic) opr_cpu_rotate_cyc_r4(wx, wy, wz, 0, coef);
  opcolv(wx, wy, wz, coef.Binv.data(), 3, n);
}

void opr_curl_terms(opr_dudxyz_fn dudxyz, double* wx, double* wy, double* wz, const double* ux,
                    const double* uy, const double* uz, double* work1, double* work2,
                    const coef_t& coef) {
  const int32_t n = coef.dof->size();
  const bool three = coef.msh->gdim == 3;
  const double *rx = coef.drdx.data(), *sx = coef.dsdx.data(), *tx = coef.dtdx.data();
  const double *ry = coef.drdy.data(), *sy = coef.dsdy.data(), *ty = coef.dtdy.data();
  const double *rz = coef.drdz.data(), *sz = coef.dsdz.data(), *tz = coef.dtdz.data();
  // The metric triple selects the direction: ry, sy, ty give d/dy. Results are written while ux,
  // uy and uz are still to be read, so they must not share storage with the operands.
  dudxyz(work1, uz, ry, sy, ty, coef);
  if (three) {
    dudxyz(work2, uy, rz, sz, tz, coef);
    sub3(wx, work1, work2, n);
    dudxyz(work1, ux, rz, sz, tz, coef);
  } else {
    // In 2-D the z derivatives drop out: wx is the y derivative alone, and the zeroed work1 lets
    // the subtraction for wy below serve both cases.
    copy(wx, work1, n);
    rzero(work1, n);
  }
  dudxyz(work2, uz, rx, sx, tx, coef);
  sub3(wy, work1, work2, n);
  dudxyz(work1, uy, rx, sx, tx, coef);
  dudxyz(work2, ux, ry, sy, ty, coef);
  sub3(wz, work1, work2, n);
}

void opr_cpu_curl(double* wx, double* wy, double* wz, const double* ux, const double* uy,
                  const double* uz, double* work1, double* work2, const coef_t& coef) {
  opr_curl_terms(opr_cpu_dudxyz, wx, wy, wz, ux, uy, uz, work1, work2, coef);
  opr_cpu_curl_average(wx, wy, wz, coef);
}

opr_metrics_t opr_metrics_at(const coef_t& coef, int32_t e) {
  // The count is widened before the product, so large e does not overflow 32 bits.
  const int64_t off = static_cast<int64_t>(coef.Xh->lxyz) * e;
  // The initialisers follow the member order of opr_metrics_t. All nine have the same type, so a
  // swapped pair would compile and give wrong derivatives.
  return {coef.drdx.data() + off, coef.dsdx.data() + off, coef.dtdx.data() + off,
          coef.drdy.data() + off, coef.dsdy.data() + off, coef.dtdy.data() + off,
          coef.drdz.data() + off, coef.dsdz.data() + off, coef.dtdz.data() + off};
}

}  // namespace vork
