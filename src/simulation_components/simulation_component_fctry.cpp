#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/utils_error.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

namespace {

constexpr std::array<std::string_view, 22> simcomps_known_types = {
    "boundary_operation", "boundary_flux", "lagrangian_particles", "lambda2", "probes",
    "les_model", "field_writer", "fluid_stats", "fluid_sgs_stats", "scalar_stats",
    "scalar_sgs_stats", "gradient", "divergence", "curl", "derivative", "weak_gradient",
    "force_torque", "spatial_average", "user_stats", "spectral_error", "data_streamer",
    "field_subsampler"};

struct allocator_entry {
  std::string type_name;  // at most 20 characters
  simulation_component_allocator_t allocator;
};

std::vector<allocator_entry>& simcomp_registry() {
  static std::vector<allocator_entry> registry;
  return registry;
}

bool is_builtin(std::string_view name) {
  return std::find(simcomps_known_types.begin(), simcomps_known_types.end(), name) !=
         simcomps_known_types.end();
}

}  // namespace

void simulation_component_factory(std::unique_ptr<simulation_component_t>& object,
                                  json_file& json, case_t& c) {
  bool is_user = false;
  json_get_or_default_logical(json, "is_user", is_user, false);
  if (is_user) return;
  std::string type_name;
  json_get_string(json, "type", type_name);
  simulation_component_allocator(object, type_name);
  object->init(json, c);
}

void simulation_component_allocator(std::unique_ptr<simulation_component_t>& object,
                                    std::string_view type_name) {
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (is_builtin(name)) {
    vork_error("The simulation component " + std::string(name) +
               " is not available in this build");
  }
  for (const auto& entry : simcomp_registry()) {
    if (trim_trailing(entry.type_name) == name) {
      entry.allocator(object);
      return;
    }
  }
  std::vector<std::string> known;
  for (const auto k : simcomps_known_types) {
    std::string padded(k);
    padded.resize(20, ' ');
    known.push_back(padded);
  }
  vork_type_error("simulation component", name, known);
}

void register_simulation_component(std::string_view type_name,
                                   simulation_component_allocator_t allocator) {
  const std::string_view name = trim_trailing(type_name);
  if (is_builtin(name)) vork_type_registration_error("simulation component", type_name, true);
  for (const auto& entry : simcomp_registry()) {
    if (trim_trailing(entry.type_name) == name)
      vork_type_registration_error("simulation component", type_name, false);
  }
  simcomp_registry().push_back({std::string(type_name.substr(0, 20)), allocator});
}

}  // namespace vork
