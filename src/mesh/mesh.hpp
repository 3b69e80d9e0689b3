#pragma once
// The distributed spectral-element mesh held by every rank: the rank's hexahedra (3-D) or
// quadrilaterals (2-D), the distinct vertices they use, hash tables giving local numbers to
// vertices, facets and edges, the labeled and periodic facet zones, the curve data and, once
// finalized, the connectivity within and across ranks.
//
// A builder calls one init, add_hex/add_quad for every local element, any number of
// mark_labeled_facet, mark_periodic_facet (with apply_periodic_facet or create_periodic_ids)
// and mark_curve_element, then finalize.
//
// Positions count from 0: local elements, local point, facet and edge ids, facet and vertex
// numbers. Global element and point ids keep their values. In facet_neigh, facet_map and
// point_neigh a positive number is the global id of an element on this rank, a negative one
// the negated id of an element on another rank, and 0 means none.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "adt/htable.hpp"
#include "adt/stack.hpp"
#include "adt/tuple.hpp"
#include "mesh/curve.hpp"
#include "mesh/distdata.hpp"
#include "mesh/element.hpp"
#include "mesh/facet_zone.hpp"
#include "mesh/point.hpp"

namespace vork {

class linear_dist_t;
class mask_t;
class mesh_t;

/// Holder of one element of the mesh (a hex_t or quad_t), owned by the holder.
struct mesh_element_t {
  std::unique_ptr<element_t> e;
};

/// Facet -> (first, second) global ids of the elements sharing it; keyed by vertex-id pairs
/// on a 2-D mesh and quadruples on a 3-D one. monostate: not set up.
using facet_map_2d_t = htable_i4t2_t<tuple_i4_t>;
using facet_map_3d_t = htable_i4t4_t<tuple_i4_t>;
using facet_map_t = std::variant<std::monostate, facet_map_2d_t, facet_map_3d_t>;

/// User deformation of the point coordinates: (mesh, x, y, z, lx, ly, lz) with the complete
/// coordinate arrays, changed in place.
using user_deform_t =
    std::function<void(mesh_t&, double* x, double* y, double* z, int32_t lx, int32_t ly, int32_t lz)>;

/// Corner value of corner c (0..7) of a hexahedron: the scalar triple product of the three
/// edge vectors leaving the corner, negated for the upper corners 4..7; positive at every
/// corner of a right-handed element.
double mesh_corner_volume(const element_t& el, int c);

/// Number of labeled facet zones; labels run 1 .. NUM_LABELED_ZONES.
inline constexpr int32_t NUM_LABELED_ZONES = 20;

class mesh_t {
public:
  int32_t nelv = 0;        // elements held by this rank
  int32_t npts = 0;        // vertices per element: 8 (hex) or 4 (quad)
  int32_t gdim = 0;        // 2 or 3
  int32_t mpts = 0;        // distinct points registered here; points[0 .. mpts-1] are valid
  int32_t mfcs = 0;        // distinct facets (3-D; 0 in 2-D)
  int32_t meds = 0;        // distinct edges (in 2-D the quadrilaterals' facets)
  int32_t glb_nelv = 0;    // elements over all ranks
  int32_t glb_mpts = 0;    // largest point id over all ranks
  int32_t glb_mfcs = 0;    // distinct facets over all ranks
  int32_t glb_meds = 0;    // distinct edges over all ranks
  int32_t offset_el = 0;   // global element offset of this rank
  int32_t max_pts_id = 0;  // largest point id registered here
  /// (a, b), a < b: point ids that two different edges join, the smallest such pair over all
  /// ranks; (0, 0) when every pair names one edge. Set by the connectivity: edge and facet
  /// numbers then join different places, so point numberings beyond the vertices stop on it.
  std::array<int32_t, 2> edge_clash{0, 0};

  /// Distinct vertices by local point id. Elements point into it, so records never move: the
  /// store grows at its end (periodic ids can register points beyond nelv*npts).
  std::deque<point_t> points;
  std::vector<mesh_element_t> elements;  // by local index
  std::vector<bool> dfrmd_el;            // per element: deformed

