/*
 * Builds the names of a numbered file series and checks its options, while read and write stop
 * with an error.
 */
#include "io/format/bp_file.hpp"

#include "common/utils.hpp"
#include "common/utils_error.hpp"

namespace vork {

std::string bp_file_format_fname(const bp_file_t& f, int32_t counter) {
  const std::string base = f.get_base_fname();
  // Without a dot the stem is empty, so the name starts at "0.".
  const std::size_t dot = filename_suffix_pos(base);
  const std::string_view stem = dot == std::string_view::npos
                                    ? std::string_view()
                                    : trim_trailing(std::string_view(base).substr(0, dot));
  std::string name = std::string(stem) + "0." + file_counter_digits(counter, base) + ".bp";
  // Longer names are cut from the end, extension first.
  if (name.size() > FILE_NAME_LEN) name.resize(FILE_NAME_LEN);
  return name;
}

std::string bp_file_t::get_next_output_fname() const {
  const int32_t c = get_counter();
  // A counter of -1 selects the start counter itself; otherwise a counter of 3 names file 4.
  return bp_file_format_fname(*this, c == -1 ? get_start_counter() : c + 1);
}

void bp_file_t::read(data_ref_t) { vork_error("Vork needs to be built with ADIOS2 support"); }

void bp_file_t::write(data_ref_t, std::optional<double>) {
  vork_error("Vork needs to be built with ADIOS2 support");
}

void bp_file_t::set_precision(int32_t precision) { dp_precision = dp_precision_of(precision); }

void bp_file_t::set_layout(int32_t l) {
  if (l < 1 || l > 3) vork_error("Invalid data layout");
  layout = l;
}

}  // namespace vork
