/*
 * Checks the LES models one layer at a time: the filter width, the factory's choice by name, the
 * eddy viscosity on flows with a known answer, the component's stage in the loop, and the cost of
 * a call. A test sets velocities by formula on a small box, builds a model from JSON, calls
 * compute and compares nut or delta point by point. Models and tests meet through the global field
 * registry, so two models alive together need different nut fields. The error checks reduce over
 * all ranks, so every rank must make the same builds, computes and comparisons in the same order.
 */
#include "les/les_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/runtime_stats.hpp"
#include "gs/gs_ops.hpp"
#include "fluid/fluid_pnpn.hpp"
#include "les/smagorinsky.hpp"
#include "les/vreman.hpp"
#include "les/wale.hpp"
#include "math/math.hpp"
#include "time_schemes/time_scheme_controller.hpp"
#include "simulation_components/les_simcomp.hpp"
#include "simulation_components/simcomp_case.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"
#include "les/les_fixture.hpp"

using namespace vork;
using vork::test::build;
using vork::test::max_error;

namespace {

// The same epsilon enters the expected values twice: in the Vreman denominator, where it avoids
// 0/0 at rest, and as the value nut takes when the buoyancy correction cuts it off.
constexpr double EPS = std::numeric_limits<double>::epsilon();

}  // namespace

// Three width definitions on a cube with edge 1, where each has a closed form. The element is
// alone, so averaging over shared points cannot change the values.
TEST(LesDelta, FilterWidths) {
  // One unit cube element (h = 1), lx 2, 5, 7, 8.
  for (const int32_t lx : {2, 5, 7, 8}) {
    test::simcomp_case box(1, 1, 1, lx);
    const double* pts = box.c.fluid->space.points.data();
    struct row {
      const char* type;
      double value;  // at every point; negative: the pointwise check below
    };
    // Index of the interval at the middle of the element, where the GLL points lie furthest apart.
    // For lx 8 it is 3, the central one of seven intervals; for lx 5 it is 1, and interval 2 has
    // the same length by symmetry.
    const int32_t i0 = lx / 2 - 1;
    // The average width is the edge over the number of intervals, 0.25 for lx 5. Point distances
    // are halved because the reference element has length 2 and the cube edge 1. The blanks after
    // "pointwise" belong to the check: a type name padded on the right must be accepted.
    const std::vector<row> rows = {
        {"elementwise_average", 1.0 / (lx - 1)},
        {"elementwise_max", (pts[i0 + 1] - pts[i0]) / 2.0},
        {"pointwise  ", -1.0},
    };
    for (const auto& r : rows) {
      std::unique_ptr<les_model_t> m;
      build(m, box, "smagorinsky", std::string(R"({"delta_type": ")") + r.type + "\"}");
      if (r.value > 0) {
        EXPECT_LT(max_error(*m->delta, [&](int32_t) { return r.value; }), 1e-14)
            << r.type << " lx " << lx;
      } else if (lx == 2) {
        // Linear elements: the edge lengths themselves.
        EXPECT_LT(max_error(*m->delta, [](int32_t) { return 1.0; }), 1e-14);
      } else {
        // At the corner point: one interval in each direction.
        const double d = (pts[1] - pts[0]) / 2.0;
        // With one element in the whole box, the other ranks of a parallel run have no point to
        // read. Skipping is fine here because this comparison, unlike max_error, makes no MPI
        // call.
        if (m->delta->size() > 0) EXPECT_NEAR(m->delta->x()[0], d, 1e-14);
      }
      m->free();
    }
  }
}

