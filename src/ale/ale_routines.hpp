#pragma once
// The backend entry points of the mesh motion. This build has the CPU kernels only, so both
// forward to them unconditionally.
#include "ale/bcknd/cpu/ale_routines_cpu.hpp"

namespace vork {

/// The AB move of the mesh coordinates (update_ale_mesh_cpu).
inline void update_ale_mesh(coef_t& coef, const field_t& wx, const field_t& wy, const field_t& wz,
                            const field_series_t& wx_lag, const field_series_t& wy_lag,
                            const field_series_t& wz_lag, const time_state_t& time,
                            int32_t order, std::string_view scheme) {
  update_ale_mesh_cpu(coef, wx, wy, wz, wx_lag, wy_lag, wz_lag, time, order, scheme);
}

/// A body's share of the mesh velocity (add_kinematics_to_mesh_velocity_cpu).
inline void add_kinematics_to_mesh_velocity(field_t& wx, field_t& wy, field_t& wz,
                                            const field_t& x_ref, const field_t& y_ref,
                                            const field_t& z_ref, const field_t& phi,
                                            const coef_t& coef, const body_kinematics_t& kin,
                                            const double* rot, const vec3_t& pivot_ref) {
  add_kinematics_to_mesh_velocity_cpu(wx, wy, wz, x_ref, y_ref, z_ref, phi, coef, kin, rot,
                                      pivot_ref);
}

}  // namespace vork
