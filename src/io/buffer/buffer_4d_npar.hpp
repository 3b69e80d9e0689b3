#pragma once
// A rank's block of a five-dimensional distributed array (element, a, b, c, parameter): npar
// four-dimensional blocks of the buffer_4d_t layout one after the other, the parameter
// slowest. The k-th fill (or copy) after the most recent init of any instance uses slot k
// (from 1); calls beyond npar are ignored. The slot counter is shared by every instance.
#include <array>
#include <cstdint>

#include "io/buffer/buffer.hpp"

namespace vork {

namespace buffer_4d_npar {
/// Parameter slots, set by every init.
extern int32_t npar;
/// Fill and copy calls since the last init of any instance.
extern int32_t nthpar;
}  // namespace buffer_4d_npar

class buffer_4d_npar_t : public buffer_t {
 public:
  /// Restarts the shared counter (nthpar = 0, npar = k), sets the precision, allocates
  /// nelv*lx*ly*lz*npar values of it (not cleared; the other precision's array stays),
  /// global_shape = (glb_nelv, lx, ly, lz, npar), local_start = (offset_el, 0, 0, 0, 0),
  /// local_count = (nelv, lx, ly, lz, npar).
  void init(bool precision, int32_t k, int32_t glb_nelv, int32_t offset_el, int32_t nelv,
            int32_t lx, int32_t ly, int32_t lz) override;
  /// Counts the call; within npar calls the field array x goes into slot nthpar as by
  /// buffer_4d_t. n is not used.
  void fill(const double* x, int32_t n) override;
  /// Counts the call (the same counter as fill); within npar calls v receives slot nthpar in
  /// the field layout.
  void copy(vector_t& v) override;

  std::array<int64_t, 5> global_shape{};
  std::array<int64_t, 5> local_start{};
  std::array<int64_t, 5> local_count{};
  buffer_values_t<double> values_double;
  buffer_values_t<float> values_single;

 private:
  // The next slot (from 0) to use, or -1 when the call is beyond npar.
  static int64_t next_slot();
  int64_t slot_size() const { return local_count[0] * local_count[1] * local_count[2] * local_count[3]; }
  std::array<int64_t, 4> block() const {
    return {local_count[0], local_count[1], local_count[2], local_count[3]};
  }
};

}  // namespace vork