// Rebuilds the averaged width by hand from the mass matrix and the gather-scatter, then compares
// it with the model's. The elements must differ in size, or the averaging could be left out
// unnoticed.
TEST(LesDelta, SharedPointsTakeTheMeanAcrossElementsAndRanks) {
  test::simcomp_case box(4, 2, 2, 4, true);
  const coef_t& coef = box.c.fluid->coef;
  const int32_t n = box.c.fluid->dofmap.size();
  // Points per element, 4 x 4 x 4; it has to follow the order given to the box above.
  const int32_t npe = 64;
  std::unique_ptr<les_model_t> m;
  build(m, box, "smagorinsky", R"({"delta_type": "elementwise_average"})");
  // Each element's own width, then the mean of the owners at every point.
  std::vector<double> own(n);
  for (int32_t e = 0; e < n / npe; ++e) {
    double vol = 0.0;
    // The entries of B in one element add up to its volume. Four points per direction leave three
    // intervals, so the volume is shared among 3 x 3 x 3 = 27 cells, and the cube root gives the
    // width of one.
    for (int32_t p = 0; p < npe; ++p) vol += coef.B[e * npe + p];
    for (int32_t p = 0; p < npe; ++p) own[e * npe + p] = std::cbrt(vol / 27.0);
  }
  // A copy, because the gather-scatter works in place and the untouched element widths are needed
  // again for the last check.
  std::vector<double> mean = own;
  box.c.fluid->gs.op_vector(mean.data(), n, GS_OP_ADD);
  // The sum holds one contribution from each element that owns the point, and mult is the inverse
  // of that number. Two owners of widths 0.3 and 0.5 give 0.8 * 0.5 = 0.4.
  for (int32_t i = 0; i < n; ++i) mean[i] *= coef.mult[i];
  EXPECT_LT(max_error(*m->delta, [&](int32_t i) { return mean[i]; }), 1e-14);
  // The element values differ, so the averaging mattered somewhere.
  double moved = 0.0;
  for (int32_t i = 0; i < n; ++i) moved = std::max(moved, std::fabs(mean[i] - own[i]));
  // The largest change is taken over the whole job, since a rank need not hold a point where it
  // shows.
  MPI_Allreduce(MPI_IN_PLACE, &moved, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_GT(moved, 1e-3);
}

TEST(LesDelta, BadTypesAndFlatElementsStop) {
  test::simcomp_case box(1, 1, 1, 3);
  std::unique_ptr<les_model_t> m;
  // Names are matched with case, so a capital P is enough to stop. The expected text pads each
  // valid name to 20 characters, the longest a name may be.
  EXPECT_FATAL_TEXT(build(m, box, "smagorinsky", R"({"delta_type": "Pointwise"})"),
                    " *** ERROR WHEN SELECTING TYPE ***\n Type Pointwise does not exist for "
                    "delta_type for LES model (delta_type)\n Valid types are:\n     pointwise           \n"
                    "     elementwise_average \n     elementwise_max     \n");
  // No layers in z gives two-dimensional elements, for which the models refuse to be built.
  test::simcomp_case flat(2, 2, 0, 3);
  std::unique_ptr<les_model_t> f;
  EXPECT_FATAL(build(f, flat, "vreman", "{}"), "LES models need three-dimensional elements");
}

TEST(LesFactory, NamesRegistrationAndWarnings) {
  test::simcomp_case box(1, 1, 1, 3);
  std::unique_ptr<les_model_t> m;
  // Trailing blanks are ignored in model names too. The same pointer is handed to each build, and
  // the casts below show that the new model has replaced the old one.
  build(m, box, "vreman  ", "{}");
  EXPECT_NE(dynamic_cast<vreman_t*>(m.get()), nullptr);
  const std::string out = build(m, box, "smagorinsky", "{}");
  EXPECT_NE(dynamic_cast<smagorinsky_t*>(m.get()), nullptr);
  if (pe_rank == 0)
    EXPECT_NE(out.find(" *** WARNING: The time integration for eddy viscosity estimation is "
                       "only first-order accurate ***"),
              std::string::npos)
        << out;
  // Every built-in name builds its model.
  build(m, box, "wale", "{}");
  EXPECT_NE(dynamic_cast<wale_t*>(m.get()), nullptr);
  EXPECT_FATAL_TEXT(build(m, box, "Smagorinsky", "{}"),
                    " *** ERROR WHEN SELECTING TYPE ***\n Type Smagorinsky does not exist for LES "
                    "model (model)\n Valid types are:\n     vreman              \n     smagorinsky         "
                    "\n     dynamic_smagorinsky \n     sigma               \n     wale            "
                    "    \n     deardorff           \n");
  // Extrapolation needs the Pn/Pn scheme.
  EXPECT_FATAL(build(m, box, "smagorinsky", R"({"extrapolation": true})"),
               "Fluid scheme does not support velocity extrapolation");
  // User models: after the built-ins, unique names of at most 20 characters.
  register_les_model("les_test_model", [](std::unique_ptr<les_model_t>& o) {
    o = std::make_unique<smagorinsky_t>();
  });
  build(m, box, "les_test_model", "{}");
  EXPECT_NE(dynamic_cast<smagorinsky_t*>(m.get()), nullptr);
  const auto none = [](std::unique_ptr<les_model_t>&) {};
  // The allocator is never needed in the refused registrations, so an empty one will do. The two
  // conflict messages differ: the first name is a built-in, the second a custom type, taken by the
  // registration above.
  EXPECT_FATAL_TEXT(register_les_model("smagorinsky", none),
                    " *** ERROR WHEN REGISTERING TYPE ***\n Type name smagorinsky conflicts with "
                    "and already existing LES model type\n Please rename your custom type.\n");
  EXPECT_FATAL_TEXT(register_les_model("les_test_model", none),
                    " *** ERROR WHEN REGISTERING TYPE ***\n Type name les_test_model conflicts "
                    "with and already existing LES model type\n The already existing type is also "
                    "custom. Make all custom type names unique!\n");
  // This name has 21 characters, one more than allowed, which tests the limit at its edge.
  EXPECT_FATAL(register_les_model("les_model_name_of_21c", none),
               "LES model type name les_model_name_of_21c is longer than 20 characters");
  m->free();
}

TEST(Smagorinsky, KnownFlowsAndLog) {
  test::simcomp_case box(1, 1, 1, 5);
  std::unique_ptr<les_model_t> m;
  const std::string log = build(m, box, "smagorinsky", "{}");
  if (pe_rank == 0) {
    for (const char* line : {"Model : Smagorinsky\n", "Delta evaluation : pointwise\n",
                             "c_s :   0.1700000E+00\n", "extrapolation : F\n"})
      EXPECT_NE(log.find(line), std::string::npos) << line << log;
    EXPECT_NE(log.find("LES model"), std::string::npos);
  }
  // A uniform velocity has no strain, so nut must vanish whatever the width is.
  box.field("u") = 3.0;
  box.field("v") = -1.0;
  m->compute(0.0, 1);
  EXPECT_LT(max_error(*m->nut, [](int32_t) { return 0.0; }), 1e-12);
  // In a pure shear the strain magnitude sqrt(2 S:S) equals |gamma|: the two off-diagonal entries
  // are gamma / 2, giving sqrt(2 * 2 * 1.25^2) = 2.5. The negative slope shows that nut does not
  // take the sign of the shear.
  const double gamma = -2.5;
  box.set(box.field("u"), [&](double, double y, double) { return gamma * y; });
  box.field("v") = 0.0;
  m->compute(0.0, 2);
  const double* D = m->delta->x();
  EXPECT_LT(max_error(*m->nut, [&](int32_t i) { return 0.17 * 0.17 * D[i] * D[i] * 2.5; }), 1e-13);
  m->free();
}

TEST(Vreman, KnownStrainStates) {
  test::simcomp_case box(1, 1, 1, 4);
  std::unique_ptr<les_model_t> m;
  const std::string log = build(m, box, "vreman", R"({"c": 0.1})");
  if (pe_rank == 0) {
    for (const char* line : {"Model : Vreman\n", "c :   0.1000000E+00\n",
                             "buoyancy correction : F\n"})
      EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  // u = G x for a constant gradient G: one element, so nut = c D^2 sqrt(B / (A + eps)) with
  // B and A of G itself.
  using grad_t = std::array<std::array<double, 3>, 3>;
  // Plane strain and rotation both give b00 = b11 = 1 and b01 = 0, so B = 1, A = 2 and nut = 0.1 *
  // sqrt(0.5) * D^2, about 0.0707 D^2: this model does not tell them apart. The last row fills all
  // nine entries, so a swapped index would show.
  const std::vector<grad_t> rows = {
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},    // at rest
      {{{0, 2, 0}, {0, 0, 0}, {0, 0, 0}}},    // pure shear: B = 0
      {{{1, 0, 0}, {0, -1, 0}, {0, 0, 0}}},   // plane strain
      {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 0}}},   // rotation
      {{{0.3, 1, -2}, {0.5, -0.1, 0.7}, {1.5, -0.4, -0.2}}},
  };
  for (const auto& G : rows) {
    const char* names[3] = {"u", "v", "w"};
    for (int i = 0; i < 3; ++i)
      box.set(box.field(names[i]), [&](double x, double y, double z) {
        return G[i][0] * x + G[i][1] * y + G[i][2] * z;
      });
    m->compute(0.0, 1);
    double b[3][3];
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) {
        // b is G transposed times G, summed over the velocity component k. For the shear row only
        // b11 = 4 is left, so each product in B is zero.
        b[p][q] = 0.0;
        for (int k = 0; k < 3; ++k) b[p][q] += G[k][p] * G[k][q];
      }
    // B cannot be negative in exact arithmetic; the lower bound keeps rounding from putting a
    // negative number under the square root.
    const double B = std::max(0.0, b[0][0] * b[1][1] - b[0][1] * b[0][1] + b[0][0] * b[2][2] -
                                       b[0][2] * b[0][2] + b[1][1] * b[2][2] - b[1][2] * b[1][2]);
    const double A = b[0][0] + b[1][1] + b[2][2];
    const double* D = m->delta->x();
    EXPECT_LT(max_error(*m->nut,
                        [&](int32_t i) { return 0.1 * D[i] * D[i] * std::sqrt(B / (A + EPS)); }),
              1e-12);
  }
  m->free();
}

