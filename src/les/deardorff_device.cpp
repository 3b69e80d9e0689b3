/*
 * Gathers the inputs of the point-wise Deardorff step and passes them on as device addresses. The
 * energy and temperature come from the registry by name, the gradients go into twelve scratch
 * fields, and one call to device_deardorff_nut_compute takes them all with the outputs. The order
 * of the scratch fields is the order of that call's arguments, so the two must change together.
 */
#include "les/deardorff_device.hpp"

#include <limits>

#include "device/device_math.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "les/les_device.hpp"
#include "math/operators.hpp"
#include "registries/registry.hpp"
#include "fluid/fluid_scratch.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// g = grad of each source into three fields apiece, summed at shared points and weighted by
// mult on the device.
template <int K>
void mean_gradients(scratch_fields<K>& g, int first, std::initializer_list<const field_t*> src,
                    coef_t& coef, int32_t n) {
  // Each source takes the next three fields, so k ends one past the last field written: three
  // sources starting at 3 fill 3 to 11 and leave k at 12.
  int k = first;
  for (const field_t* f : src) {
    grad_r4(g[k].x(), g[k + 1].x(), g[k + 2].x(), f->x(), coef);
    k += 3;
  }
  // The sum over sharing elements has to precede the weighting, since only the full sum times mult
  // is the mean.
  for (int m = first; m < k; ++m) coef.gs_h->op_fld(g[m], GS_OP_ADD);
  for (int m = first; m < k; ++m) device_col2(g.x_d(m), coef.mult_d, n);
}

}  // namespace

void deardorff_compute_device(double, int32_t, coef_t& coef, std::string_view temperature_field,
                              std::string_view tke_field, field_t& nut,
                              field_t& temperature_alphat, field_t& tke_alphat,
                              field_t& tke_source, field_t& delta, double c_k, double T0,
                              const std::array<double, 3>& g) {
  // The same floor for the energy as in the host kernel.
  constexpr double eps = std::numeric_limits<double>::epsilon();
  field_t& e = vork_registry.get_field_by_name(tke_field);
  field_t& T = vork_registry.get_field_by_name(temperature_field);
  const les_device_velocity_t vel = les_device_velocity(false);
  const int32_t n = nut.size();
  scratch_fields<12> s;  // tx ty tz, then a11 ... a33
  mean_gradients(s, 0, {&T}, coef, n);
  mean_gradients(s, 3, {vel.u, vel.v, vel.w}, coef, n);
  device_deardorff_nut_compute(e.x_d(), s.x_d(0), s.x_d(1), s.x_d(2), s.x_d(3), s.x_d(4),
                               s.x_d(5), s.x_d(6), s.x_d(7), s.x_d(8), s.x_d(9), s.x_d(10),
                               s.x_d(11), delta.x_d(), nut.x_d(), temperature_alphat.x_d(),
                               tke_alphat.x_d(), tke_source.x_d(), c_k, T0, g, eps, s[3].size());
}

void device_deardorff_nut_compute(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                                  void*, void*, void*, void*, void*, void*, void*, void*, void*,
                                  double, double, const std::array<double, 3>&, double,
                                  int32_t n) {
  les_device_need(n);
}

}  // namespace vork
