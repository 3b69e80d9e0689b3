#include "io/output_controller.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "comm/comm.hpp"
#include "comm/job_agreement.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/name_text.hpp"
#include "common/profiler.hpp"
#include "common/time_state.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "io/chkp_output.hpp"
#include "io/chkp_state.hpp"
#include "io/format/csv_file.hpp"
#include "io/format/fld_file.hpp"
#include "io/generic_file.hpp"
#include "io/mpi_io_check.hpp"
#include "io/start_files.hpp"

namespace vork {

int64_t output_controller_barriers = 0;
bool (*output_controller_removal_hook)() = nullptr;

namespace {

constexpr int32_t output_controller_region = 22;

void barrier() {
  ++output_controller_barriers;
  MPI_Barrier(vork_comm);
}

// The lines that describe a new output's schedule.
void log_schedule(const output_t& out, const time_based_controller_t& ctrl,
                  std::string_view word, double value) {
  vork_log.section("Adding write output");
  vork_log.message("File name        : " + std::string(trim_trailing(out.output_file.get_fname())));
  vork_log.message("Write control    : " + std::string(word));
  const generic_file_t* ft = out.output_file.file_type();
  if (ft != nullptr && typeid(*ft) == typeid(fld_file_t))
    vork_log.message(static_cast<const fld_file_t*>(ft)->dp_precision
                         ? "Output precision : double"
                         : "Output precision : single");
  const auto time_lines = [&] {
    vork_log.message("Writes per time unit (Freq.): " + fmt_sci(ctrl.frequency, 13, 6));
    vork_log.message("Time between writes: " + fmt_sci(ctrl.interval, 13, 6));
  };
  if (word == "simulationtime") {
    time_lines();
  } else if (word == "nsamples") {
    vork_log.message("Total samples: " + fmt_int(static_cast<int32_t>(value), 13));
    time_lines();
  } else if (word == "tsteps") {
    vork_log.message("Time step interval: " + fmt_int(static_cast<int32_t>(value), 13));
  } else if (word == "org") {
    vork_log.message("Write control not set, defaulting to first output settings");
  }
  vork_log.end_section();
}

// The executions of a step schedule before a restart: its steps up to the restart step (the
// step count the restart took from the checkpoint), step 0 and the restart step included.
int32_t step_executions_before(const time_based_controller_t& ctrl, const time_state_t& time) {
  if (time.tstep < 0) return 0;
  return time.tstep / ctrl.step_interval + 1;
}

// The executions of a schedule before a restart that wrote no file: those before the output's
// first time to write (statistics before their start time), whose turns the schedule counted
// all the same. The step times are replayed from the start: t = t + dt with the run's fixed
// step, as the run added them, or else with the mean step to the restart (an estimate of a
// variable step's times). Outputs that write from the start have none.
int32_t executions_without_file(const time_based_controller_t& ctrl, const output_t& out,
                                const time_state_t& time, std::optional<double> fixed_step) {
  if (time.tstep <= 0 || out.writes_at(time.start_time)) return 0;
  const double h = fixed_step.value_or((time.t - time.start_time) / time.tstep);
  // A statistics output opens at the first step within a tenth of a step of its start.
  const double slack = 0.1 * std::abs(h);
  int32_t executions = 0;
  double t = time.start_time;
  for (int32_t n = 0; n <= time.tstep && executions < ctrl.execution_count; ++n) {
    if (n > 0) t = fixed_step ? t + h : time.start_time + n * h;
    const bool due = ctrl.step_interval > 0
                         ? n % ctrl.step_interval == 0
                         : n == 0 || t - time.start_time >= ctrl.interval * executions - slack;
    if (!due) continue;
    if (out.writes_at(t + slack)) break;  // from here on every turn wrote its file
    ++executions;
  }
  return executions;
}

// The first file number from `from` on whose file is not there yet, so that a restart writes
// over no file of the run before it: its forced last output, or the files of a variable-step
// run whose step count the restart can only estimate. Unnumbered files (the same name for
// every number) are left to their overwrite setting. Rank 0 looks; every rank takes its
// answer.
int32_t first_free_number(output_t& out, int32_t from) {
  constexpr int32_t last_number = 99999;  // the five digits of a series file name
  int32_t n = from;
  generic_file_t* ft = out.output_file.file_type();
  if (pe_rank == 0 && ft != nullptr && from >= 0) {
    const auto name = [ft](int32_t k) {
      ft->set_counter(-1);
      ft->set_start_counter(k);
      return ft->get_next_output_fname();
    };
    std::error_code ec;
    while (n < last_number && name(n) != name(n + 1) && std::filesystem::exists(name(n), ec)) ++n;
  }
  MPI_Bcast(&n, 1, MPI_INT32_T, 0, vork_comm);
  return n;
}

}  // namespace

std::map<int32_t, std::string> numbered_files(const std::string& stem, std::string_view infix,
                                              std::string_view suffix) {
  std::map<int32_t, std::string> out;
  const std::filesystem::path path(stem);
  const std::string name = path.filename().string() + std::string(infix);
  std::error_code ec;
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string f = e.path().filename().string();
    if (f.size() != name.size() + 5 + suffix.size() || f.rfind(name, 0) != 0 ||
        !f.ends_with(suffix))
      continue;
    const std::string digits = f.substr(name.size(), 5);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    out.emplace(std::stoi(digits), e.path().string());
  }
  return out;
}