TEST(Vreman, BuoyancyCorrection) {
  struct row {
    const char* json;
    const char* message;
  };
  // The rows also fix the order of the checks. The first breaks all three parameters and must
  // report gravity, the second breaks two and must report Ri_c, and the third breaks only the
  // reference temperature.
  const std::vector<row> bad = {
      {R"({"g": [0.0, -9.8], "Ri_c": 0.0, "reference_temperature": -1.0})",
       "VREMAN: The gravity vector should have 3 components: Parameter g is [0.0,-9.8], but "
       "must be 3 numbers (x, y, z)"},
      {R"({"g": [0.0, 0.0, -9.8], "Ri_c": 0.0, "reference_temperature": -1.0})",
       "The critical Richardson number should be positive. Parameter Ri_c is 0.0, but must be "
       "positive"},
      {R"({"g": [0.0, 0.0, -9.8], "Ri_c": 0.25, "reference_temperature": 0.0})",
       "The reference temperature should be positive. Parameter reference_temperature is 0.0, "
       "but must be positive"},
  };
  test::simcomp_case box(2, 1, 2, 4);
  vork_registry.add_field(box.c.fluid->dofmap, "T");
  std::unique_ptr<les_model_t> m;
  for (const auto& r : bad) {
    json_file j = json_file::parse(r.json);
    j["buoyancy_correction"] = true;
    j["scalar_field"] = "T";
    EXPECT_FATAL(build(m, box, "vreman", j.dump()), r.message);
  }
  const auto with = [](const char* g, double ri_c) {
    return std::string(R"({"buoyancy_correction": true, "scalar_field": "T", "g": )") + g +
           R"(, "Ri_c": )" + std::to_string(ri_c) + R"(, "reference_temperature": 1.0})";
  };
  // A uniform temperature leaves nut as it is without the correction.
  const char* names[3] = {"u", "v", "w"};
  const double G[3][3] = {{0.3, 1, -2}, {0.5, -0.1, 0.7}, {1.5, -0.4, -0.2}};
  // The sine makes the gradient vary from point to point, so the two models are compared on more
  // than one constant value.
  for (int i = 0; i < 3; ++i)
    box.set(box.field(names[i]), [&](double x, double y, double z) {
      return G[i][0] * x + G[i][1] * y + G[i][2] * z + std::sin(x * y);
    });
  std::unique_ptr<les_model_t> plain;
  // A field of its own keeps this result while the corrected model writes to the default "nut".
  build(plain, box, "vreman", R"({"nut_field": "nut_plain"})");
  plain->compute(0.0, 1);
  box.field("T") = 300.0;
  build(m, box, "vreman", with("[0.0, 0.0, -9.8]", 0.25));
  m->compute(0.0, 1);
  // (The gradient of a constant is zero only to rounding: Ri is tiny, not zero.)
  EXPECT_LT(max_error(*m->nut, [&](int32_t i) { return plain->nut->x()[i]; }), 1e-12);
  // Stable stratification T = z under g = (0, 0, -1) against the shear du/dz = 1: Ri = 1
  // wherever the mean gradient is used, above Ri_c = 0.5, so nut = eps at every point, also at
  // the points shared by two or four elements.
  box.set(box.field("u"), [](double, double, double z) { return z; });
  box.field("v") = 0.0;
  box.field("w") = 0.0;
  box.set(box.field("T"), [](double, double, double z) { return z; });
  build(m, box, "vreman", with("[0.0, 0.0, -1.0]", 0.5));
  m->compute(0.0, 1);
  // The bound lies far below EPS, about 2.2e-16, so a nut of exactly zero would fail as well as
  // one that is too large.
  EXPECT_LT(max_error(*m->nut, [](int32_t) { return EPS; }), 1e-30);
  // A zero gravity vector passes the set-up and stops the first compute.
  build(m, box, "vreman", with("[0.0, 0.0, 0.0]", 0.5));
  EXPECT_FATAL(m->compute(0.0, 1), "The gravity vector must have at least one nonzero component");
  m->free();
  plain->free();
}

