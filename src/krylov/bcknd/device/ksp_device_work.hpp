#pragma once
// Work storage shared by the device Krylov solvers. Every work vector is a host array that
// serves as the handle of its device memory: the operator, the preconditioner, the
// gather-scatter and the boundary conditions are given the host array and find the paired
// device memory in the address table, while the solvers' own kernels take the device address.
// Multi-vector histories are host arrays of n x m values mapped column by column; the column
// addresses sit in a packed host table, and a device copy of that table lets one kernel reach
// every column. Without a device backend the first mapping of a non-empty array stops
// ("Attempting to associate to a null device pointer for a non-empty array"); every release
// below is safe on storage that was never allocated, never mapped or only partly mapped.
#include <cstdint>

#include "common/aligned.hpp"

namespace vork {

class ax_t;
class bc_list_t;
class coef_t;
class field_t;
class gs_t;

/// a = n zeros (a count below 0 counts as 0).
void ksp_device_alloc(aligned_vector<double>& a, int64_t n);
/// Unmaps a from the device when a_d is set, then releases a.
void ksp_device_release(aligned_vector<double>& a, void*& a_d);
/// Maps the m columns of n values of a into tbl[0..m-1], each entry set to null first.
void ksp_device_map_columns(aligned_vector<double>& a, void** tbl, int32_t m, int32_t n);
/// Unmaps every column of a whose entry of tbl is set (columns of a.size() / m values),
/// clears the entries and releases a.
void ksp_device_release_columns(aligned_vector<double>& a, void** tbl, int32_t m);
/// Reserves a device table of m addresses in tbl_d and copies tbl into it, host to device,
/// without waiting.
void ksp_device_table_to_device(void*& tbl_d, void* const* tbl, int32_t m);
/// Destroys the event when it is set and clears it.
void ksp_device_event_release(void*& event);

/// The history slots of the fused solvers after an iteration: the previous slot becomes the
/// current one, and the next is the first after a flush, else the one after it.
inline void ksp_device_next_slot(int32_t& p_cur, int32_t& p_prev, bool flushed) {
  p_prev = p_cur;
  p_cur = flushed ? 0 : p_cur + 1;
}

/// w = A u on the handles w, u: Ax.compute with the mesh and space of x, the gather-scatter
/// sum recorded on `event` and waited on, then the boundary list (default time and strong
/// flag). Collective.
void ksp_device_apply(const ax_t& Ax, double* w, const double* u, const coef_t& coef,
                      const field_t& x, gs_t& gs_h, bc_list_t& blst, int32_t n, void* event);

}  // namespace vork
