/*
 * Names the series file and sizes the caller-filled field list in init, and releases both in free.
 */
#include "io/fld_list_output.hpp"

namespace vork {

void fld_file_output_t::init(int32_t precision, std::string_view name, int32_t n,
                             std::optional<std::string_view> path) {
  init_base(output_file_name(path, name, name, ".fld"), precision);
  fields.init(n);
}

void fld_file_output_t::free() {
  free_base();
  fields.free();
}

}  // namespace vork