namespace {

// The time in the header of the fld file `name`, if it has one.
std::optional<double> fld_time(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::string head(132, ' ');
  if (!in.read(head.data(), 132) || head.rfind("#std", 0) != 0) return std::nullopt;
  std::istringstream words(head);
  std::string w;
  for (int k = 0; k < 8 && (words >> w); ++k) {}
  char* end = nullptr;
  const double t = std::strtod(w.c_str(), &end);
  return end != w.c_str() ? std::optional<double>(t) : std::nullopt;
}

// The time of the checkpoint `name` (bytes 16 to 24), if it has one and it is a number.
std::optional<double> chkp_time(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  char head[24];
  if (!in.read(head, sizeof head)) return std::nullopt;
  double t = 0.0;
  std::memcpy(&t, head + 16, sizeof t);
  if (!std::isfinite(t)) return std::nullopt;
  return t;
}

// `text` written over the file `name` through a temporary file renamed into place, under the
// temporary name of every staged write: one a kill leaves goes at the next start.
bool replace_file(const std::string& name, const std::string& text) {
  const std::string tmp = staged_name(name);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  vork_start_files.note_replaced(name);
  std::error_code ec;
  std::filesystem::rename(tmp, name, ec);
  return !ec;
}

// ---- The names an fld series reaches ----
//
// An fld output of stem S writes the data files S0.f00000, S0.f00001, ... and, from its file N
// on, the series file S<N>.nek5000 (N without leading zeros). A restart continues the files
// under S (with a series file of its own), or, for an output with a continued stem C, in the
// series C<N>0.f00000, ... with the series file C<N>0.nek5000. So every data file an output
// reaches in its folder is X0.f<five digits> with X one of its stems, S or C<N>, and every
// series file Y.nek5000 with Y one of its series names.

bool is_number(std::string_view t) {
  return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos &&
         (t.size() == 1 || t[0] != '0');
}

// The names that a prefix followed by a tail of one kind makes.
struct name_set_t {
  enum tail_t { none, number, number_then_0 };
  std::string prefix;
  tail_t tail;
  bool holds_tail(std::string_view t) const {
    if (tail == none) return t.empty();
    if (tail == number) return is_number(t);
    return t.size() >= 2 && t.back() == '0' && is_number(t.substr(0, t.size() - 1));
  }
};

// A name that both sets hold, if there is one. Whether a tail of digits belongs to a set
// depends on its first digit, its last, and whether it has none, one, two or more: the tails
// of up to three digits after the longer prefix find one when any does.
std::optional<std::string> common_name(const name_set_t& a, const name_set_t& b) {
  const bool a_shorter = a.prefix.size() <= b.prefix.size();
  const name_set_t& s = a_shorter ? a : b;
  const name_set_t& l = a_shorter ? b : a;
  if (l.prefix.compare(0, s.prefix.size(), s.prefix) != 0) return std::nullopt;
  const std::string between = l.prefix.substr(s.prefix.size());
  if (between.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  for (int digits = 0, count = 1; digits <= 3; ++digits, count *= 10)
    for (int k = 0; k < count; ++k) {
      const std::string t = digits == 0 ? std::string() : strf("%0*d", digits, k);
      if (l.holds_tail(t) && s.holds_tail(between + t)) return l.prefix + t;
    }
  return std::nullopt;
}

// The stems and series names of an fld output of stem `stem` and continued stem `continued`.
struct fld_names_t {
  std::string stem, continued;
  std::vector<name_set_t> stems() const {
    std::vector<name_set_t> out = {{stem, name_set_t::none}};
    if (!continued.empty()) out.push_back({continued, name_set_t::number});
    return out;
  }
  // A series that a restart continues under another stem begins at file 0.
  std::vector<name_set_t> series() const {
    if (continued.empty()) return {{stem, name_set_t::number}};
    return {{stem + "0", name_set_t::none}, {continued, name_set_t::number_then_0}};
  }
  bool holds_stem(std::string_view x) const {
    return x == stem || (!continued.empty() && x.starts_with(continued) &&
                         is_number(x.substr(continued.size())));
  }
};

// A name both lists of sets hold, followed by `suffix`, if there is one.
std::optional<std::string> common_file(const std::vector<name_set_t>& a,
                                       const std::vector<name_set_t>& b, const char* suffix) {
  for (const name_set_t& x : a)
    for (const name_set_t& y : b)
      if (std::optional<std::string> n = common_name(x, y)) return *n + suffix;
  return std::nullopt;
}

// The steps of a restart's clean-up (rank 0): what went, for its log line, and whether it
// goes on. The test hook may stop it after any step, as a kill would.
struct clean_up_t {
  int32_t files = 0;   // data files and checkpoints removed
  int32_t tables = 0;  // tables cut
  bool stopped = false;
  // After a step (a file removed, a series file or a table cut): false once it stops.
  bool next() {
    if (!stopped && output_controller_removal_hook != nullptr && !output_controller_removal_hook())
      stopped = true;
    return !stopped;
  }
};

// Cuts every series of the fld output `f` (continued stem `continued`) at `after`: first every
// series file of them lists only the files that stay, from its first on (it goes when its
// first does not stay), then the data files later than `after` go; so at no moment does a
// series file list a file that is not there. False when the clean-up stopped. Rank 0.
bool remove_fld_after(const fld_file_t& f, std::string_view continued, double after,
                      clean_up_t& done) {
  const std::string base = f.get_base_fname();
  const fld_names_t names{filename_name(base), std::string(continued)};
  const std::filesystem::path dir(filename_path(base));
  std::vector<std::filesystem::path> data, series;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.ends_with(".nek5000")) {
      series.push_back(e.path());
    } else if (n.size() > 8 && n.compare(n.size() - 8, 3, "0.f") == 0 &&
               n.find_first_not_of("0123456789", n.size() - 5) == std::string::npos &&
               names.holds_stem(n.substr(0, n.size() - 8))) {
      const std::optional<double> t = fld_time(e.path().string());
      if (t && *t > after) data.push_back(e.path());
    }
  }
  std::set<std::string> going;
  for (const auto& name : data) going.insert(name.filename().string());
  for (const auto& name : series) {
    std::string data_stem;
    int32_t first = 0, count = 0;
    if (!fld_read_series_file(name.string(), data_stem, first, count)) continue;
    const std::string stem = data_stem.substr(0, data_stem.size() - 1);  // without the "0"
    // Only the output's own: its template names one of its stems, its name the first file.
    if (!names.holds_stem(stem) || first < 0 ||
        name.filename().string() != stem + std::to_string(first) + ".nek5000")
      continue;
    int32_t kept = 0;
    for (; kept < count && first + kept <= 99999; ++kept) {
      const std::string file = data_stem + ".f" + strf("%05d", first + kept);
      if (going.contains(file) || !std::filesystem::exists(dir / file, ec)) break;
    }
    bool cut = false;
    if (kept == 0)
      cut = vork_start_files.remove(name.string());
    else if (kept < count)
      cut = replace_file(name.string(), fld_series_text(stem, first, kept));
    if (cut && !done.next()) return false;
  }
  for (const auto& name : data) {
    if (!vork_start_files.remove(name.string())) continue;
    ++done.files;
    if (!done.next()) return false;
  }
  return true;
}

