/*
 * Ends each device operator with a fatal error through one shared helper, so that a call made with
 * device addresses cannot pass unnoticed. The cyclic rotation is the exception: it looks at the
 * coefficient set first and returns quietly when there is nothing to rotate.
 */
#include "math/opr_device.hpp"

#include "common/utils_error.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// The noreturn mark is what lets opr_device_cfl, which returns a double, end without a return
// statement.
[[noreturn]] void no_backend() { vork_error("No device backend configured"); }

}  // namespace

void opr_device_dudxyz(void*, void*, void*, void*, void*, const coef_t&) { no_backend(); }

void opr_device_opgrad(void*, void*, void*, void*, const coef_t&) { no_backend(); }

void opr_device_cdtp(void*, void*, void*, void*, void*, const coef_t&) { no_backend(); }

void opr_device_conv1(void*, void*, void*, void*, void*, const space_t&, const coef_t&) {
  no_backend();
}

void opr_device_convect_scalar(void*, void*, void*, void*, void*, const space_t&,
                               const space_t&, const coef_t&, const coef_t&,
                               const interpolator_t&) {
  no_backend();
}

void opr_device_set_convect_rst(void*, void*, void*, void*, void*, void*, const space_t&,
                                const coef_t&) {
  no_backend();
}

void opr_device_curl(field_t&, field_t&, field_t&, const field_t&, const field_t&,
                     const field_t&, field_t&, field_t&, const coef_t&) {
  no_backend();
}

double opr_device_cfl(double, void*, void*, void*, const space_t&, const coef_t&, int32_t,
                      int32_t) {
  no_backend();
}

void opr_device_lambda2(void*, void*, void*, void*, const coef_t&) { no_backend(); }

void opr_device_rotate_cyc(void*, void*, void*, int32_t, const coef_t& coef) {
  // Slot 0 is one more than the point count: 1 gives 0 points and a plain return, 5 gives 4 points
  // and the stop.
  if (!coef.cyc_msk.empty() && coef.cyc_msk[0] - 1 > 0)
    vork_error("No device backend configured for rotate_cyc");
}

}  // namespace vork
