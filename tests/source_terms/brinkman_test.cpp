// The Brinkman term: its objects, the permeability, the drag, the surface objects with their
// transforms and cache, the output and the set-up errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "source_terms/brinkman_source_term.hpp"
#include "source_terms/brinkman_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"

using namespace vork;

using test::brinkman_box;
using test::cube_distance;

namespace {
const auto zero = [](double, double, double) { return 0.0; };
}  // namespace

// Runs four set-ups in one registry: no objects, three overlapping objects, a zone alone and a
// uniform half indicator. Each later set-up must start from a cleared indicator, so the order of
// the resets matters as much as the order of the checks.
TEST(BrinkmanObjects, IndicatorPermeabilityAndDrag) {
  brinkman_box bb("objects");
  auto& b = bb.b;
  // No objects: K = 0 and no drag.
  auto none = bb.make(json_file::parse(R"({"limits": [0.0, 1000.0], "penalty": 1.0})"));
  // The forcing starts at 0.5, not 0, so the check below also catches a term that overwrites the
  // forcing instead of adding to it.
  b.set_rhs(0.5);
  none->compute_wrapper(test::at_time(0.0));
  for (int c = 0; c < 3; ++c)
    for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(b.f[c].x()[i], 0.5);

  // A point zone of half the box, and two overlapping fields.
  vork_point_zone_registry.init(json_file::parse(R"({"case": {"numerics": {"polynomial_order": 2},
      "point_zones": [{"geometry": "box", "name": "left", "x_bounds": [0.0, 1.0],
                       "y_bounds": [0.0, 2.0], "z_bounds": [0.0, 2.0]}]}})"),
                                b.ch.msh);
  vork_registry.add_field(b.ch.dof, "a");
  vork_registry.add_field(b.ch.dof, "b2");
  // The two fields overlap for 0.8 < y < 1.2, and b2 is 0.25 below that. At y = 0.4 they give 1
  // and 0.25, so the expected 1 rules out a sum (1.25) and a rule where the last object wins
  // (0.25).
  b.fill(vork_registry.get_field_by_name("a"), [](double, double y, double) { return y < 1.2 ? 1.0 : 0.0; });
  b.fill(vork_registry.get_field_by_name("b2"), [](double, double y, double) { return y > 0.8 ? 1.0 : 0.25; });
  // The indicator is a registry field under a fixed name and outlasts the term that filled it.
  // Clearing it makes the next result depend on the new objects alone.
  vork_registry.get_field_by_name("brinkman_indicator") = 0.0;
  auto t = bb.make(json_file::parse(R"({"limits": [0.0, 1000.0], "penalty": 1.0, "objects": [
      {"type": "point_zone", "name": "left"}, {"type": "field", "name": "a"},
      {"type": "field", "name": "b2"}]})"));
  for (int32_t i = 0; i < b.n; ++i) {
    // Every point is covered by a or b2 with 1 (the overlap too, never 2).
    ASSERT_EQ(bb.chi().x()[i], 1.0);
    // With an indicator of 1 the penalty cancels: 1000 * 1 * (1 + 1) / (1 + 1) = 1000, the upper
    // limit exactly.
    ASSERT_EQ(bb.K().x()[i], 1000.0);
  }
  vork_registry.get_field_by_name("brinkman_indicator") = 0.0;
  // The zone alone leaves points outside at 0, so both limits show up. The bound is inclusive: a
  // point at x = 1.0 counts as solid, as the <= in the check says.
  auto zone = bb.make(json_file::parse(R"({"limits": [0.0, 1000.0], "penalty": 1.0,
      "objects": [{"type": "point_zone", "name": "left"}]})"));
  for (int32_t i = 0; i < b.n; ++i)
    ASSERT_EQ(bb.K().x()[i], b.ch.dof.x[i] <= 1.0 ? 1000.0 : 0.0) << b.ch.dof.x[i];
  // The drag -K u per component.
  b.set_rhs(0.0);
  // The expected values imply the fixture's velocity (1 + x, y, 0). At x = 0.5, K is 1000 and the
  // first component becomes -1500; at x = 2, K is 0 and nothing is added. The third component
  // stays 0 whatever K is.
  zone->compute(test::at_time(0.0));
  for (int32_t i = 0; i < b.n; ++i) {
    const double K = bb.K().x()[i];
    ASSERT_EQ(b.f[0].x()[i], 0.0 - (1.0 + b.ch.dof.x[i]) * K);
    ASSERT_EQ(b.f[1].x()[i], 0.0 - b.ch.dof.y[i] * K);
    ASSERT_EQ(b.f[2].x()[i], 0.0);
  }
  // A partial indicator through the permeability mapping.
  vork_registry.get_field_by_name("brinkman_indicator") = 0.0;
  vork_registry.get_field_by_name("a") = 0.5;
  // The comparison is exact, so the expected expression keeps a fixed order of operations;
  // regrouping it could change the last bit. In numbers: 0.5 * 10 = 5, times 1.1 is 5.5, divided
  // by 0.6 is about 9.167, plus the lower limit 10 gives about 19.167.
  bb.make(json_file::parse(R"({"limits": [10.0, 20.0], "penalty": 0.1,
      "objects": [{"type": "field", "name": "a"}]})"));
  EXPECT_EQ(bb.K().x()[0], ((0.5 * (20.0 - 10.0)) * (1.0 + 0.1)) / (0.5 + 0.1) + 10.0);
}

