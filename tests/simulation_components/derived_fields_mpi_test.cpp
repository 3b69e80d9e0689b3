/*
 * Checks the components that compute curl, divergence, gradient, weak gradient, single derivatives
 * and lambda2 from registered fields. Each is set up from a JSON entry or from plain arguments,
 * finds its inputs by name, and writes to output fields that can be looked up by name too. The
 * numerical tests set u, v and w to known functions, call compute, and compare the outputs point
 * by point or across shared points. Errors and jumps are reduced over the ranks, so every rank has
 * to run the same tests in the same order.
 */
#include "simulation_components/derived_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "simcomp_case.hpp"
#include "simulation_components/lambda2.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// The largest |a - f| over all ranks.
double max_error(const field_t& a, const std::function<double(int32_t)>& f) {
  // Starting from 0 lets a rank without points take part without affecting the maximum. The
  // function gets a local point index, not coordinates, so callers look up dm or coef themselves.
  double e = 0.0;
  for (int32_t i = 0; i < a.size(); ++i) e = std::max(e, std::fabs(a.x()[i] - f(i)));
  // A collective call: each rank must reach it, and each gets the same result, so the expectations
  // agree on all ranks.
  MPI_Allreduce(MPI_IN_PLACE, &e, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return e;
}

struct DerivedFields : ::testing::Test {
  test::no_defaults_guard nd{false};
  time_state_t ts;  // step 0: every "tsteps" schedule fires

  template <class T>
  void make(T& comp, test::simcomp_case& box, const char* entry, json_file* keep = nullptr) {
    json_file object = json_file::parse(entry);
    comp.init(object, box.c);
    // Copied after init because init rewrites "fields" from input names to output names: ["u",
    // "v", "w"] comes back as ["curl_x", "curl_y", "curl_z"].
    if (keep != nullptr) *keep = object;
  }
};

}  // namespace

TEST_F(DerivedFields, OutputNamesFromJsonAndFromConstructors) {
  test::simcomp_case box(2, 1, 1, 3);
  struct row {
    const char* entry;
    std::vector<std::string> outputs;
  };
  // Without "computed_field" the curl outputs start with "curl". Trailing blanks of a given name
  // are dropped, so "om  " gives "om_x".
  const std::vector<row> rows = {
      {R"({"type": "curl", "fields": ["u", "v", "w"]})", {"curl_x", "curl_y", "curl_z"}},
      {R"({"fields": ["u", "v", "w"], "computed_field": "om  "})", {"om_x", "om_y", "om_z"}},
  };
  for (const auto& r : rows) {
    curl_t c;
    json_file o;
    make(c, box, r.entry, &o);
    EXPECT_EQ(o["fields"], json_file(r.outputs)) << r.entry;
    // Addresses are compared, not values: the component must hold the very field that a lookup by
    // name returns, since other components read and write it there.
    EXPECT_EQ(c.outputs[0], &box.field(r.outputs[0].c_str()));
    EXPECT_EQ(c.inputs[2], &box.field("w"));
    c.free();
  }
  divergence_t d;
  make(d, box, R"({"fields": ["u", "v", "w"]})");
  EXPECT_EQ(d.outputs, std::vector<field_t*>{&box.field("divergence")});
  gradient_t g;
  make(g, box, R"({"field": "p"})");
  EXPECT_EQ(g.outputs[1], &box.field("gradient_p_y"));
  EXPECT_EQ(g.name, "gradient");
  // The input must be registered before init, which stops on an unknown name. Its name becomes
  // part of the output names, here weak_gradient_s_x, _y and _z.
  vork_registry.add_field(box.c.fluid->dofmap, "s");
  weak_gradient_t wg;
  make(wg, box, R"({"field": "s"})");
  EXPECT_EQ(wg.outputs[2], &box.field("weak_gradient_s_z"));
  EXPECT_EQ(wg.name, "weak_gradient");
  derivative_t dv;
  make(dv, box, R"({"field": "u", "direction": "y"})");
  EXPECT_EQ(dv.outputs[0], &box.field("du_dy"));
  // The direction picks the metric arrays: "y" takes drdy and dtdy. The pointers refer to the
  // case's own coef storage, so coef must outlive their use, and free sets dr back to null.
  EXPECT_EQ(dv.dr, box.c.fluid->coef.drdy.data());
  EXPECT_EQ(dv.dt, box.c.fluid->coef.dtdy.data());
  dv.free();
  EXPECT_EQ(dv.dr, nullptr);

  // Without JSON: the same outputs, the schedules as given.
  curl_t c2;
  // The three control and value pairs are for preprocess, compute and output, in that order:
  // never, every 2 steps, every 4 steps.
  c2.init_from_controllers_properties("c2", box.c, 1, "never", 0, "tsteps", 2, "tsteps", 4,
                                      {"u", "v", "w"}, "om");
  EXPECT_EQ(c2.outputs[0], &box.field("om_x"));
  EXPECT_EQ(c2.name, "c2");
  EXPECT_EQ(c2.writer.name, "field_writer");
  EXPECT_EQ(c2.compute_controller.step_interval, 2);
  divergence_t d2;
  d2.init_from_controllers("d2", box.c, 2, c2.preprocess_controller, c2.compute_controller,
                           c2.output_controller, {"u", "v", "w"}, "divergence");
  EXPECT_EQ(d2.outputs[0], &box.field("divergence"));
  // The interval of 4 comes from c2's output controller and has to reach the writer inside d2.
  EXPECT_EQ(d2.writer.output_controller.step_interval, 4);
  gradient_t g2;
  g2.init_from_controllers("g2", box.c, 3, c2.preprocess_controller, c2.compute_controller,
                           c2.output_controller, "p", "gradient_p");
  // Asking again for names that exist yields the same fields, so g and g2 share their outputs and
  // the later compute overwrites the earlier one.
  EXPECT_EQ(g2.outputs, g.outputs);
  derivative_t dv2;
  dv2.init_from_controllers_properties("dv2", box.c, 4, "tsteps", 1, "tsteps", 1, "tsteps", 1,
                                       "u", "du_dy", "y");
  EXPECT_EQ(dv2.outputs[0], &box.field("du_dy"));
  lambda2_t l2;
  l2.init_from_controllers_properties("l2", box.c, 5, "tsteps", 1, "tsteps", 1, "never", 0);
  EXPECT_EQ(l2.outputs[0], &box.field("lambda2"));
}

