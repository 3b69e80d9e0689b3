#pragma once
// The simulation components of the running case, in the order their "order" entries ask for:
// built from the case file's list (their orders and names checked once all are built), put
// into order once (at the first preprocess or compute), then run every step. One executor per process, vork_simcomps.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "simulation_components/simulation_component.hpp"

namespace vork {

class case_t;
class time_state_t;

class simcomp_executor_t {
 public:
  simcomp_executor_t() = default;
  simcomp_executor_t(const simcomp_executor_t&) = delete;
  simcomp_executor_t& operator=(const simcomp_executor_t&) = delete;
  ~simcomp_executor_t() { free(); }

  /// Every component a preprocess or compute step has run, in order.
  void compute(const time_state_t& time);
  /// Releases every component; no case, not finalized, count 0.
  void free();
  /// Checks holders, orders and names (stopping on a fault), then puts the holders into
  /// their order. Run by the first preprocess or compute.
  void finalize();
  void preprocess(const time_state_t& time);
  /// free(), then one component per entry of the list at `list_path` (default
  /// "case.simulation_components"; none when absent), sorted by "order" (entries without one
  /// after the others, in list order), logging their types in the section "Initialize
  /// simcomp". An order of 0 or below other than -1 stops the run naming the entry.
  void init(case_t& c, std::optional<std::string_view> list_path = std::nullopt);
  int32_t get_n() const { return n_simcomps; }
  /// Restores the schedules of every component after a restart; an empty holder stops.
  void restart(const time_state_t& time);

  /// Stops when the components' orders or names cannot place them (orders not unique, not
  /// contiguous from 1, out of bounds; names not unique); a non-empty `path` names the list
  /// in the message.
  void check_placement(std::string_view path) const;
  /// The place of every component: its order, or after the largest order in list order.
  std::vector<int32_t> placement() const;

  std::vector<simulation_component_wrapper_t> simcomps;
  int32_t n_simcomps = 0;
  case_t* case_ = nullptr;
  bool finalized = false;
};

extern simcomp_executor_t vork_simcomps;

}  // namespace vork
