#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::box_mesh;
using vork::test::box_mesh_2d;
using vork::test::box_options;
using vork::test::coef_chain;

namespace {

// Every rank's (global id, value) pairs of the points with a global id, on every rank.
std::multimap<int64_t, double> all_copies(const coef_chain& ch, const vork::aligned_vector<double>& v) {
  std::vector<int64_t> ids;
  std::vector<double> vals;
  for (int32_t p = 0; p < ch.dof.size(); ++p)
    if (ch.dof.global_id[p] != 0) {
      ids.push_back(ch.dof.global_id[p]);
      vals.push_back(v[p]);
    }
  const int cnt = static_cast<int>(ids.size());
  std::vector<int> counts(pe_size), displs(pe_size, 0);
  MPI_Allgather(&cnt, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
  for (int r = 1; r < pe_size; ++r) displs[r] = displs[r - 1] + counts[r - 1];
  const int total = displs[pe_size - 1] + counts[pe_size - 1];
  std::vector<int64_t> all_ids(total > 0 ? total : 1);
  std::vector<double> all_vals(total > 0 ? total : 1);
  MPI_Allgatherv(ids.data(), cnt, MPI_INT64_T, all_ids.data(), counts.data(), displs.data(),
                 MPI_INT64_T, vork_comm);
  MPI_Allgatherv(vals.data(), cnt, MPI_DOUBLE, all_vals.data(), counts.data(), displs.data(),
                 MPI_DOUBLE, vork_comm);
  std::multimap<int64_t, double> m;
  for (int i = 0; i < total; ++i) m.emplace(all_ids[i], all_vals[i]);
  return m;
}

// Quiet mesh building: ranks without elements warn.
void quiet_box(mesh_t& msh, int nx, int ny, int nz, box_options opt = {}) {
  vork::test::stdio_capture quiet;
  if (nz == 0)
    box_mesh_2d(msh, nx, ny, opt);
  else
    box_mesh(msh, nx, ny, nz, opt);
  quiet.finish();
}

}  // namespace

TEST(CoefMpi, MultiplicityOfTheTwoByTwoByTwoBox) {
  coef_chain ch;
  quiet_box(ch.msh, 2, 2, 2);
  ch.build(4);
  coef_t c;
  c.init_all(ch.gs);
  // A point on the plane x = 1 (y = 1, z = 1) lies in two elements along that direction.
  for (int32_t p = 0; p < ch.dof.size(); ++p) {
    double copies = 1.0;
    for (double v : {ch.dof.x[p], ch.dof.y[p], ch.dof.z[p]})
      if (std::fabs(v - 1.0) < 1e-12) copies *= 2.0;
    EXPECT_EQ(c.mult[p], 1.0 / copies) << p;
  }
  // Every copy of a point carries the same value on every rank.
  const auto m = all_copies(ch, c.mult);
  for (int32_t p = 0; p < ch.dof.size(); ++p) {
    const auto [lo, hi] = m.equal_range(ch.dof.global_id[p]);
    for (auto it = lo; it != hi; ++it) EXPECT_EQ(it->second, c.mult[p]);
  }
  EXPECT_NEAR(c.volume, 8.0, 1e-12);
}

TEST(CoefMpi, AssembledInverseMassOnADeformedBox) {
  coef_chain ch;
  quiet_box(ch.msh, 3, 2, 2, box_options{.deformed = true});
  ch.build(5);
  coef_t c;
  c.init_all(ch.gs);
  const auto m = all_copies(ch, c.B);
  int32_t shared_points = 0;
  for (int32_t p = 0; p < ch.dof.size(); ++p) {
    const int64_t g = ch.dof.global_id[p];
    EXPECT_EQ(c.B[p], ch.Xh.weight3[p % 125] * c.jac[p]);  // B stays unsummed
    if (g == 0) {
      EXPECT_EQ(c.Binv[p], 1.0 / c.B[p]);
      continue;
    }
    double sum = 0.0;
    const auto [lo, hi] = m.equal_range(g);
    for (auto it = lo; it != hi; ++it) sum += it->second;
    if (std::distance(lo, hi) > 1) ++shared_points;
    EXPECT_NEAR(c.Binv[p], 1.0 / sum, 1e-14 / sum) << p;
  }
  if (ch.msh.nelv > 0) {
    EXPECT_GT(shared_points, 0);
  }
  // The outer boundary does not move: the volume is that of the box on any rank count.
  EXPECT_NEAR(c.volume, 12.0, 1e-12);
  // Every rank holds the same volume.
  double vmin = c.volume, vmax = c.volume;
  MPI_Allreduce(MPI_IN_PLACE, &vmin, 1, MPI_DOUBLE, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &vmax, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_EQ(vmin, vmax);
}

TEST(CoefMpi, RanksWithoutElementsTakePart) {
  coef_chain ch;
  quiet_box(ch.msh, 2, 1, 1);  // under four ranks, two hold nothing
  ch.build(3);
  coef_t c;
  c.init_all(ch.gs);
  EXPECT_NEAR(c.volume, 2.0, 1e-13);
  EXPECT_EQ(c.cyc_msk, std::vector<int32_t>{1});
  for (int32_t p = 0; p < ch.dof.size(); ++p)
    EXPECT_EQ(c.mult[p], std::fabs(ch.dof.x[p] - 1.0) < 1e-12 ? 0.5 : 1.0);
  c.enable_lagged_mass();
  c.update_lagged_mass();
  c.recompute_metrics();
  EXPECT_NEAR(c.volume, 2.0, 1e-13);
  c.cyclic = true;
  EXPECT_FATAL(c.generate_cyclic(),
               "There are no periodic boundaries. Switch cyclic off in the case file.");
}

// A failure that only the rank holding the periodic facet finds stops every rank.
TEST(CoefMpi, CyclicFailuresStopEveryRank) {
  struct row {
    const char* name;
    int nz;       // 0: two-dimensional
    int32_t f;    // periodic facet of global element 1
    const char* message;
  };
  const std::vector<row> rows = {
      {"facet in a z plane", 1, 4,
       "x and y components of surface normals are zero. Cyclic rotations must be around "
       "z-axis."},
      {"two-dimensional mesh", 0, 0,
       "The number of cyclic GLL points were not estimated correctly."},
  };
  for (const auto& rw : rows) {
    SCOPED_TRACE(rw.name);
    coef_chain ch;
    quiet_box(ch.msh, 3, 1, rw.nz, box_options{.finalize = false});
    if (ch.msh.nelv > 0 && ch.msh.offset_el == 0)
      ch.msh.mark_periodic_facet(rw.f, 0, rw.f ^ 1, 0, ch.msh.get_facet_ids(rw.f ^ 1, 0));
    ch.msh.finalize();
    ch.build(4);
    coef_t c;
    c.cyclic = true;
    c.init_all(ch.gs);
    EXPECT_FATAL(c.generate_cyclic(), rw.message);
  }
}

// An inverted (mirrored) or flat element, or one whose Jacobian is not a number, stops every
// rank with the same message, also when a single rank holds it: the smallest such element id
// of the mesh file, its smallest Jacobian, how many more there are, the file and the vertex
// order to give. A sound mesh passes.
TEST(CoefMpi, InvertedOrFlatElementsStopEveryRank) {
  const std::string order3 =
      ". Give the vertices of every element in the order of docs/meshes.md (vertices 1-4 one "
      "face in cyclic order, anticlockwise seen from vertex 5, and vertex 4 + k joined to vertex "
      "k), with curved sides that do not fold it";
  const std::string order2 =
      ". Give the vertices of every element in the order of docs/meshes.md (vertices 1-4 in "
      "cyclic order, anticlockwise in the x-y plane), with curved sides that do not fold it";
  struct row {
    const char* name;
    int nz;                     // 0: two-dimensional
    std::vector<int32_t> flip;  // element ids mirrored in x
    int32_t flat = 0;           // element id squashed to z = 0 (y = 0 in 2-D)
    int32_t nan = 0;            // element id with a coordinate that is not a number
    std::string msg;            // empty: no stop
  };
  const std::string m = "Element ";
  const std::vector<row> rows = {
      {"sound box", 1, {}, 0, 0, ""},
      {"last element mirrored",
       1,
       {3},
       0,
       0,
       m +
           "3 of the mesh file two.re2 is inverted or flat: its Jacobian is -1.2500000E-01 at a "
           "point, where it must be positive" +
           order3},
      {"two mirrored",
       1,
       {3, 2},
       0,
       0,
       m +
           "2 of the mesh file two.re2 is inverted or flat: its Jacobian is -1.2500000E-01 at a "
           "point, where it must be positive; 1 more element is so too" +
           order3},
      {"three bad",
       1,
       {2},
       3,
       1,
       m +
           "1 of the mesh file two.re2 is inverted or flat: its Jacobian is not a number at a "
           "point, where it must be positive; 2 more elements are so too" +
           order3},
      {"flat first element",
       1,
       {},
       1,
       0,
       m +
           "1 of the mesh file two.re2 is inverted or flat: its Jacobian is 0.0000000E+00 at a "
           "point, where it must be positive" +
           order3},
      {"2-D, middle element mirrored",
       0,
       {2},
       0,
       0,
       m +
           "2 of the mesh file two.re2 is inverted or flat: its Jacobian is -2.5000000E-01 at a "
           "point, where it must be positive" +
           order2},
  };
  for (const auto& rw : rows) {
    SCOPED_TRACE(rw.name);
    coef_chain ch;
    quiet_box(ch.msh, 3, 1, rw.nz);
    ch.build(4);
    ch.map([&](double r, double s, double t, int32_t e) -> std::array<double, 3> {
      const int32_t id = ch.msh.elements[static_cast<size_t>(e)].e->id();
      const bool flip = std::find(rw.flip.begin(), rw.flip.end(), id) != rw.flip.end();
      std::array<double, 3> x = {id - 1 + (flip ? 1.0 - r : 1.0 + r) / 2, (s + 1) / 2,
                                 rw.nz == 0 ? 0.0 : (t + 1) / 2};
      if (id == rw.flat) x[rw.nz == 0 ? 1 : 2] = 0.0;
      if (id == rw.nan && r > 0.9 && s > 0.9) x[0] = std::numeric_limits<double>::quiet_NaN();
      return x;
    });
    coef_t c;
    c.init_all(ch.gs);
    if (rw.msg.empty())
      coef_check_jacobian(c, "two.re2");
    else
      EXPECT_FATAL(coef_check_jacobian(c, "two.re2"), rw.msg);
  }
  // Without a file name the mesh is named so.
  coef_chain ch;
  quiet_box(ch.msh, 1, 1, 1);
  ch.build(3);
  ch.map([](double r, double s, double t, int32_t) -> std::array<double, 3> {
    return {(1.0 - r) / 2, (s + 1) / 2, (t + 1) / 2};
  });
  coef_t c;
  c.init_all(ch.gs);
  EXPECT_FATAL(coef_check_jacobian(c, ""),
               "Element 1 of the mesh is inverted or flat: its Jacobian is -1.2500000E-01 at a "
               "point, where it must be positive" +
                   order3);
}
