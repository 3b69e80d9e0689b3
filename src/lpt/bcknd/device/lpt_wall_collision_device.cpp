/*
 * Takes the arguments of the CPU collision kernel but does no reflection: it returns when n is
 * below 1 and stops with an error otherwise, so callers with particles need the CPU kernel.
 */
#include "lpt/bcknd/device/lpt_wall_collision_device.hpp"

#include "common/utils_error.hpp"

namespace vork {

void lpt_handle_elastic_wall_collisions_device(const mesh_t&, const dofmap_t&, const coef_t&,
                                               const std::vector<uint8_t>&, const int32_t*,
                                               const vector_t&, const vector_t&,
                                               const vector_t&, particles_t&, vector_t&,
                                               vector_t&, vector_t&, int32_t, int32_t n, void*) {
  if (n < 1) return;
  vork_error("LPT wall collision device handling requires CUDA or HIP");
}

}  // namespace vork
