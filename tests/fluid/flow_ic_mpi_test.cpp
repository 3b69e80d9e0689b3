// Initial conditions of the fluid on a box split over the ranks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "fluid/flow_ic.hpp"
#include "fluid/flow_profile.hpp"
#include "gs/gs_ops.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

// A 2 x 2 x 2 box at lx 3 with its geometric factors and the fields u, v, w, p, rho.
struct FlowIc : ::testing::Test {
  // Declared first so that it is destroyed last: coef and the fields below are set up from its gs
  // and dof.
  test::coef_chain chain;
  coef_t coef;
  field_t u, v, w, p, rho;
  // Runs before each test, and the order counts: chain.build needs the mesh, and coef and the
  // fields need the gs and dof that the build makes.
  void SetUp() override {
    test::box_mesh(chain.msh, 2, 2, 2);
    chain.build(3);
    coef.init_all(chain.gs);
    for (field_t* f : {&u, &v, &w, &p, &rho}) f->init_external_dof(chain.dof);
  }
  // Counts the points of this rank with shared ones repeated; the 8 elements of 27 points give 216
  // over the ranks together.
  int32_t n() const { return chain.dof.size(); }
  // Values that differ between the copies of a shared point.
  void scramble() {
    // The phase depends on the local index, the field number and the rank, so a test that starts
    // from here passes its consistency checks only if the copies were really made to agree.
    int k = 0;
    for (field_t* f : {&u, &v, &w, &p, &rho}) {
      ++k;
      for (int32_t i = 0; i < n(); ++i) f->x()[i] = std::sin(0.7 * i + k + 0.3 * pe_rank);
    }
  }
  // Values that agree between copies: functions of the coordinates.
  void smooth() {
    // At one coordinate the copies agree whatever element or rank holds them: u, with k = 1, is 1
    // + 1 + 2 - 1 = 3 at (1, 1, 1). rho is left as it was.
    int k = 0;
    for (field_t* f : {&u, &v, &w, &p}) {
      ++k;
      for (int32_t i = 0; i < n(); ++i)
        f->x()[i] = k + chain.dof.x[i] + 2.0 * chain.dof.y[i] - chain.dof.z[i];
    }
  }
  // Returns a copy, so a snapshot taken before a run is unaffected by what the run writes.
  std::vector<double> values(const field_t& f) const { return {f.x(), f.x() + n()}; }
  // Every copy of every point holds one value; `tol` > 0 (absolute) allows for sums over three or more
  // ranks, which the ranks add up in different orders.
  void expect_consistent(const field_t& f, double tol = 0.0) {
    // After the two operations lo and hi hold the smallest and largest copy of each point; if
    // these agree, so do the copies between them. The operations are collective, so every rank
    // must call this, and both finish before an assertion can return early on one rank.
    std::vector<double> lo = values(f), hi = values(f);
    chain.gs.op_vector(lo.data(), n(), GS_OP_MIN);
    chain.gs.op_vector(hi.data(), n(), GS_OP_MAX);
    for (int32_t i = 0; i < n(); ++i) {
      ASSERT_NEAR(lo[i], hi[i], tol) << i;
      // Ties the field itself to the common value. With tol 0 the match must be exact.
      ASSERT_NEAR(lo[i], f.x()[i], tol) << i;
    }
  }
  // Runs a built-in kind from the JSON object `params`; returns the log (rank 0).
  std::string run(const char* type, const char* params) {
    test::no_defaults_guard nd(false);
    json_file j = json_file::parse(params);
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    try {
      set_flow_ic_int(u, v, w, p, coef, chain.gs, type, j);
    } catch (...) {
      // The capture ends when the exception leaves this function, so its text is saved first.
      // Rethrowing lets EXPECT_FATAL still see the stop, and the test can then read last_log.
      last_log = log.text();
      throw;
    }
    return log.finish();
  }
  std::string last_log;
};

}  // namespace

