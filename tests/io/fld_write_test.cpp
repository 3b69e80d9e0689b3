// The fld writer: file layout byte by byte, header columns, the series file, field codes,
// masked writing and the errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/format/fld_file.hpp"
#include "math/vector.hpp"
#include "mesh/mesh.hpp"
#include "sem/space.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "io/fld_fixture.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class FldWrite : public fld_dir_t {};

// Runs a body with the working directory in the scratch folder.
struct in_dir {
  explicit in_dir(const std::filesystem::path& d) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(d);
  }
  ~in_dir() { std::filesystem::current_path(old); }
  std::filesystem::path old;
};

}  // namespace

// 8-byte words, 3-D, sections X, U, P: the whole file, header column by column, test
// pattern, ids, the first value records and the metadata.
TEST_F(FldWrite, LayoutOfDoublePrecisionFile) {
  const int32_t N = 3, lx = 3, L = 27;
  fld_file_data_t d = fld_sample(3, lx, N, 0, N, "uvwp");
  file_t f;
  f.init(path("flow.fld"), std::nullopt, 8);
  f.write(d, 1.5);
  const auto b = file_bytes(path("flow0.f00000"));
  ASSERT_EQ(b.size(), static_cast<std::size_t>(136 + 4 * N + 56 * N * L + 56 * N));

  struct column {
    int first, last;
    std::string text;
  };
  const column header[] = {
      {1, 4, "#std"},   {5, 7, " 8 "},          {8, 9, " 3"},          {11, 12, " 3"},
      {14, 15, " 3"},   {17, 26, "         3"}, {28, 37, "         3"},
      {39, 58, " 0.1500000000000E+01"},         {60, 68, "        0"},  {70, 75, "     1"},
      {77, 82, "     1"}, {84, 93, "XUP       "}, {94, 132, std::string(39, ' ')},
  };
  for (const column& c : header) EXPECT_EQ(header_cols(b, c.first, c.last), c.text) << c.first;
  for (int c : {5, 7, 10, 13, 16, 27, 38, 59, 69, 76, 83}) EXPECT_EQ(b[c - 1], ' ') << c;
  EXPECT_EQ(std::vector<unsigned char>(b.begin() + 132, b.begin() + 136),
            (std::vector<unsigned char>{0xFA, 0x61, 0xD1, 0x40}));
  for (int e = 0; e < N; ++e) EXPECT_EQ(at<int32_t>(b, 136 + 4 * e), e + 1);

  // X: element records of x, y, z; then U; then P.
  const std::size_t x0 = 136 + 4 * N;
  for (int e = 0; e < N; ++e)
    for (int c = 0; c < 3; ++c)
      for (int i : {0, 13, 26})
        EXPECT_EQ(at<double>(b, x0 + 8 * (e * 3 * L + c * L + i)), fld_value(c, e, i));
  const std::size_t u0 = x0 + 24 * N * L, p0 = u0 + 24 * N * L, m0 = p0 + 8 * N * L;
  EXPECT_EQ(at<double>(b, u0 + 8 * (1 * 3 * L + 2 * L + 5)), fld_value(5, 1, 5));
  EXPECT_EQ(at<double>(b, p0 + 8 * (2 * L + 7)), fld_value(6, 2, 7));
  // Metadata: per element min and max of each component (4-byte reals), then U, then P.
  for (int e = 0; e < N; ++e)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(at<float>(b, m0 + 4 * (6 * e + 2 * c)), static_cast<float>(fld_value(c, e, 0)));
      EXPECT_EQ(at<float>(b, m0 + 4 * (6 * e + 2 * c + 1)),
                static_cast<float>(fld_value(c, e, L - 1)));
    }
  const std::size_t mp = m0 + 48 * N;
  EXPECT_EQ(at<float>(b, mp + 4 * (2 * 1 + 1)), static_cast<float>(fld_value(6, 1, L - 1)));
}

