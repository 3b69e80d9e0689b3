/*
 * Manages the storage of a dense matrix and inverts it in place. The values, the sizes, the name
 * and the allocated flag change together: allocate() starts from free(), init() builds on
 * allocate(), and both assignments carry the whole set over. The inversion works directly on the
 * stored values, so the original matrix is gone afterwards, and also partly overwritten when a
 * later pivot is rejected.
 */
#include "math/matrix.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/names.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "math/math.hpp"

namespace vork {

matrix_t& matrix_t::operator=(matrix_t&& o) noexcept {
  if (this != &o) {
    x_ = std::move(o.x_);
    allocated_ = o.allocated_;
    name_ = std::move(o.name_);
    x_d_ = o.x_d_;
    nrows_ = o.nrows_;
    ncols_ = o.ncols_;
    n_ = o.n_;
    // free() leaves the device address alone, so it is cleared here; otherwise both matrices would
    // hold the same one.
    o.x_d_ = nullptr;
    o.free();
  }
  return *this;
}

void matrix_t::init(int32_t nrows, int32_t ncols, std::optional<std::string_view> name) {
  // This also blanks the old name, which is why the new one is stored only afterwards.
  allocate(nrows, ncols);
  rzero(x_.data(), n_);
  if (name.has_value()) name_ = name_store(*name);
}

void matrix_t::allocate(int32_t nrows, int32_t ncols) {
  free();
  nrows_ = nrows;
  ncols_ = ncols;
  n_ = nrows * ncols;
  // A matrix with no entries still counts as allocated.
  x_.resize(static_cast<std::size_t>(std::max(n_, 0)));
  allocated_ = true;
}

void matrix_t::free() {
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<double>().swap(x_);
  allocated_ = false;
  nrows_ = ncols_ = n_ = 0;
  name_.clear();
}

void matrix_t::copy_from(int32_t direction, bool sync) {
  // This is not a template, so the call must compile even when the condition is false.
  if constexpr (VORK_BCKND_DEVICE == 1) device_memcpy(x(), x_d_, n_, direction, sync);
}

matrix_t& matrix_t::operator=(const matrix_t& w) {
  if (this == &w) return *this;  // freeing first would lose the values
  if (allocated_) free();
  nrows_ = w.nrows_;
  ncols_ = w.ncols_;
  n_ = w.n_;
  x_ = w.x_;
  // A source without values leaves none here either.
  allocated_ = w.allocated_;
  name_ = w.name_;
  return *this;
}

matrix_t& matrix_t::operator=(double s) {
  if (!allocated_) vork_error("matrix not allocated");
  cfill(x_.data(), s, n_);
  return *this;
}

void matrix_t::bcknd_inverse(int32_t /*bcknd*/) { inverse(); }

void matrix_t::inverse() {
  if (ncols_ != nrows_) vork_error("Fatal error: trying to invert m matrix that is not square");
  const int32_t N = nrows_;
  // ipiv marks columns already used as pivots; indr and indc record the pivot row and column of
  // each step for the final reordering.
  std::vector<int32_t> ipiv(N, 0), indr(N), indc(N);
  std::vector<double> d(N);
  auto a = [&](int32_t i, int32_t j) -> double& { return x(i, j); };
  auto swap_rows = [&](int32_t r1, int32_t r2) {
    for (int32_t l = 0; l < N; ++l) std::swap(a(r1, l), a(r2, l));
  };

  for (int32_t i = 0; i < N; ++i) {
    // Full pivot search; on equal magnitude the later candidate wins.
    double big = 0.0;
    // -1 survives the search only if no comparison succeeds, since even a zero entry passes >= 0.
    int32_t irow = -1, icol = -1;
    for (int32_t j = 0; j < N; ++j) {
      if (ipiv[j] == 1) continue;
      for (int32_t k = 0; k < N; ++k) {
        if (ipiv[k] == 0) {
          if (std::fabs(a(j, k)) >= big) {
            big = std::fabs(a(j, k));
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          // A column chosen twice: the matrix is singular or holds NaNs.
          vork_error("matrix_inverse error: small Gauss Jordan Piv");
        }
      }
    }
    // No candidate at all: every remaining entry is NaN.
    if (icol < 0) vork_error("matrix_inverse error: small Gauss Jordan Piv");
    ++ipiv[icol];
    // Brings the pivot onto the diagonal, where the steps below expect it.
    if (irow != icol) swap_rows(irow, icol);
    indr[i] = irow;
    indc[i] = icol;
    // The limit is absolute, not relative to the size of the entries.
    if (std::fabs(a(icol, icol)) < 1e-9) vork_error("matrix_inverse error: small Gauss Jordan Piv");

    const double pinv = 1.0 / a(icol, icol);
    // Putting 1 here before scaling leaves 1/pivot in this place, so the inverse grows inside the
    // same array.
    a(icol, icol) = 1.0;
    for (int32_t l = 0; l < N; ++l) a(icol, l) = a(icol, l) * pinv;

    // Eliminate with the pivot row moved to the top.
    swap_rows(icol, 0);
    // With the pivot row at 0, the rows to eliminate are simply 1 to N-1. Their factors must be
    // saved in d before the column is zeroed, because the update needs them.
    for (int32_t r = 1; r < N; ++r) {
      d[r] = a(r, icol);
      a(r, icol) = 0.0;
    }
    for (int32_t l = 0; l < N; ++l)
      for (int32_t r = 1; r < N; ++r) a(r, l) = a(r, l) - a(0, l) * d[r];
    swap_rows(icol, 0);
  }

  // Undo the column interchanges, last step first.
  for (int32_t l = N - 1; l >= 0; --l) {
    // For rows (0, 2) and (4, 0) the first pivot is 4 at row 1, column 0. Elimination ends with
    // (0.25, 0) and (0, 0.5); swapping columns 1 and 0 gives the inverse (0, 0.25) and (0.5, 0).
    if (indr[l] != indc[l])
      for (int32_t k = 0; k < N; ++k) std::swap(a(k, indr[l]), a(k, indc[l]));
  }
}

}  // namespace vork
