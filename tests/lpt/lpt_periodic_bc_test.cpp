/*
 * Checks how a particle that leaves a periodic domain is brought back in on the other side. In a
 * box, wrap moves it by whole periods along up to three directions taken from the periodic facets
 * of the mesh; in a sector with cyclic coefficients it turns the position about the z axis,
 * together with the x-y components of the vectors passed along. Wherever wrap is called, the mesh
 * is complete first, then bc.init reads it, then wrap changes its vectors in place. Period counts,
 * angles, rotation and normalization are also checked directly through their helpers.
 */
#include "lpt/lpt_periodic_bc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "lpt/bcknd/cpu/lpt_periodic_bc_cpu.hpp"
#include "lpt_fixture.hpp"
#include "math/vector.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "support/coef_fixture.hpp"
#include "support/cyclic_sector.hpp"

using namespace vork;
using vork::test::periodic_box;

namespace {

constexpr double PI = 3.141592653589793;
constexpr double INF = std::numeric_limits<double>::infinity();

vector_t vec_of(std::vector<double> a) {
  vector_t v;
  v.init(static_cast<int32_t>(a.size()));
  v = a;
  return v;
}

// The translational set-up of a mesh (coefficients not cyclic).
lpt_periodic_bc_t translational(const mesh_t& msh) {
  // The empty dofmap and coefficients are enough here, since the box periods come from the mesh
  // alone.
  dofmap_t dof;
  coef_t coef;
  lpt_periodic_bc_t bc;
  bc.init(msh, dof, coef);
  return bc;
}

// A 1-element sector rho in [1.5, 2], theta from th0 to th0 + width, z in [-1, 1], with its
// angular sides periodic; cyclic coefficients.
struct sector_t {
  // Declared before coef, which is built from ch.gs, so it is constructed first and destroyed
  // last.
  test::coef_chain ch;
  coef_t coef;
  sector_t(double th0, double width) {
    test::cyclic_sector(ch, {{2, 3}, {3, 2}}, 5);
    ch.map([=](double r, double s, double t, int32_t) {
      // With r and s in [-1, 1], r = -1 gives rho = 1.5 and r = 1 gives 2, while s = -1 gives th0
      // and s = 1 gives th0 + width. The angular sides are therefore the faces s = -1 and s = 1.
      const double rho = 1.75 + 0.25 * r, th = th0 + 0.5 * width * (s + 1.0);
      return std::array<double, 3>{rho * std::cos(th), rho * std::sin(th), t};
    });
    // This flag selects the rotational set-up in bc.init; with it the same kind of periodic facets
    // yields no translational slot.
    coef.cyclic = true;
    coef.init_all(ch.gs);
  }
};

}  // namespace

