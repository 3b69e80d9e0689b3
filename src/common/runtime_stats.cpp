/*
 * Times nested program regions with a stack: a start pushes the region's id and the clock, an end
 * pops them and files the difference under that id. Names claim their id at the first start and
 * keep it until the statistics are freed or initialised again, which is how mismatched starts and
 * ends are detected. The report averages the times over the ranks, so every rank must have closed
 * the same regions equally often before calling it.
 */
#include "common/runtime_stats.hpp"

#include <mpi.h>

#include <cmath>
#include <vector>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "io/file.hpp"
#include "math/matrix.hpp"

namespace vork {

runtime_stats_t vork_rt_stats;

namespace {

// Names are stored and compared cut to 25 characters, trailing blanks ignored.
std::string stored_name(std::string_view name) {
  // Names that agree in their first 25 characters therefore count as one region.
  return std::string(trim_trailing(name.substr(0, runtime_stats_t::name_length)));
}

// Fixed ids that several callers start under different names.
bool shared_fixed_id(int32_t id) { return id == 1 || id == 2 || id == 8 || id == 20 || id == 21; }

}  // namespace

void runtime_stats_t::free() {
  if (allocated_) {
    for (auto& n : names_) n.clear();
    for (auto& s : elapsed_) s.free();
    region_timestamp_.free();
    allocated_ = false;
  }
  // Released statistics time nothing: a region call after free returns at once instead of
  // pushing onto the released stacks.
  enabled_ = false;
}

void runtime_stats_t::init(json_file& params) {
  // Drops earlier measurements first, so a second init starts from empty names and stacks.
  free();
  json_get_or_default_logical(params, "case.runtime_statistics.enabled", enabled_, false);
  json_get_or_default_logical(params, "case.runtime_statistics.output_profile", output_profile_,
                              false);
  if (!enabled_) {
    json_note_unused(params, "case.runtime_statistics.output_profile");  // no profile is made
    return;
  }
  for (auto& n : names_) n.clear();
  for (auto& s : elapsed_) s.init();
  region_timestamp_.init(100);
  allocated_ = true;
}

int32_t runtime_stats_t::find_region_id(std::string_view name) const {
  const std::string n = stored_name(name);
  // The whole named range is searched for the name before a free slot is accepted, so a name never
  // gets two ids. The lookup does not claim the slot; start_region does that by storing the name.
  for (int32_t id = n_fixed + 1; id <= n_regions; ++id)
    if (names_[static_cast<size_t>(id - 1)] == n) return id;
  for (int32_t id = n_fixed + 1; id <= n_regions; ++id)
    if (names_[static_cast<size_t>(id - 1)].empty()) return id;
  vork_error("Not enough profiling regions available");
}

int32_t runtime_stats_t::resolve_id(std::string_view name, int32_t id) const {
  // The range test guards the array access; an id outside 1..50 is returned unchanged for the
  // caller to reject. Example: if id 8 is held by "A", a start of "B" with id 8 gets an id from 26
  // to 50, while "A" keeps 8.
  if (id >= 1 && id <= n_regions && shared_fixed_id(id)) {
    const std::string& held = names_[static_cast<size_t>(id - 1)];
    if (!held.empty() && held != stored_name(name)) return find_region_id(name);
  }
  return id;
}

void runtime_stats_t::start_region(std::string_view name, std::optional<int32_t> region_id) {
  if (!enabled_) return;
  int32_t id = region_id ? resolve_id(name, *region_id) : find_region_id(name);
  if (id < 1 || id > n_regions) vork_error("Invalid profiling region id");
  std::string& held = names_[static_cast<size_t>(id - 1)];
  const std::string n = stored_name(name);
  if (!held.empty()) {
    if (held != n) vork_error("Profile region renamed");
  } else {
    held = n;
  }
  // The clock is read last, so the name lookup above is not counted in the region's time.
  region_timestamp_.push(tuple_i4r8_t(id, MPI_Wtime()));
}

void runtime_stats_t::end_region(std::optional<std::string_view> name,
                                 std::optional<int32_t> region_id) {
  if (!enabled_) return;
  // Read before any checking, for the same reason as the late reading in start_region.
  const double t_end = MPI_Wtime();
  if (region_timestamp_.size() == 0) vork_error("Invalid profiling region closed");
  // The innermost open region is the one closed, so regions must end in reverse order of their
  // starts. An outer region's time includes that of the regions inside it.
  const tuple_i4r8_t open = region_timestamp_.pop();
  const int32_t id0 = open.a;
  if (id0 < 1) vork_error("Invalid profiling region closed");
  // Without a name the popped region is closed unchecked, even when an id was passed.
  if (name) {
    // Resolves to the same id as the start did, because the name that start stored is still held.
    int32_t id = region_id ? resolve_id(*name, *region_id) : find_region_id(*name);
    if (id < 1 || id > n_regions) vork_error("Invalid profiling region id");
    const std::string& held = names_[static_cast<size_t>(id - 1)];
    if (held != stored_name(*name)) {
      vork_error("Invalid profiler region closed (" + std::to_string(id) + ", expected: " + held +
                 ")");
    } else if (id0 != id) {
      vork_error("Invalid profiler region closed (" + names_[static_cast<size_t>(id0 - 1)] +
                 ", expected: " + held + ")");
    }
  }
  elapsed_[static_cast<size_t>(id0 - 1)].push(t_end - open.b);
}

double runtime_stats_t::total(int32_t id) const {
  const stack_r8_t& times = elapsed_[static_cast<size_t>(id - 1)];
  double sum = 0.0;
  for (int32_t i = 0; i < times.size(); ++i) sum += times.data()[i];
  return sum;
}

void runtime_stats_t::report() {
  if (!enabled_) return;
  vork_log.section("Runtime statistics");
  vork_log.newline();
  vork_log.message(std::string(26, ' ') + strf("%15s", "Total time") + "  " +
                       strf("%15s", "Avg. time") + "  " + strf("%15s", "Range +/-"),
                   LOG_LEVEL_ALWAYS);
  vork_log.message(std::string(75, '-'), LOG_LEVEL_ALWAYS);

  std::string header;
  int32_t columns = 0;
  int32_t max_n = 0;
  for (int32_t id = 1; id <= n_regions; ++id) {
    const std::string& name = names_[static_cast<size_t>(id - 1)];
    // Skipped ids get neither a table line nor a profile column; the profile loop below applies
    // the same test, so its columns match the header's names.
    if (name.empty()) continue;
    stack_r8_t& times = elapsed_[static_cast<size_t>(id - 1)];
    const int32_t n = times.size();
    ++columns;
    header += name + ",";
    max_n = std::max(max_n, n);
    // A region that was started but never closed has no times: this avoids dividing by zero, yet
    // its name stays in the header.
    if (n > 0) {
      const double* v = times.data();
      double local = 0.0;
      for (int32_t i = 0; i < n; ++i) local += v[i];
      double total = local;
      // One reduction per region, entered only when this rank has times for it; ranks that differ
      // in their regions would pair up the wrong sums or wait forever.
      MPI_Allreduce(MPI_IN_PLACE, &total, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
      total /= pe_size;
      // Divides the rank-averaged total by the local count. With two ranks totalling 4 s and 6 s
      // over 5 instances each, total is 5 s and avg 1 s.
      const double avg = total / n;
      // Spread: standard deviation of this rank's times about the rank-averaged mean.
      double var = 0.0;
      for (int32_t i = 0; i < n; ++i) var += (v[i] - avg) * (v[i] - avg);
      const double sd = std::sqrt(var / n);
      vork_log.message(strf("%-25s", name.c_str()) + " " + fmt_exp(total, 15, 7) + "  " +
                           fmt_exp(avg, 15, 7) + "  " + fmt_exp(2.5758 * sd, 15, 7),
                       LOG_LEVEL_ALWAYS);
    }
  }
  vork_log.newline(LOG_LEVEL_ALWAYS);

  if (output_profile_) {
    matrix_t profile;
    // One row per instance, up to the longest region, and one column per named region.
    profile.init(max_n, columns);
    int32_t k = 0;
    for (int32_t id = 1; id <= n_regions; ++id) {
      if (names_[static_cast<size_t>(id - 1)].empty()) continue;
      stack_r8_t& times = elapsed_[static_cast<size_t>(id - 1)];
      const int32_t n = times.size();
      if (n > 0) {
        // Columns lie one after another, so region k starts at k * max_n; size_t keeps the product
        // from overflowing int32_t.
        double* col = profile.x() + static_cast<size_t>(k) * static_cast<size_t>(max_n);
        for (int32_t i = 0; i < n; ++i) col[i] = times.data()[i];
        // Sums element by element, so row i becomes the rank average of the i-th instance; n must
        // be equal on all ranks.
        MPI_Allreduce(MPI_IN_PLACE, col, n, MPI_DOUBLE, MPI_SUM, vork_comm);
        for (int32_t i = 0; i < n; ++i) col[i] /= pe_size;
      }
      // Advances for a region without times too, keeping later columns under their own names.
      ++k;
    }
    // Collective: rank 0 writes, and a failed write stops every rank.
    file_t f;
    f.init("profile.csv");
    f.set_header(header);
    f.write(profile);
  }
  vork_log.end_section();
}

}  // namespace vork
