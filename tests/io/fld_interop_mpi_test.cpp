// fld files and series files as other nek5000 tools write them, read on 1, 2 and 4 ranks: the
// one file of a sample numbered 0 of 1, 32- and 64-bit values, with and without coordinates,
// metadata after the values; series files with indented keys; series counts out of range;
// a file shorter than its header says.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../support/fatal.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/fld_fixture.hpp"
#include "mesh/linear_dist.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class FldInterop : public fld_dir_t {
 protected:
  // Rank 0 writes `bytes` to `name`; every rank waits for it.
  std::string put(const std::string& name, const std::string& bytes) const {
    const std::string p = path(name);
    if (pe_rank == 0)
      std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    MPI_Barrier(vork_comm);
    return p;
  }
};

constexpr int32_t N = 5, LX = 2, L = LX * LX * LX;  // 3-D, 5 elements of 2 x 2 x 2 points

template <class T>
void raw(std::string& s, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  s.append(b, sizeof(T));
}

// A 3-D file as another nek5000 writer makes it: velocity and pressure (quantities 3, 4, 5
// and 6 of fld_value), coordinates (0, 1, 2) when asked, the sample's file number and count
// in the two columns after the counter, then the metadata sections (zeros here).
std::string other_fld(int word, bool coords, int file_no, int n_files, int counter = 7) {
  char hdr[140];
  std::snprintf(hdr, sizeof(hdr), "#std %1d %2d %2d %2d %10d %10d %20s %9d %6d %6d %-10s", word,
                LX, LX, LX, N, N, "0.1000000000000E+01", counter, file_no, n_files,
                coords ? "XUP" : "UP");
  std::string s(hdr);
  s.resize(132, ' ');
  raw(s, 6.54321f);
  for (int32_t e = 0; e < N; ++e) raw(s, e + 1);
  const auto value = [&](int q, int32_t e, int32_t i) {
    if (word == 8) raw(s, fld_value(q, e, i));
    else raw(s, static_cast<float>(fld_value(q, e, i)));
  };
  const auto section = [&](int q0, int ncomp) {
    for (int32_t e = 0; e < N; ++e)
      for (int c = 0; c < ncomp; ++c)
        for (int32_t i = 0; i < L; ++i) value(q0 + c, e, i);
  };
  if (coords) section(0, 3);
  section(3, 3);
  section(6, 1);
  const int meta = N * ((coords ? 6 : 0) + 6 + 2);
  for (int k = 0; k < meta; ++k) raw(s, 0.0f);
  return s;
}

}  // namespace