TEST_F(DerivedFields, BadEntriesStop) {
  test::simcomp_case box(2, 1, 1, 3);
  struct row {
    const char* type;
    const char* entry;
    std::string message;
  };
  // The stops name the key and its value beside their own words.
  const std::string three = "], but must be 3 field names (the x, y and z components)";
  // Each entry breaks one rule. The "ww" row has the right number of names, so it passes the count
  // check and stops at the lookup.
  const std::vector<row> rows = {
      {"curl", R"({"fields": ["u", "v"]})",
       "The curl simcomp requires exactly 3 entries in fields. Parameter fields is "
       "[\"u\",\"v\"" + three},
      {"curl", R"({"fields": ["u", "v", "w", "p"]})",
       "The curl simcomp requires exactly 3 entries in fields. Parameter fields is "
       "[\"u\",\"v\",\"w\",\"p\"" + three},
      {"divergence", R"({"fields": ["u", "v"]})",
       "The divergence simcomp requires exactly 3 entries in fieldes. Parameter fields is "
       "[\"u\",\"v\"" + three},
      {"curl", R"({"fields": ["u", "v", "ww"]})",
       "Field ww could not be found in the registry. Parameter fields is "
       "[\"u\",\"v\",\"ww\"], but must be names of fields in the registry"},
      {"derivative", R"({"field": "u", "direction": "w"})",
       R"(The direction of the derivative must be x, y or z: Parameter direction is "w", but )"
       R"(must be "x", "y" or "z")"},
      {"derivative", R"({"field": "u"})", "Parameter direction missing from the case file"},
      {"gradient", R"({})", "Parameter field missing from the case file"},
      {"gradient", R"({"field": "nowhere"})",
       "Field nowhere could not be found in the registry. Parameter field is \"nowhere\", but "
       "must be the name of a field in the registry"},
  };
  for (const auto& r : rows) {
    simulation_component_wrapper_t w;
    json_file o = json_file::parse(r.entry);
    // The wrapper picks the component by this key, so it must be set before init.
    o["type"] = r.type;
    test::stdio_capture quiet;  // the registry lists its contents before it stops
    SCOPED_TRACE(r.entry);
    EXPECT_FATAL(w.init(o, box.c), r.message);
    quiet.finish();
  }
}

