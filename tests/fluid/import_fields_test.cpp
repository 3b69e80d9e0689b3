/*
 * Exercises the import of velocity, pressure and scalars from numbered field files against data
 * whose exact values are known. SetUp writes two short series into a temporary working folder, and
 * each stored number is computed by value() from the field, the sample and the position, so a
 * mixed-up field or sample shows as a wrong value. The tests call the fixture's import(), which
 * parses the settings, captures the log and passes on a stop as an exception. They then compare
 * fields with value(), or look at the log and at the settings the import has changed. The last
 * test takes the same data through the flow initial condition instead.
 */
#include "io/import_field_utils.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "fluid/flow_ic.hpp"
#include "gs/gather_scatter.hpp"
#include "sem/coef.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"

using namespace vork;

namespace {

// The value of file field q (0 u, 1 v, 2 w, 3 p, 4 t, 5 + k scalar k) of sample `sample`
// at a point.
double value(int q, int sample, double x, double y, double z) {
  // Sample 1, field 4 (t) at the point (0.5, 1, 0) gives 100 + 40 + 0.5 + 2 + 0 = 142.5. The
  // unequal factors on x, y and z also make swapped coordinates visible.
  return 100.0 * sample + 10.0 * q + x + 2.0 * y + 3.0 * z;
}

// Two hexahedra at lx 3, fields on them, and the series mean0 (samples 0 and 1) and run0
// (samples 1 and 10) written in a fresh working folder.
struct ImportFields : ::testing::Test {
  // Declaration order matters: members are destroyed in reverse, so the fields go before the
  // dofmap, and the dofmap before the space and the mesh it was built on.
  mesh_t msh;
  space_t Xh = test::make_space(3, 3, 3);
  dofmap_t dof;
  field_t u, v, w, p, t, s1, s2;
  std::filesystem::path dir, home;

  void SetUp() override {
    test::ensure_mpi_types();
    test::box_mesh(msh, 2, 1, 1);
    dof.init(msh, Xh);
    for (field_t* f : {&u, &v, &w, &p, &t, &s1, &s2}) f->init_external_dof(dof);
    home = std::filesystem::current_path();
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vork_import_XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
    write("mean.fld", {0, 1});
    write("run.fld", {1, 10});
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted; otherwise later tests would start in a
    // working directory that no longer exists.
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }

  // Writes one file per entry of `samples`, relative to the current folder, so SetUp must have
  // changed into the temporary one first. The name mean.fld with sample 1 becomes mean0.f00001.
  void write(const char* series, const std::vector<int>& samples) {
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture quiet;
    file_t f;
    f.init(series, std::nullopt, 8);
    for (const int sample : samples) {
      fld_file_data_t d;
      d.gdim = 3;
      d.glb_nelv = msh.glb_nelv;
      d.nelv = msh.nelv;
      d.offset_el = msh.offset_el;
      d.lx = d.ly = d.lz = 3;
      for (int32_t e = 0; e < msh.nelv; ++e) d.idx.push_back(msh.elements[e].e->id());
      const int32_t n = dof.size();
      auto fill = [&](vector_t& vec, int q) {
        vec.init(n);
        for (int32_t i = 0; i < n; ++i) vec.x()[i] = value(q, sample, dof.x[i], dof.y[i], dof.z[i]);
      };
      d.x.init(n);
      d.y.init(n);
      d.z.init(n);
      for (int32_t i = 0; i < n; ++i) {
        d.x.x()[i] = dof.x[i];
        d.y.x()[i] = dof.y[i];
        d.z.x()[i] = dof.z[i];
      }
      fill(d.u, 0);
      fill(d.v, 1);
      fill(d.w, 2);
      fill(d.p, 3);
      fill(d.t, 4);
      d.n_scalars = 2;
      d.s.resize(2);
      fill(d.s[0], 5);
      fill(d.s[1], 6);
      // The counter is set one below the wanted number because the write moves on to the next
      // sample: sample 0 needs -1, sample 10 needs 9.
      f.set_counter(sample - 1);
      f.write(d, 0.5 * sample);
    }
  }

