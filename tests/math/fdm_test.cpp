// The fast-diagonalisation box solver against a dense solve of the separable box operator,
// assembled here from 1-D GLL elements of the element's and its neighbours' lengths; the
// facet-type ends, the unmarked-boundary and degenerate-order cases and the life cycle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "math/fdm.hpp"
#include "support/box_mesh.hpp"
#include "math/fdm_fixture.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// The element's mean lengths of one direction as the solver stored them.
struct line_t {
  int32_t left_type, right_type;
  double left, own, right;
};

// 1-D matrices of one extended line over all nl points, which points the box keeps and the
// constant (null) mode of the line when no end is Dirichlet.
struct line_ops {
  std::vector<double> K, M;      // nl x nl
  std::vector<bool> kept;        // nl
  std::vector<double> null_mode; // nl; all zero when an end is Dirichlet
};

// Assembles the extended line from whole GLL elements: the own element, and the last
// (first) interval of the left (right) neighbour at a type-0 end; other ends leave a
// decoupled unit overlap point. A type-0 end without a neighbour counts as natural.
line_ops assemble_line(const space_t& Xh, line_t l) {
  const int32_t lx = Xh.lx, n = lx - 1, nl = lx + 2;
  if (l.left_type == 0 && !(l.left > 0.0)) l.left_type = 2;
  if (l.right_type == 0 && !(l.right > 0.0)) l.right_type = 2;
  line_ops o;
  o.K.assign(nl * nl, 0.0);
  o.M.assign(nl * nl, 0.0);
  const auto add_element = [&](double L, int32_t first_local, int32_t first_p, int32_t count) {
    // Local nodes first_local .. first_local + count - 1 go to p = first_p ...
    for (int32_t a = 0; a < count; ++a) {
      const int32_t la = first_local + a;
      o.M[(first_p + a) * (nl + 1)] += L / 2.0 * Xh.weight_x[la];
      for (int32_t b = 0; b < count; ++b) {
        const int32_t lb = first_local + b;
        double s = 0.0;
        for (int32_t q = 0; q < lx; ++q)
          s += Xh.deriv_x[q + lx * la] * Xh.weight_x[q] * Xh.deriv_x[q + lx * lb];
        o.K[(first_p + a) + nl * (first_p + b)] += 2.0 / L * s;
      }
    }
  };
  add_element(l.own, 0, 1, lx);
  if (l.left_type == 0) {
    add_element(l.left, n - 1, 0, 2);
  } else {
    o.K[0] = o.M[0] = 1.0;
  }
  if (l.right_type == 0) {
    add_element(l.right, 0, lx, 2);
  } else {
    o.K[(nl - 1) * (nl + 1)] = o.M[(nl - 1) * (nl + 1)] = 1.0;
  }
  o.kept.assign(nl, true);
  if (l.left_type == 1) o.kept[0] = o.kept[1] = false;
  else if (l.left_type > 0) o.kept[0] = false;
  if (l.right_type == 1) o.kept[nl - 1] = o.kept[nl - 2] = false;
  else if (l.right_type > 0) o.kept[nl - 1] = false;
  // Only a line with two free ends (no Dirichlet point, no overlap into a neighbour, which
  // acts like a fixed value beyond the overlap point) has a constant mode.
  o.null_mode.assign(nl, 0.0);
  if (l.left_type != 1 && l.right_type != 1 && l.left_type != 0 && l.right_type != 0) {
    for (int32_t p = 0; p < nl; ++p) o.null_mode[p] = o.kept[p] ? 1.0 : 0.0;
    if (l.left_type < 0) o.null_mode[0] = 0.0;
    if (l.right_type < 0) o.null_mode[nl - 1] = 0.0;
  }
  return o;
}

// Solves A x = b (dense, m x m, column by column) by Gaussian elimination with pivoting.
std::vector<double> dense_solve(std::vector<double> A, std::vector<double> b, int32_t m) {
  for (int32_t c = 0; c < m; ++c) {
    int32_t piv = c;
    for (int32_t r = c + 1; r < m; ++r)
      if (std::abs(A[r + m * c]) > std::abs(A[piv + m * c])) piv = r;
    for (int32_t k = 0; k < m; ++k) std::swap(A[c + m * k], A[piv + m * k]);
    std::swap(b[c], b[piv]);
    for (int32_t r = c + 1; r < m; ++r) {
      const double f = A[r + m * c] / A[c + m * c];
      for (int32_t k = c; k < m; ++k) A[r + m * k] -= f * A[c + m * k];
      b[r] -= f * b[c];
    }
  }
  for (int32_t c = m - 1; c >= 0; --c) {
    for (int32_t k = c + 1; k < m; ++k) b[c] -= A[c + m * k] * b[k];
    b[c] /= A[c + m * c];
  }
  return b;
}

