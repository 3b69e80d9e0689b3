#pragma once
// The only interface through which solvers bracket their phases: named regions, forwarded to
// the runtime statistics. The outside-profiler hooks are empty in this build.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/runtime_stats.hpp"

namespace vork {

/// Opens a region; a disabled statistics costs one test.
inline void profiler_start_region(std::string_view name,
                                  std::optional<int32_t> region_id = std::nullopt) {
  if (vork_rt_stats.enabled()) vork_rt_stats.start_region(name, region_id);
}
/// Closes the innermost region (checked against `name` when given).
inline void profiler_end_region(std::optional<std::string_view> name = std::nullopt,
                                std::optional<int32_t> region_id = std::nullopt) {
  if (vork_rt_stats.enabled()) vork_rt_stats.end_region(name, region_id);
}
inline void profiler_start() {}
inline void profiler_stop() {}

}  // namespace vork
