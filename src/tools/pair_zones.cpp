/*
 * Joins two labelled zones of a hexahedral mesh into a periodic pair. pair_zones gathers the
 * corners and centroids of both zones, takes the mean shift between them as the offset, and asks a
 * facet_matcher_t for the one facet of the second zone that lies across that offset from each
 * facet of the first. The matcher narrows the search with a grid of cells where it can, but the
 * same geometric test decides in either case. The mesh is changed only after every facet has its
 * partner, first by recording the facets and then by joining their vertex ids.
 */
#include "tools/pair_zones.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/utils_error.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"

namespace vork {

// Euclidean length as a scaled sum of squares: the result is scale * sqrt(sum), where scale is the
// largest magnitude so far but at least 1, so large components are not squared directly and do not
// overflow. For (3, 4, 0), 3 gives scale 3 and sum 1, then 4 gives sum 1 + 9/16 = 1.5625 and scale
// 4, and the result is 4 * 1.25 = 5. A NaN component fails the comparison, enters the sum and
// makes the result NaN.
double tarvek_norm(double dx, double dy, double dz) {
  double scale = 1.0, sum = 0.0;
  for (double v : {dx, dy, dz}) {
    if (v == 0.0) continue;
    const double m = std::fabs(v);
    if (m > scale) {
      sum = 1.0 + sum * ((scale / m) * (scale / m));
      scale = m;
    } else {
      sum = sum + (m / scale) * (m / scale);
    }
  }
  return scale * std::sqrt(sum);
}

namespace {

// Distance of p - q - offset within the tolerance (equality passes, NaN never).
bool within(const std::array<double, 3>& p, const std::array<double, 3>& q,
            const std::array<double, 3>& offset, double tol) {
  const double d = tarvek_norm(p[0] - q[0] - offset[0], p[1] - q[1] - offset[1],
                               p[2] - q[2] - offset[2]);
  return d <= tol;
}

// The cheap centroid test comes first and spares most facets the corner comparison. The grid of
// facet_matcher_t relies on it too: a candidate's centroid must lie within tol of a.centroid +
// offset, or searching only the nearby cells would miss matches.
bool is_candidate(const zone_facet_t& a, const zone_facet_t& b,
                  const std::array<double, 3>& offset, double tol) {
  return within(b.centroid, a.centroid, offset, tol) && facet_vertices_match(a, b, offset, tol);
}

[[noreturn]] void no_unique_match() { vork_error("Could not determine a unique periodic facet match"); }

// "no facet", "1 facet", "12 facets".
std::string facet_count_text(size_t n) {
  if (n == 0) return "no facet";
  return std::to_string(n) + (n == 1 ? " facet" : " facets");
}

// The scientific form of the offset line without its leading blanks.
std::string fmt_sci_trimmed(double v) {
  const std::string s = fmt_sci(v, 12, 4);
  // For a string of blanks only, find_first_not_of returns npos; the minimum turns that into the
  // string's size, so substr gives an empty string instead of throwing.
  return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

}  // namespace

// Both f and e count from 0. The corners come in the order of hex_t::face_nodes[f], the order in
// which pair_zones also looks up the unjoined ids.
void facet_corners_and_centroid(const mesh_t& mesh, int32_t f, int32_t e,
                                std::array<std::array<double, 3>, 4>& corners,
                                std::array<double, 3>& centroid) {
  const element_t* el = mesh.elements[static_cast<size_t>(e)].e.get();
  if (el == nullptr || dynamic_cast<const hex_t*>(el) == nullptr)
    vork_error("tarvek only supports hexahedral meshes");
  for (int i = 0; i < 4; ++i) corners[static_cast<size_t>(i)] = el->point(hex_t::face_nodes[f][i])->x;
  for (int k = 0; k < 3; ++k)
    centroid[static_cast<size_t>(k)] =
        (((corners[0][k] + corners[1][k]) + corners[2][k]) + corners[3][k]) / 4.0;
}

// The vertex ids are copied as they stand at the call, so joins made afterwards do not show in the
// returned record.
zone_facet_t collect_zone_facets(const mesh_t& mesh, int32_t f, int32_t e) {
  zone_facet_t r;
  r.facet = f;
  r.element = e;
  facet_corners_and_centroid(mesh, f, e, r.corners, r.centroid);
  r.element_id = mesh.elements[static_cast<size_t>(e)].e->id();
  const tuple4_i4_t ids = mesh.get_facet_ids(f, e);
  for (int i = 0; i < 4; ++i) r.vertex_ids[static_cast<size_t>(i)] = ids.x[i];
  return r;
}

// True when the corners pair off one to one across the offset, in whatever order b lists them.
// Each corner of a must find exactly one corner of b not yet claimed; four such claims use up all
// four corners of b. A tolerance wide enough to reach two free corners gives a count of 2 and
// fails rather than picking one.
bool facet_vertices_match(const zone_facet_t& a, const zone_facet_t& b,
                          const std::array<double, 3>& offset, double tol) {
  bool claimed[4] = {false, false, false, false};
  for (int i = 0; i < 4; ++i) {
    int count = 0;
    for (int k = 0; k < 4; ++k) {
      if (claimed[k]) continue;
      if (within(b.corners[static_cast<size_t>(k)], a.corners[static_cast<size_t>(i)], offset, tol)) {
        claimed[k] = true;
        ++count;
      }
    }
    if (count != 1) return false;
  }
  return true;
}

facet_matcher_t::facet_matcher_t(const std::vector<zone_facet_t>& zone_b, double tol)
    : b_(zone_b), tol_(tol) {
  // A grid whose cells are at least the tolerance wide holds every candidate of a query point
  // in the 27 cells around it. Without a positive finite tolerance, or when the grid would be
  // one cell or too fine to index, every facet is tested as the plain double loop does.
  if (!(tol > 0.0) || !std::isfinite(tol) || zone_b.size() < 2) return;
  std::array<double, 3> lo{}, hi{};
  lo.fill(HUGE_VAL);
  hi.fill(-HUGE_VAL);
  for (const auto& f : zone_b)
    for (int k = 0; k < 3; ++k) {
      // A NaN or infinite centroid has no cell, and converting it to an integer index would be
      // undefined, so the grid is given up.
      if (!std::isfinite(f.centroid[static_cast<size_t>(k)])) return;
      lo[static_cast<size_t>(k)] = std::min(lo[static_cast<size_t>(k)], f.centroid[static_cast<size_t>(k)]);
      hi[static_cast<size_t>(k)] = std::max(hi[static_cast<size_t>(k)], f.centroid[static_cast<size_t>(k)]);
    }
  // The extent covers distances from the origin as well as the zone's width, because the cell
  // index is centroid / h_ and grows with the coordinate itself. A small zone far from the origin
  // can thus be too fine to index.
  double extent = 0.0;
  for (int k = 0; k < 3; ++k) {
    extent = std::max(extent, hi[static_cast<size_t>(k)] - lo[static_cast<size_t>(k)]);
    extent = std::max(extent, std::fabs(lo[static_cast<size_t>(k)]));
    extent = std::max(extent, std::fabs(hi[static_cast<size_t>(k)]));
  }
  // Twice the tolerance leaves room for rounding, so that two points within tol differ by at most
  // one cell per direction. With tol 0.1 the cells are 0.2 wide: 0.39 falls in cell 1 and 0.45 in
  // cell 2.
  h_ = 2.0 * tol;
  if (extent / h_ > 1e15) return;
  cells_.reserve(zone_b.size());
  for (size_t j = 0; j < zone_b.size(); ++j) {
    std::array<int64_t, 3> c{};
    for (int k = 0; k < 3; ++k)
      c[static_cast<size_t>(k)] = static_cast<int64_t>(std::floor(zone_b[j].centroid[static_cast<size_t>(k)] / h_));
    cells_.emplace_back(c, static_cast<int32_t>(j));
  }
  // Sorting by cell and then by facet index puts the facets of one cell next to each other, which
  // the binary search in candidates needs. It also means that equal first and last cells prove
  // that all facets share one cell, where a grid would save nothing.
  std::sort(cells_.begin(), cells_.end());
  if (cells_.front().first == cells_.back().first) {
    cells_.clear();
    return;
  }
  grid_ = true;
}

// For callers that need just the partner: no match and several matches both stop with the same
// general message. pair_zones calls candidates itself so that it can name the facet and the count.
int32_t facet_matcher_t::find(const zone_facet_t& a, const std::array<double, 3>& offset) const {
  int32_t found = -1;
  if (candidates(a, offset, found) != 1) no_unique_match();
  return found;
}

// Returns how many facets of the second zone match a. found is the last one tested that matched,
// or -1 for none, so it identifies the partner only when the count is 1.
int32_t facet_matcher_t::candidates(const zone_facet_t& a, const std::array<double, 3>& offset,
                                    int32_t& found) const {
  found = -1;
  int32_t count = 0;
  auto test = [&](int32_t j) {
    if (is_candidate(a, b_[static_cast<size_t>(j)], offset, tol_)) {
      found = j;
      ++count;
    }
  };
  if (!grid_) {
    for (size_t j = 0; j < b_.size(); ++j) test(static_cast<int32_t>(j));
  } else {
    std::array<double, 3> q{};
    // The place where the partner's centroid should lie.
    for (int k = 0; k < 3; ++k) q[static_cast<size_t>(k)] = a.centroid[static_cast<size_t>(k)] + offset[static_cast<size_t>(k)];
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) return 0;
    // Every cell index is within 1e15 of 0 (see the constructor): a point much further out has
    // no candidate, and its index would not fit.
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(q[static_cast<size_t>(k)] / h_) <= 4e15)) return 0;
    std::array<int64_t, 3> c{};
    for (int k = 0; k < 3; ++k) c[static_cast<size_t>(k)] = static_cast<int64_t>(std::floor(q[static_cast<size_t>(k)] / h_));
    // The 27 keys are distinct and each facet is stored under one cell, so no facet is tested
    // twice and the count is not inflated.
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const std::array<int64_t, 3> key{c[0] + dx, c[1] + dy, c[2] + dz};
          // INT32_MIN sorts before every facet index, so the search lands on the first entry of
          // the cell, or past it when the cell is empty.
          auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(key, INT32_MIN));
          for (; it != cells_.end() && it->first == key; ++it) test(it->second);
        }
  }
  return count;
}

