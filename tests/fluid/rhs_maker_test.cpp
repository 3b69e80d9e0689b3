/*
 * Checks the makers that assemble explicit and time-derivative terms into a flow solver's
 * right-hand side, comparing results exactly rather than within a tolerance. The fixture fills
 * fields, lags and weights from a fixed seed, and the reference functions repeat the arithmetic in
 * a set operation order. Data runs as in a time step: the ext maker blends the right-hand side
 * with its lags and shifts them, then the bdf or oifs maker adds its term to that result. Because
 * the makers overwrite their inputs, expected values are worked out or copied before the calls.
 * The makers share the global scratch pool, which must have nothing in use afterwards. The last
 * test covers the factories that fill the owning pointers.
 */
#include "common/rhs_maker.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "field/field.hpp"
#include "field/field_series.hpp"
#include "fluid/bcknd/cpu/rhs_maker_cpu.hpp"
#include "registries/scratch_registry.hpp"
#include "support/alloc_counter.hpp"
#include "support/field_fixture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// Three velocity components with two lags each, explicit-term lags, mass matrices and
// right-hand sides on a two-element mesh (lx = 3), filled with random values; the scratch
// pool works on the same dofmap.
struct Makers : ::testing::Test {
  mesh_t msh;
  space_t Xh = test::make_space(3, 3, 3);
  // Declared ahead of the fields and series, so it is destroyed after them.
  dofmap_t dm;
  std::array<field_t, 3> cur, out, ab1, ab2;
  std::array<field_series_t, 3> lags;
  std::array<vec, 3> rhs, phi;
  vec B, Blag, Blaglag;
  int32_t n = 0;
  // The seed is fixed and each test gets a new fixture, so a failure repeats with the same
  // numbers.
  std::mt19937 gen{4711};

  // The order matters: the dofmap gives n, which sizes the random vectors, and the fields must
  // exist before their lag series are built and filled.
  void SetUp() override {
    test::make_mesh(msh, 2);
    dm.init(msh, Xh);
    vork_scratch_registry.init(std::nullopt, std::nullopt, &dm);
    n = dm.size();
    for (int c = 0; c < 3; ++c) {
      for (field_t* f : {&cur[c], &out[c], &ab1[c], &ab2[c]}) f->init_external_dof(dm);
      lags[c].init(cur[c], 2);
    }
    randomize();
  }
  // The registry is global while dm belongs to the fixture, so the pool is released here, before
  // the dofmap it was given goes away.
  void TearDown() override { vork_scratch_registry.free(); }

  // Draws n values between -2 and 2, so n must be set first. Signs are mixed even for the mass
  // weights, since the tests check arithmetic and not physics.
  vec random_values() {
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    vec v(n);
    for (double& x : v) x = d(gen);
    return v;
  }
  // Copies without a size check; v must not be longer than the field.
  static void set(field_t& f, const vec& v) { std::copy(v.begin(), v.end(), f.x()); }
  // Redraws all inputs, which also clears NaNs and results left by an earlier case. The out fields
  // are not touched, as the sumab maker writes them.
  void randomize() {
    for (int c = 0; c < 3; ++c) {
      set(cur[c], random_values());
      set(lags[c].lf(0), random_values());
      set(lags[c].lf(1), random_values());
      set(ab1[c], random_values());
      set(ab2[c], random_values());
      rhs[c] = random_values();
      phi[c] = random_values();
    }
    B = random_values();
    Blag = random_values();
    Blaglag = random_values();
  }
  static vec values(const field_t& f) { return test::values(f); }
  static double at(const field_t& f, int i) { return f.x()[i]; }
};

// The makers' formulas written out once more, to hold the library to the last bit.
vec ref_sumab(const field_t& u, const field_series_t& l, const double* c, int nab) {
  vec r(u.size());
  for (int i = 0; i < u.size(); ++i) {
    // Any order other than 3 takes the two-term sum, so order 1 still adds c[1] times the first
    // lag and relies on c[1] being 0 to drop it. The second lag is read at order 3 alone.
    r[i] = nab == 3 ? c[0] * u.x()[i] + c[1] * l.lf(0).x()[i] + c[2] * l.lf(1).x()[i]
                    : c[0] * u.x()[i] + c[1] * l.lf(0).x()[i];
  }
  return r;
}

// The bracketing fixes the rounding: the two lag terms are summed first, then the current term is
// added, and rho multiplies last. With all three inputs 1, c = (2.6, -2.3, 0.7) and rho = 1.21, t
// is -1.6, the sum is 1.0 and the result 1.21, up to rounding.
vec ref_ext(const vec& rhs, const field_t& l1, const field_t& l2, double rho, const double* c) {
  vec r(rhs.size());
  for (size_t i = 0; i < r.size(); ++i) {
    const double t = l2.x()[i] * c[2] + c[1] * l1.x()[i];
    r[i] = rho * (t + c[0] * rhs[i]);
  }
  return r;
}

