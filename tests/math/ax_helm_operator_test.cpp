// The Helmholtz operators through ax_t: the factory, the abstract defaults, and the CPU
// operators on geometric factors of real (deformed and affine) boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "math/ax.hpp"
#include "math/ax_helm.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/ax_helm_full_cpu.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// Text expected from the fatal error when the full-stress operator is asked for a single field.
// The pieces join into one line, so each needs its trailing space, and rewording the message means
// changing it here too.
const std::string full_message =
    "The full Helmholtz operators cannot be applied to a single field. This error is common "
    "when turbulence modelling or variable material properties are on, but a velocity solver "
    "not supporting a coupled solve is selected. Fixed by setting the solver type to e.g. "
    "coupled_cg.";

// A Helmholtz operator with only its single-field form: it records each call and writes a
// value that tells the call apart.
std::vector<std::pair<double*, const double*>> calls;
// Overrides compute alone, so compute_vector is whatever the base classes provide; that inherited
// version is what the test using this class examines.
class recording_helm_t final : public ax_helm_t {
 public:
  void compute(double* w, const double* u, const coef_t&, const mesh_t&,
               const space_t&) const override {
    // Recording the pointers, not the values, lets a test check which result was paired with which
    // input.
    calls.emplace_back(w, u);
    // The call is logged before its number is used, so counting starts at 1: a second call with u
    // = 2 writes 10 * 2 + 2 = 22.
    w[0] = 10.0 * static_cast<double>(calls.size()) + u[0];
  }
};

}  // namespace

TEST(AxFactory, FillsTheHolderWithTheChosenCpuOperator) {
  std::unique_ptr<ax_t> ax;
  ax_helm_factory(ax, false);
  EXPECT_NE(dynamic_cast<ax_helm_cpu_t*>(ax.get()), nullptr);
  // The same holder is reused, so the factory has to replace an operator that is already there, in
  // both directions.
  ax_helm_factory(ax, true);
  EXPECT_NE(dynamic_cast<ax_helm_full_cpu_t*>(ax.get()), nullptr);
  EXPECT_EQ(dynamic_cast<ax_helm_cpu_t*>(ax.get()), nullptr);
  ax_helm_factory(ax, false);
  EXPECT_NE(dynamic_cast<ax_helm_cpu_t*>(ax.get()), nullptr);
  EXPECT_EQ(dynamic_cast<ax_helm_full_t*>(ax.get()), nullptr);
}

TEST(AxFactory, FullStressHasNoSingleFieldForm) {
  std::unique_ptr<ax_t> ax;
  ax_helm_factory(ax, true);
  // Default-constructed arguments and null fields are enough because the call must stop with the
  // error before it uses them.
  coef_t coef;
  mesh_t msh;
  space_t Xh;
  EXPECT_FATAL(ax->compute(nullptr, nullptr, coef, msh, Xh), full_message);
}

