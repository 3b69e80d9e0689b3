/*
 * Imposes a wall velocity: zero through the base class, or the mesh velocity from the registry
 * when `moving` is set. init reads the flag and looks up the mesh-velocity fields, and the vector
 * passes choose between the two behaviours on each call. Scalar passes are inherited unchanged.
 */
#include "bc/no_slip.hpp"

#include "common/utils_error.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "registries/registry.hpp"

namespace vork {

void no_slip_t::init(coef_t& c, json_file& json) {
  zero_dirichlet_t::init(c, json);
  json_get_or_default_logical(json, "moving", moving, false);
  // Only "wm_x" is tested, so the three fields are expected to be registered together. They are
  // picked up even when `moving` is false, but the passes then do not use them.
  if (vork_registry.field_exists("wm_x")) {
    wm_x = &vork_registry.get_field_by_name("wm_x");
    wm_y = &vork_registry.get_field_by_name("wm_y");
    wm_z = &vork_registry.get_field_by_name("wm_z");
  }
  // Stopping here lets the moving branches below use the pointers without a test of their own.
  if (moving && (wm_x == nullptr || wm_y == nullptr || wm_z == nullptr))
    vork_error(
        "Velocity BC 'no_slip' with moving: true is found, but ALE is not activated in case "
        "file.");
}

void no_slip_t::free() {
  zero_dirichlet_t::free();
  // The fields belong to the registry, so the pointers are dropped and not freed.
  wm_x = nullptr;
  wm_y = nullptr;
  wm_z = nullptr;
}

void no_slip_t::apply_vector(double* x, double* y, double* z, int32_t n, const time_state_t* time,
                             std::optional<bool> s) {
  if (!moving) {
    zero_dirichlet_t::apply_vector(x, y, z, n, time, s);
    return;
  }
  // The moving branch bypasses the base class and so has to turn weak passes away itself.
  if (!strong_pass(s)) return;
  // The fields are read again in each strong pass, so the wall follows the mesh velocity with no
  // `updated` flag.
  masked_copy_0(x, wm_x->x(), msk.data(), n, msk[0]);
  masked_copy_0(y, wm_y->x(), msk.data(), n, msk[0]);
  masked_copy_0(z, wm_z->x(), msk.data(), n, msk[0]);
}

void no_slip_t::apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time,
                                 std::optional<bool> s, void* strm) {
  if (!moving) {
    zero_dirichlet_t::apply_vector_dev(x_d, y_d, z_d, time, s, strm);
    return;
  }
  if (!strong_pass(s)) return;
  // One size serves all three copies, as the fields share a numbering.
  const int32_t n = wm_x->size();
  device_masked_copy_0(x_d, wm_x->x_d(), msk_d, n, msk[0], strm);
  device_masked_copy_0(y_d, wm_y->x_d(), msk_d, n, msk[0], strm);
  device_masked_copy_0(z_d, wm_z->x_d(), msk_d, n, msk[0], strm);
}

}  // namespace vork
