/*
 * Builds and queries one rank's part of a distributed mesh of hexahedra or quadrilaterals. An init
 * call sizes the storage, add_hex or add_quad fill the element slots while add_point merges
 * vertices by global id, and finalize computes the deformed flags, generates connectivity and
 * closes the zones and curves. Lookups turn points and vertex-id keys into local ids through hash
 * tables, and into global ids through ddata when there are several ranks. The functions that
 * reduce over vork_comm must be called by every rank in the same order.
 */
#include "mesh/mesh.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/mask.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "mesh/hex.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/quad.hpp"

namespace vork {

namespace {

// Initial size of a table of k entries per element, counted in 64 bits: tables grow as they
// fill, so a size beyond the largest table start is capped, not overflowed.
int32_t table_size(int64_t k, int32_t nelv) {
  // With k = 12 and 200 million elements the product is 2.4e9, too large for int32_t; the result
  // is then 2^30 = 1073741824.
  return static_cast<int32_t>(std::min<int64_t>(k * nelv, int64_t{1} << 30));
}

// Point ids handed out by subset_by_mask: one counter for the whole process, never reset, so a
// second subset continues the numbering. It advances alike on every rank, and each rank takes
// the ids of its own elements' positions, so no two ranks hand out the same id.
int32_t subset_point_id = 1;

double dot3(const point_t& a, const point_t& b) {
  return a.x[0] * b.x[0] + a.x[1] * b.x[1] + a.x[2] * b.x[2];
}

// Scalar triple product of the three edge vectors leaving corner d: (c - d) . ((a - d) x (b - d)).
double corner_volume(const element_t& el, int a, int b, int c, int d) {
  const point_t& xd = *el.point(d);
  const point_t u = *el.point(a) - xd;
  const point_t v = *el.point(b) - xd;
  const point_t w = *el.point(c) - xd;
  point_t cr;
  cr.x[0] = u.x[1] * v.x[2] - u.x[2] * v.x[1];
  cr.x[1] = u.x[2] * v.x[0] - u.x[0] * v.x[2];
  cr.x[2] = u.x[0] * v.x[1] - u.x[1] * v.x[0];
  return dot3(w, cr);
}

}  // namespace

// Signed volume spanned by the three edges at corner c, which must be 0 to 7. In the unit cube
// corner 0 gives 1 directly; at corner 4 the edge along t points down and gives -1, which the sign
// change turns into 1. A right-handed element is therefore positive at each corner.
double mesh_corner_volume(const element_t& el, int c) {
  // (a, b, c; d) for the eight corners; the upper four are negated.
  static constexpr int corners[8][4] = {{1, 2, 4, 0}, {3, 0, 5, 1}, {0, 3, 6, 2}, {2, 1, 7, 3},
                                        {5, 6, 0, 4}, {7, 4, 1, 5}, {4, 7, 2, 6}, {6, 5, 3, 7}};
  const int* k = corners[c];
  const double v = corner_volume(el, k[0], k[1], k[2], k[3]);
  return c >= 4 ? -v : v;
}

// ---- Life cycle ------------------------------------------------------------------------

void mesh_t::free_keeping_settings() {
  const bool keep_lgenc = lgenc;
  // free resets lgenc to true and user_deform to null, so both are set aside first and put back
  // afterwards. Otherwise choices made before an init call would be lost.
  user_deform_t keep_deform = std::move(user_deform);
  free();
  lgenc = keep_lgenc;
  user_deform = std::move(keep_deform);
}

void mesh_t::init_nelv(int32_t gdim_in, int32_t nelv_in) {
  free_keeping_settings();

  nelv = nelv_in;
  gdim = gdim_in;
  if (nelv < 1) vork_warning("MPI rank " + std::to_string(pe_rank) + " has zero elements");

  MPI_Allreduce(&nelv, &glb_nelv, 1, MPI_INT, MPI_SUM, vork_comm);
  offset_el = 0;
  int32_t scan = 0;
  // The exclusive scan sums the counts of the lower ranks: with 3, 5 and 2 elements the offsets
  // are 0, 3 and 8, and glb_nelv is 10.
  MPI_Exscan(&nelv, &scan, 1, MPI_INT, MPI_SUM, vork_comm);
  offset_el = pe_rank == 0 ? 0 : scan;  // MPI leaves rank 0's result undefined

  init_common();
}

// Takes the total and the offset from dist instead of reducing, so all ranks must have built their
// dist from the same item count and communicator size.
void mesh_t::init_dist(int32_t gdim_in, const linear_dist_t& dist) {
  free_keeping_settings();

  nelv = dist.ip();
  if (nelv < 1) vork_warning("MPI rank " + std::to_string(pe_rank) + " has zero elements");
  glb_nelv = dist.m();
  offset_el = dist.start();
  gdim = gdim_in;

  init_common();
}

// Expects nelv and gdim to be set. It creates elements without vertices and sizes the tables;
// add_hex or add_quad attach the vertices later.
void mesh_t::init_common() {
  max_pts_id = 0;
  elements.clear();
  elements.resize(static_cast<size_t>(nelv));

  if (gdim == 3) {
    for (auto& h : elements) h.e = std::make_unique<hex_t>();
    npts = 8;
    if (lgenc) {
      facet_map.emplace<facet_map_3d_t>().init(nelv);
      facet_neigh.assign(static_cast<size_t>(6) * nelv, 0);
      // Sized as if no facet or edge were shared, 6 and 12 per hexahedron, which is an upper bound
      // on the distinct keys.
      htf.init(table_size(6, nelv));
      hte.init(table_size(12, nelv));
    }
  } else if (gdim == 2) {
    for (auto& h : elements) h.e = std::make_unique<quad_t>();
    npts = 4;
    if (lgenc) {
      facet_map.emplace<facet_map_2d_t>().init(nelv);
      facet_neigh.assign(static_cast<size_t>(4) * nelv, 0);
      // No htf in 2-D: a quadrilateral's facets are its edges, keyed by a vertex pair, so hte
      // serves for both.
      hte.init(table_size(4, nelv));
    }
  } else {
    vork_error("Invalid dimension");
  }

  // One slot per element corner, the most that distinct vertices can need: 10 hexahedra get 80.
  // The elements keep pointers into this store, so it is sized before the first element is added.
  points.assign(static_cast<size_t>(nelv) * npts, point_t());
  // point_neigh gets one stack per local point id when connectivity is generated.
  facet_type.assign(static_cast<size_t>(2 * gdim) * nelv, 0);
  dfrmd_el.assign(static_cast<size_t>(nelv), false);

  htp.init(table_size(npts, nelv));
  htel.init(nelv);

  // Sized by the element count; a rank without elements takes the default size quietly.
  const std::optional<int32_t> per_element =
      nelv > 0 ? std::optional<int32_t>(nelv) : std::nullopt;
  periodic.init(per_element);
  for (auto& z : labeled_zones) z.init(per_element);
  curve.init(per_element);
  ddata.init();

  neigh.assign(static_cast<size_t>(pe_size > 0 ? pe_size : 1), false);
  mpts = 0;
  mfcs = 0;
  meds = 0;
  edge_clash = {0, 0};
}

// Releases storage and restores the default settings. The counters nelv, mpts, mfcs and meds keep
// their values here and are set anew by the next init.
void mesh_t::free() {
  htp.free();
  htf.free();
  hte.free();
  htel.free();
  ddata.free();
  curve.free();
  dfrmd_el = {};
  elements = std::vector<mesh_element_t>();  // each element releases its vertex references only
  facet_map = std::monostate{};
  facet_neigh = {};
  point_neigh = std::vector<stack_i4_t>();
  facet_type = {};
  for (auto& z : labeled_zones) z.free();
  neigh = {};
  neigh_order = {};
  points = {};
  periodic.free();
  periodic_labels = {};
  unread_codes = {};
  unread_codes_file.clear();
  lconn = false;
  lgenc = true;
  user_deform = nullptr;
  edge_clash = {0, 0};
}

// ---- Building --------------------------------------------------------------------------

void mesh_t::check_element_index(int32_t e) const {
  if (e < 0 || e >= nelv) vork_error("Invalid element index");
}

void mesh_t::check_facet_index(int32_t f) const {
  if (f < 0 || f >= nfcs()) vork_error("Invalid facet index");
}

void mesh_t::add_hex(int32_t el, int32_t el_glb_idx, const point_t& p1, const point_t& p2,
                     const point_t& p3, const point_t& p4, const point_t& p5, const point_t& p6,
                     const point_t& p7, const point_t& p8) {
  check_element_index(el);
  // A new element outdates any connectivity generated before; while lconn is false,
  // find_unzoned_facets reports nothing.
  lconn = false;
  const point_t* p[8] = {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8};
  int32_t idx[8];
  // All eight vertices are stored before an address into points is taken below, so the pointers
  // refer to final positions.
  for (int k = 0; k < 8; ++k) idx[k] = add_point(*p[k]);
  htel.set(el_glb_idx, el);
  auto* h = dynamic_cast<hex_t*>(elements[el].e.get());
  if (h == nullptr) vork_error("Invalid element type");
  h->init(el_glb_idx, &points[idx[0]], &points[idx[1]], &points[idx[2]], &points[idx[3]],
          &points[idx[4]], &points[idx[5]], &points[idx[6]], &points[idx[7]]);
}

void mesh_t::add_quad(int32_t el, int32_t el_glb_idx, const point_t& p1, const point_t& p2,
                      const point_t& p3, const point_t& p4) {
  check_element_index(el);
  lconn = false;
  const point_t* p[4] = {&p1, &p2, &p3, &p4};
  int32_t idx[4];
  for (int k = 0; k < 4; ++k) idx[k] = add_point(*p[k]);
  // Quadrilaterals are recorded too, so a lookup by global element id works in both dimensions.
  htel.set(el_glb_idx, el);
  auto* q = dynamic_cast<quad_t*>(elements[el].e.get());
  if (q == nullptr) vork_error("Invalid element type");
  q->init(el_glb_idx, &points[idx[0]], &points[idx[1]], &points[idx[2]], &points[idx[3]]);
}

// Returns the local id, from 0, that belongs to the point's global id. Only the first point with a
// given id is stored; later ones get its local id and their coordinates are ignored. Global ids 7,
// 9, 7 return 0, 1, 0 and leave mpts at 2.
int32_t mesh_t::add_point(const point_t& p) {
  const int32_t id = p.id();
  if (id > max_pts_id) max_pts_id = id;
  if (id < 1) vork_error("Invalid point id");
  int32_t local = -1;
  if (htp.get(id, local) == 0) return local;
  local = mpts++;
  htp.set(id, local);
  // The store grows at its end only, so records already handed out stay where they are.
  if (static_cast<size_t>(local) >= points.size()) points.emplace_back();
  points[local] = p;
  return local;
}

void mesh_t::add_face(const tuple4_i4_t& f) {
  // mfcs advances only for a new key, so local facet ids run from 0 without gaps in the order
  // first seen. Two elements meet in one entry only if both pass the same key, as the sorted ids
  // of facet_id provide.
  if (!htf.contains(f)) htf.set(f, mfcs++);
}

void mesh_t::add_edge(const tuple_i4_t& e) {
  if (!hte.contains(e)) hte.set(e, meds++);
}

void mesh_t::mark_labeled_facet(int32_t f, int32_t e, int32_t l) {
  check_element_index(e);
  check_facet_index(f);
  if (l < 1 || l > NUM_LABELED_ZONES) vork_error("Invalid facet zone label");
  labeled_zones[l - 1].add_facet(f, e);
  // Labels count from 1 and are stored negated, apart from the initial 0. For a hexahedral mesh,
  // facet 3 of element 2 with label 5 writes -5 at 3 + 6 * 2 = 15. A second label on the same
  // facet replaces this value, while both zones keep the facet.
  facet_type[f + 2 * gdim * e] = static_cast<int16_t>(-l);
}

void mesh_t::mark_curve_element(int32_t e, const double (&curve_data)[12][5],
                                const int32_t (&curve_type)[12]) {
  check_element_index(e);
  if (gdim == 2) {
    int32_t s = 0;
    // A quadrilateral has sides 0 to 3 only, so curve types in entries 4 to 7 that add up to more
    // than 0 reject the record.
    for (int k = 4; k < 8; ++k) s += curve_type[k];
    if (s > 0) vork_error("Invalid curve element");
  }
  curve.add_element(e, curve_data, curve_type);
}

// Closes the building phase. Zones and curves refuse additions once finalized, so facets and curve
// elements must be marked before this call.
void mesh_t::finalize() {
  compute_deformed();
  generate_conn();
  periodic.finalize();
  for (auto& z : labeled_zones) z.finalize();
  curve.finalize();
}

void mesh_t::note_midpoint_sides() const {
  if (gdim != 2) return;
  constexpr int32_t midpoint = 4;  // the curve type of an "m" side
  int64_t n = 0;
  // curve.size stays 0 until the curves are finalized, so an earlier call counts nothing.
  const int32_t ncurves = std::min<int32_t>(curve.size, static_cast<int32_t>(curve.curve_el.size()));
  for (int32_t c = 0; c < ncurves; ++c) {
    const int32_t* t = curve.curve_el[static_cast<size_t>(c)].curve_type;
    // Counts elements, not sides: one with two midpoint sides adds 1.
    if (std::find(t, t + 4, midpoint) != t + 4) ++n;
  }
  // Reached in 2-D even by a rank without curves, because the reduction needs all ranks. Returning
  // earlier on a local zero would leave the others waiting.
  MPI_Allreduce(MPI_IN_PLACE, &n, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  if (n == 0) return;
  vork_log.warning(" m deformation not supported for 2d yet: the midpoint (m) sides of " +
                   std::to_string(n) + (n == 1 ? " element" : " elements") +
                   " are applied all the same, each side a parabola through its two vertices "
                   "and its midpoint, the inside blended from the sides");
}

// ---- Lookups ---------------------------------------------------------------------------

int32_t mesh_t::get_local_point(const point_t& p) const {
  int32_t local = -1;
  // The table holds only points added on this rank, so an id that lives solely on another rank
  // stops here too.
  if (htp.get(p.id(), local) != 0) vork_error("Invalid global id (local point)");
  return local;
}

int32_t mesh_t::get_local_edge(const tuple_i4_t& e) const {
  int32_t local = -1;
  if (hte.get(e, local) != 0) vork_error("Invalid global id (local edge)");
  return local;
}

int32_t mesh_t::get_local_facet(const tuple4_i4_t& f) const {
  int32_t local = -1;
  if (htf.get(f, local) != 0) vork_error("Invalid global id (local facet)");
  return local;
}

int32_t mesh_t::get_global_edge(const tuple_i4_t& e) const {
  const int32_t local = get_local_edge(e);
  if (pe_size > 1) {
    // In 2-D an edge is a facet, so its global number is kept in the facet array.
    return gdim == 2 ? ddata.local_to_global_facet[local] : ddata.local_to_global_edge[local];
  }
  // A single rank needs no exchanged numbering: global ids are the local ones counted from 1.
  return local + 1;
}

int32_t mesh_t::get_global_facet(const tuple4_i4_t& f) const {
  const int32_t local = get_local_facet(f);
  if (pe_size > 1) return ddata.local_to_global_facet[local];
  return local + 1;
}

bool mesh_t::is_shared_point(const point_t& p) const {
  // A point unknown to this rank stops in get_local_point instead of returning false.
  return ddata.shared_point.element(get_local_point(p));
}

bool mesh_t::is_shared_edge(const tuple_i4_t& e) const {
  const int32_t local = get_local_edge(e);
  return gdim == 2 ? ddata.shared_facet.element(local) : ddata.shared_edge.element(local);
}

bool mesh_t::is_shared_facet(const tuple4_i4_t& f) const {
  return ddata.shared_facet.element(get_local_facet(f));
}

// ---- Geometry --------------------------------------------------------------------------

void mesh_t::compute_deformed() {
  // An element is marked deformed when a tested pair of its edges is not perpendicular, judged by
  // comparing the dot product with 0 through dabscmp.
  dfrmd_el.assign(static_cast<size_t>(nelv), false);
  for (int32_t e = 0; e < nelv; ++e) {
    const element_t& el = *elements[e].e;
    if (el.npts() == 0) continue;  // slot never filled
    auto x = [&](int v) -> const point_t& { return *el.point(v); };
    if (gdim == 2) {
      const point_t a = x(1) - x(0);
      const point_t b = x(2) - x(0);
      // Edges (2, 0) and (0, 1) give 0 and leave the flag false; (2, 0) and (0.5, 1) give 1 and
      // set it.
      const double d = a.x[0] * b.x[0] + a.x[1] * b.x[1];
      dfrmd_el[e] = !dabscmp(d, 0.0);
    } else {
      const point_t e21 = x(1) - x(0);
      const point_t e31 = x(2) - x(0);
      const point_t e51 = x(4) - x(0);
      const point_t e78 = x(6) - x(7);
      const point_t e68 = x(5) - x(7);
      const point_t e48 = x(3) - x(7);
      // Two products use the edges leaving vertex 0 and two those leaving the opposite vertex 7.
      const double d[4] = {dot3(e21, e31), dot3(e21, e51), dot3(e78, e68), dot3(e78, e48)};
      bool deformed = false;
      for (double v : d)
        if (!dabscmp(v, 0.0)) deformed = true;
      dfrmd_el[e] = deformed;
    }
  }
}

// finalize recomputes the flags through compute_deformed, so this has a lasting effect only when
// called afterwards.
void mesh_t::set_all_deformed() {
  for (size_t e = 0; e < dfrmd_el.size(); ++e) dfrmd_el[e] = true;
}

// Tests this rank's elements without communication, and needs vertices in every slot. Faulty
// elements are all printed before the stop, so one run lists the whole set of the rank.
void mesh_t::check_right_handedness() const {
  if (gdim != 3) return;
  bool failed = false;
  for (int32_t e = 0; e < nelv; ++e) {
    const element_t& el = *elements[e].e;
    bool ok = true;
    for (int c = 0; c < 8; ++c)
      if (mesh_corner_volume(el, c) <= 0.0) ok = false;
    if (!ok) {
      const point_t ctr = el.centroid();
      const std::string line = "*** ERROR ***: Wrong orientation of mesh element " +
                               std::to_string(e + 1) + " with centroid " + fmt_g(ctr.x[0], 12, 5) +
                               fmt_g(ctr.x[1], 12, 5) + fmt_g(ctr.x[2], 12, 5) + "\n";
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
      failed = true;
    }
  }
  if (failed) vork_error("Some mesh elements are not right-handed");
}

// Copies the elements named by mask into out as a mesh of its own. The mask must hold lx * ly * lz
// consecutive entries per element, since only the first entry of each block is looked at. Each new
// element gets eight fresh point ids, so elements that shared vertices in the source no longer do
// in out. All ranks must call it together.
void mesh_t::subset_by_mask(mesh_t& out, const mask_t& mask, int32_t lx, int32_t ly,
                            int32_t lz) const {
  // A full free first, so that init_nelv finds lgenc and user_deform at their defaults and does
  // not carry over what out held.
  out.free();
  const int32_t lxyz = lx * ly * lz;
  // With lx = ly = lz = 8, a mask of 1024 points gives 1024 / 512 = 2 elements.
  const int32_t n = mask.size() / lxyz;
  out.init_nelv(gdim, n);
  if (gdim == 2) vork_error("Subset mesh not implemented for 2d");

  // Source element of new element i: the element of the first point selected for it.
  std::vector<int32_t> source(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t e = nonlinear_index(mask.get_i(i * lxyz), lx, ly, lz)[3];
    check_element_index(e);  // a mask of another mesh would read past the elements
    source[i] = e;
    const element_t& el = *elements[e].e;
    point_t p[8];
    for (int k = 0; k < 8; ++k) {
      p[k] = *el.point(k);
      // With the counter at 1, offset_el 2, i = 1 and k = 3 the id is 1 + 8 * 3 + 3 = 28.
      p[k].set_id(subset_point_id + 8 * (out.offset_el + i) + k);
    }
    out.add_hex(i, out.offset_el + i + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  }

  subset_point_id += 8 * out.glb_nelv;

  // Records and new elements both run in increasing source element order.
  int32_t c = 0;
  int32_t j = 0;
  // Walks both lists in step and advances whichever is behind. With sources {2, 5, 9} and records
  // for elements 5 and 7, source 2 is passed over, record 5 goes to new element 1, and record 7 is
  // dropped. The source mesh must be finalized, as curve.size is 0 before.
  while (c < curve.size && j < n) {
    const struct_curve_t& rec = curve.curve_el[c];
    if (source[j] < rec.el_idx) {
      ++j;
    } else if (rec.el_idx < source[j]) {
      ++c;
    } else {
      out.mark_curve_element(j, rec.curve_data, rec.curve_type);
      ++c;
      ++j;
    }
  }

  out.finalize();
}

int32_t labeled_zone_global_size(const mesh_t& msh, int32_t z) {
  int32_t size = msh.labeled_zones[static_cast<size_t>(z - 1)].size;
  // Takes the maximum, not the sum: ranks holding 0, 4 and 7 facets all get 7. The result is 0
  // exactly when no rank has a facet in the zone, which needs finalized zones. z must lie in 1 to
  // NUM_LABELED_ZONES.
  MPI_Allreduce(MPI_IN_PLACE, &size, 1, MPI_INT32_T, MPI_MAX, vork_comm);
  return size;
}

std::optional<int32_t> first_unlabeled_zone(const std::vector<int32_t>& zones,
                                            const mesh_t* msh) {
  // Numbers out of range are returned before the array is indexed with them. This needs no
  // communication, and ranks given the same list leave here alike.
  for (const int32_t z : zones)
    if (z < 1 || z > NUM_LABELED_ZONES) return z;
  // Without a mesh only the range can be checked.
  if (msh == nullptr) return std::nullopt;
  std::vector<int32_t> size(zones.size());
  for (size_t i = 0; i < zones.size(); ++i)
    size[i] = msh->labeled_zones[static_cast<size_t>(zones[i] - 1)].size;
  // Entry i is combined with entry i of the other ranks, so all must pass the same zones in the
  // same order. A zone counts as present if at least one rank has facets in it.
  MPI_Allreduce(MPI_IN_PLACE, size.data(), static_cast<int>(size.size()), MPI_INT32_T, MPI_MAX,
                vork_comm);
  for (size_t i = 0; i < zones.size(); ++i)
    if (size[i] == 0) return zones[i];
  return std::nullopt;
}

std::string unlabeled_zone_text(int32_t z) {
  // The ending is added only for a number in the valid range, where the zone could exist but this
  // mesh has no facets in it.
  return "zone index " + std::to_string(z) + " is not a labeled zone" +
         (z >= 1 && z <= NUM_LABELED_ZONES ? " of the mesh" : "");
}

std::string periodic_zone_note(const mesh_t& msh, int32_t z) {
  // The range tests come first and keep z - 1 from indexing outside periodic_labels.
  if (z < 1 || z > NUM_LABELED_ZONES || !msh.periodic_labels[static_cast<size_t>(z - 1)])
    return "";
  return "; zone " + std::to_string(z) + " is periodic";
}

// Counts, over all ranks, the facets whose facet_neigh entry is 0 and that no labeled or periodic
// zone holds, and locates the first of them. Zones must be finalized, since facet_el is empty
// before. All ranks return the same result.
unzoned_facets_t find_unzoned_facets(const mesh_t& msh) {
  unzoned_facets_t u;
  if (!msh.lconn) return u;  // the same on every rank
  const int32_t nf = msh.nfcs();
  // Facets held by a zone: the labeled ones and the periodic ones.
  std::vector<bool> zoned(static_cast<size_t>(nf) * static_cast<size_t>(msh.nelv), false);
  auto hold = [&](const std::vector<tuple_i4_t>& facet_el) {
    for (const tuple_i4_t& fe : facet_el)
      if (fe.x[1] >= 0 && fe.x[1] < msh.nelv && fe.x[0] >= 0 && fe.x[0] < nf)
        zoned[static_cast<size_t>(fe.x[0] + nf * fe.x[1])] = true;
  };
  for (const facet_zone_t& z : msh.labeled_zones) hold(z.facet_el);
  hold(msh.periodic.facet_el);

  // The first by (global element id, facet) as one key.
  int64_t first = std::numeric_limits<int64_t>::max();
  int32_t first_l = -1, first_f = -1;
  for (int32_t e = 0; e < msh.nelv; ++e) {
    const element_t* el = msh.elements[static_cast<size_t>(e)].e.get();
    if (el == nullptr || el->npts() == 0) continue;
    for (int32_t f = 0; f < nf; ++f) {
      const size_t at = static_cast<size_t>(f + nf * e);
      if (msh.facet_neigh[at] != 0 || zoned[at]) continue;
      ++u.count;
      // Facet 4 of element 12 in a hexahedral mesh has key 12 * 6 + 4 = 76, and 76 / 6 and 76 % 6
      // give both back below. The product is formed in 64 bits because an id times nf may not fit
      // in 32.
      const int64_t key = int64_t{el->id()} * nf + f;
      if (key < first) {
        first = key;
        first_l = e;
        first_f = f;
      }
    }
  }
  MPI_Allreduce(MPI_IN_PLACE, &u.count, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  if (u.count == 0) return u;
  int64_t gfirst = first;
  MPI_Allreduce(MPI_IN_PLACE, &gfirst, 1, MPI_INT64_T, MPI_MIN, vork_comm);
  // Ranks that do not hold the smallest key offer pe_size, which is above any rank, so the minimum
  // names the lowest rank that holds it. As the count is not 0, such a rank exists.
  int from = first == gfirst ? pe_rank : pe_size;
  MPI_Allreduce(MPI_IN_PLACE, &from, 1, MPI_INT, MPI_MIN, vork_comm);
  double rec[3] = {0.0, 0.0, 0.0};
  if (pe_rank == from) {
    const element_t& el = *msh.elements[static_cast<size_t>(first_l)].e;
    const int nv = msh.gdim == 3 ? 4 : 2;
    for (int k = 0; k < nv; ++k) {
      const point_t& p = *el.point(msh.gdim == 3 ? hex_t::face_nodes[first_f][k]
                                                 : quad_t::face_nodes[first_f][k]);
      // Adds up the mean of the facet's vertices, four in 3-D and two in 2-D.
      for (int c = 0; c < 3; ++c) rec[c] += p.x[static_cast<size_t>(c)] / nv;
    }
  }
  // Only the rank named by from has the coordinates, so it sends them to the rest.
  MPI_Bcast(rec, 3, MPI_DOUBLE, from, vork_comm);
  u.element = static_cast<int32_t>(gfirst / nf);
  u.facet = static_cast<int32_t>(gfirst % nf);
  u.centre = {rec[0], rec[1], rec[2]};
  return u;
}

std::string unzoned_facets_text(const mesh_t& msh) {
  // This reduces over all ranks, so each must call the function even if only one prints the text.
  const unzoned_facets_t u = find_unzoned_facets(msh);
  if (u.count == 0) return "";
  return std::to_string(u.count) + " boundary facets that belong to no zone (the first: element " +
         std::to_string(u.element) + ", facet " + std::to_string(u.facet + 1) + ", centre (" +
         strf("%.6g", u.centre[0]) + ", " + strf("%.6g", u.centre[1]) + ", " +
         strf("%.6g", u.centre[2]) + "))";
}

std::string unread_codes_text(const mesh_t& msh, std::string_view list_key) {
  // This return comes before the reductions in find_unzoned_facets, so unread_codes must be empty
  // on all ranks or on none.
  if (msh.unread_codes.empty()) return "";
  const int64_t unzoned = find_unzoned_facets(msh).count;
  int64_t coded = 0;
  std::string codes;
  const size_t n = msh.unread_codes.size();
  for (size_t k = 0; k < n; ++k) {
    const auto& [code, count] = msh.unread_codes[k];
    coded += count;
    // Three codes read 'a' (2), 'b' (3) and 'c' (1); a single code is given without its count.
    if (k > 0) codes += k + 1 == n ? " and " : ", ";
    codes += "'" + code + "'";
    if (n > 1) codes += " (" + std::to_string(count) + ")";
  }
  if (coded == 0 || unzoned == 0) return "";
  // With 3 coded facets among 10 unzoned ones the text says "3 of them carry", otherwise "they
  // carry".
  const std::string who = coded < unzoned ? std::to_string(coded) + " of them carry" : "they carry";
  return ": " + who + (n > 1 ? " the codes " : " the code ") + codes + " of " +
         msh.unread_codes_file + ", which vork does not read; give them a code that vork reads " +
         "(W, v, O, ...: the codes of docs/meshes.md), so that they make a zone, and that zone a " +
         "condition in " + std::string(list_key);
}

int32_t first_labeled_zone_on_any_rank(const std::function<bool(int32_t z)>& pick) {
  const std::vector<int32_t> zones = labeled_zones_on_any_rank(pick);
  // Zones come in ascending order, so this is the smallest picked number; 0 is free to mean none
  // because zones count from 1.
  return zones.empty() ? 0 : zones.front();
}

std::vector<int32_t> labeled_zones_on_any_rank(const std::function<bool(int32_t z)>& pick) {
  std::array<int32_t, NUM_LABELED_ZONES> picked{};
  // pick runs on each rank with that rank's own data and yields 0 or 1. The maximum then acts as a
  // logical or, so a zone picked on one rank is listed on all.
  for (int32_t z = 1; z <= NUM_LABELED_ZONES; ++z) picked[static_cast<size_t>(z - 1)] = pick(z);
  MPI_Allreduce(MPI_IN_PLACE, picked.data(), NUM_LABELED_ZONES, MPI_INT32_T, MPI_MAX, vork_comm);
  std::vector<int32_t> zones;
  for (int32_t z = 1; z <= NUM_LABELED_ZONES; ++z)
    if (picked[static_cast<size_t>(z - 1)] != 0) zones.push_back(z);
  return zones;
}

std::string unassigned_zones_text(const std::vector<int32_t>& zones, std::string_view list_key) {
  // The text continues a sentence begun by the caller. Zones {3} give "3: give it a condition",
  // {3, 5} give "3, nor to zone 5: give each", and {3, 5, 8} give "3, nor to zones 5 and 8: give
  // each".
  std::string s = zones.empty() ? std::string() : std::to_string(zones.front());
  if (zones.size() < 2) return s + ": give it a condition in " + std::string(list_key);
  s += zones.size() == 2 ? ", nor to zone " : ", nor to zones ";
  for (size_t i = 1; i < zones.size(); ++i) {
    if (i > 1) s += i + 1 == zones.size() ? " and " : ", ";
    s += std::to_string(zones[i]);
  }
  // Zones a periodic mesh joins stay labeled zones until tarvek pairs them.
  return s + ": give each a condition in " + std::string(list_key) +
         ", or make pairs of them periodic with tarvek";
}

}  // namespace vork
