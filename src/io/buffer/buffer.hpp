#pragma once
// Base of the output buffers that stage field values, element by element, in the precision
// chosen for a file before a parallel writer takes them. The extensions hold the storage and
// replace init, fill and copy; on an object of the base type those accept every call and
// change nothing.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vork {

class vector_t;

class buffer_t {
 public:
  buffer_t() = default;
  buffer_t(const buffer_t&) = default;
  buffer_t& operator=(const buffer_t&) = default;
  virtual ~buffer_t() = default;

  /// True: values held as 8-byte reals; false: as 4-byte reals.
  virtual void set_precision(bool precision);
  /// Sets the buffer up for the data described by the sizes (for the one-dimensional buffer:
  /// components, global element count, element offset, local element count, lx, ly, lz).
  virtual void init(bool precision, int32_t gdim, int32_t glb_nelv, int32_t offset_el,
                    int32_t nelv, int32_t lx, int32_t ly, int32_t lz);
  /// Takes n values into the buffer's precision.
  virtual void fill(const double* values, int32_t n);
  /// Widens the buffered values back into x.
  virtual void copy(vector_t& x);

  /// False until set_precision is first called.
  bool dp_precision() const { return dp_precision_; }

 private:
  bool dp_precision_ = false;
};

/// One value array of an extension: `size` values of T, not cleared when allocated.
template <class T>
struct buffer_values_t {
  std::unique_ptr<T[]> data;
  int64_t size = 0;
  /// Releases the array held, then allocates n values.
  void allocate(int64_t n) {
    data.reset();
    size = 0;
    data.reset(new T[static_cast<std::size_t>(n > 0 ? n : 0)]);
    size = n > 0 ? n : 0;
  }
  bool allocated() const { return data != nullptr; }
};

}  // namespace vork
