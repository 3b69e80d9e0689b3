#pragma once
// Running means of the modelled subgrid-scale flux of one scalar F: the eddy diffusivity
// ("mean_" and its field's name) and alphat times the pointwise gradient of s, registered as
// F "alphatdsdx", F "alphatdsdy", F "alphatdsdz", each behind "<name>/" when the record has a
// name. The diffusivity is either a registry field
// or, from the eddy viscosity and a turbulent Prandtl number, a field of the record's own
// named F "alphat_temp" recomputed at every sample.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "field/mean_field.hpp"
#include "simulation_components/stats_quant.hpp"

namespace vork {

class coef_t;

class scalar_sgs_stats_t : public stats_quant_t {
 public:
  scalar_sgs_stats_t() = default;
  ~scalar_sgs_stats_t() override { free(); }

  /// Absorbs one sample of the diffusivity and the fluxes with the time weight k.
  void update(double k) override;
  /// Releases the work field and an own diffusivity; the means stay registered.
  virtual void free();
  /// free(), then alphat = nut / pr_t at every sample, with the scalar and the eddy
  /// viscosity found in vork_registry by name. With a record `name` the means are registered
  /// behind "<name>/" (so that records of several components coexist), as with init_alphat.
  virtual void init_nut(coef_t& coef, std::string_view s_name, std::string_view nut_name,
                        double pr_t, std::optional<std::string_view> name = std::nullopt);
  /// Zeroes the four means and their times.
  virtual void reset();
  /// free(), then the scalar and the eddy diffusivity found in vork_registry by name.
  virtual void init_alphat(coef_t& coef, std::string_view s_name, std::string_view alphat_name,
                           std::optional<std::string_view> name = std::nullopt);

  field_t stats_work;  // the product being averaged
  field_t* alphat = nullptr;
  field_t* nut = nullptr;
  bool nut_dependency = false;
  double pr_t = 0.0;
  field_t* s = nullptr;
  std::array<mean_field_t, 4> means;  // alphat, flux x, y, z
  coef_t* coef = nullptr;
  int32_t n_stats = 4;
  field_list_t stat_fields;

 private:
  std::unique_ptr<field_t> own_alphat_;  // the diffusivity with nut_dependency
  void init_common(std::string_view s_name, std::optional<std::string_view> name);
};

}  // namespace vork
