#pragma once
// A function space and geometric factors filled by hand for the operator kernels: any point
// count lx (also 1 and above 18), random derivative matrices, weights and metric terms of
// nelv elements, and a mesh that only carries nelv. Nothing here is collective.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork::test {

struct raw_coef {
  space_t Xh;
  mesh_t msh;
  coef_t coef;

  /// lx^3 points per element, nelv elements; values drawn from seed.
  raw_coef(int32_t lx, int32_t nelv, unsigned seed = 11);
  raw_coef(const raw_coef&) = delete;
  raw_coef& operator=(const raw_coef&) = delete;

  int64_t n3() const { return Xh.lxyz; }
  /// Random values in [-1, 1), lx^3 per element for `elements` elements.
  std::vector<double> field(int32_t elements, unsigned seed) const;
};

/// Equal sizes and equal bits (a -0 differs from a +0, NaNs of one pattern agree).
template <class A, class B>
bool same_bits(const A& a, const B& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(*a.data())) == 0;
}

}  // namespace vork::test
