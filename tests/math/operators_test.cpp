// The operator layer on boxes with their geometric factors: derivatives, gradient,
// divergence and strain rate of known fields, the ranges of the element-wise operators,
// operand pass-through, cyclic rotation, lambda2, the local CFL number, the Runge-Kutta
// convection sub-step, the two-dimensional curl averaging and the device variants.
#include "math/operators.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/math.hpp"
#include "math/operators_fixture.hpp"
#include "math/opr_device.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"
#include "support/cyclic_sector.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using test::box_ops;
using test::oifs_box;
using test::same_bits;
using vec = std::vector<double>;

// Largest distance of the n values from the one constant b. It starts at 0, so an empty range
// gives 0.
double max_diff(const double* a, double b, int32_t n) {
  double m = 0.0;
  for (int32_t i = 0; i < n; ++i) m = std::max(m, std::abs(a[i] - b));
  return m;
}
double max_diff(const vec& a, double b) { return max_diff(a.data(), b, int32_t(a.size())); }

}  // namespace

// Uses fields whose derivatives are known constants, so one number per field checks every point.
// The curved elements of the deformed box change the metric terms but not the expected constants.
TEST(Operators, DerivativesOfLinearAndRigidFields) {
  for (int32_t lx : {5, 8})
    for (bool deformed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "lx = " << lx << (deformed ? ", deformed" : ""));
      box_ops b(lx, deformed);
      const vec &x = b.ch.dof.x, &y = b.ch.dof.y, &z = b.ch.dof.z;
      vec r(static_cast<size_t>(b.n)), gx(r), gy(r), gz(r);
      // The velocity is the position itself, (x, y, z), so the divergence is 1 + 1 + 1 = 3 at
      // every point.
      div_r4(r.data(), x.data(), y.data(), z.data(), b.coef);
      EXPECT_LT(max_diff(r, 3.0), 1e-12);
      // div_r4 borrows a temporary from the scratch pool; a count of 0 shows that it was handed
      // back before the return.
      EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
      const vec f =
          b.at_points([](double x, double y, double z) { return 2 * x - 3 * y + 0.5 * z + 1; });
      // The gradient must give back the three coefficients 2, -3 and 0.5 of f; the constant 1
      // drops out.
      grad_r4(gx.data(), gy.data(), gz.data(), f.data(), b.coef);
      EXPECT_LT(max_diff(gx, 2.0), 1e-12);
      EXPECT_LT(max_diff(gy, -3.0), 1e-12);
      EXPECT_LT(max_diff(gz, 0.5), 1e-12);
      // Rigid translation and rotation: no strain.
      using fn = std::function<double(double, double, double)>;
      // The first row is the translation (1, -2, 3), whose derivatives all vanish. The second is
      // the rotation (-y, x, 0): du/dy = -1 and dv/dx = 1 are not zero by themselves, but their
      // half sum 0.5 * (-1 + 1) is, so this row catches a wrong sign or a missing term in the
      // off-diagonal strain.
      const fn motions[][3] = {
          {[](double, double, double) { return 1.0; }, [](double, double, double) { return -2.0; },
           [](double, double, double) { return 3.0; }},
          {[](double, double y, double) { return -y; }, [](double x, double, double) { return x; },
           [](double, double, double) { return 0.0; }}};
      for (const auto& m : motions) {
        field_t u, v, w, s[6];
        b.field(u, b.at_points(m[0]));
        b.field(v, b.at_points(m[1]));
        b.field(w, b.at_points(m[2]));
        for (auto& c : s) c.init_external_dof(b.ch.dof);
        strain_rate_f(s[0], s[1], s[2], s[3], s[4], s[5], u, v, w, b.coef);
        for (auto& c : s) EXPECT_LT(max_diff(c.x(), 0.0, b.n), 1e-12);
      }
    }
}

