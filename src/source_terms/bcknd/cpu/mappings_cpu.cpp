/*
 * Maps arrays in place through three scalar kernels, each kept apart from its loop so that a value
 * depends on its own point only.
 */
#include "source_terms/bcknd/cpu/mappings_cpu.hpp"

namespace vork {

namespace {

double step_function_kernel(double x, double x_step, double value0, double value1) {
  // The comparison is strict: x equal to x_step gets value1, and so does a NaN.
  return x > x_step ? value0 : value1;
}

double permeability_kernel(double x, double k_0, double k_1, double q) {
  // x = 0 gives k_0 and x = 1 gives k_1 for any positive q.
  return ((x * (k_1 - k_0)) * (1.0 + q)) / (x + q) + k_0;
}

// Not std::clamp: a NaN x gives hi here.
double clamp_kernel(double x, double lo, double hi) {
  const double m = x < hi ? x : hi;
  return lo > m ? lo : m;
}

double smooth_step_kernel(double x, double edge0, double edge1) {
  // edge0 may exceed edge1 for a falling step: edges 2 and 0 at x = 1 give t = 0.5 and a result of
  // 0.5.
  const double t = clamp_kernel((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * t * (10.0 + (6.0 * t - 15.0) * t);
}

}  // namespace

void step_function_cpu(double* x, double x_step, double value0, double value1, int32_t n) {
  for (int32_t i = 0; i < n; ++i) x[i] = step_function_kernel(x[i], x_step, value0, value1);
}

void permeability_cpu(double* x, double k_0, double k_1, double q, int32_t n) {
  for (int32_t i = 0; i < n; ++i) x[i] = permeability_kernel(x[i], k_0, k_1, q);
}

void smooth_step_cpu(double* x, double edge0, double edge1, int32_t n) {
  for (int32_t i = 0; i < n; ++i) x[i] = smooth_step_kernel(x[i], edge0, edge1);
}

}  // namespace vork
