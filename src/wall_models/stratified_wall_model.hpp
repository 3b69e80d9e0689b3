#pragma once
// The wall models of thermally stratified flow over rough walls: each samples the velocity and
// a temperature field, classifies the bulk Richardson number into the neutral, stable or
// convective regime and returns the wall stress and the surface heat flux (computed for a
// given wall temperature, "dirichlet", or given, "neumann"; nothing is imposed on the
// temperature equation). The two laws (Monin-Obukhov similarity, bulk Richardson) differ only
// in their kernel and their names (`most_t`, `richardson_t`).
//
// Keys of the condition's entry: "kappa" (0.4), "Pr" (1.0), "z0" (required), "z0h" (z0; a
// negative value is the coefficient of the roughness-Reynolds-number form),
// "type_of_temp_bc" ("dirichlet" or "neumann"), "scalar_field" (the temperature field's
// registry name), "bottom_bc_flux_or_temp" (reals or real constant names),
// "time_dependent_temp_bc" (false) and "g" (three reals). With "time_dependent_temp_bc" true
// the wall value becomes the constant-registry real scalar "bc_value"; whenever that entry
// exists, every compute of every such model reads its wall value from it.
//
// Every set-up path checks the settings on every rank alike (decisions on rank-local wall
// points are agreed first); compute is collective (global diagnostics sums), also with no
// wall points on the rank.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wall_models/bcknd/cpu/stratified_wall_cpu.hpp"
#include "wall_models/wall_model.hpp"

namespace vork {

class stratified_wall_model_t : public wall_model_t {
 public:
  ~stratified_wall_model_t() override = default;

  /// Wall properties, fields, the registry's "bc_value" if any, the kernel, the diagnostics.
  void compute(double t, int32_t tstep) override;
  /// The wall points, the per-point storage and offsets, then the checks of set-up.
  void finalize(const std::vector<int32_t>& msk, const std::vector<int32_t>& facet) override;
  void free() override;
  /// Reads the keys (registering "bc_value" when asked), then init_from_components.
  void init(std::string_view scheme_name, coef_t& coef, const std::vector<int32_t>& msk,
            const std::vector<int32_t>& facet, int32_t h_index, json_file& json) override;
  /// The base keys, the model keys (registering "bc_value" when asked), the section
  /// "Wall model".
  void partial_init(coef_t& coef, json_file& json) override;
  /// Frees, sets up the base, stores the settings, the storage and offsets, then the checks.
  void init_from_components(std::string_view scheme_name, std::string_view scalar_name,
                            coef_t& coef, const std::vector<int32_t>& msk,
                            const std::vector<int32_t>& facet, int32_t h_index, double kappa,
                            const std::array<double, 3>& g, double Pr, double z0, double z0h,
                            std::string_view bc_type, double bc_value);
  /// mu and rho at the wall points.
  void extract_properties();
  /// The section "Wall model diagnostics": the global sums of the seven results and the
  /// wall value. Collective.
  void log_diagnostics();

  double kappa = 0.0;
  double Pr = 0.0;
  double z0 = 0.0;
  double z0h = 0.0;
  vector_t mu, rho;
  std::array<double, 3> g = {0.0, 0.0, 0.0};
  std::string bc_type;      // "dirichlet" or "neumann", as written
  double bc_value = 0.0;    // wall temperature or wall heat flux
  std::string scalar_name;  // registry name of the temperature field
  std::string scalar_key;   // the case-file key that named it, when set up from a case file
  vector_t Ri_b, L_ob, utau, magu, ti, ts, q;
  std::vector<int32_t> wall_offset_r, wall_offset_s, wall_offset_t;

 protected:
  /// `log_name` opens the configuration log ("Model : <log_name>"), `prefix` the set-up
  /// messages ("MOST WM: "), `tag` the facet message ("(most)").
  stratified_wall_model_t(const char* log_name, const char* prefix, const char* tag)
      : log_name_(log_name), prefix_(prefix), tag_(tag) {}
  /// Runs the law's kernel. Collective: a failure some ranks see stops every rank before the
  /// diagnostics sums.
  virtual void run_kernel(const stratified_wall_t& w, const stratified_params_t& p) = 0;
  /// True on every rank when `local` is true on any. Collective.
  static bool on_any_rank(bool local);

 private:
  struct settings_t {
    double kappa, Pr, z0, z0h, bc_value;
    std::string bc_type, scalar_name;
    std::array<double, 3> g;
  };
  settings_t read(json_file& json) const;
  void store(const settings_t& s);
  void check_facets(const std::vector<int32_t>& facet) const;
  void create_storage();
  void validate() const;
  stratified_wall_t arrays();
  stratified_params_t params() const;

  const char* log_name_;
  const char* prefix_;
  const char* tag_;
  std::string line_;  // diagnostics line, sized at set-up
};

}  // namespace vork