// Follows one JSON entry through the component wrapper: what init fills in, which stage runs the
// model, and what is left after free.
TEST(LesComponent, ACaseEntryComputesBeforeTheStep) {
  test::simcomp_case box(4, 2, 2, 4, true);
  test::no_defaults_guard nd(false);
  json_file o = json_file::parse(R"({"type": "les_model", "model": "smagorinsky"})");
  simulation_component_wrapper_t w;
  {
    test::stdio_capture quiet;
    w.init(o, box.c);
    quiet.finish();
  }
  auto* les = dynamic_cast<les_simcomp_t*>(w.simcomp.get());
  ASSERT_NE(les, nullptr);
  EXPECT_EQ(les->name, "les_model");
  // init writes the defaults it used back into the JSON object, which held only the type and the
  // model before.
  EXPECT_EQ(o["name"], "les_model");
  EXPECT_EQ(o["nut_field"], "nut");
  EXPECT_EQ(o["fields"], json_file::parse(R"(["les_delta", "nut"])"));
  EXPECT_EQ(box.c.fluid_output.fluid_fields.size(), 2);  // the writer's default: no file
  box.set(box.field("u"), [](double x, double y, double z) { return std::sin(x) * y * z; });
  box.set(box.field("v"), [](double x, double y, double z) { return std::cos(y) + x * z; });
  box.set(box.field("w"), [](double x, double y, double) { return x * x - y; });
  field_t& nut = box.field("nut");
  // A marker the model cannot produce, since its nut is a square times a magnitude. If it is still
  // there, no evaluation took place.
  nut = -1.0;
  time_state_t ts = box.c.time;
  ts.tstep = 1;
  w.simcomp->compute(ts);  // the model runs in the preprocess stage only
  EXPECT_EQ(nut.x()[0], -1.0);
  w.simcomp->preprocess(ts);
  // The same sum of each distinct point's value on any number of ranks.
  const coef_t& coef = box.c.fluid->coef;
  const int32_t n = nut.size();
  // Weighting with mult counts a point shared by several elements once, which makes the sum
  // independent of how the box is split. The reference belongs to this mesh, this velocity and the
  // default Smagorinsky settings; a change to any of them changes it.
  const double s = glsc2(nut.x(), coef.mult.data(), n);
  EXPECT_NEAR(s, 10.550382667733285, 1e-13 * 10.55) << std::setprecision(17) << s;
  // A restart evaluates it once.
  nut = -1.0;
  w.simcomp->restart(ts);
  EXPECT_NEAR(glsc2(nut.x(), coef.mult.data(), n), s, 1e-13 * std::fabs(s));
  w.free();
  // The field belongs to the registry and outlives the component that asked for it.
  EXPECT_TRUE(vork_registry.field_exists("nut"));
}

