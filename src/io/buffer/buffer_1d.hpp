#pragma once
// A rank's block of a one-dimensional distributed array of k components of element data,
// in double or single precision: the values with the global length, the block's start and
// its length, as a parallel array writer places them.
#include <cstdint>

#include "io/buffer/buffer.hpp"

namespace vork {

class buffer_1d_t : public buffer_t {
 public:
  /// Sets the precision, allocates the array of that precision (value_count values, not
  /// cleared; the other precision's array stays), global_shape = glb_nelv*lx*ly*lz,
  /// local_start = offset_el*lx*ly*lz, local_count = nelv*lx*ly*lz.
  void init(bool precision, int32_t k, int32_t glb_nelv, int32_t offset_el, int32_t nelv,
            int32_t lx, int32_t ly, int32_t lz) override;
  /// value[i] = x[i] for i < n, rounded to float in single precision; n must not exceed the
  /// array.
  void fill(const double* x, int32_t n) override;
  /// v[i] = value[i] for i < v.size(); v must not be longer than the array.
  void copy(vector_t& v) override;

  /// The values init allocates: k*nelv*lx*ly*lz, formed in 64 bits.
  static int64_t value_count(int32_t k, int32_t nelv, int32_t lx, int32_t ly, int32_t lz);

  int64_t global_shape = 0;
  int64_t local_start = 0;
  int64_t local_count = 0;
  buffer_values_t<double> values_double;
  buffer_values_t<float> values_single;
};

}  // namespace vork
