// Point evaluation inside one element: exact at the nodes, the identity map, Jacobians
// against finite differences, weight reuse along a list, and the spaces it refuses.
#include "sem/point_interpolator.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"

using namespace vork;

namespace {

// Element 0 of a deformed 2 x 2 x 2 box: its coordinates and a field that no polynomial
// of the space reproduces.
struct deformed_element {
  test::coef_chain ch;
  // Each array holds the lx^3 nodal values of element 0 with i fastest. X, Y and Z are its
  // physical coordinates, G is the test field, and R, S and T are the reference coordinates of the
  // nodes.
  std::vector<double> X, Y, Z, G, R, S, T;
  // Needs a count the space accepts. The mesh is filled first, because the chain builds the space
  // and the node coordinates from it.
  explicit deformed_element(int32_t lx) {
    test::box_options opt;
    opt.deformed = true;
    test::box_mesh(ch.msh, 2, 2, 2, opt);
    ch.build(lx);
    // The cast comes first so that the whole product is formed in std::size_t.
    const std::size_t n = static_cast<std::size_t>(lx) * lx * lx;
    // Element 0 owns the first n entries of the node arrays, so a plain prefix copy is enough.
    X.assign(ch.dof.x.begin(), ch.dof.x.begin() + n);
    Y.assign(ch.dof.y.begin(), ch.dof.y.begin() + n);
    Z.assign(ch.dof.z.begin(), ch.dof.z.begin() + n);
    G.resize(n);
    R.resize(n);
    S.resize(n);
    T.resize(n);
    for (int32_t k = 0; k < lx; ++k)
      for (int32_t j = 0; j < lx; ++j)
        for (int32_t i = 0; i < lx; ++i) {
          // With lx = 3, node (1, 2, 1) lands at 1 + 3 * (2 + 3 * 1) = 16.
          const std::size_t p = i + lx * (j + static_cast<std::size_t>(lx) * k);
          // Sine and exponential are not polynomials, so agreement at the nodes cannot come from
          // the space happening to contain the field.
          G[p] = std::sin(X[p] + 2.0 * Y[p]) * std::exp(Z[p]);
          R[p] = node(i, 0);
          S[p] = node(j, 1);
          T[p] = node(k, 2);
        }
  }
  // The points lie in three blocks of lx, one per direction: with lx = 6, node(2, 1) reads entry 2
  // + 6 = 8.
  double node(int32_t i, int32_t d) const { return ch.Xh.points[i + ch.Xh.lx * d]; }
};

// A fixed seed makes a failing run repeatable. The points carry id 7 so that a result which merely
// copied its input would show up where the tests expect id -1.
std::vector<point_t> random_points(int32_t count, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<point_t> pts;
  for (int32_t i = 0; i < count; ++i) pts.emplace_back(u(gen), u(gen), u(gen), 7);
  return pts;
}

}  // namespace

