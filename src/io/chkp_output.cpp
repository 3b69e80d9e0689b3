/*
 * Writes a borrowed checkpoint record through the output file set up by init, so init must precede
 * sample. withdraw deletes the newest numbered file together with its .state companion.
 */
#include "io/chkp_output.hpp"

#include <filesystem>
#include <string>

#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "io/chkp_state.hpp"
#include "common/utils_error.hpp"

namespace vork {

void chkp_output_t::init(chkp_t& c, std::optional<std::string_view> name,
                         std::optional<std::string_view> path,
                         std::optional<std::string_view> format, std::optional<bool> overwrite) {
  // Trailing blanks in the format are ignored; any value but hdf5 gives .chkp.
  const std::string suffix =
      format && trim_trailing(*format) == "hdf5" ? std::string(".h5") : std::string(".chkp");
  init_base(output_file_name(path, name, "fluid", suffix), std::nullopt, std::nullopt, overwrite);
  chkp = &c;
}

void chkp_output_t::sample(double t) {
  chkp->sync_host();
  output_file.write(*chkp, t);
}

void chkp_output_t::withdraw() {
  const generic_file_t* ft = output_file.file_type();
  if (pe_rank != 0 || ft == nullptr || ft->overwrite() || ft->get_counter() < 0) return;
  const std::string name(trim_trailing(ft->get_fname()));
  // With an error code, remove does not throw for a file that is absent or cannot be deleted.
  std::error_code ec;
  std::filesystem::remove(name, ec);
  std::filesystem::remove(chkp_state_name(name), ec);
}

void chkp_output_t::free() {
  free_base();
  chkp = nullptr;
}

}  // namespace vork