  htable_i4_t<int32_t> htp;     // point id -> local point id
  htable_i4t4_t<int32_t> htf;   // facet key -> local facet id (3-D)
  htable_i4t2_t<int32_t> hte;   // edge key (2-D: facet key) -> local edge id
  htable_i4_t<int32_t> htel;    // global element id -> local element index

  /// Neighbour across facet f of local element e at f + nfcs()*e.
  std::vector<int32_t> facet_neigh;
  facet_map_t facet_map;
  /// Per local point id: global ids of the local elements containing it, then the negated
  /// ids of elements on other ranks. One stack per local point id.
  std::vector<stack_i4_t> point_neigh;
  distdata_t ddata;
  std::vector<bool> neigh;            // per rank: holds a point of this rank
  std::vector<int32_t> neigh_order;   // exchange distances, ascending

  /// Per facet: -label of the labeled zone holding it, 0 for none; at f + 2*gdim*e.
  std::vector<int16_t> facet_type;
  /// Labeled zone of label l at position l - 1.
  std::array<facet_zone_t, NUM_LABELED_ZONES> labeled_zones;
  facet_zone_periodic_t periodic;
  /// Per label l at l - 1: the periodic-zone tool turned the facets of labeled zone l into
  /// periodic ones, as the mesh file records it; the same on every rank.
  std::array<bool, NUM_LABELED_ZONES> periodic_labels{};
  /// The boundary codes of the mesh file that made no zone, in order of first appearance, each
  /// with the count of its boundary facets over all ranks, and the file's name: set by the
  /// nek5000 readers, the same on every rank, named by the stop on facets in no zone.
  std::vector<std::pair<std::string, int64_t>> unread_codes;
  std::string unread_codes_file;
  curve_t curve;

  bool lconn = false;  // connectivity generated
  bool lgenc = true;   // finalize generates connectivity

  /// Optional user deformation, null by default. Kept across init like lgenc; cleared by free.
  user_deform_t user_deform;

  mesh_t() = default;
  mesh_t(const mesh_t&) = delete;
  mesh_t& operator=(const mesh_t&) = delete;
  ~mesh_t() { free(); }

  // ---- Life cycle ----------------------------------------------------------------------
  /// Initialises for `nelv` local elements; the global count and offset come from all ranks.
  /// Collective over vork_comm.
  void init_nelv(int32_t gdim, int32_t nelv);
  /// Initialises with the local count, global count and offset of `dist`. Not collective.
  void init_dist(int32_t gdim, const linear_dist_t& dist);
  /// Releases everything; the counts keep their values; lgenc becomes true.
  void free();

  // ---- Building ------------------------------------------------------------------------
  /// Stores hexahedron `el` (local index) with global id `el_glb_idx` and the given vertices.
  void add_hex(int32_t el, int32_t el_glb_idx, const point_t& p1, const point_t& p2,
               const point_t& p3, const point_t& p4, const point_t& p5, const point_t& p6,
               const point_t& p7, const point_t& p8);
  /// Stores quadrilateral `el` with global id `el_glb_idx` and the given vertices.
  void add_quad(int32_t el, int32_t el_glb_idx, const point_t& p1, const point_t& p2,
                const point_t& p3, const point_t& p4);
  /// Registers a vertex by its id and returns its local point id; a known id keeps its record.
  int32_t add_point(const point_t& p);
  /// Gives a facet (edge) the next local facet (edge) id when it has none.
  void add_face(const tuple4_i4_t& f);
  void add_edge(const tuple_i4_t& e);

  /// Puts facet f of local element e into labeled zone l (1 .. 20); facet_type = -l.
  void mark_labeled_facet(int32_t f, int32_t e, int32_t l);
  /// Records the curve data of local element e.
  void mark_curve_element(int32_t e, const double (&curve_data)[12][5],
                          const int32_t (&curve_type)[12]);

  /// Deformed flags, connectivity (when wanted and not yet generated), then the zones and
  /// the curve data. Collective over vork_comm.
  void finalize();
  /// After a mesh file is read: on a 2-D mesh whose elements have midpoint ("m") sides, rank
  /// 0 warns once how many there are and what the point coordinates make of them. Collective
  /// over vork_comm (no communication on a 3-D mesh).
  void note_midpoint_sides() const;