// Periodic in x between x = 0 and x = 2, one layer or three.
TEST(PeriodicWrap, BoxPeriodicInX) {
  // With one layer a single element carries both periodic facets and is its own partner; with
  // three they sit on different elements. The period is 2 either way.
  for (int32_t layers : {1, 3}) {
    SCOPED_TRACE(layers);
    mesh_t msh;
    periodic_box(msh, {layers, 1, 1}, {true, false, false}, {2.0, 1.0, 1.0});
    const lpt_periodic_bc_t bc = translational(msh);
    ASSERT_TRUE(bc.has_translational);
    EXPECT_FALSE(bc.has_rotational);
    ASSERT_EQ(bc.n_dirs, 1);
    const auto dir = bc.get_dir(0);
    // Only the axis is fixed: the direction may point to +x or -x, and the shift below has to
    // carry the same sign.
    EXPECT_EQ(std::fabs(dir[0]), 1.0);
    EXPECT_EQ(dir[1], 0.0);
    EXPECT_EQ(dir[2], 0.0);
    EXPECT_EQ(bc.slots.s_len[0], 2.0);
    EXPECT_EQ(bc.slots.shift[0][0], 2.0 * dir[0]);
    EXPECT_EQ(bc.slots.s_max[0] - bc.slots.s_min[0], 2.0);
    // Asking for a direction past n_dirs gives the zero vector.
    EXPECT_EQ(bc.get_dir(1), (std::array<double, 3>{0.0, 0.0, 0.0}));

    // x before -> after; y and z are not periodic and stay. Non-finite positions stay; a
    // huge one ends inside in one step instead of never.
    struct row_t {
      double x, expect;
    };
    // 2.5 goes down one period and -4.5 up three (-2.5, -0.5, 1.5). 6.0 passes 4.0 and stops at
    // 2.0, because the upper end itself counts as inside and is not sent on to 0. 2.0 + 5e-9 and
    // -1e-9 lie within the 1e-8 tolerance and must come back bit for bit.
    const row_t rows[] = {{2.5, 0.5},   {-4.5, 1.5}, {2.0 + 5e-9, 2.0 + 5e-9},
                          {1.25, 1.25}, {0.0, 0.0},  {-1e-9, -1e-9},
                          {6.0, 2.0},   {INF, INF},  {-INF, -INF}};
    std::vector<double> xs, ys, zs;
    for (const row_t& r : rows) {
      xs.push_back(r.x);
      ys.push_back(7.5);
      zs.push_back(-3.0);
    }
    // Neighbouring doubles near 1e300 are much further apart than one period, so no exact wrapped
    // value can be expected. Only the range, widened by the tolerance, is checked for these two.
    xs.push_back(1e300);
    xs.push_back(-1e300);
    for (int k = 0; k < 2; ++k) {
      ys.push_back(0.5);
      zs.push_back(0.5);
    }
    vector_t x = vec_of(xs), y = vec_of(ys), z = vec_of(zs);
    const int32_t n = x.size();
    bc.wrap(x, y, z, n);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      EXPECT_EQ(x.x()[i], rows[i].expect) << "x = " << rows[i].x;
      EXPECT_EQ(y.x()[i], 7.5);
      EXPECT_EQ(z.x()[i], -3.0);
    }
    for (int32_t i = n - 2; i < n; ++i) {
      EXPECT_GE(x.x()[i], -1e-8);
      EXPECT_LE(x.x()[i], 2.0 + 1e-8);
    }

    // NaN anywhere: the particle is left alone.
    vector_t xn = vec_of({3.0}), yn = vec_of({std::nan("")}), zn = vec_of({0.0});
    // Only y is NaN, and y is not even periodic, yet x = 3.0 must not become 1.0.
    bc.wrap(xn, yn, zn, 1);
    EXPECT_EQ(xn.x()[0], 3.0);
  }
}

