#pragma once
// The bulk Richardson wall model ("richardson").
#include <cstdint>

#include "wall_models/stratified_wall_model.hpp"

namespace vork {

/// Closed-form bulk Richardson stability functions; the Obukhov length derived from the
/// fluxes (1e10 in the neutral regime).
class richardson_t final : public stratified_wall_model_t {
 public:
  richardson_t() : stratified_wall_model_t("Richardson", "Richardson WM: ", "richardson") {}
  ~richardson_t() override { richardson_t::free(); }

 protected:
  void run_kernel(const stratified_wall_t& w, const stratified_params_t& p) override;
};

}  // namespace vork
