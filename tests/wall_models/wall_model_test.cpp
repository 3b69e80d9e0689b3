// Wall models: sampling points and heights, the shared registry fields, the factory, the
// wall-model condition and the three smooth- and rough-wall laws against their known solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bc/wall_model_bc.hpp"
#include "common/time_state.hpp"
#include "common/utils.hpp"
#include "sem/coef.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "wall_models/bcknd/cpu/cai_sagaut_model_ii_cpu.hpp"
#include "wall_models/bcknd/cpu/rough_log_law_cpu.hpp"
#include "wall_models/bcknd/cpu/spalding_cpu.hpp"
#include "wall_models/cai_sagaut_model_ii.hpp"
#include "wall_models/most.hpp"
#include "wall_models/richardson.hpp"
#include "wall_models/rough_log_law.hpp"
#include "wall_models/spalding.hpp"
#include "wall_models/wall_model_fctry.hpp"
#include "wall_box.hpp"

using namespace vork;
using test::wall_box;

namespace {

// The entry carries no "scheme_name". wall_box::condition adds it, while tests that call
// partial_init directly must set it themselves. Tests that call init directly pass h_index a
// second time as an argument.
json_file spalding_entry(int32_t h_index = 2) {
  json_file j = json_file::parse(R"({"model": "spalding", "kappa": 0.41, "B": 5.2})");
  j["h_index"] = h_index;
  return j;
}

// The full text of the fatal error `f` raises ("" when none).
template <class F>
std::string fatal_text(F&& f) {
  // Exceptions of other types are not caught here, so they still fail the calling test instead of
  // passing for an empty text.
  try {
    f();
  } catch (const fatal_error& e) {
    return e.text();
  }
  return "";
}

// Spalding's law: y+ of a given u+.
double spalding_yplus(double up, double kappa, double B) {
  // The bracket is the exponential series from the fourth power on, so the law starts out as y+ =
  // u+. With kappa 0.41, B 5.2 and u+ = 1 the added term is about 0.00015, giving y+ = 1.00015;
  // far out the exponential dominates and the curve becomes the log law.
  const double ku = kappa * up;
  return up + std::exp(-kappa * B) * (std::exp(ku) - 1 - ku - ku * ku / 2 - ku * ku * ku / 6);
}

// u+ of a given y+ on Spalding's law, by bisection (y+ grows with u+).
double spalding_uplus(double yp, double kappa, double B) {
  // The root must lie between 0 and 100. With kappa 0.41 and B 5.2, u+ = 100 corresponds to a y+
  // above 1e16, far beyond the largest y+ of 1e5 used below. A larger y+ would silently return
  // 100.
  double lo = 0.0, hi = 100.0;
  for (int i = 0; i < 200; ++i) {
    // The conditional below selects which bound is overwritten: a midpoint whose y+ is too small
    // becomes the new lower bound, otherwise the upper one. 200 halvings go past the resolution of
    // a double, so no stopping test is needed.
    const double mid = 0.5 * (lo + hi);
    (spalding_yplus(mid, kappa, B) < yp ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// One wall point on a y- wall (outward normal (0, -1, 0)) sampling the velocity (u, v, w).
struct one_point {
  double u[1], v[1], w[1];
  int32_t idx[1] = {0};
  double nx[1] = {0.0}, ny[1] = {-1.0}, nz[1] = {0.0};
  // The stress lives in the object because the Spalding kernel both reads it, as the previous
  // step's stress, and overwrites it. A test can therefore plant a starting value here before the
  // call.
  double tau[3] = {0.0, 0.0, 0.0};
  one_point(double a, double b, double c) : u{a}, v{b}, w{c} {}
  // The returned sample points into this object, so the object has to outlive the kernel call. One
  // zero index array serves for all four index arguments, since the velocity arrays hold a single
  // value.
  wall_sample_t sample() const { return {u, v, w, idx, idx, idx, idx, nx, ny, nz, 1}; }
  double mag() const { return std::sqrt(tau[0] * tau[0] + tau[1] * tau[1] + tau[2] * tau[2]); }
};

// Returns the address of the caller's own object so that it can be written inline as the time
// argument; that object must stay alive during the call.
const time_state_t* step(time_state_t& t, int32_t tstep) {
  t.tstep = tstep;
  t.t = 0.1 * tstep;
  return &t;
}

}  // namespace

// ---- Base: sampling points, heights, registry fields ----------------------------------------

TEST(WallModelBase, SamplingPointPerFacetAndHeightOnAnAlignedGrid) {
  const int32_t lx = 8;
  wall_box b(1, 1, 1, lx);
  const dofmap_t& d = b.box.ch.dof;
  // One wall point in the middle of each facet of the one element.
  struct row {
    int32_t facet;
    std::array<int32_t, 3> wall, sample;
  };
  // With h_index 2 the sample lies two grid indices inward from the wall, along the facet's own
  // direction: on facet 0 index 0 becomes 2, on facet 1 index 7 becomes 5. The other two indices
  // stay as they are.
  const std::vector<row> rows = {
      {0, {0, 3, 4}, {2, 3, 4}}, {1, {7, 3, 4}, {5, 3, 4}}, {2, {3, 0, 4}, {3, 2, 4}},
      {3, {3, 7, 4}, {3, 5, 4}}, {4, {3, 4, 0}, {3, 4, 2}}, {5, {3, 4, 7}, {3, 4, 5}}};
  // Slot 0 of both lists holds the number of entries and the entries follow, so wall node i of the
  // model belongs to msk[i + 1] and facet[i + 1].
  std::vector<int32_t> msk = {6}, facet = {6};
  for (const row& r : rows) {
    msk.push_back(linear_index(r.wall[0], r.wall[1], r.wall[2], 0, lx, lx, lx));
    facet.push_back(r.facet);
  }
  spalding_t m;
  json_file j = spalding_entry(2);
  // The trailing blanks in the scheme name are deliberate input: the model has to store the name
  // trimmed.
  m.init("fluid  ", b.box.coef, msk, facet, 2, j);
  EXPECT_EQ(m.scheme_name, "fluid");
  EXPECT_EQ(m.n_nodes, 6);
  const field_t& sh = vork_registry.get_field_by_name("sampling_height");
  for (int32_t i = 0; i < 6; ++i) {
    const row& r = rows[i];
    SCOPED_TRACE(r.facet);
    EXPECT_EQ((std::array<int32_t, 3>{m.ind_r[i], m.ind_s[i], m.ind_t[i]}), r.sample);
    EXPECT_EQ(m.ind_e[i], 0);
    const int32_t p = msk[i + 1];
    const int32_t q = linear_index(r.sample[0], r.sample[1], r.sample[2], 0, lx, lx, lx);
    // The element is axis-aligned, so two of the three differences vanish and the sum of absolute
    // values equals the distance.
    const double dist = std::abs(d.x[q] - d.x[p]) + std::abs(d.y[q] - d.y[p]) +
                        std::abs(d.z[q] - d.z[p]);
    EXPECT_NEAR(m.h.x()[i], dist, 1e-14);
    EXPECT_GT(m.h.x()[i], 0.0);
    EXPECT_EQ(sh.x()[p], m.h.x()[i]);
  }
  // Counting the nonzero entries shows that the shared field was written at the six wall points
  // and nowhere else.
  int32_t nonzero = 0;
  for (int32_t p = 0; p < b.n(); ++p) nonzero += sh.x()[p] != 0.0;
  EXPECT_EQ(nonzero, 6);
  // The stress starts at zero, so the magnitude field does too.
  vork_registry.get_field_by_name("tau").x()[msk[1]] = 7.0;
  // The 7.0 planted above must be replaced by the magnitude of the still zero stress, which shows
  // that the field is recomputed at wall points and not accumulated.
  m.compute_mag_field();
  EXPECT_EQ(vork_registry.get_field_by_name("tau").x()[msk[1]], 0.0);
  EXPECT_TRUE(std::filesystem::exists("sampling_height0.f00000"));
  EXPECT_TRUE(std::filesystem::exists("sampling_height0.nek5000"));
}

TEST(WallModelBase, ShearedGridLogsMisalignmentAtLevelTenAndGoesOn) {
  // x moves with y: the s grid lines leave the y walls obliquely, h = dist / sqrt(1 + 0.36).
  for (const double shear : {0.0, 0.6}) {
    SCOPED_TRACE(shear);
    wall_box b(2, 1, 1, 4, [&](double x, double y, double z) {
      return std::array<double, 3>{x + shear * y, y, z};
    });
    test::scoped_env env;
    // The level has to be in the environment before the condition is built, because the
    // misalignment message comes out during set-up.
    env.clear_log_variables().set("VORK_LOG_LEVEL", "10");
    test::log_capture log;
    auto bc = b.condition(spalding_entry(1), {3});
    const std::string text = log.finish();
    const wall_model_t& m = *bc->wall_model;
    ASSERT_EQ(m.n_nodes, 2 * 16);
    const dofmap_t& d = b.box.ch.dof;
    for (int32_t i = 0; i < m.n_nodes; ++i) {
      const int32_t p = (*m.msk)[i + 1];
      const int32_t q = linear_index(m.ind_r[i], m.ind_s[i], m.ind_t[i], m.ind_e[i], 4, 4, 4);
      // The height is the wall-normal part of the offset, not its length. With 4 points the first
      // spacing is about 0.2764; under shear 0.6 the offset is (0.1658, 0.2764), of length 0.3223,
      // and the height remains 0.2764.
      EXPECT_NEAR(m.h.x()[i], d.y[q] - d.y[p], 1e-14);
    }
    const bool logged = text.find("Significant misalignment between wall normal and") !=
                        std::string::npos;
    EXPECT_EQ(logged, shear != 0.0);
    if (shear != 0.0) {
      EXPECT_NE(text.find("sampling point direction at wall node  0.0000000E+00  "
                          "0.0000000E+00  0.0000000E+00"),
                std::string::npos)
          << text;
    }
  }
}

TEST(WallModelBase, HIndexOutsideTheElementOrAFlatMeshStopsAtSetUp) {
  wall_box b(1, 1, 1, 4);
  // Both lists have count zero, so the range check must stop set-up even where there is no wall
  // point to sample.
  std::vector<int32_t> msk = {0}, facet = {0};
  // Elements of 4 points have indices 0 to 3. A step of 0 would sample the wall itself, 4 would
  // leave the element on the far side, and -1 would leave it through the wall.
  for (const int32_t h_index : {0, 4, -1}) {
    SCOPED_TRACE(h_index);
    const std::string msg = "Wall model h_index " + std::to_string(h_index) + " must be in 1 to 3";
    spalding_t m;
    json_file j = spalding_entry(h_index);
    EXPECT_FATAL(m.init("fluid", b.box.coef, msk, facet, h_index, j), msg);
    // init receives the scheme name as an argument, while partial_init gets it from the entry.
    j["scheme_name"] = "fluid";
    EXPECT_FATAL(m.partial_init(b.box.coef, j), msg);
  }
  test::bc_box flat;
  flat.build(2, 2, 0, 4);
  spalding_t m;
  json_file j = spalding_entry(1);
  EXPECT_FATAL(m.init("fluid", flat.coef, msk, facet, 1, j),
               "Wall models need a three-dimensional mesh");
}

TEST(WallModelBase, TwoConditionsShareTauAndSamplingHeightEachAtItsOwnPoints) {
  wall_box b(2, 2, 2, 4);
  b.set(*b.u, [](double, double y, double) { return 1.0 + y; });
  b.set(*b.mu, [](double, double, double) { return 1e-3; });
  b.set(*b.rho, [](double, double, double) { return 1.0; });
  // Both conditions are set up before either is applied, on the same registry. The checks below
  // would fail if the second set-up cleared or replaced the values the first one had stored.
  auto lower = b.condition(spalding_entry(1), {3});
  auto upper = b.condition(spalding_entry(2), {4});
  time_state_t t;
  const int32_t n = b.n();
  std::vector<double> x(n), y(n), z(n);
  // The last argument false selects the weak form, which evaluates the model and fills the stress;
  // the strong form leaves the stress alone.
  lower->apply_vector(x.data(), y.data(), z.data(), n, step(t, 1), false);
  upper->apply_vector(x.data(), y.data(), z.data(), n, step(t, 1), false);
  const field_t& sh = vork_registry.get_field_by_name("sampling_height");
  const field_t& tau = vork_registry.get_field_by_name("tau");
  // Records which condition owns a point: 1 lower, 2 upper, 0 neither. The final loop uses it to
  // demand exact zeros away from both walls.
  std::vector<int32_t> owner(n, 0);
  for (auto* bc : {lower.get(), upper.get()}) {
    const wall_model_t& m = *bc->wall_model;
    for (int32_t i = 0; i < m.n_nodes; ++i) {
      const int32_t p = (*m.msk)[i + 1];
      owner[p] = bc == lower.get() ? 1 : 2;
      EXPECT_EQ(sh.x()[p], m.h.x()[i]);
      EXPECT_GT(tau.x()[p], 0.0);
      // The shared field holds the magnitude of the three stress components, checked here to
      // within a few units in the last place.
      EXPECT_DOUBLE_EQ(tau.x()[p], std::hypot(m.tau_x.x()[i], m.tau_y.x()[i], m.tau_z.x()[i]));
    }
  }
  // The upper wall samples one grid layer further in.
  EXPECT_GT(upper->wall_model->h.x()[0], lower->wall_model->h.x()[0]);
  for (int32_t p = 0; p < n; ++p) {
    if (owner[p] == 0) {
      EXPECT_EQ(sh.x()[p], 0.0);
      EXPECT_EQ(tau.x()[p], 0.0);
    }
  }
}

// ---- Factory ---------------------------------------------------------------------------------

TEST(WallModelFactory, BuiltInNamesSelectTheirTypesAndUnknownNamesListThem) {
  std::unique_ptr<wall_model_t> m;
  // The trailing blank must be ignored when the name is matched. Case does matter, as the refused
  // "Spalding" further down shows.
  wall_model_allocator(m, "spalding ");
  EXPECT_NE(dynamic_cast<spalding_t*>(m.get()), nullptr);
  wall_model_allocator(m, "cai_sagaut_model_ii");
  EXPECT_NE(dynamic_cast<cai_sagaut_model_ii_t*>(m.get()), nullptr);
  wall_model_allocator(m, "rough_log_law");
  EXPECT_NE(dynamic_cast<rough_log_law_t*>(m.get()), nullptr);
  wall_model_allocator(m, "most");
  EXPECT_NE(dynamic_cast<most_t*>(m.get()), nullptr);
  wall_model_allocator(m, "richardson ");
  EXPECT_NE(dynamic_cast<richardson_t*>(m.get()), nullptr);
  const std::string text = fatal_text([&] { wall_model_allocator(m, "Spalding"); });
  EXPECT_NE(text.find("*** ERROR WHEN SELECTING TYPE ***"), std::string::npos) << text;
  EXPECT_NE(text.find("Type Spalding does not exist for wall model"), std::string::npos) << text;
  EXPECT_NE(text.find("Valid types are:"), std::string::npos);
  // Every search starts where the previous name was found, so the loop checks the order of the
  // list in the message as well as its content.
  std::size_t at = text.find("Valid types are:");
  for (const std::string_view name : wallm_known_types) {
    const std::size_t next = text.find("    " + std::string(name), at);
    EXPECT_NE(next, std::string::npos) << name;
    at = next;
  }
}

namespace {
// Adds nothing to its base; it exists to have a dynamic type of its own, by which dynamic_cast can
// tell that the registered allocator ran and not the built-in one.
struct user_model_t : spalding_t {};
}  // namespace

TEST(WallModelFactory, UserTypesRegisterOnceUnderNewNamesOfAtMostTwentyCharacters) {
  auto alloc = [](std::unique_ptr<wall_model_t>& m) { m = std::make_unique<user_model_t>(); };
  const std::string builtin = fatal_text([&] { register_wall_model("spalding", alloc); });
  EXPECT_NE(builtin.find("*** ERROR WHEN REGISTERING TYPE ***"), std::string::npos);
  EXPECT_NE(builtin.find("Please rename your custom type."), std::string::npos) << builtin;
  // The size is compared with its value before the registration, so the test does not depend on
  // what was registered earlier in the same process.
  const int32_t before = wall_model_registry_size();
  register_wall_model("my_wall_law", alloc);
  EXPECT_EQ(wall_model_registry_size(), before + 1);
  // Names are compared without trailing blanks, so this padded spelling counts as a duplicate. A
  // clash between two custom names has its own message, different from a clash with a built-in
  // one.
  const std::string again = fatal_text([&] { register_wall_model("my_wall_law  ", alloc); });
  EXPECT_NE(again.find("The already existing type is also custom. Make all custom type names "
                       "unique!"),
            std::string::npos)
      << again;
  // The name has 21 characters, one more than the limit.
  EXPECT_FATAL(register_wall_model("a_name_of_twenty_one_", alloc),
               "Wall model type name a_name_of_twenty_one_ is longer than 20 characters");
  // Neither the duplicate nor the overlong name may leave an entry behind.
  EXPECT_EQ(wall_model_registry_size(), before + 1);
  std::unique_ptr<wall_model_t> m;
  wall_model_allocator(m, "my_wall_law");
  EXPECT_NE(dynamic_cast<user_model_t*>(m.get()), nullptr);
  // Registering an allocator that creates nothing is accepted; the error comes when it is used.
  // The pointer still holds the model made just before, and that leftover must not be taken for a
  // new one.
  register_wall_model("my_empty_law", [](std::unique_ptr<wall_model_t>&) {});
  EXPECT_FATAL(wall_model_allocator(m, "my_empty_law"),
               "Wall model allocator of type my_empty_law created no model");
}

TEST(WallModelFactory, FactoryReadsALiteralHIndexTheBaseAlsoAConstantName) {
  wall_box b(1, 1, 1, 4);
  // The constant registry is shared by the whole process. It is emptied here and again at the end,
  // so the name added below neither meets an old entry nor reaches later tests.
  vork_const_registry.free();
  vork_const_registry.init();
  vork_const_registry.add_integer_scalar(2, "wall_layers");
  std::vector<int32_t> msk = {1, linear_index(1, 0, 1, 0, 4, 4, 4)}, facet = {1, 2};
  std::unique_ptr<wall_model_t> m;
  json_file j = spalding_entry(2);
  wall_model_factory(m, "fluid", b.box.coef, msk, facet, j);
  ASSERT_NE(dynamic_cast<spalding_t*>(m.get()), nullptr);
  EXPECT_EQ(m->h_index, 2);
  // The wall point has index 0 in the second direction on facet 2, so h_index 2 gives sampling
  // index 0 + 2 = 2.
  EXPECT_EQ(m->ind_s[0], 2);
  j["h_index"] = "wall_layers";
  EXPECT_FATAL(wall_model_factory(m, "fluid", b.box.coef, msk, facet, j),
               "Parameter h_index is not an integer");
  j["scheme_name"] = "fluid";
  spalding_t s;
  {
    test::log_capture quiet;
    // Here the name "wall_layers" is looked up among the registered constants and yields 2, where
    // the factory above refuses anything but an integer in the entry.
    s.partial_init(b.box.coef, j);
  }
  EXPECT_EQ(s.h_index, 2);
  vork_const_registry.free();
  vork_const_registry.init();
}

// ---- The wall-model condition ----------------------------------------------------------------

TEST(WallModelBc, StrongZeroesTheNormalComponentWeakAddsTheModelStressTimesArea) {
  wall_box b(2, 2, 2, 4);
  b.set(*b.u, [](double, double y, double) { return 1.0 + y; });
  b.set(*b.w, [](double, double y, double) { return 0.5 * y; });
  b.set(*b.mu, [](double, double, double) { return 1e-3; });
  b.set(*b.rho, [](double, double, double) { return 1.2; });
  auto bc = b.condition(spalding_entry(1), {3});
  const int32_t n = b.n();
  time_state_t t;
  // Strong: y zeroed at the wall points only, x and z kept; the stored stress untouched.
  std::vector<double> x(n, 3.0), y(n, 3.0), z(n, 3.0);
  // An implausible value serves as a marker: if the strong form ran the model, the 9.0 would be
  // overwritten.
  bc->wall_model->tau_x.x()[0] = 9.0;
  bc->apply_vector(x.data(), y.data(), z.data(), n, step(t, 1));
  EXPECT_EQ(bc->wall_model->tau_x.x()[0], 9.0);
  std::vector<bool> wall(n, false);
  for (int32_t m = 1; m <= bc->msk[0]; ++m) wall[bc->msk[m]] = true;
  for (int32_t p = 0; p < n; ++p) {
    EXPECT_EQ(y[p], wall[p] ? 0.0 : 3.0);
    EXPECT_EQ(x[p], 3.0);
    EXPECT_EQ(z[p], 3.0);
  }
  // Weak: the stress against the tangential flow, times the area weight, per mask entry.
  bc->wall_model->tau_x.x()[0] = 0.0;
  std::vector<double> rx(n, 0.0), ry(n, 0.0), rz(n, 0.0);
  bc->apply_vector(rx.data(), ry.data(), rz.data(), n, step(t, 1), false);
  const wall_model_t& m = *bc->wall_model;
  std::vector<double> ex(n, 0.0), ez(n, 0.0);
  const field_t& tau = vork_registry.get_field_by_name("tau");
  for (int32_t i = 0; i < m.n_nodes; ++i) {
    const int32_t p = bc->msk[i + 1];
    const auto [ii, jj, kk, e] = nonlinear_index(p, 4, 4, 4);
    const double area = b.box.coef.get_area(ii, jj, kk, e, bc->facet[i + 1]);
    EXPECT_LT(m.tau_x.x()[i], 0.0);
    EXPECT_LT(m.tau_z.x()[i], 0.0);
    // The flow has no wall-normal velocity and the wall normal is along y, so this component is
    // exactly zero and the comparison needs no tolerance.
    EXPECT_EQ(m.tau_y.x()[i], 0.0);
    // The index expression moves from the wall point to its sample: p - 4 * jj is the point with
    // second index 0, and each step in that direction adds 4. The stress is parallel to the
    // sampled velocity, so the ratio is w/u = 0.5y / (1 + y). At y = 0.2764 this is about 0.108.
    EXPECT_NEAR(m.tau_z.x()[i] / m.tau_x.x()[i], 0.5 * b.box.ch.dof.y[m.ind_s[i] * 4 + p - 4 * jj] /
                                                     (1.0 + b.box.ch.dof.y[m.ind_s[i] * 4 + p - 4 * jj]),
                1e-12);
    ex[p] += m.tau_x.x()[i] * area;
    ez[p] += m.tau_z.x()[i] * area;
    EXPECT_DOUBLE_EQ(tau.x()[p], std::hypot(m.tau_x.x()[i], m.tau_z.x()[i]));
  }
  // The loop runs over the whole field, so it also checks that the weak form adds nothing at
  // points off the wall.
  for (int32_t p = 0; p < n; ++p) {
    EXPECT_NEAR(rx[p], ex[p], 1e-15);
    EXPECT_NEAR(rz[p], ez[p], 1e-15);
    EXPECT_EQ(ry[p], 0.0);
  }
}

TEST(WallModelBc, TimeIsRequiredFacetsOnlyAndNoScalarForm) {
  wall_box b(1, 2, 1, 3);
  b.set(*b.rho, [](double, double, double) { return 1.0; });
  b.set(*b.mu, [](double, double, double) { return 1e-3; });
  auto plain = b.condition(spalding_entry(1), {3});
  auto facets = b.condition(spalding_entry(1), {3}, true);
  // Leaving only_facets unset must mark the same points and facets as setting it to true; an
  // explicit false is refused further down.
  EXPECT_EQ(plain->msk, facets->msk);
  EXPECT_EQ(plain->facet, facets->facet);
  const int32_t n = b.n();
  std::vector<double> x(n), y(n), z(n);
  // Unset, strong and weak are tried in turn. The strong form does not evaluate the model, yet it
  // must refuse a missing time as well.
  for (const std::optional<bool> strong : {std::optional<bool>(), std::optional<bool>(true),
                                           std::optional<bool>(false)}) {
    EXPECT_FATAL(plain->apply_vector(x.data(), y.data(), z.data(), n, nullptr, strong),
                 "wall_model_bc_apply_vector: time is required.");
    EXPECT_FATAL(plain->apply_vector_dev(nullptr, nullptr, nullptr, nullptr, strong),
                 "wall_model_bc_apply_vector_dev: time is required.");
  }
  EXPECT_FATAL(plain->apply_scalar(x.data(), n, nullptr),
               "The wall model bc is not applicable to scalar fields.");
  EXPECT_FATAL(plain->apply_scalar_dev(nullptr), "The wall model bc is not applicable to scalar fields.");
  wall_model_bc_t bad;
  json_file j = spalding_entry(1);
  j["scheme_name"] = "fluid";
  bad.init(b.box.coef, j);
  EXPECT_FATAL(bad.finalize(false), "For wall_model_bc_t, only_facets has to be true.");
  // A condition whose model was never allocated frees only its traction parts.
  wall_model_bc_t empty;
  empty.free();
  EXPECT_EQ(empty.wall_model, nullptr);
}

// ---- Spalding --------------------------------------------------------------------------------

TEST(Spalding, NewtonRecoversTheFrictionVelocityOfAFlowOnTheLaw) {
  // guess 0: the viscous-sublayer guess of the first step; otherwise a fraction of u_tau, as
  // the previous stress gives it in later steps (far up the log layer the viscous guess
  // overflows the exponential).
  struct row {
    double utau, h, nu, guess;
  };
  const double kappa = 0.41, B = 5.2;
  for (const row& r : std::vector<row>{{0.05, 0.01, 1e-5, 0.0},
                                       {1.0, 0.1, 1e-3, 0.0},
                                       {0.01, 0.001, 1e-4, 0.0},
                                       {0.05, 0.1, 1e-5, 0.8},
                                       {0.2, 0.5, 1e-6, 1.1}}) {
    // The trace shows the y+ of the row: 50, 100, 0.1, 500 and 1e5, from the viscous sublayer to
    // far up the log layer.
    SCOPED_TRACE(r.utau * r.h / r.nu);
    // The velocity is built backwards from a chosen friction velocity through the law, so the
    // solver's answer is known in advance.
    const double up = spalding_uplus(r.utau * r.h / r.nu, kappa, B);
    const double U = up * r.utau;
    // The viscous guess follows from U = u_tau^2 h / nu. In the last row U is about 6.66, so this
    // guess would give u+ = sqrt(U h / nu), about 1820, and an exponent near 750, beyond the
    // roughly 709 a double can take. That row therefore starts from 1.1 times the known answer.
    const double guess = r.guess == 0.0 ? std::sqrt(U * r.nu / r.h) : r.guess * r.utau;
    int32_t k = 0;
    const double got = solve_cpu(U, r.h, guess, r.nu, kappa, B, &k);
    // The tolerance is relative, one part in a thousand, written as a single-precision constant
    // widened to double.
    EXPECT_NEAR(got, r.utau, double(0.001f) * r.utau);
    EXPECT_LT(k, 100);
    // Through the kernel: the stress is rho u_tau^2 against the flow.
    one_point pt(U, 0.0, 0.0);
    const double nu[1] = {r.nu}, rho[1] = {1.3}, h[1] = {r.h};
    // Stored so that the root of the previous stress is the guess. The kernel then starts where
    // the direct call did: from this value at step 2, or from the viscous estimate at step 1.
    pt.tau[0] = -guess * guess;
    spalding_compute_cpu(pt.sample(), nu, rho, h, &pt.tau[0], &pt.tau[1], &pt.tau[2], 1, kappa,
                         B, r.guess == 0.0 ? 1 : 2);
    EXPECT_NEAR(pt.tau[0], -1.3 * got * got, 1e-12 * got * got);
  }
}

TEST(Spalding, GuessFromTheViscousLayerAtStepOneOrAfterZeroStressThenFromThePreviousStress) {
  const double kappa = 0.41, B = 5.2, nu[1] = {1e-5}, rho[1] = {1.0}, h[1] = {0.01};
  // The start value is U nu / h = 1 * 1e-5 / 0.01 = 1e-3 under the root. The kernel must begin
  // from the same number and repeat the same iteration, which is why the results below are
  // compared exactly.
  const double from_viscous = solve_cpu(1.0, 0.01, std::sqrt(1e-3), 1e-5, kappa, B);
  for (const int32_t tstep : {1, 2, 7}) {
    SCOPED_TRACE(tstep);
    one_point pt(1.0, 0.0, 0.0);  // stress zero as after set-up
    spalding_compute_cpu(pt.sample(), nu, rho, h, &pt.tau[0], &pt.tau[1], &pt.tau[2], 1, kappa, B, tstep);
    EXPECT_EQ(pt.tau[0], -from_viscous * from_viscous);
    EXPECT_TRUE(std::isfinite(pt.tau[0]));
  }
  one_point pt(1.0, 0.0, 0.0);
  // A previous stress of magnitude 0.04 gives a starting friction velocity of 0.2 at step 2.
  pt.tau[0] = -0.04;
  spalding_compute_cpu(pt.sample(), nu, rho, h, &pt.tau[0], &pt.tau[1], &pt.tau[2], 1, kappa, B, 2);
  const double from_previous = solve_cpu(1.0, 0.01, std::sqrt(0.04), 1e-5, kappa, B);
  EXPECT_EQ(pt.tau[0], -from_previous * from_previous);
  // A still sampling point: zero stress, no division by zero.
  one_point still(0.0, 0.3, 0.0);
  // The point moves only along the wall normal, so its tangential speed is zero. The planted 1.0
  // has to be overwritten with zero, not left standing.
  still.tau[0] = 1.0;
  spalding_compute_cpu(still.sample(), nu, rho, h, &still.tau[0], &still.tau[1], &still.tau[2], 1, kappa, B, 1);
  EXPECT_EQ(still.mag(), 0.0);
}

TEST(Spalding, WallNormalVelocityDoesNotEnterTheStress) {
  const double nu[1] = {1e-4}, rho[1] = {1.0}, h[1] = {0.05};
  one_point base(0.8, 0.0, 0.3);
  spalding_compute_cpu(base.sample(), nu, rho, h, &base.tau[0], &base.tau[1], &base.tau[2], 1, 0.41, 5.2, 1);
  for (const double c : {-2.0, 0.5, 10.0}) {
    // The normal is (0, -1, 0), so c is purely wall-normal and must drop out before the speed is
    // formed. The tangential speed stays sqrt(0.8^2 + 0.3^2) for any c.
    one_point pt(0.8, c, 0.3);
    spalding_compute_cpu(pt.sample(), nu, rho, h, &pt.tau[0], &pt.tau[1], &pt.tau[2], 1, 0.41, 5.2, 1);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(pt.tau[d], base.tau[d], 1e-15);
  }
  EXPECT_NEAR(base.tau[2] / base.tau[0], 0.3 / 0.8, 1e-14);
}

TEST(Spalding, PartialInitLogsTheModelAndConstantsInitDoesNot) {
  wall_box b(1, 1, 1, 3);
  // Without wall points init has no heights to compute, which is enough to compare the log output
  // of the two set-up paths.
  std::vector<int32_t> msk = {0}, facet = {0};
  test::scoped_env env;
  env.clear_log_variables();
  std::string via_partial, via_init;
  {
    test::log_capture log;
    spalding_t m;
    json_file j = spalding_entry(1);
    j["scheme_name"] = "fluid";
    m.partial_init(b.box.coef, j);
    via_partial = log.finish();
  }
  {
    test::log_capture log;
    spalding_t m;
    json_file j = spalding_entry(1);
    m.init("fluid", b.box.coef, msk, facet, 1, j);
    via_init = log.finish();
  }
  for (const char* line : {"Wall model", "Model : Spalding", "kappa :   0.4100000E+00",
                           "B :   0.5200000E+01"}) {
    EXPECT_NE(via_partial.find(line), std::string::npos) << line << "\n" << via_partial;
    EXPECT_EQ(via_init.find(line), std::string::npos) << line;
  }
}

// ---- Cai-Sagaut ------------------------------------------------------------------------------

TEST(CaiSagaut, ViscousAndLogLimitsStillPointAndNoMemory) {
  const double kappa = 0.41, B = 5.2, p = 1.138, s = 217.8, rho[1] = {1.0};
  struct row {
    double U, h, nu;
  };
  // Small Re_h: the viscous sublayer, u_tau = sqrt(U nu / h).
  for (const row& r : std::vector<row>{{1e-3, 0.01, 1e-3}, {0.01, 0.001, 1e-3}}) {
    one_point pt(r.U, 0.0, 0.0);
    const double nu[1] = {r.nu}, h[1] = {r.h};
    cai_sagaut_model_ii_compute_cpu(pt.sample(), nu, rho, h, &pt.tau[0], &pt.tau[1], &pt.tau[2], 1, kappa, B, p, s);
    // Both rows have Re_h = U h / nu = 0.01. The expected friction velocities are sqrt(1e-3 * 1e-3
    // / 0.01) = 0.01 and sqrt(0.01 * 1e-3 / 0.001) = 0.1.
    EXPECT_NEAR(std::sqrt(pt.mag()), std::sqrt(r.U * r.nu / r.h), 1e-3 * std::sqrt(r.U * r.nu / r.h));
  }
  // Large Re_h: the log law u+ = ln(y+)/kappa + B with y+ = Re_h / u+.
  for (const row& r : std::vector<row>{{10.0, 0.1, 1e-6}, {1.0, 1.0, 1e-5}}) {
    one_point pt(r.U, 0.0, 0.0);
    const double nu[1] = {r.nu}, h[1] = {r.h};
    cai_sagaut_model_ii_compute_cpu(pt.sample(), nu, rho, h, &pt.tau[0], &pt.tau[1], &pt.tau[2], 1, kappa, B, p, s);
    const double utau = std::sqrt(pt.mag());
    const double up = r.U / utau, yp = utau * r.h / r.nu;
    // The law is checked with the friction velocity the model returned, inserted on both sides, so
    // no iteration is needed here. The rows have Re_h of 1e6 and 1e5.
    EXPECT_NEAR(up, std::log(yp) / kappa + B, 1e-4 * up);
    EXPECT_LT(pt.tau[0], 0.0);
  }
  // The tangential speed is tiny but not zero. The viscous formula would still give a stress near
  // 1e-21, so an exact zero shows that such speeds are cut off and treated as still.
  one_point still(1e-17, 5.0, 0.0);
  const double nu[1] = {1e-5}, h[1] = {0.1};
  cai_sagaut_model_ii_compute_cpu(still.sample(), nu, rho, h, &still.tau[0], &still.tau[1], &still.tau[2], 1, kappa, B, p, s);
  EXPECT_EQ(still.mag(), 0.0);
}

TEST(CaiSagaut, DefaultsWrittenBackAndTheResultIndependentOfTheStep) {
  wall_box b(1, 2, 1, 4);
  b.set(*b.u, [](double, double y, double) { return 2.0 * y; });
  b.set(*b.mu, [](double, double, double) { return 1e-4; });
  b.set(*b.rho, [](double, double, double) { return 1.0; });
  json_file j = json_file::parse(R"({"model": "cai_sagaut_model_ii", "h_index": 2,
                                     "kappa": 0.41, "B": 5.2})");
  auto bc = b.condition(j, {3});
  auto& m = dynamic_cast<cai_sagaut_model_ii_t&>(*bc->wall_model);
  EXPECT_EQ(m.p, 1.138);
  EXPECT_EQ(m.s, 217.8);
  std::vector<double> first;
  // Going to step 5 and back to 1 without resetting the stress would expose any use of the step
  // number or of the previous result; the values must agree exactly.
  for (const int32_t tstep : {1, 5, 1}) {
    m.compute(0.0, tstep);
    std::vector<double> now(m.tau_x.x(), m.tau_x.x() + m.n_nodes);
    if (first.empty()) first = now;
    EXPECT_EQ(now, first);
  }
  EXPECT_LT(first[0], 0.0);
  // The defaults land in the entry the condition was given.
  json_file j2 = json_file::parse(R"({"kappa": 0.41, "B": 5.2, "h_index": 1, "scheme_name": "fluid"})");
  cai_sagaut_model_ii_t other;
  // wall_box::condition takes its entry by value, so values written back there are not visible in
  // the test's own object. Calling partial_init directly makes them observable.
  other.partial_init(b.box.coef, j2);
  EXPECT_EQ(j2.at("p").get<double>(), 1.138);
  EXPECT_EQ(j2.at("s").get<double>(), 217.8);
}

// ---- Rough-wall log law ----------------------------------------------------------------------

TEST(RoughLogLaw, ClosedFormFrictionVelocityAndZeroStressBelowTheRoughness) {
  const double rho[1] = {1.0};
  struct row {
    double h, z0, U, tau;
  };
  const double utau = 0.4 / std::log(100.0);
  // With B = 0 the friction velocity is kappa U / ln(h / z0). The next two rows have h equal to
  // and below z0, where the logarithm is zero or negative and the stress must be zero instead; the
  // last row has no flow.
  for (const row& r : std::vector<row>{{0.1, 0.001, 1.0, utau * utau},
                                       {0.001, 0.001, 1.0, 0.0},
                                       {0.0005, 0.001, 1.0, 0.0},
                                       {0.1, 0.001, 0.0, 0.0}}) {
    one_point pt(r.U, 0.0, 0.0);
    const double h[1] = {r.h};
    rough_log_law_compute_cpu(pt.sample(), h, &pt.tau[0], &pt.tau[1], &pt.tau[2], 1, 0.4, rho, 0.0, r.z0);
    EXPECT_NEAR(pt.mag(), r.tau, 1e-16);
    EXPECT_TRUE(std::isfinite(pt.tau[0]));
    EXPECT_LE(pt.tau[0], 0.0);
  }
  // Pins the formula to plain numbers: 0.4 / 4.60517 = 0.0868589, and its square is 0.0075445.
  EXPECT_NEAR(utau, 0.0868589, 1e-7);
  EXPECT_NEAR(utau * utau, 0.0075445, 1e-7);
}

TEST(RoughLogLaw, InitChecksHeightThenRoughnessTheConditionOnlyTheRoughness) {
  wall_box b(1, 1, 1, 3);  // h_index 1 on unit elements of 3 points: h = 0.5
  std::vector<int32_t> msk = {1, linear_index(1, 0, 1, 0, 3, 3, 3)}, facet = {1, 2};
  struct row {
    double z0;
    const char* message;
  };
  for (const row& r : std::vector<row>{
           {0.5, "Roughlog WM: Sampling height h must be greater than roughness z0. Increase "
                 "h_index or decrease z0."},
           {0.7, "Roughlog WM: Sampling height h must be greater than roughness z0. Increase "
                 "h_index or decrease z0."},
           // Refused as read, naming the key and the value.
           {0.0, "Roughlog WM: Roughness z0 must be greater than 0. Parameter z0 is 0.0, but "
                 "must be greater than 0"},
           {-0.1, "Roughlog WM: Roughness z0 must be greater than 0. Parameter z0 is -0.1, but "
                  "must be greater than 0"}}) {
    SCOPED_TRACE(r.z0);
    rough_log_law_t m;
    json_file j = json_file::parse(R"({"model": "rough_log_law"})");
    j["z0"] = r.z0;
    // The direct path knows the heights, so it also refuses z0 equal to h: 0.5 against 0.5 fails
    // because the height must be strictly greater.
    EXPECT_FATAL(m.init("fluid", b.box.coef, msk, facet, 1, j), r.message);
    // The condition path: z0 <= 0 stops in finalize (on every rank alike).
    if (r.z0 <= 0.0) {
      // This path reads h_index from the entry, whereas init above got it as an argument.
      j["h_index"] = 1;
      EXPECT_FATAL(b.condition(j, {3}), r.message);
    }
  }
  // Through the condition z0 >= h sets up and gives zero stress; defaults kappa 0.4, B 0.
  b.set(*b.u, [](double, double, double) { return 1.0; });
  b.set(*b.rho, [](double, double, double) { return 1.0; });
  json_file j = json_file::parse(R"({"model": "rough_log_law", "h_index": 1, "z0": 0.5})");
  test::log_capture log;
  auto bc = b.condition(j, {3});
  const std::string text = log.finish();
  auto& m = dynamic_cast<rough_log_law_t&>(*bc->wall_model);
  EXPECT_EQ(m.kappa, 0.4);
  EXPECT_EQ(m.B, 0.0);
  EXPECT_NE(text.find("Model : Rough log law"), std::string::npos);
  EXPECT_NE(text.find("z0 :   0.5000000E+00"), std::string::npos);
  m.compute(0.0, 1);
  for (int32_t i = 0; i < m.n_nodes; ++i) EXPECT_EQ(m.tau_x.x()[i], 0.0);
  // Changing the member directly takes effect at the next compute, with no new set-up. Now ln(0.5
  // / 0.001) = ln 500 = 6.2146, so u_tau is about 0.06436 and the stress about -0.00414.
  m.z0 = 0.001;
  m.compute(0.0, 1);
  EXPECT_NEAR(m.tau_x.x()[0], -std::pow(0.4 / std::log(500.0), 2), 1e-15);
}
