// The concrete outputs: their file names and formats, the fluid output's field list, what the
// fld series of the fluid output holds, the formats this build cannot write, and the files
// outputs take at set-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/checkpoint.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/chkp_output.hpp"
#include "io/fld_fixture.hpp"
#include "io/fld_list_output.hpp"
#include "io/fluid_output.hpp"
#include "io/output_controller.hpp"
#include "common/time_state.hpp"
#include "io/format/bp_file.hpp"
#include "io/format/chkp_file.hpp"
#include "io/format/fld_file.hpp"
#include "io/format/hdf5_file.hpp"
#include "io/format/vtkhdf_file.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class Outputs : public fld_dir_t {};

using opt_s = std::optional<std::string_view>;

// Fields u, v, w, p and two scalars on a two-element mesh.
struct flow_fields {
  mesh_t msh;
  space_t Xh = make_space(3, 3, 3);
  dofmap_t dof;
  field_t u, v, w, p, temperature, c, rho;
  field_list_t scalars;
  flow_fields() {
    make_mesh(msh, 2);
    dof.init(msh, Xh);
    const char* names[] = {"u", "v", "w", "p", "temperature", "c", "rho"};
    field_t* fs[] = {&u, &v, &w, &p, &temperature, &c, &rho};
    for (int i = 0; i < 7; ++i) {
      fs[i]->init_external_dof(dof, names[i]);
      *fs[i] = 1.0 + i;
    }
    scalars.init(2);
    scalars.assign_to_field(0, temperature);
    scalars.assign_to_field(1, c);
  }
  fluid_output_fields_t fluid(bool compressible = false) {
    return {&u, &v, &w, &p, compressible ? &rho : nullptr};
  }
};

}  // namespace

// File names and the format objects they select, for every output type.
TEST_F(Outputs, FileNamesAndFormats) {
  flow_fields ff;
  chkp_t rec;
  struct Case {
    char kind;  // 'f' fluid, 'c' checkpoint, 'l' field list
    opt_s name, path, format;
    std::string fname;
    const std::type_info& type;
  };
  const Case cases[] = {
      {'f', {}, {}, "fld", "field.fld", typeid(fld_file_t)},
      {'f', {}, {}, {}, "field.fld", typeid(fld_file_t)},
      {'f', "flow", "out/", "vtkhdf", "out/flow.vtkhdf", typeid(vtkhdf_file_t)},
      {'f', {}, {}, "adios2", "field.bp", typeid(bp_file_t)},
      {'f', {}, {}, "FLD", "field.fld", typeid(fld_file_t)},
      {'f', {}, {}, "nek5000", "field.fld", typeid(fld_file_t)},
      {'f', "flow  ", {}, "vtkhdf  ", "flow.vtkhdf", typeid(vtkhdf_file_t)},
      {'f', {}, "out/", {}, "out/field.fld", typeid(fld_file_t)},
      {'c', "run1", "results/", "hdf5", "results/run1.h5", typeid(hdf5_file_t)},
      {'c', {}, {}, {}, "fluid.chkp", typeid(chkp_file_t)},
      {'c', {}, "cp/", "HDF5", "cp/fluid.chkp", typeid(chkp_file_t)},
      {'l', "brinkman", {}, {}, "brinkman.fld", typeid(fld_file_t)},
      {'l', "mesh", "ale/", {}, "ale/mesh.fld", typeid(fld_file_t)},
  };
  for (const Case& k : cases) {
    fluid_output_t fo;
    chkp_output_t co;
    fld_file_output_t lo;
    output_t* out = nullptr;
    if (k.kind == 'f') {
      fo.init(8, ff.fluid(), nullptr, k.name, k.path, k.format);
      out = &fo;
    } else if (k.kind == 'c') {
      co.init(rec, k.name, k.path, k.format);
      EXPECT_EQ(co.chkp, &rec);
      out = &co;
    } else {
      lo.init(4, *k.name, 3, k.path);
      EXPECT_EQ(lo.fields.size(), 3);
      out = &lo;
    }
    EXPECT_EQ(out->output_file.get_base_fname(), k.fname);
    EXPECT_TRUE(typeid(*out->output_file.file_type()) == k.type) << k.fname;
  }
}

