#pragma once
// Point-wise CPU kernels of the moving mesh: the cheap distance from a body's surface, the
// Adams-Bashforth move of the mesh coordinates and a body's share of the mesh velocity. The
// distance kernels are collective (gather-scatter minimum and a global maximum every pass);
// the other two touch local points only and allocate nothing.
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

/// The largest finite double: the distance of a point no chain from the body reaches.
inline constexpr double ale_far_distance = 1.7976931348623157e308;
/// Pass limit of the cheap-distance kernels.
inline constexpr int32_t ale_cheap_dist_max_passes = 10000;

/// d (lx*ly*lz per element, all local elements) = the distance from the labeled zones
/// `zone_ids` (from 1) along chains of neighbouring points of each element, joined across
/// elements and ranks by a gather-scatter minimum after every pass. Each pass sweeps every
/// element until a sweep changes nothing (at most lx + ly + lz sweeps). Logs "    converged
/// in: P passes" or the pass-limit line; returns the passes performed. Collective.
int32_t compute_cheap_dist_v2_cpu(double* d, coef_t& coef, const mesh_t& msh,
                                  const std::vector<int32_t>& zone_ids);
/// The simpler variant: one sweep per element and pass, the count is of point updates, no
/// log line. Returns the passes performed. Collective.
int32_t compute_cheap_dist_cpu(double* d, coef_t& coef, const mesh_t& msh,
                               const std::vector<int32_t>& zone_ids);

/// Moves the coordinates of coef's dofmap by dt * (c1 wx + c2 wx_lag(0) + ...) of the AB
/// weights of `order`, one level after the other. A scheme other than "ab" stops with "ALE:
/// Unknown mesh time-integration scheme".
void update_ale_mesh_cpu(coef_t& coef, const field_t& wx, const field_t& wy, const field_t& wz,
                         const field_series_t& wx_lag, const field_series_t& wy_lag,
                         const field_series_t& wz_lag, const time_state_t& time, int32_t order,
                         std::string_view scheme);

/// w += phi * (V + Omega x r) of the body's rigid motion `kin`: r from the current point and
/// kin.center where phi is within 1e-6 of 1, elsewhere the reference point's lever arm about
/// pivot_ref turned by `rot` (3 x 3, column-major: rot[r + 3*c]).
void add_kinematics_to_mesh_velocity_cpu(field_t& wx, field_t& wy, field_t& wz,
                                         const field_t& x_ref, const field_t& y_ref,
                                         const field_t& z_ref, const field_t& phi,
                                         const coef_t& coef, const body_kinematics_t& kin,
                                         const double* rot, const vec3_t& pivot_ref);

}  // namespace vork