TEST_F(FldInterop, OneFileOfASampleNumberedZero) {
  const linear_dist_t dist(N, pe_rank, pe_size, vork_comm);
  for (int word : {4, 8})
    for (bool coords : {true, false}) {
      SCOPED_TRACE(std::to_string(word) + (coords ? " bytes, coordinates" : " bytes, none"));
      put("other.f00000", other_fld(word, coords, 0, 1));
      fld_file_data_t d;
      file_t f;
      f.init(path("other.fld"));
      f.set_counter(0);
      f.read(d);
      EXPECT_EQ(d.glb_nelv, N);
      EXPECT_EQ(d.nelv, dist.ip());
      EXPECT_EQ(d.offset_el, dist.start());
      EXPECT_EQ(d.t_counter, 7);
      EXPECT_EQ(d.time, 1.0);
      EXPECT_EQ(d.x.size(), coords ? d.nelv * L : 0);
      const auto want = [&](int q, int32_t e, int32_t i) {
        const double v = fld_value(q, d.offset_el + e, i);
        return word == 8 ? v : static_cast<double>(static_cast<float>(v));
      };
      int wrong = 0;
      for (int32_t e = 0; e < d.nelv; ++e) {
        EXPECT_EQ(d.idx[static_cast<size_t>(e)], d.offset_el + e + 1);
        for (int32_t i = 0; i < L; ++i) {
          const int32_t k = e * L + i;
          if (coords && (d.x.x()[k] != want(0, e, i) || d.z.x()[k] != want(2, e, i))) ++wrong;
          if (d.u.x()[k] != want(3, e, i) || d.w.x()[k] != want(5, e, i)) ++wrong;
          if (d.p.x()[k] != want(6, e, i)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
    }

  // A file that really is one of several still stops.
  for (const auto& [no, n] : std::vector<std::pair<int, int>>{{1, 2}, {0, 2}, {2, 1}}) {
    SCOPED_TRACE(std::to_string(no) + " of " + std::to_string(n));
    const std::string p = put("part.f00000", other_fld(4, true, no, n));
    fld_file_data_t d;
    file_t f;
    f.init(path("part.fld"));
    f.set_counter(0);
    EXPECT_FATAL(f.read(d), "Samples spread over several files are not supported: " + p);
  }
}

TEST_F(FldInterop, SeriesFileWithOtherSpacing) {
  put("naca0.nek5000", " filetemplate: naca%01d.f%05d\n firsttimestep: 1\n numtimesteps: 3\n");
  for (int c = 1; c <= 3; ++c) put("naca0.f0000" + std::to_string(c), other_fld(8, c == 1, 0, 1, c));
  fld_file_data_t d;
  file_t f;
  f.init(path("naca0.fld"));
  for (int c = 1; c <= 3; ++c) {
    f.read(d);
    EXPECT_EQ(d.t_counter, c);
  }
  EXPECT_EQ(d.meta_fname, "naca0");
  EXPECT_EQ(d.meta_start_counter, 1);
  EXPECT_EQ(d.meta_nsamples, 3);
  EXPECT_FATAL(f.read(d), "Trying to read more fld files than exist: " + path("naca0.f00004") +
                              " is not among the 3 files from number 1 that the series file " +
                              path("naca0.nek5000") + " lists");
}

TEST_F(FldInterop, SeriesCountsOutOfRangeStop) {
  put("s0.f00000", other_fld(4, true, 1, 1, 0));
  const std::vector<std::pair<int64_t, int64_t>> counts = {
      {2147483647, 5}, {-1, 1}, {0, -1}, {100000, 1}, {99999, 2}};
  for (const auto& [first, n] : counts) {
    SCOPED_TRACE(std::to_string(first) + " + " + std::to_string(n));
    const std::string meta =
        put("s0.nek5000", "filetemplate:         s%01d.f%05d\nfirsttimestep: " +
                              std::to_string(first) + "\nnumtimesteps: " + std::to_string(n) + "\n");
    fld_file_data_t d;
    file_t f;
    f.init(path("s0.fld"));
    EXPECT_FATAL(f.read(d), "Invalid counts in fld series file " + meta);
  }
}

TEST_F(FldInterop, HeaderCountsBeyondTheFileStop) {
  // One point per element and 10^9 elements in a file of 200 bytes: stopped, from the file
  // size, before anything is sized, on every rank.
  char hdr[140];
  std::snprintf(hdr, sizeof(hdr), "#std %1d %2d %2d %2d %10d %10d %20s %9d %6d %6d %-10s", 4, 1,
                1, 1, 1000000000, 1000000000, "0.0000000000000E+00", 0, 1, 1, "XP");
  std::string s(hdr);
  s.resize(132, ' ');
  raw(s, 6.54321f);
  s.resize(200, '\0');
  const std::string p = put("huge.f00000", s);
  fld_file_data_t d;
  file_t f;
  f.init(path("huge.fld"));
  f.set_counter(0);
  EXPECT_FATAL(f.read(d), "fld file " + p + " is shorter than its header says");
  EXPECT_EQ(d.x.size(), 0);
  EXPECT_EQ(d.idx.size(), 0u);
}

// Files too short for a header stop with one message on every rank count: the size tells,
// not a collective read past the end, which reports itself differently on one rank and on
// several.
TEST_F(FldInterop, FilesShorterThanAHeaderStopAlikeOnEveryRankCount) {
  const std::string full = other_fld(8, true, 1, 1);
  struct row_t {
    const char* what;
    std::string bytes;
  };
  const row_t rows[] = {
      {"garbage", "#std 8 garbage"},
      {"empty", ""},
      {"header without its test pattern", full.substr(0, 132)},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string p = put("tg.f00000", r.bytes);
    fld_file_data_t d;
    file_t f;
    f.init(path("tg.fld"));
    f.set_counter(0);
    EXPECT_FATAL(f.read(d), "Invalid header in fld file " + p + ": the file holds " +
                                std::to_string(r.bytes.size()) +
                                " bytes, fewer than the 136 of a header and its test pattern");
    EXPECT_EQ(d.idx.size(), 0u);
    MPI_Barrier(vork_comm);
  }
}
