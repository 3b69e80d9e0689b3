/*
 * Turns marked facets into per-component zero conditions by measuring how far each facet's normal
 * lies from the coordinate axes. Both finalize methods classify facets through aligned, which
 * thresholds the result of get_normal_axis, and then mark and finalize bc_x, bc_y and bc_z.
 * Applying the condition afterwards only uses those masks, so the geometry is not examined again
 * until the next finalize.
 */
#include "bc/symmetry.hpp"

#include <cmath>

#include "bc/bcknd/device/device_symmetry.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {
constexpr double ALIGNED = 0.001;
}

void symmetry_t::init(coef_t& c, json_file&) { init_from_components(c); }

void symmetry_t::init_from_components(coef_t& c) {
  free();
  strong = false;
  init_base(c);
  bc_x.init_from_components(c);
  bc_y.init_from_components(c);
  bc_z.init_from_components(c);
}

void symmetry_t::free() {
  free_base();
  bc_x.free();
  bc_y.free();
  bc_z.free();
}

std::array<double, 3> symmetry_t::get_normal_axis(int32_t f, int32_t e) const {
  if (f < 0 || f > 5) return {1.0, 1.0, 1.0};
  // Interior facet points only; with two points per direction there are none, so every
  // point counts (and a 2-D facet is its one line).
  const double *nx = coef->nx.data(), *ny = coef->ny.data(), *nz = coef->nz.data();
  // The inner fabs makes opposite normals equal. A normal of (0, -1, 0) at every point gives (1,
  // 0, 1), so only y is aligned; one at 45 degrees between x and y gives about (0.29, 0.29, 1), so
  // no axis is.
  std::array<double, 3> s{0.0, 0.0, 0.0};
  const int32_t count = for_facet_points(f, e, true, [&](int64_t p) {
    s[0] += std::fabs(std::fabs(nx[p]) - 1.0);
    s[1] += std::fabs(std::fabs(ny[p]) - 1.0);
    s[2] += std::fabs(std::fabs(nz[p]) - 1.0);
  });
  return {s[0] / count, s[1] / count, s[2] / count};
}

std::array<bool, 3> symmetry_t::aligned(int32_t f, int32_t e) const {
  const auto s = get_normal_axis(f, e);
  return {s[0] < ALIGNED, s[1] < ALIGNED, s[2] < ALIGNED};
}

void symmetry_t::finalize(std::optional<bool> only_facets) {
  const bool only = only_facets.value_or(false);
  finalize_base(only);
  const tuple_i4_t* pairs = marked_facet.data();
  for (int32_t m = 0; m < marked_facet.size(); ++m) {
    const int32_t f = pairs[m].x[0], e = pairs[m].x[1];
    const auto a = aligned(f, e);
    if (a[0]) bc_x.mark_facet(f, e);
    if (a[1]) bc_y.mark_facet(f, e);
    if (a[2]) bc_z.mark_facet(f, e);
  }
  bc_x.finalize(only);
  bc_y.finalize(only);
  bc_z.finalize(only);
}

void symmetry_t::apply_scalar(double*, int32_t, const time_state_t*, std::optional<bool>) {}

void symmetry_t::apply_scalar_dev(void*, const time_state_t*, std::optional<bool>, void*) {}

void symmetry_t::apply_vector(double* x, double* y, double* z, int32_t n, const time_state_t*,
                              std::optional<bool> s) {
  if (!strong_pass(s)) return;
  bc_x.apply_scalar(x, n);
  bc_y.apply_scalar(y, n);
  bc_z.apply_scalar(z, n);
}

void symmetry_t::apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t*,
                                  std::optional<bool> s, void* strm) {
  // An empty own mask returns before entry 0 of the parts' host masks is read and before the
  // device routine is called.
  if (!strong_pass(s) || mask_size() == 0) return;
  device_symmetry_apply_vector(bc_x.msk_d, bc_y.msk_d, bc_z.msk_d, x_d, y_d, z_d, bc_x.msk[0],
                               bc_y.msk[0], bc_z.msk[0], strm);
}

void non_normal_t::init(coef_t& c, json_file&) { init_from_components(c); }

void non_normal_t::init_from_components(coef_t& c) {
  free();
  symmetry_t::init_from_components(c);
}

void non_normal_t::free() { symmetry_t::free(); }

void non_normal_t::finalize(std::optional<bool> only_facets) {
  const bool only = only_facets.value_or(false);
  // The marking is done here and not through symmetry_t::finalize, which would also constrain the
  // normal component. A facet with normal along x marks bc_y and bc_z, leaving x free.
  const tuple_i4_t* pairs = marked_facet.data();
  for (int32_t m = 0; m < marked_facet.size(); ++m) {
    const int32_t f = pairs[m].x[0], e = pairs[m].x[1];
    const auto a = aligned(f, e);
    if (a[0]) {
      bc_y.mark_facet(f, e);
      bc_z.mark_facet(f, e);
    }
    if (a[1]) {
      bc_x.mark_facet(f, e);
      bc_z.mark_facet(f, e);
    }
    if (a[2]) {
      bc_y.mark_facet(f, e);
      bc_x.mark_facet(f, e);
    }
  }
  bc_x.finalize(only);
  bc_y.finalize(only);
  bc_z.finalize(only);
  finalize_base(only);
}

}  // namespace vork
