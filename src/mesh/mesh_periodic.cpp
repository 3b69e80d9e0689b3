// Periodic point ids: matched vertices of a periodic facet pair carry the same (the smaller)
// point id, so connectivity and the point numbering treat them as one point. The initial ids
// are kept in the periodic zone, from which they can be restored.
#include <cmath>

#include "common/env.hpp"
#include "common/utils_error.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "mesh/quad.hpp"

namespace vork {

namespace {

// Matches the n vertices a[] of one facet with the n vertices b[] of its partner after
// removing the mean offset between them; matched pairs take the smaller id at once. With
// `count`, every vertex of a[] must match exactly one of b[].
void match_vertices(point_t* const* a, point_t* const* b, int n, double tol, bool count) {
  double off[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) off[c] += a[k]->x[c] - b[k]->x[c];
  for (double& o : off) o /= n;

  for (int i = 0; i < n; ++i) {
    int matches = 0;
    for (int j = 0; j < n; ++j) {
      double d[3];
      for (int c = 0; c < 3; ++c) d[c] = (a[i]->x[c] - b[j]->x[c]) - off[c];
      if (std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]) < tol) {
        const int32_t m = a[i]->id() < b[j]->id() ? a[i]->id() : b[j]->id();
        a[i]->set_id(m);
        b[j]->set_id(m);
        ++matches;
      }
    }
    if (!count) continue;
    if (matches > 1) vork_error("Multiple matches when creating periodic ids");
    if (matches == 0) vork_error("Cannot find matching periodic point");
  }
}

}  // namespace

tuple4_i4_t mesh_t::get_facet_ids(int32_t f, int32_t e) const {
  tuple4_i4_t ids;
  const element_t& el = *elements[e].e;
  if (dynamic_cast<const hex_t*>(&el) != nullptr) {
    el.facet_order(ids, f);
  } else if (dynamic_cast<const quad_t*>(&el) != nullptr) {
    tuple_i4_t t;
    el.facet_order(t, f);
    ids = tuple4_i4_t(t.x[0], t.x[1], 0, 0);
  }
  return ids;
}

void mesh_t::mark_periodic_facet(int32_t f, int32_t e, int32_t pf, int32_t pe,
                                 const tuple4_i4_t& pids) {
  check_facet_index(f);
  check_element_index(e);
  check_facet_index(pf);
  // The partner element is a local index or, as file readers store it, a global id: only
  // its sign can be tested here.
  if (pe < 0) vork_error("Invalid element index");
  periodic.add_facet(f, e, pf, pe, pids, get_facet_ids(f, e));
}

void mesh_t::apply_periodic_facet(int32_t f, int32_t e, int32_t /*pf*/, int32_t /*pe*/,
                                  const tuple4_i4_t& pids) {
  check_element_index(e);
  element_t& el = *elements[e].e;
  if (dynamic_cast<hex_t*>(&el) == nullptr) return;
  check_facet_index(f);
  for (int i = 0; i < 4; ++i) {
    point_t* p = el.point(hex_t::face_nodes[f][i]);
    p->set_id(pids.x[i]);
    add_point(*p);
  }
}

void mesh_t::create_periodic_ids(int32_t f, int32_t e, int32_t pf, int32_t pe) {
  check_facet_index(f);
  check_element_index(e);
  check_facet_index(pf);
  check_element_index(pe);
  const double tol = env_get_real("VORK_PERIODIC_TOL").value_or(1e-7);

  element_t& a = *elements[e].e;
  element_t& b = *elements[pe].e;
  if (dynamic_cast<hex_t*>(&a) != nullptr && dynamic_cast<hex_t*>(&b) != nullptr) {
    point_t* pa[4];
    point_t* pb[4];
    for (int k = 0; k < 4; ++k) {
      pa[k] = a.point(hex_t::face_nodes[f][k]);
      pb[k] = b.point(hex_t::face_nodes[pf][k]);
    }
    match_vertices(pa, pb, 4, tol, true);
  } else if (dynamic_cast<quad_t*>(&a) != nullptr && dynamic_cast<quad_t*>(&b) != nullptr) {
    point_t* pa[2];
    point_t* pb[2];
    for (int k = 0; k < 2; ++k) {
      pa[k] = a.point(quad_t::face_nodes[f][k]);
      pb[k] = b.point(quad_t::face_nodes[pf][k]);
    }
    match_vertices(pa, pb, 2, tol, false);
  }
}

void mesh_t::reset_periodic_ids() {
  // Save every facet's current ids before restoring any: a vertex on two periodic facets is
  // saved with its periodic id by both.
  for (int32_t i = 0; i < periodic.size; ++i) {
    const tuple_i4_t& fe = periodic.facet_el[i];
    periodic.p_ids[i] = get_facet_ids(fe.x[0], fe.x[1]);
  }
  for (int32_t i = 0; i < periodic.size; ++i) {
    const int32_t f = periodic.facet_el[i].x[0];
    element_t& el = *elements[periodic.facet_el[i].x[1]].e;
    const tuple4_i4_t& org = periodic.org_ids[i];
    if (dynamic_cast<hex_t*>(&el) != nullptr) {
      for (int k = 0; k < 4; ++k) el.point(hex_t::face_nodes[f][k])->set_id(org.x[k]);
    } else if (dynamic_cast<quad_t*>(&el) != nullptr) {
      for (int k = 0; k < 2; ++k) el.point(quad_t::face_nodes[f][k])->set_id(org.x[k]);
    }
  }
}

}  // namespace vork
