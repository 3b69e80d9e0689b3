#pragma once
// The lagged states of one vector: a reference to the current vector and len lag vectors of
// its length. Lag 0 holds the previous state, lag 1 the one before, and so on. Lags start
// named <name>_lag1, <name>_lag2, ...; since vector assignment copies names, after an update
// every lag carries the name of the vector it was copied from.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "math/vector.hpp"

namespace vork {

/// Width to which lag names (of vector and field series) are cut.
inline constexpr std::size_t LAG_NAME_LEN = 80;

/// "<name without trailing blanks>_lag<level>" cut to LAG_NAME_LEN characters, without
/// trailing blanks; level counted from 1.
std::string lag_name(std::string_view name, int32_t level);

class vector_series_t {
 public:
  vector_series_t() = default;
  vector_series_t(const vector_series_t&) = delete;
  vector_series_t& operator=(const vector_series_t&) = delete;
  ~vector_series_t() { free(); }

  /// free(), then len zero lags of v's size (none when len <= 0).
  void init(vector_t& v, int32_t len);
  /// Releases the lags and lets go of the current vector (not touched); size() is kept.
  void free();
  /// Lag i = lag i-1 from the oldest down, then lag 0 = the current vector.
  void update();
  /// Every lag = g (values, size and name).
  void set(const vector_t& g);
  int32_t size() const { return len_; }

  vector_t* f() const { return f_; }
  /// Lag i, from 0 (the previous state).
  vector_t& lf(int32_t i) { return lf_[i]; }
  const vector_t& lf(int32_t i) const { return lf_[i]; }

 private:
  vector_t* f_ = nullptr;
  std::unique_ptr<vector_t[]> lf_;
  int32_t len_ = 0;

  int32_t lag_count() const { return lf_ != nullptr ? len_ : 0; }
};

/// A non-owning reference to a vector series.
struct vector_series_ptr_t {
  vector_series_t* ptr = nullptr;
};

}  // namespace vork
