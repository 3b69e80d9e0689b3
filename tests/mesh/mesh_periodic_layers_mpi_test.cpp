// Periodic boxes by their number of element layers: one layer and three or more number every
// place of the box once; with two layers one vertex-id pair names two different edges, which
// the mesh records on every rank and a numbering of points inside edges stops on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/dofmap_check.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// An nx x ny x nz box of unit elements (nz = 0: quadrilaterals), element e of the lattice on
// rank owner(e) mod the rank count, its periodic directions joined as the mesh readers join
// them: after the elements are in, every vertex of an upper side takes the id of its image on
// the lower side. Collective.
void periodic_box(mesh_t& m, const std::array<int32_t, 3>& n, const std::array<bool, 3>& periodic,
                  int32_t (*owner)(int32_t ex, int32_t ey, int32_t ez)) {
  const bool two_d = n[2] == 0;
  const int32_t layers = two_d ? 1 : n[2];
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(pe_size));
  for (int32_t g = 0; g < n[0] * n[1] * layers; ++g)
    lists[static_cast<size_t>(owner(g % n[0], (g / n[0]) % n[1], g / (n[0] * n[1])) % pe_size)]
        .push_back(g);
  test::box_mesh_split(m, n[0], n[1], n[2], lists, {.finalize = false});
  const auto& mine = lists[static_cast<size_t>(pe_rank)];
  for (int32_t l = 0; l < m.nelv; ++l) {
    const int32_t g = mine[static_cast<size_t>(l)];
    const std::array<int32_t, 3> c = {g % n[0], (g / n[0]) % n[1], g / (n[0] * n[1])};
    element_t& el = *m.elements[static_cast<size_t>(l)].e;
    for (int v = 0; v < (two_d ? 4 : 8); ++v) {
      std::array<int32_t, 3> ijk = {c[0] + (v & 1), c[1] + ((v >> 1) & 1), c[2] + ((v >> 2) & 1)};
      for (int d = 0; d < 3; ++d)
        if (periodic[static_cast<size_t>(d)] && ijk[d] == n[d]) ijk[d] = 0;
      point_t* p = el.point(v);
      p->set_id(test::box_point_id(ijk[0], ijk[1], ijk[2], n[0], n[1]));
      m.add_point(*p);
    }
  }
  m.finalize();
}

int32_t linear(int32_t ex, int32_t ey, int32_t ez) { return ex + 4 * (ey + 4 * ez); }
int32_t by_layer(int32_t, int32_t ey, int32_t ez) { return ez > 0 ? ez : ey; }

// Distinct nonzero ids of the points of every rank, after checking that each id names one
// place of the box (positions taken modulo the periodic lengths).
int64_t ids_of_one_place(const dofmap_t& dm, const std::array<int32_t, 3>& n,
                         const std::array<bool, 3>& periodic) {
  auto reduced = [&](double v, int d) {
    if (!periodic[static_cast<size_t>(d)]) return std::round(v * 1e9);
    double r = std::fmod(v, n[d]);
    if (n[d] - r < 1e-9) r = 0.0;
    return std::round(r * 1e9);
  };
  std::map<int64_t, std::set<std::array<double, 3>>> places;
  for (const test::dof_point& p : test::gather_dof_points(dm))
    if (p.id != 0) places[p.id].insert({reduced(p.x, 0), reduced(p.y, 1), reduced(p.z, 2)});
  for (const auto& [id, at] : places) EXPECT_EQ(at.size(), 1u) << "id " << id;
  return static_cast<int64_t>(places.size());
}

}  // namespace

TEST(MeshPeriodicLayers, TwoLayersStopPointNumberingsInsideEdgesOthersNumberEveryPlaceOnce) {
  constexpr int32_t lx = 4;
  struct row {
    const char* what;
    std::array<int32_t, 3> n;
    std::array<bool, 3> periodic;
    std::array<int32_t, 2> clash;  // (0, 0): none
  };
  const std::vector<row> rows = {
      {"4 x 4 x 2, all periodic", {4, 4, 2}, {true, true, true}, {1, 26}},
      {"3 x 2 x 3, periodic in x and y", {3, 2, 3}, {true, true, false}, {1, 5}},
      {"3 x 2 quadrilaterals, periodic in y", {3, 2, 0}, {false, true, false}, {1, 5}},
      {"4 x 4 x 1, all periodic", {4, 4, 1}, {true, true, true}, {0, 0}},
      {"4 x 4 x 3, all periodic", {4, 4, 3}, {true, true, true}, {0, 0}},
      {"2 x 2 x 2, not periodic", {2, 2, 2}, {false, false, false}, {0, 0}},
      {"3 x 3 quadrilaterals, all periodic", {3, 3, 0}, {true, true, false}, {0, 0}},
  };
  for (const row& r : rows) {
    for (auto* owner : {&linear, &by_layer}) {
      SCOPED_TRACE(std::string(r.what) + (owner == &linear ? ", linear split" : ", by layers"));
      mesh_t m;
      periodic_box(m, r.n, r.periodic, owner);
      EXPECT_EQ(m.edge_clash, r.clash);
      const bool two_d = r.n[2] == 0;
      // Vertex ids alone (two points per direction) stay right with any layer count.
      for (const int32_t p : {2, lx}) {
        SCOPED_TRACE(p);
        space_t Xh = test::gll_space(p, two_d ? 2 : 3);
        dofmap_t dm;
        if (p > 2 && r.clash[0] != 0) {
          EXPECT_FATAL(dm.init(m, Xh),
                       "Two different mesh edges join the vertices with ids " +
                           std::to_string(r.clash[0]) + " and " + std::to_string(r.clash[1]) +
                           ": a periodic direction needs one, or at least three, element layers");
          continue;
        }
        dm.init(m, Xh);
        // Vertices, edges and facets of the box: one point per place, interior points apart.
        int64_t places = 1, interior = 1;
        for (int d = 0; d < (two_d ? 2 : 3); ++d) {
          places *= r.periodic[static_cast<size_t>(d)] ? r.n[d] * (p - 1) : r.n[d] * (p - 1) + 1;
          interior *= r.n[d] * (p - 2);
        }
        EXPECT_EQ(ids_of_one_place(dm, r.n, r.periodic) + interior, places);
      }
    }
  }
}
