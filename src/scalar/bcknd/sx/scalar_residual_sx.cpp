/*
 * Computes the scalar residual on the host in simple loops over n points: it fills h1 and h2,
 * applies the operator into s_res and subtracts that result from f in place.
 */
#include "scalar/bcknd/sx/scalar_residual_sx.hpp"

#include "field/field.hpp"
#include "math/ax.hpp"
#include "sem/coef.hpp"

namespace vork {

void scalar_residual_sx_t::compute(ax_t& ax, field_t& s, field_t& s_res, field_t& f,
                                   coef_t& coef, mesh_t& msh, space_t& Xh, field_t& lambda,
                                   double rhocp, double bd, double dt, int32_t n) const {
  double *h1 = coef.h1.data(), *h2 = coef.h2.data();
  const double* lam = lambda.x();
  for (int32_t i = 0; i < n; ++i) h1[i] = lam[i];
  const double h2_value = (bd * rhocp) / dt;
  for (int32_t i = 0; i < n; ++i) h2[i] = h2_value;
  coef.ifh2 = true;
  ax.compute(s_res.x(), s.x(), coef, msh, Xh);
  double* r = s_res.x();
  const double* rhs = f.x();
  // s_res holds the operator's result until here, so 3 there and 5 in f leave 2.
  for (int32_t i = 0; i < n; ++i) r[i] = -r[i] + rhs[i];
}

}  // namespace vork
