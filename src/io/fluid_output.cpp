/*
 * Collects a case's flow fields into one list of pointers and writes that list as a single output.
 * init fixes the suffix and the order pressure, velocity, scalars, density, wave speed. sample
 * sets the fld options before each write, and free drops the file and then the list.
 */
#include "io/fluid_output.hpp"

#include <string>
#include <typeinfo>

#include "common/utils_error.hpp"
#include "io/format/fld_file.hpp"
#include "registries/registry.hpp"

namespace vork {

void fluid_output_t::init(int32_t precision, const fluid_output_fields_t& fluid,
                          const field_list_t* scalars, std::optional<std::string_view> name,
                          std::optional<std::string_view> path,
                          std::optional<std::string_view> format, std::optional<int32_t> layout,
                          std::optional<bool> mesh_in_all) {
  // An unrecognised format keeps this suffix.
  std::string suffix = ".fld";
  if (format) {
    const std::string_view f = trim_trailing(*format);
    if (f == "adios2") suffix = ".bp";
    if (f == "vtkhdf") suffix = ".vtkhdf";
  }
  if (mesh_in_all) mesh_in_all_files = *mesh_in_all;
  init_base(output_file_name(path, name, "field", suffix), precision, layout);

  const int32_t n_scalars = scalars != nullptr ? scalars->size() : 0;
  const bool wave_speed = vork_registry.field_exists("max_wave_speed");
  // Must equal the number of assignments below: two scalars with rho and no wave speed give 4 + 2
  // + 1 = 7, entries 0 to 6.
  fluid_fields.init(4 + n_scalars + (fluid.rho != nullptr ? 1 : 0) + (wave_speed ? 1 : 0));
  int32_t i = 0;
  for (field_t* f : {fluid.p, fluid.u, fluid.v, fluid.w}) fluid_fields.assign_to_ptr(i++, f);
  for (int32_t k = 0; k < n_scalars; ++k) fluid_fields.assign_to_ptr(i++, scalars->get_by_index(k));
  if (fluid.rho != nullptr) fluid_fields.assign_to_ptr(i++, fluid.rho);
  if (wave_speed)
    fluid_fields.assign_to_field(i++, vork_registry.get_field_by_name("max_wave_speed"));
}

void fluid_output_t::sample(double t) {
  generic_file_t* ft = output_file.file_type();
  // Exact type match: a type derived from fld_file_t would skip these options.
  if (ft != nullptr && typeid(*ft) == typeid(fld_file_t)) {
    auto* fld = static_cast<fld_file_t*>(ft);
    fld->skip_pressure = false;
    fld->skip_velocity = false;
    fld->skip_temperature = false;
    fld->write_mesh_always = mesh_in_all_files;
  }
  output_file.write(fluid_fields, t);
}

void fluid_output_t::free() {
  free_base();
  fluid_fields.free();
}

}  // namespace vork