TEST(PointInterpolator, NodesIdentityAndJacobian) {
  // Each count gets its own element and interpolator, and the trace names the count in a failure.
  for (int32_t lx = 3; lx <= 8; ++lx) {
    SCOPED_TRACE("lx " + std::to_string(lx));
    deformed_element el(lx);
    point_interpolator_t pi;
    pi.init(el.ch.Xh);
    // The interpolator holds the address of the space rather than a copy, so the element must
    // outlive it; it does, being declared first.
    EXPECT_EQ(pi.Xh, &el.ch.Xh);

    // Every node, in field order: the field's own value there.
    std::vector<point_t> nodes;
    // The loops run in the order of the field index, i fastest, so result p can be compared with
    // entry p of G directly.
    for (int32_t k = 0; k < lx; ++k)
      for (int32_t j = 0; j < lx; ++j)
        for (int32_t i = 0; i < lx; ++i) nodes.emplace_back(el.node(i, 0), el.node(j, 1), el.node(k, 2));
    const std::vector<double> g = pi.interpolate_scalar(nodes, el.G.data());
    ASSERT_EQ(g.size(), el.G.size());
    for (std::size_t p = 0; p < g.size(); ++p) EXPECT_NEAR(g[p], el.G[p], 1e-14) << p;

    // The reference coordinates of the nodes interpolate to the identity.
    const std::vector<point_t> pts = random_points(20, lx);
    // R, S and T are linear in the reference coordinates, so the nodal interpolant reproduces them
    // and each point must come back as itself.
    const std::vector<point_t> back = pi.interpolate_vector(pts, el.R.data(), el.S.data(), el.T.data());
    ASSERT_EQ(back.size(), pts.size());
    for (std::size_t p = 0; p < pts.size(); ++p) {
      EXPECT_EQ(back[p].id(), -1);
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(back[p].x[d], pts[p].x[d], 1e-13);
      // The derivative of the identity map is the unit matrix. Entry k + 3 * c holds the
      // derivative of component c along direction k.
      const std::array<double, 9> I = pi.interpolate_jacobian(pts[p], el.R.data(), el.S.data(), el.T.data());
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(I[k + 3 * c], k == c ? 1.0 : 0.0, 1e-13);
    }

    // J(k, c) = dF_c / dxi_k of the deformed map and the field, by central differences.
    const double h = 1e-6;
    // The seeds 103 to 108 keep these points apart from the identity check, which uses seeds 3 to
    // 8.
    for (const point_t& p : random_points(4, 100 + lx)) {
      // G stands in for Y, so one column of the Jacobian belongs to a strongly varying field while
      // the others follow the deformed map.
      const std::array<double, 9> J = pi.interpolate_jacobian(p, el.X.data(), el.G.data(), el.Z.data());
      std::array<double, 9> J2{};
      const point_t at = pi.interpolate_vector_jacobian(J2, p, el.X.data(), el.G.data(), el.Z.data());
      // The combined call must agree bit for bit with the separate ones, for the Jacobian here and
      // for the point below.
      EXPECT_EQ(J2, J);
      EXPECT_EQ(at.id(), -1);
      const std::vector<point_t> one = {p};
      const point_t ref = pi.interpolate_vector(one, el.X.data(), el.G.data(), el.Z.data())[0];
      for (int d = 0; d < 3; ++d) EXPECT_EQ(at.x[d], ref.x[d]);
      for (int k = 0; k < 3; ++k) {
        point_t lo = p, hi = p;
        lo.x[k] -= h;
        hi.x[k] += h;
        const std::vector<point_t> pair = {lo, hi};
        const std::vector<point_t> f = pi.interpolate_vector(pair, el.X.data(), el.G.data(), el.Z.data());
        // Rounding in the difference is about 1e-16 / 1e-6 = 1e-10 and the truncation error goes
        // with h^2 = 1e-12, so 1e-7 leaves room for both.
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(J[k + 3 * c], (f[1].x[c] - f[0].x[c]) / (2.0 * h), 1e-7) << k << " " << c;
      }
    }
  }
}

