#pragma once
// Spalding's law of the wall: one formula for the viscous sublayer, buffer and log layer of
// a smooth wall, solved per wall point for u_tau by Newton's method.
// Keys: "kappa", "B" (reals or real constant names, required).
#include <cstdint>

#include "wall_models/wall_model.hpp"

namespace vork {

class spalding_t : public wall_model_t {
 public:
  ~spalding_t() override { spalding_t::free(); }

  void compute(double t, int32_t tstep) override;
  void finalize(const std::vector<int32_t>& msk, const std::vector<int32_t>& facet) override;
  void free() override;
  void init(std::string_view scheme_name, coef_t& coef, const std::vector<int32_t>& msk,
            const std::vector<int32_t>& facet, int32_t h_index, json_file& json) override;
  /// Also logs the section "Wall model" with the model and its constants.
  void partial_init(coef_t& coef, json_file& json) override;
  void init_from_components(std::string_view scheme_name, coef_t& coef,
                            const std::vector<int32_t>& msk, const std::vector<int32_t>& facet,
                            int32_t h_index, double kappa, double B);
  /// nu = mu/rho and rho at the wall points (the wall's properties, not the sampling point's).
  void compute_nu();

  double kappa = 0.41;
  double B = 5.2;
  vector_t nu, rho;
  int64_t newton_steps = 0;  // Newton steps of the last compute, all wall points
};

}  // namespace vork
