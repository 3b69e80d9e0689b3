/*
 * Maps a format word to a file suffix and sets up or releases the output file together with its
 * field list.
 */
#include "simulation_components/field_output.hpp"

#include "common/utils_error.hpp"

namespace vork {

std::string field_output_suffix(std::optional<std::string_view> format) {
  if (!format) return ".fld";
  const std::string_view f = trim_trailing(*format);
  if (f == "adios2") return ".bp";
  if (f == "fld" || f == "nek5000") return ".fld";
  return std::string(".").append(f);
}

void field_output_t::init(std::string_view name, int32_t n, std::optional<int32_t> precision,
                          std::optional<std::string_view> path,
                          std::optional<std::string_view> format) {
  // Releasing first lets init be called again on an output already in use; the base and the list
  // are then rebuilt from scratch.
  free();
  init_base(output_file_name(path, name, name, field_output_suffix(format)), precision);
  fields.init(n);
}

void field_output_t::free() {
  free_base();
  fields.free();
}

}  // namespace vork
