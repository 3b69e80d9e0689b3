/*
 * Turns host array pointers into device addresses and, when coef.ifh2 is set, accumulates the mass
 * term into the results there. Each operator first returns early on a rank without points, then
 * looks up its arrays, and the two in ax_helm_device_t finish in add_mass.
 */
#include "math/bcknd/device/ax_helm_device.hpp"

#include <cstdint>

#include "device/device.hpp"
#include "device/device_math.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

int64_t points(const mesh_t& msh, const space_t& Xh) {
  // The cast comes first so the whole product is 64-bit: 8 x 8 x 8 points on 5,000,000 elements
  // give 2,560,000,000, beyond a signed 32-bit integer.
  return static_cast<int64_t>(Xh.lx) * Xh.ly * Xh.lz * msh.nelv;
}

// The h2-weighted mass term, w_d += h2 B u_d.
void add_mass(void* w_d, void* u_d, const coef_t& coef) {
  // The length comes from coef.dof, while the callers' early return uses msh and Xh, so all three
  // must describe the same field.
  if (coef.ifh2) device_addcol4(w_d, coef.h2_d, coef.B_d, u_d, coef.dof->size());
}

}  // namespace

void ax_helm_device_t::compute(double* w, const double* u, const coef_t& coef,
                               const mesh_t& msh, const space_t& Xh) const {
  if (points(msh, Xh) < 1) return;
  void* u_d = device_get_ptr(u);
  void* w_d = device_get_ptr(w);
  // The stiffness kernel belongs to a device backend.
  add_mass(w_d, u_d, coef);
}

void ax_helm_device_t::compute_vector(double* au, double* av, double* aw, const double* u,
                                      const double* v, const double* w, const coef_t& coef,
                                      const mesh_t& msh, const space_t& Xh) const {
  if (points(msh, Xh) < 1) return;
  void* u_d = device_get_ptr(u);
  void* v_d = device_get_ptr(v);
  void* w_d = device_get_ptr(w);
  void* au_d = device_get_ptr(au);
  void* av_d = device_get_ptr(av);
  void* aw_d = device_get_ptr(aw);
  // All six lookups precede the first update, so an array without a device copy is reported before
  // any component changes.
  add_mass(au_d, u_d, coef);
  add_mass(av_d, v_d, coef);
  add_mass(aw_d, w_d, coef);
}

void ax_helm_full_device_t::compute_vector(double* au, double* av, double* aw, const double* u,
                                           const double* v, const double* w, const coef_t&,
                                           const mesh_t& msh, const space_t& Xh) const {
  if (points(msh, Xh) < 1) return;
  // The casts give the braced list one element type, which its deduction requires.
  for (const double* a : {u, v, w, static_cast<const double*>(au),
                          static_cast<const double*>(av), static_cast<const double*>(aw)})
    (void)device_get_ptr(a);
  // The full-stress kernel belongs to a device backend.
}

}  // namespace vork
