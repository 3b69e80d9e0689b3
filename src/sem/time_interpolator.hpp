#pragma once
// A field at an intermediate time from its values at a few time levels: Lagrange
// interpolation (or extrapolation) through `order` levels, 1 to 3, and the linear
// interpolation between two fields. The order is checked where it is used.
#include <cstdint>

namespace vork {

class field_t;
class field_series_t;

class time_interpolator_t {
 public:
  time_interpolator_t() = default;
  virtual ~time_interpolator_t() = default;

  /// Releases (through the dynamic type), then stores the number of time levels to use.
  virtual void init(int32_t order);
  /// Holds nothing to release.
  virtual void free() {}

  /// The first n values of u receive the series at time t: w0 current + w1 lag 1 + w2 lag 2,
  /// with the Lagrange weights of the first `order` entries of times (current, lag 1, lag 2)
  /// and 0 for the levels beyond the order. The series must hold at least two lags: both are
  /// read whatever the order. Stops with "Time interpolation of required order is not
  /// implemented" unless the order is 1, 2 or 3.
  void scalar(double t, field_t& u, const field_series_t& series, const double* times,
              int32_t n) const;
  /// f = the linear interpolation at t between f_past (at t_past) and f_future (at
  /// t_future) over f's local points. Only order 2 does this; any other stops as above.
  void interpolate(double t, field_t& f, double t_past, const field_t& f_past, double t_future,
                   const field_t& f_future) const;

  int32_t order = 0;
};

}  // namespace vork
