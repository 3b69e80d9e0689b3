#include "simulation_components/simulation_component.hpp"

#include <cmath>

#include "case.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"

namespace vork {

void simulation_component_t::compute(const time_state_t& time) {
  if (compute_controller.check(time)) {
    compute_(time);
    compute_controller.register_execution();
  }
}

void simulation_component_t::preprocess(const time_state_t& time) {
  if (preprocess_controller.check(time)) {
    preprocess_(time);
    preprocess_controller.register_execution();
  }
}

void simulation_component_t::restart(const time_state_t& time) {
  // The preprocess schedule is restored too: left at zero executions, a time-based one would
  // fire at every step until it had caught up with the elapsed time.
  preprocess_controller.set_counter(time);
  compute_controller.set_counter(time);
  output_controller.set_counter(time);
  restart_(time);
}

namespace {

// The value of a schedule by its control word: a step count (integer) for "tsteps" and
// "nsamples", a time for "simulationtime", nothing otherwise. The value key is read from a
// copy of its document, so a default is not written back; the fallbacks are the defaults.
double schedule_value(const json_file& doc, std::string_view control_key,
                      std::string_view control, std::string_view key, double int_fallback,
                      double real_fallback) {
  json_file copy = doc;
  const std::string_view word = trim_trailing(control);
  // A negative step count or interval would run never or at every step, and write empty or
  // all-zero files; "nsamples" refuses its own values when its schedule is built.
  if (word == "tsteps" || word == "nsamples") {
    int32_t v = 0;
    json_get_or_lookup_or_default_integer(copy, key, v, static_cast<int32_t>(int_fallback));
    if (word == "tsteps" && v < 0) json_stop_bad_value(doc, key, v, "0 or more");
    time_based_controller_t::check_count(doc, control_key, word, key, v);
    return v;
  }
  if (word == "simulationtime") {
    double v = 0.0;
    json_get_or_lookup_or_default_double(copy, key, v, real_fallback);
    if (!(v >= 0.0)) json_stop_bad_value(doc, key, v, "0 or more");
    return v;
  }
  return 0.0;
}

// The control word and the document and key of its value: "case.fluid.output_control" and
// "case.fluid.output_value" of the case file when the word is `substitute`.
struct schedule_source {
  std::string control;
  const json_file* doc;
  std::string control_key;
  std::string value_key;
};

schedule_source schedule_of(json_file& json, const json_file& case_params, const char* control_key,
                            const char* value_key, const std::string& default_control,
                            const char* substitute) {
  schedule_source s{"", &json, control_key, value_key};
  json_get_or_default_string(json, control_key, s.control, default_control);
  if (trim_trailing(s.control) == substitute) {
    json_get_string(case_params, "case.fluid.output_control", s.control);
    s.doc = &case_params;
    s.control_key = "case.fluid.output_control";
    s.value_key = "case.fluid.output_value";
    return s;
  }
  time_based_controller_t::check_word(json, control_key, s.control);
  return s;
}

}  // namespace

simulation_component_t::schedule_settings simulation_component_t::parse_json(
    json_file& json, const json_file& case_params) {
  schedule_settings r;
  const schedule_source pre = schedule_of(json, case_params, "preprocess_control",
                                          "preprocess_value", "tsteps", "fluid_output");
  r.preprocess_control = pre.control;
  r.preprocess_value = schedule_value(*pre.doc, pre.control_key, pre.control, pre.value_key, 1, 1.0);
  const schedule_source comp = schedule_of(json, case_params, "compute_control",
                                           "compute_value", "tsteps", "fluid_output");
  r.compute_control = comp.control;
  r.compute_value = schedule_value(*comp.doc, comp.control_key, comp.control, comp.value_key, 1, 1.0);
  // The whole-number copy of the compute value, the default of a step-counted output.
  const double comp_int = trim_trailing(comp.control) == "simulationtime"
                              ? std::trunc(r.compute_value)
                              : r.compute_value;
  const schedule_source out = schedule_of(json, case_params, "output_control", "output_value",
                                          comp.control, "global");
  r.output_control = out.control;
  r.output_value = schedule_value(*out.doc, out.control_key, out.control, out.value_key, comp_int,
                                  r.compute_value);
  return r;
}

void simulation_component_t::init_base(json_file& json, case_t& c) {
  const schedule_settings s = parse_json(json, c.params);
  int32_t order_in = -1;
  json_get_or_default_integer(json, "order", order_in, -1);
  init_base_from_controllers_properties(c, order_in, s.preprocess_control, s.preprocess_value,
                                        s.compute_control, s.compute_value, s.output_control,
                                        s.output_value);
  entry_path = json_key_path(json, "");
  if (!entry_path.empty() && entry_path.back() == '.') entry_path.pop_back();
}

std::string simulation_component_t::key_path(std::string_view key) const {
  if (entry_path.empty()) return std::string(key) + " of simulation component " + name;
  return entry_path + "." + std::string(key);
}

std::string simulation_component_t::owner_name() const {
  if (!entry_path.empty()) return entry_path;
  return name.empty() ? std::string("a simulation component") : "simulation component " + name;
}

void simulation_component_t::init_base_from_controllers(
    case_t& c, int32_t order_in, const time_based_controller_t& preprocess,
    const time_based_controller_t& compute, const time_based_controller_t& output) {
  case_ = &c;
  order = order_in;
  entry_path.clear();
  // Whole copies, each with its own control text.
  preprocess_controller = preprocess;
  compute_controller = compute;
  output_controller = output;
}

void simulation_component_t::init_base_from_controllers_properties(
    case_t& c, int32_t order_in, std::string_view preprocess_control, double preprocess_value,
    std::string_view compute_control, double compute_value, std::string_view output_control,
    double output_value) {
  case_ = &c;
  order = order_in;
  entry_path.clear();
  const double t0 = c.time.start_time, t1 = c.time.end_time;
  preprocess_controller.init(t0, t1, preprocess_control, preprocess_value);
  compute_controller.init(t0, t1, compute_control, compute_value);
  output_controller.init(t0, t1, output_control, output_value);
}

void simulation_component_t::free_base() {
  case_ = nullptr;
  name.clear();
  preprocess_controller.free();
  compute_controller.free();
  output_controller.free();
}

void simulation_component_wrapper_t::init(json_file& json, case_t& c) {
  free();
  simulation_component_factory(simcomp, json, c);
}

void simulation_component_wrapper_t::free() {
  if (simcomp) {
    simcomp->free();
    simcomp.reset();
  }
}

void simulation_component_wrapper_t::move_from(simulation_component_wrapper_t& other) {
  simcomp = std::move(other.simcomp);
}

}  // namespace vork