line_t line_of(const fdm_t& f, const mesh_t& msh, int32_t e, int32_t d) {
  const int32_t nf = 2 * msh.gdim;
  const std::vector<double>* L[3] = {&f.len_left_r, &f.len_left_s, &f.len_left_t};
  const std::vector<double>* O[3] = {&f.len_own_r, &f.len_own_s, &f.len_own_t};
  const std::vector<double>* R[3] = {&f.len_right_r, &f.len_right_s, &f.len_right_t};
  return {msh.facet_type[2 * d + nf * e], msh.facet_type[2 * d + 1 + nf * e], (*L[d])[e],
          (*O[d])[e], (*R[d])[e]};
}

// The box solution of element e that the dense separable operator gives for the box
// right-hand side r, with NaN at the points the box excludes. A singular operator (no
// Dirichlet end in any direction) drops its constant mode, as the solver does.
std::vector<double> dense_box_solution(const fdm_t& f, const mesh_t& msh, const space_t& Xh,
                                       int32_t e, const double* r) {
  const int32_t dim = msh.gdim, nl = Xh.lx + 2;
  std::array<line_ops, 3> ops;
  for (int32_t d = 0; d < dim; ++d) ops[d] = assemble_line(Xh, line_of(f, msh, e, d));
  if (dim == 2) {  // a third direction of one point with K = 0, M = 1
    ops[2].K = {0.0};
    ops[2].M = {1.0};
    ops[2].kept = {true};
    ops[2].null_mode = {1.0};
  }
  const int32_t nk = dim == 3 ? nl : 1;
  std::vector<std::array<int32_t, 3>> pts;  // kept box points, i fastest
  for (int32_t k = 0; k < nk; ++k)
    for (int32_t j = 0; j < nl; ++j)
      for (int32_t i = 0; i < nl; ++i)
        if (ops[0].kept[i] && ops[1].kept[j] && ops[2].kept[k]) pts.push_back({i, j, k});
  const int32_t m = static_cast<int32_t>(pts.size());
  const auto K = [&](int32_t d, int32_t a, int32_t b) { return ops[d].K[a + (d == 2 ? nk : nl) * b]; };
  const auto M = [&](int32_t d, int32_t a, int32_t b) { return ops[d].M[a + (d == 2 ? nk : nl) * b]; };
  std::vector<double> A(static_cast<size_t>(m) * m), Bz(m), z(m), rhs(m);
  bool singular = true;
  for (int32_t d = 0; d < 3; ++d) {
    bool any = false;
    for (double v : ops[d].null_mode) any = any || v != 0.0;
    singular = singular && any;
  }
  for (int32_t p = 0; p < m; ++p) {
    const auto [i, j, k] = pts[p];
    rhs[p] = r[i + nl * (j + nl * k)];
    z[p] = ops[0].null_mode[i] * ops[1].null_mode[j] * ops[2].null_mode[k];
    Bz[p] = M(0, i, i) * M(1, j, j) * M(2, k, k) * z[p];
    for (int32_t q = 0; q < m; ++q) {
      const auto [a, b, c] = pts[q];
      A[p + static_cast<size_t>(m) * q] = M(2, k, c) * M(1, j, b) * K(0, i, a) +
                                          M(2, k, c) * K(1, j, b) * M(0, i, a) +
                                          K(2, k, c) * M(1, j, b) * M(0, i, a);
    }
  }
  if (singular) {
    // A e = r - Bz (z.r)/(z.Bz) with z.Bz e = 0: solve (A + Bz Bz^T) e = that right-hand side.
    double zr = 0.0, zbz = 0.0;
    for (int32_t p = 0; p < m; ++p) {
      zr += z[p] * rhs[p];
      zbz += z[p] * Bz[p];
    }
    for (int32_t p = 0; p < m; ++p) {
      rhs[p] -= Bz[p] * zr / zbz;
      for (int32_t q = 0; q < m; ++q) A[p + static_cast<size_t>(m) * q] += Bz[p] * Bz[q];
    }
  }
  const std::vector<double> x = dense_solve(A, rhs, m);
  std::vector<double> out(static_cast<size_t>(nl) * nl * nk, std::numeric_limits<double>::quiet_NaN());
  for (int32_t p = 0; p < m; ++p) {
    const auto [i, j, k] = pts[p];
    out[i + nl * (j + nl * k)] = x[p];
  }
  return out;
}

