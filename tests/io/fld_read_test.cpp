// The fld reader: round trips through the writer, series walking, the log, two-dimensional
// data, partial code letters and the refusal of files it cannot read.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comm/job_agreement.hpp"
#include "common/log.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/format/fld_file.hpp"
#include "math/vector.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "io/fld_fixture.hpp"
#include "io/io_fixture.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class FldRead : public fld_dir_t {
 protected:
  // Writes `d` as file `counter` of the series `base`.fld.
  void write(const std::string& base, const fld_file_data_t& d, int precision, double time,
             int32_t counter = -1) {
    file_t f;
    f.init(path(base + ".fld"), std::nullopt, precision);
    if (counter >= 0) f.set_counter(counter - 1);
    f.write(d, time);
  }
  // Overwrites bytes of a file at `offset`.
  void patch(const std::string& name, std::size_t offset, const std::string& bytes) {
    std::fstream io(path(name), std::ios::in | std::ios::out | std::ios::binary);
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

}  // namespace

// A 3-D single-precision file: every value comes back as its 4-byte rounding, widened; the
// series file is announced in the log.
TEST_F(FldRead, SinglePrecisionRoundTripAndLog) {
  const fld_file_data_t src = fld_sample(3, 3, 4, 0, 4, "uvwpt", 3);
  write("flow", src, 4, 2.75);
  log_capture cap;
  fld_file_data_t d;
  file_t f;
  f.init(path("flow0.fld"));
  fld_of(f).dp_precision = true;
  f.read(d);
  const std::string log = cap.finish();
  EXPECT_FALSE(fld_of(f).dp_precision);
  EXPECT_EQ(f.get_counter(), 1);
  EXPECT_EQ(d.glb_nelv, 4);
  EXPECT_EQ(d.nelv, 4);
  EXPECT_EQ(d.offset_el, 0);
  EXPECT_EQ(d.gdim, 3);
  EXPECT_EQ(d.lx, 3);
  EXPECT_EQ(d.lz, 3);
  EXPECT_EQ(d.time, 2.75);
  EXPECT_EQ(d.t_counter, 0);
  EXPECT_EQ(d.n_scalars, 3);
  EXPECT_EQ(d.idx, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(d.meta_fname, "flow0");
  EXPECT_EQ(d.meta_start_counter, 0);
  EXPECT_EQ(d.meta_nsamples, 1);
  auto same = [](const vector_t& got, const vector_t& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (int32_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got.x()[i], static_cast<double>(static_cast<float>(want.x()[i]))) << what << i;
  };
  same(d.x, src.x, "x");
  same(d.y, src.y, "y");
  same(d.z, src.z, "z");
  same(d.u, src.u, "u");
  same(d.v, src.v, "v");
  same(d.w, src.w, "w");
  same(d.p, src.p, "p");
  same(d.t, src.t, "t");
  for (int k = 0; k < 3; ++k) same(d.s[k], src.s[k], "s");
  for (const char* line : {"Reading meta file for fld series\n", "Name: flow0\n",
                           "Start counter: 0\n", "Nsamples: 1\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_NE(log.find("Reading fld file " + path("flow0.f00000") + "\n"), std::string::npos)
      << log;
}

// A series of three: counters 0, 1, 2, then the end; files without coordinates leave them.
TEST_F(FldRead, WalksASeries) {
  file_t w;
  w.init(path("run.fld"), std::nullopt, 8);
  const fld_file_data_t src = fld_sample(3, 2, 2, 0, 2, "p");
  for (int c = 0; c < 3; ++c) w.write(src, 0.5 * c);
  fld_file_data_t d;
  file_t f;
  f.init(path("run0.fld"));
  f.read(d);
  EXPECT_EQ(d.t_counter, 0);
  EXPECT_EQ(d.x.size(), 16);
  d.x.x()[0] = 42.0;
  f.read(d);
  EXPECT_EQ(d.t_counter, 1);
  EXPECT_EQ(d.time, 0.5);
  EXPECT_EQ(d.x.x()[0], 42.0) << "a file without coordinates leaves them";
  f.read(d);
  EXPECT_EQ(d.t_counter, 2);
  EXPECT_FATAL(f.read(d), "Trying to read more fld files than exist: " + path("run0.f00003") +
                              " is not among the 3 files from number 0 that the series file " +
                              path("run0.nek5000") + " lists");
}

// Two-dimensional data: z and w are zeros; the code S12 gives twelve scalars.
TEST_F(FldRead, TwoDimensionalAndScalars) {
  write("plane", fld_sample(2, 4, 3, 0, 3, "uv", 12), 8, 0.0);
  fld_file_data_t d;
  d.w.init(3, "old");
  d.w = 9.0;
  file_t f;
  f.init(path("plane0.fld"));
  f.read(d);
  EXPECT_EQ(d.gdim, 2);
  EXPECT_EQ(d.lz, 1);
  EXPECT_EQ(d.n_scalars, 12);
  ASSERT_EQ(d.s.size(), 12U);
  EXPECT_EQ(d.s[11].x()[5], fld_value(19, 0, 5));
  ASSERT_EQ(d.w.size(), 48);
  ASSERT_EQ(d.z.size(), 48);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(d.w.x()[i], 0.0);
    EXPECT_EQ(d.z.x()[i], 0.0);
  }
  EXPECT_EQ(d.v.x()[16 + 3], fld_value(4, 1, 3));
}

// A caller's block of elements; a block beyond the file is refused.
TEST_F(FldRead, CallersBlock) {
  write("blk", fld_sample(3, 2, 5, 0, 5, "p"), 8, 0.0);
  fld_file_data_t d;
  d.init(2, 3);
  file_t f;
  f.init(path("blk0.fld"));
  f.read(d);
  EXPECT_EQ(d.nelv, 2);
  EXPECT_EQ(d.offset_el, 3);
  EXPECT_EQ(d.idx, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(d.p.x()[8 + 1], fld_value(6, 4, 1));
  fld_file_data_t e;
  e.init(3, 3);
  file_t g;
  g.init(path("blk0.fld"));
  EXPECT_FATAL(g.read(e), "The elements asked for (3 from 4) do not fit fld file " +
                              path("blk0.f00000"));
}

// Without a series file the counter names the file: base flow0.f00000 read at counter 7.
TEST_F(FldRead, CounterWithoutSeriesFile) {
  write("lone", fld_sample(3, 2, 1, 0, 1, "p"), 8, 0.0);
  std::filesystem::remove(path("lone0.nek5000"));
  std::filesystem::copy_file(path("lone0.f00000"), path("lone0.f00007"));
  log_capture cap;
  fld_file_data_t d;
  file_t f;
  f.init(path("lone0.fld"));
  f.set_counter(7);
  f.read(d);
  EXPECT_NE(cap.finish().find("Reading fld file " + path("lone0.f00007")), std::string::npos);
  EXPECT_EQ(d.meta_nsamples, 0);
  EXPECT_EQ(f.get_counter(), 8);
}

// Files the reader cannot take stop naming them.
TEST_F(FldRead, RefusedFiles) {
  write("good", fld_sample(3, 2, 2, 0, 2, "p"), 8, 0.0);
  std::filesystem::remove(path("good0.nek5000"));
  const std::string good = path("good0.f00000");
  struct row {
    std::size_t offset;
    std::string bytes;
    std::string message;
  };
  const std::string name = path("bad0.f00000");
  const row rows[] = {
      {132, std::string("\x40\xD1\x61\xFA", 4),
       "Incorrect format for fld file, test pattern does not match."},
      {5, "5", "Unsupported word size 5 in fld file " + name},
      {7, " 0", "Invalid points per element 0 x 2 x 2 in fld file " + name},
      {27, "        -2", "Negative element count in fld file " + name},
      {69, "     2", "Samples spread over several files are not supported: " + name},
      {76, "     3", "Samples spread over several files are not supported: " + name},
      {5, "x", "Invalid header in fld file " + name},
  };
  for (const row& r : rows) {
    std::filesystem::copy_file(good, name, std::filesystem::copy_options::overwrite_existing);
    patch("bad0.f00000", r.offset, r.bytes);
    fld_file_data_t d;
    file_t f;
    f.init(path("bad0.fld"));
    f.set_counter(0);
    EXPECT_FATAL(f.read(d), r.message);
  }
  // Cut short: the sections are not all there, found from the file size before anything is
  // read or sized.
  std::filesystem::copy_file(good, name, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(name, 200);
  {
    fld_file_data_t d;
    file_t f;
    f.init(path("bad0.fld"));
    f.set_counter(0);
    EXPECT_FATAL(f.read(d), "fld file " + name + " is shorter than its header says");
    EXPECT_EQ(d.x.size(), 0);
  }
  // Missing file, other data.
  fld_file_data_t d;
  file_t f;
  f.init(path("none0.fld"));
  f.set_counter(0);
  EXPECT_FATAL(f.read(d), "Could not read " + path("none0.f00000") + ": File does not exist");
  vector_t v;
  EXPECT_FATAL(f.read(v),
               "Currently we only read into fld_file_data_t, please use that data structure "
               "instead.");
}

// A missing file named from the working directory: the stop says where it was looked for,
// and, beside a case file in another folder, that names are not read from there.
TEST_F(FldRead, MissingFileSaysWhereItWasLookedFor) {
  const std::string saved = case_file_name();
  const std::string where = (std::filesystem::current_path() / "sub/nosuch0.f00000").string();
  const std::string note = " (file names are read from the working directory, not from the "
                           "folder cases of the case file)";
  const struct {
    const char* case_file;
    std::string tail;
  } rows[] = {{"", ""}, {"case.json", ""}, {"cases/case.json", note}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.case_file);
    set_case_file(r.case_file);
    fld_file_data_t d;
    file_t f;
    f.init("./sub/nosuch0.fld");
    f.set_counter(0);
    EXPECT_FATAL(f.read(d), "Could not read ./sub/nosuch0.f00000: File does not exist: " +
                                where + r.tail);
  }
  set_case_file(saved);
}

// A read that stops after the file was opened closes it: the process holds the same
// descriptors before and after, however often it runs.
TEST_F(FldRead, StoppedReadLeavesNoFileOpen) {
  write("open", fld_sample(3, 2, 1, 0, 1, "p"), 4, 0.0);
  std::filesystem::remove(path("open0.nek5000"));
  patch("open0.f00000", 132, std::string("\x40\xD1\x61\xFA", 4));
  const auto before = open_descriptors();
  for (int i = 0; i < 3; ++i) {
    fld_file_data_t d;
    file_t f;
    f.init(path("open0.fld"));
    f.set_counter(0);
    EXPECT_FATAL(f.read(d), "Incorrect format for fld file, test pattern does not match.");
  }
  EXPECT_EQ(open_descriptors(), before);
}

// The field code is read letter by letter in its order; a letter out of order ends it.
TEST_F(FldRead, CodeParseStopsAtLetterOutOfOrder) {
  write("code", fld_sample(3, 2, 1, 0, 1, "pt"), 8, 0.0);
  std::filesystem::remove(path("code0.nek5000"));
  patch("code0.f00000", 83, "XTP");  // P after T is not read
  fld_file_data_t d;
  file_t f;
  f.init(path("code0.fld"));
  f.set_counter(0);
  f.read(d);
  EXPECT_EQ(d.x.size(), 8);
  EXPECT_EQ(d.t.size(), 8);
  EXPECT_EQ(d.p.size(), 0);
  // The file's P section sits where T is expected.
  EXPECT_EQ(d.t.x()[2], fld_value(6, 0, 2));
}

// The header time in its exponent form, three-digit exponents included, reads back to the
// 13 digits it holds.
TEST_F(FldRead, TimeRoundTrip) {
  const double times[] = {0.0, 1.5, -2.25e-3, 123456.789, 1.0e100, -3.5e-120};
  const fld_file_data_t src = fld_sample(2, 2, 1, 0, 1, "p");
  file_t w;
  w.init(path("time.fld"), std::nullopt, 8);
  for (double t : times) w.write(src, t);
  EXPECT_EQ(header_cols(file_bytes(path("time0.f00004")), 39, 58), " 0.1000000000000+101");
  fld_file_data_t d;
  file_t f;
  f.init(path("time0.fld"));
  for (double t : times) {
    f.read(d);
    EXPECT_NEAR(d.time, t, 1e-12 * std::abs(t)) << t;
  }
}
