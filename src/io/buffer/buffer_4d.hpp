#pragma once
// A rank's block of a four-dimensional distributed array (element, a, b, c) in double or
// single precision, the element index fastest: the transpose of the field layout, where
// the element index is slowest. Value (e, a, b, c) lies at e + nelv*(a + lx*(b + ly*c)),
// all from 0.
#include <array>
#include <cstdint>

#include "io/buffer/buffer.hpp"

namespace vork {

/// Moves values between a field array x (element slowest) and a buffer array value (element
/// fastest) of the count (nelv, lx, ly, lz), loops e, c, b, a (a innermost): value(e, a, b, c)
/// = x(a, b, c, e) when ToBuffer (rounded to T), x(a, b, c, e) = value(e, a, b, c) otherwise.
template <bool ToBuffer, class V, class X>
void buffer_4d_transpose(V* value, X* x, const std::array<int64_t, 4>& count) {
  const int64_t nelv = count[0], lx = count[1], ly = count[2], lz = count[3];
  for (int64_t e = 0; e < nelv; ++e)
    for (int64_t c = 0; c < lz; ++c)
      for (int64_t b = 0; b < ly; ++b)
        for (int64_t a = 0; a < lx; ++a) {
          const int64_t v = e + nelv * (a + lx * (b + ly * c));
          const int64_t f = a + lx * (b + ly * (c + lz * e));
          if constexpr (ToBuffer)
            value[v] = static_cast<V>(x[f]);
          else
            x[f] = static_cast<double>(value[v]);
        }
}

class buffer_4d_t : public buffer_t {
 public:
  /// Sets the precision, allocates nelv*lx*ly*lz values of it (not cleared; the other
  /// precision's array stays), global_shape = (glb_nelv, lx, ly, lz), local_start =
  /// (offset_el, 0, 0, 0), local_count = (nelv, lx, ly, lz). k is not used.
  void init(bool precision, int32_t k, int32_t glb_nelv, int32_t offset_el, int32_t nelv,
            int32_t lx, int32_t ly, int32_t lz) override;
  /// Takes the field array x (at least nelv*lx*ly*lz values) into the buffer layout; n is
  /// not used.
  void fill(const double* x, int32_t n) override;
  /// v (at least nelv*lx*ly*lz values) receives the values in the field layout.
  void copy(vector_t& v) override;

  std::array<int64_t, 4> global_shape{};
  std::array<int64_t, 4> local_start{};
  std::array<int64_t, 4> local_count{};
  buffer_values_t<double> values_double;
  buffer_values_t<float> values_single;
};

}  // namespace vork