double box_value(int32_t p, int32_t e) { return std::sin(0.7 * p + 1.3 * e + 0.2) + 0.1 * (p % 3); }

}  // namespace

TEST(Fdm, BoxSolveEqualsDenseSeparableSolve) {
  // Types: 0 into a neighbour (every interior facet; on the boundary: unmarked), 1 Dirichlet,
  // 2 natural, negative labeled.
  const test::fdm_case cases[] = {
      {"Dirichlet boundary around neighbours", 4, 2, 2, 2, {1, 1, 1, 1, 1, 1}},
      {"mixed ends, two elements", 5, 2, 1, 1, {1, 2, -3, 1, 2, -4}},
      {"one element, Dirichlet, natural, labeled", 4, 1, 1, 1, {1, 1, 2, 2, -1, -1}},
      {"one element all natural", 3, 1, 1, 1, {2, 2, 2, 2, 2, 2}},
      {"one element unmarked boundary", 4, 1, 1, 1, {0, 1, 0, 0, 0, 0}},
      {"centre element surrounded", 3, 3, 3, 3, {1, 1, 1, 1, 1, 1}},
      {"2-D Dirichlet and natural", 5, 3, 2, 0, {1, 2, 1, 2, 0, 0}},
      {"2-D one element labeled and natural", 4, 1, 1, 0, {-2, 2, 2, 1, 0, 0}},
      {"2-D one element all natural", 4, 1, 1, 0, {2, 2, 2, 2, 0, 0}},
  };
  for (const auto& fc : cases) {
    SCOPED_TRACE(fc.name);
    test::coef_chain c;
    test::fdm_build(c, fc);
    fdm_t f;
    f.init(c.Xh, c.dof, c.gs);
    const int32_t nl = fc.lx + 2, box = fc.nz == 0 ? nl * nl : nl * nl * nl;
    std::vector<double> r(static_cast<size_t>(box) * c.msh.nelv), e(r.size(), -7.0);
    for (int32_t el = 0; el < c.msh.nelv; ++el)
      for (int32_t p = 0; p < box; ++p) r[p + box * el] = box_value(p, el);
    const std::vector<double> r0 = r;
    f.compute(e.data(), r.data());
    for (int32_t el = 0; el < c.msh.nelv; ++el) {
      const std::vector<double> want = dense_box_solution(f, c.msh, c.Xh, el, r0.data() + box * el);
      double scale = 0.0;
      for (double v : want)
        if (!std::isnan(v)) scale = std::max(scale, std::abs(v));
      ASSERT_GT(scale, 0.0);
      for (int32_t p = 0; p < box; ++p) {
        const double got = e[p + box * el];
        ASSERT_TRUE(std::isfinite(got)) << "element " << el << " point " << p;
        if (std::isnan(want[p]))
          EXPECT_EQ(got, 0.0) << "excluded point " << p << " of element " << el;
        else
          EXPECT_NEAR(got, want[p], 1e-10 * scale) << "element " << el << " point " << p;
      }
    }
  }
}

TEST(Fdm, EndTypesDecideTheOverlapPoint) {
  // One element at lx 4, r-direction ends varied, s and t Dirichlet: the r-overlap points of
  // a labeled end keep a value, those of a natural or Dirichlet end are exactly zero, and an
  // unmarked boundary end behaves exactly like a natural one.
  struct row { int16_t left, right; bool left_kept, right_kept; };
  const row rows[] = {{-1, -2, true, true}, {2, 2, false, false}, {1, -3, false, true},
                      {0, 0, false, false}};
  const int32_t lx = 4, nl = lx + 2;
  std::vector<double> natural;
  for (const auto& rw : rows) {
    SCOPED_TRACE(testing::Message() << "types " << rw.left << ", " << rw.right);
    const test::fdm_case fc{"", lx, 1, 1, 1, {rw.left, rw.right, 1, 1, 1, 1}};
    test::coef_chain c;
    test::fdm_build(c, fc);
    fdm_t f;
    f.init(c.Xh, c.dof, c.gs);
    std::vector<double> r(nl * nl * nl), e(r.size());
    for (int32_t p = 0; p < nl * nl * nl; ++p) r[p] = box_value(p, 0);
    f.compute(e.data(), r.data());
    const int32_t mid = nl / 2;
    const auto at = [&](int32_t i) { return e[i + nl * (mid + nl * mid)]; };
    EXPECT_EQ(at(0) != 0.0, rw.left_kept);
    EXPECT_EQ(at(nl - 1) != 0.0, rw.right_kept);
    if (rw.left == 1) EXPECT_EQ(at(1), 0.0);
    if (rw.left == 2) natural = e;
    if (rw.left == 0) EXPECT_EQ(e, natural);
  }
}

