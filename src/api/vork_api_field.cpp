// The C interface's field and discretisation accessors: addresses of the framework's own
// arrays, nothing copied. Registry names are looked up again on every call.
#include "api/vork_api.hpp"

#include <vector>

#include "common/utils_error.hpp"

#include "field/field.hpp"
#include "fluid/fluid_scheme_base.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

// Each entry of slots is the address of a caller's pointer, and the loop stores an array address
// through it. Neither lx nor an entry is tested for null, so the caller must supply all eleven.
void vork_api_wrap_space(space_t& space, int* lx, double** slots[10]) {
  *lx = space.lx;
  // This order must match the slots tables of vork_field_space and vork_case_fluid_space. Only
  // position pairs them: entry 4 is weight_x here and wx there, and a swap would still compile
  // since all entries share one type.
  std::vector<double>* arrays[10] = {&space.points,   &space.inv_spacing_x, &space.inv_spacing_y,
                                     &space.inv_spacing_z, &space.weight_x, &space.weight_y,
                                     &space.weight_z, &space.deriv_x,       &space.deriv_y,
                                     &space.deriv_z};
  for (int i = 0; i < 10; ++i) *slots[i] = arrays[i]->data();
}

// The four arrays are parallel: the same index in each refers to the same local point.
void vork_api_wrap_dofmap(dofmap_t& dofmap, int64_t** ids, double** x, double** y,
                          double** z) {
  *ids = dofmap.global_id.data();
  *x = dofmap.x.data();
  *y = dofmap.y.data();
  *z = dofmap.z.data();
}

namespace {

field_t& registered_field(const char* name) {
  // The name is trimmed first, so "u  " finds the field registered as "u".
  return vork_registry.get_field_by_name(vork_api_name(name));
}

// A record that was only allocated has no fluid to describe.
fluid_scheme_base_t& case_fluid(vork_case** handle) {
  // A null handle or slot stops in vork_api_case, so the fluid test below works on an existing
  // record.
  vork_case& c = vork_api_case(handle);
  if (!c.fluid) vork_error("The Vork case has no fluid scheme");
  return *c.fluid;
}

}  // namespace

}  // namespace vork

extern "C" {

double* vork_field(const char* name) { return vork::registered_field(name).x(); }

// The result is lx, the points per direction: polynomial degree 7 gives 8.
int vork_field_order(const char* name) { return vork::registered_field(name).Xh()->lx; }

int vork_field_nelements(const char* name) {
  return vork::registered_field(name).msh()->nelv;
}

// The count covers whole elements, with shared points repeated: 10 elements of 8 x 8 x 8 points
// give 5120.
int vork_field_size(const char* name) { return vork::registered_field(name).dof()->size(); }

void vork_field_dofmap(const char* name, int64_t** dof_ids, double** x, double** y,
                       double** z) {
  vork::vork_api_wrap_dofmap(*vork::registered_field(name).dof(), dof_ids, x, y, z);
}

void vork_field_space(const char* name, int* lx, double** zg, double** dr_inv,
                      double** ds_inv, double** dt_inv, double** wx, double** wy, double** wz,
                      double** dx, double** dy, double** dz) {
  double** slots[10] = {zg, dr_inv, ds_inv, dt_inv, wx, wy, wz, dx, dy, dz};
  vork::vork_api_wrap_space(*vork::registered_field(name).Xh(), lx, slots);
}

void vork_case_fluid_dofmap(vork_case** handle, int64_t** dof_ids, double** x, double** y,
                            double** z, int* size) {
  // The fluid is resolved before any output is written, so a stop on a bad handle leaves the
  // caller's pointers as they were.
  vork::dofmap_t& dofmap = vork::case_fluid(handle).dofmap;
  vork::vork_api_wrap_dofmap(dofmap, dof_ids, x, y, z);
  *size = dofmap.size();
}

void vork_case_fluid_space(vork_case** handle, int* lx, double** zg, double** dr_inv,
                           double** ds_inv, double** dt_inv, double** wx, double** wy,
                           double** wz, double** dx, double** dy, double** dz) {
  double** slots[10] = {zg, dr_inv, ds_inv, dt_inv, wx, wy, wz, dx, dy, dz};
  // The velocity space goes through the same helper as a registered field's space, so both calls
  // hand out their arrays in the same order.
  vork::vork_api_wrap_space(vork::case_fluid(handle).space, lx, slots);
}

void vork_case_fluid_coef(vork_case** handle, double** G11, double** G22, double** G33,
                          double** G12, double** G13, double** G23, double** mult,
                          double** dxdr, double** dydr, double** dzdr, double** dxds,
                          double** dyds, double** dzds, double** dxdt, double** dydt,
                          double** dzdt, double** drdx, double** drdy, double** drdz,
                          double** dsdx, double** dsdy, double** dsdz, double** dtdx,
                          double** dtdy, double** dtdz, double** jac, double** B,
                          double** area, double** nx, double** ny, double** nz) {
  vork::coef_t& c = vork::case_fluid(handle).coef;
  // Pairs by position with the arrays table below, so a factor added or moved in one must be
  // changed in the other and in the loop bound. The last four entries, from area on, are per facet
  // point and have a different length from the rest.
  double** slots[31] = {G11,  G22,  G33,  G12,  G13,  G23,  mult, dxdr, dydr, dzdr, dxds,
                        dyds, dzds, dxdt, dydt, dzdt, drdx, drdy, drdz, dsdx, dsdy, dsdz,
                        dtdx, dtdy, dtdz, jac,  B,    area, nx,   ny,   nz};
  vork::aligned_vector<double>* arrays[31] = {
      &c.G11,  &c.G22,  &c.G33,  &c.G12,  &c.G13,  &c.G23,  &c.mult, &c.dxdr,
      &c.dydr, &c.dzdr, &c.dxds, &c.dyds, &c.dzds, &c.dxdt, &c.dydt, &c.dzdt,
      &c.drdx, &c.drdy, &c.drdz, &c.dsdx, &c.dsdy, &c.dsdz, &c.dtdx, &c.dtdy,
      &c.dtdz, &c.jac,  &c.B,    &c.area, &c.nx,   &c.ny,   &c.nz};
  // data() is read at the time of the call, so an address handed out earlier does not follow a
  // vector that is later reallocated.
  for (int i = 0; i < 31; ++i) *slots[i] = arrays[i]->data();
}

}  // extern "C"