// Rebuilds the six strain components from the public building blocks and compares them bit for bit
// on random fields. The output order it fixes is the three diagonal entries first, then xy, xz and
// yz.
TEST(Operators, StrainRateFollowsItsSteps) {
  box_ops b(5, true);
  const coef_t& c = b.coef;
  const vec u = b.random(1), v = b.random(2), w = b.random(3);
  std::vector<vec> s(6, vec(static_cast<size_t>(b.n)));
  strain_rate_r4(s[0].data(), s[1].data(), s[2].data(), s[3].data(), s[4].data(), s[5].data(),
                 u.data(), v.data(), w.data(), c);
  // Reference: each derivative by dudxyz_r4, the sums by add2, then the halving by cmult.
  auto d = [&](const vec& q, int dir) {
    vec r(static_cast<size_t>(b.n));
    // Row dir holds the metric terms of one physical direction (0 for x, 1 for y, 2 for z); the
    // columns are the reference directions r, s and t, in the order dudxyz_r4 takes them.
    const double* t[3][3] = {{c.drdx.data(), c.dsdx.data(), c.dtdx.data()},
                             {c.drdy.data(), c.dsdy.data(), c.dtdy.data()},
                             {c.drdz.data(), c.dsdz.data(), c.dtdz.data()}};
    dudxyz_r4(r.data(), q.data(), t[dir][0], t[dir][1], t[dir][2], c);
    return r;
  };
  // The first operand is taken by value because add2 and cmult work in place: the sum and the
  // halving change this private copy, and the copy is returned.
  auto sum_half = [&](vec a, const vec& bb) {
    add2(a.data(), bb.data(), b.n);
    cmult(a.data(), 0.5, b.n);
    return a;
  };
  const vec want[6] = {d(u, 0),
                       d(v, 1),
                       d(w, 2),
                       sum_half(d(u, 1), d(v, 0)),
                       sum_half(d(u, 2), d(w, 0)),
                       sum_half(d(v, 2), d(w, 1))};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(same_bits(s[i].data(), want[i].data(), b.n)) << i;
}

// Runs each operator once over the whole mesh and once per element, and wants the same bits. This
// holds only if an element's result depends on nothing outside that element, whatever the size of
// the range.
TEST(Operators, OneElementRangesEqualTheWholeMesh) {
  for (int32_t lx : {5, 8}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    box_ops b(lx, true);
    const coef_t& c = b.coef;
    const vec u = b.random(4), vx = b.random(5), vy = b.random(6), vz = b.random(7);
    const int32_t m = b.lxyz;
    vec g[3] = {vec(static_cast<size_t>(b.n)), vec(static_cast<size_t>(b.n)),
                vec(static_cast<size_t>(b.n))},
        dt(static_cast<size_t>(b.n)), du(static_cast<size_t>(b.n));
    opgrad(g[0].data(), g[1].data(), g[2].data(), u.data(), c);
    cdtp(dt.data(), u.data(), c.drdy.data(), c.dsdy.data(), c.dtdy.data(), c);
    conv1(du.data(), u.data(), vx.data(), vy.data(), vz.data(), b.ch.Xh, c);
    for (int32_t e = 0; e < b.nelv; ++e) {
      // Start of element e in a whole-mesh array: with 125 values per element, element 2 starts at
      // 250. The cast comes before the product so that it is formed in 64 bits.
      const int64_t off = int64_t(m) * e;
      auto block = [&](const vec& a) { return vec(a.begin() + off, a.begin() + off + m); };
      const vec ue = block(u), xe = block(vx), ye = block(vy), ze = block(vz);
      vec h[3] = {vec(static_cast<size_t>(m)), vec(static_cast<size_t>(m)),
                  vec(static_cast<size_t>(m))},
          te(static_cast<size_t>(m)), de(static_cast<size_t>(m));
      // With the range e to e (both ends included) the operand and the results are arrays of one
      // element, indexed from the start of the range. The coefficients stay those of the whole
      // mesh, and the operator finds element e in them itself.
      opgrad(h[0].data(), h[1].data(), h[2].data(), ue.data(), c, e, e);
      // The metric arrays are passed from their beginning, not shifted by off, while te and ue
      // hold element e alone. Shifting the metrics as well would apply the element offset twice.
      cdtp(te.data(), ue.data(), c.drdy.data(), c.dsdy.data(), c.dtdy.data(), c, e, e);
      // The velocity counts as an operand here: xe, ye and ze are blocks of one element like ue,
      // not whole-mesh arrays.
      conv1(de.data(), ue.data(), xe.data(), ye.data(), ze.data(), b.ch.Xh, c, e, e);
      for (int a = 0; a < 3; ++a) EXPECT_TRUE(same_bits(h[a].data(), g[a].data() + off, m));
      EXPECT_TRUE(same_bits(te.data(), dt.data() + off, m));
      EXPECT_TRUE(same_bits(de.data(), du.data() + off, m));
    }
  }
}

namespace {
// Kernel calls in the order they were made. The list lives at namespace scope because record is a
// plain function, without captures, that is installed as the hook.
std::vector<opr_kernel_call> seen;
void record(const opr_kernel_call& k) { seen.push_back(k); }
}  // namespace