TEST(PointInterpolator, ListsReuseWeightsAndMatchSinglePoints) {
  deformed_element el(6);
  point_interpolator_t pi;
  pi.init(el.ch.Xh);
  // Lines along r, then along s, with repeated and returning coordinates.
  std::vector<point_t> pts;
  // The doubled 0.1 gives neighbouring points with an equal coordinate, and each new sweep jumps
  // from 0.93 back to -0.7.
  const double c[4] = {-0.7, 0.1, 0.1, 0.93};
  // Here r changes fastest, s holds for four points and t stays at 0.25 throughout.
  for (double a : c)
    for (double b : c) pts.emplace_back(b, a, 0.25);
  // Now r is fixed, s runs fastest and t holds for four points, so a different pair of directions
  // can be reused.
  for (double a : c)
    for (double b : c) pts.emplace_back(0.4, b, a);
  // The last point of the loop is (0.4, 0.93, 0.93), so only t changes here. The corner that
  // follows changes all three coordinates.
  pts.emplace_back(0.4, 0.93, -0.7);
  pts.emplace_back(-1.0, 1.0, -1.0);
  const std::vector<double> list = pi.interpolate_scalar(pts, el.G.data());
  const std::vector<point_t> vlist = pi.interpolate_vector(pts, el.X.data(), el.Y.data(), el.G.data());
  ASSERT_EQ(list.size(), pts.size());
  ASSERT_EQ(vlist.size(), pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<point_t> one = {pts[i]};
    // A list of one point has no predecessor to take weights from. Exact equality therefore shows
    // any weight kept in the long list after its coordinate had changed.
    EXPECT_EQ(list[i], pi.interpolate_scalar(one, el.G.data())[0]);
    const point_t p = pi.interpolate_vector(one, el.X.data(), el.Y.data(), el.G.data())[0];
    EXPECT_EQ(vlist[i].x, p.x);
    EXPECT_EQ(p.x[2], list[i]);  // the vector form evaluates each field as the scalar one
  }

  // An empty list gives an empty result.
  const std::vector<point_t> none;
  EXPECT_TRUE(pi.interpolate_scalar(none, el.G.data()).empty());
  EXPECT_TRUE(pi.interpolate_vector(none, el.X.data(), el.Y.data(), el.Z.data()).empty());

  // Weight columns: one per point, lx values summing to 1, the nodal values at a node.
  const int32_t lx = 6, n = 3;
  // The second r is a node, and the third, 1.2, lies outside the element: the weights must still
  // sum to 1 there.
  const double r[n] = {-0.3, el.node(2, 0), 1.2}, s[n] = {0.5, -1.0, 0.0}, t[n] = {0.99, 0.1, -0.6};
  std::vector<double> wr(lx * n), ws(lx * n), wt(lx * n);
  // Point i owns the lx values starting at lx * i in each of the three arrays.
  pi.compute_weights(wr.data(), ws.data(), wt.data(), r, s, t, n);
  for (int32_t i = 0; i < n; ++i) {
    double sr = 0.0, ss = 0.0, st = 0.0;
    for (int32_t j = 0; j < lx; ++j) {
      sr += wr[j + lx * i];
      ss += ws[j + lx * i];
      st += wt[j + lx * i];
    }
    EXPECT_NEAR(sr, 1.0, 1e-13);
    EXPECT_NEAR(ss, 1.0, 1e-13);
    EXPECT_NEAR(st, 1.0, 1e-13);
  }
  // Offset lx selects point 1, whose r is node 2, so its column is 1 at j = 2 and 0 elsewhere.
  for (int32_t j = 0; j < lx; ++j) EXPECT_NEAR(wr[j + lx], j == 2 ? 1.0 : 0.0, 1e-14);
  pi.free();
  EXPECT_EQ(pi.Xh, nullptr);
}

TEST(PointInterpolator, RefusedSpaces) {
  space_t q = test::make_space(4, 4, 4);
  // The space is built with a valid rule and only then relabelled, so it is the interpolator's own
  // check that stops.
  q.qtype = 2;
  point_interpolator_t pi;
  EXPECT_FATAL(pi.init(q), "Unsupported interpolation");
  // A refused space must not stay attached to the interpolator.
  EXPECT_EQ(pi.Xh, nullptr);
  space_t flat = test::make_space(4, 4, 1);
  EXPECT_FATAL(pi.init(flat),
               "point_interpolator: space must be 3-D with lx = ly = lz (lx = 4, ly = 4, lz = 1)");
  // The same interpolator is still usable after two refusals, and Gauss points are accepted as
  // well as Gauss-Lobatto ones.
  space_t gauss;
  gauss.init(GL, 5, 5, 5);
  pi.init(gauss);
  // One constant at all 5^3 = 125 nodes: since the weights sum to 1, each point of the element
  // must give 2.5.
  const std::vector<double> ones(125, 2.5);
  const std::vector<point_t> p = {point_t(0.2, -0.4, 0.8)};
  EXPECT_NEAR(pi.interpolate_scalar(p, ones.data())[0], 2.5, 1e-14);
}
