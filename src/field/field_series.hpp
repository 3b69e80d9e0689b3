#pragma once
// The lagged time levels of one field: a reference to the current field and len lag fields
// on its dofmap. Lag 0 holds the previous level (named <name>_lag1), lag 1 the one before
// (<name>_lag2), and so on. Once per step, before the current field is overwritten,
// update() shifts every level one step back.
#include <cstdint>
#include <memory>

#include "field/field.hpp"
#include "math/vector_series.hpp"

namespace vork {

class field_series_t {
 public:
  field_series_t() = default;
  field_series_t(const field_series_t&) = delete;
  field_series_t& operator=(const field_series_t&) = delete;
  ~field_series_t() { free(); }

  /// free(), then len zero lag fields on f's dofmap (none when len <= 0).
  void init(field_t& f, int32_t len);
  /// Releases the lag fields and lets go of the current field (which is not touched); size 0.
  void free();
  /// Lag i receives lag i-1 from the oldest down, then lag 0 receives the current field.
  void update();
  /// Every lag receives g by field assignment, lag 0 first.
  void set(const field_t& g);
  int32_t size() const { return len_; }

  field_t* f() const { return f_; }
  /// Lag i, from 0 (the previous time level).
  field_t& lf(int32_t i) { return lf_[i]; }
  const field_t& lf(int32_t i) const { return lf_[i]; }

 private:
  field_t* f_ = nullptr;
  std::unique_ptr<field_t[]> lf_;
  int32_t len_ = 0;
};

/// A non-owning reference to a field series.
struct field_series_ptr_t {
  field_series_t* ptr = nullptr;
};

/// A growable list of references to field series; it owns only its slots.
class field_series_list_t {
 public:
  /// free(), then `capacity` empty slots. Stops with "Field series list capacity must be
  /// positive" when capacity < 1.
  void init(int32_t capacity);
  /// Empties the slots and releases them; the series are not touched.
  void free();
  /// Fills the next slot, growing the slots by one when all are taken.
  void append(field_series_t& s);
  /// The series of slot i (from 0); stops with "Field series list index out of bounds"
  /// outside 0..size()-1.
  field_series_t* get(int32_t i) const;
  /// The number of series appended.
  int32_t size() const { return n_; }
  int32_t capacity() const { return static_cast<int32_t>(items_.size()); }

 private:
  std::vector<field_series_ptr_t> items_;
  int32_t n_ = 0;
};

}  // namespace vork