// Records the result and operand addresses that arrive at the kernels and compares them with the
// caller's own pointers. An operator that first copied a field into a buffer would show another
// address.
TEST(Operators, OperandsReachTheKernelsUncopied) {
  box_ops b(5, true);
  const coef_t& c = b.coef;
  const vec u = b.random(8), vx = b.random(9);
  vec gx(static_cast<size_t>(b.n)), gy(gx), gz(gx), r(gx);
  // The list outlives a single run of the test, so it is emptied before the hook is installed.
  seen.clear();
  opr_kernel_hook = record;
  grad_r4(gx.data(), gy.data(), gz.data(), u.data(), c);
  div_r4(r.data(), u.data(), vx.data(), vx.data(), c);
  // Elements 2 to 4 are requested below, so the operand and the result are shifted by two elements
  // beforehand; the kernel must receive exactly these shifted addresses.
  const int64_t off = int64_t(b.lxyz) * 2;
  cdtp(gx.data() + off, u.data() + off, c.drdx.data(), c.dsdx.data(), c.dtdx.data(), c, 2, 4);
  conv1(gy.data(), u.data(), vx.data(), vx.data(), vx.data(), b.ch.Xh, c);
  opgrad(gz.data(), gx.data(), gy.data(), vx.data(), c);
  // The hook is global: left in place, it would go on recording the kernel calls of the tests that
  // follow.
  opr_kernel_hook = nullptr;
  // Three derivatives from grad_r4, three from div_r4, then one call each from cdtp, conv1 and
  // opgrad: 3 + 3 + 3 = 9. The test stops here on another count, because the rows of want and the
  // entries 4 and 5 below are matched by position.
  ASSERT_EQ(seen.size(), 9u);
  const double* want[][2] = {{gx.data(), u.data()},
                             {gy.data(), u.data()},
                             {gz.data(), u.data()},
                             {r.data(), u.data()},
                             {nullptr, vx.data()},
                             {nullptr, vx.data()},
                             {gx.data() + off, u.data() + off},
                             {gy.data(), u.data()},
                             {gz.data(), vx.data()}};
  for (size_t i = 0; i < seen.size(); ++i) {
    // A null entry in want marks a result in scratch memory, whose address the test cannot know in
    // advance.
    if (want[i][0]) EXPECT_EQ(seen[i].result, want[i][0]) << i;
    EXPECT_EQ(seen[i].operand, want[i][1]) << i;
  }
  // div_r4's second and third derivatives go to its one scratch field.
  EXPECT_EQ(seen[4].result, seen[5].result);
  // r already holds the first derivative at this point, so a later derivative written there would
  // destroy part of the sum.
  EXPECT_NE(seen[4].result, r.data());
}

// ---- Cyclic rotation and mean removal ----

TEST(Rotation, RoundTripTouchesOnlyTheCyclicPlanarComponents) {
  box_ops b([](test::coef_chain& ch) { test::cyclic_sector(ch, {{2, 3}}, 5); }, 5);
  coef_t& c = b.coef;
  const vec u0 = b.random(10), v0 = b.random(11), w0 = b.random(12);
  // Not cyclic, or cyclic without cyclic points: nothing changes, whatever idir.
  for (int32_t idir : {0, 1}) {
    // Fresh copies for each idir, since the rotation works in place and a change made by the first
    // pass must not carry over into the second.
    vec u = u0, v = v0, w = w0;
    rotate_cyc_r4(u.data(), v.data(), w.data(), idir, c);
    rotate_cyc_r1(u.data(), v.data(), w.data(), idir, c);
    EXPECT_TRUE(same_bits(u.data(), u0.data(), b.n));
    EXPECT_TRUE(same_bits(v.data(), v0.data(), b.n));
    EXPECT_TRUE(same_bits(w.data(), w0.data(), b.n));
  }
  c.cyclic = true;
  // Kept so that the real list of cyclic points can be put back after the empty one has been
  // tried.
  const std::vector<int32_t> planned = c.cyc_msk;
  // Entry 0 of the mask is the number of points plus one, so a mask holding just the value 1 lists
  // no point: the flag is set, yet there is nothing to rotate.
  c.cyc_msk.assign(1, 1);
  for (int32_t idir : {0, 1}) {
    vec u = u0, v = v0, w = w0;
    rotate_cyc_r4(u.data(), v.data(), w.data(), idir, c);
    EXPECT_TRUE(same_bits(u.data(), u0.data(), b.n));
    EXPECT_TRUE(same_bits(v.data(), v0.data(), b.n));
  }
  // The real list has to be back before generate_cyclic runs; the assertion after it makes sure
  // that the round trip has points to turn.
  c.cyc_msk = planned;
  c.generate_cyclic();
  ASSERT_GT(c.cyc_msk[0], 1);
  // Into the common frame and back: vx, vy restored, vz never written.
  field_t u, v, w;
  b.field(u, u0);
  b.field(v, v0);
  // NaN in the third component serves two checks: if the rotation mixed w into u or v, the
  // comparisons with u0 and v0 would fail, and the bit comparison at the end shows that w itself
  // was left alone.
  vec wn(static_cast<size_t>(b.n), std::numeric_limits<double>::quiet_NaN());
  b.field(w, wn);
  rotate_cyc_f(u, v, w, 1, c);
  int32_t moved = 0;
  // Counts the points where u changed. The count must equal the length of the cyclic list,
  // cyc_msk[0] - 1, so the listed points move and no others do.
  for (int32_t i = 0; i < b.n; ++i) moved += u.x()[i] != u0[i];
  EXPECT_EQ(moved, c.cyc_msk[0] - 1);
  // The inverse turn restores the values only to rounding, hence a tolerance of 1e-15 below
  // instead of a bit comparison.
  rotate_cyc_f(u, v, w, 0, c);
  for (int32_t i = 0; i < b.n; ++i) {
    EXPECT_NEAR(u.x()[i], u0[i], 1e-15);
    EXPECT_NEAR(v.x()[i], v0[i], 1e-15);
  }
  EXPECT_TRUE(same_bits(w.x(), wn.data(), b.n));
}

