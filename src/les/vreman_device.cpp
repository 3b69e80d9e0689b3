/*
 * Lays out the eddy viscosity computation for device memory: nine velocity derivatives, their sums
 * over shared points, one of two point-wise kernels, and the averaging of nut. The buoyancy flag
 * selects the kernel, and only that branch looks up the temperature and takes its gradient. Both
 * kernel entries here ignore the field pointers and look only at the number of points.
 */
#include "les/vreman_device.hpp"

#include <limits>

#include "common/utils_error.hpp"
#include "device/device_math.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "les/les_device.hpp"
#include "math/opr_device.hpp"
#include "registries/registry.hpp"
#include "fluid/fluid_scratch.hpp"
#include "sem/coef.hpp"

namespace vork {

void vreman_compute_device(bool if_ext, double, int32_t, coef_t& coef, field_t& nut,
                           field_t& delta, double c, bool buoyancy_correction,
                           std::string_view scalar_field, double Ri_c,
                           double reference_temperature, const std::array<double, 3>& g) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const les_device_velocity_t vel = les_device_velocity(if_ext);
  scratch_fields<9> a;  // a11 a12 a13 a21 a22 a23 a31 a32 a33
  field_t* const comp[3] = {vel.u, vel.v, vel.w};
  // Row j holds the derivatives of r, s and t along direction j, which the chain rule needs for
  // d/dx_j. Component i along direction j therefore lands in a(3 * i + j), the order the kernels
  // take their arguments in.
  void* const metric[3][3] = {{coef.drdx_d, coef.dsdx_d, coef.dtdx_d},
                              {coef.drdy_d, coef.dsdy_d, coef.dtdy_d},
                              {coef.drdz_d, coef.dsdz_d, coef.dtdz_d}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      opr_device_dudxyz(a.x_d(3 * i + j), comp[i]->x_d(), metric[j][0], metric[j][1],
                        metric[j][2], coef);
  // The kernels weight by mult themselves.
  for (int k = 0; k < 9; ++k) coef.gs_h->op_fld(a[k], GS_OP_ADD);
  const int32_t n = a[0].size();
  if (!buoyancy_correction) {
    device_vreman_nut_compute(a.x_d(0), a.x_d(1), a.x_d(2), a.x_d(3), a.x_d(4), a.x_d(5),
                              a.x_d(6), a.x_d(7), a.x_d(8), delta.x_d(), nut.x_d(), coef.mult_d,
                              c, eps, n);
  } else {
    field_t& T = vork_registry.get_field_by_name(scalar_field);
    scratch_fields<3> t;  // tx ty tz
    // Unlike the velocity gradient, this one is not summed over shared points, so the corrected
    // nut can differ between the copies of a point.
    for (int j = 0; j < 3; ++j)
      opr_device_dudxyz(t.x_d(j), T.x_d(), metric[j][0], metric[j][1], metric[j][2], coef);
    device_vreman_nut_compute_buoy(a.x_d(0), a.x_d(1), a.x_d(2), a.x_d(3), a.x_d(4), a.x_d(5),
                                   a.x_d(6), a.x_d(7), a.x_d(8), delta.x_d(), nut.x_d(),
                                   coef.mult_d, c, eps, n, t.x_d(0), t.x_d(1), t.x_d(2), g, Ri_c,
                                   reference_temperature);
  }
  // Adding the copies and multiplying by mult gives their mean, so a point shared by two elements
  // with 0.2 and 0.4 ends with 0.3 in both.
  coef.gs_h->op_fld(nut, GS_OP_ADD);
  device_col2(nut.x_d(), coef.mult_d, nut.size());
}

void device_vreman_nut_compute(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                               void*, void*, void*, double, double, int32_t n) {
  les_device_need(n);
}

void device_vreman_nut_compute_buoy(void*, void*, void*, void*, void*, void*, void*, void*,
                                    void*, void*, void*, void*, double, double, int32_t n, void*,
                                    void*, void*, const std::array<double, 3>&, double, double) {
  // An empty field passes without an error, so only a call with points to treat reaches the
  // message.
  if (n < 1) return;
  vork_error("no device backend configured (vreman buoyancy)");
}

}  // namespace vork