// p, u, v, w, the scalars in order, the compressible density, then "max_wave_speed" when the
// registry holds it; an fld file takes the first scalar as temperature.
TEST_F(Outputs, FluidFieldList) {
  flow_fields ff;
  struct Case {
    bool scalars, compressible, wave_speed;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {false, false, false, {"p", "u", "v", "w"}},
      {true, false, false, {"p", "u", "v", "w", "temperature", "c"}},
      {true, false, true, {"p", "u", "v", "w", "temperature", "c", "max_wave_speed"}},
      {false, true, true, {"p", "u", "v", "w", "rho", "max_wave_speed"}},
  };
  for (const Case& k : cases) {
    vork_registry.init();
    if (k.wave_speed) vork_registry.add_field(ff.dof, "max_wave_speed");
    fluid_output_t fo;
    fo.init(8, ff.fluid(k.compressible), k.scalars ? &ff.scalars : nullptr);
    ASSERT_EQ(fo.fluid_fields.size(), static_cast<int32_t>(k.names.size()));
    for (int32_t i = 0; i < fo.fluid_fields.size(); ++i)
      EXPECT_EQ(fo.fluid_fields.name(i), k.names[i]);
    EXPECT_EQ(fo.fluid_fields.get_by_index(0), &ff.p);
    fo.free();
    EXPECT_EQ(fo.fluid_fields.size(), 0);
    EXPECT_EQ(ff.u.x()[0], 1.0);
    vork_registry.free();
  }
}

// The fluid output's fld series: pressure, velocity, the first scalar as temperature and the
// second as a passive scalar, coordinates in the first file only unless asked for in all.
TEST_F(Outputs, FluidOutputFldFiles) {
  flow_fields ff;
  for (bool all : {false, true}) {
    const std::string name = all ? "all" : "first";
    fluid_output_t fo;
    fo.init(8, ff.fluid(), &ff.scalars, name, path(""), std::nullopt, std::nullopt, all);
    EXPECT_EQ(fo.mesh_in_all_files, all);
    fo.sample(0.5);
    fo.sample(1.0);
    for (int n = 0; n < 2; ++n) {
      const auto b = file_bytes(path(name + "0.f0000" + std::to_string(n)));
      ASSERT_GE(b.size(), 132u);
      const std::string code(b.begin() + 83, b.begin() + 93);
      EXPECT_EQ(code, (n == 0 || all) ? "XUPTS01   " : "UPTS01    ") << name << n;
    }
  }
}

// Formats of libraries this build lacks stop when written; freeing the checkpoint output
// leaves the record alone.
TEST_F(Outputs, UnavailableFormatsAndRelease) {
  flow_fields ff;
  chkp_t rec;
  rec.add_fluid(ff.u, ff.v, ff.w, ff.p);
  fluid_output_t vtk, bp;
  vtk.init(8, ff.fluid(), nullptr, "a", path(""), "vtkhdf");
  bp.init(8, ff.fluid(), nullptr, "a", path(""), "adios2");
  EXPECT_FATAL(vtk.sample(0.0), "Vork needs to be built with HDF5 support");
  EXPECT_FATAL(bp.sample(0.0), "Vork needs to be built with ADIOS2 support");
  chkp_output_t h5;
  h5.init(rec, "a", path(""), "hdf5");
  EXPECT_FATAL(h5.sample(0.0), "Vork needs to be built with HDF5 support");

  chkp_output_t co;
  co.init(rec, std::nullopt, path(""), std::nullopt, true);
  co.sample(2.0);
  EXPECT_TRUE(std::filesystem::exists(path("fluid.chkp")));
  co.free();
  EXPECT_EQ(co.chkp, nullptr);
  EXPECT_EQ(co.output_file.file_type(), nullptr);
  EXPECT_EQ(rec.u, &ff.u);
  EXPECT_EQ(rec.p, &ff.p);
}