// A numbered checkpoint series: its files are <stem><five digits><suffix>.
struct chkp_series_t {
  std::string stem, suffix;
  explicit chkp_series_t(const generic_file_t& f) {
    const std::string base = f.get_base_fname();
    const std::size_t dot = filename_suffix_pos(base);
    stem = dot == std::string::npos ? base : base.substr(0, dot);
    suffix = dot == std::string::npos ? "" : base.substr(dot);
  }
};

// Removes the numbered checkpoints of every series in `all` later than `after`, the newest
// first, each before its companion: at every moment the newest checkpoint left has all the
// files of the run up to its time (they go only after it), so a kill during the clean-up leaves
// a folder a restart from that checkpoint goes on from. A checkpoint without a time of its own
// (emptied by a full disk, a copy cut short within its header, a time that is no number) has
// the time its companion recorded, when that record is sound; else it is later when its number
// is above that of a checkpoint of its series that stays. Being no checkpoint to go on from,
// one known by its number alone goes first. Then the companions a kill left without their
// checkpoint above the newest one kept go too. False when the clean-up stopped. Rank 0.
bool remove_chkp_after(const std::vector<chkp_series_t>& all, double after, clean_up_t& done) {
  constexpr double by_number = std::numeric_limits<double>::infinity();
  std::vector<std::tuple<double, int32_t, std::string>> later;
  for (const chkp_series_t& s : all) {
    std::vector<std::pair<int32_t, std::string>> untimed;
    int32_t kept = -1;  // the highest number of the series that stays
    for (const auto& [k, name] : numbered_files(s.stem, "", s.suffix)) {
      std::optional<double> t = chkp_time(name);
      if (!t) t = chkp_state_recorded_time(name);
      if (!t)
        untimed.emplace_back(k, name);
      else if (*t > after)
        later.emplace_back(*t, k, name);
      else
        kept = k;
    }
    for (const auto& [k, name] : untimed)
      if (kept >= 0 && k > kept) later.emplace_back(by_number, k, name);
  }
  std::sort(later.begin(), later.end(), std::greater<>());
  std::error_code ec;
  for (const auto& [t, k, name] : later) {
    if (vork_start_files.remove(name)) {
      ++done.files;
      if (!done.next()) return false;
    }
    if (vork_start_files.remove(chkp_state_name(name)) && !done.next()) return false;
  }
  for (const chkp_series_t& s : all) {
    const std::map<int32_t, std::string> kept = numbered_files(s.stem, "", s.suffix);
    const int32_t newest = kept.empty() ? -1 : kept.rbegin()->first;
    for (const auto& [k, name] : numbered_files(s.stem, "", ".state")) {
      if (k <= newest || std::filesystem::exists(s.stem + strf("%05d", k) + s.suffix, ec))
        continue;
      if (vork_start_files.remove(name) && !done.next()) return false;
    }
  }
  return true;
}

