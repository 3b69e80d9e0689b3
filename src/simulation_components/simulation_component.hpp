#pragma once
// The simulation component: a unit of in-situ work the time loop runs on every rank, with
// three time-based schedules (preprocess, compute, output), a run order and a name. Concrete
// components implement init and free and override the hooks they need; the wrapper holds one
// component of any type.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/json_utils.hpp"
#include "common/time_based_controller.hpp"

namespace vork {

class case_t;
class time_state_t;

class simulation_component_t {
 public:
  simulation_component_t() = default;
  simulation_component_t(const simulation_component_t&) = delete;
  simulation_component_t& operator=(const simulation_component_t&) = delete;
  virtual ~simulation_component_t() = default;

  /// compute_ when the compute schedule fires at `time`, then one execution counted.
  void compute(const time_state_t& time);
  /// The same for preprocess_ and the preprocess schedule.
  void preprocess(const time_state_t& time);
  /// The execution counters of the three schedules from `time`, then restart_.
  void restart(const time_state_t& time);

  /// Builds the component from its own JSON object (a copy of its case-file entry) and the
  /// case; calls init_base and sets the name.
  virtual void init(json_file& json, case_t& c) = 0;
  /// Releases what the component owns; calls free_base.
  virtual void free() = 0;
  /// Writes what the component's files start with (a header, coordinates). The executor calls
  /// it once every component of the case is set up and checked, so a set-up that stops leaves
  /// no file behind. Collective; nothing by default.
  virtual void start_output() {}
  /// The schedules from the entry ("preprocess_control"/"preprocess_value",
  /// "compute_control"/"compute_value", "output_control"/"output_value"; "tsteps" 1 by default,
  /// the output schedule following the compute one) and "order" (default -1).
  void init_base(json_file& json, case_t& c);
  /// The schedules from control words and values over the case's simulated interval.
  void init_base_from_controllers_properties(case_t& c, int32_t order_in,
                                             std::string_view preprocess_control,
                                             double preprocess_value,
                                             std::string_view compute_control,
                                             double compute_value,
                                             std::string_view output_control,
                                             double output_value);
  /// The schedules as copies of three ready controllers.
  void init_base_from_controllers(case_t& c, int32_t order_in,
                                  const time_based_controller_t& preprocess,
                                  const time_based_controller_t& compute,
                                  const time_based_controller_t& output);
  /// The six schedule settings of `json` (the component's object), "fluid_output" (preprocess,
  /// compute) and "global" (output) standing for the fluid output's schedule in
  /// `case_params`. Control defaults are written into `json`, value defaults are not.
  struct schedule_settings {
    std::string preprocess_control, compute_control, output_control;
    double preprocess_value = 0.0, compute_value = 0.0, output_value = 0.0;
  };
  static schedule_settings parse_json(json_file& json, const json_file& case_params);
  /// Drops the case, the name and the schedules; the order stays.
  void free_base();
  /// Where the component's setting `key` is given, for messages: its path in the case file
  /// ("case.simulation_components[2].output_filename"), or for a component set up from code
  /// "<key> of simulation component <name>".
  std::string key_path(std::string_view key) const;
  /// The component as the owner of the fields it makes: its entry's path
  /// ("case.simulation_components[2]"), or "simulation component <name>" for one set up from
  /// code.
  std::string owner_name() const;

  case_t* case_ = nullptr;
  time_based_controller_t preprocess_controller;
  time_based_controller_t compute_controller;
  time_based_controller_t output_controller;
  int32_t order = -1;
  std::string name;
  std::string entry_path;  // the path of the component's entry; empty when set up from code

 protected:
  virtual void compute_(const time_state_t&) {}
  virtual void preprocess_(const time_state_t&) {}
  virtual void restart_(const time_state_t&) {}
};

/// The owning holder of one component, or of nothing.
struct simulation_component_wrapper_t {
  std::unique_ptr<simulation_component_t> simcomp;

  /// free(), then the component of the entry through the factory.
  void init(json_file& json, case_t& c);
  /// The component's free, then it is destroyed; nothing on an empty holder.
  void free();
  bool is_allocated() const { return simcomp != nullptr; }
  /// Destroys what this holder holds (without its free), then takes the other's component.
  void move_from(simulation_component_wrapper_t& other);
};

/// Allocates a user component type into the empty slot.
using simulation_component_allocator_t =
    std::function<void(std::unique_ptr<simulation_component_t>& slot)>;

/// Registered user type names hold at most this many characters.
inline constexpr size_t SIMCOMP_TYPE_LEN = 20;

/// An entry with "is_user" true (default false) builds nothing; otherwise "type" selects the
/// component, whose init then runs with the entry and the case.
void simulation_component_factory(std::unique_ptr<simulation_component_t>& object,
                                  json_file& json, case_t& c);
/// Frees what the slot holds, then an uninitialised component of the named type.
/// With `key`, the type error names the case-file key that holds the name.
void simulation_component_allocator(std::unique_ptr<simulation_component_t>& object,
                                    std::string_view type_name, std::string_view key = {});
/// Adds a user type under a new name; a built-in or already registered name stops through the
/// registration error, a name longer than SIMCOMP_TYPE_LEN with "Simulation component type
/// name <name> is longer than 20 characters".
void register_simulation_component(std::string_view type_name,
                                   simulation_component_allocator_t allocator);

}  // namespace vork