// Every output takes the files it writes: two that would write one file stop the set-up,
// naming both keys, however the name is spelt; an output set up again takes its own anew.
TEST(OutputClaims, TwoOutputsOfOneFileStop) {
  const std::string cwd = std::filesystem::current_path().string();
  // The folders the names lead to exist, as the set-up requires; left as they were.
  std::vector<std::string> made;
  for (const char* d : {"out", "run"})
    if (std::filesystem::create_directory(d)) made.push_back(d);
  const struct {
    std::string first, second;
    std::string shown;  // the file named in the stop; empty: both run
  } rows[] = {
      {"out/field.fld", "run/../out/field.fld", "run/../out/field0.f00000"},
      {"out/field.fld", "out/./field.fld", "out/./field0.f00000"},
      {"out/p.csv", cwd + "/out/p.csv", cwd + "/out/p.csv"},
      {"out/p.csv", "out/q.csv", ""},
      {"out/s.fld", "out/s0.fld", ""},  // s0.f00000 and s00.f00000
      {"out/fluid.chkp", "out/fluid.fld", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.first + " and " + r.second);
    output_controller_t oc;
    oc.init(1.0);
    file_t a, b;
    a.init(r.first);
    b.init(r.second);
    oc.claim(a, "case.a");
    oc.claim(a, "case.a");
    if (r.shown.empty())
      EXPECT_NO_THROW(oc.claim(b, "case.b"));
    else
      EXPECT_FATAL(oc.claim(b, "case.b"),
                   "Two outputs write the file " + r.shown +
                       ", each over the other's: give each its own file name (case.a and "
                       "case.b)");
    // A new set-up of the case starts with no file taken.
    oc.init(1.0);
    EXPECT_NO_THROW(oc.claim(b, "case.b"));
    // Files the set-up writes once (base shapes) stay taken after the file object named for
    // them is gone, whatever object names the next: two such files meet as two outputs do.
    oc.init(1.0);
    const auto set_up_file = [&oc](const std::string& name, const char* key) {
      file_t f;
      f.init(name);
      oc.claim_set_up_file(f, key);
    };
    set_up_file(r.first, "case.a");
    if (r.shown.empty())
      EXPECT_NO_THROW(set_up_file(r.second, "case.b"));
    else
      EXPECT_FATAL(set_up_file(r.second, "case.b"),
                   "Two outputs write the file " + r.shown +
                       ", each over the other's: give each its own file name (case.a and "
                       "case.b)");
  }
  std::error_code ec;
  for (const std::string& d : made) std::filesystem::remove(d, ec);  // only when still empty
}

