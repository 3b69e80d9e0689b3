/*
 * Ties host work arrays to their device memory for the solvers and runs their shared operator
 * step. Storage is allocated before it is mapped and unmapped before it is released, because the
 * pairing is made through the host address. A column table goes to the device only once its
 * entries are set.
 */
#include "krylov/bcknd/device/ksp_device_work.hpp"

#include <algorithm>

#include "bc/bc_list.hpp"
#include "device/device.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/ax.hpp"

namespace vork {

void ksp_device_alloc(aligned_vector<double>& a, int64_t n) {
  a.assign(static_cast<std::size_t>(std::max<int64_t>(n, 0)), 0.0);
}

void ksp_device_release(aligned_vector<double>& a, void*& a_d) {
  if (a_d != nullptr) device_unmap(a.data(), a_d);
  aligned_vector<double>().swap(a);
}

void ksp_device_map_columns(aligned_vector<double>& a, void** tbl, int32_t m, int32_t n) {
  for (int32_t j = 0; j < m; ++j) {
    tbl[j] = nullptr;
    device_map(a.data() + static_cast<std::size_t>(j) * std::max(n, 0), tbl[j], n);
  }
}

void ksp_device_release_columns(aligned_vector<double>& a, void** tbl, int32_t m) {
  // Recovers the column length from the array itself: 330 values in 11 columns give 30 each. The
  // test keeps m = 0 from dividing by zero.
  const std::size_t n = m > 0 ? a.size() / static_cast<std::size_t>(m) : 0;
  for (int32_t j = 0; j < m; ++j) {
    if (tbl[j] != nullptr) device_unmap(a.data() + static_cast<std::size_t>(j) * n, tbl[j]);
    tbl[j] = nullptr;
  }
  aligned_vector<double>().swap(a);
}

void ksp_device_table_to_device(void*& tbl_d, void* const* tbl, int32_t m) {
  const int64_t bytes = static_cast<int64_t>(m) * static_cast<int64_t>(sizeof(void*));
  device_alloc(tbl_d, bytes);
  device_memcpy_cptr(const_cast<void**>(tbl), tbl_d, bytes, HOST_TO_DEVICE, false);
}

void ksp_device_event_release(void*& event) {
  if (event == nullptr) return;
  device_event_destroy(event);
  event = nullptr;
}

void ksp_device_apply(const ax_t& Ax, double* w, const double* u, const coef_t& coef,
                      const field_t& x, gs_t& gs_h, bc_list_t& blst, int32_t n, void* event) {
  Ax.compute(w, u, coef, *x.msh(), *x.Xh());
  gs_h.op_vector(w, n, GS_OP_ADD, event);
  device_event_sync(event);
  // Runs after the wait and last of all, because a later gather-scatter sum would add into the
  // values the boundary conditions have set.
  blst.apply_scalar_array(w, n);
}

}  // namespace vork
