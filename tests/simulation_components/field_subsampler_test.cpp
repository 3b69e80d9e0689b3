/*
 * Checks the subsampler on one rank from its JSON entry to the files it writes. The fixture
 * registers three point zones in the global registry, the tests set up components on the box's
 * case, and teardown empties the zone registry again. The set-up tests cover which compute
 * function, space and mesh an entry selects, which entries stop, and what init writes back into
 * the entry. The later tests run compute, which fills the new registry fields from their sources,
 * and then the output controller, which writes those fields to disk.
 */
#include "simulation_components/field_subsampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/point_zones/point_zone_registry.hpp"
#include "simcomp_case.hpp"
#include "support/fatal.hpp"
#include "support/fld_reader.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;

namespace {

// A 4 x 1 x 1 box at lx 8 with the zones "three" (the first three elements, whole), "points"
// (the same box without full_elements) and "none" (whole elements, outside the mesh).
struct FieldSubsampler : ::testing::Test {
  // With lx 8 the fluid has order 7 and 8 * 8 * 8 = 512 points per element, so an entry asking for
  // order 7 asks for no change.
  test::simcomp_case box{4, 1, 1, 8};
  test::no_defaults_guard nd{false};
  test::scratch_dir dir{"subsampler"};

  void SetUp() override {
    // The trailing slash is needed because file names are appended directly, as in
    // output_directory + "sub.fld".
    box.c.output_directory = dir.path().string() + "/";
    // The x bounds 0.2 to 2.8 cut through the first and third unit cells and miss the fourth. With
    // full_elements the cut cells count whole, which gives three elements.
    for (const char* z :
         {R"({"name": "three", "geometry": "box", "x_bounds": [0.2, 2.8],
              "y_bounds": [-1.0, 2.0], "z_bounds": [-1.0, 2.0], "full_elements": true})",
          R"({"name": "points", "geometry": "box", "x_bounds": [0.2, 2.8],
              "y_bounds": [-1.0, 2.0], "z_bounds": [-1.0, 2.0]})",
          R"({"name": "none", "geometry": "box", "x_bounds": [10.0, 11.0],
              "y_bounds": [10.0, 11.0], "z_bounds": [10.0, 11.0], "full_elements": true})"}) {
      json_file zone = json_file::parse(z);
      vork_point_zone_registry.add_point_zone_from_json(zone, box.c.fluid->dofmap);
    }
  }
  // The zone registry outlives the fixture, so it is emptied before the next SetUp adds the same
  // three names.
  void TearDown() override { vork_point_zone_registry.free(); }

  // Works on a copy, so the case's own time state stays as it was; step(2) has tstep 2 and t =
  // 0.2.
  time_state_t step(int32_t n) {
    time_state_t ts = box.c.time;
    ts.tstep = n;
    ts.t = 0.1 * n;
    return ts;
  }
};

using impl = field_subsampler_t::compute_fn;

}  // namespace