// Two fld series in one folder whose names can meet after restarts stop the set-up, naming
// a file both could write and both keys: a series continued from file N has the series file
// <stem><N>.nek5000, a statistics series with a continued stem C goes on in C<N>0.f00000 with
// C<N>0.nek5000. Series that cannot meet are taken, whichever is claimed first.
TEST(OutputClaims, SeriesThatCanMeetStop) {
  std::vector<std::string> made;
  for (const char* d : {"out", "run"})
    if (std::filesystem::create_directory(d)) made.push_back(d);
  const struct {
    std::string first, first_continued, second, second_continued;
    std::string shown;  // the file named in the stop; empty: both taken
  } rows[] = {
      // The fluid's series from file 10 and a writer's "field1" from its start.
      {"out/field.fld", "", "out/field1.fld", "", "out/field10.nek5000"},
      {"out/field.fld", "", "out/field12.fld", "", "out/field120.nek5000"},
      {"out/field.fld", "", "out/field0.fld", "", ""},  // field<N> and field0<N>: no N meets
      {"out/field.fld", "", "out/field01.fld", "", ""},
      {"out/field.fld", "", "run/field1.fld", "", ""},
      {"out/field.fld", "", "out/field1.csv", "", ""},
      // Default statistics names, continued under their stems.
      {"out/fluid_stats0.fld", "fluid_stats", "out/fluid_stats1.fld", "",
       "out/fluid_stats10.f00000"},
      {"out/user_stats.fld", "user_stats", "out/user_stats3.fld", "", "out/user_stats30.f00000"},
      {"out/scalar_stats_s0.fld", "scalar_stats_s", "out/scalar_stats_s10.fld", "scalar_stats_s1",
       "out/scalar_stats_s100.f00000"},
      {"out/fluid_stats0.fld", "fluid_stats", "out/user_stats.fld", "user_stats", ""},
      {"out/fluid_stats0.fld", "fluid_stats", "out/field.fld", "", ""},
      {"out/fluid_stats0.fld", "fluid_stats", "out/fluid_stats.fld", "",
       "out/fluid_stats10.nek5000"},
      {"out/scalar_stats_s0.fld", "scalar_stats_s", "out/scalar_stats_t0.fld", "scalar_stats_t",
       ""},
      // Series files alone: st<N> of a plain series and st<N>0 of a continued one.
      {"out/st.fld", "", "out/x0.fld", "st", "out/st10.nek5000"},
  };
  for (const auto& r : rows) {
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(r.first + " and " + r.second + (swapped ? ", claimed the other way" : ""));
      output_controller_t oc;
      oc.init(1.0);
      file_t a, b;
      a.init(swapped ? r.second : r.first);
      b.init(swapped ? r.first : r.second);
      const std::string& ca = swapped ? r.second_continued : r.first_continued;
      const std::string& cb = swapped ? r.first_continued : r.second_continued;
      oc.claim(a, "case.a", ca);
      if (r.shown.empty())
        EXPECT_NO_THROW(oc.claim(b, "case.b", cb));
      else
        EXPECT_FATAL(oc.claim(b, "case.b", cb),
                     "Two outputs can come to write the file " + r.shown +
                         ", each over the other's: a restart goes on in series named by the "
                         "file name and a number, so give each a file name that is not the "
                         "other's followed by digits (case.a and case.b)");
    }
  }
  std::error_code ec;
  for (const std::string& d : made) std::filesystem::remove(d, ec);
}

namespace {

// An output of the file `fname` that writes nothing here.
class quiet_output_t : public output_t {
 public:
  explicit quiet_output_t(const std::string& fname) { init_base(fname); }
  ~quiet_output_t() override { quiet_output_t::free(); }
  void sample(double) override {}
  void free() override { free_base(); }
};

}  // namespace

