// The overlapping Schwarz smoother on one rank: overlap weights against a brute-force count,
// the extrusion kernels, the life cycle, the degenerate order, and what one smoothing step
// costs (gather-scatter sums, allocations).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "bc/bc_list.hpp"
#include "gs/gs_bcknd.hpp"
#include "math/schwarz.hpp"
#include "mesh/mesh.hpp"
#include "support/alloc_counter.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;

namespace {

using key_t = std::tuple<long, long, long>;

key_t key_of(const dofmap_t& dm, int64_t p) {
  return {std::lround(dm.x[p] * 1e6), std::lround(dm.y[p] * 1e6), std::lround(dm.z[p] * 1e6)};
}

// Box solutions reaching each point, counted directly: every element containing the point,
// plus, for every element face with a neighbour, the neighbour's box through its ghost layer,
// which covers the whole plane of first interior points behind that face.
std::map<key_t, int> brute_force_counts(const dofmap_t& dm, const mesh_t& msh, int32_t n) {
  std::map<key_t, int> count;
  const int64_t reg = static_cast<int64_t>(n) * n * n;
  for (int32_t e = 0; e < msh.nelv; ++e) {
    for (int64_t p = 0; p < reg; ++p) ++count[key_of(dm, reg * e + p)];
    for (int32_t f = 0; f < 6; ++f) {
      if (msh.facet_neigh[f + 6 * e] == 0) continue;
      const int32_t d = f / 2, plane = f % 2 == 0 ? 1 : n - 2;
      for (int32_t b = 0; b < n; ++b)
        for (int32_t a = 0; a < n; ++a) {
          int32_t ijk[3];
          ijk[d] = plane;
          ijk[d == 0 ? 1 : 0] = a;
          ijk[d == 2 ? 1 : 2] = b;
          ++count[key_of(dm, reg * e + ijk[0] + n * (ijk[1] + n * ijk[2]))];
        }
    }
  }
  return count;
}

struct level {
  test::coef_chain c;
  bc_list_t empty;
  void build(int32_t nx, int32_t ny, int32_t nz, int32_t lx) {
    test::box_mesh(c.msh, nx, ny, nz);
    c.build(lx);
    empty.init();
  }
};

void quiet_init(schwarz_t& s, level& l) {
  test::stdio_capture quiet;
  s.init(l.c.Xh, l.c.dof, l.c.gs, l.empty, l.c.msh);
  quiet.finish();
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

TEST(SchwarzWeights, EveryPointDividedOnceByTheSolutionsReachingIt) {
  struct row { int32_t nx, ny, nz, lx; };
  const row rows[] = {{2, 1, 1, 5}, {2, 1, 1, 3}, {2, 2, 2, 4}, {3, 3, 3, 3}, {3, 2, 1, 6}};
  for (const auto& rw : rows) {
    SCOPED_TRACE(testing::Message() << rw.nx << "x" << rw.ny << "x" << rw.nz << " lx " << rw.lx);
    level l;
    l.build(rw.nx, rw.ny, rw.nz, rw.lx);
    schwarz_t s;
    quiet_init(s, l);
    const int32_t n = rw.lx, nelv = l.c.msh.nelv;
    const auto count = brute_force_counts(l.c.dof, l.c.msh, n);
    const int32_t layer[4] = {0, 1, n - 2, n - 1};
    const int64_t reg = static_cast<int64_t>(n) * n * n;
    for (int32_t e = 0; e < nelv; ++e)
      for (int32_t d = 0; d < 3; ++d)
        for (int32_t m = 0; m < 4; ++m)
          for (int32_t b = 0; b < n; ++b)
            for (int32_t a = 0; a < n; ++a) {
              int32_t ijk[3];
              ijk[d] = layer[m];
              ijk[d == 0 ? 1 : 0] = a;
              ijk[d == 2 ? 1 : 2] = b;
              const int64_t p = reg * e + ijk[0] + n * (ijk[1] + n * ijk[2]);
              ASSERT_EQ(s.weights[a + n * (b + n * (m + 4 * (d + 3 * e)))],
                        1.0 / count.at(key_of(l.c.dof, p)));
            }
    // Applied to ones: each point takes its weight exactly once (at lx 3 the middle plane
    // is two layers of the x direction).
    std::vector<double> u(reg * nelv, 1.0);
    schwarz_apply_weights(u.data(), s.weights.data(), n, nelv);
    for (int64_t p = 0; p < reg * nelv; ++p)
      ASSERT_EQ(u[p], 1.0 / count.at(key_of(l.c.dof, p))) << "point " << p;
  }
}

TEST(SchwarzWeights, TwoElementsAtFivePoints) {
  level l;
  l.build(2, 1, 1, 5);
  schwarz_t s;
  quiet_init(s, l);
  std::vector<double> u(125 * 2, 1.0);
  schwarz_apply_weights(u.data(), s.weights.data(), 5, 2);
  const auto at = [&](int32_t i) { return u[i + 5 * (2 + 5 * 2)]; };  // element 0, centre line
  EXPECT_EQ(at(4), 0.5);  // on the shared face
  EXPECT_EQ(at(3), 0.5);  // first interior point behind it
  EXPECT_EQ(at(2), 1.0);  // interior
  EXPECT_EQ(at(1), 1.0);  // behind the boundary face
  EXPECT_EQ(at(0), 1.0);  // on the boundary face
}

TEST(SchwarzKernels, BoxEdgesCornersAndGhostLayersNeverReachTheLevel) {
  const int32_t n = 4, N = n + 2, nelv = 2, ext = N * N * N;
  // Values only where a box index is 0 or N-1 in at least two directions (box edges and
  // corners), or, for the copy back, anywhere on the ghost layers.
  std::vector<double> edges(ext * nelv, 0.0), ghosts(ext * nelv, 0.0);
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < N; ++k)
      for (int32_t j = 0; j < N; ++j)
        for (int32_t i = 0; i < N; ++i) {
          const int outer = (i == 0 || i == N - 1) + (j == 0 || j == N - 1) + (k == 0 || k == N - 1);
          const int64_t p = i + N * (j + N * k) + static_cast<int64_t>(ext) * e;
          if (outer >= 2) edges[p] = 1.0 + p;
          if (outer >= 1) ghosts[p] = 1.0 + p;
        }
  for (const int32_t depth : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    std::vector<double> a(ext * nelv, 0.0);
    schwarz_extrude(a.data(), depth, 1.0, edges.data(), 0, 1.0, N, N, N, nelv);
    EXPECT_EQ(a, std::vector<double>(ext * nelv, 0.0));
    std::vector<double> self = edges;
    schwarz_extrude_self(self.data(), depth == 0 ? 2 : depth, 1.0, 0, 1.0, N, N, N, nelv);
    EXPECT_EQ(self, edges);
  }
  std::vector<double> reg(n * n * n * nelv, -1.0);
  schwarz_toreg3d(reg.data(), ghosts.data(), n, nelv);
  EXPECT_EQ(reg, std::vector<double>(reg.size(), 0.0));
}

TEST(Schwarz, LifeCycle) {
  test::poisson_fixture p;
  p.build({.nx = 2, .ny = 2, .nz = 1, .lx = 4});
  test::stdio_capture quiet;
  schwarz_t never;
  never.free();
  never.free();

  schwarz_t once, twice;
  once.init(p.chain.Xh, p.chain.dof, p.chain.gs, p.blst, p.chain.msh);
  twice.init(p.chain.Xh, p.chain.dof, p.chain.gs, p.blst, p.chain.msh);
  twice.init(p.chain.Xh, p.chain.dof, p.chain.gs, p.blst, p.chain.msh);
  quiet.finish();
  EXPECT_EQ(once.weights, twice.weights);
  std::vector<double> r1 = p.f, r2 = p.f, e1(p.n), e2(p.n);
  once.compute(e1.data(), r1.data());
  twice.compute(e2.data(), r2.data());
  EXPECT_EQ(e1, e2);

  // Freeing leaves the level's objects in use.
  twice.free();
  twice.free();
  EXPECT_EQ(twice.dm, nullptr);
  EXPECT_TRUE(twice.work1.empty());
  EXPECT_EQ(p.chain.dof.size(), p.n);
  std::vector<double> ones(p.n, 1.0);
  p.chain.gs.op_vector(ones.data(), p.n, GS_OP_ADD);
  EXPECT_EQ(ones[0], 1.0);  // a corner of the box: one element
  std::vector<double> again = p.f, e3(p.n);
  once.compute(e3.data(), again.data());
  EXPECT_EQ(e3, e1);
}

TEST(Schwarz, TwoPointsBuildsAndTwoDimensionsStop) {
  level two;
  two.build(2, 1, 1, 2);
  schwarz_t s;
  quiet_init(s, two);
  EXPECT_EQ(s.Xh_ext.lx, 4);
  EXPECT_EQ(s.weights.size(), 2u * 2 * 4 * 3 * 2);

  test::coef_chain flat;
  test::box_mesh_2d(flat.msh, 2, 1);
  flat.build(4);
  bc_list_t none;
  none.init();
  schwarz_t s2;
  EXPECT_FATAL(s2.init(flat.Xh, flat.dof, flat.gs, none, flat.msh),
               "Invalid dimension of function space for the given mesh");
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
