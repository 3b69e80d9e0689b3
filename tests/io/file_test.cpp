/*
 * Checks file_t, the front end that picks a format object from a file name's suffix and passes
 * settings, counters, reads and writes on to it. Tests reach the held object through file_type()
 * and cast it to the class the suffix implies, to see that a call on the front end arrived there.
 * Many cases are tables whose rows each run on a new file_t, so no counter or option leaks from
 * one row to the next. Stops are compared by message, warnings by the exact text on standard
 * output.
 */
#include "io/file.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "io/format/bp_file.hpp"
#include "io/format/chkp_file.hpp"
#include "io/format/csv_file.hpp"
#include "io/format/fld_file.hpp"
#include "io/format/hdf5_file.hpp"
#include "io/format/map_file.hpp"
#include "io/format/re2_file.hpp"
#include "io/format/rea_file.hpp"
#include "io/format/stl_file.hpp"
#include "io/format/vmsh_file.hpp"
#include "io/format/vtk_file.hpp"
#include "io/format/vtkhdf_file.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// Runs `body` and returns what it wrote to standard output.
template <class F>
std::string stdout_of(F&& body) {
  // Googletest allows one stdout capture at a time, so calls to this helper must not be nested.
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

// The blanks, stars and newline are part of the exact comparison; a case that expects several
// warnings joins these strings in the order they are printed.
std::string warning(const std::string& msg) { return " *** WARNING: " + msg + " ***\n"; }

}  // namespace

TEST(FileFrontEnd, SuffixTableCreatesEachFormat) {
  struct row {
    const char* name;
    std::type_index type;
  };
  const std::vector<row> table = {
      {"box.vmsh", typeid(vmsh_file_t)},     {"box.re2", typeid(re2_file_t)},
      {"box.rea", typeid(rea_file_t)},       {"box.map", typeid(map_file_t)},
      {"field.fld", typeid(fld_file_t)},     {"run.chkp", typeid(chkp_file_t)},
      {"wing.stl", typeid(stl_file_t)},      {"probes.csv", typeid(csv_file_t)},
      {"out.vtk", typeid(vtk_file_t)},       {"out.bp", typeid(bp_file_t)},
      {"data.h5", typeid(hdf5_file_t)},      {"data.hdf5", typeid(hdf5_file_t)},
      {"out.vtkhdf", typeid(vtkhdf_file_t)},
  };
  for (const auto& r : table) {
    file_t f;
    f.init(r.name);
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(f.file_type(), nullptr) << r.name;
    // typeid of the dereferenced pointer gives the dynamic type, so a class derived from the
    // expected one would not pass.
    EXPECT_EQ(std::type_index(typeid(*f.file_type())), r.type) << r.name;
    EXPECT_EQ(f.file_type()->serial(), std::string(r.name) == "probes.csv") << r.name;
    EXPECT_EQ(f.get_fname(), r.name);
    // -1 means unnumbered, which is why get_fname above returns the name unchanged.
    EXPECT_EQ(f.get_counter(), -1);
    EXPECT_EQ(f.file_type()->get_start_counter(), 0);
    EXPECT_FALSE(f.file_type()->overwrite());
  }
}

TEST(FileFrontEnd, UnknownSuffixStops) {
  const std::string long_suffix(100, 'q');
  const std::string long_name = "a." + long_suffix;
  const std::string long_msg = "Unknown file format: \"" + long_suffix.substr(0, 80) + "\"";
  // The rows hold bare pointers into long_name and long_msg, so both strings must outlive the
  // table.
  const std::vector<std::pair<const char*, const char*>> table = {
      {long_name.c_str(), long_msg.c_str()},  // the suffix is held in 80 characters
      {"box.VMSH", "Unknown file format: \"VMSH\""},
      {"notes.txt", "Unknown file format: \"txt\""},
      // A '.' in a directory part starts no suffix: the whole name is taken as the suffix.
      {"./dir/data", "Unknown file format: \"./dir/data\""},
  };
  for (const auto& [name, msg] : table) {
    file_t f;
    // A successful init comes first, so that the null check below shows the failed init dropped
    // the old object rather than never having had one.
    f.init("held.csv");
    EXPECT_FATAL(f.init(name), msg);
    EXPECT_EQ(f.file_type(), nullptr) << "the object held before is gone";
  }
}