TEST(Fdm, LengthsOfAnAffineBox) {
  test::coef_chain c;
  test::box_mesh(c.msh, 1, 1, 1);
  c.build(5);
  c.map([](double r, double s, double t, int32_t) {
    return std::array<double, 3>{1.0 + r, 2.0 * (1.0 + s), 3.0 * (1.0 + t)};
  });
  fdm_t f;
  f.init(c.Xh, c.dof, c.gs);
  EXPECT_NEAR(f.len_own_r[0], 2.0, 1e-14);
  EXPECT_NEAR(f.len_own_s[0], 4.0, 1e-14);
  EXPECT_NEAR(f.len_own_t[0], 6.0, 1e-14);
  for (const auto* v : {&f.len_left_r, &f.len_left_s, &f.len_left_t, &f.len_right_r,
                        &f.len_right_s, &f.len_right_t})
    EXPECT_EQ((*v)[0], 0.0);
}

TEST(Fdm, LifeCycle) {
  const test::fdm_case fc{"", 4, 2, 1, 1, {1, 2, 1, 2, 1, 2}};
  test::coef_chain c;
  test::fdm_build(c, fc);
  fdm_t never;
  never.free();
  never.free();
  EXPECT_EQ(never.nl(), 0);

  fdm_t once, twice;
  once.init(c.Xh, c.dof, c.gs);
  twice.init(c.Xh, c.dof, c.gs);
  twice.init(c.Xh, c.dof, c.gs);
  EXPECT_EQ(once.eigvec, twice.eigvec);
  EXPECT_EQ(once.inv_eigsum, twice.inv_eigsum);
  EXPECT_EQ(once.len_right_r, twice.len_right_r);

  // compute destroys its right-hand side.
  const int32_t n = 6 * 6 * 6 * c.msh.nelv;
  std::vector<double> r(n), e(n);
  for (int32_t p = 0; p < n; ++p) r[p] = box_value(p, 0);
  const std::vector<double> r0 = r;
  once.compute(e.data(), r.data());
  EXPECT_NE(r, r0);

  twice.free();
  twice.free();
  EXPECT_TRUE(twice.eigvec.empty());
  EXPECT_EQ(twice.space, nullptr);
  EXPECT_EQ(twice.mesh, nullptr);
}

TEST(Fdm, TwoPointsPerDirectionBuildsButDoesNotSolve) {
  test::coef_chain c;
  test::box_mesh(c.msh, 2, 1, 1);
  c.build(2);
  fdm_t f;
  f.init(c.Xh, c.dof, c.gs);
  EXPECT_TRUE(f.eigvec.empty());
  std::vector<double> r(4 * 4 * 4 * 2, 1.0), e(r.size());
  EXPECT_FATAL(f.compute(e.data(), r.data()), "fdm: local solver needs lx >= 3 (lx = 2)");
}

TEST(Fdm, FailedEigenSolveStops) {
  // NaN coordinates make the mean lengths NaN, so the eigen-solve fails; which status LAPACK
  // reports for that depends on the library, so only its form is checked.
  test::coef_chain c;
  test::box_mesh(c.msh, 1, 1, 1);
  c.build(3);
  for (auto& v : c.dof.x) v = std::numeric_limits<double>::quiet_NaN();
  c.msh.facet_type.assign(6, 2);
  fdm_t f;
  bool stopped = false;
  try {
    f.init(c.Xh, c.dof, c.gs);
  } catch (const fatal_error& err) {
    stopped = true;
    EXPECT_TRUE(std::regex_match(err.message(), std::regex(R"(fdm: dsygv failed \(info = [1-9][0-9]*\))")))
        << err.message();
  }
  EXPECT_TRUE(stopped);
}