// A fresh object on a relative name: files in "./", the second without coordinates unless
// asked, the series file rewritten after every write.
TEST_F(FldWrite, SeriesNamesAndSeriesFile) {
  in_dir here(dir_);
  for (bool always : {false, true}) {
    fld_file_data_t d = fld_sample(3, 2, 2, 0, 2, "p");
    file_t f;
    f.init("flow.fld");
    fld_of(f).write_mesh_always = always;
    EXPECT_EQ(f.file_type()->get_next_output_fname(), "./flow0.f00000");
    f.write(d);
    EXPECT_EQ(fld_of(f).get_fld_fname(), "./flow0.f00000");
    EXPECT_EQ(header_cols(file_bytes("./flow0.f00000"), 84, 85), "XP");
    EXPECT_EQ(text_of("./flow0.nek5000"),
              "filetemplate:         flow%01d.f%05d\nfirsttimestep:     0\nnumtimesteps:     1\n");
    EXPECT_EQ(f.file_type()->get_next_output_fname(), "./flow0.f00001");
    f.write(d, 0.25);
    const auto b = file_bytes("./flow0.f00001");
    EXPECT_EQ(header_cols(b, 84, 86), always ? "XP " : "P  ");
    EXPECT_EQ(header_cols(b, 60, 68), "        1");
    EXPECT_EQ(text_of("./flow0.nek5000"),
              "filetemplate:         flow%01d.f%05d\nfirsttimestep:     0\nnumtimesteps:     2\n");
    EXPECT_EQ(fld_of(f).get_meta_fname(), "./flow0.nek5000");
  }
  // Another start counter names the series file after it; the data files keep "0.f".
  file_t g;
  g.init("out.fld");
  g.set_start_counter(3);
  fld_file_data_t d = fld_sample(2, 2, 1, 0, 1, "p");
  g.write(d);
  EXPECT_TRUE(std::filesystem::exists("./out0.f00003"));
  EXPECT_EQ(text_of("./out3.nek5000"),
            "filetemplate:         out%01d.f%05d\nfirsttimestep:     3\nnumtimesteps:     1\n");
  EXPECT_EQ(fld_file_counter_fname(fld_of(g), 12), "./out0.f00012");
}

// How a field list is spread over the slots, and the codes of data objects.
TEST_F(FldWrite, FieldCodes) {
  mesh_t msh;
  make_mesh(msh, 2, 3);
  space_t Xh = make_space(3, 3, 3);
  std::vector<field_t> fs(12);
  for (auto& fi : fs) fi.init_internal_dof(msh, Xh);
  auto list_of = [&](int m) {
    field_list_t l;
    for (int i = 0; i < m; ++i) l.append(fs[i]);
    return l;
  };
  struct row {
    const char* name;
    int items;
    bool flow;  // all skip flags false
    const char* first;
    const char* second;
  };
  const row rows[] = {
      {"one", 1, false, "XS01", "S01"},  {"flow4", 4, true, "XUP", "UP"},
      {"flow3", 3, true, "XPTS01", "PTS01"}, {"flow6", 6, true, "XUPTS01", "UPTS01"},
      {"twelve", 12, false, "XS12", "S12"},
  };
  for (const row& r : rows) {
    file_t f;
    f.init(path(std::string(r.name) + ".fld"));
    if (r.flow) {
      fld_of(f).skip_pressure = fld_of(f).skip_velocity = fld_of(f).skip_temperature = false;
    }
    field_list_t l = list_of(r.items);
    f.write(l);
    f.write(l);
    auto code = [&](const char* file) {
      std::string c = header_cols(file_bytes(path(file)), 84, 93);
      return c.substr(0, c.find(' '));
    };
    EXPECT_EQ(code((std::string(r.name) + "0.f00000").c_str()), r.first) << r.name;
    EXPECT_EQ(code((std::string(r.name) + "0.f00001").c_str()), r.second) << r.name;
  }
  // A single field is a list of one.
  file_t f;
  f.init(path("single.fld"));
  f.write(fs[0]);
  EXPECT_EQ(header_cols(file_bytes(path("single0.f00000")), 84, 88), "XS01 ");
}

// Two-dimensional data: a third velocity component goes out as the last scalar, and no
// metadata follows the value sections.
TEST_F(FldWrite, TwoDimensionalDataKeepsW) {
  const int32_t N = 2, L = 9;
  fld_file_data_t d = fld_sample(2, 3, N, 0, N, "uvw", 1);
  file_t f;
  f.init(path("plane.fld"), std::nullopt, 8);
  f.write(d);
  const auto b = file_bytes(path("plane0.f00000"));
  EXPECT_EQ(header_cols(b, 84, 93), "XUS02     ");
  EXPECT_EQ(header_cols(b, 14, 15), " 1");
  ASSERT_EQ(b.size(), static_cast<std::size_t>(136 + 4 * N + 8 * N * L * (2 + 2 + 1 + 1)));
  const std::size_t s2 = 136 + 4 * N + 8 * N * L * 5;
  for (int e = 0; e < N; ++e)
    EXPECT_EQ(at<double>(b, s2 + 8 * (e * L + 4)), fld_value(5, e, 4));
  // Without v and w the velocity repeats u.
  fld_file_data_t only_u = fld_sample(3, 2, 1, 0, 1, "u");
  file_t g;
  g.init(path("onlyu.fld"), std::nullopt, 8);
  g.write(only_u);
  const auto c = file_bytes(path("onlyu0.f00000"));
  const std::size_t u0 = 136 + 4 + 8 * 24;
  EXPECT_EQ(at<double>(c, u0 + 8 * 8 * 2 + 8 * 3), fld_value(3, 0, 3));
}