// ---- lambda2 ----

TEST(Lambda2, PureStrainAndFieldsWithoutGradient) {
  for (int32_t lx : {5, 8}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    box_ops b(lx, true);
    using fn = std::function<double(double, double, double)>;
    struct flow {
      const char* name;
      fn u, v, w;
      double want;
    };
    // For the strain (x, 2y, -3z) there is no rotation and S^2 = diag(1, 4, 9), whose middle value
    // is 4. The other two flows have a zero gradient, so the three eigenvalues coincide at 0; a
    // formula that divides by their spread would give NaN there.
    const flow flows[] = {
        {"pure strain", [](double x, double, double) { return x; },
         [](double, double y, double) { return 2 * y; },
         [](double, double, double z) { return -3 * z; }, 4.0},
        {"rest", [](double, double, double) { return 0.0; },
         [](double, double, double) { return 0.0; }, [](double, double, double) { return 0.0; },
         0.0},
        {"uniform", [](double, double, double) { return 1.0; },
         [](double, double, double) { return -2.0; }, [](double, double, double) { return 0.5; },
         0.0},
    };
    for (const flow& f : flows) {
      SCOPED_TRACE(f.name);
      field_t u, v, w, l2;
      b.field(u, b.at_points(f.u));
      b.field(v, b.at_points(f.v));
      b.field(w, b.at_points(f.w));
      l2.init_external_dof(b.ch.dof);
      lambda2(l2, u, v, w, b.coef);
      for (int32_t i = 0; i < b.n; ++i) {
        ASSERT_TRUE(std::isfinite(l2.x()[i])) << i;
        ASSERT_NEAR(l2.x()[i], f.want, 1e-10) << i;
      }
    }
    // A double root (strain (x, y, -2z): 1, 1, 4): the arccosine argument meets +-1; no NaN,
    // and the middle eigenvalue 1.
    field_t u, v, w, l2;
    b.field(u, b.at_points([](double x, double, double) { return x; }));
    b.field(v, b.at_points([](double, double y, double) { return y; }));
    b.field(w, b.at_points([](double, double, double z) { return -2 * z; }));
    l2.init_external_dof(b.ch.dof);
    lambda2(l2, u, v, w, b.coef);
    // The tolerance is wider than the 1e-10 above because the arccosine is steep near +-1: a
    // rounding error of about 1e-16 in its argument becomes about 1e-8 in the angle.
    for (int32_t i = 0; i < b.n; ++i) {
      ASSERT_TRUE(std::isfinite(l2.x()[i])) << i;
      ASSERT_NEAR(l2.x()[i], 1.0, 1e-6) << i;
    }
  }
}

namespace {

// The Fortran symbol of LAPACK's symmetric eigenvalue routine: arguments go by pointer, and the
// lengths of the two character arguments follow by value at the end.
extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info, std::size_t jobz_len,
                       std::size_t uplo_len);

using mat3 = std::array<std::array<double, 3>, 3>;

mat3 mul(const mat3& x, const mat3& y) {
  // The braces set the entries to zero, which the += below relies on.
  mat3 z{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) z[i][j] += x[i][k] * y[k][j];
  return z;
}

