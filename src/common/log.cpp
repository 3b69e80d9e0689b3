/*
 * Composes log lines and writes them on rank 0 to standard output or a log file, with error lines
 * going to standard error. The text passes through emit_, which drops it while the log has no
 * channel, so init must run first and free last. section stores a header, which the next message
 * or nested section that passes the threshold prints, and close_block discards one still waiting.
 * Indentation, depth and the pending header are shared by these calls, so sections have to be
 * closed in pairs. The C functions forward to the one global log.
 */
#include "common/log.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include "comm/comm.hpp"
#include "common/env.hpp"
#include "common/utils_error.hpp"
#include "common/version.hpp"

namespace vork {

log_t vork_log;

namespace {

constexpr int header_width = 30;
constexpr size_t feature_name_length = 50;  // recorded deprecated feature names are cut here

// Read afresh at each call, so pe_rank must have its final value before init: it decides there who
// opens the log file, and a change between open_block and close_block would upset the depth count.
bool is_root() { return pe_rank == 0; }

// A negative count gives an empty string; cast straight to size_t it would ask for an enormous
// one.
std::string blanks(int32_t n) { return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' '); }

// Header of a section: the trimmed name centred in dashes, 30 characters, the odd dash on
// the right; a longer name is cut to 28 characters between two dashes.
std::string compose_header(std::string_view name) {
  name = trim_trailing(name);
  const int len = static_cast<int>(name.size());
  // A name of exactly 30 characters is kept whole, without dashes. One of 5 leaves 25 to fill, 12
  // dashes before and 13 after.
  if (len > header_width) return "-" + std::string(name.substr(0, header_width - 2)) + "-";
  const int pre = (header_width - len) / 2;
  const int post = header_width - len - pre;
  return std::string(static_cast<size_t>(pre), '-') + std::string(name) +
         std::string(static_cast<size_t>(post), '-');
}

std::string removal_text(std::string_view feature, std::string_view version) {
  return "Deprecated feature \"" + std::string(feature) +
         "\" is scheduled for removal in version: " + std::string(version) +
         " (current version: " + VORK_VERSION + ").";
}

// Major, minor and patch of a dotted version; parts beyond three are not looked at and
// missing ones count as 0. False when a part it looks at is not an integer.
bool read_version(std::string_view v, std::array<int32_t, 3>& parts) {
  parts = {0, 0, 0};
  size_t start = 0;
  for (size_t p = 0; p < parts.size(); ++p) {
    const size_t dot = v.find('.', start);
    const std::string_view part =
        v.substr(start, dot == std::string_view::npos ? v.npos : dot - start);
    if (!read_int_free(part, parts[p])) return false;
    // Leaves the remaining parts at the 0 set above, so "1.5" reads as 1, 5, 0.
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

log_t::~log_t() { close_unit_(); }

// The channel is a parameter because error passes stderr, which makes its lines appear even while
// unit_ is null.
void log_t::emit_(std::FILE* to, std::string_view text) const {
  if (to == nullptr) return;  // detached: nothing logs before init or after free
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

void log_t::close_unit_() {
  // Only a file opened by init is closed, never standard output. Resetting both members makes a
  // second call harmless, as when the destructor runs after free.
  if (own_file_ && unit_ != nullptr) std::fclose(unit_);
  own_file_ = false;
  unit_ = nullptr;
}

void log_t::init() {
  close_unit_();
  deprecated_list_.reset();
  section_header_.clear();
  indent_ = 0;
  depth_ = 0;
  tab_size_ = env_get_int("VORK_LOG_TAB_SIZE").value_or(1);
  if (tab_size_ < 0)
    vork_error("Environment variable VORK_LOG_TAB_SIZE must not be negative: " +
               std::to_string(tab_size_));
  level_ = env_get_int("VORK_LOG_LEVEL").value_or(LOG_LEVEL_NORMAL);
  unit_ = stdout;
  auto file = env_get("VORK_LOG_FILE");
  // Opening with "w" empties the file, so the ranks that write nothing must not open it. Their
  // unit_ stays at standard output, unused.
  if (file && is_root()) {
    const std::string path(trim_trailing(*file));
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
      vork_error("Cannot open log file " + path + ": " + std::string(std::strerror(errno)));
    unit_ = f;
    own_file_ = true;
  }
}

void log_t::free() {
  // depth_ changes on rank 0 only, so elsewhere this test passes even with sections left open.
  if (depth_ != 0) vork_error("Log is unbalanced");
  if (deprecated_list_) {
    // Has to come before close_unit_, which detaches the channel. With a threshold below 5 the
    // messages print nothing and end_section drops the header unseen.
    section("Deprecated features summary", LOG_LEVEL_DEPRECATION);
    for (const auto& name : *deprecated_list_) message(name, LOG_LEVEL_DEPRECATION);
    end_section();
  }
  close_unit_();
  indent_ = 0;
  level_ = LOG_LEVEL_NORMAL;
  deprecated_list_.reset();
}

void log_t::open_block() {
  if (!is_root()) return;
  ++depth_;
  indent_ += tab_size_;
}

void log_t::close_block() {
  if (is_root()) {
    if (depth_ == 0) vork_error("Log is unbalanced");
    --depth_;
    indent_ -= tab_size_;
  }
  // Without this, the header of a section that printed nothing would appear above the next message
  // outside it.
  section_header_.clear();
}

void log_t::indent() {
  if (!is_root()) return;
  emit_(unit_, blanks(indent_));
}

void log_t::message(std::string_view msg, int32_t lvl) {
  if (lvl > level_) return;
  // The header is judged by the level of this message, not by the one given to section.
  if (!section_header_.empty()) print_section_header(lvl);
  if (!is_root()) return;
  emit_(unit_, blanks(indent_) + std::string(trim_trailing(msg)) + "\n");
}

void log_t::newline(int32_t lvl) {
  // A pending header stays pending: an empty line does not count as the section's first output.
  if (lvl > level_ || !is_root()) return;
  emit_(unit_, "\n");
}

void log_t::print_section_header(int32_t lvl) {
  if (lvl > level_ || !is_root()) return;
  newline(lvl);
  // Written directly, since message would find the header still set and call back here without
  // end.
  emit_(unit_, blanks(indent_) + section_header_ + "\n");
  section_header_.clear();
}

void log_t::section(std::string_view name, int32_t lvl) {
  // An enclosing section still waiting for its header shows it now, if this level passes;
  // otherwise its header is replaced below and never shown.
  if (!section_header_.empty()) print_section_header(lvl);
  // Follows the print above, so that the enclosing header gets its own indentation and the new one
  // is indented like its content.
  open_block();
  if (!is_root()) return;
  section_header_ = compose_header(name);
}

void log_t::end_section() { close_block(); }

void log_t::end_section(std::string_view msg, int32_t lvl) {
  // Logged before the block closes, so the text keeps the section's indentation and can still
  // bring out its header.
  message(msg, lvl);
  close_block();
}

// Takes no level, so no threshold hides it, and it leaves a pending header unprinted.
void log_t::warning(std::string_view msg) {
  if (!is_root()) return;
  emit_(unit_, blanks(indent_) + "*** WARNING: " + std::string(trim_trailing(msg)) + "  ***\n");
}

void log_t::error(std::string_view msg) {
  if (!is_root()) return;
  emit_(stderr, blanks(indent_) + "*** ERROR: " + std::string(trim_trailing(msg)) + "  ***\n");
}

void log_t::banner(std::string_view version, std::string_view build) {
  if (!is_root()) return;
  static constexpr const char* art[4] = {
      R"(~~~ __   _____  ___ _  __ ~~~)",
      R"(~~~ \ \ / / _ \| _ \ |/ / ~~~)",
      R"(~~~  \ V / (_) |   / ' <  ~~~)",
      R"(~~~   \_/ \___/|_|_\_|\_\ ~~~)",
  };
  std::string text = "\n";
  for (const char* line : art) text.append(" ").append(line).append("\n");
  text.append("\n (version: ").append(trim_trailing(version)).append(")\n");
  text.append(" ").append(trim_trailing(build)).append("\n\n");
  emit_(unit_, text);
}

void log_t::deprecation(std::string_view feature, std::string_view removal_version,
                        std::optional<std::string_view> note) {
  if (!is_root()) return;
  // Compared in any case, so that an unreadable removal version is found at every threshold.
  const bool pending = log_removal_pending(removal_version);
  // At a threshold of 4 or less the notices below are filtered out, so going on serves only the
  // stop or the vork_warning at the end.
  if (level_ <= 4 && !pending) return;

  feature = trim_trailing(feature);
  removal_version = trim_trailing(removal_version);
  // Features that agree in their first 50 characters count as the same one.
  const std::string name(trim_trailing(feature.substr(0, feature_name_length)));
  if (!deprecated_list_) deprecated_list_.emplace();
  for (const auto& known : *deprecated_list_)
    if (known == name) return;  // each feature is reported once per run
  deprecated_list_->push_back(name);

  message("*** DEPRECATION: " + std::string(feature), LOG_LEVEL_DEPRECATION);
  message("The feature \"" + std::string(feature) + "\" is deprecated.", LOG_LEVEL_DEPRECATION);
  message("It will be removed in version " + std::string(removal_version) + ".",
          LOG_LEVEL_DEPRECATION);
  if (note) message(*note, LOG_LEVEL_DEPRECATION);
  message("***", LOG_LEVEL_DEPRECATION);

  // Checked after the notice is written, so the log already names the feature when the run stops.
  auto as_error = env_get("VORK_DEPRECATION_ERROR");
  if (as_error && trim_trailing(*as_error) == "1")
    vork_error(removal_text(feature, removal_version));
  if (pending) vork_warning(removal_text(feature, removal_version));
}

bool log_removal_pending(std::string_view removal_version) {
  const std::string_view removal = trim_trailing(removal_version).substr(0, 50);
  std::array<int32_t, 3> ours{}, theirs{};
  if (!read_version(VORK_VERSION, ours) || !read_version(removal, theirs))
    vork_error(std::string("Invalid version string in deprecation check: VORK_VERSION=") +
               VORK_VERSION + ", removal_version=" + std::string(removal));
  // The first differing part decides, compared as numbers: 1.4.0 against 1.10 gives 4 < 10, hence
  // true. Equal versions, such as 1.5.0 and 1.5, fall through to true.
  for (size_t p = 0; p < ours.size(); ++p) {
    if (ours[p] < theirs[p]) return true;
    if (ours[p] > theirs[p]) return false;
  }
  return true;
}

}  // namespace vork

namespace {
// A string_view must not be built from a null pointer, so null becomes empty text. The view points
// into the caller's string without copying it.
std::string_view c_text(const char* s) { return s == nullptr ? std::string_view() : s; }
}  // namespace

extern "C" {

void log_c_section(const char* name) {
  if (vork::pe_rank != 0) return;
  vork::vork_log.section(c_text(name));
}

// Needs no rank test of its own, as close_block makes one.
void log_c_end_section() { vork::vork_log.end_section(); }

// Logs at the normal level; a null msg gives a line holding only the indentation.
void log_c_message(const char* msg) {
  if (vork::pe_rank != 0) return;
  vork::vork_log.message(c_text(msg));
}

void log_c_warning(const char* msg) {
  if (vork::pe_rank != 0) return;
  vork::vork_log.warning(c_text(msg));
}

void log_c_error(const char* msg) {
  if (vork::pe_rank != 0) return;
  vork::vork_log.error(c_text(msg));
}
}
