/*
 * Imposes a velocity condition whose values a hook writes into three scalar parts, one per
 * component. init_from_components builds the parts and the list that exposes their fields,
 * finalize hands the marked facets on to them, and a strong pass goes through refresh before it
 * copies the masked values out. The `updated` flag is shared by the host and device passes, so the
 * hook runs once for both until the flag is cleared.
 */
#include "bc/field_dirichlet_vector.hpp"

#include "common/utils_error.hpp"
#include "device/device_math.hpp"
#include "math/math.hpp"

namespace vork {

void field_dirichlet_vector_t::init(coef_t& c, json_file&) { init_from_components(c); }

void field_dirichlet_vector_t::init_from_components(coef_t& c) {
  init_base(c);
  bc_u.init_from_components(c, "u");
  bc_v.init_from_components(c, "v");
  bc_w.init_from_components(c, "w");
  field_list.init(3);
  // The list is tied to the parts' own fields, so what the hook writes through it is what the
  // apply methods copy.
  field_list.assign_to_field(0, bc_u.field_bc);
  field_list.assign_to_field(1, bc_v.field_bc);
  field_list.assign_to_field(2, bc_w.field_bc);
}

void field_dirichlet_vector_t::finalize(std::optional<bool> only_facets) {
  const bool only = only_facets.value_or(false);
  finalize_base(only);
  // The parts need the marked facets before their own finalize. Given the same facets and the same
  // `only`, their masks agree with msk, which the apply methods rely on.
  for (field_dirichlet_t* part : {&bc_u, &bc_v, &bc_w}) part->mark_facets(marked_facet);
  for (field_dirichlet_t* part : {&bc_u, &bc_v, &bc_w}) part->finalize(only);
}

void field_dirichlet_vector_t::free() {
  free_base();
  bc_u.free();
  bc_v.free();
  bc_w.free();
  field_list.free();
  update = nullptr;
}

void field_dirichlet_vector_t::refresh(const time_state_t* time) {
  if (updated) return;
  if (update == nullptr)
    vork_error("field_dirichlet_vector_t applied before its update hook was set");
  update(field_list, bc_u, time);
  // Set only after the hook has returned, so further passes reuse the stored values.
  updated = true;
}

void field_dirichlet_vector_t::apply_vector(double* x, double* y, double* z, int32_t n,
                                            const time_state_t* time, std::optional<bool> s) {
  if (!strong_pass(s)) return;
  refresh(time);
  masked_copy_0(x, bc_u.field_bc.x(), msk.data(), n, msk[0]);
  masked_copy_0(y, bc_v.field_bc.x(), msk.data(), n, msk[0]);
  masked_copy_0(z, bc_w.field_bc.x(), msk.data(), n, msk[0]);
}

void field_dirichlet_vector_t::apply_vector_dev(void* x_d, void* y_d, void* z_d,
                                                const time_state_t* time, std::optional<bool> s,
                                                void* strm) {
  if (!strong_pass(s)) return;
  refresh(time);
  // Tested after refresh, so the hook also runs on a rank without masked points.
  if (msk[0] < 1) return;
  void* out[3] = {x_d, y_d, z_d};
  const field_dirichlet_t* parts[3] = {&bc_u, &bc_v, &bc_w};
  for (int c = 0; c < 3; ++c)
    device_masked_copy_0(out[c], parts[c]->field_bc.x_d(), parts[c]->msk_d,
                         parts[c]->field_bc.size(), msk[0], strm);
}

void field_dirichlet_vector_t::apply_scalar(double*, int32_t, const time_state_t*,
                                            std::optional<bool>) {
  vork_error("field_dirichlet_vector cannot apply scalar BCs. Use field_dirichlet instead!");
}

void field_dirichlet_vector_t::apply_scalar_dev(void*, const time_state_t*, std::optional<bool>,
                                                void*) {
  vork_error("field_dirichlet_vector cannot apply scalar BCs. Use field_dirichlet instead!");
}

}  // namespace vork
