/*
 * Applies entrywise updates to two or three component arrays. Each host routine packs its
 * component pointers into small local tables and hands a lambda to components(), which picks the
 * number of components from gdim and calls the lambda entry by entry. The device routines do no
 * arithmetic and end in vork_error.
 */
#include "math/mathops.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace {

// One loop over the entries; inside it f(k, i) for the active components k in order. The
// third component is touched only when gdim is 3.
template <class F>
inline void components(int32_t gdim, int32_t n, F&& f) {
  // The test on gdim sits outside the loops, so it is made once per call. With n of 0 or less
  // neither loop runs.
  if (gdim == 3) {
    for (int32_t i = 0; i < n; ++i) {
      f(0, i);
      f(1, i);
      f(2, i);
    }
  } else {
    for (int32_t i = 0; i < n; ++i) {
      f(0, i);
      f(1, i);
    }
  }
}

// The attribute relies on vork_error not returning; coming back from here would be undefined
// behaviour.
[[noreturn]] void no_backend() { vork_error("No device backend configured"); }

}  // namespace

void opadd2col(double* a1, double* a2, double* a3, const double* b1, const double* b2,
               const double* b3, const double* c, int32_t n, int32_t gdim) {
  // The tables copy a3 and b3 without dereferencing them, so both may be null when only two
  // components are active.
  double* const a[3] = {a1, a2, a3};
  const double* const b[3] = {b1, b2, b3};
  components(gdim, n, [&](int k, int32_t i) { a[k][i] = a[k][i] + c[i] * b[k][i]; });
}

void opadd2cm(double* a1, double* a2, double* a3, const double* b1, const double* b2,
              const double* b3, double c, int32_t n, int32_t gdim) {
  double* const a[3] = {a1, a2, a3};
  const double* const b[3] = {b1, b2, b3};
  components(gdim, n, [&](int k, int32_t i) { a[k][i] = a[k][i] + c * b[k][i]; });
}

void opcolv3c(double* a1, double* a2, double* a3, const double* b1, const double* b2,
              const double* b3, const double* c, double d, int32_t n, int32_t gdim) {
  double* const a[3] = {a1, a2, a3};
  const double* const b[3] = {b1, b2, b3};
  components(gdim, n, [&](int k, int32_t i) { a[k][i] = d * (b[k][i] * c[i]); });
}

void opcolv(double* a1, double* a2, double* a3, const double* c, int32_t gdim, int32_t n) {
  double* const a[3] = {a1, a2, a3};
  // Both counts are int32_t, so exchanging them compiles silently: 100 entries with gdim 3, passed
  // the wrong way round, would update two components of three entries.
  components(gdim, n, [&](int k, int32_t i) { a[k][i] = a[k][i] * c[i]; });
}

void opchsign(double* a1, double* a2, double* a3, int32_t gdim, int32_t n) {
  // Negation flips the sign bit in IEEE arithmetic.
  double* const a[3] = {a1, a2, a3};
  components(gdim, n, [&](int k, int32_t i) { a[k][i] = -a[k][i]; });
}

void device_opadd2col(void*, void*, void*, void*, void*, void*, void*, int32_t, int32_t) {
  no_backend();
}
void device_opadd2cm(void*, void*, void*, void*, void*, void*, double, int32_t, int32_t) {
  no_backend();
}
void device_opcolv3c(void*, void*, void*, void*, void*, void*, void*, double, int32_t, int32_t) {
  no_backend();
}
void device_opcolv(void*, void*, void*, void*, int32_t, int32_t) { no_backend(); }
void device_opchsign(void*, void*, void*, int32_t, int32_t) { no_backend(); }

}  // namespace vork