namespace {

// The six built-in models on one box, each with its own eddy-viscosity field; Vreman with the
// buoyancy correction, Deardorff on "T" and "TKE".
struct six_models {
  // "T" and "TKE" are registered before the loop because the Vreman and Deardorff models built
  // there work on them. Declare this object after its box: locals are destroyed in reverse order,
  // so the models are then freed while the box still exists.
  explicit six_models(test::simcomp_case& box) {
    vork_registry.add_field(box.c.fluid->dofmap, "T");
    box.set(box.field("T"), [](double, double, double z) { return z; });
    box.set(box.field("u"), [](double x, double y, double z) { return x * y + z; });
    vork_registry.add_field(box.c.fluid->dofmap, "TKE");
    const row rows[] = {
        {"smagorinsky", "{}", 7},
        {"vreman", R"({"nut_field": "nut_v", "buoyancy_correction": true, "scalar_field": "T",
          "g": [0.0, 0.0, -9.8], "Ri_c": 0.25, "reference_temperature": 1.0})", 10},
        {"dynamic_smagorinsky", R"({"nut_field": "nut_d", "test_filter": {}})", 7},
        {"sigma", R"({"nut_field": "nut_g"})", 10},
        {"wale", R"({"nut_field": "nut_w"})", 15},
        {"deardorff", R"({"nut_field": "nut_k", "temperature_field": "T", "T0": 300.0,
          "g": [0.0, 0.0, -9.81]})", 12},
    };
    for (const row& r : rows) {
      // The row's position is the model's index in both arrays, and the tests print that index
      // when a count is wrong.
      build(m[&r - rows], box, r.type, r.json);
      exchanges[&r - rows] = r.exchanges;
    }
  }
  ~six_models() {
    for (auto& x : m) x->free();
  }
  struct row {
    const char* type;
    const char* json;
    int32_t exchanges;  // gather-scatter operations per call
  };
  std::unique_ptr<les_model_t> m[6];
  int32_t exchanges[6] = {};
};

