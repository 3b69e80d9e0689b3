#pragma once
// The Monin-Obukhov similarity wall model ("most").
#include <cstdint>

#include "wall_models/stratified_wall_model.hpp"

namespace vork {

/// The bulk Richardson number chooses the Monin-Obukhov laws; the Obukhov length by Newton's
/// method (0 in the neutral regime). A vanishing derivative of the Obukhov-length equation
/// on any rank stops every rank with "Division by zero in dfdl" before the diagnostics.
class most_t final : public stratified_wall_model_t {
 public:
  most_t() : stratified_wall_model_t("MOST", "MOST WM: ", "most") {}
  ~most_t() override { most_t::free(); }

  /// Newton steps of the last compute on this rank.
  int64_t iterations = 0;

 protected:
  void run_kernel(const stratified_wall_t& w, const stratified_params_t& p) override;
};

}  // namespace vork