TEST(PeriodicWrap, SlotsOfThreeDirectionsAndLostPartners) {
  {
    mesh_t msh;
    periodic_box(msh, {1, 3, 1}, {true, true, true}, {2.0, 3.0, 4.0});
    const lpt_periodic_bc_t bc = translational(msh);
    ASSERT_EQ(bc.n_dirs, 3);
    double lens[3];
    // The slot order is not part of the contract, so the lengths are sorted before they are
    // compared.
    for (int s = 0; s < 3; ++s) lens[s] = bc.slots.s_len[s];
    std::sort(lens, lens + 3);
    EXPECT_EQ(lens[0], 2.0);
    EXPECT_EQ(lens[1], 3.0);
    EXPECT_EQ(lens[2], 4.0);
    // The first particle is outside in all three directions at once: x drops by 2, y rises by 3,
    // and z drops by two periods of 4, from 9 to 1. The second is inside and must not move.
    vector_t x = vec_of({2.5, 1.0}), y = vec_of({-1.0, 1.0}), z = vec_of({9.0, 1.0});
    bc.wrap(x, y, z, 2);
    EXPECT_EQ(x.x()[0], 0.5);
    EXPECT_EQ(y.x()[0], 2.0);
    EXPECT_EQ(z.x()[0], 1.0);
    EXPECT_EQ(x.x()[1], 1.0);
    // n = 0: nothing is read.
    vector_t e0, e1, e2;
    bc.wrap(e0, e1, e2, 0);
  }
  {
    // Two quadrilaterals over [0, 2] x [0, 1], periodic in x: facet centres are edge midpoints.
    mesh_t msh;
    test::box_mesh_2d(msh, 2, 1, test::box_options{.finalize = false});
    // Elements are picked by their id, not by local index, so the two marks land on the right ones
    // however the mesh is split between ranks. Both marks are made before finalize.
    for (int32_t e = 0; e < msh.nelv; ++e) {
      const int32_t g = msh.elements[static_cast<std::size_t>(e)].e->id();
      if (g == 1) msh.mark_periodic_facet(0, e, 1, 2, msh.get_facet_ids(0, e));
      if (g == 2) msh.mark_periodic_facet(1, e, 0, 1, msh.get_facet_ids(1, e));
    }
    msh.finalize();
    const lpt_periodic_bc_t bc = translational(msh);
    ASSERT_EQ(bc.n_dirs, 1);
    EXPECT_EQ(bc.slots.s_len[0], 2.0);
    EXPECT_EQ(bc.slots.shift[0][1], 0.0);
    EXPECT_EQ(lpt_get_periodic_center(msh, 0)[1], 0.5);
    vector_t x = vec_of({-0.5}), y = vec_of({0.25}), z = vec_of({0.0});
    bc.wrap(x, y, z, 1);
    EXPECT_EQ(x.x()[0], 1.5);
  }
  {
    // Partners that no rank lists: no slot, nothing wraps.
    mesh_t msh;
    test::box_mesh(msh, 1, 1, 1, test::box_options{.finalize = false});
    // A rank may hold no element of this one-element mesh. Partner 99 does not exist in it, so
    // neither facet finds a match.
    if (msh.nelv > 0) {
      msh.mark_periodic_facet(0, 0, 1, 99, msh.get_facet_ids(0, 0));
      msh.mark_periodic_facet(1, 0, 0, 99, msh.get_facet_ids(1, 0));
    }
    msh.finalize();
    const lpt_periodic_bc_t bc = translational(msh);
    EXPECT_FALSE(bc.has_translational);
    EXPECT_EQ(bc.n_dirs, 0);
    vector_t x = vec_of({5.0}), y = vec_of({0.0}), z = vec_of({0.0});
    bc.wrap(x, y, z, 1);
    EXPECT_EQ(x.x()[0], 5.0);
  }
}

// The direct count of periods agrees with shifting period by period.
TEST(PeriodicWrap, PeriodCountMatchesRepeatedShifting) {
  // The same 1e-8 slack below the lower end that the box test relies on.
  const double lo = -1e-8;
  for (double len : {2.0, 0.3, 1.0 / 3.0, 7.25}) {
    for (int k = -400; k <= 400; ++k) {
      // The starts run from about -29.24 to 29.24, with offsets of a few 1e-9 to vary the
      // rounding. For len = 2 and k = -400 the loop needs 15 shifts: 14 leave -1.24, 15 give 0.76.
      // Starts at or above lo need none.
      const double s0 = k * 0.0731 - 1e-9 * (k % 3);
      double s = s0;
      double count = 0.0;
      while (s < lo) {
        s = s + len;
        count += 1.0;
      }
      EXPECT_EQ(lpt_periods_below(s0, lo, len), count) << "len " << len << " s " << s0;
    }
  }
  EXPECT_EQ(lpt_periods_below(0.0, 0.0, 2.0), 0.0);
  // One period lands exactly on the bound, which is not below it, so the count stays 1. In the
  // next line one period leaves -1e-7, and a second is needed.
  EXPECT_EQ(lpt_periods_below(-2.0, 0.0, 2.0), 1.0);
  EXPECT_EQ(lpt_periods_below(-2.0000001, 0.0, 2.0), 2.0);
}

