#pragma once
// A wall traction: a strong pass zeroes the normal velocity on axis-aligned facets (a
// symmetry part), a weak pass adds the traction component times the facet-point area weight
// to each velocity component (three flux parts, one per component) on every marked facet.
// Case-file key "value": the traction, three reals (or a constant's name). The flow solver
// lists the parts directly, so the condition never moves.
#include <array>

#include "bc/neumann.hpp"
#include "bc/symmetry.hpp"

namespace vork {

class shear_stress_t : public bc_t {
 public:
  shear_stress_t() = default;
  ~shear_stress_t() override { shear_stress_t::free(); }

  /// Stops: a traction has no scalar form.
  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Stops like apply_scalar.
  void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Own mask (only_facets absent = false), the symmetry part with the default form, then
  /// the flux parts with only_facets exactly as given (false stops there). With the default
  /// form: five gather-scatters, collective.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  /// init_base, strong = false, then every part rebuilt with the traction `value`.
  virtual void init_from_components(coef_t& coef, const std::array<double, 3>& value);
  /// One traction for every point of each flux part (after finalize).
  void set_stress_scalar(double tau_x, double tau_y, double tau_z);
  /// One traction per mask entry of each flux part (after finalize).
  void set_stress_array(const vector_t& tau_x, const vector_t& tau_y, const vector_t& tau_z);

  symmetry_t symmetry;
  neumann_t neumann_x, neumann_y, neumann_z;
};

}  // namespace vork
