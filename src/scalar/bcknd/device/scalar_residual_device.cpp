/*
 * Loads the coefficients on the device, applies the operator to s with the result in s_res, and
 * passes that result on to the pointwise update; the coefficients come first because the operator
 * receives them through coef.
 */
#include "scalar/bcknd/device/scalar_residual_device.hpp"

#include "device/device_math.hpp"
#include "field/field.hpp"
#include "math/ax.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// s_res = f - s_res (not part of this build: returns and leaves s_res).
void scalar_residual_update(void*, void*, int32_t) {}

}  // namespace

void scalar_residual_device_t::compute(ax_t& ax, field_t& s, field_t& s_res, field_t& f,
                                       coef_t& coef, mesh_t& msh, space_t& Xh,
                                       field_t& lambda, double rhocp, double bd, double dt,
                                       int32_t n) const {
  // 1.
  device_copy(coef.h1_d, lambda.x_d(), n);
  // With bd = 1.5, dt = 0.5 and rhocp = 2 each of the n values becomes 6; dt must not be zero.
  device_cfill(coef.h2_d, (bd / dt) * rhocp, n);
  coef.ifh2 = true;
  // 2.
  ax.compute(s_res.x(), s.x(), coef, msh, Xh);
  // 3.
  scalar_residual_update(s_res.x_d(), f.x_d(), n);
}

}  // namespace vork
