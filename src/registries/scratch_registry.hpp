#pragma once
// A pool of temporary work objects: fields on one common dofmap, vectors, matrices, host and
// device arrays. A request hands out a reference and a slot index (from 0); the object goes
// back by that index and is handed out again to the next request that fits. The pool owns
// every object; references stay valid across growth until free(). Work fields are named
// "wrk" and the slot number counted from 1 with at least three digits (wrk001 for slot 0).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "registries/registry_entry.hpp"

namespace vork {

class scratch_registry_t {
 public:
  scratch_registry_t() = default;
  scratch_registry_t(const scratch_registry_t&) = delete;
  scratch_registry_t& operator=(const scratch_registry_t&) = delete;
  ~scratch_registry_t();

  /// free(), then `size` empty slots (10 by default), growth by `expansion_size` (10), and
  /// the dofmap of the work fields when given.
  void init(std::optional<int32_t> size = std::nullopt,
            std::optional<int32_t> expansion_size = std::nullopt, dofmap_t* dof = nullptr);
  /// Releases every object; stops with "scratch_registry::free: Cannot free scratch registry
  /// with in-use entries." while one is handed out.
  void free();
  /// Sets the dofmap of the work fields; the same one again is harmless, another one stops.
  void set_dofmap(dofmap_t& dof);

  // Requests: the lowest free slot that fits (any field; vectors, matrices and arrays of the
  // requested size), else a new object. New objects start at 0; reused ones are zeroed only
  // when `clear` is true. The slot index is written to `index`.
  field_t& request_field(int32_t& index, bool clear);
  vector_t& request_vector(int32_t& index, int32_t n, bool clear);
  matrix_t& request_matrix(int32_t& index, int32_t nrows, int32_t ncols, bool clear);
  host_array_t& request_host_array(int32_t& index, int32_t n, bool clear);
  device_array_t& request_device_array(int32_t& index, int32_t n, bool clear);

  // Returns; the typed forms check the slot's kind first.
  void relinquish_single(int32_t index);
  void relinquish_multiple(std::span<const int32_t> indices);
  void relinquish_field_single(int32_t index);
  void relinquish_field_multiple(std::span<const int32_t> indices);
  void relinquish_vector_single(int32_t index);
  void relinquish_vector_multiple(std::span<const int32_t> indices);
  void relinquish_matrix_single(int32_t index);
  void relinquish_matrix_multiple(std::span<const int32_t> indices);
  void relinquish_host_array_single(int32_t index);
  void relinquish_host_array_multiple(std::span<const int32_t> indices);
  void relinquish_device_array_single(int32_t index);
  void relinquish_device_array_multiple(std::span<const int32_t> indices);

  int32_t get_size() const { return static_cast<int32_t>(entries_.size()); }
  int32_t get_n_entries() const { return n_entries_; }
  int32_t get_n_inuse() const;
  bool get_inuse(int32_t index) const { return inuse_[index]; }
  int32_t get_expansion_size() const { return expansion_size_; }
  dofmap_t* dof() const { return dof_; }

 private:
  std::vector<registry_entry_t> entries_;
  std::vector<bool> inuse_;
  int32_t n_entries_ = 0;
  int32_t expansion_size_ = 10;
  dofmap_t* dof_ = nullptr;

  /// The slot a request takes: the lowest free one that `fits` or that is empty (then filled
  /// by `make`), else a new one at the end.
  template <class Fits, class Make>
  int32_t take(Fits fits, Make make, bool& fresh);
  void expand();
  void relinquish_typed(int32_t index, const char* type);
};

extern scratch_registry_t vork_scratch_registry;

}  // namespace vork