TEST_F(DerivedFields, KnownDerivatives) {
  // A deformed box, so the metrics are not trivial.
  test::simcomp_case box(3, 2, 2, 5, true);
  const dofmap_t& dm = box.c.fluid->dofmap;
  box.set(box.field("u"), [](double x, double, double) { return x; });
  box.set(box.field("v"), [](double, double y, double z) { return y * z; });
  box.set(box.field("w"), [](double x, double y, double) { return x * y; });
  gradient_t g;
  make(g, box, R"({"field": "u"})");
  g.compute(ts);
  EXPECT_LT(max_error(*g.outputs[0], [](int32_t) { return 1.0; }), 1e-12);
  EXPECT_LT(max_error(*g.outputs[1], [](int32_t) { return 0.0; }), 1e-12);
  EXPECT_LT(max_error(*g.outputs[2], [](int32_t) { return 0.0; }), 1e-12);
  // Divergence of (x, yz, xy): 1 + z; of a constant field 0.
  divergence_t d;
  // By hand: du/dx = 1, d(yz)/dy = z and d(xy)/dz = 0, which add up to 1 + z.
  make(d, box, R"({"fields": ["u", "v", "w"]})");
  d.compute(ts);
  EXPECT_LT(max_error(*d.outputs[0], [&](int32_t i) { return 1.0 + dm.z[i]; }), 1e-11);
  field_t& one = box.field("p");
  one = 2.0;
  divergence_t d0;
  // One field may serve as all three components. The separate output name keeps this result out of
  // the "divergence" field that d writes.
  make(d0, box, R"({"fields": ["p", "p", "p"], "computed_field": "div0", "name": "d0"})");
  d0.compute(ts);
  EXPECT_LT(max_error(*d0.outputs[0], [](int32_t) { return 0.0; }), 1e-12);
  // d(yz)/dz = y.
  derivative_t dv;
  make(dv, box, R"({"field": "v", "direction": "z"})");
  dv.compute(ts);
  EXPECT_LT(max_error(*dv.outputs[0], [&](int32_t i) { return dm.y[i]; }), 1e-11);
  // The weak gradient of x: the mass matrix (element by element) in x.
  weak_gradient_t wg;
  make(wg, box, R"({"field": "u"})");
  wg.compute(ts);
  const coef_t& coef = box.c.fluid->coef;
  // The slope of x is 1, so what remains at each point is its weight in coef.B.
  EXPECT_LT(max_error(*wg.outputs[0], [&](int32_t i) { return coef.B[i]; }), 1e-12);
  // Curl of (x, yz, xy) is (x - y, -y, 0).
  curl_t c;
  // By hand: dw/dy - dv/dz = x - y, du/dz - dw/dx = 0 - y, and dv/dx - du/dy = 0.
  make(c, box, R"({"fields": ["u", "v", "w"]})");
  c.compute(ts);
  EXPECT_LT(max_error(*c.outputs[0], [&](int32_t i) { return dm.x[i] - dm.y[i]; }), 1e-10);
  EXPECT_LT(max_error(*c.outputs[1], [&](int32_t i) { return -dm.y[i]; }), 1e-10);
  EXPECT_LT(max_error(*c.outputs[2], [](int32_t) { return 0.0; }), 1e-10);
}