// c[0] is not used here: c[1] weights the current level, c[2] and c[3] the lags, each level with
// its own mass array. With nbd = 1, rho = 2, dt = 0.5, c[1] = 1, u = 1.5, B = 2 and rhs = 1 the
// result is 4 * 3 + 1 = 13. Terms above the order are skipped rather than multiplied by zero, so
// NaNs there cannot reach the sum.
vec ref_bdf(const vec& rhs, const field_t& u, const field_series_t& l, const vec& B,
            const vec& B1, const vec& B2, double rho, double dt, const double* c, int nbd) {
  vec r(rhs.size());
  for (size_t i = 0; i < r.size(); ++i) {
    double t = (c[1] * u.x()[i]) * B[i];
    if (nbd >= 2) t = t + (c[2] * l.lf(0).x()[i]) * B1[i];
    if (nbd >= 3) t = t + (c[3] * l.lf(1).x()[i]) * B2[i];
    r[i] = (rho / dt) * t + rhs[i];
  }
  return r;
}

// The quotient rho / dt is formed before the product, as in the bdf reference; another grouping
// could change the last bit.
vec ref_oifs(const vec& rhs, const vec& phi, double rho, double dt) {
  vec r(rhs.size());
  for (size_t i = 0; i < r.size(); ++i) r[i] = (rho / dt) * phi[i] + rhs[i];
  return r;
}

}  // namespace

// Runs the makers through the factories and base-class pointers on special coefficients whose
// result can be stated directly. NaN marks data that must not be read: even 0 * NaN is NaN, so a
// stray read shows up in the result.
TEST_F(Makers, DocumentedCases) {
  std::unique_ptr<rhs_maker_sumab_t> sumab;
  std::unique_ptr<rhs_maker_ext_t> ext;
  std::unique_ptr<rhs_maker_bdf_t> bdf;
  std::unique_ptr<rhs_maker_oifs_t> oifs;
  rhs_maker_sumab_fctry(sumab);
  rhs_maker_ext_fctry(ext);
  rhs_maker_bdf_fctry(bdf);
  rhs_maker_oifs_fctry(oifs);
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // sumab, order 1 with (1, 0, 0): the level-n fields, even with a NaN in the older lag.
  {
    const double c[4] = {1.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) lags[k].lf(1) = nan;
    sumab->compute_fluid(out[0], out[1], out[2], cur[0], cur[1], cur[2], lags[0], lags[1],
                         lags[2], c, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(values(out[k]), values(cur[k])) << k;
  }
  // Replaces the NaNs just written into the second lag.
  randomize();

  // ext with (1, 0, 0): rho rhs, and the lags still shift.
  {
    const double c[4] = {1.0, 0.0, 0.0, 0.0};
    const double rho = 1.7;
    // The call overwrites both the right-hand side and the first lag, so both are kept for
    // comparison.
    const std::array<vec, 3> old_rhs = rhs;
    const std::array<vec, 3> old_ab1 = {values(ab1[0]), values(ab1[1]), values(ab1[2])};
    ext->compute_fluid(ab1[0], ab1[1], ab1[2], ab2[0], ab2[1], ab2[2], rhs[0].data(),
                       rhs[1].data(), rhs[2].data(), rho, c, n);
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < n; ++i) EXPECT_EQ(rhs[k][i], rho * old_rhs[k][i]);
      // The shift moves the old first lag into the second and stores the right-hand side as it was
      // before scaling by rho.
      EXPECT_EQ(values(ab2[k]), old_ab1[k]) << k;
      EXPECT_EQ(values(ab1[k]), old_rhs[k]) << k;
    }
    // The scalar call continues from the state the fluid call left: s is already scaled once and
    // ab1[0] holds the earlier right-hand side.
    vec s = rhs[0];
    const vec s_old = s, lag1_old = values(ab1[0]);
    ext->compute_scalar(ab1[0], ab2[0], s.data(), rho, c, n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(s[i], rho * s_old[i]);
    EXPECT_EQ(values(ab2[0]), lag1_old);
    EXPECT_EQ(values(ab1[0]), s_old);
  }
  randomize();

  // bdf order 1: only the current level and mass are read; NaN lags and lagged masses are
  // not.
  {
    // The coefficients above order 1 are NaN too, so reading them would also spoil the result.
    const double c[4] = {1.0, 1.0, nan, nan};
    for (int k = 0; k < 3; ++k) {
      lags[k].lf(0) = nan;
      lags[k].lf(1) = nan;
    }
    std::fill(Blag.begin(), Blag.end(), nan);
    std::fill(Blaglag.begin(), Blaglag.end(), nan);
    const std::array<vec, 3> old_rhs = rhs;
    bdf->compute_fluid(lags[0], lags[1], lags[2], rhs[0].data(), rhs[1].data(), rhs[2].data(),
                       cur[0], cur[1], cur[2], B.data(), Blag.data(), Blaglag.data(), 2.0, 0.5,
                       c, 1, n);
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(std::isfinite(rhs[k][i]));
        EXPECT_EQ(rhs[k][i], (2.0 / 0.5) * ((1.0 * at(cur[k], i)) * B[i]) + old_rhs[k][i]);
      }
    }
    vec s = rhs[0];
    bdf->compute_scalar(lags[0], s.data(), cur[0], B.data(), 2.0, 0.5, c, 1, n);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(std::isfinite(s[i]));
  }
  randomize();

  // Scalar bdf of order 3 weights every level with the current mass matrix.
  {
    // With all levels and masses equal to 1, the weights 3.1 - 1.4 + 0.3 sum to 2, and rho / dt =
    // 130 makes the added term 260. The 1.8 in c[0] does not enter.
    const double c[4] = {1.8, 3.1, -1.4, 0.3};
    vec s = rhs[0];
    const vec want = ref_bdf(rhs[0], cur[0], lags[0], B, B, B, 1.3, 0.01, c, 3);
    bdf->compute_scalar(lags[0], s.data(), cur[0], B.data(), 1.3, 0.01, c, 3, n);
    EXPECT_EQ(s, want);
  }

  // oifs with zero lag sums leaves the right-hand side as it was.
  {
    const vec zero(n, 0.0);
    const std::array<vec, 3> old_rhs = rhs;
    oifs->compute_fluid(zero.data(), zero.data(), zero.data(), rhs[0].data(), rhs[1].data(),
                        rhs[2].data(), 1.0, 0.1, n);
    oifs->compute_scalar(zero.data(), rhs[0].data(), 1.0, 0.1, n);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rhs[k], old_rhs[k]) << k;
  }
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

