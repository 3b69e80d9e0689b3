#pragma once
// Device forms of the moving-mesh kernels of ale_routines_cpu: the Adams-Bashforth move of the
// mesh coordinates, a body's share of the mesh velocity and the cheap distance, on the device
// copies of the fields and coordinates. This build has no device backend: the move stops at
// its first device_add2s2, the kinematics stop with their own message once the parameters are
// filled, and the distance stops when the device layer refuses to map its counter.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ale/ale_rigid_kinematics.hpp"

namespace vork {

class coef_t;
class field_t;
class field_series_t;
class mesh_t;
class time_state_t;

/// The parameters of one body's rigid motion as the kinematics kernel takes them: 21 doubles
/// without padding (168 bytes), R row by row.
struct kinematics_params_t {
  double center[3];
  double vel_trans[3];
  double vel_ang[3];
  double pivot[3];
  double R[9];  // R11 R12 R13 R21 ... R33
};
static_assert(sizeof(kinematics_params_t) == 21 * sizeof(double));

/// The parameters of kin about pivot, with R (column-major, R[r + 3 c]) turned into rows.
kinematics_params_t kinematics_params_fill(const body_kinematics_t& kin, const double* R,
                                           const vec3_t& pivot);

/// Coordinates of coef's dofmap += dt (c1 w + c2 w_lag(0) + c3 w_lag(1)) with the AB weights
/// of order nadv, one level after the other. A scheme other than "ab" stops with "ALE:
/// Unknown mesh time-integration scheme", an order outside 1..3 in the coefficient routine.
void update_ale_mesh_device(coef_t& coef, const field_t& wx, const field_t& wy,
                            const field_t& wz, const field_series_t& wx_lag,
                            const field_series_t& wy_lag, const field_series_t& wz_lag,
                            const time_state_t& time, int32_t nadv, std::string_view scheme);

/// wm += phi (V + Omega x r) of the body's motion (as add_kinematics_to_mesh_velocity_cpu).
/// No points: returns; otherwise stops with "ALE: add_kinematics_to_mesh_velocity_device
/// supports only HIP or CUDA backends".
void add_kinematics_to_mesh_velocity_device(field_t& wm_x, field_t& wm_y, field_t& wm_z,
                                            const field_t& x_ref, const field_t& y_ref,
                                            const field_t& z_ref, const field_t& phi,
                                            const coef_t& coef, const body_kinematics_t& kin,
                                            const double* R, const vec3_t& pivot);

/// d = the cheap distance from the labeled zones zone_indices (from 1; the same list on every
/// rank) as compute_cheap_dist_v2_cpu computes it; copies d back to the host when sync.
/// Returns the passes performed. Collective.
int32_t compute_cheap_dist_device(field_t& d, coef_t& coef, const mesh_t& msh,
                                  const std::vector<int32_t>& zone_indices, bool sync);

}  // namespace vork
