#pragma once
// Periodic facet matching of the mesh tool: turns one pair of labeled zones of a hexahedral
// mesh into periodic facets, each facet of zone a joined to the one facet of zone b that lies
// across the zones' common translation.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vork {

class mesh_t;

/// One facet of a zone: where it is, its corners in facet-table order and their point ids.
struct zone_facet_t {
  int32_t facet = 0;       // facet number within its element, from 0
  int32_t element = 0;     // local element index
  int32_t element_id = 0;  // global element id
  std::array<double, 3> centroid{};
  std::array<std::array<double, 3>, 4> corners{};
  std::array<int32_t, 4> vertex_ids{};
};

/// The saved labeled zones: per zone (label 1..20 at position label-1) its facets and elements
/// in zone order.
struct saved_labels_t {
  std::array<std::vector<int32_t>, 20> facets;
  std::array<std::vector<int32_t>, 20> elements;
};

/// Euclidean norm accumulated with scaling, component by component in x, y, z order.
double tarvek_norm(double dx, double dy, double dz);

/// Corners of facet f of element e in facet-table order and their mean; a non-hexahedron stops
/// with "tarvek only supports hexahedral meshes".
void facet_corners_and_centroid(const mesh_t& mesh, int32_t f, int32_t e,
                                std::array<std::array<double, 3>, 4>& corners,
                                std::array<double, 3>& centroid);
zone_facet_t collect_zone_facets(const mesh_t& mesh, int32_t f, int32_t e);
/// Each corner of a has exactly one unclaimed corner of b across the offset within tol.
bool facet_vertices_match(const zone_facet_t& a, const zone_facet_t& b,
                          const std::array<double, 3>& offset, double tol);
/// The unique facet of `zone_b` matching `a` (index from 0); none or several stop with
/// "Could not determine a unique periodic facet match". Candidates are looked up through a
/// grid of zone b's centroids, so a zone of n facets costs about n log n, not n^2.
class facet_matcher_t {
public:
  facet_matcher_t(const std::vector<zone_facet_t>& zone_b, double tol);
  int32_t find(const zone_facet_t& a, const std::array<double, 3>& offset) const;
  /// The number of facets of `zone_b` matching `a`; `found` is the last of them (-1: none).
  int32_t candidates(const zone_facet_t& a, const std::array<double, 3>& offset,
                     int32_t& found) const;

private:
  const std::vector<zone_facet_t>& b_;
  double tol_;
  bool grid_ = false;
  double h_ = 0.0;
  std::vector<std::pair<std::array<int64_t, 3>, int32_t>> cells_;  // sorted (cell, index)
};

/// Matches zones a and b (labels 1..20), appends the matched facets to the mesh's periodic
/// zone in both directions and joins their point ids; writes the offset line on rank 0.
/// `unjoined` gives the input's unjoined id of every element vertex (8 per element). The
/// messages of a pair that cannot be matched name its zones and `mesh_file` (when given).
/// Returns the pair's offset, the translation that carries zone a onto zone b.
std::array<double, 3> pair_zones(mesh_t& mesh, int32_t a, int32_t b,
                                 const saved_labels_t& labels, double tol,
                                 const std::vector<int32_t>& unjoined,
                                 std::string_view mesh_file = {});

}  // namespace vork
