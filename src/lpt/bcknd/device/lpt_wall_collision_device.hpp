#pragma once
// Device form of the elastic wall collisions of particles
// (lpt_handle_elastic_wall_collisions_cpu). This build has no device backend: a rank without
// particles returns untouched; otherwise the call stops with "LPT wall collision device
// handling requires CUDA or HIP".
#include <cstdint>
#include <vector>

#include "device/device.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class mesh_t;
class particles_t;
class vector_t;

/// The arguments of lpt_handle_elastic_wall_collisions_cpu, then the stream.
void lpt_handle_elastic_wall_collisions_device(const mesh_t& msh, const dofmap_t& dof,
                                               const coef_t& coef,
                                               const std::vector<uint8_t>& wall_facet_mask,
                                               const int32_t* el_list, const vector_t& x_start,
                                               const vector_t& y_start, const vector_t& z_start,
                                               particles_t& p, vector_t& u_start,
                                               vector_t& v_start, vector_t& w_start,
                                               int32_t nlag, int32_t n,
                                               void* strm = glb_cmd_queue);

}  // namespace vork