  // ASSERT leaves only this helper on the first mismatch; the calling test goes on with its next
  // check.
  void expect_field(const field_t& f, int q, int sample) {
    for (int32_t i = 0; i < f.size(); ++i)
      ASSERT_DOUBLE_EQ(f.x()[i], value(q, sample, dof.x[i], dof.y[i], dof.z[i])) << q << " " << i;
  }

  // Runs the import with the settings `json`; returns the log (also when it stopped).
  std::string import(const char* file, const char* json, std::optional<std::string_view> mesh,
                     bool interpolate, field_list_t* scalars = nullptr,
                     const std::vector<int32_t>* index = nullptr) {
    test::no_defaults_guard nd(false);
    // Kept in a member rather than a local so that a test can inspect the keys the import added
    // after this call returns.
    settings = json_file::parse(json);
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    try {
      // Null takes the temperature's place among the targets, so the tests reach the temperature
      // only through slot 0 of an index list.
      import_fields_from_json(file, settings, mesh, &u, &v, &w, &p, nullptr, scalars, index,
                              interpolate);
    } catch (...) {
      // A throw leaves no return value, so the log is saved here for the test to read. A
      // successful import does not touch last_log, which then still holds the text of the last
      // stop.
      last_log = log.text();
      throw;
    }
    return log.finish();
  }
  json_file settings;
  std::string last_log;
};

}  // namespace

TEST_F(ImportFields, ReadsTheSampleTheNameGives) {
  // The mesh name has no sample number and would stop an interpolating import; it passes here
  // because interpolation is off.
  const std::string log = import("mean0.f00001", "{}", "mesh_not_read", false);
  EXPECT_NE(log.find("\n --------Import fields---------\n File name     : mean0.f00001\n"
                     " Interpolation : F\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Mesh file"), std::string::npos);  // without interpolation: not read
  EXPECT_NE(log.find("Reading fld file ./mean0.f00001"), std::string::npos);
  expect_field(u, 0, 1);
  expect_field(v, 1, 1);
  expect_field(w, 2, 1);
  expect_field(p, 3, 1);
  // The defaults of the settings are written in.
  EXPECT_EQ(settings, json_file::parse(R"({"tolerance": 2.220446049250313e-13, "padding": 0.01})"));
}

TEST_F(ImportFields, NamesWithoutASampleNumberStop) {
  const char* first =
      "Invalid file name for the initial condition. The file format must be e.g. 'mean0.f00001'";
  // Exactly five digits must follow ".f": the second name has four and the last has six.
  for (const char* name : {"mean0.fld", "mean0.f0001", "mean0", "mean0.f000001"}) {
    // A marker value that no written sample produces at the point checked below; finding it again
    // shows the stop came before u was filled.
    u = -1.0;
    EXPECT_FATAL(import(name, "{}", std::nullopt, false),
                 std::string(first) + ", not '" + name + "'");
    EXPECT_NE(last_log.find(std::string("File name     : ") + name + "\n Interpolation : F"),
              std::string::npos);
    EXPECT_EQ(u.x()[0], -1.0);
  }
  // The field file name is valid this time, so the stop can come only from the mesh name, which is
  // checked once interpolation is on.
  EXPECT_FATAL(import("mean0.f00001", "{}", "mesh0", true),
               "Invalid file name for the initial condition.The file format must be e.g. "
               "'mean0.f00001', not 'mesh0'");
}