// Cuts the rows later than `after` from the headerless table `name`, whose first column is
// the time. Returns whether rows went. Rank 0.
bool remove_rows_after(const std::string& name, double after) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::size_t keep = 0;  // the bytes of the rows that stay
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    char* stop = nullptr;
    const double t = std::strtod(text.c_str() + at, &stop);
    if (stop != text.c_str() + at && t > after) break;
    keep = end;
    at = end;
  }
  if (keep == text.size()) return false;
  return replace_file(name, text.substr(0, keep));
}

}  // namespace

void output_controller_t::remove_after(const time_state_t& time) {
  // A checkpoint of the start has taken no step: its lags hold the configured step, or with
  // a variable step a placeholder, not a step of the run. Every file after it is a step later;
  // one of its own time differs from it by the rounding of the time's digits alone.
  const double slack =
      time.tstep > 0 ? 0.1 * std::abs(time.dtlag[0]) : 1e-12 * std::abs(time.t);
  const double after = time.t + slack;
  clean_up_t done;
  if (pe_rank == 0) {
    // The later checkpoints first, then the outputs they cover.
    std::vector<chkp_series_t> checkpoints;
    for (int32_t i = 0; i < count; ++i) {
      const generic_file_t* ft = outputs[i]->output_file.file_type();
      if (ft != nullptr && dynamic_cast<const chkp_output_t*>(outputs[i]) != nullptr &&
          !ft->overwrite())  // one file, the only checkpoint
        checkpoints.emplace_back(*ft);
    }
    bool more = remove_chkp_after(checkpoints, after, done);
    for (int32_t i = 0; more && i < count; ++i) {
      const generic_file_t* ft = outputs[i]->output_file.file_type();
      if (ft == nullptr) continue;
      if (const auto* fld = dynamic_cast<const fld_file_t*>(ft)) {
        more = remove_fld_after(*fld, outputs[i]->continued_stem(), after, done);
      } else if (typeid(*ft) == typeid(csv_file_t) &&
                 !static_cast<const csv_file_t*>(ft)->header_is_written() &&
                 static_cast<const csv_file_t*>(ft)->header().empty() &&
                 remove_rows_after(std::string(trim_trailing(ft->get_fname())), after)) {
        ++done.tables;
        more = done.next();
      }
    }
  }
  int32_t counts[2] = {done.files, done.tables};
  MPI_Bcast(counts, 2, MPI_INT32_T, 0, vork_comm);
  if (counts[0] == 0 && counts[1] == 0) return;
  vork_log.message("Removed what the run before wrote after the checkpoint's time (" +
                   std::to_string(counts[0]) + " files, the later rows of " +
                   std::to_string(counts[1]) + " tables): the restart writes it again");
}

