#pragma once
// The time-step controller of the time loop: with a variable time step it adapts dt of the
// time state to a target CFL number, within bounds and at a limited rate; with a fixed step it
// changes nothing. The projections of the linear solves read steps_since_change to learn
// that dt has just changed (0) and how long it has held.
#include <array>
#include <functional>
#include <cstdint>
#include <limits>
#include <string>

#include "common/json_utils.hpp"
#include "common/time_state.hpp"

namespace vork {

class time_step_controller_t {
public:
  bool variable_timestep = false;
  double target_cfl = 0.0;
  double cfl_average = 0.0;                                        // running average
  double first_dt_limit = std::numeric_limits<double>::max();      // "timestep"
  double max_dt = 0.0;                                             // "max_timestep"
  double min_dt = 0.0;                                             // "min_timestep"
  int32_t max_update_frequency = 0;   // fewest steps since a change before the next one
  int32_t min_update_frequency = 0;   // steps after which dt changes whatever the deviation
  int32_t steps_since_change = 0;     // -1 after init until the first set_dt
  double cfl_running_avg_coeff = 0.0;
  double max_dt_increase_factor = 0.0;
  double min_dt_decrease_factor = 0.0;
  double cfl_deviation_tolerance = 0.0;

  /// From the object at case.time: "variable_timestep" (default false) and, only when it is
  /// true, "target_cfl" (0.4), "timestep" (largest double), "max_timestep" (largest double),
  /// "min_timestep" (0), "max_update_frequency" (0), "min_update_frequency" (2147483647),
  /// "cfl_running_avg_coeff" (0.5), "max_dt_increase_factor" (1.2), "min_dt_decrease_factor"
  /// (0.5) and "cfl_deviation_tolerance" (0.2); each a literal or a case constant's name,
  /// defaults written back. A target CFL number that is not positive and finite stops the run.
  void init(json_file& params);
  /// Adapts time.dt to the current CFL number `cfl`; nothing with a fixed step. The first
  /// call scales dt to the target; later calls change it when the average CFL number strays
  /// from the target, logging both pairs of numbers. When several cases share the job, every
  /// case takes the smallest dt of all (a collective over vork_global_comm on every call).
  /// The last step or two are shortened so that the run ends on the end time (within
  /// time_state_t::end_time_tolerance of a step), below min_dt when the end time needs it.
  /// Stops when the first CFL number is not a positive finite number and no "timestep"
  /// bounds the first step, and when a later CFL number is NaN.
  void set_dt(time_state_t& time, double cfl);
  /// After a restart with a variable step: nothing when the checkpoint's companion carried
  /// the controller's state (`state_carried`: dt, the average and the steps since a change
  /// are those of the run). Without it the run goes on with the step it had, the newest
  /// step-size lag of the checkpoint (within the bounds), as after a change, so the next
  /// call starts the average from its CFL number rather than scaling a first step. Nothing
  /// with a fixed step, whose dt is the case's, nor after a checkpoint of the start (no step
  /// taken: the first step is scaled as in a fresh run).
  void restart(time_state_t& time, bool state_carried = false);

  /// The largest CFL number of a sound run: four orders of magnitude beyond the numbers of
  /// about 1 that stable steps keep, and soon passed by a blown-up flow.
  static constexpr double blown_up_cfl = 1e4;
  /// Whether the run carries something along with the flow by an advection term (the
  /// velocity, or a scalar): only then does the CFL number bound the step. The loop sets it
  /// from the case; a Stokes or frozen flow that advects no scalar clears it.
  bool advected = true;
  /// Stops a run that has blown up, naming the step and the keys that make the step smaller:
  /// from the first step an infinite CFL number; when `advected`, also from the first step
  /// one above blown_up_cfl and, with a fixed step, from step 11 on, a CFL number above 5
  /// and above 30 times the smallest positive one of the 20 steps before it. A blow-up grows
  /// by a factor per step (30 in 20 steps is 1.19 per step); a flow that speeds up steadily
  /// from rest grows by at most 21 in 20 steps, and a flow at rest (CFL 0) gives no scale. A
  /// variable step adapts dt instead of growing its CFL number, and a NaN is not judged
  /// here. Every rank passes the same reduced CFL number and stops alike.
  void check_growth(const time_state_t& time, double cfl);
  /// The checks of set_dt and check_growth at the first step, on copies, so that a start state
  /// that step would stop on stops before the run writes anything: `cfl` is the CFL number of
  /// the start state at time.dt, `cfl_at(dt)` that at another step. Changes nothing; the
  /// step is not agreed with cases run side by side.
  void check_first_step(const time_state_t& time, double cfl,
                        const std::function<double(double)>& cfl_at) const;

private:
  /// set_dt without the agreement with cases run side by side.
  void adapt_dt(time_state_t& time, double cfl);
  /// What a blow-up stop adds after its words: the keys of case.time that make the step
  /// smaller, with their values (the fixed step's is time.dt).
  std::string remedy(const time_state_t& time) const;
  /// dt between max_dt and min_dt.
  double bounded(double dt) const;
  /// Shortens the last steps so that the run ends on time.end_time: a step that would pass it
  /// ends there, and when less than two steps are left, the next one takes half of what
  /// remains. A shortened step counts as a change of dt.
  void land_on_end_time(time_state_t& time);

  bool first_dt_given_ = false;  // "timestep" was in the case
  std::array<double, 20> recent_cfl_{};  // CFL numbers of the last steps, for check_growth
  int32_t cfl_steps_ = 0;               // steps seen by check_growth
};

}  // namespace vork
