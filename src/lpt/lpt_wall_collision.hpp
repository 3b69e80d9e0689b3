#pragma once
// Wall facets of the particle tracker: the mask of the facets of the labeled zones listed as
// walls, and the collision pass after a particle advance, which reflects each local particle
// at the wall facets of the element the last point search recorded for it.
#include <cstdint>
#include <vector>

namespace vork {

class coef_t;
class dofmap_t;
class global_interpolation_t;
class mesh_t;
class particles_t;
class vector_t;

/// Rebuilds `wall_facet_mask` (2*gdim entries per local element, facet f of element e at
/// f + 2*gdim*e) with the facets of the labeled zones (1 .. 20) in wall_zone_indices marked.
/// Stops with "lpt wall_zone_indices contains an invalid zone id" on a number outside 1 .. 20.
void lpt_init_wall_facet_mask(std::vector<uint8_t>& wall_facet_mask, const mesh_t& msh,
                              const std::vector<int32_t>& wall_zone_indices);

/// The collision pass over the particles of p: the element of particle i is the one
/// global_interp recorded for its point i at the last search (-1, or no entry: none); then
/// the kernel of lpt_wall_collision_cpu. Nothing when p holds no particle. Local.
void lpt_handle_elastic_wall_collisions(const mesh_t& msh, const dofmap_t& dof, const coef_t& coef,
                                        const std::vector<uint8_t>& wall_facet_mask,
                                        const global_interpolation_t& global_interp, int32_t nlag,
                                        particles_t& p, const vector_t& x_start,
                                        const vector_t& y_start, const vector_t& z_start,
                                        vector_t& u_start, vector_t& v_start, vector_t& w_start);

/// Copies the particle vectors a collision pass changes (positions, velocities, both history
/// levels, accelerations) and u/v/w_start from device to host memory, then waits for the
/// device; nothing in this build.
void lpt_wall_collision_sync_from_device(particles_t& p, vector_t& u_start, vector_t& v_start,
                                         vector_t& w_start);

}  // namespace vork
