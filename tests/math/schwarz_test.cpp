// The overlapping Schwarz smoother on one rank: overlap weights against a brute-force count,
// the extrusion kernels, the life cycle and the degenerate order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "bc/bc_list.hpp"
#include "math/schwarz.hpp"
#include "mesh/mesh.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;

namespace {

using point_key = std::tuple<long, long, long>;

point_key key_of(const dofmap_t& dm, int64_t p) {
  return {std::lround(dm.x[p] * 1e6), std::lround(dm.y[p] * 1e6), std::lround(dm.z[p] * 1e6)};
}

// Box solutions reaching each point, counted directly: every element containing the point,
// plus, for every element face with a neighbour, the neighbour's box through its ghost layer,
// which covers the whole plane of first interior points behind that face.
std::map<point_key, int> brute_force_counts(const dofmap_t& dm, const mesh_t& msh, int32_t n) {
  std::map<point_key, int> count;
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

TEST(Schwarz, ExactOnOneBoxElementWithDirichletFaces) {
  // An affine box element's stiffness is exactly the separable operator of its box, and with
  // every face Dirichlet nothing overlaps: one step solves A e = r at the free points.
  test::poisson_fixture p;
  p.build({.nx = 1, .ny = 1, .nz = 1, .lx = 6, .deformed = false});
  p.chain.msh.facet_type.assign(6, 1);
  schwarz_t s;
  {
    test::stdio_capture quiet;
    s.init(p.chain.Xh, p.chain.dof, p.chain.gs, p.blst, p.chain.msh);
    quiet.finish();
  }
  std::vector<double> r(p.n), e(p.n), Ae(p.n);
  for (int32_t i = 0; i < p.n; ++i) r[i] = std::cos(0.3 * i) + 0.5;
  std::vector<double> want = r;
  s.compute(e.data(), r.data());
  p.blst.apply_scalar_array(want.data(), p.n);
  p.apply(Ae.data(), e.data());
  double scale = 0.0;
  for (double v : want) scale = std::max(scale, std::abs(v));
  for (int32_t i = 0; i < p.n; ++i) EXPECT_NEAR(Ae[i], want[i], 1e-11 * scale) << i;
}

TEST(Schwarz, SumOfOverlappingBoxSolutionsOverTheirCount) {
  // An undeformed box of unit elements, where a ghost point of a box is the mirror image of
  // the element's first interior point across the face. The expected correction, built
  // point by point: each box's right-hand side gathered from r (own points, and behind each
  // face with a neighbour the neighbour's first interior points), solved by the box solver,
  // every box value added to the point it stands for, divided by the count, masked.
  test::poisson_fixture p;
  p.build({.nx = 3, .ny = 2, .nz = 2, .lx = 5, .deformed = false});
  mesh_t& m = p.chain.msh;
  for (size_t f = 0; f < m.facet_type.size(); ++f)
    if (m.facet_neigh[f] == 0) m.facet_type[f] = 1;
  schwarz_t s;
  {
    test::stdio_capture quiet;
    s.init(p.chain.Xh, p.chain.dof, p.chain.gs, p.blst, m);
    quiet.finish();
  }
  const dofmap_t& dm = p.chain.dof;
  const int32_t n = 5, N = n + 2, nelv = m.nelv, reg = n * n * n, ext = N * N * N;
  std::vector<double> r(p.n);
  for (int32_t i = 0; i < p.n; ++i) r[i] = std::sin(dm.x[i] + 0.5 * dm.y[i]) + dm.z[i];
  std::vector<double> rm = r;
  p.blst.apply_scalar_array(rm.data(), p.n);
  std::map<point_key, double> r_at;
  for (int32_t i = 0; i < p.n; ++i) r_at[key_of(dm, i)] = rm[i];

  const auto coord = [&](int32_t e, int32_t i, int32_t j, int32_t k) {
    const int64_t q = reg * e + i + n * (j + n * k);
    return std::array<double, 3>{dm.x[q], dm.y[q], dm.z[q]};
  };
  const auto key = [](const std::array<double, 3>& c) {
    return point_key{std::lround(c[0] * 1e6), std::lround(c[1] * 1e6), std::lround(c[2] * 1e6)};
  };
  // The point a box point stands for, if any: own points, and ghost face-interior points of
  // faces with a neighbour (mirrored first interior point).
  const auto target = [&](int32_t e, int32_t i, int32_t j, int32_t k) -> std::optional<point_key> {
    const int32_t b[3] = {i, j, k};
    int outer = 0, d = -1;
    for (int32_t a = 0; a < 3; ++a)
      if (b[a] == 0 || b[a] == N - 1) ++outer, d = a;
    if (outer == 0) return key(coord(e, i - 1, j - 1, k - 1));
    if (outer > 1) return std::nullopt;
    const bool high = b[d] == N - 1;
    if (m.facet_neigh[2 * d + (high ? 1 : 0) + 6 * e] == 0) return std::nullopt;
    int32_t face[3] = {i - 1, j - 1, k - 1}, inner[3] = {i - 1, j - 1, k - 1};
    face[d] = high ? n - 1 : 0;
    inner[d] = high ? n - 2 : 1;
    const auto q = coord(e, face[0], face[1], face[2]), w = coord(e, inner[0], inner[1], inner[2]);
    return key({2 * q[0] - w[0], 2 * q[1] - w[1], 2 * q[2] - w[2]});
  };
  std::vector<double> rhs(static_cast<size_t>(ext) * nelv, 0.0), x(rhs.size());
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < N; ++k)
      for (int32_t j = 0; j < N; ++j)
        for (int32_t i = 0; i < N; ++i)
          if (const auto t = target(e, i, j, k)) rhs[ext * e + i + N * (j + N * k)] = r_at.at(*t);
  s.fdm.compute(x.data(), rhs.data());
  std::map<point_key, double> sum;
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < N; ++k)
      for (int32_t j = 0; j < N; ++j)
        for (int32_t i = 0; i < N; ++i)
          if (const auto t = target(e, i, j, k)) sum[*t] += x[ext * e + i + N * (j + N * k)];
  const auto count = brute_force_counts(dm, m, n);
  std::vector<double> want(p.n);
  for (int32_t i = 0; i < p.n; ++i) want[i] = sum.at(key_of(dm, i)) / count.at(key_of(dm, i));
  p.blst.apply_scalar_array(want.data(), p.n);

  std::vector<double> e(p.n);
  s.compute(e.data(), r.data());
  double scale = 0.0;
  for (double v : want) scale = std::max(scale, std::abs(v));
  ASSERT_GT(scale, 0.0);
  for (int32_t i = 0; i < p.n; ++i) EXPECT_NEAR(e[i], want[i], 1e-12 * scale) << i;
}