// The middle eigenvalue of S^2 + Omega^2 for the velocity gradient g (g[a][b] = du_a/dx_b),
// by LAPACK.
double lapack_lambda2(const mat3& g) {
  mat3 s{}, o{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      s[i][j] = 0.5 * (g[i][j] + g[j][i]);
      o[i][j] = 0.5 * (g[i][j] - g[j][i]);
    }
  // The square of the antisymmetric part is itself symmetric, so the sum s2 + o2 is symmetric, as
  // dsyev_ requires.
  const mat3 s2 = mul(s, s), o2 = mul(o, o);
  double a[9], w[3], work[16];
  // Fortran stores matrices by columns, so entry (i, j) goes to a[i + 3 * j].
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i + 3 * j] = s2[i][j] + o2[i][j];
  const int n = 3, lwork = 16;
  int info = 0;
  // "N" asks for eigenvalues only and "U" reads the upper triangle. The routine needs a work array
  // of at least 3n - 1 = 8 values; 16 are given. It overwrites a.
  dsyev_("N", "U", &n, a, &n, w, work, &lwork, &info, 1, 1);
  EXPECT_EQ(info, 0);
  // dsyev_ returns the eigenvalues in ascending order, so index 1 is the middle one.
  return w[1];
}

}  // namespace

// The middle eigenvalue, also where two of the three coincide (there the roots used to add):
// linear velocity fields u = G x on straight and deformed boxes, G also turned into a general
// frame, against LAPACK.
TEST(Lambda2, MiddleEigenvalueAtSingleAndDoubleRoots) {
  // An orthogonal frame (rotations about z and then x) to turn a gradient into: Q G Q^T.
  const double c1 = std::cos(0.7), s1 = std::sin(0.7), c2 = std::cos(-1.1), s2 = std::sin(-1.1);
  const mat3 q = mul(mat3{{{1, 0, 0}, {0, c2, -s2}, {0, s2, c2}}},
                     mat3{{{c1, -s1, 0}, {s1, c1, 0}, {0, 0, 1}}});
  mat3 qt{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) qt[i][j] = q[j][i];
  struct flow {
    const char* name;
    mat3 g;
    bool rotate;
    double want;  // NaN: LAPACK's
  };
  // Marks a flow without a hand-computed value. It has to be tested with std::isnan, as NaN
  // compares unequal even to itself.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Worked case, plane strain and rotation: S = diag(1, -1, 0) gives S^2 = diag(1, 1, 0), and
  // Omega with entries -0.5 and 0.5 gives Omega^2 = diag(-0.25, -0.25, 0). The sum is diag(0.75,
  // 0.75, 0), sorted 0, 0.75, 0.75, so the middle value is 0.75.
  const flow flows[] = {
      {"solid rotation (-y, x, 0): eigenvalues -1, -1, 0",
       {{{0, -1, 0}, {1, 0, 0}, {0, 0, 0}}},
       false,
       -1.0},
      {"plane strain (x, -y, 0): 0, 1, 1", {{{1, 0, 0}, {0, -1, 0}, {0, 0, 0}}}, false, 1.0},
      {"plane strain and rotation: 0, 0.75, 0.75",
       {{{1, -0.5, 0}, {0.5, -1, 0}, {0, 0, 0}}},
       false,
       0.75},
      {"the same turned into a general frame",
       {{{1, -0.5, 0}, {0.5, -1, 0}, {0, 0, 0}}},
       true,
       0.75},
      {"a general gradient", {{{0.3, -1.2, 0.5}, {0.8, -0.7, 0.1}, {-0.4, 0.9, 0.4}}}, true, nan},
  };
  for (int32_t lx : {5, 8})
    for (bool deformed : {false, true}) {
      box_ops b(lx, deformed);
      for (const flow& f : flows) {
        SCOPED_TRACE(::testing::Message()
                     << f.name << ", lx = " << lx << (deformed ? ", deformed" : ""));
        // Q G Q^T describes the same flow in turned axes. Its eigenvalues are unchanged, so the
        // rotated row keeps 0.75 although the matrix is now full.
        const mat3 g = f.rotate ? mul(mul(q, f.g), qt) : f.g;
        const double want = std::isnan(f.want) ? lapack_lambda2(g) : f.want;
        // Where a value is known by hand, the LAPACK reference is checked against it as well,
        // which backs its use for the general gradient.
        if (!std::isnan(f.want)) EXPECT_NEAR(lapack_lambda2(g), f.want, 1e-12);
        field_t u[3], l2;
        for (int a = 0; a < 3; ++a)
          b.field(u[a], b.at_points([&](double x, double y, double z) {
            // Row a of g gives velocity component a, so its derivative along direction b is the
            // constant g[a][b] over the whole box.
            return g[a][0] * x + g[a][1] * y + g[a][2] * z;
          }));
        l2.init_external_dof(b.ch.dof);
        lambda2(l2, u[0], u[1], u[2], b.coef);
        for (int32_t i = 0; i < b.n; ++i) ASSERT_NEAR(l2.x()[i], want, 1e-6) << i;
      }
    }
}

