#pragma once
// A named dense matrix of 8-byte reals, stored column by column: entry (i, j), both from 0,
// at x()[i + nrows*j]. It carries a device address that stays null in this build.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vork {

class matrix_t {
 public:
  matrix_t() = default;
  matrix_t(const matrix_t&) = delete;
  matrix_t(matrix_t&& o) noexcept { *this = std::move(o); }
  matrix_t& operator=(matrix_t&& o) noexcept;
  ~matrix_t() { free(); }

  /// Allocates nrows x ncols zeros; a given name is stored, otherwise the name is blank.
  void init(int32_t nrows, int32_t ncols, std::optional<std::string_view> name = std::nullopt);
  /// Frees, then creates nrows x ncols entries whose values are not set.
  void allocate(int32_t nrows, int32_t ncols);
  /// Releases the values; sizes 0 and a blank name. Safe on a new matrix.
  void free();
  int32_t size() const { return n_; }
  int32_t nrows() const { return nrows_; }
  int32_t ncols() const { return ncols_; }
  /// Copies the values between host and device (direction as in the device layer); nothing
  /// in this build.
  void copy_from(int32_t direction, bool sync);

  /// Deep copy of values, sizes and name; the device address is not copied.
  matrix_t& operator=(const matrix_t& w);
  /// Every entry becomes s; stops with "matrix not allocated" when there are no values.
  matrix_t& operator=(double s);

  /// In-place inverse by Gauss-Jordan elimination with full pivoting.
  void inverse();
  /// The inverse through the configured backend; the host one here.
  void bcknd_inverse(int32_t bcknd);

  bool is_allocated() const { return allocated_; }
  double* x() { return allocated_ ? x_.data() : nullptr; }
  const double* x() const { return allocated_ ? x_.data() : nullptr; }
  double& x(int32_t i, int32_t j) { return x_[i + static_cast<std::size_t>(nrows_) * j]; }
  double x(int32_t i, int32_t j) const { return x_[i + static_cast<std::size_t>(nrows_) * j]; }
  const std::string& name() const { return name_; }
  void* x_d() const { return x_d_; }

 private:
  std::vector<double> x_;
  bool allocated_ = false;
  std::string name_;  // stored form: cut to 256 characters, no trailing blanks
  void* x_d_ = nullptr;
  int32_t nrows_ = 0;
  int32_t ncols_ = 0;
  int32_t n_ = 0;
};

}  // namespace vork