// One row per combination of order and zone. The expected lx is the order plus one (3 gives 4, 2
// gives 3), or the fluid's 8 when the order is absent or unchanged.
TEST_F(FieldSubsampler, DecisionTableOfTheEntry) {
  struct row {
    const char* keys;     // besides "source_fields" and the name
    const char* message;  // a stop, or none
    impl variant;
    int32_t lx;
    bool warns;
  };
  // Fills the variant of the rows that stop; they leave the loop before variant and lx are
  // compared.
  const impl none = nullptr;
  const std::vector<row> rows = {
      {"", "Invalid configuration: please pass either a point zone or a valid polynomial order.",
       none, 0, false},
      {R"(, "polynomial_order": 7)",
       "Invalid configuration: no change in polynomial order and no point zone provided. "
       "Parameter polynomial_order is 7, but must be an order other than the fluid's (7), or come "
       "with a point_zone",
       none, 0, false},
      {R"(, "polynomial_order": 7, "point_zone": "three")", nullptr,
       &field_subsampler_t::compute_pz, 8, true},
      {R"(, "polynomial_order": 3)", nullptr, &field_subsampler_t::compute_xh, 4, false},
      {R"(, "point_zone": "three")", nullptr, &field_subsampler_t::compute_pz, 8, false},
      {R"(, "polynomial_order": 2, "point_zone": "three")", nullptr,
       &field_subsampler_t::compute_pz_xh, 3, false},
  };
  // Each row needs its own name: the fields it registers stay in the registry after the component
  // is gone, and a repeated name such as s2/u would stop.
  int k = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.keys);
    const std::string nm = "s" + std::to_string(k++);
    // The keys are either empty or begin with a comma, so the spliced text stays valid JSON.
    json_file o = json_file::parse(R"({"name": ")" + nm + R"(", "source_fields": ["u"])" +
                                   r.keys + "}");
    field_subsampler_t s;
    if (r.message != nullptr) {
      EXPECT_FATAL(s.init(o, box.c), r.message);
      continue;
    }
    test::stdio_capture cap;
    s.init(o, box.c);
    const std::string out = cap.finish().out;
    // Comparing the two booleans checks both directions: the warning must appear for order 7 with
    // a zone and must be absent from the other rows.
    EXPECT_EQ(out.find("No change in polynomial order Space-to-space interpolation disabled.") !=
                  std::string::npos,
              r.warns)
        << out;
    EXPECT_TRUE(s.compute_impl == r.variant);
    EXPECT_EQ(s.lx, r.lx);
    EXPECT_EQ(s.Xh->lx, r.lx);
    // A space is owned just when the order changes, and a sub-mesh just when a zone is given. A
    // zone without a new order therefore owns its mesh but not its space.
    EXPECT_EQ(s.owns_space, r.lx != 8);
    EXPECT_EQ(s.owns_mesh, o.contains("point_zone"));
    EXPECT_EQ(s.msh->nelv, s.owns_mesh ? 3 : 4);
    // For example, order 2 on the zone gives 3 * 27 = 81 values, and order 3 on the whole mesh
    // gives 4 * 64 = 256.
    EXPECT_EQ(box.field((nm + "/u").c_str()).size(), s.msh->nelv * r.lx * r.lx * r.lx);
  }
}

TEST_F(FieldSubsampler, SetUpStops) {
  struct row {
    const char* entry;
    const char* message;
  };
  const std::string long_source(90, 'q');
  // The source exists in the registry, so the stop expected further down is about its 90
  // characters and not about a missing field.
  vork_registry.add_field(box.c.fluid->dofmap, long_source);
  // The order rows sit on both sides of the range 1 to 83. An order of 2000000000 would give about
  // 8e27 points per element, more than 64 bits hold, so the range must be checked before sizes are
  // computed.
  const std::vector<row> rows = {
      {R"({"source_fields": ["u"], "point_zone": "points"})",
       "full_elementsmust be enabled when sampling a point zone"},
      {R"({"source_fields": ["u"], "polynomial_order": 0})",
       "Parameter polynomial_order is 0, but must be an order of 1 to 83"},
      {R"({"source_fields": ["u"], "polynomial_order": -2, "point_zone": "three"})",
       "Parameter polynomial_order is -2, but must be an order of 1 to 83"},
      {R"({"source_fields": ["u"], "polynomial_order": 84})",
       "Parameter polynomial_order is 84, but must be an order of 1 to 83"},
      {R"({"source_fields": ["u"], "polynomial_order": 2000000000, "point_zone": "three"})",
       "Parameter polynomial_order is 2000000000, but must be an order of 1 to 83"},
      // <name>/<source> is a registry name.
      {R"({"name": "sssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
          "source_fields": ["u"], "polynomial_order": 3})",
       "Parameter name is \"sssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss\", "
       "but must be a name of at most 78 characters: its field <name>/u is a registry name, which "
       "holds 80"},
      {R"({"source_fields": ["u"], "polynomial_order": 3.0})",
       "Parameter polynomial_order is not an integer"},
      {R"({"source_fields": ["u"], "point_zone": "nowhere"})",
       "Point zone nowhere could not be found in the registry. Parameter point_zone is "
       "\"nowhere\", but must be the name of a point zone (case.point_zones defines three, "
       "points, none)"},
      {R"({"polynomial_order": 3})", "Parameter source_fields missing from the case file"},
      {R"({"source_fields": ["nothing"], "polynomial_order": 3})",
       "Field nothing could not be found in the registry. Parameter source_fields is "
       "[\"nothing\"], but must be names of fields in the registry"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    json_file o = json_file::parse(r.entry);
    field_subsampler_t s;
    test::stdio_capture quiet;
    EXPECT_FATAL(s.init(o, box.c), r.message);
  }
  // "sub/" + 90 characters would be cut by the writer to another name.
  {
    json_file o = json_file::parse(R"({"name": "sub", "polynomial_order": 3})");
    o["source_fields"] = json_file::array({long_source});
    field_subsampler_t s;
    EXPECT_FATAL(s.init(o, box.c), "Parameter source_fields is [\"" + long_source +
                                       "\"], but must be names of at most 80 characters, which "
                                       "a registry name holds (entry 0 has 90)");
    // "sub/" plus 76 characters is exactly 80, the name a cut would have left. Its absence shows
    // that the stop came before a field was added under it.
    EXPECT_FALSE(vork_registry.field_exists("sub/" + long_source.substr(0, 76)));
  }
  // The programmatic set-up with neither.
  field_subsampler_t s;
  // This path takes the source names directly, without a JSON entry, and its message lacks the
  // word "valid" that the JSON path has.
  EXPECT_FATAL(s.init_from_controllers_properties("p", box.c, -1, "tsteps", 1.0, "tsteps", 1.0,
                                                  "tsteps", 1.0, {"u"}),
               "Invalid configuration: please pass either a point zone or a polynomial order.");
}