// An output of the list whose schedule is "never" writes no file without output_at_end: it
// takes none, so another output's series or file that meets its names is taken, whichever is
// claimed first ("org" follows a first "never" alike); with output_at_end its names are taken
// as every writing output's are. A forced write then comes to it: it takes its files there and
// stops on the clash.
TEST(OutputClaims, OutputsThatCannotWriteTakeNoFile) {
  std::vector<std::string> made;
  if (std::filesystem::create_directory("out")) made.push_back("out");
  const std::string meet =
      ", each over the other's: a restart goes on in series named by the file name and a "
      "number, so give each a file name that is not the other's followed by digits (";
  const std::string same = ", each over the other's: give each its own file name (";
  const struct {
    const char *first, *first_control, *second, *second_control;
    bool output_at_end;
    std::string stop;  // the stop's text before the keys; empty: both taken
  } rows[] = {
      {"out/field.fld", "never", "out/field1.fld", "tsteps", false, ""},
      {"out/field.fld", "never", "out/field1.fld", "tsteps", true,
       "Two outputs can come to write the file out/field10.nek5000" + meet},
      {"out/field.fld", "tsteps", "out/field1.fld", "tsteps", false,
       "Two outputs can come to write the file out/field10.nek5000" + meet},
      {"out/field.fld", "never", "out/field.fld", "tsteps", false, ""},
      {"out/field.fld", "never", "out/field.fld", "never", false, ""},
      {"out/field.fld", "never", "out/field.fld", "tsteps", true,
       "Two outputs write the file out/field0.f00000" + same},
      {"out/field.fld", "never", "out/field1.fld", "org", false, ""},
      {"out/field.fld", "never", "out/field1.fld", "org", true,
       "Two outputs can come to write the file out/field10.nek5000" + meet},
  };
  for (const auto& r : rows) {
    // "org" copies the first output's schedule: only in that order.
    for (const bool swapped : {false, true}) {
      if (swapped && std::string_view(r.second_control) == "org") continue;
      SCOPED_TRACE(std::string(r.first) + " " + r.first_control + " and " + r.second + " " +
                   r.second_control + (r.output_at_end ? " with" : " without") +
                   " output_at_end" + (swapped ? ", the other way" : ""));
      output_controller_t oc;
      oc.init(1.0);
      oc.output_at_end = r.output_at_end;
      quiet_output_t a(swapped ? r.second : r.first), b(swapped ? r.first : r.second);
      oc.add(a, 1.0, swapped ? r.second_control : r.first_control);
      oc.claim(a.output_file, "case.a");
      oc.add(b, 1.0, swapped ? r.first_control : r.second_control);
      if (!r.stop.empty()) {
        EXPECT_FATAL(oc.claim(b.output_file, "case.b"), r.stop + "case.a and case.b)");
        continue;
      }
      EXPECT_NO_THROW(oc.claim(b.output_file, "case.b"));
      time_state_t t;
      t.end_time = 1.0;
      EXPECT_NO_THROW(oc.execute(t));  // nothing forced: the files stay apart
      // An output that writes took its files first; one that could not takes them now.
      const std::string_view control_a = swapped ? r.second_control : r.first_control;
      const std::string_view control_b = swapped ? r.first_control : r.second_control;
      const std::string now = control_a == "never" && control_b == "tsteps"
                                  ? "case.b and case.a)"
                                  : "case.a and case.b)";
      const std::string what = std::string_view(r.first) == r.second
                                   ? "Two outputs write the file out/field0.f00000" + same
                                   : "Two outputs can come to write the file out/field10.nek5000" +
                                         meet;
      EXPECT_FATAL(oc.execute(t, true), what + now);
    }
  }
  std::error_code ec;
  for (const std::string& d : made) std::filesystem::remove(d, ec);
}