  // ---- Lookups (valid after finalize) ----------------------------------------------------
  int32_t get_local_point(const point_t& p) const;
  int32_t get_local_edge(const tuple_i4_t& e) const;
  int32_t get_local_facet(const tuple4_i4_t& f) const;
  int32_t get_global_edge(const tuple_i4_t& e) const;
  int32_t get_global_facet(const tuple4_i4_t& f) const;
  bool is_shared_point(const point_t& p) const;
  bool is_shared_edge(const tuple_i4_t& e) const;
  bool is_shared_facet(const tuple4_i4_t& f) const;

  // ---- Geometry --------------------------------------------------------------------------
  /// Stops with "Some mesh elements are not right-handed" when a corner value of some 3-D
  /// element is not positive, after one line per such element on standard error.
  void check_right_handedness() const;
  /// Marks every element deformed.
  void set_all_deformed();
  /// Builds `out` from the elements whose points `mask` selects (lx*ly*lz consecutive
  /// indices per element). Collective over vork_comm.
  void subset_by_mask(mesh_t& out, const mask_t& mask, int32_t lx, int32_t ly, int32_t lz) const;

  // ---- Periodic point ids ----------------------------------------------------------------
  /// Point ids of facet f of element e in facet-table order; a quadrilateral's two then 0, 0.
  tuple4_i4_t get_facet_ids(int32_t f, int32_t e) const;
  /// Adds facet (f, e) with partner (pf, pe) and the periodic ids to the periodic zone; the
  /// current ids become its initial ids.
  void mark_periodic_facet(int32_t f, int32_t e, int32_t pf, int32_t pe, const tuple4_i4_t& pids);
  /// Sets the ids of the vertices of hexahedron facet (f, e) to pids and registers them.
  void apply_periodic_facet(int32_t f, int32_t e, int32_t pf, int32_t pe, const tuple4_i4_t& pids);
  /// Matches the vertices of facet (f, e) with those of (pf, pe) by position; each matched
  /// pair takes the smaller id. Tolerance VORK_PERIODIC_TOL, default 1e-7.
  void create_periodic_ids(int32_t f, int32_t e, int32_t pf, int32_t pe);
  /// Saves the current ids of every periodic facet in p_ids and restores the initial ones.
  void reset_periodic_ids();

  // ---- Connectivity ----------------------------------------------------------------------
  /// Registers points, facets and edges, element neighbours and the global numbering. Works
  /// only when lgenc is set and lconn is not; collective over vork_comm.
  void generate_conn();
  /// Local point id of point id `idx`, or -1 when this rank holds no such point.
  int32_t have_point_glb_idx(int32_t idx) const;
  /// Points shared with other ranks, the neighbour ranks, their exchange order and the
  /// facets matched by another rank's facet (more than one rank only). Collective.
  void find_shared_points();
  void compute_neigh_order();
  void find_shared_facets();
  /// Sets edge_clash to the smallest vertex-id pair that names two different edges
  /// (quadrilaterals: facets), found by where their ends lie, agreed over all ranks: a
  /// periodic direction of two element layers joins each vertex to two images of the next.
  /// Collective.
  void check_edge_places();
  /// Global numbering of edges (3-D) and of facets (the edges, in 2-D). Collective.
  void number_global_edges();
  void number_global_facets();