void output_controller_t::init(double end, std::optional<int32_t> cap) {
  free();
  capacity = cap.value_or(1);
  outputs.assign(static_cast<std::size_t>(capacity), nullptr);
  controllers.assign(static_cast<std::size_t>(capacity), time_based_controller_t{});
  written_step_.assign(static_cast<std::size_t>(capacity), -1);
  count = 0;
  time_end = end;
}

void output_controller_t::free() {
  claimed_ = {};
  outputs = {};
  controllers = {};
  written_step_ = {};
  count = 0;
  capacity = 0;
}

void output_controller_t::check_claim(const claimed_t& mine) const {
  for (const claimed_t& c : claimed_)
    if (&c != &mine && !c.dormant && c.path == mine.path)
      vork_error("Two outputs write the file " + mine.first +
                 ", each over the other's: give each its own file name (" + c.key + " and " +
                 mine.key + ")");
  // An fld series in the same folder as another that can come to a data or series file of it.
  if (mine.folder.empty()) return;
  const fld_names_t own{mine.stem, mine.continued};
  for (const claimed_t& c : claimed_) {
    if (&c == &mine || c.dormant || c.folder.empty() || c.folder != mine.folder) continue;
    const fld_names_t other{c.stem, c.continued};
    std::optional<std::string> both = common_file(own.stems(), other.stems(), "0.f00000");
    if (!both) both = common_file(own.series(), other.series(), ".nek5000");
    if (!both) continue;
    const std::string folder = std::filesystem::path(mine.first).parent_path().string();
    vork_error("Two outputs can come to write the file " +
               (folder.empty() ? *both : folder + "/" + *both) +
               ", each over the other's: a restart goes on in series named by the file name "
               "and a number, so give each a file name that is not the other's followed by "
               "digits (" +
               c.key + " and " + mine.key + ")");
  }
}

