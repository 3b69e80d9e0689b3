/*
 * Adds a flux taken from a hook-filled field to a right-hand side, in weak passes only. finalize
 * sizes `flux` to the mask; on the first weak pass after `updated` is cleared, refresh runs the
 * hook, gathers the masked values and sets the flag. The apply methods then read the compact
 * `flux` and not the field.
 */
#include "bc/field_neumann.hpp"

#include <string>

#include "bc/bcknd/device/device_neumann.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

void field_neumann_t::init(coef_t& c, json_file& json) {
  std::string name;
  json_get_string(json, "field_name", name);
  init_from_components(c, name);
}

void field_neumann_t::init_from_components(coef_t& c, std::string_view field_name) {
  init_base(c);
  // Set after init_base, so that a pass without an explicit choice counts as weak.
  strong = false;
  // The field only reads the numbering; coef keeps its dofmap read-only.
  field_bc.init_external_dof(const_cast<dofmap_t&>(*dof), field_name);
  field_list.init(1);
  field_list.assign_to_field(0, field_bc);
}

void field_neumann_t::finalize(std::optional<bool> only_facets) {
  // Absent and true are both accepted; only an explicit false stops. The area weights belong to
  // facet points, so other points would have none.
  if (only_facets.has_value() && !*only_facets)
    vork_error("For field_neumann_t, only_facets has to be true.");
  finalize_base(true);
  flux.init(msk[0]);
}

void field_neumann_t::free() {
  free_base();
  field_bc.free();
  field_list.free();
  flux.free();
  update = nullptr;
}

void field_neumann_t::gather_flux() {
  // The mask holds its count in entry 0 and point indices from entry 1, while flux starts at 0.
  if (msk[0] >= 1) masked_gather_copy_0(flux.x(), field_bc.x(), msk.data(), field_bc.size(), msk[0]);
}

void field_neumann_t::refresh(const time_state_t* time) {
  if (updated) return;
  if (update == nullptr) vork_error("field_neumann_t applied before its update hook was set");
  update(field_list, *this, time);
  // The gather has to follow the hook, or the passes would add the previous flux.
  gather_flux();
  updated = true;
}

void field_neumann_t::apply_scalar(double* x, int32_t, const time_state_t* time,
                                   std::optional<bool> s) {
  if (strong_pass(s)) return;
  refresh(time);
  const double* f = flux.x();
  // Entry m pairs with f[m - 1]: with a flux of 2 and an area weight of 0.5, the point gains 1.
  for (int32_t m = 1; m <= msk[0]; ++m) x[msk[m]] += f[m - 1] * entry_area(m);
}

void field_neumann_t::apply_scalar_dev(void* x_d, const time_state_t* time,
                                       std::optional<bool> s, void* strm) {
  if (strong_pass(s)) return;
  refresh(time);
  // The length passed counts entry 0 too: 4 masked points give 5.
  if (msk[0] >= 1)
    device_neumann_apply_scalar(msk_d, facet_d, x_d, flux.x_d(), coef->area_d, Xh->lx,
                                msk[0] + 1, strm);
}

void field_neumann_t::apply_vector(double*, double*, double*, int32_t, const time_state_t*,
                                   std::optional<bool>) {
  vork_error("field_neumann cannot apply vector BCs.");
}

void field_neumann_t::apply_vector_dev(void*, void*, void*, const time_state_t*,
                                       std::optional<bool>, void*) {
  vork_error("field_neumann cannot apply vector BCs.");
}

}  // namespace vork
