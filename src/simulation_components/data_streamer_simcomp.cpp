/*
 * Validates a list of registry fields and passes them, with the mesh coordinates on request, to
 * the streaming channel. Both init and typed callers go through init_from_components, which runs
 * check() before it touches the channel. In this build check() ends in vork_error, so neither the
 * channel set-up nor compute_ is reached by a normal run.
 */
#include "simulation_components/data_streamer_simcomp.hpp"

#include "common/json_utils_lookup.hpp"
#include "common/names.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "field/field.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "sem/dofmap.hpp"

namespace vork {

void data_streamer_simcomp_t::init(json_file& json, case_t& c) {
  std::string name_in;
  json_get_or_default_string(json, "name", name_in, "data_streamer_simcomp");
  std::vector<std::string> names;
  json_get_string_array(json, "fields", names);
  for (auto& n : names) n = fixed_length(n, DATA_STREAMER_NAME_LEN);
  json_check_registry_fields(json, "fields", names);
  double start = -1.0;
  // The default lies below any non-negative time, so streaming would start with the first compute.
  json_get_or_lookup_or_default_double(json, "start_time", start, -1.0);
  bool stream_mesh = false;
  json_get_or_default_logical(json, "stream_mesh", stream_mesh, false);
  init_base(json, c);
  init_from_components(name_in, names, start, stream_mesh);
}

void data_streamer_simcomp_t::init_from_components(std::string_view name_in,
                                                   const std::vector<std::string>& names,
                                                   double start, bool stream_mesh) {
  // Set before anything can stop, so the destructor also releases a set-up that got only part of
  // the way.
  set_up_ = true;
  name = std::string(name_in);
  field_names.clear();
  // Typed callers may pass names of any length; names from init already have this length.
  for (const auto& n : names) field_names.push_back(fixed_length(n, DATA_STREAMER_NAME_LEN));
  start_time = start;
  check();

  // Reading entry 0 relies on check() having refused an empty list. One field can describe the
  // channel for all, since check() also demands equal sizes.
  field_t& first = vork_registry.get_field_by_name(trim_trailing(field_names[0]));
  streamer.init_msh_xh(*first.msh(), *first.Xh());
  if (stream_mesh) {
    vork_log.message("Using field " + std::string(trim_trailing(first.name())) +
                         " for streaming mesh",
                     LOG_LEVEL_DEBUG);
    const dofmap_t& dof = *first.dof();
    vork_log.message("Streaming mesh: x-coordinates", LOG_LEVEL_DEBUG);
    // The coordinates go out as three separate arrays in the order x, y, z, so the receiving side
    // has to read them in that order.
    streamer.stream(dof.x.data(), dof.size());
    vork_log.message("Streaming mesh: y-coordinates", LOG_LEVEL_DEBUG);
    streamer.stream(dof.y.data(), dof.size());
    vork_log.message("Streaming mesh: z-coordinates", LOG_LEVEL_DEBUG);
    streamer.stream(dof.z.data(), dof.size());
  }
}

void data_streamer_simcomp_t::check() {
  if (field_names.empty()) vork_error("Empty list of fields");
  const field_t& first = vork_registry.get_field_by_name(trim_trailing(field_names[0]));
  const int32_t ref_nelv = first.msh()->nelv;
  const int32_t ref_size = first.size();
  // Starts at 1 because field 0 is the reference the others are compared with.
  for (size_t i = 1; i < field_names.size(); ++i) {
    const std::string_view fname = trim_trailing(field_names[i]);
    const field_t& f = vork_registry.get_field_by_name(fname);
    // Local counts only: no collective, so ranks may stop with different messages.
    if (f.msh()->nelv != ref_nelv || f.size() != ref_size) {
      vork_error("Invalid field :" + std::string(fname) +
                 "! All streamed fields must have the same size.");
    }
  }
  // Not conditional: a valid list ends here as well, and checked stays false.
  vork_error(
      "Vork has not been configured with ADIOS2 support! Use "
      "--with-adios2=your/adios2/installation");
  checked = true;
}

void data_streamer_simcomp_t::compute_(const time_state_t& time) {
  if (!checked) vork_error("Simcomp not checked!");
  // A time equal to start_time is already streamed.
  if (time.t < start_time) return;
  for (const auto& n : field_names) {
    field_t& f = vork_registry.get_field_by_name(trim_trailing(n));
    // The stream call reads the host array, so the device's values have to be copied back first.
    f.copy_from(DEVICE_TO_HOST, true);
    vork_log.message("Streaming field: " + std::string(trim_trailing(n)));
    streamer.stream(f.x(), f.size());
  }
}

void data_streamer_simcomp_t::free() {
  free_base();
  field_names.clear();
  start_time = -1.0;
  streamer.free();
  // Cleared last, so the destructor does not free a second time.
  set_up_ = false;
}

}  // namespace vork
