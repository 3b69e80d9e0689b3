/*
 * Runs only the address look-ups that go with the device right-hand-side operations; no field,
 * array or coefficient is written. The operations hand their raw pointers to one shared helper,
 * which passes them one at a time to device_get_ptr and drops the results. Fields, lag series and
 * the ext and bd coefficients are not looked up, so the only effect a caller can notice is a stop
 * on an array without a device copy.
 */
#include "fluid/bcknd/device/rhs_maker_device.hpp"

#include <initializer_list>

#include "device/device.hpp"

namespace vork {

namespace {

// The look-ups that precede the kernels of a device backend, in argument order.
void look_up(int32_t n, std::initializer_list<const double*> arrays) {
  // A rank without points gets through even with null arrays, because the pointers are not
  // examined.
  if (n < 1) return;
  // The list order decides which array is reported when several have no copy: with bfx and B both
  // missing, bfx comes first.
  for (const double* a : arrays) (void)device_get_ptr(a);
}

}  // namespace

void rhs_maker_sumab_device_t::compute_fluid(field_t&, field_t&, field_t&, const field_t&,
                                             const field_t&, const field_t&,
                                             const field_series_t&, const field_series_t&,
                                             const field_series_t&, const double*,
                                             int32_t) const {}

void rhs_maker_ext_device_t::compute_scalar(field_t&, field_t&, double* fs, double,
                                            const double*, int32_t n) const {
  look_up(n, {fs});
}

void rhs_maker_ext_device_t::compute_fluid(field_t&, field_t&, field_t&, field_t&, field_t&,
                                           field_t&, double* bfx, double* bfy, double* bfz,
                                           double, const double*, int32_t n) const {
  look_up(n, {bfx, bfy, bfz});
}

void rhs_maker_bdf_device_t::compute_scalar(const field_series_t&, double* fs, const field_t&,
                                            const double* B, double, double, const double*,
                                            int32_t, int32_t n) const {
  look_up(n, {fs, B});
}

void rhs_maker_bdf_device_t::compute_fluid(const field_series_t&, const field_series_t&,
                                           const field_series_t&, double* bfx, double* bfy,
                                           double* bfz, const field_t&, const field_t&,
                                           const field_t&, const double* B, const double* Blag,
                                           const double* Blaglag, double, double, const double*,
                                           int32_t, int32_t n) const {
  // Both lagged mass matrices are looked up whatever the order of the scheme, so they need device
  // copies even at first order.
  look_up(n, {bfx, bfy, bfz, B, Blag, Blaglag});
}

void rhs_maker_oifs_device_t::compute_fluid(const double* phi_x, const double* phi_y,
                                            const double* phi_z, double* bfx, double* bfy,
                                            double* bfz, double, double, int32_t n) const {
  look_up(n, {phi_x, phi_y, phi_z, bfx, bfy, bfz});
}

void rhs_maker_oifs_device_t::compute_scalar(const double* phi_s, double* fs, double, double,
                                             int32_t n) const {
  look_up(n, {phi_s, fs});
}

}  // namespace vork
