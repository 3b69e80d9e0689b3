#pragma once
// Global ids of the nek5000 mesh readers on any number of ranks. A nek5000 file gives no
// vertex ids: vertices are numbered from 1 in order of first appearance over (element, vertex)
// in file order, equal coordinates sharing one id. Every rank holds only its own block of
// elements; the first appearance of each coordinate is found at a home rank chosen by a hash
// of its bits, and the ids are counted with an exclusive scan in element order, so that any
// number of ranks gives the ids of one rank.
//
// Periodic facets join the ids of matched vertices across one translation, also where the
// partner element lives on another rank: matched vertices take the smallest id of their group.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "mesh/mesh.hpp"

namespace vork {

class linear_dist_t;
class map_t;
class mesh_t;

/// Faults that only some ranks can see (their own elements): the first in file order of all
/// ranks stops every rank with its message.
class nek_faults_t {
 public:
  /// Records a fault at file position `pos`; the earliest one of this rank is kept.
  void note(int64_t pos, const std::string& msg);
  /// Collective over vork_comm: when any rank noted a fault, every rank stops with the
  /// message of the earliest.
  void agree();

 private:
  int64_t pos_ = std::numeric_limits<int64_t>::max();
  std::string msg_;
};

/// The fraction of the shortest edge of their elements within which vertices of one map id are
/// one vertex; farther apart they must be periodic partners.
inline constexpr double nek_map_join_fraction = mesh_vertex_join_fraction;

/// The ids of the vertices of this rank's elements. `xyz` holds x, y, z of `nv` vertices per
/// element, element by element, in file vertex order; the elements are those `dist` gives this
/// rank. One id per vertex, in the same order, numbered from 1 in order of first appearance
/// in the file. Without `map_ids` (on every rank) vertices with equal coordinates are one
/// vertex (coordinates within 2^-52 of zero count as 0, so -0.0 and 0.0 are one vertex): the
/// ids of a one-rank read. With `map_ids` (the map file's ids of the same vertices, from
/// nek_map_ids) vertices of one map id within nek_map_join_fraction of the shortest edge of
/// their elements are one vertex; those farther apart are left to the periodic facets. Every
/// vertex takes the coordinates of the first appearance of its vertex in the file, so that it
/// is the same on any number of ranks to the bit. Sets `max_id` to the largest id of all
/// ranks. Collective over vork_comm.
std::vector<int32_t> nek_vertex_ids(std::span<double> xyz, int nv,
                                    const linear_dist_t& dist, int32_t& max_id,
                                    std::span<const int32_t> map_ids = {});

/// The map's ids of this rank's vertices in file vertex order (the map lists them in mesh
/// order: file corners 1, 2, 4, 3 (, 5, 6, 8, 7)). Stops, on every rank alike (every rank
/// holds the whole map), where the map's element count is neither the fluid count nelgv nor
/// the mesh file's count nel (solid elements included: the map of the fluid ones is its first
/// nelgv lines, which the map holds) or an id lies outside 1 to the map's id count.
std::vector<int32_t> nek_map_ids(const map_t& map, int32_t nelgv, int32_t nel,
                                 const linear_dist_t& dist, const std::string& fname);

/// After the periodic facets are joined: every vertex of one map id must be one mesh vertex.
/// Stops every rank, naming the first vertex in file order that is not, otherwise. Does
/// nothing when no rank has `map_ids`. Collective over vork_comm.
void nek_check_map(const mesh_t& msh, std::span<const int32_t> map_ids, const linear_dist_t& dist,
                   const std::string& fname);

/// A facet the file marks internal ("E"): facet f of local element l, file element `glb` and
/// face `face`; `pos` orders them in file order.
struct nek_internal_t {
  int32_t f = 0, l = 0, glb = 0, face = 0;
  int64_t pos = 0;
};

/// After finalize: stops every rank when a facet marked internal has no neighbouring element,
/// with the count of such facets, the first in file order, and the nearest vertex of another
/// element to its vertices (other than theirs) with its distance. Collective over vork_comm.
void nek_check_internal(const mesh_t& msh, std::span<const nek_internal_t> recs,
                        const std::string& fname);

/// A periodic facet of this rank: facet f of local element l joined to facet pf of the element
/// with global id pe. `glb` and `face` (file face number) name the facet in messages, with
/// `line` when the file is text (0: none); `pos` orders faults in file order.
struct nek_periodic_t {
  int32_t f = 0, l = 0, pf = 0, pe = 0;
  int32_t glb = 0, face = 0;
  int64_t pos = 0;
  int64_t line = 0;
};

/// Matches the vertices of every periodic facet of every rank with its partner's across one
/// translation (tolerance VORK_PERIODIC_TOL, default 1e-7) and gives each group of matched
/// vertices the smallest id of the group, on every rank that holds one of them. A facet whose
/// vertices do not each match exactly one partner vertex stops every rank with
/// "Periodic partner of element E face F does not match across one translation in FNAME"
/// (followed by " at line N" for a facet with a line).
/// Collective over vork_comm.
void nek_join_periodic(mesh_t& msh, std::span<const nek_periodic_t> recs,
                       const linear_dist_t& dist, const std::string& fname);

}  // namespace vork