// The two-dimensional Taylor-Green vortex (sin kx cos ky, -cos kx sin ky, 0): S^2 + Omega^2 is
// diag(d, d, 0) with d = k^2 (cos^2 kx cos^2 ky - sin^2 kx sin^2 ky), so lambda2 is d at every
// point, whichever side of 0 it lies on.
TEST(Lambda2, TaylorGreenVortexEverywhere) {
  box_ops b(12, false, 4, 4, 1);
  const double k = 0.5 * 3.14159265358979323846;
  field_t u, v, w, l2;
  b.field(u, b.at_points(
                 [&](double x, double y, double) { return std::sin(k * x) * std::cos(k * y); }));
  b.field(v, b.at_points(
                 [&](double x, double y, double) { return -std::cos(k * x) * std::sin(k * y); }));
  b.field(w, b.at_points([](double, double, double) { return 0.0; }));
  l2.init_external_dof(b.ch.dof);
  lambda2(l2, u, v, w, b.coef);
  // The expected value changes sign over the flow: x = y = 0 gives c = 1, s = 0 and k^2, about
  // 2.47, while x = y = 1 gives c = 0, s = 1 and -k^2.
  const vec want = b.at_points([&](double x, double y, double) {
    const double c = std::cos(k * x) * std::cos(k * y), s = std::sin(k * x) * std::sin(k * y);
    return k * k * (c * c - s * s);
  });
  // Misses are counted so that one message reports how many points are off. The negated <= also
  // counts a NaN, which a plain > would let pass.
  int32_t off = 0;
  for (int32_t i = 0; i < b.n; ++i)
    if (!(std::abs(l2.x()[i] - want[i]) <= 1e-6)) ++off;
  EXPECT_EQ(off, 0) << "of " << b.n << " points";
}

// ---- CFL ----

TEST(Cfl, ValueZeroVelocityTwoDimensionsAndCompressible) {
  const double dt = 0.01;
  {
    box_ops b(5, true);
    const coef_t& c = b.coef;
    const space_t& X = b.ch.Xh;
    const vec u = b.random(13), v = b.random(14), w = b.random(15),
              zero(static_cast<size_t>(b.n), 0.0);
    // The largest of |dt ur isx(i)| + |dt us isy(j)| + |dt ut isz(k)|, in this order.
    double want = 0.0;
    // One running index over the mesh, with i fastest and the element slowest; it is not reset
    // between elements, so it matches the layout of the field and metric arrays.
    int64_t q = 0;
    for (int32_t e = 0; e < b.nelv; ++e)
      for (int32_t k = 0; k < X.lz; ++k)
        for (int32_t j = 0; j < X.ly; ++j)
          for (int32_t i = 0; i < X.lx; ++i, ++q) {
            // The velocity along the reference direction r: the physical components are combined
            // with the metric terms and scaled by the inverse Jacobian. us and ut do the same for
            // s and t.
            const double ur =
                c.jacinv[q] * (u[q] * c.drdx[q] + v[q] * c.drdy[q] + w[q] * c.drdz[q]);
            const double us =
                c.jacinv[q] * (u[q] * c.dsdx[q] + v[q] * c.dsdy[q] + w[q] * c.dsdz[q]);
            const double ut =
                c.jacinv[q] * (u[q] * c.dtdx[q] + v[q] * c.dtdy[q] + w[q] * c.dtdz[q]);
            const double value = std::abs(dt * ur * X.inv_spacing_x[i]) +
                                 std::abs(dt * us * X.inv_spacing_y[j]) +
                                 std::abs(dt * ut * X.inv_spacing_z[k]);
            want = std::max(want, value);
          }
    const double got = cfl_r4(dt, u.data(), v.data(), w.data(), X, c, b.nelv, 3);
    // The bits must agree, so the grouping of the products and the order of the three terms above
    // are part of what is tested.
    EXPECT_TRUE(same_bits(&got, &want, 1));
    EXPECT_EQ(cfl_r4(dt, zero.data(), zero.data(), zero.data(), X, c, b.nelv, 3), 0.0);
    field_t fc;
    b.field(fc, u);
    const double comp = cfl_compressible_f(dt, fc, X, c, b.nelv, 3);
    // The compressible variant takes a single field; it must equal the ordinary CFL number with
    // that field in all three components.
    const double three = cfl(dt, fc, fc, fc, X, c, b.nelv, 3);
    EXPECT_TRUE(same_bits(&comp, &three, 1));
    const double comp_r4 = cfl_compressible_r4(dt, u.data(), X, c, b.nelv, 3);
    EXPECT_TRUE(same_bits(&comp_r4, &three, 1));
  }
  {
    box_ops b(5, true, 2, 3, 0);
    // w and w2 differ while u and v are shared. Equal bits from the two calls below show that the
    // third component has no influence when the dimension is 2.
    const vec u = b.random(16), v = b.random(17), w = b.random(18), w2 = b.random(19);
    const double a = cfl_r4(dt, u.data(), v.data(), w.data(), b.ch.Xh, b.coef, b.nelv, 2);
    const double d = cfl_r4(dt, u.data(), v.data(), w2.data(), b.ch.Xh, b.coef, b.nelv, 2);
    // Without this check, two results of zero would also pass the comparison.
    EXPECT_GT(a, 0.0);
    EXPECT_TRUE(same_bits(&a, &d, 1));
  }
}

