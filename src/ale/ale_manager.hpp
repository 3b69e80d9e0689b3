#pragma once
// The moving-mesh manager of the Pn/Pn fluid. The moving mesh itself is not in this build:
// the manager only carries its two flags, reads whether the case enables it, and refuses a
// case that does. Every per-step operation returns at once while the mesh does not move.
#include "common/json_utils.hpp"

namespace vork {

class chkp_t;
class coef_t;
struct user_t;

class ale_manager_t {
 public:
  ale_manager_t() = default;
  ale_manager_t(const ale_manager_t&) = delete;
  ale_manager_t& operator=(const ale_manager_t&) = delete;
  ~ale_manager_t() { free(); }

  /// Reads "case.fluid.ale.enabled" (default false); enabled stops with "The moving mesh is
  /// not available in this build".
  void init(coef_t& coef, json_file& params, user_t& user, chkp_t& chkp);
  /// Clears both flags; safe when never initialised.
  void free();

  bool active = false;               // moving mesh enabled
  bool has_moving_boundary = false;  // some "no_slip" entry has "moving" true
};

}  // namespace vork
