// The overlapping Schwarz smoother on the Poisson problem, on 1, 2 and 4 ranks: the same
// correction whatever the split, the boundary mask on r and e, and how far a residual inside
// one element reaches, and what one step costs (gather-scatter sums, allocations).
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bc/bc_list.hpp"
#include "gs/gs_bcknd.hpp"
#include "comm/comm.hpp"
#include "math/schwarz.hpp"
#include "support/alloc_counter.hpp"
#include "support/box_mesh_split.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;

namespace {

// The Poisson problem with facet type 1 (Dirichlet) on its boundary facets, as the flow
// scheme marks them (or, with typed false, the fixture's type 0: the box solves then end
// freely there and only the masks keep the Dirichlet points), and its smoother.
struct smoothed {
  test::poisson_fixture p;
  schwarz_t s;
  void build(int32_t nx, int32_t lx, bool typed = true) {
    p.build({.nx = nx, .ny = nx, .nz = nx, .lx = lx});
    mesh_t& m = p.chain.msh;
    for (size_t f = 0; typed && f < m.facet_type.size(); ++f)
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

// Forwards to a gather-scatter's own compute backend, counting the operations it serves (one
// rank-local gather per operation).
class counting_bcknd final : public gs_bcknd_t {
 public:
  explicit counting_bcknd(std::unique_ptr<gs_bcknd_t> inner) : inner_(std::move(inner)) {}
  void gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
              const int32_t* points, const double* u, int32_t n, const int32_t* indices,
              int32_t run_count, const int32_t* run_len, const int32_t* run_off, int32_t op,
              bool shared) override {
    if (!shared) ++ops;
    inner_->gather(values, count, tail_start, tail, points, u, n, indices, run_count, run_len,
                   run_off, op, shared);
  }
  void free() override { inner_->free(); }
  void scatter(const double* values, int32_t count, const int32_t* points, double* u, int32_t n,
               const int32_t* indices, int32_t run_count, const int32_t* run_len,
               const int32_t* run_off, bool shared, void* event) override {
    inner_->scatter(values, count, points, u, n, indices, run_count, run_len, run_off, shared,
                    event);
  }
  void init(int32_t a, int32_t b, int32_t c, int32_t d) override { inner_->init(a, b, c, d); }
  int ops = 0;

 private:
  std::unique_ptr<gs_bcknd_t> inner_;
};

counting_bcknd& count_ops(gs_t& gs) {
  auto counter = std::make_unique<counting_bcknd>(std::move(gs.bcknd));
  counting_bcknd& ref = *counter;
  gs.bcknd = std::move(counter);
  return ref;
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

TEST(Schwarz, OneStepMakesThreeSumsAndAllocatesNothing) {
  for (const int32_t lx : {5, 12}) {
    SCOPED_TRACE(testing::Message() << "lx " << lx);
    test::poisson_fixture p;
    p.build({.nx = 2, .ny = 1, .nz = 1, .lx = lx});
    schwarz_t s;
    {
      test::stdio_capture quiet;
      s.init(p.chain.Xh, p.chain.dof, p.chain.gs, p.blst, p.chain.msh);
      quiet.finish();
    }
    counting_bcknd& ext = count_ops(s.gs_ext);
    counting_bcknd& lvl = count_ops(p.chain.gs);
    std::vector<double> r = p.f, e(p.n);
    EXPECT_EQ(test::allocations_in([&] { s.compute(e.data(), r.data()); }), 0);
    EXPECT_EQ(ext.ops, 2);
    EXPECT_EQ(lvl.ops, 1);
  }
}

// Each box reads the residual where its solution is added back, with the Dirichlet points
// masked on both sides, so the summed box solutions form a symmetric map. The overlap
// weights, applied once after the sum, make the step itself non-symmetric: the reason plain
// CG with the hybrid Schwarz multigrid stalls where GMRES converges.
TEST(Schwarz, SummedBoxSolutionsAreSymmetricTheWeightedStepIsNot) {
  struct row {
    int32_t lx;
    bool typed;
  };
  for (const row c : {row{3, true}, row{5, true}, row{8, true}, row{5, false}}) {
    const int32_t lx = c.lx;
    SCOPED_TRACE(testing::Message() << "lx " << lx << (c.typed ? "" : ", facet type 0"));
    smoothed sm;
    sm.build(3, lx, c.typed);
    const int32_t n = sm.p.n;
    std::vector<double> weight(n, 1.0), r(n);
    schwarz_apply_weights(weight.data(), sm.s.weights.data(), lx, sm.p.chain.msh.nelv);
    const auto step = [&](double* e, const double* in) {
      r.assign(in, in + n);
      sm.s.compute(e, r.data());
    };
    const auto summed = [&](double* e, const double* in) {
      step(e, in);
      for (int32_t i = 0; i < n; ++i) e[i] /= weight[i];
    };
    EXPECT_LT(sm.p.symmetry_defect(summed), 1e-13);
    EXPECT_GT(sm.p.symmetry_defect(step), 1e-4);
  }
}