TEST(FileFrontEnd, SecondInitReplacesAndCopiesAreDeep) {
  file_t f;
  f.init("a.csv");
  // The options after the name are header, precision and layout. Precision 8 shows up below as
  // dp_precision, and the 3 as layout.
  f.init("b.bp", std::nullopt, 8, 3);
  ASSERT_EQ(typeid(*f.file_type()), typeid(bp_file_t));
  EXPECT_EQ(f.get_base_fname(), "b.bp");

  file_t g(f);
  ASSERT_NE(g.file_type(), f.file_type());
  ASSERT_EQ(typeid(*g.file_type()), typeid(bp_file_t));
  auto* gb = static_cast<bp_file_t*>(g.file_type());
  EXPECT_TRUE(gb->dp_precision);
  EXPECT_EQ(gb->layout, 3);
  // Changes made to the copy must not show in f, which keeps layout 3 and counter -1.
  g.set_layout(1);
  g.set_counter(4);
  EXPECT_EQ(static_cast<bp_file_t*>(f.file_type())->layout, 3);
  EXPECT_EQ(f.get_counter(), -1);

  file_t h;
  h = g;
  EXPECT_EQ(h.get_counter(), 4);
  EXPECT_NE(h.file_type(), g.file_type());

  f.free();
  EXPECT_EQ(f.file_type(), nullptr);
  f.free();  // nothing held: nothing happens
  EXPECT_FATAL(f.get_counter(), "File used before file_init");
}

TEST(FileFrontEnd, NumberedNames) {
  struct row {
    const char* name;
    int32_t counter;
    const char* fname;
    const char* next = nullptr;  // get_next_output_fname when it differs from fname
  };
  const std::vector<row> table = {
      {"run.csv", 7, "run00007.csv"},
      {"run.csv", -1, "run.csv"},
      {"run.csv", 0, "run00000.csv"},
      {"run.csv", 99999, "run99999.csv"},
      // fld names its data files itself: the next output is the series file after 12
      {"out/run.d/field.fld", 12, "out/run.d/field00012.fld", "out/run.d/field0.f00013"},
      {"csv", 7, "csv00007"},  // no '.': the digits go at the end
      {"csv", -1, "csv"},
  };
  // Names without a suffix, on a format object of its own.
  csv_file_t plain;
  // The front end would refuse this name, since it would take all of "run.d/data" as the suffix;
  // "csv" in the table passes because the whole name is then a known suffix.
  plain.init("run.d/data");
  plain.set_counter(7);
  EXPECT_EQ(plain.get_fname(), "run.d/data00007");
  for (const auto& r : table) {
    file_t f;
    f.init(r.name);
    f.set_counter(r.counter);
    EXPECT_EQ(f.get_fname(), r.fname) << r.name << " " << r.counter;
    EXPECT_EQ(f.get_base_fname(), r.name);
    EXPECT_EQ(f.file_type()->get_next_output_fname(), r.next != nullptr ? r.next : r.fname);
  }
}

TEST(FileFrontEnd, CounterOutsideFiveDigitsStops) {
  file_t f;
  f.init("run.csv");
  // set_counter accepts any of these values; the range 0 to 99999, with -1 for unnumbered, is
  // checked when the name is built.
  f.set_counter(100000);
  EXPECT_FATAL(f.get_fname(), "File counter 100000 does not fit the five-digit name of run.csv");
  f.set_counter(-2);
  EXPECT_FATAL(f.get_fname(), "File counter -2 does not fit the five-digit name of run.csv");
}

TEST(FileFrontEnd, CounterSeries) {
  file_t f;
  f.init("run.csv");
  // This reference stays valid only while f holds the same object. Calling g.init below keeps the
  // object, whereas f.init would replace it.
  generic_file_t& g = *f.file_type();
  g.set_start_counter(3);
  EXPECT_EQ(g.get_counter(), -1) << "setting the start leaves the counter";
  // The first increment of an unnumbered file goes to the start value, so -1 becomes 3 and not 0;
  // later ones add one.
  g.increment_counter();
  EXPECT_EQ(g.get_counter(), 3);
  g.increment_counter();
  EXPECT_EQ(g.get_counter(), 4);
  EXPECT_EQ(f.get_fname(), "run00004.csv");
  f.set_start_counter(10);
  EXPECT_EQ(f.get_counter(), 4) << "a numbered counter stays";
  EXPECT_EQ(g.get_start_counter(), 10);
  g.init("other.csv");  // init makes the file unnumbered again, the start stays
  EXPECT_EQ(g.get_counter(), -1);
  EXPECT_EQ(g.get_start_counter(), 10);
}

TEST(FileFrontEnd, LongNamesAreCut) {
  const std::string stem(1030, 'a');
  file_t f;
  // The name is exactly 1024 characters long. Five digits make it 1029, and the cut to 1024 drops
  // the last digit and ".csv", leaving "0000" at the end.
  f.init(std::string(1020, 'b') + ".csv");
  f.set_counter(1);
  EXPECT_EQ(f.get_fname().size(), 1024u);
  EXPECT_EQ(f.get_fname(), std::string(1020, 'b') + "0000");
  generic_file_t& g = *f.file_type();
  // 1034 characters are cut to the first 1024, all of them from the stem.
  g.init(stem + ".csv");
  EXPECT_EQ(g.get_base_fname(), std::string(1024, 'a'));
}