// (These samples hold no coordinates, so the interpolation stops after the reads.)
TEST_F(ImportFields, InterpolationReadsTheMeshSampleFirst) {
  EXPECT_FATAL(import("run0.f00010", "{}", "run0.f00001", true),
               "Unable to retrieve mesh information from fld data.");
  // The heading line is 29 characters long and itself contains the mesh name, so the next search
  // starts 30 further on and finds the name in the message of the read. The third search starts
  // from that hit, which proves the order of the two reads.
  const auto mesh_line = last_log.find(" Mesh file     : run0.f00001\n");
  const auto first = last_log.find("run0.f00001", mesh_line + 30);
  const auto second = last_log.find("run0.f00010", first);
  EXPECT_NE(mesh_line, std::string::npos) << last_log;
  EXPECT_NE(first, std::string::npos) << last_log;
  EXPECT_NE(second, std::string::npos) << last_log;
  // Without a mesh name only the sample itself is read.
  EXPECT_FATAL(import("run0.f00010", "{}", std::nullopt, true),
               "Unable to retrieve mesh information from fld data.");
  EXPECT_EQ(last_log.find("Mesh file"), std::string::npos);
  EXPECT_EQ(last_log.find("run0.f00001"), std::string::npos) << last_log;
}

TEST_F(ImportFields, ScalarTargetsByIndexList) {
  field_list_t scalars;
  scalars.init(2);
  scalars.assign_to_field(0, s1);
  scalars.assign_to_field(1, s2);
  // Slot 0 is the temperature and slot k the k-th scalar, so {0, 2} sends file fields 4 and 6 to
  // s1 and s2.
  const std::vector<int32_t> temperature_and_second = {0, 2};
  import("mean0.f00001", "{}", std::nullopt, false, &scalars, &temperature_and_second);
  expect_field(s1, 4, 1);  // the temperature
  expect_field(s2, 6, 1);  // the second scalar
  import("mean0.f00000", "{}", std::nullopt, false, &scalars);
  expect_field(s1, 5, 0);  // in order without a list
  expect_field(s2, 6, 0);

  // One list too long for the two targets, one with an entry below slot 0, and one whose first
  // entry is valid while its second is one past the last slot, 2.
  const std::vector<int32_t> three = {0, 2, 1}, negative = {-1, 1}, beyond = {1, 3};
  EXPECT_FATAL(import("mean0.f00001", "{}", std::nullopt, false, &scalars, &three),
               "Scalar lists must have same size!");
  // The stop names the slot asked for, the file and the slots it holds.
  const std::string held = " of mean0.f00001, which holds the scalar slots T (0) and S01 to S02 "
                           "(1 to 2)";
  EXPECT_FATAL(import("mean0.f00001", "{}", std::nullopt, false, &scalars, &negative),
               "s_index_list entry out of bounds: slot -1" + held);
  EXPECT_FATAL(import("mean0.f00001", "{}", std::nullopt, false, &scalars, &beyond),
               "s_index_list entry out of bounds: slot 3" + held);
  // More targets than the file holds scalars, without a list: the import names both counts.
  field_t s3;
  s3.init_external_dof(dof);
  scalars.append(s3);
  EXPECT_FATAL(import("mean0.f00001", "{}", std::nullopt, false, &scalars),
               "3 scalar targets for 2 scalars held in the fld data");
}

TEST_F(ImportFields, TheFieldInitialCondition) {
  gs_t gs;
  coef_t coef;
  {
    // The set-up of the gather-scatter prints to standard output, which a log capture would not
    // collect.
    test::stdio_capture quiet;
    gs.init(dof);
    quiet.finish();
  }
  coef.init_all(gs);
  test::no_defaults_guard nd(false);
  json_file params = json_file::parse(R"({"file_name": "mean0.f00001"})");
  {
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    set_flow_ic_int(u, v, w, p, coef, gs, "field", params);
  }
  // Values of the coordinates agree between copies: the mean changes them by rounding only.
  for (int32_t i = 0; i < dof.size(); ++i) {
    // Near 100 neighbouring doubles lie about 1.4e-14 apart, so 1e-12 leaves room for the rounding
    // of the mean over shared points, yet is far below the gap between two fields or samples.
    ASSERT_NEAR(u.x()[i], value(0, 1, dof.x[i], dof.y[i], dof.z[i]), 1e-12);
    ASSERT_DOUBLE_EQ(p.x()[i], value(3, 1, dof.x[i], dof.y[i], dof.z[i]));
  }
  EXPECT_EQ(params, json_file::parse(R"({"file_name": "mean0.f00001", "interpolate": false,
      "mesh_file_name": "none"})"));
}
