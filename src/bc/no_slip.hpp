#pragma once
// A wall: velocity 0 on the masked points, or, with "moving" true, the mesh velocity of the
// fields "wm_x", "wm_y", "wm_z" that the moving mesh registers before the flow solver builds
// its conditions. Scalars are zeroed as by zero_dirichlet_t.
#include "bc/zero_dirichlet.hpp"

namespace vork {

class field_t;

class no_slip_t : public zero_dirichlet_t {
 public:
  no_slip_t() = default;
  ~no_slip_t() override { no_slip_t::free(); }

  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// "moving" (default false); takes the mesh-velocity fields when "wm_x" is registered;
  /// moving without them stops.
  void init(coef_t& coef, json_file& json) override;
  /// Releases the base data and drops the mesh-velocity references (the registry owns them).
  void free() override;

  field_t* wm_x = nullptr;  // not owned
  field_t* wm_y = nullptr;  // not owned
  field_t* wm_z = nullptr;  // not owned
  bool moving = false;
};

}  // namespace vork