void output_controller_t::check_fits(const generic_file_t& ft, const std::string& first,
                                     std::string_view key) {
  // A name the file system cannot hold would stop the run at the output's first write, after
  // the set-up's files: every file of it is checked, its companions and temporary names too.
  std::string fault;
  if (ft.fname_cut())
    fault = "its name is longer than the " + std::to_string(FILE_NAME_LEN) +
            " characters a file name may have";
  if (pe_rank == 0 && fault.empty())
    for (const std::string& name : ft.get_next_output_fnames()) {
      fault = path_too_long(name);
      if (fault.empty()) continue;
      if (name != first) fault = "of its files, " + fault;
      break;
    }
  if (!fault.empty())
    fault = "The file name " + first + " is too long for the file system: " + fault +
            ". Give " + std::string(key) + " a shorter name";
  fault_agree(fault);
}

void output_controller_t::claim(const file_t& file, std::string_view key,
                                std::string_view continued) {
  take(&file, file, key, continued);
}

void output_controller_t::claim_set_up_file(const file_t& file, std::string_view key) {
  take(nullptr, file, key, {});
}

void output_controller_t::take(const file_t* owner, const file_t& file, std::string_view key,
                               std::string_view continued) {
  const generic_file_t* ft = file.file_type();
  if (ft == nullptr) return;
  // The name of the first file, not the base name: "field", "field.fld" and "field.nek5000"
  // all write the series field0.f00000, field0.f00001, ...
  const std::string first(trim_trailing(ft->get_next_output_fname()));
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(first, ec);
  if (ec) path = first;
  // An output set up again (its init called anew) takes its files afresh.
  if (owner != nullptr)
    std::erase_if(claimed_, [owner](const claimed_t& c) { return c.owner == owner; });
  claimed_t mine{owner, first, path.lexically_normal().string(), std::string(key), {}, {}, {},
                 false};
  if (const auto* fld = dynamic_cast<const fld_file_t*>(ft)) {
    mine.folder = std::filesystem::path(mine.path).parent_path().string();
    mine.stem = filename_name(fld->get_base_fname());
    mine.continued = std::string(continued);
  }
  // An output that can never write meets no other's files, until a forced write.
  for (int32_t i = 0; i < count && owner != nullptr; ++i)
    if (&outputs[i]->output_file == owner)
      mine.dormant = controllers[i].never_run && !output_at_end;
  if (!mine.dormant) check_claim(mine);
  claimed_.push_back(std::move(mine));
  check_fits(*ft, first, key);
  check_places(*ft, first, key);
}

namespace {

// The stop for what stands at `name`, a file of the output of `key` whose first file is
// `first`, when it is not a regular file; empty otherwise.
std::string place_fault(const std::string& name, const std::string& first,
                        const std::string& key) {
  const std::string taken = place_taken_by(name);
  if (taken.empty()) return {};
  const bool is_folder = taken == "a folder";
  return "The file " + name + " of " + key +
         (name == first ? "" : " (written with " + first + ")") + " is " + taken +
         (is_folder ? "" : ", not a regular file") + ": move " +
         (is_folder ? "the folder" : "it") + " away, or change " + key;
}

// place_fault for the later files of a numbered series (the data files and checkpoints of the
// numbers after the next, with their temporaries and companions), found in their folder: a
// name that the next number changes holds the number in the five digits before the part both
// numbers share.
std::string later_place_fault(const generic_file_t& ft, const std::string& first,
                              const std::string& key) {
  const int32_t next = ft.get_counter() == -1 ? ft.get_start_counter() : ft.get_counter() + 1;
  if (next < 0 || next >= 99999) return {};
  const std::unique_ptr<generic_file_t> after = ft.clone();
  after->set_counter(next);
  const std::vector<std::string> now = ft.get_next_output_fnames();
  const std::vector<std::string> then = after->get_next_output_fnames();
  if (now.size() != then.size()) return {};
  struct numbered_t {
    std::string head, tail;  // the file name before and after the five digits
  };
  std::vector<numbered_t> kinds;  // the names of a series: every number has one
  std::string folder;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const std::string a(trim_trailing(now[i])), b(trim_trailing(then[i]));
    if (a == b || a.size() != b.size()) continue;
    std::size_t same = 0;  // the characters at the end that both names share
    while (same < a.size() && a[a.size() - 1 - same] == b[b.size() - 1 - same]) ++same;
    const std::filesystem::path p(a);
    const std::string file = p.filename().string();
    if (file.size() < same + 5) continue;
    const std::size_t at = file.size() - same - 5;
    if (file.substr(at, 5).find_first_not_of("0123456789") != std::string::npos) continue;
    kinds.push_back({file.substr(0, at), file.substr(at + 5)});
    folder = p.parent_path().string();
  }
  std::vector<std::string> found;
  for (const numbered_t& k : kinds)
    for (const auto& [n, name] : numbered_files(
             folder.empty() ? k.head : (std::filesystem::path(folder) / k.head).string(), "",
             k.tail))
      if (n > next) found.push_back(name);
  std::sort(found.begin(), found.end());  // the first of them by name, whatever the listing
  for (const std::string& name : found)
    if (std::string fault = place_fault(name, first, key); !fault.empty()) return fault;
  return {};
}

}  // namespace

