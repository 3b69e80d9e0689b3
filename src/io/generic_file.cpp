/*
 * Keeps the base name and counter that file formats share and derives the current file name from
 * them. init sets both, increment_counter moves to the next file, and get_fname inserts the
 * digits; check_exists and message_suffix work on that resulting name.
 */
#include "io/generic_file.hpp"

#include <mpi.h>

#include <filesystem>
#include <system_error>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {

std::string cut_name(std::string s) {
  if (s.size() > FILE_NAME_LEN) s.resize(FILE_NAME_LEN);
  return s;
}

}  // namespace

std::string file_counter_digits(int32_t counter, std::string_view fname) {
  // Outside 0 to 99999 the number would need a sign or a sixth digit, so it stops here.
  if (counter < 0 || counter > 99999)
    vork_error(strf("File counter %d does not fit the five-digit name of %s", counter,
                    std::string(trim_trailing(fname)).c_str()));
  return strf("%05d", counter);
}

bool dp_precision_of(int32_t precision) {
  if (precision != 8 && precision != 4) vork_error("Invalid precision");
  return precision == 8;
}

void generic_file_t::init(std::string_view fname) {
  fname_ = std::string(trim_trailing(fname.substr(0, std::min(fname.size(), FILE_NAME_LEN))));
  // Measured after trimming, so trailing blanks alone do not count as a cut name.
  fname_cut_ = trim_trailing(fname).size() > FILE_NAME_LEN;
  // -1 means no counter: get_fname then returns the base name as it is.
  counter_ = -1;
}

std::string generic_file_t::get_fname() const {
  if (counter_ == -1) return fname_;
  // With counter 7, field.vtk becomes field00007.vtk.
  const std::string digits = file_counter_digits(counter_, fname_);
  const std::size_t dot = filename_suffix_pos(fname_);
  // A name without suffix has no place before it for the digits: they go at its end.
  if (dot == std::string_view::npos) return cut_name(fname_ + digits);
  return cut_name(std::string(trim_trailing(std::string_view(fname_).substr(0, dot))) + digits +
                  fname_.substr(dot));
}

void generic_file_t::increment_counter() {
  // The first step goes to the start counter; later ones add 1.
  if (counter_ == -1)
    counter_ = start_counter_;
  else
    ++counter_;
}

std::string generic_file_t::get_next_output_fname() const { return get_fname(); }

std::string generic_file_t::message_suffix() const {
  std::string s = filename_suffix(get_fname());
  if (s.size() > 80) s.resize(80);
  return std::string(trim_trailing(s));
}

void generic_file_t::set_overwrite(bool /*overwrite*/) {
  vork_warning("No set_overwrite defined for " + message_suffix() + " yet");
}

void generic_file_t::check_exists() const {
  const std::string name = get_fname();
  int exists = 0;
  if (serial_ || pe_rank == 0) {
    std::error_code ec;
    exists = std::filesystem::exists(name, ec) ? 1 : 0;
  }
  // Rank 0 alone looks at the file system and shares its answer, so all ranks decide alike. Unless
  // serial_ is set, every rank of vork_comm must make this call or the others wait.
  if (!serial_) MPI_Bcast(&exists, 1, MPI_INT, 0, vork_comm);
  if (exists == 0) vork_error("File does not exist: " + name);
}

}  // namespace vork
