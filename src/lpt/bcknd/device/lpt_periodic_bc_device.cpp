#include "lpt/bcknd/device/lpt_periodic_bc_device.hpp"

#include "common/utils_error.hpp"
#include "math/vector.hpp"

namespace vork {

namespace {
[[noreturn]] void no_wrap() { vork_error("LPT periodic BC device wrapping requires CUDA or HIP"); }
}  // namespace

void lpt_periodic_bc_wrap_translational_device(void*, void*, void*, int32_t n,
                                               int32_t has_translational, int32_t,
                                               const lpt_translational_slots_t&, void*) {
  // The test for work comes before the error, so a rank that holds no particles can make the call.
  if (n < 1 || has_translational < 1) return;
  no_wrap();
}

void lpt_periodic_bc_wrap_rotational_device(void*, void*, void*, int32_t n, double, double,
                                            double, bool, const lpt_rotated_vectors_t& vectors,
                                            void*) {
  if (n < 1) return;
  // The kernel would take the device copies of the vectors present.
  std::array<void*, 15> vec_d{};
  // Absent vectors leave a null address at their position, which keeps the fixed order of the
  // list.
  for (std::size_t k = 0; k < vectors.size(); ++k)
    if (vectors[k] != nullptr) vec_d[k] = vectors[k]->x_d();
  (void)vec_d;
  no_wrap();
}

}  // namespace vork
