#pragma once
// Cai and Sagaut's model II: an explicit smooth-wall law in the sampling-height Reynolds
// number, no iteration. Keys: "kappa", "B" (required), "p" (1.138), "s" (217.8), all reals
// or real constant names; defaults are written back.
#include <cstdint>

#include "wall_models/wall_model.hpp"

namespace vork {

class cai_sagaut_model_ii_t : public wall_model_t {
 public:
  ~cai_sagaut_model_ii_t() override { cai_sagaut_model_ii_t::free(); }

  void compute(double t, int32_t tstep) override;
  void finalize(const std::vector<int32_t>& msk, const std::vector<int32_t>& facet) override;
  void free() override;
  void init(std::string_view scheme_name, coef_t& coef, const std::vector<int32_t>& msk,
            const std::vector<int32_t>& facet, int32_t h_index, json_file& json) override;
  void partial_init(coef_t& coef, json_file& json) override;
  void compute_nu_and_rho();
  void init_from_components(std::string_view scheme_name, coef_t& coef,
                            const std::vector<int32_t>& msk, const std::vector<int32_t>& facet,
                            int32_t h_index, double kappa, double B, double p, double s);

  double kappa = 0.41;
  double B = 5.2;
  double p = 1.138;
  double s = 217.8;
  vector_t nu, rho;

 private:
  void read(json_file& json);
};

}  // namespace vork