TEST(PeriodicWrap, SixtyDegreeSector) {
  sector_t sec(0.0, PI / 3.0);
  lpt_periodic_bc_t bc;
  bc.init(sec.ch.msh, sec.ch.dof, sec.coef);
  ASSERT_TRUE(bc.has_rotational);
  // The sector's periodic facets set up no translational slot.
  EXPECT_FALSE(bc.has_translational);
  EXPECT_EQ(bc.n_dirs, 0);
  EXPECT_FALSE(bc.signed_angles);
  EXPECT_EQ(bc.theta_min, 0.0);
  EXPECT_NEAR(bc.theta_max, PI / 3.0, 4e-15);
  EXPECT_EQ(bc.theta_len, bc.theta_max - bc.theta_min);

  // Particles: at -0.1 rad, on the z axis, inside.
  const double r = 1.7;
  vector_t x = vec_of({r * std::cos(-0.1), 0.0, r * std::cos(0.5)});
  vector_t y = vec_of({r * std::sin(-0.1), 0.0, r * std::sin(0.5)});
  vector_t z = vec_of({0.25, 0.5, 0.75});
  vector_t u = vec_of({1.0, 2.0, 3.0}), v = vec_of({0.5, 0.25, 0.125}), w = vec_of({9, 9, 9});
  vector_t dx1 = vec_of({-1.0, 1.0, 1.0}), dy1 = vec_of({2.0, 1.0, 1.0});
  vector_t dx2 = vec_of({4.0, 1.0, 1.0});  // its partner is absent: never turned
  bc.wrap(x, y, z, 3, &u, &v, &w, &dx1, &dy1, nullptr, &dx2, nullptr);
  // Angles are taken from 0 up to 2 pi here, so -0.1 is seen as 2 pi - 0.1. That is above
  // theta_max, and five steps of pi/3 downwards bring it to pi/3 - 0.1. The vectors turn by the
  // same -5 pi/3, which equals a turn of +pi/3.
  const double th = PI / 3.0 - 0.1, delta = -5.0 * PI / 3.0;
  EXPECT_NEAR(x.x()[0], r * std::cos(th), 1e-14);
  EXPECT_NEAR(y.x()[0], r * std::sin(th), 1e-14);
  auto turned = [&](double a, double b) {
    // The plane rotation by delta, written out as the reference. For (1.0, 0.5) it gives about
    // (0.067, 1.116).
    return std::array<double, 2>{std::cos(delta) * a - std::sin(delta) * b,
                                 std::sin(delta) * a + std::cos(delta) * b};
  };
  EXPECT_NEAR(u.x()[0], turned(1.0, 0.5)[0], 1e-14);
  EXPECT_NEAR(v.x()[0], turned(1.0, 0.5)[1], 1e-14);
  EXPECT_NEAR(dx1.x()[0], turned(-1.0, 2.0)[0], 1e-14);
  EXPECT_NEAR(dy1.x()[0], turned(-1.0, 2.0)[1], 1e-14);
  EXPECT_EQ(dx2.x()[0], 4.0);
  // The turn is about the z axis, so w and z keep their exact values.
  EXPECT_EQ(w.x()[0], 9.0);
  EXPECT_EQ(z.x()[0], 0.25);
  // On the axis: stays, nothing turns.
  EXPECT_EQ(x.x()[1], 0.0);
  EXPECT_EQ(y.x()[1], 0.0);
  EXPECT_EQ(u.x()[1], 2.0);
  EXPECT_EQ(v.x()[1], 0.25);
  // Inside: rewritten as r cos, r sin, velocity untouched.
  EXPECT_NEAR(x.x()[2], r * std::cos(0.5), 1e-15);
  EXPECT_NEAR(y.x()[2], r * std::sin(0.5), 1e-15);
  EXPECT_EQ(u.x()[2], 3.0);
  EXPECT_EQ(v.x()[2], 0.125);

  // No optional vectors: only the positions change; non-finite positions stay.
  vector_t x2 = vec_of({r * std::cos(-0.1), INF, std::nan("")});
  vector_t y2 = vec_of({r * std::sin(-0.1), 1.0, 1.0});
  vector_t z2 = vec_of({0.25, 0.0, 0.0});
  bc.wrap(x2, y2, z2, 3);
  EXPECT_NEAR(x2.x()[0], r * std::cos(th), 1e-14);
  EXPECT_NEAR(y2.x()[0], r * std::sin(th), 1e-14);
  EXPECT_EQ(z2.x()[0], 0.25);
  EXPECT_EQ(x2.x()[1], INF);
  EXPECT_EQ(y2.x()[1], 1.0);
  EXPECT_TRUE(std::isnan(x2.x()[2]));
  EXPECT_EQ(y2.x()[2], 1.0);
}