// Runtime statistics on for the life of the scope: every gather-scatter operation is one
// closed instance of its region.
class gs_counting {
 public:
  // The statistics are one global object, so the destructor has to switch them off again for later
  // tests. Copying is disabled because a second destructor would end the counting early.
  gs_counting() {
    json_file on = json_file::parse(R"({"case": {"runtime_statistics": {"enabled": true}}})");
    vork_rt_stats.init(on);
  }
  ~gs_counting() {
    json_file off = json_file::parse(R"({"case": {}})");
    vork_rt_stats.init(off);
  }
  gs_counting(const gs_counting&) = delete;
  gs_counting& operator=(const gs_counting&) = delete;
  // The region's number in the statistics; the count test compares its name at the end, so a
  // renumbering fails there and does not silently count something else.
  static constexpr int32_t region = 5;
  int32_t count() const { return vork_rt_stats.instances(region); }
};

}  // namespace

TEST(LesPerformance, ACallAllocatesNothing) {
  test::simcomp_case box(2, 2, 2, 4);
  six_models s(box);
  // Every model has to run here first, because they share the pool and each may need more entries
  // than the ones before. Only the second call is measured.
  for (auto& m : s.m) m->compute(0.0, 1);  // the scratch pool grows once
  const int32_t entries = vork_scratch_registry.get_n_entries();
  for (auto& m : s.m) EXPECT_EQ(test::allocations_in([&] { m->compute(0.0, 2); }), 0);
  EXPECT_EQ(vork_scratch_registry.get_n_entries(), entries);
}

