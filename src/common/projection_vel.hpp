#pragma once
// The solution projection of the three velocity components of a coupled solve: one store per
// component (its own counters), one activity decision for the post-solve, one application of
// the vector operator for the three new images.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/projection.hpp"

namespace vork {

class projection_vel_t {
 public:
  void free();
  /// The three stores with n, L and hold_steps (no rebuild), then the copies of L and
  /// hold_steps.
  void init(int32_t n, int32_t L, int32_t hold_steps);
  /// pre_solving of each component in the order u, v, w; a component logs only when its name
  /// is given.
  void pre_solving(double* b_u, double* b_v, double* b_w, int32_t tstep, const coef_t& coef,
                   int32_t n, const time_step_controller_t& dt_controller,
                   std::optional<std::string_view> name_u = std::nullopt,
                   std::optional<std::string_view> name_v = std::nullopt,
                   std::optional<std::string_view> name_w = std::nullopt);
  /// project_back of the three components when active (decided once with this object's
  /// settings).
  void post_solving(double* x_u, double* x_v, double* x_w, const ax_t& Ax, const coef_t& coef,
                    bc_list_t& bclst_u, bc_list_t& bclst_v, bc_list_t& bclst_w, gs_t& gs_h,
                    int32_t n, int32_t tstep, const time_step_controller_t& dt_controller);
  /// Appends the three solutions in one sweep, each step for u, v, w before the next: x_bar
  /// added, columns advanced and filled, one compute_vector, the sums and masks, then
  /// proj_ortho of each component.
  void project_back(double* x_u, double* x_v, double* x_w, const ax_t& Ax, const coef_t& coef,
                    bc_list_t& bclst_u, bc_list_t& bclst_v, bc_list_t& bclst_w, gs_t& gs_h,
                    int32_t n);

  projection_t proj_u, proj_v, proj_w;
  int32_t hold_steps = 0;
  int32_t space_size = 0;
};

}  // namespace vork