TEST_F(DerivedFields, CurlIsContinuousAndAgreesAcrossRankCounts) {
  // A field whose element derivatives jump at shared points on the deformed box.
  test::simcomp_case box(4, 2, 2, 4, true);
  box.set(box.field("u"), [](double x, double y, double z) { return std::sin(x) * std::cos(y * z); });
  box.set(box.field("v"), [](double x, double y, double z) { return std::exp(0.3 * x * z) + y; });
  box.set(box.field("w"), [](double x, double y, double) { return std::cos(x + 2 * y); });
  curl_t c;
  make(c, box, R"({"fields": ["u", "v", "w"]})");
  c.compute(ts);
  gs_t& gs = box.c.fluid->gs;
  const coef_t& coef = box.c.fluid->coef;
  const int32_t n = box.c.fluid->dofmap.size();
  for (int k = 0; k < 3; ++k) {
    field_t& o = *c.outputs[k];
    std::vector<double> lo(o.x(), o.x() + n), hi(o.x(), o.x() + n);
    // After the two operations, lo and hi hold the smallest and largest copy of each shared point,
    // also across ranks. Copies of 1.0 and 1.5 would give a jump of 0.5; equal copies give 0.
    gs.op_vector(lo.data(), n, GS_OP_MIN);
    gs.op_vector(hi.data(), n, GS_OP_MAX);
    double jump = 0.0;
    for (int32_t i = 0; i < n; ++i) jump = std::max(jump, hi[i] - lo[i]);
    MPI_Allreduce(MPI_IN_PLACE, &jump, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    EXPECT_LT(jump, 1e-13) << k;
    // Each distinct point counted once: the same sum on any number of ranks (the figures
    // of one rank).
    const double sums[3] = {-1017.7604336553824, -163.28103862852751, 688.1649054526423};
    // The weights in coef.mult split a shared point among its copies: a value held by two elements
    // enters as two halves.
    const double s = glsc2(o.x(), coef.mult.data(), n);
    // The tolerance is relative, because the sums differ in size: for the second one it is about
    // 1.6e-9.
    EXPECT_NEAR(s, sums[k], 1e-11 * std::fabs(sums[k])) << k;
  }
  // Only element-local values for the others: the gradient of the same field jumps.
  gradient_t g;
  make(g, box, R"({"field": "u"})");
  g.compute(ts);
  std::vector<double> lo(g.outputs[0]->x(), g.outputs[0]->x() + n), hi = lo;
  gs.op_vector(lo.data(), n, GS_OP_MIN);
  gs.op_vector(hi.data(), n, GS_OP_MAX);
  double jump = 0.0;
  for (int32_t i = 0; i < n; ++i) jump = std::max(jump, hi[i] - lo[i]);
  MPI_Allreduce(MPI_IN_PLACE, &jump, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  // Proves that the input is rough enough for the test to mean something. If this derivative were
  // continuous too, the small jump of the curl would show nothing.
  EXPECT_GT(jump, 1e-6);
}

TEST_F(DerivedFields, Lambda2OfASolidRotation) {
  // For the velocity (-y, x, 0) the symmetric part S is zero and Omega^2 is diag(-1, -1, 0). The
  // eigenvalues in order are 0, -1, -1, and lambda2 is the middle one, -1.
  test::simcomp_case box(2, 2, 1, 4);
  box.set(box.field("u"), [](double, double y, double) { return -y; });
  box.set(box.field("v"), [](double x, double, double) { return x; });
  box.field("w") = 0.0;
  lambda2_t a, b;
  json_file oa;
  // The names given here do not choose the output: init replaces the list with ["lambda2"].
  make(a, box, R"({"fields": ["q", "r"]})", &oa);
  EXPECT_EQ(oa["fields"], json_file::parse(R"(["lambda2"])"));
  EXPECT_EQ(a.name, "lambda2");
  make(b, box, R"({"name": "second"})");
  EXPECT_EQ(a.outputs[0], b.outputs[0]);  // one shared registry field
  // -1 is a double eigenvalue of S^2 + Omega^2: the eigenvalue solve meets it to about the
  // square root of the rounding error.
  a.compute(ts);
  // Double precision rounds near 1e-16, whose square root is 1e-8, so a bound of 1e-12 as used for
  // the gradients would be too tight here.
  EXPECT_LT(max_error(*a.outputs[0], [](int32_t) { return -1.0; }), 1e-7);
  // Cleared because a and b write to the same field; otherwise the check on b would pass on the
  // values a left there.
  box.field("lambda2") = 0.0;
  b.compute(ts);
  EXPECT_LT(max_error(box.field("lambda2"), [](int32_t) { return -1.0; }), 1e-7);
  // The same on a deformed box.
  a.free();
  b.free();
  test::simcomp_case bent(2, 2, 1, 4, true);
  bent.set(bent.field("u"), [](double, double y, double) { return -y; });
  bent.set(bent.field("v"), [](double x, double, double) { return x; });
  bent.field("w") = 0.0;
  lambda2_t d;
  // An empty entry is enough: lambda2 works from u, v and w without being given their names.
  make(d, bent, "{}");
  d.compute(ts);
  EXPECT_LT(max_error(*d.outputs[0], [](int32_t) { return -1.0; }), 1e-7);
}

TEST_F(DerivedFields, ComputesReturnTheirScratchFields) {
  test::simcomp_case box(2, 1, 1, 4);
  curl_t c;
  make(c, box, R"({"fields": ["u", "v", "w"]})");
  divergence_t d;
  make(d, box, R"({"fields": ["u", "v", "w"]})");
  lambda2_t l;
  make(l, box, "{}");
  c.compute(ts);
  d.compute(ts);
  l.compute(ts);
  // Counted after a first round, since the first computes may add scratch fields that later rounds
  // reuse.
  const int32_t before = vork_scratch_registry.get_n_entries();
  for (int i = 0; i < 100; ++i) {
    c.compute(ts);
    d.compute(ts);
    l.compute(ts);
  }
  // A field that a compute failed to hand back could not be lent again, so 100 rounds would force
  // the registry to add entries.
  EXPECT_EQ(vork_scratch_registry.get_n_entries(), before);
}