TEST(FileFrontEnd, SetterWarnings) {
  // An empty `out` means the setter must stay silent. For vtk only switching subdivision on warns;
  // switching it off prints nothing.
  struct row {
    const char* name;
    std::function<void(file_t&)> call;
    std::string out;
  };
  const std::vector<row> table = {
      {"f.fld", [](file_t& f) { f.set_layout(2); }, warning("No set_layout defined for fld yet")},
      {"p.csv", [](file_t& f) { f.set_precision(8); },
       warning("No precision strategy defined for csv files")},
      {"o.vtk", [](file_t& f) { f.set_subdivide(true); },
       warning("Subdivide output not supported for vtk files")},
      {"o.vtk", [](file_t& f) { f.set_subdivide(false); }, ""},
      {"m.vmsh", [](file_t& f) { f.set_overwrite(true); },
       warning("No set_overwrite defined for vmsh yet")},
      {"f.fld", [](file_t& f) { f.set_header("a,b"); },
       warning("No set_header defined for fld yet")},
      {"f.fld", [](file_t& f) { f.set_precision(8); }, ""},
      {"p.csv", [](file_t& f) { f.set_overwrite(true); }, ""},
      {"p.csv", [](file_t& f) { f.set_header("x,y"); }, ""},
      {"o.vtkhdf", [](file_t& f) { f.set_subdivide(true); }, ""},
      {"o.vtkhdf", [](file_t& f) { f.set_precision(3); }, ""},
      {"d.h5", [](file_t& f) { f.set_overwrite(true); }, ""},
  };
  for (const auto& r : table) {
    file_t f;
    f.init(r.name);
    EXPECT_EQ(stdout_of([&] { r.call(f); }), r.out) << r.name;
  }
}

// An option left as nullopt is not passed on: fld would warn about a header, yet the first init is
// silent. One that is given is passed on even when false, so vmsh warns about overwrite in the
// last case.
TEST(FileFrontEnd, SettersReachTheFormats) {
  file_t f;
  EXPECT_EQ(stdout_of([&] { f.init("f.fld", std::nullopt, 8, 2); }), "")
      << "a layout for fld is ignored silently";
  EXPECT_TRUE(static_cast<fld_file_t*>(f.file_type())->dp_precision);
  EXPECT_FATAL(f.set_precision(16), "Invalid precision");

  f.init("p.csv", "a,b,c", std::nullopt, std::nullopt, true);
  auto* csv = static_cast<csv_file_t*>(f.file_type());
  EXPECT_EQ(csv->header(), "a,b,c");
  EXPECT_TRUE(csv->overwrite());

  // This init replaces the csv object, so the `csv` pointer must not be used from here on.
  f.init("o.vtkhdf", std::nullopt, 4);
  f.set_subdivide(true);
  auto* vh = static_cast<vtkhdf_file_t*>(f.file_type());
  EXPECT_EQ(vh->precision(), 4);
  EXPECT_TRUE(vh->subdivide());

  f.init("r.chkp", std::nullopt, std::nullopt, std::nullopt, true);
  EXPECT_TRUE(f.file_type()->overwrite());

  // Every option of init goes through its setter, in order: header, precision, overwrite.
  EXPECT_EQ(stdout_of([&] { f.init("m.vmsh", "h", 4, 1, false); }),
            warning("No set_header defined for vmsh yet") +
                warning("No precision strategy defined for vmsh files") +
                warning("No set_overwrite defined for vmsh yet"));
}

TEST(FileFrontEnd, HdfAndStandInsStop) {
  // A plain integer is enough as data, because each stop expected here is reported ahead of any
  // complaint about its type.
  int32_t x = 0;
  file_t f;
  f.init("d.h5");
  EXPECT_FATAL(f.read(x), "Vork needs to be built with HDF5 support");
  EXPECT_FATAL(f.write(x), "Vork needs to be built with HDF5 support");
  f.init("d.vtkhdf");
  EXPECT_FATAL(f.write(x, 1.5), "Vork needs to be built with HDF5 support");
  f.init("box.re2");
  EXPECT_FATAL(f.read(x), "File does not exist: box.re2");  // the re2 reader checks first
  f.init("box.rea");
  f.write(x);  // writing a rea file does nothing
}

TEST(FileFrontEnd, DataRefMatchesExactType) {
  // The virtual destructor makes base_t polymorphic; without it typeid on a base_t& would give the
  // static type.
  struct base_t {
    virtual ~base_t() = default;
  };
  struct derived_t : base_t {
    int v = 5;
  };
  derived_t d;
  base_t& b = d;
  data_ref_t r(b);
  ASSERT_NE(r.get<derived_t>(), nullptr) << "the dynamic type counts";
  EXPECT_EQ(r.get<derived_t>()->v, 5);
  // The match is exact, with no conversion to a base class: a derived_t is not found as base_t
  // even though it was passed through a base_t&.
  EXPECT_EQ(r.get<base_t>(), nullptr);
  const int32_t c = 3;
  data_ref_t rc(c);
  EXPECT_EQ(rc.get<int32_t>(), nullptr) << "a const object is not handed out as mutable";
  ASSERT_NE(rc.get<const int32_t>(), nullptr);
  EXPECT_EQ(*rc.get<const int32_t>(), 3);
  // Width counts too: an int32_t is not handed out as int64_t.
  EXPECT_EQ(rc.get<int64_t>(), nullptr);
}
