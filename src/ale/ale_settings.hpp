#pragma once
// The moving-mesh settings of "case.fluid.ale": the solver block of the base-shape solve, the
// reading of one body, the consistency checks between the fluid's moving walls and the
// bodies, and the per-body lines of the set-up log. Every error stops through vork_error;
// every rank reads the same case and so stops at the same check. Nothing communicates.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ale/ale_rigid_kinematics.hpp"
#include "common/json_utils.hpp"

namespace vork {

/// Settings of the base-shape solve; not kept by the manager, handed on to the solve.
struct ale_solver_params_t {
  std::string ksp_solver;
  std::string precon_type;
  json_file precon_params;  // the whole "preconditioner" object, null when absent
  double abs_tol = 0.0;
  int32_t max_iter = 0;
  bool monitor = false;
  bool import_base_shape = false;
};

/// Longest name or type a body keeps.
inline constexpr std::size_t ALE_NAME_LENGTH = 32;

/// `s` cut to ALE_NAME_LENGTH characters, without trailing blanks.
std::string ale_fixed_name(std::string_view s);

/// Reads "case.fluid.ale.solver" into `out` and the three stored members of `config`, in the
/// order import_base_shape, type, preconditioner.type, preconditioner, absolute_tolerance,
/// monitor, max_iterations (defaults written back), then output_base_shape, output_stiffness
/// and mesh_stiffness.type (defaults not written back). A mesh-stiffness type other than
/// "built-in" stops with "ALE: stiffness_type must be 'built-in'".
void get_ale_solver_params_json(ale_config_t& config, json_file& params, ale_solver_params_t& out);

/// Body `i` (from 1) from its own entry (a copy: defaults stay in it). Stops on a missing
/// or invalid key, and on a zone index outside the labeled zones, naming the body.
void ale_read_body(ale_body_t& body, json_file& entry, int32_t i, bool import_base_shape);

/// Adds `value` to `arr` unless already there, so the list holds each value once in the order
/// first met.
void append_unique_int(std::vector<int32_t>& arr, int32_t value);

/// The three checks between the moving zones and the bodies' zones: every moving zone in a
/// body, every body zone moving, no zone in two bodies.
void ale_check_bodies(const std::vector<int32_t>& moving_zone_ids, const ale_config_t& config);

/// The body's block of the set-up log; `solved`: base shapes are solved (stiffness lines
/// shown); `user_motion`: a user hook adds to the motion.
void ale_log_body(const ale_body_t& body, bool solved, bool user_motion);

}  // namespace vork