// Scalar k of the file holds k * 0.01 * x, so the value read identifies the scalar that was
// picked. The name s12 needs both digits: the result must be 0.12 x, which scalar 1 or 2 would not
// give.
TEST(BrinkmanObjects, FileObjects) {
  brinkman_box bb("file");
  const std::string file = bb.scalar_file();
  for (const auto& [name, k] : std::vector<std::pair<std::string, int>>{{"s7", 7}, {"s12", 12}}) {
    // On the first pass no term has been made yet, so the indicator may not be registered; from
    // the second pass on it holds the previous scalar and has to be cleared.
    if (vork_registry.field_exists("brinkman_indicator"))
      vork_registry.get_field_by_name("brinkman_indicator") = 0.0;
    json_file e = json_file::parse(R"({"limits": [0.0, 1.0], "penalty": 1.0})");
    e["objects"] = json_file::array({{{"type", "file"}, {"file_name", file}, {"field_name", name}}});
    bb.make(e);
    for (int32_t i = 0; i < bb.b.n; ++i)
      ASSERT_EQ(bb.chi().x()[i], std::max(0.0, k * 0.01 * bb.b.ch.dof.x[i])) << name;
  }
  // Three ways to fail: an index of three digits, no field_name at all, and a file type that
  // cannot be read. The second message shows the fallback: without field_name the indicator's own
  // name is looked up, and that has no known prefix.
  for (const auto& [entry, message] : std::vector<std::pair<json_file, std::string>>{
           {{{"type", "file"}, {"file_name", file}, {"field_name", "s123"}},
            "For fields with prefix s, the field name must be in the format sXX, where XX is "
            "the index of the field in the fld file"},
           {{{"type", "file"}, {"file_name", file}},
            "Unknown field prefix in field name: brinkman_indicator"},
           {{{"type", "file"}, {"file_name", "shape.txt"}}, "Brinkman cannot read file: shape.txt"},
       }) {
    json_file e = json_file::parse(R"({"limits": [0.0, 1.0], "penalty": 1.0})");
    e["objects"] = json_file::array({entry});
    EXPECT_FATAL(bb.make(e), message);
  }
}

