/*
 * Evaluates the convective term directly at the solution points: conv1 writes the unweighted
 * derivative along the velocity into a scratch field, and subcol3 subtracts it times the mass
 * matrix from the right-hand side. The methods keep no state between calls, so they need no set-up
 * or refresh and read the metrics from the coef they are given.
 */
#include "fluid/bcknd/advection/adv_no_dealias.hpp"

#include "field/field.hpp"
#include "field/field_math.hpp"
#include "fluid/fluid_scratch.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

void adv_no_dealias_t::compute(const field_t& vx, const field_t& vy, const field_t& vz,
                               field_t& fx, field_t& fy, field_t& fz, const space_t& Xh,
                               const coef_t& coef, int32_t n, std::optional<double>) {
  // One scratch field serves the components in turn, so each result must be subtracted before the
  // next conv1 overwrites it.
  const scratch_fields<1> t;
  const double* B = coef.B.data();
  conv1(t.x(0), vx.x(), vx.x(), vy.x(), vz.x(), Xh, coef);
  subcol3(fx.x(), B, t.x(0), n);
  conv1(t.x(0), vy.x(), vx.x(), vy.x(), vz.x(), Xh, coef);
  subcol3(fy.x(), B, t.x(0), n);
  // A single point in the third direction means there is no third momentum component to update.
  if (coef.Xh->lz == 1) return;
  conv1(t.x(0), vz.x(), vx.x(), vy.x(), vz.x(), Xh, coef);
  subcol3(fz.x(), B, t.x(0), n);
}

void adv_no_dealias_t::compute_scalar(const field_t& vx, const field_t& vy, const field_t& vz,
                                      const field_t& s, field_t& fs, const space_t& Xh,
                                      const coef_t& coef, int32_t n, std::optional<double>) {
  const scratch_fields<1> t;
  conv1(t.x(0), s.x(), vx.x(), vy.x(), vz.x(), Xh, coef);
  subcol3(fs.x(), coef.B.data(), t.x(0), n);
}

void adv_no_dealias_t::compute_ale(const field_t& vx, const field_t& vy, const field_t& vz,
                                   const field_t& wx, const field_t& wy, const field_t& wz,
                                   field_t& fx, field_t& fy, field_t& fz, const space_t&,
                                   const coef_t& coef, int32_t n, std::optional<double>) {
  // d, a, b, c
  const scratch_fields<4> w;
  const field_t* u[3] = {&vx, &vy, &vz};
  field_t* f[3] = {&fx, &fy, &fz};
  // The products of component i with the mesh velocity form a vector whose divergence is taken.
  // For i = 1 the vector is (vy wx, vy wy, vy wz), and B times its divergence is added to fy.
  for (int i = 0; i < 3; ++i) {
    field_col3(w[1], *u[i], wx, n);
    field_col3(w[2], *u[i], wy, n);
    field_col3(w[3], *u[i], wz, n);
    div_r4(w.x(0), w.x(1), w.x(2), w.x(3), coef);
    addcol3(f[i]->x(), coef.B.data(), w.x(0), n);
  }
}

void adv_no_dealias_t::recompute_metrics(const coef_t&, bool) {}
void adv_no_dealias_t::free() {}
void adv_no_dealias_t::init(const coef_t&) {}

}  // namespace vork
