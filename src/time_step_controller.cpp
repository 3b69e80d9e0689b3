#include "time_step_controller.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"

namespace vork {

void time_step_controller_t::init(json_file& params) {
  steps_since_change = -1;
  json_get_or_default_logical(params, "variable_timestep", variable_timestep, false);
  if (!variable_timestep) return;
  constexpr double largest = std::numeric_limits<double>::max();
  json_get_or_lookup_or_default_double(params, "target_cfl", target_cfl, 0.4);
  first_dt_given_ = params.contains("timestep");
  json_get_or_lookup_or_default_double(params, "timestep", first_dt_limit, largest);
  // A first step that can end the run: one of 0 or less, or one whose inverse overflows (the
  // time scheme divides by it), never does. A fixed step may point backwards with reversed
  // times, so this domain is the variable step's alone.
  if (!(first_dt_limit > 0.0) || !std::isfinite(1.0 / first_dt_limit))
    json_stop_bad_value(params, "timestep", first_dt_limit,
                        "a positive number whose inverse is finite", "case.time.");
  json_get_or_lookup_or_default_double(params, "max_timestep", max_dt, largest);
  json_get_or_lookup_or_default_double(params, "min_timestep", min_dt, 0.0);
  // Bounds that cross would give every step the lower one, whatever the CFL number.
  if (min_dt > max_dt)
    json_stop_bad_value(params, "min_timestep", min_dt,
                        "at most case.time.max_timestep (" + strf("%.15g", max_dt) + ")",
                        "case.time.");
  json_get_or_lookup_or_default_integer(params, "max_update_frequency", max_update_frequency, 0);
  json_get_or_lookup_or_default_integer(params, "min_update_frequency", min_update_frequency,
                                        std::numeric_limits<int32_t>::max());
  json_get_or_lookup_or_default_double(params, "cfl_running_avg_coeff", cfl_running_avg_coeff,
                                       0.5);
  json_get_or_lookup_or_default_double(params, "max_dt_increase_factor",
                                       max_dt_increase_factor, 1.2);
  json_get_or_lookup_or_default_double(params, "min_dt_decrease_factor",
                                       min_dt_decrease_factor, 0.5);
  json_get_or_lookup_or_default_double(params, "cfl_deviation_tolerance",
                                       cfl_deviation_tolerance, 0.2);
}

double time_step_controller_t::bounded(double dt) const {
  // min_dt wins over max_dt.
  return std::max(std::min(dt, max_dt), min_dt);
}

void time_step_controller_t::land_on_end_time(time_state_t& time) {
  const double remaining = time.end_time - time.t;
  // Only a step towards the end time is shortened; a run already there is not stepped.
  if (!(remaining > 0.0) || !(time.dt > 0.0)) return;
  const double slack = time_state_t::end_time_tolerance * time.dt;
  double dt = time.dt;
  if (remaining <= dt + slack) {
    dt = remaining;  // the last step ends on the end time
  } else if (remaining < 2.0 * dt) {
    // Two steps left: share them, so the last one is not a sliver of a step. The lower bound
    // still holds for this one, unless it would overshoot.
    dt = std::min(std::max(0.5 * remaining, min_dt), dt);
  } else {
    return;
  }
  if (dt != time.dt) {
    time.dt = dt;
    steps_since_change = 0;  // the projections start afresh with the new step
  }
}

std::string time_step_controller_t::remedy(const time_state_t& time) const {
  const auto now = [](double v) { return "now " + json_file(v).dump(); };
  std::string keys = ". A step the flow runs stably at keeps its CFL number near 1: ";
  if (!variable_timestep)
    return keys + "lower case.time.timestep (" + now(time.dt) +
           "), or set case.time.variable_timestep true to adapt the step to "
           "case.time.target_cfl";
  keys += "lower case.time.target_cfl (" + now(target_cfl) + ") or ";
  keys += max_dt < std::numeric_limits<double>::max()
              ? "case.time.max_timestep (" + now(max_dt) + ")"
              : std::string("bound the step by case.time.max_timestep");
  if (min_dt > 0.0)
    keys += ", and lower case.time.min_timestep (" + now(min_dt) +
            "), below which the step does not shrink";
  return keys;
}

void time_step_controller_t::check_growth(const time_state_t& time, double cfl) {
  constexpr int32_t first_steps = 10;
  constexpr double growth = 30.0;
  constexpr double floor = 5.0;
  if (std::isinf(cfl))
    vork_error("The CFL number of step " + std::to_string(time.tstep) +
               " is infinite: the run has blown up and its state is no longer a solution" +
               remedy(time));
  // Nothing carried along with the flow: the CFL number bounds no step, and a blow-up shows
  // in the residuals of the solves.
  if (!advected) return;
  // From the first step, with either kind of step: a variable step that its bounds or its
  // rate limit keep from following the flow shows it as well.
  if (cfl > blown_up_cfl)
    vork_error("The CFL number " + fmt_sci(cfl, 13, 7) + " of step " + std::to_string(time.tstep) +
               " is above " + strf("%.0E", blown_up_cfl) +
               ": the run has blown up and its state is no longer a solution" + remedy(time));
  if (variable_timestep) return;
  const auto window = static_cast<int32_t>(recent_cfl_.size());
  const bool judged = cfl_steps_ >= first_steps;
  // A fluid at rest (CFL 0) gives no scale: a flow that starts later is not judged against it.
  double smallest = cfl;
  for (const double c : recent_cfl_)
    if (c > 0.0) smallest = std::min(smallest, c);
  recent_cfl_[static_cast<size_t>(cfl_steps_ % window)] = cfl;
  cfl_steps_ += 1;
  if (judged && cfl > growth * smallest && cfl > floor)
    vork_error("The CFL number " + fmt_sci(cfl, 13, 7) + " of step " +
               std::to_string(time.tstep) + " has grown above 30 times the smallest of the " +
               std::to_string(window) + " steps before it (" + fmt_sci(smallest, 13, 7) +
               "): the run has blown up and its state is no longer a solution" + remedy(time));
}

void time_step_controller_t::restart(time_state_t& time, bool state_carried) {
  // A checkpoint of the start holds no step yet: the run begins as a fresh one does. The
  // checkpoint's companion gave dt, the average and the steps since a change: they go on.
  if (!variable_timestep || time.tstep == 0 || state_carried) return;
  time.dt = bounded(time.dtlag[0]);
  steps_since_change = 0;
}

void time_step_controller_t::check_first_step(const time_state_t& time, double cfl,
                                              const std::function<double(double)>& cfl_at) const {
  time_step_controller_t probe = *this;
  time_state_t t = time;
  probe.adapt_dt(t, cfl);
  if (variable_timestep) cfl = cfl_at(t.dt);
  t.tstep += 1;
  probe.check_growth(t, cfl);
}

void time_step_controller_t::set_dt(time_state_t& time, double cfl) {
  if (!variable_timestep) return;
  adapt_dt(time, cfl);
  // Cases run side by side advance with one step: the smallest of all.
  if (pe_size != global_pe_size) {
    double global_dt = time.dt;
    MPI_Allreduce(&time.dt, &global_dt, 1, MPI_DOUBLE, MPI_MIN, vork_global_comm);
    if (time.dt > global_dt) {
      time.dt = global_dt;
      steps_since_change = 0;
    }
  }
}

void time_step_controller_t::adapt_dt(time_state_t& time, double cfl) {
  if (!variable_timestep) return;

  if (steps_since_change == 0) cfl_average = cfl;

  if (steps_since_change == -1) {
    if (cfl > 0.0 && std::isfinite(cfl)) {
      time.dt = std::min(time.dt * (target_cfl / cfl), first_dt_limit);
    } else if (first_dt_given_) {
      // A fluid at rest (or a broken CFL number) says nothing about the step: dividing by
      // it would give an infinite or undefined step. "timestep" alone sizes the first one.
      time.dt = first_dt_limit;
    } else {
      vork_error(
          "The first CFL number is not a positive finite number: a variable time step then "
          "needs case.time.timestep to size its first step");
    }
    time.dt = bounded(time.dt);
    steps_since_change = 0;
    cfl_average = cfl;
  } else {
    if (std::isnan(cfl)) vork_error("The CFL number is NaN: the time step cannot be adapted");
    cfl_average =
        cfl_average * (1.0 - cfl_running_avg_coeff) + cfl_running_avg_coeff * cfl;
    const bool due = (std::abs(cfl_average - target_cfl) >= target_cfl * cfl_deviation_tolerance &&
                      steps_since_change >= max_update_frequency) ||
                     steps_since_change >= min_update_frequency;
    if (due) {
      const double ratio = target_cfl / cfl;
      const double factor = ratio >= 1.0 ? std::min(ratio, max_dt_increase_factor)
                                         : std::max(ratio, min_dt_decrease_factor);
      const double old_dt = time.dt;
      time.dt = bounded(time.dt * factor);
      vork_log.message("Average CFL:" + fmt_exp(cfl_average, 15, 7) + " Target  CFL:" +
                       fmt_exp(target_cfl, 15, 7));
      vork_log.message("Old dt:" + fmt_exp(old_dt, 15, 7) + " New dt:" + fmt_exp(time.dt, 15, 7));
      steps_since_change = 0;
    } else {
      steps_since_change += 1;
    }
  }

  land_on_end_time(time);
}

}  // namespace vork
