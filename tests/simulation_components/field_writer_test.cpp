/*
 * Checks the field writer component on a small simulation case: which fields it picks up or
 * registers, where it sends them and which settings it refuses. Without a file name the fields
 * join the list of the fluid output; with one, the writer puts an output of its own on the case's
 * output controller, and one test runs that controller and reads the file back. The fixture owns
 * the case, the writer and a temporary folder. Point zones live in a global registry, so the
 * fixture empties it after each test.
 */
#include "simulation_components/field_writer.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/fld_file_data.hpp"
#include "io/format/fld_file.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "simcomp_case.hpp"
#include "support/fatal.hpp"

using namespace vork;
namespace fs = std::filesystem;

namespace {

// Two elements along x with 3 points per direction are enough to tell a zone of one whole element
// from a zone holding part of one.
struct FieldWriter : ::testing::Test {
  test::simcomp_case box{2, 1, 1, 3};
  test::no_defaults_guard nd{false};
  std::string dir;
  field_writer_t fw;
  json_file object;

  void SetUp() override {
    char tmpl[] = "/tmp/vork_fwXXXXXX";
    // mkdtemp replaces the X characters inside tmpl itself, so the array has to be writable and
    // dir can take its value only after the call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    fw.free();
    vork_point_zone_registry.free();
    fs::remove_all(dir);
  }
  void make(const char* entry) {
    // init writes the settings it settled on back into the document, so the document stays in the
    // fixture for the tests to read.
    object = json_file::parse(entry);
    fw.init(object, box.c);
  }
};

}  // namespace

TEST_F(FieldWriter, WithoutAFileTheFluidOutputWritesTheFields) {
  make(R"({"type": "field_writer", "fields": ["u", "p"]})");
  EXPECT_EQ(fw.name, "field_writer");
  EXPECT_EQ(box.c.output_controller.count, 0);
  ASSERT_EQ(box.c.fluid_output.fluid_fields.size(), 2);
  // Addresses are compared because the output list has to refer to the registered fields
  // themselves, not to copies of them.
  EXPECT_EQ(box.c.fluid_output.fluid_fields.get_by_index(0), &box.field("u"));
  EXPECT_EQ(box.c.fluid_output.fluid_fields.get_by_index(1), &box.field("p"));
  EXPECT_EQ(object["name"], "field_writer");
  EXPECT_EQ(object["output_filename"], std::string(20, ' '));
  EXPECT_EQ(object["output_precision"], "single");
  EXPECT_EQ(object["output_format"], "nek5000");
  EXPECT_EQ(object["output_subdivide"], false);
  // A file name of blanks is none; a field nobody registered is registered on the velocity
  // dofmap, and one already there is left as it was.
  field_writer_t second;
  json_file o2 = json_file::parse(R"({"fields": ["fw_new", "u"], "output_filename": "   "})");
  // Taken before init, so that a registration replacing u would show up as a changed address.
  const field_t* u = &box.field("u");
  second.init(o2, box.c);
  EXPECT_EQ(box.c.output_controller.count, 0);
  EXPECT_EQ(&box.field("u"), u);
  EXPECT_EQ(box.field("fw_new").dof(), &box.c.fluid->dofmap);
  // Two entries from fw and two from second make 4: u is in the list twice, as a field already
  // listed is not merged.
  EXPECT_EQ(box.c.fluid_output.fluid_fields.size(), 4);
  second.free();
}

TEST_F(FieldWriter, AFileOfItsOwnOnTheOutputSchedule) {
  box.c.output_directory = dir + "/run1/";
  fs::create_directories(box.c.output_directory);
  make(R"({"fields": ["u", "v", "w"], "output_filename": "vort",
           "output_control": "tsteps", "output_value": 2})");
  ASSERT_EQ(box.c.output_controller.count, 1);
  EXPECT_EQ(box.c.output_controller.outputs[0], &fw.output);
  EXPECT_EQ(box.c.output_controller.controllers[0].step_interval, 2);
  EXPECT_EQ(box.c.fluid_output.fluid_fields.size(), 0);
  EXPECT_EQ(fw.output.output_file.get_base_fname(), dir + "/run1/vort.fld");
  EXPECT_EQ(fw.output.fields.get_by_index(2), &box.field("w"));
  box.field("u") = 1.5;
  time_state_t ts = box.c.time;
  // The interval is 2 steps, so step 2 is one at which the controller has to write.
  ts.tstep = 2;
  box.c.output_controller.execute(ts);
  ASSERT_TRUE(fs::exists(dir + "/run1/vort0.f00000"));
  ASSERT_TRUE(fs::exists(dir + "/run1/vort0.nek5000"));
  // An fld header is 132 characters long. XS03 means coordinates and three scalars: u, v and w go
  // out as scalars rather than as a velocity, which is why the read below looks in s[0].
  const std::string head = test::read_file(dir + "/run1/vort0.f00000").substr(0, 132);
  EXPECT_NE(head.find("XS03"), std::string::npos) << head;
  EXPECT_EQ(head.substr(0, 6), "#std 4");  // single precision by default
  // Read back: the first scalar holds u.
  fld_file_data_t back;
  file_t in;
  back.init(0);
  in.init(dir + "/run1/vort0.fld");
  in.read(back);
  ASSERT_EQ(back.n_scalars, 3);
  // 1.5 is exact in single precision, so the comparison needs no tolerance although the file
  // stores 4-byte numbers.
  EXPECT_EQ(back.s[0].x()[0], 1.5);
}