TEST(AxFactory, DefaultVectorFormIsThreeSingleFieldCallsInOrder) {
  recording_helm_t op;
  // Calls go through the abstract type, the way client code holds an operator.
  const ax_t& ax = op;
  coef_t coef;
  mesh_t msh;
  space_t Xh;
  double au = 0, av = 0, aw = 0;
  const double u = 1, v = 2, w = 3;
  // The log is shared at file scope, so earlier entries would shift both the comparison and the
  // call numbers.
  calls.clear();
  ax.compute_vector(&au, &av, &aw, &u, &v, &w, coef, msh, Xh);
  // The order of the pairs matters as much as their content: u, then v, then w, each with its own
  // result.
  const std::vector<std::pair<double*, const double*>> want = {{&au, &u}, {&av, &v}, {&aw, &w}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(au, 11.0);
  EXPECT_EQ(av, 22.0);
  EXPECT_EQ(aw, 33.0);
}

namespace {

// A box with its geometric factors; the mesh's own trilinear coordinates unless remapped.
struct operator_box {
  test::coef_chain ch;
  // Built from ch and declared after it, so it is destroyed first.
  coef_t coef;
  // Points over all local elements, counted element by element; on one rank the default eight
  // elements at lx = 5 give 8 * 125 = 1000.
  int32_t n = 0;

  operator_box(int32_t lx, bool deformed, int32_t nx = 2, int32_t ny = 2, int32_t nz = 2) {
    test::box_options opt;
    opt.deformed = deformed;
    test::box_mesh(ch.msh, nx, ny, nz, opt);
    // The steps depend on each other: the mesh must exist before the chain is built on it, and the
    // coefficients need the finished chain.
    ch.build(lx);
    coef.init_all(ch.gs);
    n = ch.dof.size();
  }
  // Values between -1 and 1, reproducible from the seed; tests use different seeds to get
  // independent fields.
  vec random(unsigned seed) const {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    vec a(n);
    for (auto& x : a) x = d(gen);
    return a;
  }
};

double dot(const vec& a, const vec& b) {
  double s = 0.0;
  // A plain local sum in which a point shared by several elements counts once for each. That suits
  // these tests, which apply the operator without adding up shared points afterwards.
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}
double max_abs(const vec& a) {
  double m = 0.0;
  for (double x : a) m = std::max(m, std::abs(x));
  return m;
}

}  // namespace

TEST(AxOperator, SymmetricPositiveAndZeroOnConstants) {
  for (int32_t lx : {3, 5, 8}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    operator_box b(lx, true);
    // A varying positive stiffness weight and, in the second pass, the mass term.
    {
      const vec r = b.random(1);
      b.coef.h1.assign(r.begin(), r.end());
    }
    // Shifts the random values to between 0.5 and 2.5. The weight must be positive, or the
    // positivity check below would have no basis.
    for (auto& x : b.coef.h1) x = 1.5 + x;
    {
      const vec r = b.random(2);
      b.coef.h2.assign(r.begin(), r.end());
    }
    // Between 1 and 3, so the mass term also adds a positive amount.
    for (auto& x : b.coef.h2) x = 2.0 + x;
    for (bool ifh2 : {false, true}) {
      SCOPED_TRACE(ifh2 ? "ifh2" : "no mass");
      b.coef.ifh2 = ifh2;
      std::unique_ptr<ax_t> ax;
      ax_helm_factory(ax, false);
      const vec f = b.random(3), g = b.random(4);
      vec af(b.n), ag(b.n);
      ax->compute(af.data(), f.data(), b.coef, b.ch.msh, b.ch.Xh);
      ax->compute(ag.data(), g.data(), b.coef, b.ch.msh, b.ch.Xh);
      // Symmetry means <g, A f> = <f, A g>. The fields are independent, so neither number is small
      // or large by design.
      const double gaf = dot(g, af), fag = dot(f, ag);
      // <g, A f> may happen to be close to zero, so the tolerance also takes the positive <f, A f>
      // as a scale.
      EXPECT_NEAR(gaf, fag, 1e-12 * std::max(std::abs(gaf), dot(f, af)));
      EXPECT_GT(dot(f, af), 0.0);
      // The vector form gives the single-field results component by component.
      const vec h = b.random(5);
      vec au(b.n), av(b.n), aw(b.n), ah(b.n);
      ax->compute(ah.data(), h.data(), b.coef, b.ch.msh, b.ch.Xh);
      ax->compute_vector(au.data(), av.data(), aw.data(), f.data(), g.data(), h.data(), b.coef,
                         b.ch.msh, b.ch.Xh);
      // Exact equality, not a tolerance: the vector form must reproduce the single-field rounding,
      // mass term included.
      EXPECT_EQ(au, af);
      EXPECT_EQ(av, ag);
      EXPECT_EQ(aw, ah);
      // A constant: zero stiffness up to rounding, plus exactly the mass term when asked.
      const vec c(b.n, 0.7);
      vec ac(b.n);
      ax->compute(ac.data(), c.data(), b.coef, b.ch.msh, b.ch.Xh);
      for (int32_t q = 0; q < b.n; ++q) {
        const double mass = ifh2 ? (b.coef.h2[q] * b.coef.B[q]) * 0.7 : 0.0;
        // The expected stiffness part is zero and offers no scale of its own, so the response to
        // the random field f provides it.
        ASSERT_NEAR(ac[q], mass, 1e-12 * max_abs(af)) << q;
      }
    }
  }
}

TEST(AxOperator, MassTermAndEarlierResultContents) {
  operator_box b(5, true);
  const vec u = b.random(11), v = b.random(12), w = b.random(13);
  const vec h2 = b.random(14);
  // Left unshifted and of either sign, as this test checks exact arithmetic and not positivity.
  b.coef.h2.assign(h2.begin(), h2.end());
  std::unique_ptr<ax_t> ax;
  ax_helm_factory(ax, false);
  const auto& s = b.ch.Xh;
  // ifh2 false: exactly the kernel, whatever h2 holds and whatever the result held before.
  b.coef.ifh2 = false;
  // NaN as earlier content would survive if the operator added to its result instead of
  // overwriting it.
  vec kernel(b.n), got(b.n, std::nan(""));
  // Calls the dispatcher directly with the operator's own factors and matrices. Equality then
  // shows that, with ifh2 off, compute adds nothing, although h2 is filled.
  ax_helm_kernel(kernel.data(), u.data(), s.deriv_x.data(), s.deriv_y.data(), s.deriv_z.data(),
                 s.deriv_x_t.data(), s.deriv_y_t.data(), s.deriv_z_t.data(), b.coef.h1.data(),
                 b.coef.G11.data(), b.coef.G22.data(), b.coef.G33.data(), b.coef.G12.data(),
                 b.coef.G13.data(), b.coef.G23.data(), b.ch.msh.nelv, s.lx);
  ax->compute(got.data(), u.data(), b.coef, b.ch.msh, b.ch.Xh);
  EXPECT_EQ(got, kernel);
  // ifh2 with h1 = 0: exactly (h2 * B) * u, for both operators and every component.
  b.coef.ifh2 = true;
  // Without stiffness the result is the mass term alone, which makes an exact comparison possible.
  std::fill(b.coef.h1.begin(), b.coef.h1.end(), 0.0);
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full stress" : "per component");
    ax_helm_factory(ax, full);
    // Three different earlier contents, none of which may leak into the result.
    vec au(b.n, 5.0), av(b.n, -1.0), aw(b.n, std::nan(""));
    ax->compute_vector(au.data(), av.data(), aw.data(), u.data(), v.data(), w.data(), b.coef,
                       b.ch.msh, b.ch.Xh);
    for (int32_t q = 0; q < b.n; ++q) {
      // h2 * B is formed first and then multiplied by the field; another grouping could round
      // differently and fail the exact comparison.
      const double m = b.coef.h2[q] * b.coef.B[q];
      ASSERT_EQ(au[q], 0.0 + m * u[q]) << q;
      ASSERT_EQ(av[q], 0.0 + m * v[q]) << q;
      ASSERT_EQ(aw[q], 0.0 + m * w[q]) << q;
    }
    // The full-stress operator ends in a fatal error for a single field, so only the per-component
    // one is tried here.
    if (!full) {
      vec a1(b.n, 3.0);
      ax->compute(a1.data(), u.data(), b.coef, b.ch.msh, b.ch.Xh);
      for (int32_t q = 0; q < b.n; ++q) ASSERT_EQ(a1[q], 0.0 + (b.coef.h2[q] * b.coef.B[q]) * u[q]);
    }
  }
}