// Builds the same cube in three ways, directly, by a fitted unit cube and from the cache, and
// compares them. The steps share the one json entry e, which is edited in place, so each step
// relies on the keys left by the one before.
TEST(BrinkmanSurface, SignedDistanceTransformsAndCache) {
  brinkman_box bb("surface");
  auto& b = bb.b;
  const std::string cube = bb.cube_stl("cube.stl", 0.5f, 1.5f);
  const std::string unit = bb.cube_stl("unit.stl", 0.0f, 1.0f);
  const double d_max = 0.25;
  json_file e = json_file::parse(R"({"limits": [0.0, 1000.0], "penalty": 1.0})");
  e["objects"] = json_file::array({{{"type", "boundary_mesh"}, {"name", cube},
                                    {"distance_transform", {{"type", "smooth_step"},
                                                            {"value", d_max}}}}});
  bb.make(e);
  // A copy is needed, since the later set-ups write into the same indicator field.
  std::vector<double> direct(bb.chi().x(), bb.chi().x() + b.n);
  int inside = 0, outside = 0, between = 0;
  for (int32_t i = 0; i < b.n; ++i) {
    // The distance is 0 in the cube and grows outside it. With d_max = 0.25, a point facing the
    // cube at x = 0.4 has d = 0.1 and must lie strictly between 0 and 1, while one at x = 0.2 has
    // d = 0.3 and must be exactly 0.
    const double d = cube_distance(b.ch.dof.x[i], b.ch.dof.y[i], b.ch.dof.z[i], 0.5, 1.5);
    if (d == 0.0) {
      ASSERT_EQ(direct[i], 1.0);
      ++inside;
    } else if (d >= d_max) {
      ASSERT_EQ(direct[i], 0.0);
      ++outside;
    } else {
      ASSERT_GT(direct[i], 0.0);
      ASSERT_LT(direct[i], 1.0);
      ++between;
    }
  }
  // Guards against an empty check: if no point fell in the cube or beyond d_max, the exact
  // comparisons above would never have run.
  EXPECT_GT(inside, 0);
  EXPECT_GT(outside, 0);

  // The unit cube fitted into [0.5, 1.5] x [0.5, 1.7] x [0.5, 1.5] with one scale: the same.
  vork_registry.get_field_by_name("brinkman_indicator") = 0.0;
  e["objects"][0]["name"] = unit;
  // The box is 1, 1.2 and 1 wide and the cube 1 wide, so the smallest ratio, 1, is the common
  // scale. The spare 0.2 in y stays above the cube: the translation is 0.5 in y too, not the 0.6
  // that centring would give.
  e["objects"][0]["mesh_transform"] = {{"type", "bounding_box"},
                                       {"box_min", {0.5, 0.5, 0.5}},
                                       {"box_max", {1.5, 1.7, 1.5}}};
  std::string text;
  {
    test::scoped_env env;
    // The logged text is compared literally, so logging variables set in the caller's environment
    // must not alter it.
    env.clear_log_variables();
    test::log_capture log;
    bb.make(e);
    text = log.finish();
  }
  EXPECT_NE(text.find("Scaling:     1.000000    1.000000    1.000000"), std::string::npos) << text;
  EXPECT_NE(text.find("Translation:     0.500000    0.500000    0.500000"), std::string::npos)
      << text;
  // A tolerance instead of equality, because scaling and moving the triangles may round
  // differently from reading a cube that is already in place.
  for (int32_t i = 0; i < b.n; ++i) ASSERT_NEAR(bb.chi().x()[i], direct[i], 1e-6);

  // Cache: written at the first run, read at the next without the surface, bit for bit.
  e["objects"][0].erase("mesh_transform");
  // Back to the cube that needs no transform, so the cached run describes the same geometry as the
  // first one.
  e["objects"][0]["name"] = cube;
  e["objects"][0]["cache"] = true;
  e["objects"][0]["cache_file"] = bb.dir + "/brk_cache";
  vork_registry.get_field_by_name("brinkman_indicator") = 0.0;
  bb.make(e);
  // The key cache_file is a prefix: the output adds 0.f00000 for the data and 0.nek5000 for the
  // index that goes with it.
  EXPECT_TRUE(std::filesystem::exists(bb.dir + "/brk_cache0.f00000"));
  EXPECT_TRUE(std::filesystem::exists(bb.dir + "/brk_cache0.nek5000"));
  const std::vector<double> K1(bb.K().x(), bb.K().x() + b.n);
  // With the surface file gone, the next set-up can succeed only by reading the cache. The exact
  // comparison after it also needs the cache to hold full double precision, as values in the
  // transition zone would not survive rounding to single.
  std::filesystem::remove(cube);
  vork_registry.get_field_by_name("brinkman_indicator") = 0.0;
  bb.make(e);
  for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(bb.K().x()[i], K1[i]);
}

TEST(BrinkmanOutput, WrittenOnceAtSetUp) {
  brinkman_box bb("output");
  vork_registry.add_field(bb.b.ch.dof, "a");
  json_file e = json_file::parse(R"({"limits": [0.0, 10.0], "penalty": 1.0,
      "objects": [{"type": "field", "name": "a"}], "output": {"enable": true}})");
  // Without a separator added by the term, the file would land beside the directory under a joined
  // name, and the check below would not find it.
  e["output"]["path"] = bb.dir;  // no final "/"
  bb.make(e);
  EXPECT_TRUE(std::filesystem::exists(bb.dir + "/brinkman0.f00000"));
  e["output"]["precision"] = "half";
  EXPECT_FATAL(bb.make(e), "Unknown output precision: Parameter output.precision is \"half\", "
                           "but must be \"sp\", \"single\", \"dp\" or \"double\"");
}