  /// Facets per element: 6 in 3-D, 4 in 2-D.
  int32_t nfcs() const { return gdim == 2 ? 4 : 6; }

private:
  /// free, keeping what the caller set before init: lgenc and the user deformation.
  void free_keeping_settings();
  void init_common();
  void compute_deformed();
  void check_element_index(int32_t e) const;
  void check_facet_index(int32_t f) const;
};

/// The largest facet count of labeled zone z (1 .. NUM_LABELED_ZONES) on one rank: 0 exactly
/// when no rank holds a facet of it. Collective.
int32_t labeled_zone_global_size(const mesh_t& msh, int32_t z);
/// The first of `zones` that is not a labeled zone: outside 1 .. NUM_LABELED_ZONES or, when
/// `msh` is given, without a facet on any rank (the counts of the whole list in one
/// reduction: collective then). Empty when every entry is one.
std::optional<int32_t> first_unlabeled_zone(const std::vector<int32_t>& zones,
                                            const mesh_t* msh = nullptr);
/// "zone index <z> is not a labeled zone", with " of the mesh" added for an index inside
/// 1 .. NUM_LABELED_ZONES (a zone the mesh leaves empty).
std::string unlabeled_zone_text(int32_t z);
/// "; zone <z> is periodic" when the mesh records that labeled zone z (1 .. NUM_LABELED_ZONES)
/// was made periodic, else empty: added to the messages on an empty zone.
std::string periodic_zone_note(const mesh_t& msh, int32_t z);

/// Boundary facets of the mesh (no neighbouring element, not periodic) that belong to no
/// labeled zone, over all ranks: how many, and the first by global element id and facet.
struct unzoned_facets_t {
  int64_t count = 0;
  int32_t element = 0;             // global id of the first one's element
  int32_t facet = 0;               // its facet number, from 0
  std::array<double, 3> centre{};  // the mean of its vertices
};
/// The boundary facets in no zone of a finalized mesh with connectivity (none without it).
/// Collective.
unzoned_facets_t find_unzoned_facets(const mesh_t& msh);
/// "<count> boundary facets that belong to no zone (the first: element E, facet F, centre
/// (x, y, z))", facet counted from 1, for the facets of find_unzoned_facets; empty when there
/// are none. Collective.
std::string unzoned_facets_text(const mesh_t& msh);
/// What follows that text where the mesh file's codes left facets out of the zones: ": they
/// carry the code 'mv' of peris.rea, which vork does not read; give them a code that vork reads
/// (W, v, O, ...: the codes of docs/meshes.md), so that they make a zone, and that zone a
/// condition in <list_key>" ("N of them carry ..." where other facets lack a zone too, "the
/// codes 'a' (n) and 'b' (m)" for several); empty when no code of the file was unread.
/// Collective (it counts the facets in no zone).
std::string unread_codes_text(const mesh_t& msh, std::string_view list_key);

/// The fraction of the shortest edge of the elements holding a vertex within which the
/// places that a mesh file gives one vertex are one point.
inline constexpr double mesh_vertex_join_fraction = 1e-3;

/// The shortest edge of an element from its nv (8 or 4) vertices in the mesh files' cyclic
/// order (vertices 1-4 one face in cyclic order, vertex 4 + k above vertex k), x, y and z of
/// each in turn.
double cyclic_shortest_edge(const double* v, int nv);

/// One vertex of one element as a mesh file gives it: the vertex id, the element's id (both
/// positive), the vertex's coordinates and the shortest edge of the element.
struct vertex_place_t {
  int32_t id = 0;
  int32_t element = 0;
  std::array<double, 3> x{};
  double h = 0.0;
};
/// Empty when every vertex id of `places` (this rank's; all ranks together give the file's)
/// names one point: its places lie within mesh_vertex_join_fraction of the shortest edge of
/// the elements holding it from its place in the one of them with the smallest id. Otherwise,
/// on every rank, "Vertex id V of the mesh file F names two points: (x, y, z) in element A and
/// (x, y, z) in element B, D apart (...)" for the smallest such id, A that smallest element, B
/// the smallest one placing it apart, and the count of other such ids: the same words on any
/// number of ranks. Checked at the home rank of each id (id modulo the ranks) in one
/// all-to-all exchange. Collective.
std::string vertex_place_clash(std::vector<vertex_place_t> places, const std::string& mesh_file);

/// The first labeled zone (from 1) that pick(z) selects on some rank, 0 when none, in one
/// reduction for all zones, so a choice that differs between ranks is agreed. Collective.
int32_t first_labeled_zone_on_any_rank(const std::function<bool(int32_t z)>& pick);
/// Every labeled zone (from 1, ascending) that pick(z) selects on some rank, in one reduction
/// for all zones. Collective.
std::vector<int32_t> labeled_zones_on_any_rank(const std::function<bool(int32_t z)>& pick);
/// The zones (ascending, one or more) that no entry of the list of boundary conditions at
/// `list_key` covers, as they follow "... assigned to zone ": the first, then the others and
/// what to change ("1, nor to zones 2, 5 and 6: give each a condition in <list_key>, or make
/// pairs of them periodic with tarvek"; "4: give it a condition in <list_key>").
std::string unassigned_zones_text(const std::vector<int32_t>& zones, std::string_view list_key);

}  // namespace vork
