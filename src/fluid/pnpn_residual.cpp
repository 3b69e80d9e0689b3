/*
 * Supplies the shared opening and closing of the pressure residuals. The opening sets the solve
 * weights in the coefficients and forms the double curl of the extrapolated velocity; the closing
 * subtracts the surface terms from p_res. Both overwrite the work arrays they are given.
 */
#include "fluid/pnpn_residual.hpp"

#include "bc/facet_normal.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

double pnpn_first_value(const field_t* f, double fallback) {
  return f->size() > 0 ? f->x()[0] : fallback;
}

pnpn_prs_props pnpn_prs_res_open(field_t& t1, field_t& t2, field_t& t3, field_t& w1,
                                 field_t& w2, field_t& w3, field_t& work1, field_t& work2,
                                 const field_t& u_e, const field_t& v_e, const field_t& w_e,
                                 coef_t& c_Xh, const field_t* mu, const field_t* rho) {
  const int32_t n = c_Xh.dof->size();
  // A rank without points reads no property value and uses none.
  const pnpn_prs_props pr{pnpn_first_value(rho, 1.0), pnpn_first_value(mu, 0.0)};
  double *h1 = c_Xh.h1.data(), *h2 = c_Xh.h2.data();
  for (int32_t i = 0; i < n; ++i) {
    h1[i] = 1.0 / pr.rho1;
    h2[i] = 0.0;
  }
  c_Xh.ifh2 = false;
  // The first curl lands in t1 to t3, which the second reads, so these must stay distinct from the
  // outputs w1 to w3.
  curl(t1, t2, t3, u_e, v_e, w_e, work1, work2, c_Xh);
  curl(w1, w2, w3, t1, t2, t3, work1, work2, c_Xh);
  return pr;
}

void pnpn_prs_res_boundary_terms(double* p_res, double* const (&a)[3], double* const (&b)[3],
                                 const field_t& u, const field_t& v, const field_t& w,
                                 const facet_normal_t& bc_prs_surface,
                                 const facet_normal_t& bc_sym_surface, double bd, double dt,
                                 int32_t n) {
  // The symmetry term reads a, so it has to be taken before a is cleared and reused for the
  // velocity term. Clearing matters because the final loop sums all n points, not just facet
  // points.
  for (double* c : b) rzero(c, n);
  bc_sym_surface.apply_surfvec(b[0], b[1], b[2], a[0], a[1], a[2], n);
  const double dtbd = bd / dt;
  for (double* c : a) rzero(c, n);
  bc_prs_surface.apply_surfvec(a[0], a[1], a[2], u.x(), v.x(), w.x(), n);
  for (int32_t i = 0; i < n; ++i)
    p_res[i] = p_res[i] - dtbd * (a[0][i] + a[1][i] + a[2][i]) - (b[0][i] + b[1][i] + b[2][i]);
}

}  // namespace vork
