#pragma once
// Boundary conditions: marked facets of the mesh turned at finalization into a mask of the
// local points they act on.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vork {

class coef_t;

class bc_t {
 public:
  bc_t() = default;
  bc_t(const bc_t&) = delete;
  bc_t& operator=(const bc_t&) = delete;
  virtual ~bc_t() = default;

  /// Applies the condition to the n values of x.
  virtual void apply_scalar(double* x, int32_t n) = 0;
  /// Builds the mask from the marked facets.
  virtual void finalize(std::optional<bool> only_facets = std::nullopt) = 0;

  /// Forgets earlier state and refers to `coef` (and its dofmap, mesh and space).
  void init_base(coef_t& coef);
  /// Marks facet `facet` (0..5) of local element `el`.
  void mark_facet(int32_t facet, int32_t el);
  /// Mask from the marked facets: every point of every marked facet and, unless
  /// `only_facets`, every copy of those points in other elements (collective).
  void finalize_base(std::optional<bool> only_facets = std::nullopt);

  /// msk[0] = count n, msk[1..n] the masked field indices (from 0).
  std::vector<int32_t> msk;
  coef_t* coef = nullptr;
  std::vector<std::pair<int32_t, int32_t>> marked_facet;  // (facet, element)
};

}  // namespace vork
