#pragma once
// Device forms of the periodic wrapping of particles (lpt_periodic_bc_wrap_translational_cpu
// and lpt_periodic_bc_wrap_rotational_cpu), on device addresses. This build has no device
// backend: a rank without particles (and, for the translational wrap, without translational
// pairs) returns untouched; otherwise the wrap stops with "LPT periodic BC device wrapping
// requires CUDA or HIP".
#include <array>
#include <cstdint>

#include "device/device.hpp"
#include "lpt/bcknd/cpu/lpt_periodic_bc_cpu.hpp"

namespace vork {

class vector_t;

/// Positions moved by whole periods into the slab of each of the n_dirs translational slots.
void lpt_periodic_bc_wrap_translational_device(void* x_d, void* y_d, void* z_d, int32_t n,
                                               int32_t has_translational, int32_t n_dirs,
                                               const lpt_translational_slots_t& slots,
                                               void* strm = glb_cmd_queue);

/// The particle vectors the rotational wrap turns with the position (null: absent), in the
/// order u v w, dx dy dz of lag 1 and lag 2, ax ay az of lag 1 and lag 2.
using lpt_rotated_vectors_t = std::array<const vector_t*, 15>;

/// Positions (and the present vectors) turned about the z axis by whole sector widths into
/// [theta_min, theta_max].
void lpt_periodic_bc_wrap_rotational_device(void* x_d, void* y_d, void* z_d, int32_t n,
                                            double theta_min, double theta_max,
                                            double theta_len, bool signed_angles,
                                            const lpt_rotated_vectors_t& vectors = {},
                                            void* strm = glb_cmd_queue);

}  // namespace vork
