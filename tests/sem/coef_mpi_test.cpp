#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <map>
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