TEST_F(FieldWriter, SuffixesAndPrecisions) {
  struct row {
    const char* format;
    const char* suffix;
  };
  for (const row& r : std::vector<row>{{"nek5000", ".fld"}, {"fld", ".fld"}, {"adios2", ".bp"},
                                      {"vtkhdf", ".vtkhdf"}, {"csv", ".csv"}})
    EXPECT_EQ(field_output_suffix(r.format), r.suffix) << r.format;
  EXPECT_EQ(field_output_suffix(std::nullopt), ".fld");
  make(R"({"fields": ["u"], "output_filename": "d", "output_precision": "double"})");
  EXPECT_TRUE(dynamic_cast<fld_file_t*>(fw.output.output_file.file_type())->dp_precision);
  // The match is case-sensitive, so "Double" is refused like an unknown word. Neither entry names
  // a file, so the precision is checked even for a writer without one.
  for (const char* p : {"Double", "half"}) {
    field_writer_t w;
    json_file o = json_file::parse(std::string(R"({"fields": ["u"], "output_precision": ")") +
                                   p + "\"}");
    EXPECT_FATAL(w.init(o, box.c),
                 std::string("Invalid precision specified for field_writer: ") + p);
  }
  field_writer_t w;
  json_file o = json_file::parse(R"({"name": "x"})");
  EXPECT_FATAL(w.init(o, box.c), "Parameter fields missing from the case file");
}

TEST_F(FieldWriter, PointZones) {
  // The bound 1.1 takes in the whole first element (x from 0 to 1) but only the x = 1 face of the
  // second. Without full_elements the zone would therefore hold a part of the second element.
  json_file zone = json_file::parse(R"({"name": "z", "geometry": "box", "x_bounds": [-1.0, 1.1],
      "y_bounds": [-1.0, 2.0], "z_bounds": [-1.0, 2.0], "full_elements": true})");
  vork_point_zone_registry.add_point_zone_from_json(zone, box.c.fluid->dofmap);
  // The first element has points at x = 0, 0.5 and 1, so the bound 0.05 catches 9 of its 27
  // points.
  json_file half = json_file::parse(R"({"name": "half", "geometry": "box",
      "x_bounds": [-1.0, 0.05], "y_bounds": [-1.0, 2.0], "z_bounds": [-1.0, 2.0]})");
  vork_point_zone_registry.add_point_zone_from_json(half, box.c.fluid->dofmap);
  struct row {
    const char* entry;
    const char* message;  // none: it is set up
  };
  const std::vector<row> rows = {
      {R"({"fields": ["u"], "point_zone": "z"})",
       "Please provide a filename for the field_writer when using a point_zone with the key "
       "'output_filename'."},
      {R"({"fields": ["u"], "point_zone": "z", "output_filename": "  "})",
       "Please provide a filename for the field_writer when using a point_zone with the key "
       "'output_filename'."},
      {R"({"fields": ["u"], "point_zone": "z", "output_filename": "a", "output_format": "csv"})",
       "point_zone can only be used with nek5000/fld files"},
      {R"({"fields": ["u"], "point_zone": "z", "output_filename": "a"})", nullptr},
      // Part of an element cannot go into an fld file.
      {R"({"fields": ["u"], "point_zone": "half", "output_filename": "a"})",
       "A field_writer writes whole elements of a point zone: Parameter point_zone of "
       "simulation component field_writer is \"half\", but must be a point zone of whole "
       "elements (\"full_elements\": true)"},
  };
  for (const auto& r : rows) {
    field_writer_t w;
    json_file o = json_file::parse(r.entry);
    if (r.message != nullptr) {
      EXPECT_FATAL(w.init(o, box.c), r.message);
    } else {
      w.init(o, box.c);
      const auto* fld = dynamic_cast<fld_file_t*>(w.output.output_file.file_type());
      ASSERT_NE(fld, nullptr);
      EXPECT_EQ(fld->mask.size(), vork_point_zone_registry.get_point_zone_by_name("z").mask.size());
    }
    // The accepted row leaves the address of w.output in the controller, and w ends with this
    // pass. Emptying the controller here keeps it from holding a dead pointer in the next row.
    box.c.output_controller.free();
    box.c.output_controller.init(1.0);
  }
}
