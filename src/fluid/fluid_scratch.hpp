#pragma once
// N work fields borrowed from vork_scratch_registry for the length of one operation and
// returned together when it ends, also when a fatal stop unwinds it. Contents are not zeroed,
// except for the first n_clear fields when asked. Holds its indices in place: no heap.
#include <array>
#include <cstdint>
#include <span>

#include "field/field.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

template <int N>
class scratch_fields {
 public:
  explicit scratch_fields(int n_clear = 0) {
    for (int i = 0; i < N; ++i)
      f_[i] = &vork_scratch_registry.request_field(idx_[i], i < n_clear);
  }
  scratch_fields(const scratch_fields&) = delete;
  scratch_fields& operator=(const scratch_fields&) = delete;
  ~scratch_fields() { vork_scratch_registry.relinquish_field_multiple(std::span(idx_)); }

  field_t& operator[](int i) const { return *f_[i]; }
  double* x(int i) const { return f_[i]->x(); }
  void* x_d(int i) const { return f_[i]->x_d(); }

 private:
  std::array<field_t*, N> f_{};
  std::array<int32_t, N> idx_{};
};

}  // namespace vork
