/*
 * Checks the Newton search that turns a physical point and a given element into reference
 * coordinates and a residual. run packs points into the library's vectors, calls find and returns
 * both results with three entries per point; init sets a finder up from the fixture's dofmap. The
 * tests compare stopping behaviour on affine elements, accuracy on curved ones, and the handling
 * of limits, empty calls and repeated freeing.
 */
#include "global_interpolation/legendre_rst_finder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {
constexpr double search_tol = 2.220446049250313e-13;

struct result_t {
  std::vector<double> rst, res;
};

// Runs the finder on points p (3 per point) in elements el.
result_t run(const legendre_rst_finder_t& f, const std::vector<double>& p,
             const std::vector<int32_t>& el) {
  // The number of points follows from el, so p must hold three coordinates for each entry of el.
  const auto n = static_cast<int32_t>(el.size());
  vector_t x, y, z, rx, ry, rz;
  x.init(n);
  y.init(n);
  z.init(n);
  rx.init(n);
  ry.init(n);
  rz.init(n);
  for (int32_t i = 0; i < n; ++i) {
    x.x()[i] = p[3 * i];
    y.x()[i] = p[3 * i + 1];
    z.x()[i] = p[3 * i + 2];
  }
  matrix_t rst;
  rst.init(3, n);
  f.find(rst, x, y, z, el.data(), n, rx, ry, rz);
  result_t r;
  r.rst.assign(rst.x(), rst.x() + 3 * n);
  // The residual arrives as three separate vectors and is interleaved here, so that res has the
  // same layout as rst.
  for (int32_t i = 0; i < n; ++i) r.res.insert(r.res.end(), {rx.x()[i], ry.x()[i], rz.x()[i]});
  return r;
}

void init(legendre_rst_finder_t& f, test::coef_chain& ch, std::optional<double> tol,
          std::optional<int32_t> it = std::nullopt) {
  f.init(ch.dof.x.data(), ch.dof.y.data(), ch.dof.z.data(), ch.msh.nelv, ch.Xh, tol, it);
}
}  // namespace

TEST(LegendreRst, AffineElementStepsAndStops) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 2, 1, 1);  // unit cubes: x = e + (r + 1) / 2
  ch.build(4);
  // The capped finders serve as yardsticks: if the default one matches a capped one bit for bit,
  // it stopped at that iteration.
  legendre_rst_finder_t dflt, one, two;
  init(dflt, ch, search_tol);
  init(one, ch, search_tol, 1);
  init(two, ch, search_tol, 2);

  struct row_t {
    const char* what;
    std::array<double, 3> p;
    int32_t el;
    int32_t iterations;  // the run that the default one equals
    std::array<double, 3> rst;
  };
  // For unit cubes rst is 2 * (p - e) - 1, so 0.8 gives 0.6 and 0.1 gives -0.8. The search starts
  // at the origin, where a centre point is already solved after one iteration; other points take
  // one step to the answer and a second to confirm it.
  const std::vector<row_t> rows = {
      {"image of the origin", {0.5, 0.5, 0.5}, 0, 1, {0, 0, 0}},
      {"image of the origin, element 1", {1.5, 0.5, 0.5}, 1, 1, {0, 0, 0}},
      {"another point", {0.8, 0.1, 0.35}, 0, 2, {0.6, -0.8, -0.3}},
      {"outside the element", {1.3, 0.5, 0.75}, 0, 2, {1.6, 0, 0.5}},
  };
  for (const row_t& r : rows) {
    const std::vector<double> p(r.p.begin(), r.p.end());
    const result_t d = run(dflt, p, {r.el});
    const result_t want = run(r.iterations == 1 ? one : two, p, {r.el});
    EXPECT_EQ(d.rst, want.rst) << r.what;
    EXPECT_EQ(d.res, want.res) << r.what;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(d.rst[k], r.rst[k], 1e-14) << r.what;
      EXPECT_NEAR(d.res[k], 0.0, 1e-14) << r.what;
    }
    if (r.iterations == 1) {  // zero up to the rounding of the Legendre coefficients
      for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(d.res[k]), 1e-15) << r.what;
    }
    // After one step the residual is the one at the origin.
    const result_t o = run(one, p, {r.el});
    EXPECT_NEAR(o.res[0], r.p[0] - (r.el + 0.5), 1e-14) << r.what;
  }

  // A first step longer than 4 stops at once: rst is that step, the residual the origin's.
  const result_t far = run(dflt, {10.0, 0.5, 0.5}, {0});
  EXPECT_NEAR(far.rst[0], 19.0, 1e-12);
  EXPECT_NEAR(far.rst[1], 0.0, 1e-14);
  EXPECT_NEAR(far.res[0], 9.5, 1e-14);
  EXPECT_EQ(far.rst, run(one, {10.0, 0.5, 0.5}, {0}).rst);
}