// A file in a folder that does not exist stops the set-up naming the key; the output
// directory itself is made by the set-up, and a bare name lands in the working directory.
TEST(OutputClaims, AFileInAFolderThatDoesNotExistStops) {
  const test::scratch_dir dir("claim_folder");
  const std::string root = dir.path().string();
  std::filesystem::create_directories(dir.path() / "out");
  const struct {
    std::string name;
    std::string folder;  // in the stop; empty: taken
  } rows[] = {
      {root + "/out/p.csv", ""},
      {root + "/out/sub/p.csv", root + "/out/sub"},
      {root + "/out/sub/st.fld", root + "/out/sub"},
      {root + "/nosuch/out/p.csv", root + "/nosuch/out"},
      {"p_claim_folder.csv", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    output_controller_t oc;
    oc.init(1.0);
    file_t f;
    f.init(r.name);
    if (r.folder.empty()) {
      EXPECT_NO_THROW(oc.claim(f, "case.x.output_file"));
      continue;
    }
    const std::string first(trim_trailing(f.file_type()->get_next_output_fname()));
    EXPECT_FATAL(oc.claim(f, "case.x.output_file"),
                 "The folder " + r.folder + " of the file " + first +
                     " does not exist: give case.x.output_file a name in a folder that exists, "
                     "or make the folder first");
  }
}

// What stands where an output's file goes is judged when the output takes its files, for each
// file it makes (its data file, series file or companion, and the temporary name each is
// written under first, and those of the later numbers of a series): a folder, empty or holding a file, or another kind of file stops the
// set-up naming the file and the key, and so does a folder this process may not write into;
// nothing is removed. A regular file there, or a link to one, is the output's to write over.
TEST(OutputClaims, WhatStandsWhereAFileGoesIsJudged) {
  const test::scratch_dir dir("claim_places");
  const std::string root = dir.path().string() + "/";
  namespace fs = std::filesystem;
  const bool root_user = ::geteuid() == 0;  // writes into any folder: the permission row skips
  const auto folder = [](const std::string& p) { fs::create_directories(p); };
  const auto holding = [](const std::string& p) {
    fs::create_directories(p);
    std::ofstream(p + "/data") << "the user's";
  };
  const auto regular = [](const std::string& p) { std::ofstream(p) << "earlier"; };
  const struct {
    const char* row;
    std::string output;  // the name the output is given
    std::string there;   // what is made before the claim ...
    std::function<void(const std::string&)> make;
    std::string stop;    // ... and the stop's text after "The file " or "The folder "
  } rows[] = {
      {"csv_empty_folder", "p.csv", "p.csv", folder,
       "p.csv of case.x is a folder: move the folder away, or change case.x"},
      {"csv_folder_holding_a_file", "p.csv", "p.csv", holding,
       "p.csv of case.x is a folder: move the folder away, or change case.x"},
      {"csv_fifo", "p.csv", "p.csv", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); },
       "p.csv of case.x is a fifo, not a regular file: move it away, or change case.x"},
      {"csv_regular_file", "p.csv", "p.csv", regular, ""},
      {"csv_link_to_a_file", "p.csv", "p.csv",
       [&](const std::string& p) {
         regular(root + "elsewhere.csv");
         fs::create_symlink(root + "elsewhere.csv", p);
       },
       ""},
      {"fld_data_file", "st.fld", "st0.f00000", holding,
       "st0.f00000 of case.x is a folder: move the folder away, or change case.x"},
      {"fld_series_file", "st.fld", "st0.nek5000", folder,
       "st0.nek5000 of case.x (written with " + root +
           "st0.f00000) is a folder: move the folder away, or change case.x"},
      {"fld_temporary", "st.fld", ".st0.f00000.tmp", folder,
       ".st0.f00000.tmp of case.x (written with " + root +
           "st0.f00000) is a folder: move the folder away, or change case.x"},
      {"fld_later_data_file", "st.fld", "st0.f00003", holding,
       "st0.f00003 of case.x (written with " + root +
           "st0.f00000) is a folder: move the folder away, or change case.x"},
      {"fld_other_series", "st.fld", "st10.f00003", folder, ""},
      {"fld_files_there", "st.fld", "st0.f00000", regular, ""},
      {"chkp_companion", "c.chkp", "c00000.state", folder,
       "c00000.state of case.x (written with " + root +
           "c00000.chkp) is a folder: move the folder away, or change case.x"},
      {"chkp_companion_temporary", "c.chkp", ".c00000.state.tmp", folder,
       ".c00000.state.tmp of case.x (written with " + root +
           "c00000.chkp) is a folder: move the folder away, or change case.x"},
      {"chkp_later_companion_temporary", "c.chkp", ".c00002.state.tmp", folder,
       ".c00002.state.tmp of case.x (written with " + root +
           "c00000.chkp) is a folder: move the folder away, or change case.x"},
      {"vtk", "m.vtk", "m.vtk", folder,
       "m.vtk of case.x is a folder: move the folder away, or change case.x"},
      {"unwritable_folder", "ro/p.csv", "ro",
       [](const std::string& p) {
         fs::create_directories(p);
         fs::permissions(p, fs::perms::owner_read | fs::perms::owner_exec);
       },
       "ro of the file " + root + "ro/p.csv of case.x cannot be written into: Permission "
       "denied. Let this run write there, or change case.x"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    const bool permissions = std::string(r.row) == "unwritable_folder";
    if (permissions && root_user) {
      std::printf("Skipped as root, who may write into any folder: %s\n", r.row);
      continue;
    }
    const std::string there = root + r.there;
    r.make(there);
    output_controller_t oc;
    oc.init(1.0);
    file_t f;
    f.init(root + r.output);
    if (r.stop.empty()) {
      EXPECT_NO_THROW(oc.claim(f, "case.x"));
    } else {
      EXPECT_FATAL(oc.claim(f, "case.x"),
                   std::string(permissions ? "The folder " : "The file ") + root + r.stop);
      // Left as it stood.
      EXPECT_TRUE(fs::exists(fs::symlink_status(there)));
    }
    std::error_code ec;
    fs::permissions(there, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(there, ec);
  }
}