// ---- The two-dimensional curl ----

TEST(Curl, TwoDimensionalMeshStopsInTheDerivative) {
  box_ops b(5, false, 2, 2, 0);
  field_t f[8];
  for (auto& x : f) x.init_external_dof(b.ch.dof);
  // The stop comes from the first derivative, because a flat mesh has lz = 1 against lx = ly = 5.
  // curl therefore cannot reach its averaging on such a mesh, and the next test calls the
  // averaging directly.
  EXPECT_FATAL(curl(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], b.coef),
               "opr_cpu_dudxyz: space must be 3-D with lx = ly = lz (lx = 5, ly = 5, lz = 1)");
}

TEST(Curl, AveragingWeighsAllThreeComponentsInTwoDimensions) {
  // A planar vorticity omega held element-locally at every copy of every point comes back
  // as omega, not as omega times the number of copies.
  box_ops b(5, true, 3, 2, 0);
  vec wx(static_cast<size_t>(b.n)), wy(static_cast<size_t>(b.n)),
      wz(static_cast<size_t>(b.n), 1.75);
  // The coordinates agree at all copies of a shared point, so these two components are
  // single-valued too and the average must return them unchanged.
  for (int32_t i = 0; i < b.n; ++i) {
    wx[i] = 0.5 + b.ch.dof.x[i];
    wy[i] = -b.ch.dof.y[i];
  }
  // The averaging overwrites its arguments, so the expected values are saved first. A point shared
  // by two elements that was summed without its weight would come back as 3.5 instead of 1.75 in
  // wz.
  const vec x0 = wx, y0 = wy;
  opr_cpu_curl_average(wx.data(), wy.data(), wz.data(), b.coef);
  EXPECT_LT(max_diff(wz, 1.75), 1e-13);
  for (int32_t i = 0; i < b.n; ++i) {
    EXPECT_NEAR(wx[i], x0[i], 1e-13);
    EXPECT_NEAR(wy[i], y0[i], 1e-13);
  }
}

// ---- Runge-Kutta convection sub-step ----

namespace {}  // namespace

// With no velocity each stage adds zero, so phi must keep its exact bits, and the step must return
// the scratch fields it borrowed.
TEST(ConvectRk4, ZeroVelocityLeavesPhiAndThePool) {
  oifs_box o(6, 9, 3);
  o.velocity(0.0);
  field_t phi;
  o.b.field(phi, o.b.random(20));
  const vec before(phi.x(), phi.x() + o.b.n);
  // A baseline rather than an assumed 0: only the change across the step matters.
  const int32_t inuse = vork_scratch_registry.get_n_inuse();
  o.step(phi, 0.1);
  EXPECT_TRUE(same_bits(phi.x(), before.data(), o.b.n));
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), inuse);
}

