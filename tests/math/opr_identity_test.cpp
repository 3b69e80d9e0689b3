// cdtp, conv1 and dudxyz on a deformed box with its geometric factors: derivatives of the
// coordinates, the convective term of a coordinate and of a constant, the weak derivative
// of a constant, locality and in-place use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "math/bcknd/cpu/cpu_cdtp.hpp"
#include "math/bcknd/cpu/cpu_conv1.hpp"
#include "math/bcknd/cpu/cpu_dudxyz.hpp"
#include "math/opr_fixture.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"

using namespace vork;
using test::vec;

namespace {

// The tests run opr_cpu_dudxyz, opr_cpu_conv1 and opr_cpu_cdtp on a deformed 2 x 2 x 2 box and
// check identities of calculus instead of stored numbers. The constructor's order matters: the
// chain is built on the finished mesh, and the factors are computed from the chain's
// gather-scatter. The sizes are read last, once the chain has them. The kernels take coef, while
// the coordinates and the space come from ch, so both live in one object.
struct deformed_box {
  test::coef_chain ch;
  coef_t coef;
  int32_t n = 0, lxyz = 0, nelv = 0;
  explicit deformed_box(int32_t lx) {
    test::box_options opt;
    opt.deformed = true;
    test::box_mesh(ch.msh, 2, 2, 2, opt);
    ch.build(lx);
    coef.init_all(ch.gs);
    n = ch.dof.size();
    lxyz = ch.Xh.lxyz;
    nelv = ch.msh.nelv;
  }
  // One value per local point; the generator is seeded by the argument alone, so a seed repeats
  // its field and different seeds give independent ones.
  vec random(unsigned seed) const {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    vec a(static_cast<size_t>(n));
    for (auto& x : a) x = d(gen);
    return a;
  }
};

// Largest pointwise distance, an absolute measure; b must be at least as long as a, and empty
// input gives 0.
double max_diff(const vec& a, const vec& b) {
  double m = 0.0;
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

}  // namespace

TEST(OprIdentity, DerivativesOfCoordinates) {
  for (int32_t lx : {3, 5, 8}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    deformed_box b(lx);
    const coef_t& c = b.coef;
    const vec &x = b.ch.dof.x, &y = b.ch.dof.y, &z = b.ch.dof.z;
    const vec ones(size_t(b.n), 1.0), zeros(size_t(b.n), 0.0);
    vec du(size_t(b.n));
    struct triple {
      const double *r, *s, *t;
    };
    // Each triple holds the factors of r, s and t for one physical direction; swapping triples
    // changes the direction of the derivative.
    const triple tx{c.drdx.data(), c.dsdx.data(), c.dtdx.data()};
    const triple ty{c.drdy.data(), c.dsdy.data(), c.dtdy.data()};
    const triple tz{c.drdz.data(), c.dsdz.data(), c.dtdz.data()};
    // d(coordinate a)/d(direction d) = [a == d].
    const vec* coords[] = {&x, &y, &z};
    const triple dirs[] = {tx, ty, tz};
    for (int a = 0; a < 3; ++a)
      for (int d = 0; d < 3; ++d) {
        opr_cpu_dudxyz(du.data(), coords[a]->data(), dirs[d].r, dirs[d].s, dirs[d].t, c);
        EXPECT_LT(max_diff(du, a == d ? ones : zeros), 1e-12) << a << " by " << d;
      }
    // conv1 of x is vx, of y vy, of z vz; of a constant 0.
    const vec vx = b.random(1), vy = b.random(2), vz = b.random(3);
    const vec* vel[] = {&vx, &vy, &vz};
    for (int a = 0; a < 3; ++a) {
      // The element range is inclusive, hence nelv - 1. The velocities are independent random
      // fields, so a mixed-up component cannot pass.
      opr_cpu_conv1(du.data(), coords[a]->data(), vx.data(), vy.data(), vz.data(), b.ch.Xh, c, 0,
                    b.nelv - 1);
      EXPECT_LT(max_diff(du, *vel[a]), 1e-12) << a;
    }
    const vec seven(size_t(b.n), 7.0);
    opr_cpu_conv1(du.data(), seven.data(), vx.data(), vy.data(), vz.data(), b.ch.Xh, c, 0,
                  b.nelv - 1);
    EXPECT_LT(max_diff(du, zeros), 1e-12);
    // The weak derivative of 1 sums to 0 over every element, in each direction.
    for (const triple& t : dirs) {
      // Summing the result over the points sums each transposed matrix over its rows, which is the
      // derivative matrix applied to a constant: 0 up to rounding.
      opr_cpu_cdtp(du.data(), ones.data(), t.r, t.s, t.t, c, 0, b.nelv - 1);
      for (int32_t e = 0; e < b.nelv; ++e) {
        double s = 0.0;
        for (int32_t p = 0; p < b.lxyz; ++p) s += du[size_t(e) * b.lxyz + p];
        EXPECT_LT(std::abs(s), 1e-13) << "element " << e;
      }
    }
  }
}

TEST(OprIdentity, ChangeInOneElementStaysThereAndInPlaceCdtp) {
  for (int32_t lx : {3, 5, 8}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    deformed_box b(lx);
    const coef_t& c = b.coef;
    vec u = b.random(4);
    vec du0(size_t(b.n)), du1(size_t(b.n));
    opr_cpu_dudxyz(du0.data(), u.data(), c.drdy.data(), c.dsdy.data(), c.dtdy.data(), c);
    const int32_t e = b.nelv / 2;
    // Point 1 is i = 1, j = k = 0, so the change sits on the element's boundary, where a coupling
    // to neighbours would show.
    u[size_t(e) * b.lxyz + 1] += 0.5;
    opr_cpu_dudxyz(du1.data(), u.data(), c.drdy.data(), c.dsdy.data(), c.dtdy.data(), c);
    for (int32_t f = 0; f < b.nelv; ++f) {
      bool changed = false;
      for (int32_t p = 0; p < b.lxyz; ++p) {
        const size_t q = size_t(f) * b.lxyz + p;
        changed = changed || du0[q] != du1[q];
      }
      // Checks both ways: element e must change, and the others must keep exactly equal values.
      EXPECT_EQ(changed, f == e) << "element " << f;
    }
    // cdtp with dtx the operand itself equals separate arrays, on both paths.
    for (auto [e0, e1] : {std::pair{0, b.nelv - 1}, std::pair{3, 3}}) {
      // Operand and result start at block e0 while the factors are passed whole: at lx 5 and e0 =
      // 3 the offset is 375.
      const int64_t off = int64_t(b.lxyz) * e0;
      const int32_t ne = e1 - e0 + 1;
      vec sep(size_t(b.lxyz) * ne);
      opr_cpu_cdtp(sep.data(), u.data() + off, c.drdz.data(), c.dsdz.data(), c.dtdz.data(), c, e0,
                   e1);
      // Input and output share this copy, so equality needs each element to be read in full before
      // its values are overwritten.
      vec same(u.begin() + off, u.begin() + off + int64_t(sep.size()));
      opr_cpu_cdtp(same.data(), same.data(), c.drdz.data(), c.dsdz.data(), c.dtdz.data(), c, e0,
                   e1);
      EXPECT_TRUE(test::same_bits(same.data(), sep.data(), int64_t(sep.size())));
    }
  }
}