// a and b are zone labels counted from 1. The returned offset leads from zone a to zone b. All
// checks and the whole matching come before the first change to mesh.periodic or the vertex ids.
std::array<double, 3> pair_zones(mesh_t& mesh, int32_t a, int32_t b,
                                 const saved_labels_t& labels, double tol,
                                 const std::vector<int32_t>& unjoined,
                                 std::string_view mesh_file) {
  const auto& fa = labels.facets[static_cast<size_t>(a - 1)];
  const auto& ea = labels.elements[static_cast<size_t>(a - 1)];
  const auto& fb = labels.facets[static_cast<size_t>(b - 1)];
  const auto& eb = labels.elements[static_cast<size_t>(b - 1)];
  // The messages name the zones and the file they are about.
  const std::string of_file = mesh_file.empty() ? "" : " of " + std::string(mesh_file);
  const std::string za = "zone " + std::to_string(a), zb = "zone " + std::to_string(b);
  if (fa.size() != fb.size())
    vork_error("Periodic zone pair has a different number of facets: " + za + of_file +
               " holds " + facet_count_text(fa.size()) + ", " + zb + " holds " +
               facet_count_text(fb.size()));
  // This also keeps the division by n below away from zero.
  if (fa.empty())
    vork_error("Periodic zone pair refers to an empty labeled zone: zones " + std::to_string(a) +
               " and " + std::to_string(b) + of_file + " hold no facet");
  const size_t n = fa.size();

  std::vector<zone_facet_t> facets_a(n), facets_b(n);
  auto collect = [&](int32_t f, int32_t e, const std::string& zone) {
    // The same test as in facet_corners_and_centroid, made earlier so that the message can name
    // the element, the zone and the file.
    const element_t* el = mesh.elements[static_cast<size_t>(e)].e.get();
    if (el == nullptr || dynamic_cast<const hex_t*>(el) == nullptr)
      vork_error("tarvek only supports hexahedral meshes: element " +
                 std::to_string(el != nullptr ? el->id() : e + 1) + " of " + zone + of_file +
                 " is not a hexahedron" + (mesh.gdim == 2 ? " (the mesh is two-dimensional)" : ""));
    return collect_zone_facets(mesh, f, e);
  };
  for (size_t i = 0; i < n; ++i) {
    facets_a[i] = collect(fa[i], ea[i], za);
    facets_b[i] = collect(fb[i], eb[i], zb);
  }

  // The mean of the centroid differences. The facets need not be listed in matching order, since
  // the sum over b minus the sum over a is the same for any pairing: centroids (0, 0.5), (0, 1.5)
  // against (2, 1.5), (2, 0.5) differ by (2, 1) and (2, -1), whose mean is (2, 0).
  std::array<double, 3> offset{0.0, 0.0, 0.0};
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      offset[static_cast<size_t>(k)] =
          (offset[static_cast<size_t>(k)] + facets_b[i].centroid[static_cast<size_t>(k)]) -
          facets_a[i].centroid[static_cast<size_t>(k)];
  for (int k = 0; k < 3; ++k) offset[static_cast<size_t>(k)] /= static_cast<double>(n);

  const facet_matcher_t matcher(facets_b, tol);
  // match_ba is the reverse map and exposes a facet of b that is chosen twice. With equal facet
  // counts, one match per facet of a and no facet of b reused, the pairing is one to one in both
  // directions.
  std::vector<int32_t> match_ab(n, -1), match_ba(n, -1);
  for (size_t i = 0; i < n; ++i) {
    int32_t j = -1;
    const int32_t count = matcher.candidates(facets_a[i], offset, j);
    if (count != 1) {
      const zone_facet_t& A = facets_a[i];
      std::string msg = "Could not determine a unique periodic facet match: facet " +
                        std::to_string(A.facet + 1) + " of element " +
                        std::to_string(A.element_id) + " in " + za + of_file + " has " +
                        (count == 0 ? std::string("no") : std::to_string(count)) + " facet" +
                        (count == 1 ? "" : "s") + " of " + zb + " across the offset (";
      for (int k = 0; k < 3; ++k)
        msg += std::string(k > 0 ? ", " : "") + fmt_sci_trimmed(offset[static_cast<size_t>(k)]);
      msg += ") within the tolerance " + fmt_sci_trimmed(tol);
      vork_error(msg);
    }
    // A unique match seen from a is not enough: two facets of a lying close together can both find
    // the same facet of b.
    if (match_ba[static_cast<size_t>(j)] >= 0) {
      const zone_facet_t& A = facets_a[i];
      const zone_facet_t& B = facets_b[static_cast<size_t>(j)];
      std::string msg = "Periodic zone mapping is not one-to-one for facet " +
                        std::to_string(A.facet + 1) + " on element " + std::to_string(A.element_id) +
                        " with centroid";
      for (double c : A.centroid) msg.append(" ").append(fmt_sci(c, 12, 4));
      msg += ". It conflicts with a previous match to facet " + std::to_string(B.facet + 1) +
             " on element " + std::to_string(B.element_id) + ".";
      vork_error(msg.substr(0, 512));
    }
    match_ab[i] = j;
    match_ba[static_cast<size_t>(j)] = static_cast<int32_t>(i);
  }

  // Unjoined ids: those the corners had in the input's vertex records, whatever joins earlier
  // pairs or the input's own periodic zone made since.
  auto org_ids = [&](const zone_facet_t& z) {
    tuple4_i4_t t;
    // The table holds eight entries per element, so corner 5 of element 3 is at 8 * 3 + 5 = 29.
    for (int k = 0; k < 4; ++k)
      t.x[k] = unjoined[static_cast<size_t>(8 * z.element + hex_t::face_nodes[z.facet][k])];
    return t;
  };
  auto ids = [](const zone_facet_t& z) {
    tuple4_i4_t t;
    for (int k = 0; k < 4; ++k) t.x[k] = z.vertex_ids[static_cast<size_t>(k)];
    return t;
  };
  for (size_t i = 0; i < n; ++i) {
    const zone_facet_t& A = facets_a[i];
    const zone_facet_t& B = facets_b[static_cast<size_t>(match_ab[i])];
    // The facet is named by its local index, as every reader of the zone expects; the
    // partner by its global id, as a file stores it.
    mesh.periodic.add_facet(A.facet, A.element, B.facet, B.element_id, ids(A), org_ids(A));
    // Each pair is recorded from both sides, so a facet of either zone leads to its partner.
    mesh.periodic.add_facet(B.facet, B.element, A.facet, A.element_id, ids(B), org_ids(B));
  }

  // Neighbouring facets share vertices, so a join made later in a sweep can concern corners of a
  // facet already visited; the further sweeps visit every pair again, in both directions.
  for (int pass = 0; pass < 3; ++pass)
    for (size_t i = 0; i < n; ++i) {
      const zone_facet_t& A = facets_a[i];
      const zone_facet_t& B = facets_b[static_cast<size_t>(match_ab[i])];
      mesh.create_periodic_ids(A.facet, A.element, B.facet, B.element);
      mesh.create_periodic_ids(B.facet, B.element, A.facet, A.element);
    }

  // One rank reports for the whole job, so the line appears once.
  if (pe_rank == 0) {
    std::string line = "Periodic zones " + std::to_string(a) + " <-> " + std::to_string(b) + ", offset:";
    for (double c : offset) line.append(" ").append(fmt_sci(c, 12, 4));
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  return offset;
}

}  // namespace vork