TEST(LegendreRst, RecoversGllNodesOfPolynomialElements) {
  for (int32_t lx : {4, 8}) {
    test::coef_chain ch;
    test::box_mesh(ch.msh, 2, 1, 1);
    ch.build(lx);
    const int d = lx - 1;
    // The terms of degree d = lx - 1 are the highest the element can hold exactly, and the mixed
    // terms make the map nonlinear, so one step no longer suffices. The two elements overlap,
    // since e shifts by 1 while r spans 2, but the finder is told which element to use.
    auto f = [d](double r, double s, double t, int32_t e) {
      return std::array<double, 3>{e + r + 0.1 * s * s * t + 0.02 * std::pow(t, d),
                                   s + 0.1 * r * t - 0.03 * std::pow(r, d),
                                   t + 0.05 * r * r * s + 0.02 * std::pow(s, d)};
    };
    ch.map(f);
    legendre_rst_finder_t fin;
    init(fin, ch, search_tol);
    std::vector<double> p;
    std::vector<int32_t> el;
    std::vector<double> want;
    const double* xi = ch.Xh.points.data();
    for (int32_t e = 0; e < 2; ++e)
      for (int32_t k = 0; k < lx; ++k)
        for (int32_t j = 0; j < lx; ++j)
          for (int32_t i = 0; i < lx; ++i) {
            // The nodes include faces, edges and corners, so answers with coordinates of exactly
            // -1 or 1 are covered too.
            const auto q = f(xi[i], xi[j], xi[k], e);
            p.insert(p.end(), q.begin(), q.end());
            el.push_back(e);
            want.insert(want.end(), {xi[i], xi[j], xi[k]});
          }
    const result_t r = run(fin, p, el);
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_NEAR(r.rst[i], want[i], 1e-12) << "lx " << lx << " entry " << i;
      ASSERT_NEAR(r.res[i], 0.0, 1e-12) << "lx " << lx << " entry " << i;
    }
  }
}

TEST(LegendreRst, ArgumentsAndEmptyCalls) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 1, 1, 1);
  ch.build(3);
  legendre_rst_finder_t f;
  // This tolerance is still accepted, while 1e-17 below is refused. The other expected values are
  // the default of ten iterations and 3 * 3 * 3 = 27 coefficients for the single element.
  init(f, ch, 2.220446049250313e-16);
  EXPECT_EQ(f.tol, 2.220446049250313e-16);
  EXPECT_EQ(f.max_iter, 10);
  EXPECT_EQ(f.x_hat.size(), 27);
  EXPECT_FATAL(init(f, ch, 1e-17), "Tolerance for the Legendre finder is too small");
  EXPECT_FATAL(init(f, ch, std::nullopt, 0), "Max iterations for the Legendre finder is too small");

  init(f, ch, std::nullopt);
  vector_t x, rx;
  x.init(1);
  rx.init(1);
  // The marker 7.0 must survive the call: with zero points find writes neither rst nor the
  // residuals.
  rx = 7.0;
  matrix_t rst;
  rst.init(3, 1);
  rst = 7.0;
  const int32_t el = 0;
  f.find(rst, x, x, x, &el, 0, rx, rx, rx);
  EXPECT_EQ(rst.x()[0], 7.0);
  EXPECT_EQ(rx.x()[0], 7.0);
  // The second call must be harmless, and afterwards the finder holds neither the space nor the
  // coefficients.
  f.free();
  f.free();
  EXPECT_EQ(f.Xh, nullptr);
  EXPECT_EQ(f.x_hat.size(), 0);
}
