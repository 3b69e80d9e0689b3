/*
 * Turns the type name of a case-file entry into a component. The factory reads the entry, has the
 * allocator fill the slot and then runs the component's init; the allocator looks among the
 * built-in names first and then in the registry. register_simulation_component fills that
 * registry, which must happen before an entry of the new type is built. Since built-in and
 * repeated names are refused there, a name leads to one type at most.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/utils_error.hpp"
#include "lpt/lpt_simcomp.hpp"
#include "simulation_components/boundary_flux.hpp"
#include "simulation_components/boundary_operation.hpp"
#include "simulation_components/data_streamer_simcomp.hpp"
#include "simulation_components/derived_fields.hpp"
#include "simulation_components/field_subsampler.hpp"
#include "simulation_components/field_writer.hpp"
#include "simulation_components/force_torque.hpp"
#include "simulation_components/lambda2.hpp"
#include "simulation_components/les_simcomp.hpp"
#include "simulation_components/probes.hpp"
#include "simulation_components/spectral_error.hpp"
#include "simulation_components/simulation_component.hpp"
#include "simulation_components/spatial_average.hpp"
#include "simulation_components/stats_simcomp.hpp"
#include "simulation_components/user_stats.hpp"

namespace vork {

namespace {

// A name here needs a branch in make_builtin, and a branch there is reached only through a name
// here. The list also supplies the names handed to the type error, where user types do not appear.
// The size must match the list: spare elements would be empty strings, and is_builtin would then
// accept a blank type.
constexpr std::array<std::string_view, 22> simcomps_known_types = {
    "boundary_operation", "boundary_flux", "lagrangian_particles", "lambda2", "probes",
    "les_model", "field_writer", "fluid_stats", "fluid_sgs_stats", "scalar_stats",
    "scalar_sgs_stats", "gradient", "divergence", "curl", "derivative", "weak_gradient",
    "force_torque", "spatial_average", "user_stats", "spectral_error", "data_streamer",
    "field_subsampler"};

struct allocator_entry {
  std::string type_name;  // at most SIMCOMP_TYPE_LEN characters, no trailing blanks
  simulation_component_allocator_t allocator;
};

std::vector<allocator_entry>& simcomp_registry() {
  // Built at the first call, so a type can be registered from another source file's static
  // initialiser whatever the order of initialisation.
  static std::vector<allocator_entry> registry;
  return registry;
}

// The match is exact, capitals included; callers cut trailing blanks first.
bool is_builtin(std::string_view name) {
  return std::find(simcomps_known_types.begin(), simcomps_known_types.end(), name) !=
         simcomps_known_types.end();
}

// A new component of the built-in type `name` (every type of the table has one).
std::unique_ptr<simulation_component_t> make_builtin(std::string_view name) {
  if (name == "lambda2") return std::make_unique<lambda2_t>();
  if (name == "field_writer") return std::make_unique<field_writer_t>();
  if (name == "gradient") return std::make_unique<gradient_t>();
  if (name == "divergence") return std::make_unique<divergence_t>();
  if (name == "curl") return std::make_unique<curl_t>();
  if (name == "derivative") return std::make_unique<derivative_t>();
  if (name == "weak_gradient") return std::make_unique<weak_gradient_t>();
  if (name == "les_model") return std::make_unique<les_simcomp_t>();
  if (name == "probes") return std::make_unique<probes_t>();
  if (name == "boundary_operation") return std::make_unique<boundary_operation_t>();
  if (name == "boundary_flux") return std::make_unique<boundary_flux_t>();
  if (name == "force_torque") return std::make_unique<force_torque_t>();
  if (name == "field_subsampler") return std::make_unique<field_subsampler_t>();
  if (name == "spectral_error") return std::make_unique<spectral_error_t>();
  if (name == "data_streamer") return std::make_unique<data_streamer_simcomp_t>();
  if (name == "fluid_stats") return std::make_unique<fluid_stats_simcomp_t>();
  if (name == "fluid_sgs_stats") return std::make_unique<fluid_sgs_stats_simcomp_t>();
  if (name == "scalar_stats") return std::make_unique<scalar_stats_simcomp_t>();
  if (name == "scalar_sgs_stats") return std::make_unique<scalar_sgs_stats_simcomp_t>();
  if (name == "user_stats") return std::make_unique<user_stats_t>();
  if (name == "spatial_average") return std::make_unique<spatial_average_t>();
  if (name == "lagrangian_particles") return std::make_unique<lpt_simcomp_t>();
  // Reached by a name that is in the table but has no branch above.
  vork_error("Simulation component type " + std::string(name) + " is not built yet");
}

}  // namespace

void simulation_component_factory(std::unique_ptr<simulation_component_t>& object,
                                  json_file& json, case_t& c) {
  bool is_user = false;
  json_get_or_default_logical(json, "is_user", is_user, false);
  // The slot is left as it is, empty when the call comes through the wrapper. Outside code has to
  // place the component before the first preprocess or compute, where finalize stops on an empty
  // holder; the executor's init skips its early placement check meanwhile.
  if (is_user) return;
  std::string type_name;
  json_get_string(json, "type", type_name);
  simulation_component_allocator(object, type_name, json_key_path(json, "type"));
  object->init(json, c);
}

void simulation_component_allocator(std::unique_ptr<simulation_component_t>& object,
                                    std::string_view type_name, std::string_view key) {
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (is_builtin(name)) {
    object = make_builtin(name);
    return;
  }
  for (const auto& entry : simcomp_registry()) {
    if (entry.type_name == name) {
      // The callback must fill the slot, which is empty at this point: the factory calls init on
      // it right after.
      entry.allocator(object);
      return;
    }
  }
  std::vector<std::string> known;
  for (const auto k : simcomps_known_types) {
    std::string padded(k);
    // Pads to the width of the longest name, lagrangian_particles with 20 characters; curl gets 16
    // blanks. A longer built-in name would be cut here.
    padded.resize(20, ' ');
    known.push_back(padded);
  }
  vork_type_error("simulation component", name, known, key);
}

void register_simulation_component(std::string_view type_name,
                                   simulation_component_allocator_t allocator) {
  const std::string_view name = trim_trailing(type_name);
  if (is_builtin(name)) vork_type_registration_error("simulation component", type_name, true);
  for (const auto& entry : simcomp_registry()) {
    if (entry.type_name == name)
      vork_type_registration_error("simulation component", type_name, false);
  }
  // A longer name could never be selected by its full text: refused rather than cut.
  if (name.size() > SIMCOMP_TYPE_LEN) {
    vork_error("Simulation component type name " + std::string(name) + " is longer than " +
               std::to_string(SIMCOMP_TYPE_LEN) + " characters");
  }
  // The trimmed name is stored as a copy, since the caller's text may not outlive the call and the
  // allocator compares trimmed names. A name of exactly 20 characters still passes.
  simcomp_registry().push_back({std::string(name), std::move(allocator)});
}

}  // namespace vork