TEST(AxOperator, NoElementsWriteNothing) {
  operator_box b(4, false, 1, 1, 1);
  // Turns the mass term on, so that it too must leave the results alone when there are no
  // elements.
  b.coef.ifh2 = true;
  // The counts are cleared after the box is built, while b.n keeps its original value, so the
  // result arrays have real entries that a stray write would change.
  b.ch.msh.nelv = 0;  // the rank holds no element
  b.ch.dof.n_points = 0;
  const vec u = b.random(1);
  for (bool full : {false, true}) {
    std::unique_ptr<ax_t> ax;
    ax_helm_factory(ax, full);
    vec au(b.n, 9.0), av(b.n, 9.0), aw(b.n, 9.0);
    ax->compute_vector(au.data(), av.data(), aw.data(), u.data(), u.data(), u.data(), b.coef,
                       b.ch.msh, b.ch.Xh);
    if (!full) ax->compute(au.data(), u.data(), b.coef, b.ch.msh, b.ch.Xh);
    EXPECT_EQ(au, vec(b.n, 9.0));
    EXPECT_EQ(av, vec(b.n, 9.0));
    EXPECT_EQ(aw, vec(b.n, 9.0));
  }
  // Puts the counts back so that the box is destroyed in the state it was built in.
  b.ch.msh.nelv = 1;
  b.ch.dof.n_points = b.n;
}

