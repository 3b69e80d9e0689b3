#include "io/start_files.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "comm/comm.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "io/mpi_io_check.hpp"

namespace vork {

start_files_t vork_start_files;

namespace {

// Every stop of the process asks the span to undo its files, at the bottom of the preludes,
// so that no prelude a part sets for a while comes to lie beneath it.
const fatal_prelude_t undo_at_stop([] { vork_start_files.undo(); });

}  // namespace

void start_files_t::open() {
  noted_.clear();
  noting_ = true;
  owner_ = static_cast<long>(::getpid());
}

void start_files_t::close() {
  noted_.clear();
  noting_ = false;
}

void start_files_t::note(const std::string& name, std::optional<std::uintmax_t> kept) {
  if (!noting_) return;
  if (std::any_of(noted_.begin(), noted_.end(),
                  [&name](const noted_t& n) { return n.name == name; }))
    return;
  noted_.push_back({name, kept});
}

void start_files_t::note_replaced(const std::string& name) { note(name, std::nullopt); }

void start_files_t::note_appended(const std::string& name, std::optional<std::uintmax_t> kept) {
  note(name, kept);
}

int start_files_t::undo() {
  if (!noting_ || owner_ != static_cast<long>(::getpid())) return 0;
  std::vector<noted_t> noted = std::move(noted_);
  close();
  for (auto it = noted.rbegin(); it != noted.rend(); ++it) {
    // Another rank may have undone a shared file already: nothing is left to do then.
    std::error_code ec;
    if (!it->kept) {
      remove_file(it->name);  // a folder standing there (the write failed on it) stays
      continue;
    }
    const std::uintmax_t size = std::filesystem::file_size(it->name, ec);
    if (!ec && size > *it->kept) std::filesystem::resize_file(it->name, *it->kept, ec);
  }
  const auto n = static_cast<int>(noted.size());
  if (n > 0 && pe_rank <= 0)
    vork_log.message("The run stopped in its first step: what it wrote since its start is "
                     "undone (" + std::to_string(n) + (n == 1 ? " file)" : " files)"),
                     LOG_LEVEL_ALWAYS);
  return n;
}

}  // namespace vork
