#pragma once
// The Deardorff one-equation model: the eddy viscosity from a transported subgrid turbulent
// kinetic energy (TKE) k and a mixing length that shrinks in stable stratification,
// nut = c_k l sqrt(k). It also fills the temperature and TKE diffusivities and the TKE source
// (shear production, buoyancy, dissipation), registered under configurable names for the
// scalar equations to read. The temperature and TKE fields belong to whoever transports them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "les/les_model.hpp"

namespace vork {

class deardorff_t final : public les_model_t {
 public:
  ~deardorff_t() override { deardorff_t::free(); }
  /// "temperature_field" ("temperature"), "TKE_field" ("TKE"), "nut_field" ("nut"),
  /// "temperature_alphat_field", "TKE_alphat_field", "TKE_source_field" (their own names),
  /// "delta_type" ("pointwise"), "c_k" (0.1, a number or a constant), "T0" and "g" (required,
  /// numbers or constants), "extrapolation" (false; true stops). A "g" of other than three
  /// entries or a "T0" not above zero stops. Logs in "LES model".
  void init(fluid_scheme_base_t& fluid, json_file& json) override;
  void init_from_components(fluid_scheme_base_t& fluid, double c_k_in, double T0_in,
                            std::string_view temperature_field_name_in,
                            std::string_view tke_field_name_in, std::string_view nut_name,
                            std::string_view temperature_alphat_name,
                            std::string_view tke_alphat_name, std::string_view tke_source_name,
                            const std::array<double, 3>& g_in, std::string_view delta_type_in,
                            bool if_ext_in);
  void free() override;
  /// Twelve gather-scatters; raises TKE values below 2^-52 to it in place. Collective.
  void compute(double t, int32_t tstep) override;

  double c_k = 0.0;
  double T0 = 0.0;
  std::array<double, 3> g{0.0, 0.0, 0.0};  // the configured gravity, negated
  std::string temperature_field_name;
  std::string tke_field_name;
  // The case-file keys that named the two fields, when read from one.
  std::string temperature_key;
  std::string tke_key;
  field_t* temperature_alphat = nullptr;
  field_t* tke_alphat = nullptr;
  field_t* tke_source = nullptr;
};

/// The kernel: nut and the three outputs from k, T, the current velocity and the filter width;
/// g is the negated gravity.
void deardorff_compute_cpu(coef_t& coef, field_t& k, const field_t& T, const field_t& u,
                           const field_t& v, const field_t& w, field_t& nut,
                           field_t& temperature_alphat, field_t& tke_alphat, field_t& tke_source,
                           const field_t& delta, double c_k, double T0,
                           const std::array<double, 3>& g);

}  // namespace vork
