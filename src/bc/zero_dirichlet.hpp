#pragma once
// The homogeneous Dirichlet condition: the value 0 at the masked points.
#include "bc/bc.hpp"

namespace vork {

class zero_dirichlet_t : public bc_t {
 public:
  void init_from_components(coef_t& coef) { init_base(coef); }
  void apply_scalar(double* x, int32_t n) override;
  void finalize(std::optional<bool> only_facets = std::nullopt) override {
    finalize_base(only_facets);
  }
};

}  // namespace vork