TEST(BrinkmanObjects, SetUpErrors) {
  brinkman_box bb("errors");
  const std::string empty = bb.cube_stl("empty.stl", 0.0f, 1.0f, 0);
  const std::string cube = bb.cube_stl("cube.stl", 0.0f, 1.0f);
  // Builds a valid surface case and merges one deviation into it. merge_patch works recursively: a
  // patch with only distance_transform.type = "ramp" replaces the type but keeps the value 0.1, so
  // a missing value cannot be what fails.
  const auto surface = [&](const std::string& name, json_file extra) {
    json_file o = {{"type", "boundary_mesh"}, {"name", name},
                   {"distance_transform", {{"type", "smooth_step"}, {"value", 0.1}}}};
    o.merge_patch(extra);
    json_file e = json_file::parse(R"({"limits": [0.0, 1.0], "penalty": 1.0})");
    e["objects"] = json_file::array({o});
    return e;
  };
  // Each entry pairs a case with its full message. The second entry has two bad objects, a missing
  // field and an unknown type, and expects the message of the first: objects are handled in order
  // and the first error ends the set-up.
  const std::vector<std::pair<json_file, std::string>> cases = {
      {json_file::parse(R"({"limits": [0.0, 1.0, 2.0], "penalty": 1.0})"),
       "brinkman_limits must be a 2 element array of reals: Parameter limits is [0.0,1.0,2.0], "
       "but must be 2 numbers (the permeability in the fluid, in the solid)"},
      {json_file::parse(R"({"limits": [0.0, 1.0], "penalty": 1.0,
           "objects": [{"type": "field", "name": "none_such"}, {"type": "foo"}]})"),
       "Field none_such could not be found in the registry. Parameter name is \"none_such\", "
       "but must be the name of a field in the registry"},
      {json_file::parse(R"({"limits": [0.0, 1.0], "penalty": 1.0,
           "objects": [{"type": "point_zone", "name": "nowhere"}]})"),
       "Point zone nowhere could not be found in the registry. Parameter name is \"nowhere\", "
       "but must be the name of a point zone (case.point_zones defines none)"},
      {json_file::parse(R"({"limits": [0.0, 1.0], "penalty": 1.0, "filter": {"type": "foo"}})"),
       "Brinkman source term unknown filter type: Parameter filter.type is \"foo\", but must "
       "be \"none\" or \"PDE\""},
      {surface(empty, json_file::object()), "No elements in the boundary mesh"},
      {surface(cube, {{"mesh_transform", {{"type", "stretch"}}}}), "Unknown mesh transform"},
      {surface(cube, {{"distance_transform", {{"type", "ramp"}}}}), "Unknown distance transform"},
      {surface(cube, {{"mesh_transform", {{"type", "bounding_box"}, {"box_min", {0.0, 0.0}},
                                          {"box_max", {1.0, 1.0, 1.0}}}}}),
       "Case file: mesh_transform. box_min and box_max must be 3 element arrays of reals"},
  };
  vork_registry.add_field(bb.b.ch.dof, "a");
  for (const auto& [entry, message] : cases) EXPECT_FATAL(bb.make(entry), message);
  // The permeability divides by the indicator plus the penalty: without objects the indicator
  // is 0; a field object gives it any value.
  const std::string rule = ", but must be a number whose sum with the indicator is nowhere 0 "
                           "(above 0 for an indicator of 0 to 1)";
  EXPECT_FATAL(bb.make(json_file::parse(R"({"limits": [0.0, 1.0], "penalty": 0.0})")),
               "Brinkman term: the permeability divides by the indicator plus the penalty, "
               "which is 0 where the indicator is 0.0. Parameter penalty is 0.0" + rule);
  // The check is on the sum, not on the penalty's sign: 0.5 + (-0.5) is exactly 0 in floating
  // point, so this pair hits the forbidden value without rounding.
  vork_registry.get_field_by_name("a") = 0.5;
  EXPECT_FATAL(bb.make(json_file::parse(R"({"limits": [0.0, 1.0], "penalty": -0.5,
                   "objects": [{"type": "field", "name": "a"}]})")),
               "Brinkman term: the permeability divides by the indicator plus the penalty, "
               "which is 0 where the indicator is 0.5. Parameter penalty is -0.5" + rule);
  vork_registry.get_field_by_name("a") = 0.0;
  // The valid object comes first so that the faulty one has index 1; the message counts objects
  // from 0.
  json_file e = json_file::parse(R"({"limits": [0.0, 1.0], "penalty": 1.0,
      "objects": [{"type": "field", "name": "a"}, {"type": "foo"}]})");
  EXPECT_FATAL(bb.make(e), "Brinkman object: 1 unknown type: foo. Parameter objects[1].type is "
                           "\"foo\", but must be \"boundary_mesh\", \"field\", \"file\" or "
                           "\"point_zone\"");
  std::unique_ptr<source_term_t> slot;
  json_file one = json_file::parse(R"({"type": "brinkman", "limits": [0.0, 1.0], "penalty": 1.0})");
  // Calls the factory directly to pass a forcing list with one field.
  EXPECT_FATAL(source_term_factory(slot, one, bb.b.rhs1, bb.b.coef, "s"),
               "Number of fields for the Brinkman source term must be 3.");
}