TEST_F(FlowIc, Uniform) {
  scramble();
  const std::vector<double> p0 = values(p);
  // The blanks after the name are accepted and do not show in the log.
  const std::string log = run("uniform  ", R"({"value": [1.0, 2.0, 3.0]})");
  if (pe_rank == 0)
    EXPECT_EQ(log, "Type : uniform\nValue: [1.000000E+00, 2.000000E+00, 3.000000E+00]\n");
  for (int32_t i = 0; i < n(); ++i) {
    ASSERT_NEAR(u.x()[i], 1.0, 1e-15);
    ASSERT_NEAR(v.x()[i], 2.0, 1e-15);
    ASSERT_NEAR(w.x()[i], 3.0, 1e-15);
  }
  EXPECT_EQ(values(p), p0);  // the pressure is left alone
  for (field_t* f : {&u, &v, &w}) expect_consistent(*f);
  // A negative number takes one more column.
  const std::string neg = run("uniform", R"({"value": [-1.0, 0.5, 0.0, 9.0]})");
  // The fourth value, 9.0, is accepted but not logged, whereas a list of two stops in
  // BadKindsAndValues.
  if (pe_rank == 0)
    EXPECT_EQ(neg, "Type : uniform\nValue: [-1.000000E+00, 5.000000E-01, 0.000000E+00]\n");
}

TEST_F(FlowIc, Blasius) {
  struct row {
    const char* velocity;
    int axis;  // the component set, -1: none
  };
  // A profile is set only for flow along one positive axis. Two nonzero components, a negative one
  // or none at all leave the three fields as they were.
  const std::vector<row> rows = {{"[1.0, 0.0, 0.0]", 0}, {"[0.0, 2.0, 0.0]", 1},
                                 {"[0.0, 0.0, 3.0]", 2}, {"[1.0, 1.0, 0.0]", -1},
                                 {"[-1.0, 0.0, 0.0]", -1}, {"[0.0, 0.0, 0.0]", -1}};
  for (const auto& r : rows) {
    // Consistent starting values matter for the rows that set nothing: averaging the copies of
    // scrambled values would change them, and the comparison with before would fail.
    smooth();
    const std::vector<double> before[3] = {values(u), values(v), values(w)};
    const std::string params = std::string(R"({"delta": 0.8, "approximation": "sin",
                                               "freestream_velocity": )") + r.velocity + "}";
    const std::string log = run("blasius", params.c_str());
    if (pe_rank == 0)
      EXPECT_NE(log.find("Approximation : sin\nValue         : ["), std::string::npos) << log;
    const field_t* comps[3] = {&u, &v, &w};
    const double speed[3] = {1.0, 2.0, 3.0};
    // The wall distance is z for flow along x, x along y, y along z.
    const std::vector<double>* wall[3] = {&chain.dof.z, &chain.dof.x, &chain.dof.y};
    for (int c = 0; c < 3; ++c) {
      for (int32_t i = 0; i < n(); ++i) {
        // For [0.0, 2.0, 0.0] the axis is 1, so v must be blasius_sin(x, 0.8, 2.0) while u and w
        // must be 0.
        const double want = r.axis < 0         ? before[c][i]
                            : c == r.axis      ? blasius_sin((*wall[c])[i], 0.8, speed[c])
                                               : 0.0;
        ASSERT_NEAR(comps[c]->x()[i], want, 1e-14) << r.velocity << " component " << c;
      }
      expect_consistent(*comps[c]);
    }
  }
  const std::string log0 = "Type         : blasius\ndelta        : 8.000000E-01\n";
  // Names are matched with their case, so "Linear" is refused.
  EXPECT_FATAL(run("blasius", R"({"delta": 0.8, "approximation": "Linear",
                                  "freestream_velocity": [1.0, 0.0, 0.0]})"),
               R"(Invalid Blasius approximation: Parameter approximation is "Linear", but must be )"
               R"("linear", "quadratic", "cubic", "quartic", "sin" or "tanh")");
  // The parameters are logged before the approximation is checked, so the refused name still
  // appears in the log that run saved.
  if (pe_rank == 0)
    EXPECT_EQ(last_log, log0 + "Approximation : Linear\nValue         : [1.000000E+00," +
                            "0.000000E+00,0.000000E+00]\n");
}

