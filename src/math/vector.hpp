#pragma once
// A named one-dimensional array of 8-byte reals with its own storage, and vector_ptr_t, a
// non-owning reference to one. The device address stays null in this build.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vork {

class vector_t {
 public:
  vector_t() = default;
  vector_t(const vector_t&) = delete;
  vector_t(vector_t&& o) noexcept { *this = std::move(o); }
  vector_t& operator=(vector_t&& o) noexcept;
  ~vector_t() { free(); }

  /// Allocates `size` values and zeroes them; a given name is stored. Without one the name
  /// survives only when the size was already right.
  void init(int32_t size, std::optional<std::string_view> name = std::nullopt);
  /// Nothing when the size is already right; otherwise frees (blanking the name) and creates
  /// storage for `size` values, not set.
  void allocate(int32_t size);
  /// Releases the values; size 0 and a blank name. Safe on a new vector.
  void free();
  int32_t size() const { return n_; }
  /// Copies the values between host and device (direction as in the device layer); nothing
  /// in this build.
  void copy_from(int32_t direction, bool sync);

  /// Values and name of w; the device address is not copied.
  vector_t& operator=(const vector_t& w);
  /// Every value becomes s; the name is kept.
  vector_t& operator=(double s);
  /// The values of `a` in order; the name survives only when the size was already right.
  vector_t& operator=(std::span<const double> a);
  /// The same for count elements taken `stride` apart from a.
  void assign_array(const double* a, int32_t count, int32_t stride = 1);

  double* x() { return x_.data(); }
  const double* x() const { return x_.data(); }
  const std::string& name() const { return name_; }
  void* x_d() const { return x_d_; }

 private:
  std::vector<double> x_;
  std::string name_;  // stored form: cut to 256 characters, no trailing blanks
  void* x_d_ = nullptr;
  int32_t n_ = 0;
};

/// A non-owning reference to a vector; releasing it never frees the vector.
struct vector_ptr_t {
  vector_t* ptr = nullptr;
  void init(vector_t& v) {
    free();
    ptr = &v;
  }
  void free() { ptr = nullptr; }
};

}  // namespace vork
