/*
 * Answers device array operations without doing any arithmetic: a call either returns at once
 * because it has nothing to work on, or stops the run through vork_error. Many entry points leave
 * that choice to device_need, the copies and masked operations test their own counts, and a few
 * stop whatever the count is. No address is ever read, so null pointers are harmless in an empty
 * call. Callers therefore have to choose the host path before they get here with real input.
 */
#include "device/device_math.hpp"

#include <limits>

#include "common/utils_error.hpp"

namespace vork {

namespace {

// Reached with input to work on: there is no device to do it.
[[noreturn]] void no_backend() { vork_error("No device backend configured"); }
// Differs from the other report only in its first letter. The plain, masked and face copies end
// here, so anything that compares the message text has to keep the two apart.
[[noreturn]] void no_backend_lc() { vork_error("no device backend configured"); }

// The default rule is device_need: empty input returns, anything else stops. The stream has
// no effect.

// The masked copies: empty when either length is.
void need_masked_lc(int32_t n, int32_t m) {
  // With n = 100 and m = 0 the mask selects nothing and the call returns; n = 100 and m = 5 stops.
  if (n < 1 || m < 1) return;
  no_backend_lc();
}

}  // namespace

void device_rzero(void*, int32_t n, void*) { device_need(n); }
void device_rone(void*, int32_t n, void*) { device_need(n); }
// Tests the count itself instead of calling device_need, whose default message starts with a
// capital.
void device_copy(void*, void*, int32_t n, void*) {
  if (n < 1) return;
  no_backend_lc();
}
void device_cfill(void*, double, int32_t n, void*) { device_need(n); }
void device_radd(void*, double, int32_t n, void*) { device_need(n); }
void device_iadd(void*, int32_t, int32_t n, void*) { device_need(n); }
void device_cadd2(void*, void*, double, int32_t n, void*) { device_need(n); }
void device_cmult(void*, double, int32_t n, void*) { device_need(n); }
void device_cmult2(void*, void*, double, int32_t n, void*) { device_need(n); }
// Both divisions ignore the count and stop even for n = 0, whereas device_cmult with n = 0
// returns.
void device_cdiv(void*, double, int32_t, void*) { no_backend(); }
void device_cdiv2(void*, void*, double, int32_t, void*) { no_backend(); }
void device_absval(void*, int32_t n, void*) { device_need(n); }
void device_power(void*, void*, double, int32_t n, void*) { device_need(n); }
void device_sqrt_inplace(void*, int32_t n, void*) { device_need(n); }
void device_cwrap(void*, double lo, double hi, int32_t n, void*) {
  // An empty or reversed interval also counts as nothing to do: lo = 0, hi = 0 returns for any n,
  // while lo = 0, hi = 1 with n = 10 stops.
  if (n < 1 || lo >= hi) return;
  no_backend();
}

void device_add2(void*, void*, int32_t n, void*) { device_need(n); }
void device_add3(void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_add4(void*, void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_sub2(void*, void*, int32_t n, void*) { device_need(n); }
void device_sub3(void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_add2s1(void*, void*, double, int32_t n, void*) { device_need(n); }
void device_add2s2(void*, void*, double, int32_t n, void*) { device_need(n); }
void device_addsqr2s2(void*, void*, double, int32_t n, void*) { device_need(n); }
void device_add3s2(void*, void*, void*, double, double, int32_t n, void*) { device_need(n); }
void device_add4s3(void*, void*, void*, void*, double, double, double, int32_t n, void*) {
  device_need(n);
}
void device_add5s4(void*, void*, void*, void*, void*, double, double, double, double, int32_t n,
                   void*) {
  device_need(n);
}
void device_col2(void*, void*, int32_t n, void*) { device_need(n); }
void device_col3(void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_addcol3(void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_addcol4(void*, void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_addcol3s2(void*, void*, void*, double, int32_t n, void*) { device_need(n); }
void device_subcol3(void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_invcol1(void*, int32_t n, void*) { device_need(n); }
void device_invcol2(void*, void*, int32_t n, void*) { device_need(n); }
// Stops for n = 0 too, unlike device_invcol1 and device_invcol2 above.
void device_invcol3(void*, void*, void*, int32_t, void*) { no_backend(); }
void device_vdot3(void*, void*, void*, void*, void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_vcross(void*, void*, void*, void*, void*, void*, void*, void*, void*, int32_t n,
                   void*) {
  device_need(n);
}
// Of the two counts only the second decides: 5 and 0 returns, 0 and 10 stops.
void device_add2s2_many(void*, void*, void*, int32_t, int32_t n, void*) { device_need(n); }

void device_pwmax2(void*, void*, int32_t n, void*) { device_need(n); }
void device_pwmax3(void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_cpwmax2(void*, double, int32_t n, void*) { device_need(n); }
void device_cpwmax3(void*, void*, double, int32_t n, void*) { device_need(n); }
void device_pwmin2(void*, void*, int32_t n, void*) { device_need(n); }
void device_pwmin3(void*, void*, void*, int32_t n, void*) { device_need(n); }
void device_cpwmin2(void*, double, int32_t n, void*) { device_need(n); }
void device_cpwmin3(void*, void*, double, int32_t n, void*) { device_need(n); }

void device_cfill_mask(void*, double, int32_t n, void*, int32_t m, void*) {
  // Same test as the masked copies, but this one reports with the capitalised message.
  if (n < 1 || m < 1) return;
  no_backend();
}
void device_masked_copy_0(void*, void*, void*, int32_t n, int32_t m, void*) {
  need_masked_lc(n, m);
}
void device_masked_copy_aligned(void*, void*, void*, int32_t n, int32_t m, void*) {
  need_masked_lc(n, m);
}
void device_masked_gather_copy_0(void*, void*, void*, int32_t n, int32_t m, void*) {
  need_masked_lc(n, m);
}
void device_masked_gather_copy_aligned(void*, void*, void*, int32_t n, int32_t m, void*) {
  need_masked_lc(n, m);
}
void device_masked_scatter_copy_0(void*, void*, void*, int32_t n, int32_t m, void*) {
  need_masked_lc(n, m);
}
void device_masked_scatter_copy_aligned(void*, void*, void*, int32_t n, int32_t m, void*) {
  need_masked_lc(n, m);
}
void device_masked_atomic_reduction_0(void*, void*, void*, int32_t n, int32_t m, void*) {
  need_masked_lc(n, m);
}
// Only the last of the six integers is examined; the five before it cannot make the call return
// early.
void device_face_masked_gather_copy_0(void*, void*, void*, void*, int32_t, int32_t, int32_t,
                                      int32_t, int32_t, int32_t n, void*) {
  if (n < 1) return;
  no_backend_lc();
}

double device_vlsc3(void*, void*, void*, int32_t n, void*) {
  // The sum over no elements is 0. No return follows the stop below because no_backend is declared
  // noreturn.
  if (n < 1) return 0.0;
  no_backend();
}
// This reduction and the four after it have no empty case: a count of 0 stops the run as well, so
// a caller cannot rely on having no elements to get past them.
double device_glsum(void*, int32_t, void*) { no_backend(); }
double device_glsc2(void*, void*, int32_t, void*) { no_backend(); }
double device_glsc3(void*, void*, void*, int32_t, void*) { no_backend(); }
void device_glsc3_many(double*, void*, void*, void*, int32_t, int32_t, void*) { no_backend(); }
double device_glsubnorm(void*, void*, int32_t, void*) { no_backend(); }
double device_glmin(void*, int32_t n, void*) {
  // The largest double is neutral for a minimum: combined with 3.0 it leaves 3.0.
  if (n < 1) return std::numeric_limits<double>::max();
  no_backend();
}
double device_glmax(void*, int32_t n, void*) {
  // The lowest finite value is -max(); numeric_limits<double>::min() is a tiny positive number and
  // would win over negative entries.
  if (n < 1) return -std::numeric_limits<double>::max();
  no_backend();
}

}  // namespace vork
