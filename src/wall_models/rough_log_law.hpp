#pragma once
// The log law of a fully rough wall, u_tau = kappa*(U - B)/ln(h/z0): closed form, no
// viscosity. Keys: "kappa" (0.4), "B" (0.0), "z0" (required), reals or real constant names.
#include <cstdint>

#include "wall_models/wall_model.hpp"

namespace vork {

class rough_log_law_t : public wall_model_t {
 public:
  ~rough_log_law_t() override { rough_log_law_t::free(); }

  void compute(double t, int32_t tstep) override;
  /// Stops on z0 <= 0 (the same on every rank) before the wall points are set up; a wall
  /// point with h <= z0 is accepted and gets zero stress.
  void finalize(const std::vector<int32_t>& msk, const std::vector<int32_t>& facet) override;
  void free() override;
  void init(std::string_view scheme_name, coef_t& coef, const std::vector<int32_t>& msk,
            const std::vector<int32_t>& facet, int32_t h_index, json_file& json) override;
  /// Also logs the section "Wall model" with the model and its constants.
  void partial_init(coef_t& coef, json_file& json) override;
  void extract_properties();
  /// Stops when some h <= z0, or else when z0 <= 0.
  void init_from_components(std::string_view scheme_name, coef_t& coef,
                            const std::vector<int32_t>& msk, const std::vector<int32_t>& facet,
                            int32_t h_index, double kappa, double B, double z0);

  double kappa = 0.0;
  double B = 0.0;
  double z0 = 0.0;
  vector_t rho;

 private:
  void read(json_file& json);
};

}  // namespace vork
