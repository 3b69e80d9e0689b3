#pragma once
// Runtime statistics: wall-clock times of named profiler regions, a table of totals at
// shutdown and, when asked, every single measurement in "profile.csv". Disabled unless the
// case enables it; a disabled region call costs one test.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "adt/stack.hpp"
#include "adt/tuple.hpp"
#include "common/json_utils.hpp"

namespace vork {

class runtime_stats_t {
public:
  static constexpr int32_t n_regions = 50;     // ids 1..50
  static constexpr int32_t n_fixed = 25;       // ids 1..25 are passed by their callers
  static constexpr size_t name_length = 25;

  runtime_stats_t() = default;
  runtime_stats_t(const runtime_stats_t&) = delete;
  runtime_stats_t& operator=(const runtime_stats_t&) = delete;
  ~runtime_stats_t() { free(); }

  void free();
  /// Reads case.runtime_statistics.enabled and .output_profile (default false).
  void init(json_file& params);
  void start_region(std::string_view name, std::optional<int32_t> region_id = std::nullopt);
  /// Collective: the table of totals in the log and, with output_profile, "profile.csv".
  void report();
  /// The named id (26..50) of `name`: the one holding it, else the first free one.
  int32_t find_region_id(std::string_view name) const;
  void end_region(std::optional<std::string_view> name = std::nullopt,
                  std::optional<int32_t> region_id = std::nullopt);

  bool enabled() const { return enabled_; }
  bool output_profile() const { return output_profile_; }
  /// Stored name of id (1..50), trimmed; empty when unused.
  const std::string& region_name(int32_t id) const { return names_[static_cast<size_t>(id - 1)]; }
  /// Closed instances of id (1..50).
  int32_t instances(int32_t id) const { return elapsed_[static_cast<size_t>(id - 1)].size(); }
  /// Sum of the times of the closed instances of id (1..50) on this rank.
  double total(int32_t id) const;

private:
  // The id a start or end under `name` with the fixed `id` refers to: ids that several callers
  // share under different names fall back to a named id for every name but the first.
  int32_t resolve_id(std::string_view name, int32_t id) const;

  std::array<std::string, n_regions> names_;
  std::array<stack_r8_t, n_regions> elapsed_;
  stack_i4r8t2_t region_timestamp_;
  bool enabled_ = false;
  bool output_profile_ = false;
  bool allocated_ = false;
};

extern runtime_stats_t vork_rt_stats;

}  // namespace vork
