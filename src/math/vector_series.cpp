/*
 * Keeps earlier states of a vector as full copies that are shifted along at each update. init()
 * must come first, and the current vector must outlive the updates, since only its address is
 * held.
 */
#include "math/vector_series.hpp"

#include "common/utils_error.hpp"

namespace vork {

std::string lag_name(std::string_view name, int32_t level) {
  std::string s(trim_trailing(name));
  s += "_lag";
  s += std::to_string(level);
  if (s.size() > LAG_NAME_LEN) s.resize(LAG_NAME_LEN);
  return std::string(trim_trailing(s));
}

void vector_series_t::init(vector_t& v, int32_t len) {
  // Must run before len_ changes, because free() loops over the old count.
  free();
  f_ = &v;
  len_ = len;
  if (len <= 0) return;
  lf_ = std::make_unique<vector_t[]>(static_cast<std::size_t>(len));
  for (int32_t i = 0; i < len; ++i) lf_[i].init(v.size(), lag_name(v.name(), i + 1));
}

void vector_series_t::free() {
  f_ = nullptr;
  if (lf_ == nullptr) return;
  for (int32_t i = 0; i < len_; ++i) lf_[i].free();
  lf_.reset();
}

// After free() the lags are gone though size() is kept: updates and sets then do nothing.
void vector_series_t::update() {
  const int32_t n = lag_count();
  if (n < 1) return;
  // Going down reads each lag before it is overwritten: lags A, B, C with current D become D, A,
  // B.
  for (int32_t i = n - 1; i >= 1; --i) lf_[i] = lf_[i - 1];
  lf_[0] = *f_;
}

void vector_series_t::set(const vector_t& g) {
  for (int32_t i = 0; i < lag_count(); ++i) lf_[i] = g;
}

}  // namespace vork
