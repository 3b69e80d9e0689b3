/*
 * Keeps the value storage, the size and the name in step through assignment and resizing. Changing
 * the size goes through a release that also blanks the name, so code that sets a name does it
 * after the storage is settled.
 */
#include "math/vector.hpp"

#include <algorithm>
#include <utility>

#include "common/names.hpp"
#include "device/device.hpp"
#include "math/math.hpp"

namespace vork {

vector_t& vector_t::operator=(vector_t&& o) noexcept {
  if (this != &o) {
    x_ = std::move(o.x_);
    name_ = std::move(o.name_);
    x_d_ = o.x_d_;
    n_ = o.n_;
    o.x_d_ = nullptr;
    // Moving empties the storage but leaves the source's size as it was; this resets it to 0.
    o.free();
  }
  return *this;
}

void vector_t::init(int32_t size, std::optional<std::string_view> name) {
  allocate(size);
  // Needed even when allocate returned early, since the old values are then still there.
  rzero(x_.data(), n_);
  if (name.has_value()) name_ = name_store(*name);
}

void vector_t::allocate(int32_t size) {
  if (size == n_) return;
  free();
  n_ = size;
  x_.resize(static_cast<std::size_t>(std::max(size, 0)));
}

void vector_t::free() {
  // The swap gives the memory back, whereas clear() would keep the capacity.
  std::vector<double>().swap(x_);
  n_ = 0;
  name_.clear();
}

void vector_t::copy_from(int32_t direction, bool sync) {
  if constexpr (VORK_BCKND_DEVICE == 1) device_memcpy(x_.data(), x_d_, n_, direction, sync);
}

vector_t& vector_t::operator=(const vector_t& w) {
  if (this == &w) return *this;
  allocate(w.n_);
  copy(x_.data(), w.x_.data(), n_);
  name_ = w.name_;
  return *this;
}

vector_t& vector_t::operator=(double s) {
  cfill(x_.data(), s, n_);
  return *this;
}

vector_t& vector_t::operator=(std::span<const double> a) {
  assign_array(a.data(), static_cast<int32_t>(a.size()));
  return *this;
}

void vector_t::assign_array(const double* a, int32_t count, int32_t stride) {
  if (count != n_) {
    // New storage is filled before the old is released: `a` may lie in it.
    std::vector<double> fresh(static_cast<std::size_t>(std::max(count, 0)));
    // Elements are read stride apart: count = 3 and stride = 2 take a[0], a[2] and a[4].
    for (int32_t i = 0; i < count; ++i) fresh[i] = a[static_cast<std::ptrdiff_t>(i) * stride];
    free();
    x_ = std::move(fresh);
    n_ = count;
    return;
  }
  for (int32_t i = 0; i < count; ++i) x_[i] = a[static_cast<std::ptrdiff_t>(i) * stride];
}

}  // namespace vork