void output_controller_t::check_places(const generic_file_t& ft, const std::string& first,
                                       std::string_view key) {
  // What would stop the output at its first write, after the set-up's files, is judged now.
  std::string fault;
  const std::string k(key);
  if (pe_rank == 0) {
    std::error_code ec;
    // The output directory is made at set-up, folders inside it are not.
    const std::filesystem::path folder = std::filesystem::path(first).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
      fault = "The folder " + folder.string() + " of the file " + first +
              " does not exist: give " + k +
              " a name in a folder that exists, or make the folder first";
    const std::vector<std::string> names = ft.get_next_output_fnames();
    for (std::size_t i = 0; fault.empty() && i < names.size(); ++i)
      fault = place_fault(std::string(trim_trailing(names[i])), first, k);
    if (fault.empty()) fault = later_place_fault(ft, first, k);
    for (std::size_t i = 0; fault.empty() && i < names.size(); ++i) {
      const std::string name(trim_trailing(names[i]));
      const std::string dir = std::filesystem::path(name).parent_path().string();
      if (const int err = folder_write_error(dir))
        fault = with_reason("The folder " + (dir.empty() ? std::string(".") : dir) +
                                " of the file " + name + " of " + k + " cannot be written into",
                            err) +
                ". Let this run write there, or change " + k;
    }
  }
  fault_agree(fault);
}

void output_controller_t::add(output_t& out, double value, std::string_view control,
                              std::optional<double> start_time) {
  if (count >= capacity) {
    // Twice the room; the earlier outputs and their controllers (counts and mode strings
    // included) carry over, the new controllers start zeroed.
    capacity = capacity > 0 ? 2 * capacity : 1;
    outputs.resize(static_cast<std::size_t>(capacity), nullptr);
    controllers.resize(static_cast<std::size_t>(capacity), time_based_controller_t{});
  }
  written_step_.resize(static_cast<std::size_t>(capacity), -1);
  ++count;
  outputs[count - 1] = &out;
  const std::string_view word = trim_trailing(control);
  time_based_controller_t& ctrl = controllers[count - 1];
  if (word == "org")
    ctrl = controllers[0];
  else
    ctrl.init(start_time.value_or(0.0), time_end, control, value);
  log_schedule(out, ctrl, word, value);
}