// 4-byte output: values rounded to the nearest float; extremes taken in double.
TEST_F(FldWrite, SinglePrecisionValuesAndExtremes) {
  fld_file_data_t d = fld_sample(3, 2, 1, 0, 1, "p", 0, false);
  d.p.x()[3] = 0.1;
  d.p.x()[5] = -7.3;
  file_t f;
  f.init(path("sp.fld"));
  f.write(d);
  const auto b = file_bytes(path("sp0.f00000"));
  EXPECT_EQ(header_cols(b, 6, 6), "4");
  EXPECT_EQ(header_cols(b, 84, 85), "P ") << "no coordinates in the data: no X section";
  ASSERT_EQ(b.size(), static_cast<std::size_t>(136 + 4 + 4 * 8 + 8));
  EXPECT_EQ(at<float>(b, 140 + 4 * 3), 0.1F);
  EXPECT_EQ(at<float>(b, 140 + 4 * 5), -7.3F);
  EXPECT_EQ(at<float>(b, 172), -7.3F);
  EXPECT_EQ(at<float>(b, 176), static_cast<float>(fld_value(6, 0, 7)));
}

// Masked writing on one rank: blocks name elements by their first point; vector sections
// take whole elements, scalars the masked positions in mask order; ids count from 1.
TEST_F(FldWrite, MaskedElements) {
  const int32_t L = 8;
  fld_file_data_t d = fld_sample(3, 2, 4, 0, 4, "p");
  d.idx = {11, 12, 13, 14};
  std::vector<int32_t> m;
  for (int i = L - 1; i >= 0; --i) m.push_back(2 * L + i);  // element 2, points reversed
  for (int i = 0; i < L; ++i) m.push_back(0 * L + i);       // element 0
  file_t f = fld_write_masked(path("masked.fld"), d, m);
  const auto b = file_bytes(path("masked0.f00000"));
  EXPECT_EQ(header_cols(b, 28, 37), "         2");
  EXPECT_EQ(at<int32_t>(b, 136), 1);
  EXPECT_EQ(at<int32_t>(b, 140), 2);
  const std::size_t x0 = 144, p0 = x0 + 8 * 2 * 3 * L;
  EXPECT_EQ(at<double>(b, x0 + 8 * 1), fld_value(0, 2, 1));             // element 2, x, point 1
  EXPECT_EQ(at<double>(b, x0 + 8 * (3 * L + 2 * L + 4)), fld_value(2, 0, 4));  // element 0, z
  EXPECT_EQ(at<double>(b, p0), fld_value(6, 2, L - 1));                 // mask order
  EXPECT_EQ(at<double>(b, p0 + 8 * L), fld_value(6, 0, 0));
  // Without a mask all elements again.
  fld_of(f).set_mask();
  f.write(d);
  EXPECT_EQ(header_cols(file_bytes(path("masked0.f00001")), 28, 37), "         4");
  EXPECT_EQ(at<int32_t>(file_bytes(path("masked0.f00001")), 136), 11);
}

// A file written over an older, longer one of the same name is not left with its tail.
TEST_F(FldWrite, RewriteShortensFile) {
  fld_file_data_t big = fld_sample(3, 3, 4, 0, 4, "uvwpt", 2);
  fld_file_data_t small = fld_sample(3, 2, 1, 0, 1, "p");
  file_t f;
  f.init(path("again.fld"));
  f.write(big);
  const auto before = file_bytes(path("again0.f00000")).size();
  f.set_counter(-1);
  f.write(small);
  const auto after = file_bytes(path("again0.f00000")).size();
  EXPECT_LT(after, before);
  EXPECT_EQ(after, static_cast<std::size_t>(136 + 4 + 4 * 8 * 4 + 4 * 2 * 4));
}

