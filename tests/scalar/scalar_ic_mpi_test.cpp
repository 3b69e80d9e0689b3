// Initial values of a scalar: uniform, point zone, field file, the user's hook.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/log.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "scalar/scalar_fixture.hpp"
#include "scalar/scalar_ic.hpp"

using namespace vork;

namespace {

// Checks the initial values that a scalar gets from the built-in kinds and from a user hook. The
// fixture adds a bare field to a box without labeled zones, and its run method passes a kind and
// its JSON parameters to the set-up, returning the log and handing back a fatal message. The tests
// then compare text on rank 0 and field values point by point. Two of them look at points shared
// between elements, where differing copies must end up as their mean.
struct ic_box : test::scalar_box {
  field_t s;
  ic_box() : scalar_box(3, 2, 2, 2, false) { s.init_external_dof(ch.dof, "temp"); }
  // The log of one built-in initial condition; the fatal message (if any) in `error`.
  std::string run(const char* type, const char* params, int32_t index, std::string* error) {
    test::no_defaults_guard nd(false);
    json_file j = json_file::parse(params);
    test::log_capture log;
    try {
      set_scalar_ic_int(s, coef, ch.gs, type, j, index);
    } catch (const fatal_error& e) {
      // Written on failure alone: after a successful call the string keeps what the caller had in
      // it, so it has to start out empty.
      if (error != nullptr) *error = e.message();
      // The importer stopped inside its own log section.
      if (e.message().rfind("Invalid file name", 0) == 0) vork_log.end_section();
    }
    return log.finish();
  }
};

std::string user_name;
void user_ic(std::string_view name, field_list_t& fields) {
  user_name = std::string(name);
  // A failed ASSERT leaves this hook, not the test that passed it in.
  ASSERT_EQ(fields.size(), 1);
  field_t& f = *fields.get_by_index(0);
  // The value follows the local index, so copies of one shared point start out different. Rank 1
  // writes 1.0, 1.5, 2.0, 1.0 and so on.
  for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = pe_rank + 0.5 * (i % 3);  // not continuous
}

}  // namespace

TEST(ScalarIC, BuiltInKindsTheirLogsAndErrors) {
  struct row {
    const char* type;
    const char* params;
    int32_t index;
    const char* log;    // nullptr: not checked
    const char* error;  // "" : none
  };
  // Blanks after the kind are ignored, but its case counts, and an integer 1 is refused where a
  // real is wanted. The last row has no target_index: the loading line must then be absent, even
  // though the scalar index is 3.
  const std::vector<row> rows = {
      {"uniform", R"({"value": 1.5})", 1, "Type : uniform\nValue: 1.500000E+00\n", ""},
      {"uniform  ", R"({"value": -2.0})", 1, "Type : uniform\nValue: -2.000000E+00\n", ""},
      {"Uniform", R"({"value": 1.5})", 1, nullptr,
       R"(Invalid initial condition: Parameter type is "Uniform", but must be "uniform", )"
       R"("point_zone" or "field", or "user" (a user hook))"},
      {"uniform", R"({"value": 1})", 1, nullptr, "Parameter value is neither a real nor a string."},
      {"uniform", "{}", 1, nullptr, "Parameter value missing from the case file"},
      {"field", R"({"file_name": "init", "target_index": 2})", 1,
       "Loading scalar #2 into scalar #1\n",
       "Invalid file name for the initial condition. The file format must be e.g. "
       "'mean0.f00001', not 'init'"},
      {"field", R"({"file_name": "init"})", 3, "",
       "Invalid file name for the initial condition. The file format must be e.g. "
       "'mean0.f00001', not 'init'"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.params);
    ic_box box;
    std::string error;
    const std::string log = box.run(r.type, r.params, r.index, &error);
    EXPECT_EQ(error, r.error);
    if (r.log != nullptr && pe_rank == 0) {
      if (std::string(r.error).empty()) {
        EXPECT_EQ(log, r.log);
      } else {
        // An empty expected log means that no loading line may appear. The find below succeeds on
        // an empty string, so this comparison is what tests that row.
        EXPECT_EQ(log.find("Loading scalar") != std::string::npos, std::string(r.log) != "")
            << log;
        EXPECT_NE(log.find(r.log), std::string::npos) << log;
      }
    }
    if (std::string(r.error).empty()) {
      // The expected value is picked from the parameter text, so a new successful row with another
      // value needs a change here too.
      const double v = std::string(r.params).find("-2.0") != std::string::npos ? -2.0 : 1.5;
      for (int32_t i = 0; i < box.n; ++i) ASSERT_NEAR(box.s.x()[i], v, 1e-15);
    }
  }
}