void output_controller_t::execute(const time_state_t& time, bool force, bool rewrite,
                                  checkpoints_t checkpoints) {
  // A forced write comes to outputs that could not write otherwise: they take their files now.
  if (force)
    for (claimed_t& c : claimed_)
      if (c.dormant) {
        check_claim(c);
        c.dormant = false;
      }
  profiler_start_region("Output controller", output_controller_region);
  barrier();
  const double start = MPI_Wtime();
  // Checkpoints go last: a run stopped after one has every other file of its step, so the
  // restart from it, which resumes after that step, loses none.
  const auto is_checkpoint = [this](int32_t i) {
    return dynamic_cast<const chkp_output_t*>(outputs[i]) != nullptr;
  };
  const bool held = checkpoints == checkpoints_t::held;
  // Only the files written are logged: an output due by its schedule may have nothing to
  // write yet (statistics before their start time); its schedule counts the turn all the same.
  // A second write at the same step (the one at the end, forced or not) passes over an output
  // written at this very step: the output due at the end time is written once.
  auto due = [&](int32_t i) {
    if (held && is_checkpoint(i)) return false;
    const bool written = !rewrite && written_step_[static_cast<std::size_t>(i)] == time.tstep;
    return !written && controllers[i].check(time, force);
  };
  bool any = false, others = false;
  for (int32_t i = 0; i < count; ++i) {
    if (!due(i) || !outputs[i]->writes_at(time.t)) continue;
    any = true;
    others = others || !is_checkpoint(i);
  }
  if (any) vork_log.section("Writer output");
  // The checkpoints of this step that the outputs written now outdate: out of the way until
  // they are written again after them.
  std::vector<int32_t> again;
  if (checkpoints == checkpoints_t::last && others)
    for (int32_t i = 0; i < count; ++i)
      if (is_checkpoint(i) && !due(i) &&
          written_step_[static_cast<std::size_t>(i)] == time.tstep) {
        again.push_back(i);
        static_cast<chkp_output_t*>(outputs[i])->withdraw();
      }
  const auto write = [&](int32_t i, int32_t number) {
    generic_file_t* ft = outputs[i]->output_file.file_type();
    vork_log.message("File name     : " +
                     std::string(trim_trailing(ft != nullptr ? ft->get_next_output_fname() : "")));
    vork_log.message("Output number :" + fmt_int(number, 6));
    outputs[i]->sample(time.t);
  };
  for (int32_t k = 0; k < 2 * count; ++k) {
    const int32_t i = k % count;
    if (is_checkpoint(i) != (k >= count)) continue;
    time_based_controller_t& ctrl = controllers[i];
    if (!due(i)) continue;
    if (!outputs[i]->writes_at(time.t)) {
      ctrl.register_execution();
      continue;
    }
    written_step_[static_cast<std::size_t>(i)] = time.tstep;
    write(i, ctrl.execution_count);
    ctrl.register_execution();
  }
  for (const int32_t i : again) {
    // The same file again (its number taken once more), the schedule's count unchanged.
    output_t& out = *outputs[i];
    out.set_counter(out.output_file.get_counter() - 1);
    write(i, controllers[i].execution_count - 1);
  }
  barrier();
  const double elapsed = MPI_Wtime() - start;
  if (any) {
    vork_log.message("Writing at time: " + fmt_fixed(time.t, 12, 6) +
                     " Output time (s): " + fmt_fixed(elapsed, 9, 6));
    vork_log.end_section();
  }
  profiler_end_region("Output controller", output_controller_region);
}

void output_controller_t::set_counter(const time_state_t& time,
                                      std::optional<double> fixed_step) {
  for (int32_t i = 0; i < count; ++i) {
    time_based_controller_t& ctrl = controllers[i];
    if (ctrl.step_interval > 0)
      ctrl.execution_count = step_executions_before(ctrl, time);
    else
      ctrl.set_counter(time);
    // The files go on from the number the series reached, not from the schedule's turns.
    const int32_t files =
        ctrl.execution_count - executions_without_file(ctrl, *outputs[i], time, fixed_step);
    outputs[i]->set_counter(-1);
    outputs[i]->set_start_counter(first_free_number(*outputs[i], files));
  }
}

void output_controller_t::set_write_count(int32_t n) {
  for (int32_t i = 0; i < count; ++i) {
    controllers[i].execution_count = n;
    outputs[i]->set_counter(n);
    outputs[i]->set_start_counter(n);
  }
}

}  // namespace vork
