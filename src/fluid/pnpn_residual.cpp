#include "fluid/pnpn_residual.hpp"

#include "bc/facet_normal.hpp"
#include "field/field.hpp"
#include "math/math.hpp"

namespace vork {

double pnpn_first_value(const field_t* f, double fallback) {
  return f->size() > 0 ? f->x()[0] : fallback;
}

void pnpn_prs_res_boundary_terms(double* p_res, double* const (&a)[3], double* const (&b)[3],
                                 const field_t& u, const field_t& v, const field_t& w,
                                 const facet_normal_t& bc_prs_surface,
                                 const facet_normal_t& bc_sym_surface, double bd, double dt,
                                 int32_t n) {
  for (double* c : b) rzero(c, n);
  bc_sym_surface.apply_surfvec(b[0], b[1], b[2], a[0], a[1], a[2], n);
  const double dtbd = bd / dt;
  for (double* c : a) rzero(c, n);
  bc_prs_surface.apply_surfvec(a[0], a[1], a[2], u.x(), v.x(), w.x(), n);
  for (int32_t i = 0; i < n; ++i)
    p_res[i] = p_res[i] - dtbd * (a[0][i] + a[1][i] + a[2][i]) - (b[0][i] + b[1][i] + b[2][i]);
}

}  // namespace vork