// Uses no fixture because the box must be flat: the element count 0 in z makes it two-dimensional.
// Its lx 5 is order 4, so order 3 is a real change and needs interpolation.
TEST(FieldSubsamplerFlat, InterpolationOnATwoDimensionalMeshStops) {
  test::simcomp_case flat{2, 2, 0, 5};
  test::no_defaults_guard nd{false};
  json_file o = json_file::parse(R"({"source_fields": ["u"], "polynomial_order": 3})");
  field_subsampler_t s;
  EXPECT_FATAL(s.init(o, flat.c), "field_subsampler: interpolation needs a 3-D mesh");
}

TEST_F(FieldSubsampler, NamesAndTheComponentsObject) {
  json_file o = json_file::parse(R"({"name": "sub", "source_fields": ["u", "v"],
      "polynomial_order": 2, "point_zone": "three", "fields": ["p"]})");
  field_subsampler_t s;
  s.init(o, box.c);
  // Init replaces the "fields" given by the user, here "p", with the names of the new fields in
  // source order.
  EXPECT_EQ(o["fields"], json_file::parse(R"(["sub/u", "sub/v"])"));
  EXPECT_EQ(o["point_zone"], "three");
  EXPECT_EQ(o["output_filename"], "sub");
  ASSERT_EQ(s.fields.size(), 2);
  // The lists hold the addresses of the registry's fields, not copies, so a change to a registry
  // field is seen through them.
  EXPECT_EQ(s.fields.get_by_index(0), &box.field("sub/u"));
  EXPECT_EQ(s.fields.get_by_index(1), &box.field("sub/v"));
  EXPECT_EQ(s.source_list.get_by_index(1), &box.field("v"));
  // Source names are padded with blanks to 80 characters: "u" plus 79.
  EXPECT_EQ(s.source_fields[0], std::string("u") + std::string(79, ' '));
  // The registered field points at the layout inside the component, so the component must stay
  // alive and in place while that layout is used through the field.
  EXPECT_EQ(box.field("sub/u").dof(), &s.dof);
  // The writer writes exactly the new fields, with no zone of its own.
  ASSERT_EQ(s.writer.output.fields.size(), 2);
  EXPECT_EQ(s.writer.output.fields.get_by_index(1), &box.field("sub/v"));
  EXPECT_EQ(s.writer.output.output_file.get_base_fname(), box.c.output_directory + "sub.fld");
  // An explicit file name stays; the same name on a source already subsampled stops.
  json_file o2 = json_file::parse(R"({"name": "other", "source_fields": ["w"],
      "polynomial_order": 3, "output_filename": "mine"})");
  field_subsampler_t s2;
  s2.init(o2, box.c);
  EXPECT_EQ(o2["output_filename"], "mine");
  EXPECT_FALSE(o2.contains("point_zone"));
  json_file o3 = json_file::parse(R"({"name": "sub", "source_fields": ["u"],
      "polynomial_order": 3})");
  field_subsampler_t s3;
  // The name alone decides: sub/u is still registered by the first component, and the different
  // order does not help.
  EXPECT_FATAL(s3.init(o3, box.c), "Field with name sub/u is already registered");
}

