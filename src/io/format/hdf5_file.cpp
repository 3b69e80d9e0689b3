/*
 * Keeps the naming of numbered output files working in a build without HDF5, while the operations
 * on file contents end in no_hdf5. Only get_next_output_fname and file_get_fname return a result
 * here, and both work from the stored name and counters without opening a file.
 */
#include "io/format/hdf5_file.hpp"

#include "common/utils.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {

// Being noreturn lets the members below, declared noreturn themselves, consist of this single
// call.
[[noreturn]] void no_hdf5() { vork_error("Vork needs to be built with HDF5 support"); }

}  // namespace

std::string hdf5_file_t::get_next_output_fname() const {
  if (overwrite_) return get_fname();
  // A counter of -1 means no file has been numbered yet. With start counter 0 the first name gets
  // 00000; with the counter at 4 the next gets 00005.
  const int32_t n = counter_ == -1 ? start_counter_ : counter_ + 1;
  const std::string base = get_base_fname();
  const std::string digits = file_counter_digits(n, base);
  const std::size_t dot = filename_suffix_pos(base);
  // Without a suffix the digits go at the end; otherwise the part before the dot is trimmed first,
  // so that the digits follow the stem directly.
  std::string name = dot == std::string::npos
                         ? base + digits
                         : std::string(trim_trailing(std::string_view(base).substr(0, dot))) +
                               digits + base.substr(dot);
  // Names longer than FILE_NAME_LEN are cut at the end, which takes suffix characters first.
  if (name.size() > FILE_NAME_LEN) name.resize(FILE_NAME_LEN);
  return name;
}

void hdf5_file_t::read(data_ref_t) { no_hdf5(); }
void hdf5_file_t::write(data_ref_t, std::optional<double>) { no_hdf5(); }
void hdf5_file_t::open(std::string_view) { no_hdf5(); }
void hdf5_file_t::close() { no_hdf5(); }
void hdf5_file_t::read_matrix(std::string_view, matrix_t&) { no_hdf5(); }
void hdf5_file_t::read_int_attribute(std::string_view, int32_t&) { no_hdf5(); }
void hdf5_file_t::read_dataset(std::string_view, data_ref_t) { no_hdf5(); }
void hdf5_file_t::read_vector(std::string_view, vector_t&) { no_hdf5(); }
void hdf5_file_t::read_rp_attribute(std::string_view, double&) { no_hdf5(); }
void hdf5_file_t::read_attribute(std::string_view, data_ref_t) { no_hdf5(); }
void hdf5_file_t::write_attribute(std::string_view, data_ref_t) { no_hdf5(); }
void hdf5_file_t::write_field(data_ref_t) { no_hdf5(); }
void hdf5_file_t::write_dataset(std::string_view, data_ref_t) { no_hdf5(); }
void hdf5_file_t::write_int_attribute(std::string_view, int32_t) { no_hdf5(); }
void hdf5_file_t::write_rp_attribute(std::string_view, double) { no_hdf5(); }
void hdf5_file_t::write_vector(std::string_view, const vector_t&) { no_hdf5(); }
void hdf5_file_t::write_matrix(std::string_view, const matrix_t&) { no_hdf5(); }
void hdf5_file_t::set_group(std::string_view) { no_hdf5(); }

std::string file_get_fname(const hdf5_file_t& f) { return f.get_base_fname(); }

}  // namespace vork
