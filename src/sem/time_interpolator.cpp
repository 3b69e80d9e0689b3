/*
 * Forms a field at a requested time as a weighted sum of stored time levels; both methods compute
 * scalar weights first and then combine the values point by point, so init has to set the order
 * beforehand.
 */
#include "sem/time_interpolator.hpp"

#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/field_series.hpp"
#include "math/math.hpp"
#include "sem/fast3d.hpp"

namespace vork {

namespace {

[[noreturn]] void not_implemented() {
  vork_error("Time interpolation of required order is not implemented");
}

}  // namespace

void time_interpolator_t::init(int32_t o) {
  this->free();
  order = o;
}

void time_interpolator_t::scalar(double t, field_t& u, const field_series_t& series,
                                 const double* times, int32_t n) const {
  if (order > 3 || order < 1) not_implemented();
  double w[3] = {0.0, 0.0, 0.0};
  fd_weights_full(t, times, order - 1, 0, w);
  add4s3(u.x(), series.f()->x(), series.lf(0).x(), series.lf(1).x(), w[0], w[1], w[2], n);
}

void time_interpolator_t::interpolate(double t, field_t& f, double t_past, const field_t& f_past,
                                      double t_future, const field_t& f_future) const {
  if (order != 2) not_implemented();
  // The weights sum to 1: with t_past = 0, t_future = 2 and t = 0.5 they are 0.75 and 0.25. Equal
  // end times would divide by zero.
  const double w_past = (t_future - t) / (t_future - t_past);
  const double w_future = (t - t_past) / (t_future - t_past);
  add3s2(f.x(), f_past.x(), f_future.x(), w_past, w_future, f.size());
}

}  // namespace vork