TEST_F(FieldSubsampler, FirstComputeChecksAndFree) {
  // A zone empty on every rank warns at the first compute, then has no layout to fill.
  {
    json_file o = json_file::parse(R"({"name": "e", "source_fields": ["u"],
        "point_zone": "none"})");
    field_subsampler_t s;
    test::stdio_capture cap;
    s.init(o, box.c);
    // Records that the exception came; without it, a compute that returned normally would skip the
    // check in the handler unnoticed.
    bool stopped = false;
    try {
      s.compute(step(0));
    } catch (const fatal_error& e) {
      stopped = true;
      EXPECT_EQ(e.message(), "Dofmap not initialized or empty");
    }
    const std::string out = cap.finish().out;
    EXPECT_TRUE(stopped);
    EXPECT_NE(out.find(" *** WARNING: Point zone is empty ***"), std::string::npos) << out;
  }
  json_file o = json_file::parse(R"({"name": "f", "source_fields": ["u"],
      "polynomial_order": 3})");
  field_subsampler_t s;
  s.init(o, box.c);
  // Set after init, so the value must be picked up by compute. Interpolation keeps a constant at
  // each point, so index 17, within the first element's 64 values, is as good as another.
  box.field("u") = 2.5;
  s.compute(step(0));
  EXPECT_TRUE(s.check_done);
  EXPECT_NEAR(box.field("f/u").x()[17], 2.5, 1e-13);
  s.free();
  // Free resets lx to -1 but keeps check_done, the output controller's entry and the registered
  // field.
  EXPECT_TRUE(s.check_done);
  EXPECT_EQ(s.lx, -1);
  EXPECT_TRUE(box.c.output_controller.count >= 1);
  EXPECT_TRUE(vork_registry.field_exists("f/u"));
  EXPECT_FATAL(s.compute(step(0)), "field_subsampler must be initialized first!");
  s.free();  // twice is harmless
}

TEST_F(FieldSubsampler, TheFileAUserLoads) {
  json_file o = json_file::parse(R"({"name": "sub", "source_fields": ["v", "u"],
      "polynomial_order": 3, "output_precision": "double"})");
  field_subsampler_t s;
  s.init(o, box.c);
  box.set(box.field("u"), [](double x, double y, double) { return x * x * x + y; });
  box.set(box.field("v"), [](double, double, double z) { return 2.0 - z; });
  // Compute comes first in each step because the controller writes whatever the new fields hold at
  // that moment. Steps 1 and 2 give files 00000 and 00001.
  for (int32_t n = 1; n <= 2; ++n) {
    s.compute(step(n));
    box.c.output_controller.execute(step(n));
  }
  const test::fld_contents f0 = test::read_fld(dir / "sub0.f00000");
  const test::fld_contents f1 = test::read_fld(dir / "sub0.f00001");
  // Just the first file carries coordinates (the X), so the values of the second are checked at
  // the points read from the first.
  EXPECT_EQ(f0.code, "XS02");
  EXPECT_EQ(f1.code, "S02");
  EXPECT_EQ(f0.word, 8);
  EXPECT_EQ(f0.lx, 4);
  EXPECT_EQ(f0.lz, 4);
  EXPECT_EQ(f0.nelv, 4);
  EXPECT_EQ(f0.ids, (std::vector<int32_t>{1, 2, 3, 4}));
  const std::vector<std::string> series = test::read_series(dir / "sub0.nek5000");
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[2], "numtimesteps:     2");
  // S01 is v (the first source), S02 u, at the coordinates of the first file.
  const int64_t L = f0.points();
  // Coordinates are stored per element as all x, then all y, then all z. With L = 64, point 5 of
  // element 2 has x at 6 * 64 + 5 = 389, y at 453 and z at 517, while its scalars are at 2 * 64 +
  // 5 = 133.
  for (int64_t e = 0; e < f0.nelv; ++e) {
    for (int64_t i = 0; i < L; ++i) {
      const double x = f0.x[(3 * e + 0) * L + i], y = f0.x[(3 * e + 1) * L + i];
      const double z = f0.x[(3 * e + 2) * L + i];
      ASSERT_NEAR(f1.s[0][e * L + i], 2.0 - z, 1e-12);
      // Order 3 holds the cubic exactly, so just rounding remains; the values reach 65 at x = 4, y
      // = 1, which makes it larger than for 2 - z.
      ASSERT_NEAR(f1.s[1][e * L + i], x * x * x + y, 1e-11);
    }
  }
}