// Smagorinsky: six strain components and nut; Vreman and Sigma: nine gradient components and
// nut; dynamic Smagorinsky: six strain components and nut; WALE: nine gradient and six strain
// components; Deardorff: three temperature and nine velocity gradient components.
TEST(LesPerformance, GatherScattersPerCall) {
  test::simcomp_case box(2, 1, 2, 4, true);
  six_models s(box);
  gs_counting gs;
  for (int i = 0; i < 6; ++i) {
    // The counter runs on from model to model, so each call is judged by the difference around it.
    const int32_t before = gs.count();
    s.m[i]->compute(0.0, 2);
    EXPECT_EQ(gs.count() - before, s.exchanges[i]) << i;
  }
  EXPECT_EQ(vork_rt_stats.region_name(gs_counting::region), "gather_scatter");
}

// Gives the current and the previous velocity different slopes, so that the nut found shows which
// velocity the model used.
TEST(LesExtrapolation, TheKernelReadsTheExtrapolatedVelocity) {
  test::simcomp_case box(2, 1, 1, 4);
  // A Pn/Pn scheme object carrying the case's discretisation, lags and coefficients only.
  fluid_pnpn_t pn;
  const int32_t lx = 4;
  pn.space.init(GLL, lx, lx, lx);
  // Same mesh and same order as the box's own flow, so a point has the same index in both and the
  // box's fields can be used with this scheme.
  pn.dofmap.init(box.c.mesh, pn.space);
  {
    test::stdio_capture quiet;
    pn.gs.init(pn.dofmap);
    quiet.finish();
  }
  pn.coef.init_all(pn.gs);
  for (const char* n : {"u_e", "v_e", "w_e"}) vork_registry.add_field(box.c.fluid->dofmap, n);
  field_t& u = box.field("u");
  pn.u_lag.init(u, 2);
  pn.v_lag.init(box.field("v"), 2);
  pn.w_lag.init(box.field("w"), 2);
  pn.time_coeffs = std::make_unique<time_scheme_controller_t>();
  pn.time_coeffs->init(2);
  // Order and coefficients are set by hand, as no time loop runs here: 2 and -1 continue a
  // straight line through two equally spaced steps.
  pn.time_coeffs->extrapolation_order = 2;
  pn.time_coeffs->extrapolation_coeffs.x()[0] = 2.0;
  pn.time_coeffs->extrapolation_coeffs.x()[1] = -1.0;
  // u = 2 gamma y now and 3 gamma y one step before: extrapolated gamma y.
  const double gamma = 1.5;
  // With gamma = 1.5 the slopes are 3 now and 4.5 before, and 2 * 3 - 4.5 = 1.5. Reading the
  // current velocity instead would double nut.
  box.set(u, [&](double, double y, double) { return 2.0 * gamma * y; });
  // Filled after the lag's init, since the values stand for a step that was never run.
  box.set(pn.u_lag.lf(0), [&](double, double y, double) { return 3.0 * gamma * y; });
  std::unique_ptr<les_model_t> m;
  test::no_defaults_guard nd(false);
  json_file o = json_file::parse(R"({"extrapolation": true})");
  test::stdio_capture capture;
  les_model_factory(m, "smagorinsky", pn, o);
  const std::string out = capture.finish().out;
  if (pe_rank == 0)
    EXPECT_NE(out.find(" *** WARNING: Extrapolation of the velocity in eddy viscosity "
                       "estimation might be unstable. ***"),
              std::string::npos)
        << out;
  m->compute(0.0, 1);
  // Checks the extrapolated field itself first, so a failure here points to the extrapolation and
  // one in nut alone to the model.
  EXPECT_LT(max_error(box.field("u_e"), [&](int32_t i) { return gamma * box.c.fluid->dofmap.y[i]; }),
            1e-13);
  const double* D = m->delta->x();
  EXPECT_LT(max_error(*m->nut, [&](int32_t i) { return 0.17 * 0.17 * D[i] * D[i] * gamma; }),
            1e-13);
  m->free();
  pn.u_lag.free();
  pn.v_lag.free();
  pn.w_lag.free();
}
