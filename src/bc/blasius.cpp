/*
 * Imposes a boundary-layer velocity on masked facet points. init reads and checks the case keys,
 * set_params stores them and picks the profile function, and finalize builds the mask together
 * with a parallel list of normal axes. Both vector applies take their numbers from entry_values,
 * which needs the profile and that list, so set_params and finalize must come before the first
 * strong apply. The host path evaluates the profile again on each strong pass, while the device
 * path fills its arrays on the first one.
 */
#include "bc/blasius.hpp"

#include <cassert>
#include <cmath>
#include <string>

#include "bc/bcknd/device/device_inhom_dirichlet.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

void blasius_t::init(coef_t& c, json_file& json) {
  double d = 0.0;
  std::string approximation;
  std::vector<double> u;
  json_get_or_lookup_double(json, "delta", d);
  json_get_string(json, "approximation", approximation);
  json_get_or_lookup_double_array(json, "freestream_velocity", u);
  // The three components are indexed without a further test below, so another length has to stop
  // here.
  if (u.size() != 3)
    vork_error("The uinf keyword for the blasius profile should be an  array of 3 reals");
  blasius_profile_of(json, "approximation", approximation);
  // Every profile divides the wall distance by the thickness.
  json_check_positive(json, "delta", d, "Blasius profile parameter delta must be positive: ");
  // This is a virtual call, so a derived class that overrides init_from_components receives the
  // parsed values.
  init_from_components(c, d, {u[0], u[1], u[2]}, approximation);
}

void blasius_t::init_from_components(coef_t& c, double d, const std::array<double, 3>& u,
                                     std::string_view approximation) {
  init_base(c);
  set_params(u, d, approximation);
}

void blasius_t::set_params(const std::array<double, 3>& u, double d,
                           std::string_view approximation) {
  uinf = u;
  delta = d;
  while (!approximation.empty() && approximation.back() == ' ') approximation.remove_suffix(1);
  // An unknown name gives null, which must not get past this point because entry_values calls bla
  // without a test.
  bla = blasius_profile(approximation);
  if (bla == nullptr) vork_error("Invalid Blasius approximation");
}

void blasius_t::finalize(std::optional<bool> only_facets) {
  if (only_facets.has_value() && !*only_facets)
    vork_error("For blasius_t, only_facets has to be true.");
  finalize_base(true);
  // The facet's own normal picks the component and the coordinate, so that a zone whose
  // elements are numbered in other orientations still gets one profile.
  axis_.clear();
  axis_.reserve(static_cast<std::size_t>(msk[0]));
  const int32_t lx = Xh->lx, ly = Xh->ly, lz = Xh->lz;
  const double *nx = coef->nx.data(), *ny = coef->ny.data(), *nz = coef->nz.data();
  const tuple_i4_t* pairs = marked_facet.data();
  // axis_[m - 1] belongs to msk[m] by position alone, so the facets must be walked in the order in
  // which the mask was filled, with one axis stored per facet point.
  for (int32_t m = 0; m < marked_facet.size(); ++m) {
    const int32_t f = pairs[m].x[0], e = pairs[m].x[1];
    if (f < 0 || f > 5) continue;  // collected nothing
    double s[3] = {0.0, 0.0, 0.0};
    for_facet_points(f, e, false, [&](int64_t p) {
      s[0] += std::fabs(nx[p]);
      s[1] += std::fabs(ny[p]);
      s[2] += std::fabs(nz[p]);
    });
    // The comparisons are strict, so a tie goes to the lower axis. Sums of 0.1, 3.9 and 0.5 give
    // axis 1; three equal sums give axis 0.
    const int8_t a = s[1] > s[0] ? (s[2] > s[1] ? 2 : 1) : (s[2] > s[0] ? 2 : 0);
    // A facet has the points of the two directions that span it: with lx = 4, ly = 5 and lz = 6,
    // facets 0 and 1 have 30, 2 and 3 have 24, 4 and 5 have 20.
    const int32_t points = f < 2 ? ly * lz : f < 4 ? lx * lz : lx * ly;
    axis_.insert(axis_.end(), static_cast<std::size_t>(points), a);
  }
  assert(static_cast<int32_t>(axis_.size()) == msk[0]);
}

void blasius_t::free() {
  free_base();
  bla = nullptr;
  axis_ = {};
  for (void** p : {&bla_x_d, &bla_y_d, &bla_z_d})
    if (*p != nullptr) device_free(*p);
}

// m counts from 1 because msk[0] is the count slot, while axis_ counts from 0: m = 1 reads msk[1]
// and axis_[0].
std::array<double, 3> blasius_t::entry_values(int32_t m) const {
  const int32_t k = msk[m];
  switch (axis_[m - 1]) {
    case 0:
      return {bla(dof->z[k], delta, uinf[0]), 0.0, 0.0};
    case 1:
      return {0.0, bla(dof->x[k], delta, uinf[1]), 0.0};
    default:
      return {0.0, 0.0, bla(dof->y[k], delta, uinf[2])};
  }
}

void blasius_t::apply_vector(double* x, double* y, double* z, int32_t, const time_state_t*,
                             std::optional<bool> s) {
  if (!strong_pass(s)) return;
  for (int32_t m = 1; m <= msk[0]; ++m) {
    const int32_t k = msk[m];
    const auto v = entry_values(m);
    x[k] = v[0];
    y[k] = v[1];
    z[k] = v[2];
  }
}

void blasius_t::apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t*,
                                 std::optional<bool> s, void* strm) {
  if (!strong_pass(s) || mask_size() == 0) return;
  const int32_t m0 = msk[0];
  // The three arrays are allocated together, so testing the first stands for all of them.
  if (bla_x_d == nullptr) {
    std::vector<double> h[3];
    for (auto& v : h) v.resize(static_cast<std::size_t>(m0));
    for (int32_t m = 1; m <= m0; ++m) {
      const auto v = entry_values(m);
      for (int c = 0; c < 3; ++c) h[c][m - 1] = v[c];
    }
    void** d[3] = {&bla_x_d, &bla_y_d, &bla_z_d};
    for (int c = 0; c < 3; ++c) {
      // The size is in bytes, 8 per double: 100 masked points need 800. The host vectors in h end
      // with this block, so their data must have been read by then.
      device_alloc(*d[c], static_cast<int64_t>(m0) * 8);
      device_memcpy(h[c].data(), *d[c], m0, HOST_TO_DEVICE, c == 2);
    }
  }
  // m0 is the number of masked points without the count slot, matching the arrays, which hold one
  // value per masked point.
  device_inhom_dirichlet_apply_vector(msk_d, x_d, y_d, z_d, bla_x_d, bla_y_d, bla_z_d, m0, strm);
}

void blasius_t::apply_scalar(double*, int32_t, const time_state_t*, std::optional<bool>) {}

void blasius_t::apply_scalar_dev(void*, const time_state_t*, std::optional<bool>, void*) {}

}  // namespace vork