TEST_F(Makers, RandomDataMatchesTheFormulasBitForBit) {
  rhs_maker_sumab_cpu_t sumab;
  rhs_maker_ext_cpu_t ext;
  rhs_maker_bdf_cpu_t bdf;
  rhs_maker_oifs_cpu_t oifs;
  const double c[4] = {1.83, 2.97, -1.55, 0.31};  // BDF-like
  const double e[4] = {2.6, -2.3, 0.7, 0.0};       // extrapolation-like
  const double rho = 1.21, dt = 0.013;
  for (int order = 1; order <= 3; ++order) {
    randomize();
    const std::array<vec, 3> old_rhs = rhs;
    std::array<vec, 3> want_sumab, want_ext, want_bdf, want_oifs;
    for (int k = 0; k < 3; ++k) {
      want_sumab[k] = ref_sumab(cur[k], lags[k], e, order);
      want_ext[k] = ref_ext(rhs[k], ab1[k], ab2[k], rho, e);
      // Built on want_ext rather than rhs, because the bdf maker below runs on the output of the
      // ext maker.
      want_bdf[k] = ref_bdf(want_ext[k], cur[k], lags[k], B, Blag, Blaglag, rho, dt, c, order);
      want_oifs[k] = ref_oifs(want_ext[k], phi[k], rho, dt);
    }
    sumab.compute_fluid(out[0], out[1], out[2], cur[0], cur[1], cur[2], lags[0], lags[1],
                        lags[2], e, order);
    ext.compute_fluid(ab1[0], ab1[1], ab1[2], ab2[0], ab2[1], ab2[2], rhs[0].data(),
                      rhs[1].data(), rhs[2].data(), rho, e, n);
    // Copied after ext and before bdf, so both time-term makers start from the same extrapolated
    // right-hand side.
    std::array<vec, 3> rhs_oifs = rhs;
    bdf.compute_fluid(lags[0], lags[1], lags[2], rhs[0].data(), rhs[1].data(), rhs[2].data(),
                      cur[0], cur[1], cur[2], B.data(), Blag.data(), Blaglag.data(), rho, dt, c,
                      order, n);
    oifs.compute_fluid(phi[0].data(), phi[1].data(), phi[2].data(), rhs_oifs[0].data(),
                       rhs_oifs[1].data(), rhs_oifs[2].data(), rho, dt, n);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(values(out[k]), want_sumab[k]) << "sumab order " << order << " component " << k;
      EXPECT_EQ(values(ab1[k]), old_rhs[k]) << "ext lag shift";
      EXPECT_EQ(rhs[k], want_bdf[k]) << "ext+bdf order " << order << " component " << k;
      EXPECT_EQ(rhs_oifs[k], want_oifs[k]) << "oifs component " << k;
    }

    // The scalar variants: one component each.
    randomize();
    // One vector passes through ext, bdf and oifs in turn. Each expected value is computed from s
    // just before the call that changes it, and for ext also before the lags shift.
    vec s = rhs[1];
    const vec want_s_ext = ref_ext(s, ab1[1], ab2[1], rho, e);
    ext.compute_scalar(ab1[1], ab2[1], s.data(), rho, e, n);
    EXPECT_EQ(s, want_s_ext) << "scalar ext";
    const vec want_s_bdf = ref_bdf(s, cur[1], lags[1], B, B, B, rho, dt, c, order);
    bdf.compute_scalar(lags[1], s.data(), cur[1], B.data(), rho, dt, c, order, n);
    EXPECT_EQ(s, want_s_bdf) << "scalar bdf order " << order;
    const vec want_s_oifs = ref_oifs(s, phi[1], rho, dt);
    oifs.compute_scalar(phi[1].data(), s.data(), rho, dt, n);
    EXPECT_EQ(s, want_s_oifs) << "scalar oifs";
  }
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

