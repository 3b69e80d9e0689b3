#include "math/operators.hpp"

#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/bcknd/cpu/cpu_cdtp.hpp"
#include "math/bcknd/cpu/cpu_conv1.hpp"
#include "math/bcknd/cpu/cpu_dudxyz.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {
int32_t points(const coef_t& coef) { return coef.Xh->lxyz * coef.msh->nelv; }
}  // namespace

void dudxyz_r4(double* du, const double* u, const double* dr, const double* ds,
               const double* dt, const coef_t& coef) {
  opr_cpu_dudxyz(du, u, dr, ds, dt, coef);
}

void div_r4(double* res, const double* ux, const double* uy, const double* uz,
            const coef_t& coef) {
  int32_t i = 0;
  field_t& work = vork_scratch_registry.request_field(i, false);
  dudxyz_r4(res, ux, coef.drdx.data(), coef.dsdx.data(), coef.dtdx.data(), coef);
  dudxyz_r4(work.x(), uy, coef.drdy.data(), coef.dsdy.data(), coef.dtdy.data(), coef);
  add2(res, work.x(), work.size());
  dudxyz_r4(work.x(), uz, coef.drdz.data(), coef.dsdz.data(), coef.dtdz.data(), coef);
  add2(res, work.x(), work.size());
  vork_scratch_registry.relinquish_field_single(i);
}

void opgrad(double* ux, double* uy, double* uz, const double* u, const coef_t& coef,
            std::optional<int32_t> e_start, std::optional<int32_t> e_end) {
  const int32_t e0 = e_start.value_or(0), e1 = e_end.value_or(coef.msh->nelv - 1);
  const int32_t lxyz = coef.Xh->lxyz;
  const int32_t lx = coef.Xh->lx;
  const double* w3 = coef.Xh->weight3.data();
  const double* D = coef.Xh->deriv_x.data();
  for (int32_t e = e0; e <= e1; ++e) {
    const int64_t off = int64_t(e) * lxyz, loc = int64_t(e - e0) * lxyz;
    const double* ue = u + loc;
    for (int32_t k = 0; k < lx; ++k)
      for (int32_t j = 0; j < lx; ++j)
        for (int32_t i = 0; i < lx; ++i) {
          double ur = 0.0, us = 0.0, ut = 0.0;
          for (int32_t l = 0; l < lx; ++l) {
            ur += D[i + lx * l] * ue[l + lx * (j + lx * k)];
            us += D[j + lx * l] * ue[i + lx * (l + lx * k)];
            ut += D[k + lx * l] * ue[i + lx * (j + lx * l)];
          }
          const int64_t p = i + lx * (j + int64_t(lx) * k);
          const int64_t g = off + p;
          ux[loc + p] = w3[p] * (ur * coef.drdx[g] + us * coef.dsdx[g] + ut * coef.dtdx[g]);
          uy[loc + p] = w3[p] * (ur * coef.drdy[g] + us * coef.dsdy[g] + ut * coef.dtdy[g]);
          uz[loc + p] = w3[p] * (ur * coef.drdz[g] + us * coef.dsdz[g] + ut * coef.dtdz[g]);
        }
  }
}

void cdtp(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
          const coef_t& coef, std::optional<int32_t> e_start, std::optional<int32_t> e_end) {
  opr_cpu_cdtp(dtx, x, dr, ds, dt, coef, e_start.value_or(0),
               e_end.value_or(coef.msh->nelv - 1));
}

void conv1(double* du, const double* u, const double* vx, const double* vy, const double* vz,
           const space_t& Xh, const coef_t& coef, std::optional<int32_t> e_start,
           std::optional<int32_t> e_end) {
  opr_cpu_conv1(du, u, vx, vy, vz, Xh, coef, e_start.value_or(0),
                e_end.value_or(coef.msh->nelv - 1));
}

void curl(field_t& wx, field_t& wy, field_t& wz, const field_t& ux, const field_t& uy,
          const field_t& uz, field_t& work1, field_t& work2, const coef_t& coef, void*) {
  const int32_t n = coef.dof->size();
  double *a = work1.x(), *b = work2.x();
  dudxyz_r4(a, uz.x(), coef.drdy.data(), coef.dsdy.data(), coef.dtdy.data(), coef);
  dudxyz_r4(b, uy.x(), coef.drdz.data(), coef.dsdz.data(), coef.dtdz.data(), coef);
  sub3(wx.x(), a, b, n);
  dudxyz_r4(a, ux.x(), coef.drdz.data(), coef.dsdz.data(), coef.dtdz.data(), coef);
  dudxyz_r4(b, uz.x(), coef.drdx.data(), coef.dsdx.data(), coef.dtdx.data(), coef);
  sub3(wy.x(), a, b, n);
  dudxyz_r4(a, uy.x(), coef.drdx.data(), coef.dsdx.data(), coef.dtdx.data(), coef);
  dudxyz_r4(b, ux.x(), coef.drdy.data(), coef.dsdy.data(), coef.dtdy.data(), coef);
  sub3(wz.x(), a, b, n);
  col2(wx.x(), coef.B.data(), n);
  col2(wy.x(), coef.B.data(), n);
  col2(wz.x(), coef.B.data(), n);
  coef.gs_h->op_r3(wx.x(), wy.x(), wz.x(), n, GS_OP_ADD);
  col2(wx.x(), coef.Binv.data(), n);
  col2(wy.x(), coef.Binv.data(), n);
  col2(wz.x(), coef.Binv.data(), n);
}

void strain_rate_r4(double* s11, double* s22, double* s33, double* s12, double* s13,
                    double* s23, const double* u, const double* v, const double* w,
                    const coef_t& coef) {
  const int32_t n = points(coef);
  const double *rx = coef.drdx.data(), *sx = coef.dsdx.data(), *tx = coef.dtdx.data();
  const double *ry = coef.drdy.data(), *sy = coef.dsdy.data(), *ty = coef.dtdy.data();
  const double *rz = coef.drdz.data(), *sz = coef.dsdz.data(), *tz = coef.dtdz.data();
  dudxyz_r4(s12, u, ry, sy, ty, coef);
  dudxyz_r4(s11, v, rx, sx, tx, coef);
  add2(s12, s11, n);
  dudxyz_r4(s13, u, rz, sz, tz, coef);
  dudxyz_r4(s11, w, rx, sx, tx, coef);
  add2(s13, s11, n);
  dudxyz_r4(s23, v, rz, sz, tz, coef);
  dudxyz_r4(s11, w, ry, sy, ty, coef);
  add2(s23, s11, n);
  dudxyz_r4(s11, u, rx, sx, tx, coef);
  dudxyz_r4(s22, v, ry, sy, ty, coef);
  dudxyz_r4(s33, w, rz, sz, tz, coef);
  cmult(s12, 0.5, n);
  cmult(s13, 0.5, n);
  cmult(s23, 0.5, n);
}

void rotate_cyc_r4(double* vx, double* vy, double* vz, int32_t idir, const coef_t& coef) {
  rotate_cyc_r1(vx, vy, vz, idir, coef);
}

void rotate_cyc_r1(double*, double*, double*, int32_t, const coef_t& coef) {
  if (coef.cyclic) vork_error("Rotation of cyclic points is not available");
}

}  // namespace vork
