#pragma once
// A fixed set of K work fields from vork_scratch_registry, requested without zeroing and
// returned together. Returning is explicit: a routine that stops on the way leaves them in
// use, as any stop does.
#include <array>
#include <cstdint>
#include <span>

#include "field/field.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

template <int K>
struct scratch_fields {
  std::array<field_t*, K> f{};
  std::array<int32_t, K> idx{};

  /// Requests the K fields in order.
  void request() {
    for (int k = 0; k < K; ++k) f[k] = &vork_scratch_registry.request_field(idx[k], false);
  }
  /// Returns the K fields.
  void relinquish() { vork_scratch_registry.relinquish_field_multiple(std::span(idx)); }
  field_t& operator[](int k) const { return *f[k]; }
  void* x_d(int k) const { return f[k]->x_d(); }
};

}  // namespace vork