// A sector around the +x axis: angles taken in (-pi, pi] give its true width.
TEST(PeriodicWrap, SectorAcrossThePositiveXAxis) {
  sector_t sec(-PI / 6.0, PI / 3.0);
  lpt_periodic_bc_t bc;
  bc.init(sec.ch.msh, sec.ch.dof, sec.coef);
  ASSERT_TRUE(bc.has_rotational);
  // Measured from 0 to 2 pi the sides would be at 30 and 330 degrees, a spread of 300 instead of
  // 60. Signed angles put them at -30 and 30.
  EXPECT_TRUE(bc.signed_angles);
  EXPECT_NEAR(bc.theta_min, -PI / 6.0, 1e-15);
  EXPECT_NEAR(bc.theta_max, PI / 6.0, 1e-15);
  EXPECT_NEAR(bc.theta_len, PI / 3.0, 1e-15);
  const double deg = PI / 180.0, r = 1.8;
  vector_t x = vec_of({r * std::cos(35 * deg), r * std::cos(-40 * deg), r * std::cos(10 * deg)});
  vector_t y = vec_of({r * std::sin(35 * deg), r * std::sin(-40 * deg), r * std::sin(10 * deg)});
  vector_t z = vec_of({0.0, 0.0, 0.0});
  vector_t u = vec_of({1.0, 1.0, 1.0}), v = vec_of({0.0, 0.0, 0.0});
  bc.wrap(x, y, z, 3, &u, &v);
  // 35 degrees is past the upper side and loses 60, -40 is past the lower side and gains 60, and
  // 10 is inside.
  const double expect[3] = {-25 * deg, 20 * deg, 10 * deg};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(std::atan2(y.x()[i], x.x()[i]), expect[i], 1e-14) << i;
    EXPECT_NEAR(std::hypot(x.x()[i], y.x()[i]), r, 1e-14);
  }
  // The velocities start along +x, so their angle afterwards is the turn itself.
  EXPECT_NEAR(std::atan2(v.x()[0], u.x()[0]), -60 * deg, 1e-14);
  EXPECT_NEAR(std::atan2(v.x()[1], u.x()[1]), 60 * deg, 1e-14);
  EXPECT_EQ(u.x()[2], 1.0);
}

TEST(PeriodicWrap, AngleAndRotationHelpers) {
  EXPECT_EQ(lpt_theta(1.0, 0.0), 0.0);
  // A plain comparison treats -0.0 and 0.0 as equal, so the sign bit is tested separately.
  EXPECT_FALSE(std::signbit(lpt_theta(1.0, -0.0)));
  EXPECT_FALSE(std::signbit(lpt_theta_signed(1.0, -0.0)));
  EXPECT_EQ(lpt_theta(0.0, 0.0), 0.0);
  EXPECT_NEAR(lpt_theta(0.0, -1.0), 1.5 * PI, 1e-15);
  EXPECT_NEAR(lpt_theta_signed(0.0, -1.0), -0.5 * PI, 1e-15);
  // Adding 2 pi to such a tiny negative angle rounds to 2 pi itself, which must not be returned.
  EXPECT_LT(lpt_theta(1.0, -1e-300), 2.0 * PI);
  double a = 1.0, b = 0.0;
  lpt_rotate_xy(a, b, PI / 2.0);
  // The cosine of the rounded pi/2 is about 6e-17, not zero, while its sine rounds to exactly 1.
  EXPECT_NEAR(a, 0.0, 1e-16);
  EXPECT_EQ(b, 1.0);
  lpt_periodic_bc_t bc;
  bc.set_translational(3, {1, 0, 0}, 0, 1, {1, 0, 0}, 1);  // outside: stores nothing
  bc.set_translational(-1, {1, 0, 0}, 0, 1, {1, 0, 0}, 1);
  EXPECT_EQ(bc.slots.s_len, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(bc.get_dir(3), (std::array<double, 3>{0, 0, 0}));
  std::array<double, 3> nv{3e-9, 4e-9, 0.0};
  lpt_normalize(nv);  // at most 1e-8 long: unchanged
  EXPECT_EQ(nv[0], 3e-9);
  // Squaring 3e200 directly would exceed the double range and give infinity. The true length is
  // 5e200, hence 0.6 and 0.8.
  std::array<double, 3> big{3e200, 4e200, 0.0};
  lpt_normalize(big);  // the scaled length does not overflow
  EXPECT_NEAR(big[0], 0.6, 1e-15);
  EXPECT_NEAR(big[1], 0.8, 1e-15);
}