// The field steps from 1 to 0 at x = 1. The unfiltered copy must still be that step exactly, while
// the indicator itself must differ from it somewhere by more than 1e-3. This shows that the filter
// acts and leaves its input alone, not how accurate it is.
TEST(BrinkmanObjects, PdeFilterSmoothsTheIndicator) {
  brinkman_box bb("filter");
  vork_registry.add_field(bb.b.ch.dof, "a");
  bb.b.fill(vork_registry.get_field_by_name("a"), [](double x, double, double) { return x < 1.0 ? 1.0 : 0.0; });
  json_file e = json_file::parse(R"({"limits": [0.0, 1.0], "penalty": 1.0,
      "objects": [{"type": "field", "name": "a"}], "filter": {"type": "PDE", "radius": 0.5}})");
  bb.make(e);
  const field_t& raw = vork_registry.get_field_by_name("brinkman_unfiltered");
  double change = 0.0;
  for (int32_t i = 0; i < bb.b.n; ++i) {
    ASSERT_EQ(raw.x()[i], bb.b.ch.dof.x[i] < 1.0 ? 1.0 : 0.0);
    change = std::max(change, std::fabs(bb.chi().x()[i] - raw.x()[i]));
  }
  EXPECT_GT(change, 1e-3);
}

// The PDE filter's solve settings are checked by the one domain table, naming their path in the
// case as the fluid's solvers' are; before, a tolerance of 0 or an iteration limit of 0 was
// taken.
TEST(BrinkmanObjects, PdeFilterSolveSettingsNameTheirPath) {
  brinkman_box bb("filter_keys");
  vork_registry.add_field(bb.b.ch.dof, "a");
  const std::pair<const char*, const char*> rows[] = {
      {R"("tolerance": 0.0)",
       "Parameter case.fluid.source_terms[0].filter.tolerance is 0.0, but must be a positive "
       "finite number"},
      {R"("max_iter": 0)",
       "Parameter case.fluid.source_terms[0].filter.max_iter is 0, but must be at least 1"},
  };
  for (const auto& [setting, message] : rows) {
    SCOPED_TRACE(setting);
    json_file doc = json_file::parse(
        std::string(R"({"case": {"fluid": {"source_terms": [{"limits": [0.0, 1.0], "penalty": 1.0,
            "objects": [{"type": "field", "name": "a"}],
            "filter": {"type": "PDE", "radius": 0.5, )") +
        setting + "}}]}}}");
    // Tracking has to start on the whole document, before the sub-entries are taken out. The entry
    // passed to make holds none of its parents, yet the message must name the full path from case
    // down to the filter key.
    json_track_reads(doc);
    json_file fluid, entry;
    json_get_subdict(doc, "case.fluid", fluid);
    json_extract_item_from_array(*json_find(fluid, "source_terms"), 0, entry);
    EXPECT_FATAL(bb.make(entry), message);
  }
}
