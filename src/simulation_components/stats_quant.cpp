/*
 * Turns the optional name and set of a statistics record into the prefix of its registered means
 * and the number of means to keep.
 */
#include "simulation_components/stats_quant.hpp"

#include <algorithm>

#include "common/utils_error.hpp"

namespace vork {

std::string stats_set_and_prefix(std::optional<std::string_view> set,
                                 std::optional<std::string_view> name,
                                 std::string_view default_prefix, int32_t n_basic,
                                 int32_t n_full, int32_t& n_stats, std::string& stat_set) {
  if (set.has_value()) {
    const std::string_view s = trim_trailing(*set);
    // The second trim matters when the cut falls behind a blank: "abcd ef" becomes "abcd " and
    // then "abcd", while "basics" becomes "basic".
    stat_set = std::string(trim_trailing(s.substr(0, std::min<std::size_t>(s.size(), 5))));
    if (stat_set == "basic") n_stats = n_basic;
  } else {
    stat_set = "full";
    n_stats = n_full;
  }
  return name.has_value() ? std::string(trim_trailing(*name)) + "/" : std::string(default_prefix);
}

std::string stats_name_prefix(std::optional<std::string_view> name) {
  const std::string_view n = name.has_value() ? trim_trailing(*name) : std::string_view();
  return n.empty() ? std::string() : std::string(n) + "/";
}

}  // namespace vork
