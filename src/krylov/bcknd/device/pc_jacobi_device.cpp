/*
 * Builds the diagonal element by element, sums it over shared points and stores the reciprocal, so
 * that solve is one pointwise product. init sets up the references and the mapping that update
 * works on, and update has to run again when the coefficients change.
 */
#include "krylov/bcknd/device/pc_jacobi_device.hpp"

#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"
#include "gs/gather_scatter.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

void device_jacobi_update_diag(void*, const coef_t&, int32_t, int32_t nelv) {
  if (nelv > 0) vork_error("No device backend configured");
}

void device_jacobi_t::init(coef_t& c, dofmap_t& dm, gs_t& gs) {
  // Comes first because it clears the references set next.
  free();
  gs_h = &gs;
  dof = &dm;
  coef = &c;
  d.assign(dm.size(), 0.0);
  allocated_ = true;
  device_map(d.data(), d_d, dm.size());
  device_event_create(gs_event, 2);
  update();
}

void device_jacobi_t::update() {
  device_jacobi_update_diag(d_d, *coef, dof->Xh->lx, dof->msh->nelv);
  const int32_t k = coef->dof->size();
  device_col2(d_d, coef->h1_d, k);
  if (coef->ifh2) device_addcol3(d_d, coef->h2_d, coef->B_d, k);
  const int32_t n = dof->size();
  // The sum has to finish before the inversion: entries 1 and 3 of a shared point must give 1 / 4,
  // not 1 + 1 / 3.
  gs_h->op_r4(d.data(), n, GS_OP_ADD, gs_event);
  device_event_sync(gs_event);
  device_invcol1(d_d, n);
}

void device_jacobi_t::solve(double* z, const double* r, int32_t n) {
  void* z_d = device_get_ptr(z);
  void* r_d = device_get_ptr(r);
  device_col3(z_d, r_d, d_d, n);
}

void device_jacobi_t::free() {
  if (allocated_) {
    if (d_d) device_unmap(d.data(), d_d);
    aligned_vector<double>().swap(d);
    allocated_ = false;
  }
  if (gs_event) {
    device_event_destroy(gs_event);
    gs_event = nullptr;
  }
  dof = nullptr;
  gs_h = nullptr;
  coef = nullptr;
}

}  // namespace vork