TEST_F(Makers, AllocateNothingAfterTheFirstCall) {
  rhs_maker_ext_cpu_t ext;
  rhs_maker_bdf_cpu_t bdf;
  const double c[4] = {1.5, 2.0, -0.5, 0.0};
  // One coefficient array serves both makers: ext reads it from c[0], bdf at order 2 from c[1].
  // Repeated calls keep changing the data, which is fine as no values are compared here.
  const auto all = [&] {
    ext.compute_fluid(ab1[0], ab1[1], ab1[2], ab2[0], ab2[1], ab2[2], rhs[0].data(),
                      rhs[1].data(), rhs[2].data(), 1.0, c, n);
    ext.compute_scalar(ab1[0], ab2[0], rhs[0].data(), 1.0, c, n);
    bdf.compute_fluid(lags[0], lags[1], lags[2], rhs[0].data(), rhs[1].data(), rhs[2].data(),
                      cur[0], cur[1], cur[2], B.data(), Blag.data(), Blaglag.data(), 1.0, 0.1, c,
                      2, n);
    bdf.compute_scalar(lags[0], rhs[0].data(), cur[0], B.data(), 1.0, 0.1, c, 2, n);
  };
  all();  // the pool makes its work fields here
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
  EXPECT_EQ(test::allocations_in(all), 0);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

namespace {
// A maker of another backend that notes its own release.
struct noted_ext_t final : rhs_maker_ext_t {
  // Not owned; the flag must outlive the maker, whose destructor writes through it.
  bool* released;
  explicit noted_ext_t(bool* r) : released(r) {}
  ~noted_ext_t() override { *released = true; }
  void compute_scalar(field_t&, field_t&, double*, double, const double*, int32_t) const override {}
  void compute_fluid(field_t&, field_t&, field_t&, field_t&, field_t&, field_t&, double*, double*,
                     double*, double, const double*, int32_t) const override {}
};
}  // namespace

// Starts from a slot holding a foreign maker, then from empty slots, then from one already filled.
// The flag shows that the old maker was destroyed, and the casts show that the new one is the CPU
// type.
TEST(RhsMakerFactories, ReleaseTheSlotThenFillItWithTheCpuVariant) {
  bool released = false;
  std::unique_ptr<rhs_maker_ext_t> ext = std::make_unique<noted_ext_t>(&released);
  rhs_maker_ext_fctry(ext);
  EXPECT_TRUE(released);
  EXPECT_NE(dynamic_cast<rhs_maker_ext_cpu_t*>(ext.get()), nullptr);

  std::unique_ptr<rhs_maker_sumab_t> sumab;
  std::unique_ptr<rhs_maker_bdf_t> bdf;
  std::unique_ptr<rhs_maker_oifs_t> oifs;
  rhs_maker_sumab_fctry(sumab);
  rhs_maker_bdf_fctry(bdf);
  rhs_maker_oifs_fctry(oifs);
  EXPECT_NE(dynamic_cast<rhs_maker_sumab_cpu_t*>(sumab.get()), nullptr);
  EXPECT_NE(dynamic_cast<rhs_maker_bdf_cpu_t*>(bdf.get()), nullptr);
  EXPECT_NE(dynamic_cast<rhs_maker_oifs_cpu_t*>(oifs.get()), nullptr);
  rhs_maker_bdf_fctry(bdf);  // a filled slot is refilled
  EXPECT_NE(dynamic_cast<rhs_maker_bdf_cpu_t*>(bdf.get()), nullptr);
}