TEST(AxOperator, RejectsTwoDimensionalAndNonCubicSpaces) {
  operator_box b(4, false, 1, 1, 1);
  std::unique_ptr<ax_t> plain, full;
  ax_helm_factory(plain, false);
  ax_helm_factory(full, true);
  vec a(b.n), u(b.n, 1.0);
  struct shape {
    int32_t lx, ly, lz;
  };
  // A flat space, then one where ly differs and one where lz differs, so a check that compares
  // just two of the extents would miss a case.
  for (const shape sh : {shape{4, 4, 1}, shape{4, 3, 4}, shape{4, 4, 5}}) {
    // Carries extents but no derivative matrices, so the shape must be rejected before the space
    // is used for anything else.
    space_t Xh;
    Xh.lx = sh.lx;
    Xh.ly = sh.ly;
    Xh.lz = sh.lz;
    const std::string counts = "(lx = " + std::to_string(sh.lx) + ", ly = " +
                               std::to_string(sh.ly) + ", lz = " + std::to_string(sh.lz) + ")";
    EXPECT_FATAL(plain->compute(a.data(), u.data(), b.coef, b.ch.msh, Xh),
                 "ax_helm: space must be 3-D with lx = ly = lz " + counts);
    EXPECT_FATAL(plain->compute_vector(a.data(), a.data(), a.data(), u.data(), u.data(),
                                       u.data(), b.coef, b.ch.msh, Xh),
                 "ax_helm: space must be 3-D with lx = ly = lz " + counts);
    // The full-stress operator reports under its own prefix, with the same extents after it.
    EXPECT_FATAL(full->compute_vector(a.data(), a.data(), a.data(), u.data(), u.data(),
                                      u.data(), b.coef, b.ch.msh, Xh),
                 "ax_helm_full: space must be 3-D with lx = ly = lz " + counts);
  }
  // A real two-dimensional space and its coefficients.
  test::coef_chain ch;
  // Here lz = 1 comes from building a two-dimensional mesh and not from extents set by hand.
  test::box_mesh_2d(ch.msh, 1, 1);
  ch.build(4);
  coef_t c2;
  c2.init_all(ch.gs);
  vec a2(ch.dof.size()), u2(ch.dof.size(), 1.0);
  EXPECT_FATAL(plain->compute(a2.data(), u2.data(), c2, ch.msh, ch.Xh),
               "ax_helm: space must be 3-D with lx = ly = lz (lx = 4, ly = 4, lz = 1)");
  EXPECT_FATAL(full->compute_vector(a2.data(), a2.data(), a2.data(), u2.data(), u2.data(),
                                    u2.data(), c2, ch.msh, ch.Xh),
               "ax_helm_full: space must be 3-D with lx = ly = lz (lx = 4, ly = 4, lz = 1)");
}

