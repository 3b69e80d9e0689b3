/*
 * Sums area-weighted normals into one vector entry per distinct boundary point, so that a point
 * shared by several facets is multiplied once by the total. finalize numbers the distinct points
 * through a hash table, sizes the vectors and calls accumulate. update zeroes the sums and calls
 * accumulate again with the same numbering, so a changed mask needs finalize instead. The surfvec
 * applies read the stored sums and therefore come after finalize.
 */
#include "bc/facet_normal.hpp"

#include "adt/htable.hpp"
#include "common/utils_error.hpp"
#include "device/device_math.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

void facet_normal_t::init(coef_t& c, json_file&) { init_from_components(c); }

void facet_normal_t::init_from_components(coef_t& c) { init_base(c); }

void facet_normal_t::free() {
  free_base();
  unique_mask = {};
  unique_index = {};
  nx.free();
  ny.free();
  nz.free();
  work.free();
}

void facet_normal_t::finalize(std::optional<bool> only_facets) {
  if (only_facets.has_value() && !*only_facets)
    vork_error("For facet_normal_t, only_facets has to be true.");
  finalize_base(true);
  unique_mask = {};
  unique_index = {};
  const int32_t m = msk[0];
  htable_i4_t<int32_t> table;
  table.init(m);
  int32_t count = 0, pos = 0;
  // get returns nonzero for a point not yet stored, and just then the point takes the next number.
  // Mask points 7, 9, 7 give 7 the number 0 and 9 the number 1, with count = 2.
  for (int32_t i = 1; i <= m; ++i)
    if (table.get(msk[i], pos) != 0) table.set(msk[i], count++);
  if (count > 0) {
    nx.init(count);
    ny.init(count);
    nz.init(count);
    work.init(count);
  }
  unique_mask.assign(static_cast<std::size_t>(count) + 1, 0);
  unique_mask[0] = count;
  unique_index.assign(static_cast<std::size_t>(m), 0);
  // For mask points 7, 9, 7 this leaves unique_mask = {2, 7, 9} and unique_index = {0, 1, 0}. A
  // repeated point writes the same entry again, and a failed lookup is an error because the loop
  // above stored every point.
  for (int32_t i = 1; i <= m; ++i) {
    if (table.get(msk[i], pos) != 0) vork_error("Facet normal: htable get failed.");
    unique_mask[1 + pos] = msk[i];
    unique_index[i - 1] = pos;
  }
  table.free();
  accumulate();
}

void facet_normal_t::update() {
  // The test for an empty vector comes first because before finalize there is no count slot to
  // read.
  if (unique_mask.empty() || unique_mask[0] == 0) return;
  // accumulate adds to what is there, so without zeroing the old normals would stay in the sums.
  nx = 0.0;
  ny = 0.0;
  nz = 0.0;
  accumulate();
}

// Adds the area-weighted normal of every mask entry to its distinct point, in mask order.
void facet_normal_t::accumulate() {
  // With no points finalize leaves the vectors unsized, so they must not be touched.
  if (unique_mask[0] == 0) return;
  double *ax = nx.x(), *ay = ny.x(), *az = nz.x();
  for (int32_t i = 1; i <= msk[0]; ++i) {
    const auto p = point_of(msk[i]);
    const auto q = coef->get_normal(p[0], p[1], p[2], p[3], facet[i]);
    const double a = coef->get_area(p[0], p[1], p[2], p[3], facet[i]);
    const int32_t u = unique_index[i - 1];
    // The sum is not normalized: a point with area 0.5 on a facet with normal (1, 0, 0) and 0.25
    // on one with (0, 1, 0) ends as (0.5, 0.25, 0).
    ax[u] += q[0] * a;
    ay[u] += q[1] * a;
    az[u] += q[2] * a;
  }
}

void facet_normal_t::apply_surfvec(double* x, double* y, double* z, const double* u,
                                   const double* v, const double* w, int32_t,
                                   const time_state_t*) const {
  const double *ax = nx.x(), *ay = ny.x(), *az = nz.x();
  const int32_t c = unique_mask.empty() ? 0 : unique_mask[0];
  // Each point is visited once, so x, y and z may be the same arrays as u, v and w; walking msk
  // instead would multiply shared points repeatedly.
  for (int32_t p = 0; p < c; ++p) {
    const int32_t k = unique_mask[1 + p];
    x[k] = u[k] * ax[p];
    y[k] = v[k] * ay[p];
    z[k] = w[k] * az[p];
  }
}

void facet_normal_t::apply_surfvec_dev(void* x_d, void* y_d, void* z_d, void* u_d, void* v_d,
                                       void* w_d, const time_state_t*, void* strm) {
  const int32_t n = dof->size();
  const int32_t c = unique_mask.empty() ? 0 : unique_mask[0];
  if (c <= 0) return;
  void* out[3] = {x_d, y_d, z_d};
  void* in[3] = {u_d, v_d, w_d};
  const vector_t* nrm[3] = {&nx, &ny, &nz};
  // The normals are stored per distinct point, so the field values are first gathered into the
  // same compact numbering. work serves all three components, so one must be scattered back before
  // the next is gathered.
  for (int d = 0; d < 3; ++d) {
    device_masked_gather_copy_0(work.x_d(), in[d], unique_mask_d, n, c, strm);
    device_col2(work.x_d(), nrm[d]->x_d(), c, strm);
    device_masked_scatter_copy_0(out[d], work.x_d(), unique_mask_d, n, c, strm);
  }
}

void facet_normal_t::apply_scalar(double*, int32_t, const time_state_t*, std::optional<bool>) {}
void facet_normal_t::apply_vector(double*, double*, double*, int32_t, const time_state_t*,
                                  std::optional<bool>) {}
void facet_normal_t::apply_vector_dev(void*, void*, void*, const time_state_t*,
                                      std::optional<bool>, void*) {}
void facet_normal_t::apply_scalar_dev(void*, const time_state_t*, std::optional<bool>, void*) {}

}  // namespace vork
