// The overlapping Schwarz smoother on the Poisson problem, on 1, 2 and 4 ranks: the same
// correction whatever the split, the boundary mask on r and e, and how far a residual inside
// one element reaches.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "math/schwarz.hpp"
#include "support/box_mesh_split.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;

namespace {

// The Poisson problem with facet type 1 (Dirichlet) on its boundary facets, as the flow
// scheme marks them, and its smoother.
struct smoothed {
  test::poisson_fixture p;
  schwarz_t s;
  void build(int32_t nx, int32_t lx) {
    p.build({.nx = nx, .ny = nx, .nz = nx, .lx = lx});
    mesh_t& m = p.chain.msh;
    for (size_t f = 0; f < m.facet_type.size(); ++f)
      if (m.facet_neigh[f] == 0) m.facet_type[f] = 1;
    test::stdio_capture quiet;
    s.init(p.chain.Xh, p.chain.dof, p.chain.gs, p.blst, m);
    quiet.finish();
  }
  // A residual that is not zero on the boundary.
  std::vector<double> residual() const {
    std::vector<double> r(p.n);
    for (int32_t i = 0; i < p.n; ++i)
      r[i] = 1.0 + std::sin(p.chain.dof.x[i] + 2.0 * p.chain.dof.y[i]) * std::cos(p.chain.dof.z[i]);
    return r;
  }
};

// All values on rank 0, element by element in global order (empty elsewhere).
std::vector<double> by_global_element(const std::vector<double>& v, const mesh_t& m, int32_t lxyz) {
  const int32_t mine = m.nelv * lxyz;
  std::vector<int> counts(pe_size), displs(pe_size, 0), ids(m.nelv), all_ids(m.glb_nelv);
  MPI_Gather(&mine, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, vork_comm);
  for (int32_t r = 1; r < pe_size; ++r) displs[r] = displs[r - 1] + counts[r - 1];
  std::vector<double> all(pe_rank == 0 ? static_cast<size_t>(m.glb_nelv) * lxyz : 0);
  MPI_Gatherv(v.data(), mine, MPI_DOUBLE, all.data(), counts.data(), displs.data(), MPI_DOUBLE, 0,
              vork_comm);
  for (int32_t e = 0; e < m.nelv; ++e) ids[e] = m.offset_el + e + 1;
  std::vector<int> ecounts(pe_size), edispls(pe_size, 0);
  MPI_Gather(&m.nelv, 1, MPI_INT, ecounts.data(), 1, MPI_INT, 0, vork_comm);
  for (int32_t r = 1; r < pe_size; ++r) edispls[r] = edispls[r - 1] + ecounts[r - 1];
  MPI_Gatherv(ids.data(), m.nelv, MPI_INT, all_ids.data(), ecounts.data(), edispls.data(), MPI_INT,
              0, vork_comm);
  std::vector<double> sorted(all.size());
  for (int32_t e = 0; pe_rank == 0 && e < m.glb_nelv; ++e)
    for (int32_t p = 0; p < lxyz; ++p)
      sorted[static_cast<size_t>(all_ids[e] - 1) * lxyz + p] = all[static_cast<size_t>(e) * lxyz + p];
  return sorted;
}

}  // namespace

TEST(Schwarz, SameCorrectionOnEveryRankCount) {
  const int32_t nx = 3, lx = 5, lxyz = lx * lx * lx;
  smoothed sm;
  sm.build(nx, lx);
  std::vector<double> r = sm.residual(), e(sm.p.n);
  sm.s.compute(e.data(), r.data());
  const std::vector<double> mine = by_global_element(e, sm.p.chain.msh, lxyz);

  std::vector<double> serial;
  test::on_ranks(1, [&] {
    smoothed one;
    one.build(nx, lx);
    std::vector<double> r1 = one.residual(), e1(one.p.n);
    one.s.compute(e1.data(), r1.data());
    serial = by_global_element(e1, one.p.chain.msh, lxyz);
  });
  if (pe_rank == 0) {
    ASSERT_EQ(mine.size(), serial.size());
    double scale = 0.0;
    for (double v : serial) scale = std::max(scale, std::abs(v));
    ASSERT_GT(scale, 0.0);
    for (size_t i = 0; i < mine.size(); ++i) ASSERT_NEAR(mine[i], serial[i], 1e-13 * scale) << i;
  }
}

TEST(Schwarz, MasksTheResidualAndTheCorrection) {
  smoothed sm;
  sm.build(2, 4);
  const std::vector<double> r0 = sm.residual();
  std::vector<double> r = r0, e(sm.p.n);
  sm.s.compute(e.data(), r.data());
  std::vector<double> masked_r = r0, masked_e = e;
  sm.p.blst.apply_scalar_array(masked_r.data(), sm.p.n);
  sm.p.blst.apply_scalar_array(masked_e.data(), sm.p.n);
  EXPECT_EQ(r, masked_r);
  EXPECT_EQ(e, masked_e);
  int changed = r != r0;
  MPI_Allreduce(MPI_IN_PLACE, &changed, 1, MPI_INT, MPI_MAX, vork_comm);
  EXPECT_EQ(changed, 1);
}

TEST(Schwarz, ResidualInsideOneElementReachesItsFaceNeighboursOnly) {
  // 3 x 3 x 3 elements at lx 5; r is non-zero only at the interior points of the centre
  // element (global id 14). The face neighbours' boxes see it through their ghost layers, so
  // their centre points get a correction; elements meeting the centre only at an edge or a
  // vertex get none at their centre.
  const int32_t lx = 5, lxyz = lx * lx * lx;
  smoothed sm;
  sm.build(3, lx);
  const mesh_t& m = sm.p.chain.msh;
  std::vector<double> r(sm.p.n, 0.0), e(sm.p.n);
  for (int32_t el = 0; el < m.nelv; ++el) {
    if (m.offset_el + el + 1 != 14) continue;
    for (int32_t k = 1; k < lx - 1; ++k)
      for (int32_t j = 1; j < lx - 1; ++j)
        for (int32_t i = 1; i < lx - 1; ++i)
          r[el * lxyz + i + lx * (j + lx * k)] = 1.0 + 0.1 * (i + 2 * j + 3 * k);
  }
  sm.s.compute(e.data(), r.data());
  const int32_t centre = 2 + lx * (2 + lx * 2);
  for (int32_t el = 0; el < m.nelv; ++el) {
    const int32_t g = m.offset_el + el + 1 - 1;
    const int32_t dx = std::abs(g % 3 - 1), dy = std::abs((g / 3) % 3 - 1), dz = std::abs(g / 9 - 1);
    const int32_t away = dx + dy + dz;
    const double v = e[el * lxyz + centre];
    if (away == 1)
      EXPECT_NE(v, 0.0) << "face neighbour " << g + 1;
    else if (away > 1)
      EXPECT_EQ(v, 0.0) << "element " << g + 1;
  }
}
