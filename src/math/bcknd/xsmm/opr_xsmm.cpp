#include "math/bcknd/xsmm/opr_xsmm.hpp"

#include <vector>

#include "gs/gather_scatter.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/math.hpp"
#include "math/mathops.hpp"
#include "math/mxm.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

void opr_xsmm_set_convect_rst(double* cr, double* cs, double* ct, const double* cx,
                              const double* cy, const double* cz, const space_t& Xh,
                              const coef_t& coef) {
  // The loop visits lx^3 points per element: a non-cubic space would run past the arrays.
  ax_helm_check_space(Xh, "opr_xsmm_set_convect_rst");
  // The CPU generic member is this computation: element outer, point inner, the x- and
  // y-products added first, then the z-product, then the weight.
  cpu_set_convect_rst_lx(cr, cs, ct, cx, cy, cz, opr_metrics_at(coef, 0), Xh.weight3.data(),
                         coef.msh->nelv, Xh.lx);
}

void opr_xsmm_curl(double* w1, double* w2, double* w3, const double* u1, const double* u2,
                   const double* u3, double* work1, double* work2, const coef_t& coef) {
  const int32_t n = coef.dof->size();
  const int32_t gdim = coef.msh->gdim;
  opr_curl_terms(opr_xsmm_dudxyz, w1, w2, w3, u1, u2, u3, work1, work2, coef);
  opcolv(w1, w2, w3, coef.B.data(), gdim, n);
  coef.gs_h->op_r3(w1, w2, w3, n, GS_OP_ADD);
  opcolv(w1, w2, w3, coef.Binv.data(), gdim, n);
}

void opr_xsmm_convect_scalar(double* du, const double*, const double*, const double*,
                             const double*, const space_t& Xh_GLL, const space_t& Xh_GL,
                             const coef_t& coef_GLL, const coef_t& coef_GL,
                             const interpolator_t& GLL_to_GL) {
  const int32_t nelv_GL = coef_GL.msh->nelv;
  // The Gauss-point term belongs to the library path; zeros keep uninitialised memory out of
  // du while the mapping, the sum and the mass division still run.
  const std::vector<double> ud(static_cast<size_t>(Xh_GL.lxyz) * nelv_GL, 0.0);
  GLL_to_GL.map(du, ud.data(), nelv_GL, Xh_GLL);
  const int32_t n = coef_GLL.msh->nelv * Xh_GLL.lxyz;
  coef_GLL.gs_h->op_r4(du, n, GS_OP_ADD);
  col2(du, coef_GLL.Binv.data(), n);
}

void opr_xsmm_conv1(double*, const double*, const double*, const double*, const double*,
                    const space_t&, const coef_t&) {}

void opr_xsmm_cdtp(double*, const double*, const double*, const double*, const double*,
                   const coef_t&) {}

void opr_xsmm_opgrad(double*, double*, double*, const double*, const coef_t&) {}

void opr_xsmm_dudxyz(double*, const double*, const double*, const double*, const double*,
                     const coef_t&) {}

namespace opr_xsmm_detail {

void local_grad2(double* ur, double* us, const double* u, int32_t n, const double* D,
                 const double* Dt) {
  const int32_t m = n + 1;
  mxm(D, m, u, m, ur, m);
  mxm(u, m, Dt, m, us, m);
}

void local_grad3_xsmm(double*, double*, double*, const double*, int32_t, const double*,
                      const double*) {}

}  // namespace opr_xsmm_detail

}  // namespace vork