TEST_F(FldWrite, Errors) {
  mesh_t msh;
  make_mesh(msh, 2, 3);
  space_t Xh = make_space(2, 2, 2);
  struct derived_field_t : field_t {};
  derived_field_t df;
  df.init_internal_dof(msh, Xh);
  vector_t vec;
  vec.init(4);
  field_list_t empty;
  fld_file_data_t d = fld_sample(3, 2, 2, 0, 2, "p");
  std::vector<int32_t> m(9, 0);
  mask_t bad_mask;
  bad_mask.init_from_array(m.data(), 9);

  file_t f;
  f.init(path("err.fld"));
  EXPECT_FATAL(f.write(vec), "Invalid data");
  EXPECT_FATAL(f.write(df), "Invalid data");
  EXPECT_FATAL(f.write(empty), "Empty field_list_t cannot be written to an fld file");
  fld_of(f).set_mask(&bad_mask);
  EXPECT_FATAL(f.write(d), "Mask size must be a multiple of the number of elements in the mesh.");
  fld_of(f).set_mask();
  EXPECT_FATAL(f.set_precision(5), "Invalid precision");
  EXPECT_FATAL(fld_of(f).set_precision(16), "Invalid precision");
  EXPECT_EQ(f.get_counter(), -1) << "a refused write does not move the counter";
  EXPECT_FALSE(std::filesystem::exists(path("err0.f00000")));

  // More scalars than the field code can name: stopped before anything is written.
  fld_file_data_t many = fld_sample(3, 2, 1, 0, 1, "", 100);
  EXPECT_FATAL(f.write(many), "Cannot write 100 scalar fields to fld file " +
                                  path("err0.f00000") + ": the field code holds at most 99");
  EXPECT_FALSE(std::filesystem::exists(path("err0.f00000")));
  // A counter without a five-digit name.
  f.set_counter(99999);
  EXPECT_FATAL(f.write(d), "File counter 100000 does not fit the five-digit name of " +
                               path("err.fld"));
  EXPECT_EQ(f.get_counter(), 99999);

  // A vector shorter than its elements need, ids missing.
  fld_file_data_t shorter = fld_sample(3, 2, 2, 0, 2, "p");
  shorter.p.init(5);
  file_t g;
  g.init(path("short.fld"));
  EXPECT_FATAL(g.write(shorter), "fld_file_data_t p holds 5 values, fewer than its elements need");
  shorter = fld_sample(3, 2, 2, 0, 2, "p");
  shorter.idx.resize(1);
  EXPECT_FATAL(g.write(shorter), "fld_file_data_t holds 1 element ids for 2 elements");
  // A mask entry outside the local points.
  std::vector<int32_t> far(8, 16);
  mask_t far_mask;
  far_mask.init_from_array(far.data(), 8);
  g.file_type()->set_counter(-1);
  fld_of(g).set_mask(&far_mask);
  EXPECT_FATAL(g.write(d), "Mask entry 1 (position 16) lies outside the 16 local points");
}

// File-system failures stop naming the file.
TEST_F(FldWrite, UnwritableFiles) {
  fld_file_data_t d = fld_sample(3, 2, 1, 0, 1, "p");
  file_t f;
  f.init(path("nodir/flow.fld"));
  EXPECT_FATAL(f.write(d), "Could not open fld file " + path("nodir/flow0.f00000") +
                               " for writing: No such file or directory");
  // A folder in the place of the series file.
  std::filesystem::create_directories(path("flow0.nek5000"));
  file_t g;
  g.init(path("flow.fld"));
  EXPECT_FATAL(g.write(d),
               "Could not write fld series file " + path("flow0.nek5000") + ": Is a directory");
  // The series file goes into place before its field file: without it, no field file either
  // (one that no series file lists is never shown), nor its temporary file.
  EXPECT_FALSE(std::filesystem::exists(path("flow0.f00000")));
  EXPECT_FALSE(std::filesystem::exists(path(".flow0.f00000.tmp")));
  // Gone already when the stop is reported, before anything unwinds: a process ends there.
  bool tmp_at_report = true;
  const fatal_handler_t before =
      set_fatal_handler([&](const std::string& message, const std::string& text) {
        tmp_at_report = std::filesystem::exists(path(".flow0.f00000.tmp"));
        throwing_fatal_handler(message, text);
      });
  file_t h;
  h.init(path("flow.fld"));
  EXPECT_FATAL(h.write(d),
               "Could not write fld series file " + path("flow0.nek5000") + ": Is a directory");
  set_fatal_handler(before);
  EXPECT_FALSE(tmp_at_report);
}
