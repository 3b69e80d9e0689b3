#pragma once
// A statistics quantity: anything that absorbs one more sample of what it averages, weighted
// by the simulation time since the previous sample. Every running mean and set of means of
// the statistics derives from it; their other operations belong to each concrete type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vork {

class stats_quant_t {
 public:
  stats_quant_t() = default;
  stats_quant_t(const stats_quant_t&) = delete;
  stats_quant_t& operator=(const stats_quant_t&) = delete;
  virtual ~stats_quant_t() = default;

  /// Absorbs the current sample with the time weight k.
  virtual void update(double k) = 0;
};

/// The prefix of the registered means of a record named `name`: the name followed by "/", or
/// "" for a record without a (or with a blank) name.
std::string stats_name_prefix(std::optional<std::string_view> name);

/// The set and the name prefix of a set of means. A given set name, trailing blanks removed
/// and cut to 5 characters, becomes stat_set; "basic" sets n_stats to n_basic, another leaves
/// it. No set: "full" and n_full. Returns the name followed by "/", or default_prefix.
std::string stats_set_and_prefix(std::optional<std::string_view> set,
                                 std::optional<std::string_view> name,
                                 std::string_view default_prefix, int32_t n_basic,
                                 int32_t n_full, int32_t& n_stats, std::string& stat_set);

}  // namespace vork
