#pragma once
// The wall-modelled wall: a traction condition whose traction is the wall shear stress a wall
// model computes from the velocity sampled inside the flow, at every weak application. The
// strong pass keeps the velocity normal to the wall at zero. Case-file keys: "model" (a wall
// model name), "h_index", "scheme_name" (added by the velocity condition factory) and the
// model's own keys. The model refers to this condition's msk and facet arrays, so the
// condition must stay where it is (the flow lists it through a pointer).
#include <memory>

#include "bc/shear_stress.hpp"
#include "wall_models/wall_model.hpp"

namespace vork {

class wall_model_bc_t : public shear_stress_t {
 public:
  wall_model_bc_t() = default;
  wall_model_bc_t(const wall_model_bc_t&) = delete;
  wall_model_bc_t& operator=(const wall_model_bc_t&) = delete;
  ~wall_model_bc_t() override { wall_model_bc_t::free(); }

  /// Stops: a wall model has no scalar form.
  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  /// A time state is required (also for a strong pass). Weak: the model computes the stress,
  /// refreshes "tau" and the flux parts take it; then the traction condition's application.
  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Facet-wise mask (only_facets absent or true; false stops), then the model's finalize,
  /// which writes "sampling_height.fld". Collective.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  /// Zero traction parts, then the model named by "model" allocated and partially set up.
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  std::unique_ptr<wall_model_t> wall_model;

 private:
  /// The weak pass's model evaluation; stops without a time state.
  bool update(const time_state_t* time, std::optional<bool> strong, const char* who);
};

}  // namespace vork