TEST(AxOperator, FullStressRigidMotionsAndCoupling) {
  for (int32_t lx : {3, 5, 8}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    operator_box b(lx, false);  // affine elements: constant metric terms
    // A sheared, stretched affine map of the box, so every metric term is non-zero.
    b.ch.map([&](double r, double s, double t, int32_t e) {
      // Recovers the element's place in the 2 by 2 by 2 box from its number, x running fastest: e
      // = 5 gives ex = 1, ey = 0, ez = 1.
      const double ex = e % 2, ey = (e / 2) % 2, ez = e / 4;
      // Reference coordinates from -1 to 1 become the unit cell starting at (ex, ey, ez); the
      // linear map below then shears the whole box consistently, so neighbours still meet.
      const double x = ex + 0.5 * (r + 1), y = ey + 0.5 * (s + 1), z = ez + 0.5 * (t + 1);
      return std::array<double, 3>{1.3 * x + 0.2 * y + 0.1 * z, 0.1 * x + 0.9 * y + 0.3 * z,
                                   0.2 * x - 0.1 * y + 1.1 * z};
    });
    // The metric terms were computed for the unsheared box and must follow the moved coordinates
    // before the operator is applied.
    b.coef.recompute_metrics();
    b.coef.ifh2 = false;
    std::unique_ptr<ax_t> ax;
    ax_helm_factory(ax, true);
    const auto& x = b.ch.dof.x;
    const auto& y = b.ch.dof.y;
    vec au(b.n), av(b.n), aw(b.n);
    // Scale of a generic response, for the tolerances.
    const vec f = b.random(3), g = b.random(4), h = b.random(5);
    ax->compute_vector(au.data(), av.data(), aw.data(), f.data(), g.data(), h.data(), b.coef,
                       b.ch.msh, b.ch.Xh);
    // Taken from a random velocity, because the rigid motions below should give nothing and so
    // cannot set their own tolerance.
    const double scale = std::max({max_abs(au), max_abs(av), max_abs(aw)});
    // Rigid rotation about z and a translation: no stress.
    vec ru(b.n), rv(b.n), zero(b.n, 0.0);
    for (int32_t q = 0; q < b.n; ++q) {
      // u = -y and v = x give derivatives of -1 and 1 that cancel in the shear stress, and the
      // diagonal terms are zero.
      ru[q] = -y[q];
      rv[q] = x[q];
    }
    ax->compute_vector(au.data(), av.data(), aw.data(), ru.data(), rv.data(), zero.data(),
                       b.coef, b.ch.msh, b.ch.Xh);
    EXPECT_LE(std::max({max_abs(au), max_abs(av), max_abs(aw)}), 1e-12 * scale);
    const vec c1(b.n, 0.4), c2(b.n, -1.1), c3(b.n, 2.0);
    ax->compute_vector(au.data(), av.data(), aw.data(), c1.data(), c2.data(), c3.data(),
                       b.coef, b.ch.msh, b.ch.Xh);
    EXPECT_LE(std::max({max_abs(au), max_abs(av), max_abs(aw)}), 1e-12 * scale);
    // u alone drives v and w through the shear stresses.
    vec uq(b.n);
    // u = x * y + z varies in y and in z, so the xy and xz stresses are both non-zero and reach
    // the v and w results.
    for (int32_t q = 0; q < b.n; ++q) uq[q] = x[q] * y[q] + b.ch.dof.z[q];
    ax->compute_vector(au.data(), av.data(), aw.data(), uq.data(), zero.data(), zero.data(),
                       b.coef, b.ch.msh, b.ch.Xh);
    // The bound lies far above the 1e-12 allowed for rounding, so it can be met only by real
    // coupling.
    EXPECT_GT(max_abs(av), 1e-3 * scale);
    EXPECT_GT(max_abs(aw), 1e-3 * scale);
    // Symmetric as well: <g, A f> = <f, A g> over the three components.
    vec bu(b.n), bv(b.n), bw(b.n);
    // au, av and aw were overwritten by the calls in between, so the response to (f, g, h) is
    // computed again.
    ax->compute_vector(au.data(), av.data(), aw.data(), f.data(), g.data(), h.data(), b.coef,
                       b.ch.msh, b.ch.Xh);
    // The second field of the symmetry check is put together from the rotation, the coupled field
    // and a constant, so that its three components differ.
    ax->compute_vector(bu.data(), bv.data(), bw.data(), ru.data(), uq.data(), c1.data(),
                       b.coef, b.ch.msh, b.ch.Xh);
    const double l = dot(ru, au) + dot(uq, av) + dot(c1, aw);
    const double r = dot(f, bu) + dot(g, bv) + dot(h, bw);
    // The floor of 1 keeps the tolerance usable if the two products come out small.
    EXPECT_NEAR(l, r, 1e-11 * std::max(std::abs(l), 1.0));
  }
}
