/*
 * Sets up an averaging output and hands it to the case's output controller; the component
 * overrides no step hook. init reads the entry and passes on to init_from_components, which needs
 * the case and the output schedule that one of the init_base functions has set.
 */
#include "simulation_components/spatial_average.hpp"

#include "case.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "io/output.hpp"
#include "sem/map_1d.hpp"

namespace vork {

namespace {
constexpr size_t FIELD_NAME_LEN = 256;
}  // namespace

void spatial_average_t::init(json_file& json, case_t& c) {
  init_base(json, c);
  std::string name_in, avg_direction, fname;
  json_get_or_default_string(json, "name", name_in, "spatial_average");
  std::vector<std::string> fields;
  json_get_field_names(json, "fields", fields);
  // Names are cut before the check, so the registry is searched for the shortened name.
  for (auto& f : fields)
    if (f.size() > FIELD_NAME_LEN) f.resize(FIELD_NAME_LEN);
  json_check_registry_fields(json, "fields", fields);
  json_get_string(json, "avg_direction", avg_direction);
  json_get_or_default_string(json, "output_filename", fname, "spatial_average");
  output_refuse_blank_stem(json, "output_filename", fname);
  init_from_components(name_in, fields, c.fluid->coef, avg_direction, fname,
                       json_bad_value_text(json, "avg_direction", avg_direction,
                                           "\"x\", \"y\", \"z\", \"xy\", \"xz\" or \"yz\""));
}

void spatial_average_t::init_from_components(std::string_view name_in,
                                             const std::vector<std::string>& fields,
                                             coef_t& coef, std::string_view avg_direction,
                                             std::string_view output_filename,
                                             std::string_view refusal) {
  // Set before key_path is used: without an entry path its text is built from the name, such as
  // "output_filename of simulation component avg".
  name = std::string(name_in);
  std::string fname =
      output_path(trim_trailing(case_->output_directory), trim_trailing(output_filename));
  output.init(fields, coef, avg_direction, fname, refusal,
              map_direction_source(key_path("avg_direction"), avg_direction));
  case_->output_controller.add(output, output_controller.value, output_controller.mode);
  case_->output_controller.claim(output.output_file, key_path("output_filename"));
}

// Runs twice when a holder releases the component, first through the holder and then from the
// destructor, so a second call must do no harm.
void spatial_average_t::free() {
  free_base();
  output.free();
}

}  // namespace vork
