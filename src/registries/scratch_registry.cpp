/*
 * Lends out work objects and takes them back without destroying them. Each request passes take() a
 * test for a fitting object and a way to make one, then fetches the object from the chosen slot
 * and zeroes it if asked. entries_ and inuse_ run in parallel by slot index, and giving back only
 * clears the flag, so an object stays in its slot until free(). A dofmap must be set before the
 * first field request; the other kinds do not need one.
 */
#include "registries/scratch_registry.hpp"

#include <algorithm>

#include "common/utils_error.hpp"
#include "device/device_math.hpp"
#include "field/field_math.hpp"
#include "math/math.hpp"
#include "math/matrix_math.hpp"
#include "math/vector_math.hpp"

namespace vork {

scratch_registry_t vork_scratch_registry;

namespace {
// "wrk" and the slot number from 1, at least three digits, zero-filled.
std::string work_field_name(int32_t slot) {
  std::string digits = std::to_string(slot + 1);
  // Slot 41 gives wrk042, and slot 999 gives wrk1000 unpadded; the test also keeps the unsigned
  // difference from wrapping.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "wrk" + digits;
}
}  // namespace

// Destruction at process end must not stop the run for objects still handed out.
scratch_registry_t::~scratch_registry_t() {
  std::fill(inuse_.begin(), inuse_.end(), false);
  free();
}

void scratch_registry_t::init(std::optional<int32_t> size, std::optional<int32_t> expansion_size,
                              dofmap_t* dof) {
  free();
  // free() has just cleared dof_, so an init() without a dofmap leaves none, and set_dofmap() must
  // follow before fields are requested.
  if (dof != nullptr) dof_ = dof;
  const std::size_t n = static_cast<std::size_t>(std::max(size.value_or(10), 0));
  entries_.resize(n);
  inuse_.assign(n, false);
  expansion_size_ = expansion_size.value_or(10);
}

void scratch_registry_t::free() {
  if (std::find(inuse_.begin(), inuse_.end(), true) != inuse_.end()) {
    vork_error("scratch_registry::free: Cannot free scratch registry with in-use entries.");
  }
  std::vector<bool>().swap(inuse_);
  std::vector<registry_entry_t>().swap(entries_);
  dof_ = nullptr;
  n_entries_ = 0;
  expansion_size_ = 10;
}

void scratch_registry_t::set_dofmap(dofmap_t& dof) {
  if (dof_ == &dof) return;
  // Pooled fields were built on the current dofmap and are reused with no check of it, so another
  // one can be set only after free().
  if (dof_ != nullptr) {
    vork_error("scratch_registry::set_dofmap: Dofmap is already assigned to scratch registry.");
  }
  dof_ = &dof;
}

void scratch_registry_t::expand() {
  // An expansion size below 1 still gives one slot. Entries move; their objects do not.
  const std::size_t n = entries_.size() + static_cast<std::size_t>(std::max(expansion_size_, 1));
  entries_.reserve(n);
  entries_.resize(n);
  inuse_.resize(n, false);
}

// Slots are filled from the lowest up and emptied only by free(), so the made objects occupy slots
// 0 to n_entries_ - 1. An empty slot is therefore reached only after the free objects before it
// have failed to fit.
template <class Fits, class Make>
int32_t scratch_registry_t::take(Fits fits, Make make, bool& fresh) {
  const int32_t capacity = get_size();
  for (int32_t i = 0; i < capacity; ++i) {
    if (inuse_[i]) continue;
    registry_entry_t& e = entries_[i];
    if (!e.is_allocated()) {
      make(e, i);
      ++n_entries_;
      fresh = true;
    } else if (fits(e)) {
      fresh = false;
    } else {
      continue;
    }
    inuse_[i] = true;
    return i;
  }
  // Here each slot holds an object, so n_entries_ equals the old size and is the first slot that
  // expand() adds: with 10 full slots and a growth of 10, the request takes slot 10 of 20.
  const int32_t i = n_entries_;
  expand();
  ++n_entries_;
  inuse_[i] = true;
  make(entries_[i], i);
  fresh = true;
  return i;
}

field_t& scratch_registry_t::request_field(int32_t& index, bool clear) {
  if (dof_ == nullptr) {
    vork_error("scratch_registry::request_field: No dofmap assigned to scratch registry.");
  }
  bool fresh = false;
  index = take(
      [](const registry_entry_t& e) { return e.get_type() == "field"; },
      [this](registry_entry_t& e, int32_t i) { e.init_register_field(*dof_, work_field_name(i)); },
      fresh);
  field_t& f = entries_[index].get_field();
  if (clear && !fresh) field_rzero(f);
  return f;
}

vector_t& scratch_registry_t::request_vector(int32_t& index, int32_t n, bool clear) {
  bool fresh = false;
  index = take(
      [n](const registry_entry_t& e) {
        // The kind is tested first because get_vector() stops on an entry of another kind. The
        // size must match exactly: a free vector of 100 is not lent for a request of 50.
        return e.get_type() == "vector" && e.get_vector().size() == n;
      },
      [n](registry_entry_t& e, int32_t) { e.init_register_vector(n); }, fresh);
  vector_t& v = entries_[index].get_vector();
  if (clear && !fresh) vector_rzero(v);
  return v;
}

matrix_t& scratch_registry_t::request_matrix(int32_t& index, int32_t nrows, int32_t ncols,
                                             bool clear) {
  bool fresh = false;
  index = take(
      [nrows, ncols](const registry_entry_t& e) {
        // Both dimensions count, so a free 3 by 4 matrix does not serve a request for 4 by 3.
        return e.get_type() == "matrix" && e.get_matrix().nrows() == nrows &&
               e.get_matrix().ncols() == ncols;
      },
      [nrows, ncols](registry_entry_t& e, int32_t) { e.init_register_matrix(nrows, ncols); },
      fresh);
  matrix_t& m = entries_[index].get_matrix();
  if (clear && !fresh) matrix_rzero(m);
  return m;
}

host_array_t& scratch_registry_t::request_host_array(int32_t& index, int32_t n, bool clear) {
  bool fresh = false;
  index = take(
      [n](const registry_entry_t& e) {
        return e.get_type() == "host_array" && e.get_host_array().size() == n;
      },
      [n](registry_entry_t& e, int32_t) { e.init_register_host_array(n); }, fresh);
  host_array_t& a = entries_[index].get_host_array();
  if (clear && !fresh) rzero(a.x(), a.size());
  return a;
}

device_array_t& scratch_registry_t::request_device_array(int32_t& index, int32_t n, bool clear) {
  bool fresh = false;
  index = take(
      [n](const registry_entry_t& e) {
        return e.get_type() == "device_array" && e.get_device_array().size() == n;
      },
      [n](registry_entry_t& e, int32_t) { e.init_register_device_array(n); }, fresh);
  device_array_t& a = entries_[index].get_device_array();
  if (clear && !fresh) device_rzero(a.x_d(), a.size());
  return a;
}

int32_t scratch_registry_t::get_n_inuse() const {
  return static_cast<int32_t>(std::count(inuse_.begin(), inuse_.end(), true));
}

// An index is to be given back once per request: after the slot has been lent again, a second
// return would free it while the new user still holds the object.
void scratch_registry_t::relinquish_single(int32_t index) { inuse_[index] = false; }

void scratch_registry_t::relinquish_multiple(std::span<const int32_t> indices) {
  for (int32_t i : indices) inuse_[i] = false;
}

void scratch_registry_t::relinquish_typed(int32_t index, const char* type) {
  // The kind is checked before the flag changes, so a mismatch leaves the slot in use. An empty
  // slot has an empty kind and stops here too.
  if (entries_[index].get_type() != type) {
    vork_error(std::string("scratch_registry::relinquish_") + type +
               "_single: Register entry is not a " + type + ".");
  }
  inuse_[index] = false;
}

void scratch_registry_t::relinquish_field_single(int32_t index) {
  relinquish_typed(index, "field");
}
void scratch_registry_t::relinquish_field_multiple(std::span<const int32_t> indices) {
  // Slots are returned one by one, so a wrong kind in third place stops with the first two already
  // returned.
  for (int32_t i : indices) relinquish_typed(i, "field");
}
void scratch_registry_t::relinquish_vector_single(int32_t index) {
  relinquish_typed(index, "vector");
}
void scratch_registry_t::relinquish_vector_multiple(std::span<const int32_t> indices) {
  for (int32_t i : indices) relinquish_typed(i, "vector");
}
void scratch_registry_t::relinquish_matrix_single(int32_t index) {
  relinquish_typed(index, "matrix");
}
void scratch_registry_t::relinquish_matrix_multiple(std::span<const int32_t> indices) {
  for (int32_t i : indices) relinquish_typed(i, "matrix");
}
void scratch_registry_t::relinquish_host_array_single(int32_t index) {
  relinquish_typed(index, "host_array");
}
void scratch_registry_t::relinquish_host_array_multiple(std::span<const int32_t> indices) {
  for (int32_t i : indices) relinquish_typed(i, "host_array");
}
void scratch_registry_t::relinquish_device_array_single(int32_t index) {
  relinquish_typed(index, "device_array");
}
void scratch_registry_t::relinquish_device_array_multiple(std::span<const int32_t> indices) {
  for (int32_t i : indices) relinquish_typed(i, "device_array");
}

}  // namespace vork