TEST(ConvectRk4, SmoothProfileConvergesToTheTranslation) {
  // sin(2 pi x / L) carried at speed 1 over T on the periodic box [0, L]: phi holds B u.
  const int32_t nx = 4;
  // With L = 4 the wave number is pi / 2, and over T = 0.5 the profile travels an eighth of the
  // box.
  const double L = nx, T = 0.5, k = 2 * M_PI / L;
  oifs_box o(10, 15, nx);
  o.velocity(1.0);
  const double* B = o.b.coef.B.data();
  // Largest error at time T after m equal sub-steps; m = 4 takes steps of 0.125. Each call starts
  // again from the initial profile.
  auto error = [&](int32_t m) {
    field_t phi;
    o.b.field(phi, o.b.at_points([&](double x, double, double) { return std::sin(k * x); }));
    // The step advances the mass-weighted field, so phi is multiplied by B here and divided by B
    // again before it is compared with the shifted sine.
    col2(phi.x(), B, o.b.n);
    for (int32_t s = 0; s < m; ++s) o.step(phi, T / m);
    double e = 0.0;
    for (int32_t i = 0; i < o.b.n; ++i)
      e = std::max(e, std::abs(phi.x()[i] / B[i] - std::sin(k * (o.b.ch.dof.x[i] - T))));
    return e;
  };
  // Fourth order in the sub-step: about 16 times closer per doubling of m.
  const double e4 = error(4), e8 = error(8), e16 = error(16);
  // Halving a fourth-order step divides the error by 2^4 = 16; the bound 14 leaves room for
  // higher-order terms. The ratio shows this order only while the spatial error stays well below
  // the error in time.
  EXPECT_GT(e4 / e8, 14.0);
  EXPECT_GT(e8 / e16, 14.0);
  EXPECT_LT(e16, 1e-7);
}

// ---- Device variants ----

TEST(OperatorsDevice, EveryVariantStops) {
  box_ops b(3, false);
  coef_t& c = b.coef;
  field_t f;
  f.init_external_dof(b.ch.dof);
  interpolator_t intp;
  void* p = nullptr;
  const std::string none = "No device backend configured";
  // Taken before strain_rate_d and div_d, and compared after both have stopped, to show that
  // neither leaves a scratch field in use.
  const int32_t inuse = vork_scratch_registry.get_n_inuse();
  EXPECT_FATAL(strain_rate_d(p, p, p, p, p, p, p, p, p, c), none);
  EXPECT_FATAL(div_d(p, p, p, p, c), none);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), inuse);
  EXPECT_FATAL(grad_d(p, p, p, p, c), none);
  EXPECT_FATAL(cfl_d(0.1, p, p, p, b.ch.Xh, c, b.nelv, 3), none);
  EXPECT_FATAL(cfl_compressible_d(0.1, p, b.ch.Xh, c, b.nelv, 3), none);
  EXPECT_FATAL(device_ortho(p, 8, b.n), none);
  EXPECT_FATAL(opr_device_dudxyz(p, p, p, p, p, c), none);
  EXPECT_FATAL(opr_device_opgrad(p, p, p, p, c), none);
  EXPECT_FATAL(opr_device_cdtp(p, p, p, p, p, c), none);
  EXPECT_FATAL(opr_device_conv1(p, p, p, p, p, b.ch.Xh, c), none);
  EXPECT_FATAL(opr_device_convect_scalar(p, p, p, p, p, b.ch.Xh, b.ch.Xh, c, c, intp), none);
  EXPECT_FATAL(opr_device_set_convect_rst(p, p, p, p, p, p, b.ch.Xh, c), none);
  EXPECT_FATAL(opr_device_curl(f, f, f, f, f, f, f, f, c), none);
  EXPECT_FATAL(opr_device_cfl(0.1, p, p, p, b.ch.Xh, c, b.nelv, 3), none);
  EXPECT_FATAL(opr_device_lambda2(p, p, p, p, c), none);
  // Without cyclic points the rotation returns quietly; with them it stops.
  rotate_cyc_d(p, p, p, 1, c);
  opr_device_rotate_cyc(p, p, p, 1, c);
  c.cyclic = true;
  rotate_cyc_d(p, p, p, 0, c);
  // The smallest mask with work to do: the head 2 means one point, and that point is index 0. R11
  // and R12 get one entry each to go with it.
  c.cyc_msk.assign({2, 0});
  c.R11.assign(1, 1.0);
  c.R12.assign(1, 0.0);
  const std::string cyc = "No device backend configured for rotate_cyc";
  EXPECT_FATAL(rotate_cyc_d(p, p, p, 1, c), cyc);
  EXPECT_FATAL(opr_device_rotate_cyc(p, p, p, 0, c), cyc);
  // The mask still lists a point, so a quiet return now can only come from the cleared flag.
  c.cyclic = false;
  rotate_cyc_d(p, p, p, 1, c);  // the cyclic test comes first
}
