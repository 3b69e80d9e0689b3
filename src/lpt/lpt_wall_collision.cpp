/*
 * Turns the listed wall zones into a flat mask of facets, then hands that mask to the CPU kernel
 * together with one owning element per particle. The owners come from the last point search and
 * are matched to particles by index alone, so particles must not be reordered between that search
 * and the collision pass.
 */
#include "lpt/lpt_wall_collision.hpp"

#include "common/particles.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "lpt/bcknd/cpu/lpt_wall_collision_cpu.hpp"
#include "mesh/mesh.hpp"

namespace vork {

void lpt_init_wall_facet_mask(std::vector<uint8_t>& wall_facet_mask, const mesh_t& msh,
                              const std::vector<int32_t>& wall_zone_indices) {
  const auto nf = static_cast<std::size_t>(2 * msh.gdim);
  // Swapping with an empty temporary releases the old storage, which assign alone would keep as
  // spare capacity.
  std::vector<uint8_t>().swap(wall_facet_mask);
  wall_facet_mask.assign(nf * static_cast<std::size_t>(msh.nelv), 0);
  for (int32_t z : wall_zone_indices) {
    // Zone ids count from 1, so id 1 reads labeled_zones[0]; the check must come before that index
    // is formed. A repeated id only sets the same entries again.
    if (z < 1 || z > NUM_LABELED_ZONES)
      vork_error("lpt wall_zone_indices contains an invalid zone id");
    const facet_zone_t& zone = msh.labeled_zones[static_cast<std::size_t>(z - 1)];
    for (int32_t k = 0; k < zone.size; ++k) {
      const tuple_i4_t& fe = zone.facet_el[static_cast<std::size_t>(k)];
      // With gdim 3 an element has six entries, so facet 2 of element 5 lands at 2 + 6*5 = 32.
      wall_facet_mask[static_cast<std::size_t>(fe.x[0]) + nf * static_cast<std::size_t>(fe.x[1])] =
          1;
    }
  }
}

void lpt_handle_elastic_wall_collisions(const mesh_t& msh, const dofmap_t& dof, const coef_t& coef,
                                        const std::vector<uint8_t>& wall_facet_mask,
                                        const global_interpolation_t& global_interp, int32_t nlag,
                                        particles_t& p, const vector_t& x_start,
                                        const vector_t& y_start, const vector_t& z_start,
                                        vector_t& u_start, vector_t& v_start, vector_t& w_start) {
  const int32_t n = p.x.size();
  if (n == 0) return;
  // Entries beyond the end of the owner list keep -1: with 5 particles and 3 recorded owners, the
  // last two have no element.
  std::vector<int32_t> el_list(static_cast<std::size_t>(n), -1);
  const auto& owner = global_interp.el_owner;
  for (int32_t i = 0; i < n && static_cast<std::size_t>(i) < owner.size(); ++i)
    el_list[static_cast<std::size_t>(i)] = owner[static_cast<std::size_t>(i)];
  lpt_handle_elastic_wall_collisions_cpu(msh, dof, coef, wall_facet_mask, el_list.data(), x_start,
                                         y_start, z_start, p, u_start, v_start, w_start, nlag, n);
}

void lpt_wall_collision_sync_from_device(particles_t& p, vector_t& u_start, vector_t& v_start,
                                         vector_t& w_start) {
  for (vector_t* v : {&p.x,       &p.y,       &p.z,       &p.u,       &p.v,       &p.w,
                      &p.dx_lag1, &p.dy_lag1, &p.dz_lag1, &p.dx_lag2, &p.dy_lag2, &p.dz_lag2,
                      &p.ax_lag1, &p.ay_lag1, &p.az_lag1, &p.ax_lag2, &p.ay_lag2, &p.az_lag2,
                      &u_start,   &v_start,   &w_start,   &p.ax,      &p.ay,      &p.az})
    v->copy_from(DEVICE_TO_HOST, false);
  // One wait after the loop serves all the copies.
  device_sync_device();
}

}  // namespace vork
