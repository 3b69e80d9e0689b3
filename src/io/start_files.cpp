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

std::string start_files_hidden_name(const std::string& name) {
  return staged_name(name + ".removed");
}

void start_files_t::open(bool restart) {
  noted_.clear();
  restart_ = restart;
  // A restart's span is rank 0's: the other ranks' undo would race with its putting back.
  noting_ = !restart || pe_rank <= 0;
  owner_ = static_cast<long>(::getpid());
}

void start_files_t::close() {
  std::vector<noted_t> noted = std::move(noted_);
  noted_.clear();
  const bool owner = noting_ && owner_ == static_cast<long>(::getpid());
  noting_ = false;
  restart_ = false;
  if (!owner) return;
  std::error_code ec;
  for (const noted_t& n : noted)
    if (n.undo == undo_t::put_back) std::filesystem::remove(n.hidden, ec);
}

bool start_files_t::noted(const std::string& name) const {
  return std::any_of(noted_.begin(), noted_.end(),
                     [&name](const noted_t& n) { return n.name == name; });
}

void start_files_t::note(noted_t n) {
  if (!noting_ || noted(n.name)) return;
  noted_.push_back(std::move(n));
}

void start_files_t::note_replaced(const std::string& name) {
  if (!noting_ || noted(name)) return;
  std::error_code ec;
  if (!restart_ || !std::filesystem::exists(name, ec)) {
    note({name, undo_t::remove});
    return;
  }
  // A restart keeps the bytes it replaces: a second name for them, which the write leaves.
  const std::string hidden = start_files_hidden_name(name);
  std::filesystem::remove(hidden, ec);
  std::filesystem::create_hard_link(name, hidden, ec);
  note(ec ? noted_t{name, undo_t::leave} : noted_t{name, undo_t::put_back, 0, hidden});
}

void start_files_t::note_appended(const std::string& name, std::optional<std::uintmax_t> kept) {
  if (kept)
    note({name, undo_t::cut_back, *kept});
  else
    note({name, undo_t::remove});
}

bool start_files_t::remove(const std::string& name) {
  std::error_code ec;
  if (!noting_ || !restart_ || noted(name)) return std::filesystem::remove(name, ec);
  const std::string hidden = start_files_hidden_name(name);
  std::filesystem::rename(name, hidden, ec);
  if (ec) return std::filesystem::remove(name, ec);
  note({name, undo_t::put_back, 0, hidden});
  return true;
}

int start_files_t::undo() {
  if (!noting_ || owner_ != static_cast<long>(::getpid())) return 0;
  std::vector<noted_t> noted = std::move(noted_);
  const bool restart = restart_;
  noted_.clear();
  noting_ = false;
  restart_ = false;
  for (auto it = noted.rbegin(); it != noted.rend(); ++it) {
    // Another rank may have undone a shared file already: nothing is left to do then.
    std::error_code ec;
    switch (it->undo) {
      case undo_t::remove:
        remove_file(it->name);  // a folder standing there (the write failed on it) stays
        break;
      case undo_t::cut_back: {
        const std::uintmax_t size = std::filesystem::file_size(it->name, ec);
        if (!ec && size > it->kept) std::filesystem::resize_file(it->name, it->kept, ec);
        break;
      }
      case undo_t::put_back:
        std::filesystem::rename(it->hidden, it->name, ec);
        break;
      case undo_t::leave:
        break;
    }
  }
  const auto n = static_cast<int>(noted.size());
  const std::string files = std::to_string(n) + (n == 1 ? " file)" : " files)");
  if (n > 0 && pe_rank <= 0)
    vork_log.message(restart ? "The restart stopped before its first step had passed: what it "
                               "wrote and what it removed is undone (" + files
                             : "The run stopped in its first step: what it wrote since its "
                               "start is undone (" + files,
                     LOG_LEVEL_ALWAYS);
  return n;
}

}  // namespace vork