TEST_F(FlowIc, PointZone) {
  // A zone of the whole element at the origin: its points on faces, edges and corners have
  // copies in other elements, which the zone does not select.
  test::no_defaults_guard nd(false);
  // Along each direction the points of the first element lie at 0, 0.5 and 1, so only its centre
  // falls within 0.4 to 0.6; full_elements widens the zone to its 27 points.
  json_file zone = json_file::parse(R"({"name": "z", "geometry": "box", "x_bounds": [0.4, 0.6],
      "y_bounds": [0.4, 0.6], "z_bounds": [0.4, 0.6], "full_elements": true})");
  vork_point_zone_registry.add_point_zone_from_json(zone, chain.dof);
  scramble();
  const std::string log = run("point_zone", R"({"base_value": [1.0, 2.0, 3.0], "zone_name": "z",
                                                "zone_value": [5.0, 6.0, 7.0]})");
  // The last two lines come from the uniform kind, here carrying the base value.
  if (pe_rank == 0)
    EXPECT_EQ(log,
              "Type       : point_zone\n"
              "Base value : 1.000000E+00, 2.000000E+00, 3.000000E+00\n"
              "Zone name : z\n"
              "Value      : [5.000000E+00,6.000000E+00,7.000000E+00 ]\n"
              "Type : uniform\n"
              "Value: [1.000000E+00, 2.000000E+00, 3.000000E+00]\n");
  const double base[3] = {1.0, 2.0, 3.0}, inside[3] = {5.0, 6.0, 7.0};
  const field_t* comps[3] = {&u, &v, &w};
  for (int32_t i = 0; i < n(); ++i) {
    const bool in_closure = chain.dof.x[i] <= 1.0 && chain.dof.y[i] <= 1.0 && chain.dof.z[i] <= 1.0;
    // mult is one over the number of copies, and rounding removes the error of the division. At
    // the corner (1, 1, 1) it is 1/8, so u must be (5 + 7 * 1) / 8 = 1.5; at a face centre with
    // two copies it is (5 + 1) / 2 = 3.
    const double copies = std::round(1.0 / coef.mult[i]);
    for (int c = 0; c < 3; ++c) {
      // One copy of the zone value, the other copies the base value: their mean.
      const double want = in_closure ? (inside[c] + (copies - 1.0) * base[c]) / copies : base[c];
      ASSERT_NEAR(comps[c]->x()[i], want, 1e-14) << i;
    }
  }
  for (field_t* f : {&u, &v, &w}) expect_consistent(*f);
  EXPECT_FATAL(run("point_zone", R"({"base_value": [1.0, 2.0, 3.0], "zone_name": "y",
                                     "zone_value": [5.0, 6.0, 7.0]})"),
               "Point zone y could not be found in the registry. Parameter zone_name is \"y\", "
               "but must be the name of a point zone (case.point_zones defines z)");
  // The registry is global and would carry zone z, built on this fixture's dof, into later tests.
  vork_point_zone_registry.free();
}