TEST(ScalarIC, PointZoneOfWholeElementsAveragesItsBoundary) {
  ic_box box;
  test::no_defaults_guard nd(false);
  // The elements with x in [0, 1]: the points at x = 1 have one copy inside, one outside.
  json_file zone = json_file::parse(R"({"name": "half", "geometry": "box",
      "x_bounds": [0.2, 0.8], "y_bounds": [-1.0, 3.0], "z_bounds": [-1.0, 3.0],
      "full_elements": true})");
  vork_point_zone_registry.add_point_zone_from_json(zone, box.ch.dof);
  std::string error;
  const std::string log = box.run(
      "point_zone", R"({"base_value": 0.0, "zone_name": "half", "zone_value": 1.0})", 1, &error);
  EXPECT_EQ(error, "");
  // The two uniform lines at the end come from filling the field with base_value; the zone's value
  // then goes on top of it.
  if (pe_rank == 0)
    EXPECT_EQ(log,
              "Type       : point_zone\n"
              "Base value: 0.000000E+00\n"
              "Zone name : half\n"
              "Zone value: 1.000000E+00\n"
              "Type : uniform\n"
              "Value: 0.000000E+00\n");
  for (int32_t i = 0; i < box.n; ++i) {
    const double x = box.ch.dof.x[i];
    // At x = 1 the copies hold 1 and 0, and their mean is 0.5. Points shared across y or z inside
    // the zone have equal copies and stay at 1.
    const double want = x < 1.0 ? 1.0 : (x == 1.0 ? 0.5 : 0.0);
    ASSERT_NEAR(box.s.x()[i], want, 1e-15) << i;
  }
  // The message lists the zones that exist, so half must still be registered at this point.
  box.run("point_zone", R"({"base_value": 0.0, "zone_name": "none", "zone_value": 1.0})", 1,
          &error);
  EXPECT_EQ(error, "Point zone none could not be found in the registry. Parameter zone_name is "
                   "\"none\", but must be the name of a point zone (case.point_zones defines "
                   "half)");
  vork_point_zone_registry.free();
}

TEST(ScalarIC, UserHookThenSharedPointsAveraged) {
  ic_box box;
  test::log_capture log;
  set_scalar_ic_usr("temp", box.s, box.coef, box.ch.gs, &user_ic);
  const std::string text = log.finish();
  if (pe_rank == 0) EXPECT_EQ(text, "Type: user\n");
  EXPECT_EQ(user_name, "temp");
  // Every copy of a shared point now holds the same value.
  field_t copy;
  copy.init_external_dof(box.ch.dof);
  copy = box.s;
  // Adding up the copies and multiplying by mult gives back the value if the copies agree: 0.75
  // twice gives 1.5, times 0.5 is 0.75. Copies of 0.5 and 1.0 would also give 0.75 and match
  // neither.
  box.ch.gs.op_fld(copy, GS_OP_ADD);
  for (int32_t i = 0; i < box.n; ++i)
    ASSERT_NEAR(copy.x()[i] * box.coef.mult[i], box.s.x()[i], 1e-14) << i;
}