TEST_F(FlowIc, BadKindsAndValues) {
  struct row {
    const char* type;
    const char* params;
    const char* message;
  };
  // "user" is refused here because hooks go through set_flow_ic_usr. The point_zone row names a
  // zone this test does not register, yet expects the message on zone_value: the length is checked
  // before the zone is looked up.
  const std::vector<row> rows = {
      {"user", "{}",
       R"(Invalid initial condition: Parameter type is "user", but must be "uniform", )"
       R"("blasius", "point_zone" or "field", or "user" (a user hook))"},
      {"Uniform", R"({"value": [1.0, 2.0, 3.0]})",
       R"(Invalid initial condition: Parameter type is "Uniform", but must be "uniform", )"
       R"("blasius", "point_zone" or "field", or "user" (a user hook))"},
      {"uniform", R"({"value": [1.0, 2.0]})",
       "Initial condition parameter value must hold 3 values, not 2"},
      {"uniform", "{}", "Parameter value missing from the case file"},
      {"blasius", R"({"delta": 0.0, "approximation": "sin", "freestream_velocity": [1.0, 0.0, 0.0]})",
       "Initial condition parameter delta must be positive: Parameter delta is 0.0, but must be "
       "positive"},
      {"blasius", R"({"delta": 1.0, "approximation": "sin", "freestream_velocity": [1.0]})",
       "Initial condition parameter freestream_velocity must hold 3 values, not 1"},
      {"point_zone", R"({"base_value": [1.0, 2.0, 3.0], "zone_name": "z", "zone_value": []})",
       "Initial condition parameter zone_value must hold 3 values, not 0"},
      {"field", R"({"file_name": "mean0.fld"})",
       "Invalid file name for the initial condition. The file format must be e.g. "
       "'mean0.f00001', not 'mean0.fld'"},
  };
  for (const auto& r : rows) {
    // With copies that disagree, even a mere averaging pass before the stop would alter u and show
    // in the exact comparison below.
    scramble();
    const std::vector<double> u0 = values(u);
    EXPECT_FATAL(run(r.type, r.params), r.message);
    EXPECT_EQ(values(u), u0) << r.type;  // nothing changed before the stop
  }
}

namespace {
void fill_by_rank(std::string_view name, field_list_t& fields) {
  EXPECT_EQ(name, "fluid");
  for (int32_t k = 0; k < fields.size(); ++k) {
    field_t& f = *fields.get_by_index(k);
    // Copies get different values within a rank and between ranks, so agreement afterwards must
    // come from the caller of the hook. The term 10 k keeps the fields apart.
    for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = 10.0 * k + std::cos(i + pe_rank);
  }
}
// The hook is a plain function, so it leaves the names it saw here for the test to read.
std::vector<std::string> names;
void note_names(std::string_view, field_list_t& fields) {
  // The hook runs more than once in a test; without this the second list would follow the first.
  names.clear();
  for (int32_t k = 0; k < fields.size(); ++k) names.push_back(fields.get_by_index(k)->name());
  fill_by_rank("fluid", fields);
}
}  // namespace

TEST_F(FlowIc, UserHooks) {
  test::no_defaults_guard nd(false);
  // SetUp gave the fields no names, and the hook records them, so they are set up again with
  // names.
  u.init_external_dof(chain.dof, "u");
  v.init_external_dof(chain.dof, "v");
  w.init_external_dof(chain.dof, "w");
  p.init_external_dof(chain.dof, "p");
  rho.init_external_dof(chain.dof, "rho");
  {
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    set_flow_ic_usr(u, v, w, p, coef, chain.gs, &note_names, "fluid");
    const std::string text = log.finish();
    if (pe_rank == 0) EXPECT_EQ(text, "Type: user\n");
  }
  // Hooks pick fields by index, so the order is part of the interface: the compressible list puts
  // rho first and moves u from index 0 to 1.
  EXPECT_EQ(names, (std::vector<std::string>{"u", "v", "w", "p"}));
  // The pressure is made consistent too, unlike in the uniform case, where it is left alone. Sums
  // of cosines depend on the order of adding, hence the tolerance.
  for (field_t* f : {&u, &v, &w}) expect_consistent(*f, 1e-13);
  {
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    set_compressible_flow_ic_usr(rho, u, v, w, p, coef, chain.gs, &note_names, "fluid");
    const std::string text = log.finish();
    if (pe_rank == 0) EXPECT_EQ(text, "Type: user (compressible flows)\n");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"rho", "u", "v", "w", "p"}));
  for (field_t* f : {&rho, &u, &v, &w, &p}) expect_consistent(*f, 1e-13);
  // The placeholder hook stops with its own message when it is called.
  EXPECT_FATAL(set_flow_ic_usr(u, v, w, p, coef, chain.gs, &dummy_user_initial_conditions, "fluid"),
               "Dummy user defined initial condition set");
}
