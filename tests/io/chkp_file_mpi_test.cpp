// Checkpoint files across ranks: layout and names of the writer, rank-count independence,
// reading back (also onto another order), the checks of the reader and one collective call per
// section.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "common/log.hpp"
#include "io/chkp_case_fixture.hpp"
#include "io/file.hpp"
#include "io/format/chkp_file.hpp"
#include "io/shared_dir_fixture.hpp"
#include "support/alloc_counter.hpp"
#include "support/box_mesh_split.hpp"
#include "support/fatal.hpp"
#include "support/file_size_limit.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class ChkpWrite : public shared_dir_t {};
class ChkpRead : public shared_dir_t {};

// Element counts of a box of `total` elements over n ranks: as even as the linear split.
std::vector<int32_t> even_split(int32_t total, int32_t n) {
  std::vector<int32_t> c(static_cast<std::size_t>(n), total / n);
  for (int32_t r = 0; r < total % n; ++r) ++c[r];
  return c;
}

// 8 elements over the first min(n, size) ranks; two ranks take 3 and 5.
std::vector<int32_t> split8(int32_t n) {
  if (n == 2) return {3, 5};
  return even_split(8, n);
}

int32_t ranks(int32_t n) { return std::min(n, pe_size); }

void write_case(const std::string& name, const std::vector<int32_t>& counts, int32_t lx,
                int32_t word, std::optional<double> t, double seed = 1.0, int32_t gdim = 3) {
  chkp_case_t c;
  c.build(counts, lx, word, gdim);
  c.fill(seed);
  file_t f;
  f.init(name, std::nullopt, std::nullopt, std::nullopt, true);
  f.write(c.chkp, t);
}

int64_t file_size(const std::string& p) {
  int64_t s = 0;
  if (pe_rank == 0) s = static_cast<int64_t>(std::filesystem::file_size(p));
  MPI_Bcast(&s, 1, MPI_INT64_T, 0, vork_comm);
  return s;
}

constexpr int32_t all_but_ale = 31;
constexpr int32_t all_groups = 63;

}  // namespace

// Header, content word and size per registered groups: N values per distributed section,
// 20 time-lag values, 2 bodies of 3 + 9 + 6 + 18 values.
TEST_F(ChkpWrite, HeaderContentWordAndSize) {
  struct Case {
    int32_t word, gdim, lx;
    std::optional<double> t;
    int64_t sections, globals;
  };
  const int64_t L = 2;  // lag levels
  const Case cases[] = {
      {0, 3, 3, std::nullopt, 4, 0},
      {0, 2, 4, 1.25, 4, 0},
      {all_but_ale, 3, 2, 0.5, 4 + 3 * L + 1 + 6 + L + 2, 20},
      {all_groups, 3, 2, 0.5, 4 + 3 * L + 1 + 6 + L + 2 + 8 + 3 * L, 20 + 2 * 36},
  };
  const std::string name = path("hdr.chkp");
  for (const Case& k : cases) {
    on_ranks(ranks(2), [&] { write_case(name, split8(pe_size), k.lx, k.word, k.t, 1.0, k.gdim); });
    const int64_t lxyz = k.gdim == 3 ? k.lx * k.lx * k.lx : k.lx * k.lx;
    const int64_t N = 8 * lxyz;
    EXPECT_EQ(file_size(name), 24 + 8 * (N * k.sections + k.globals)) << k.word;
    if (pe_rank == 0) {
      const auto b = chkp_bytes(name);
      EXPECT_EQ(chkp_at<int32_t>(b, 0), 8);
      EXPECT_EQ(chkp_at<int32_t>(b, 4), k.gdim);
      EXPECT_EQ(chkp_at<int32_t>(b, 8), k.lx);
      EXPECT_EQ(chkp_at<int32_t>(b, 12), k.word);
      EXPECT_EQ(chkp_at<double>(b, 16), k.t.value_or(0.0));
      // u of global element 0 first, then element by element; p is the fourth section.
      EXPECT_EQ(chkp_at<double>(b, 24), chkp_case_t::value(1.0, 0, 0));
      EXPECT_EQ(chkp_at<double>(b, 24 + 8 * (3 * N + 5)), chkp_case_t::value(1.0, 3, 5));
    }
  }
}

// Three and five elements of lx 2 (N = 64): the second block of u starts at byte 216, of v at
// 728; the time lags follow the distributed sections at one offset for every rank.
TEST_F(ChkpWrite, SectionOffsets) {
  const std::string name = path("off.chkp");
  on_ranks(ranks(2), [&] { write_case(name, split8(pe_size), 2, CHKP_VELOCITY_LAGS | CHKP_TIME_LAGS, 2.0); });
  if (pe_rank == 0) {
    const auto b = chkp_bytes(name);
    EXPECT_EQ(chkp_at<double>(b, 216), chkp_case_t::value(1.0, 0, 24));
    EXPECT_EQ(chkp_at<double>(b, 728), chkp_case_t::value(1.0, 1, 24));
    const std::size_t tl = 24 + 8 * 64 * (4 + 6);
    EXPECT_EQ(chkp_at<double>(b, tl), chkp_case_t::value(1.0, 10, 0));
    EXPECT_EQ(chkp_at<double>(b, tl + 80 + 72), chkp_case_t::value(1.0, 11, 9));
    EXPECT_EQ(b.size(), tl + 160);
  }
}

// The same elements written by 1, 2 and 3 ranks, also with a rank holding none: the same
// bytes.
TEST_F(ChkpWrite, BytesDoNotDependOnRankCount) {
  const std::vector<std::vector<int32_t>> splits = {{8}, {3, 5}, {2, 3, 3}, {4, 0, 4}};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < splits.size(); ++i) {
    if (static_cast<int32_t>(splits[i].size()) > pe_size) continue;
    names.push_back(path("split" + std::to_string(i) + ".chkp"));
    on_ranks(static_cast<int32_t>(splits[i].size()),
             [&] { write_case(names.back(), splits[i], 3, all_groups, 0.125); });
  }
  if (pe_rank == 0) {
    const auto first = chkp_bytes(names[0]);
    EXPECT_EQ(first.size(), static_cast<std::size_t>(24 + 8 * (216 * (4 + 6 + 1 + 6 + 4 + 14) + 92)));
    for (const std::string& n : names) EXPECT_EQ(chkp_bytes(n), first) << n;
  }
}

// A numbered series starts at the start counter; the next name is known before each write;
// with the overwrite flag every write goes to the one unnumbered name.
TEST_F(ChkpWrite, SeriesNamesAndOverwrite) {
  chkp_case_t c;
  c.build(even_split(4, pe_size), 2, 0);
  c.fill(1.0);
  file_t f;
  f.init(path("fluid.chkp"));
  EXPECT_EQ(f.file_type()->get_next_output_fname(), path("fluid00000.chkp"));
  f.write(c.chkp, 0.1);
  EXPECT_EQ(f.file_type()->get_next_output_fname(), path("fluid00001.chkp"));
  f.write(c.chkp, 0.2);
  EXPECT_EQ(f.get_counter(), 1);
  EXPECT_TRUE(std::filesystem::exists(path("fluid00000.chkp")));
  EXPECT_TRUE(std::filesystem::exists(path("fluid00001.chkp")));

  file_t g;
  g.init(path("run.chkp"));
  g.set_start_counter(4);
  EXPECT_EQ(g.file_type()->get_next_output_fname(), path("run00004.chkp"));
  g.write(c.chkp);
  EXPECT_TRUE(std::filesystem::exists(path("run00004.chkp")));

  file_t o;
  o.init(path("over.chkp"), std::nullopt, std::nullopt, std::nullopt, true);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(o.file_type()->get_next_output_fname(), path("over.chkp"));
    o.write(c.chkp, 1.0 * i);
    EXPECT_EQ(o.get_counter(), -1);
  }
  MPI_Barrier(vork_comm);
  EXPECT_FALSE(std::filesystem::exists(path("over00000.chkp")));
}

// A smaller checkpoint written over a larger file leaves nothing of the old tail.
TEST_F(ChkpWrite, OldFileIsShortened) {
  const std::string name = path("short.chkp");
  write_case(name, even_split(8, pe_size), 3, all_groups, 1.0);
  write_case(name, even_split(8, pe_size), 3, 0, 1.0);
  EXPECT_EQ(file_size(name), 24 + 32 * 8 * 27);
}

TEST_F(ChkpWrite, Errors) {
  chkp_case_t c;
  c.build(even_split(2, pe_size), 2, 0);
  file_t f;
  f.init(path("err.chkp"));
  EXPECT_FATAL(f.write(c.fluid[0]), "Invalid data");
  chkp_t empty;
  EXPECT_FATAL(f.write(empty), "Checkpoint not initialized");
  // A group registered in part, or p on another order than u: nothing is written.
  c.chkp.abx1 = &c.fluid[0];
  EXPECT_FATAL(f.write(c.chkp), "Checkpoint arrays do not match the velocity field");
  c.chkp.abx1 = nullptr;
  space_t X3;
  X3.init(GLL, 3, 3, 3);
  field_t p3;
  p3.init_internal_dof(c.msh, X3);
  chkp_t other;
  other.add_fluid(c.fluid[0], c.fluid[1], c.fluid[2], p3);
  EXPECT_FATAL(f.write(other), "Checkpoint arrays do not match the velocity field");
  MPI_Barrier(vork_comm);
  EXPECT_FALSE(std::filesystem::exists(path("err00000.chkp")));
  // A folder that does not exist: the open fails on every rank, which all stop.
  const std::string missing = path("no/such/dir.chkp");
  file_t g;
  g.init(missing, std::nullopt, std::nullopt, std::nullopt, true);
  EXPECT_FATAL(g.write(c.chkp), "Error writing checkpoint file " + missing + ": No such file or directory");
}

// A checkpoint write that fails midway (a file size limit, as a disk that fills up) leaves
// nothing under the new number and no temporary file, so a later run does not skip the
// number; a checkpoint of the same name written before stays byte for byte as it was.
TEST_F(ChkpWrite, FailedWriteLeavesNoPartialFile) {
  auto names = [&] {
    std::set<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      n.insert(e.path().filename().string());
    return n;
  };
  chkp_case_t c;
  c.build(even_split(8, pe_size), 3, all_groups);
  c.fill(1.0);
  file_t series;
  series.init(path("run.chkp"));
  series.write(c.chkp, 0.5);  // run00000.chkp
  file_t same;
  same.init(path("same.chkp"), std::nullopt, std::nullopt, std::nullopt, true);
  same.write(c.chkp, 0.5);
  MPI_Barrier(vork_comm);
  const std::vector<char> first = pe_rank == 0 ? chkp_bytes(path("run00000.chkp")) : std::vector<char>{};
  const std::vector<char> kept = pe_rank == 0 ? chkp_bytes(path("same.chkp")) : std::vector<char>{};
  const int64_t limit_bytes = file_size(path("same.chkp")) / 2;
  c.fill(2.0);
  {
    file_size_limit_t limit(static_cast<rlim_t>(limit_bytes));
    EXPECT_FATAL(series.write(c.chkp, 1.0),
                 "Error writing checkpoint file " + path("run00001.chkp") + ": File too large");
    EXPECT_FATAL(same.write(c.chkp, 1.0),
                 "Error writing checkpoint file " + path("same.chkp") + ": File too large");
  }
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) {
    EXPECT_EQ(names(), (std::set<std::string>{"run00000.chkp", "same.chkp"}));
    EXPECT_TRUE(chkp_bytes(path("run00000.chkp")) == first);
    EXPECT_TRUE(chkp_bytes(path("same.chkp")) == kept);
  }
  MPI_Barrier(vork_comm);
}

// One collective transfer per header item and per section, both ways; a write allocates
// nothing per section (no staging buffer).
TEST_F(ChkpWrite, OneCallPerSectionNoStaging) {
  struct Case {
    int32_t word;
    int64_t sections;
  };
  const Case cases[] = {{0, 4}, {all_but_ale, 4 + 6 + 1 + 2 + 6 + 4}, {all_groups, 4 + 6 + 1 + 2 + 6 + 4 + 14 + 4}};
  long allocs = -1;
  for (const Case& k : cases) {
    chkp_case_t c;
    c.build(even_split(8, pe_size), 3, k.word);
    c.fill(2.0);
    file_t f;
    f.init(path("calls.chkp"), std::nullopt, std::nullopt, std::nullopt, true);
    const int64_t before = chkp_file_transfer_calls;
    const long a = allocations_in([&] { f.write(c.chkp, c.time()); });
    EXPECT_EQ(chkp_file_transfer_calls - before, 5 + k.sections) << k.word;
    if (allocs >= 0) EXPECT_EQ(a, allocs) << k.word;
    allocs = a;
    c.fill(3.0);
    const int64_t r0 = chkp_file_transfer_calls;
    f.read(c.chkp);
    EXPECT_EQ(chkp_file_transfer_calls - r0, 5 + k.sections) << k.word;
    EXPECT_EQ(c.mismatches(2.0), 0);
  }
}

// Written on two ranks (3 + 5 elements), read on three: every registered value and the time
// arrive bit for bit; previous_space is the file's space.
TEST_F(ChkpRead, OtherRankCountBitIdentical) {
  const std::string name = path("rt.chkp");
  // The time that fits the fixture's time lags of seed 7 (sections 11 and 12).
  const double t = chkp_case_t::value(7.0, 11, 0) + chkp_case_t::value(7.0, 12, 0);
  on_ranks(ranks(2), [&] { write_case(name, split8(pe_size), 3, all_groups, t, 7.0); });
  on_ranks(ranks(3), [&] {
    chkp_case_t c;
    c.build(split8(pe_size), 3, all_groups);
    c.fill(-5.0);
    file_t f;
    f.init(name);
    f.read(c.chkp);
    EXPECT_EQ(c.mismatches(7.0), 0);
    EXPECT_EQ(c.chkp.t, t);
    EXPECT_EQ(c.chkp.previous_space.lx, 3);
    EXPECT_EQ(c.chkp.previous_space.lz, 3);
  });
}

// A file of lx 6 read by a case of lx 8 on the same mesh: polynomials of degree 5 come out at
// the new points to 1e-12; previous_space keeps 6 points.
TEST_F(ChkpRead, OtherOrderInterpolates) {
  const std::string name = path("order.chkp");
  auto poly = [](int k, double x, double y, double z) {
    const double X = x / 8.0;
    return std::pow(X, 5) - 2.0 * k * X * X * std::pow(y, 3) + std::pow(z, 4) * y + 0.5 * k;
  };
  auto set = [&](chkp_case_t& c) {
    for (int k = 0; k < 4; ++k)
      for (int32_t i = 0; i < c.dof.size(); ++i)
        c.fluid[k].x()[i] = poly(k, c.dof.x[i], c.dof.y[i], c.dof.z[i]);
  };
  {
    chkp_case_t c;
    c.build(even_split(8, pe_size), 6, 0);
    set(c);
    file_t f;
    f.init(name, std::nullopt, std::nullopt, std::nullopt, true);
    f.write(c.chkp, 0.5);
  }
  chkp_case_t c;
  c.build(even_split(8, pe_size), 8, 0);
  file_t f;
  f.init(name);
  f.read(c.chkp);
  EXPECT_EQ(c.chkp.previous_space.lx, 6);
  double worst = 0.0;
  for (int k = 0; k < 4; ++k)
    for (int32_t i = 0; i < c.dof.size(); ++i)
      worst = std::max(worst, std::abs(c.fluid[k].x()[i] - poly(k, c.dof.x[i], c.dof.y[i], c.dof.z[i])));
  EXPECT_LT(worst, 1e-12);
}

// Files that do not fit the case: another element count or dimension, a group the record has
// registered missing from the file, or a group in the file whose size only the record could
// tell.
TEST_F(ChkpRead, DoesNotMatchCase) {
  struct Case {
    int32_t file_elements, file_gdim, file_word, case_word;
    const char* differs;  // the line before the message says what differs
  };
  const char* const fields = "the fields it holds (scalars, lag terms, moving mesh) are not those of the case";
  const Case cases[] = {
      {6, 3, 0, 0, "it holds 6 elements, the case's mesh 8"},
      {8, 2, 0, 0, "its dimension is 2, the case's 3"},
      {8, 3, 0, CHKP_VELOCITY_LAGS, fields},
      {8, 3, CHKP_TIME_LAGS, CHKP_SCALAR, fields},
      {8, 3, 0, CHKP_ALE, fields},
      {8, 3, CHKP_VELOCITY_LAGS, 0, fields},
      {8, 3, CHKP_SCALAR_LAGS, 0, fields},
      {8, 3, CHKP_ALE, 0, fields},
  };
  const std::string name = path("mismatch.chkp");
  for (const Case& k : cases) {
    write_case(name, even_split(k.file_elements, pe_size), 2, k.file_word, 1.0, 1.0, k.file_gdim);
    chkp_case_t c;
    c.build(even_split(8, pe_size), 2, k.case_word);
    file_t f;
    f.init(name);
    EXPECT_FATAL(f.read(c.chkp), "Checkpoint does not match case");
    file_t g;
    g.init(name);
    EXPECT_FATAL_TEXT(g.read(c.chkp), " *** In the checkpoint " + name + ": " + k.differs +
                                          " ***\n *** ERROR: Checkpoint does not match case ***\n");
  }
}

// Groups in the file that the record lacks but whose size the header gives (the scalar, the
// time lags, the extrapolation terms) are stepped over: the sections after them still arrive.
// A file without time lags leaves the record's lags; the time comes from the header.
TEST_F(ChkpRead, SkipsGroupsTheRecordLacks) {
  struct Case {
    int32_t file_word, case_word;
  };
  const Case cases[] = {
      {CHKP_SCALAR | CHKP_TIME_LAGS | CHKP_VELOCITY_TERMS, CHKP_VELOCITY_TERMS},
      {CHKP_SCALAR | CHKP_TIME_LAGS | CHKP_VELOCITY_TERMS | CHKP_SCALAR_LAGS, CHKP_SCALAR_LAGS},
      {CHKP_VELOCITY_TERMS, CHKP_VELOCITY_TERMS | CHKP_TIME_LAGS},
      {CHKP_SCALAR | CHKP_VELOCITY_TERMS, 0},
  };
  const std::string name = path("skip.chkp");
  for (const Case& k : cases) {
    // The file's values are those of a case of the file's groups.
    chkp_case_t full;
    full.build(even_split(8, pe_size), 2, k.file_word);
    full.fill(4.0);
    {
      file_t f;
      f.init(name, std::nullopt, std::nullopt, std::nullopt, true);
      f.write(full.chkp, 3.5);
    }
    chkp_case_t c;
    c.build(even_split(8, pe_size), 2, k.case_word);
    c.tlag.fill(-1.0);
    c.dtlag.fill(-2.0);
    c.chkp.t = 0.0;
    file_t f;
    f.init(name);
    f.read(c.chkp);
    EXPECT_EQ(c.chkp.t, 3.5);
    // Compare every array the case registered with the same array of the full case.
    auto expect_same = [&](const field_t* got, const field_t* want) {
      ASSERT_NE(want, nullptr);
      EXPECT_TRUE(std::equal(got->x(), got->x() + got->size(), want->x())) << k.file_word;
    };
    for (int i = 0; i < 4; ++i) expect_same(&c.fluid[i], &full.fluid[i]);
    if (c.chkp.abx1 != nullptr)
      for (int i = 0; i < 6; ++i) expect_same(&c.ab[i], &full.ab[i]);
    if (c.chkp.abs1 != nullptr) {
      expect_same(&c.abs1, &full.abs1);
      expect_same(&c.abs2, &full.abs2);
      for (int i = 0; i < c.slag.size(); ++i) expect_same(&c.slag.lf(i), &full.slag.lf(i));
    }
    if (c.chkp.tlag != nullptr) {
      EXPECT_EQ(c.tlag[0], -1.0);
      EXPECT_EQ(c.dtlag[9], -2.0);
    }
  }
}

// A file shorter than its header and the record announce stops before anything is read,
// saying by how much; a longer one does not match the case. The set-up's question finds the
// same, and nothing in the file as written.
TEST_F(ChkpRead, SizeChecked) {
  const std::string name = path("size.chkp");
  struct Case {
    int64_t change;
    std::string message;  // "<n>": the size written, "<m>": the size after the change
  };
  const Case cases[] = {
      {-8, "Error reading checkpoint file " + name +
               ": it holds <m> bytes, shorter than the <n> its header says"},
      {8, "Checkpoint does not match case"}};
  for (Case k : cases) {
    write_case(name, even_split(8, pe_size), 2, all_but_ale, 1.0);
    const auto n = static_cast<int64_t>(std::filesystem::file_size(name));
    for (const auto& [mark, value] : {std::pair{"<n>", n}, std::pair{"<m>", n + k.change}})
      if (const std::size_t at = k.message.find(mark); at != std::string::npos)
        k.message.replace(at, 3, std::to_string(value));
    MPI_Barrier(vork_comm);
    if (pe_rank == 0)
      std::filesystem::resize_file(name, static_cast<std::uintmax_t>(n + k.change));
    MPI_Barrier(vork_comm);
    chkp_case_t c;
    c.build(even_split(8, pe_size), 2, all_but_ale);
    c.fill(9.0);
    // What the set-up asks before the read: the same fault, without a stop.
    chkp_file_t judged;
    judged.init(name);
    const std::optional<chkp_fault_t> fault = judged.fault(c.chkp);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->message, k.message);
    file_t f;
    f.init(name);
    EXPECT_FATAL(f.read(c.chkp), k.message);
    EXPECT_EQ(c.mismatches(9.0), 0);
  }
  // The file as written (a time that follows from its lags) has none.
  {
    chkp_case_t w;
    w.build(even_split(8, pe_size), 2, all_but_ale);
    w.fill(1.0);
    w.tlag.fill(0.5);
    w.dtlag.fill(0.5);
    file_t f;
    f.init(name, std::nullopt, std::nullopt, std::nullopt, true);
    f.write(w.chkp, 1.0);
  }
  chkp_case_t c;
  c.build(even_split(8, pe_size), 2, all_but_ale);
  chkp_file_t judged;
  judged.init(name);
  EXPECT_FALSE(judged.fault(c.chkp).has_value());
}

TEST_F(ChkpRead, Errors) {
  chkp_case_t c;
  c.build(even_split(8, pe_size), 2, 0);
  const std::string missing = path("missing.chkp");
  file_t f;
  f.init(missing);
  EXPECT_FATAL(f.read(c.chkp), "File does not exist: " + missing);

  const std::string name = path("e.chkp");
  write_case(name, even_split(8, pe_size), 2, 0, 1.0);
  file_t g;
  g.init(name);
  EXPECT_FATAL(g.read(c.fluid[0]), "Invalid data");
  chkp_t empty;
  EXPECT_FATAL(g.read(empty), "Checkpoint not initialized");

  // A 2-D file of another order has no interpolation here.
  write_case(name, even_split(8, pe_size), 3, 0, 1.0, 1.0, 2);
  chkp_case_t flat;
  flat.build(even_split(8, pe_size), 4, 0, 2);
  EXPECT_FATAL(g.read(flat.chkp), "Reading a two-dimensional checkpoint of another order is not supported");

  // With a previous mesh loaded the moving mesh is refused, after the header check.
  write_case(name, even_split(8, pe_size), 2, CHKP_ALE, 1.0);
  chkp_case_t m;
  m.build(even_split(8, pe_size), 2, CHKP_ALE);
  box_mesh_split(m.chkp.previous_mesh, 8, 1, 1, split_counts(even_split(8, pe_size)));
  EXPECT_FATAL(g.read(m.chkp), "ALE does not yet support mesh2mesh interpolation for restart!");
  box_mesh_split(m.chkp.previous_mesh, 7, 1, 1, split_counts(even_split(7, pe_size)));
  EXPECT_FATAL(g.read(m.chkp), "Checkpoint does not match case");
}

// "Reading checkpoint from file: <name>" appears at log level 2 and not at 1.
TEST_F(ChkpRead, LogLineAtVerboseLevel) {
  const std::string name = path("log.chkp");
  write_case(name, even_split(4, pe_size), 2, 0, 1.0);
  for (const char* level : {"1", "2"}) {
    scoped_env env;
    env.clear_log_variables().set("VORK_LOG_LEVEL", std::string(level));
    log_capture cap;
    chkp_case_t c;
    c.build(even_split(4, pe_size), 2, 0);
    file_t f;
    f.init(name);
    f.read(c.chkp);
    const std::string text = cap.finish();
    if (pe_rank == 0)
      EXPECT_EQ(text.find("Reading checkpoint from file: " + name) != std::string::npos,
                std::string(level) == "2");
  }
}

namespace {

// A checkpoint of 8 elements at lx 2 with every group but the moving mesh, whose time and time
// lags are those a run of 100 steps of 0.005 from 0 keeps (summed step by step); `steps` 0
// gives the state before the first step. Returns the time written.
double write_run_checkpoint(const std::string& name, int32_t steps = 100) {
  chkp_case_t c;
  c.build(even_split(8, pe_size), 2, all_but_ale);
  c.fill(1.0);
  const double dt = 0.005;
  double t = 0.0;
  c.tlag.fill(t);
  c.dtlag.fill(dt);
  for (int32_t s = 0; s < steps; ++s) {
    for (int i = 9; i >= 1; --i) {
      c.tlag[i] = c.tlag[i - 1];
      c.dtlag[i] = c.dtlag[i - 1];
    }
    c.tlag[0] = t;
    c.dtlag[0] = dt;
    if (s == 0) c.tlag[1] = t;
    t += dt;
  }
  file_t f;
  f.init(name, std::nullopt, std::nullopt, std::nullopt, true);
  f.write(c.chkp, t);
  return t;
}

// Byte offset of tlag in that file: 4 fields, 3 x 2 velocity lags and the scalar before it.
constexpr std::size_t run_tlag_offset = 24 + 8 * 64 * (4 + 6 + 1);

// A copy of `from` with `value` written at byte `offset`, made by rank 0.
void damaged_copy(const std::string& from, const std::string& to, std::size_t offset,
                  double value) {
  if (pe_rank == 0) {
    std::vector<char> b = chkp_bytes(from);
    std::memcpy(b.data() + offset, &value, sizeof value);
    std::ofstream(to, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
  }
  MPI_Barrier(vork_comm);
}

// Reads `name` into a fresh record of the run's layout filled with seed 9; returns the record's
// time, or nullopt when the read stopped with the invalid-time message (the case's values then
// still untouched).
std::optional<double> read_run_checkpoint(const std::string& name) {
  chkp_case_t c;
  c.build(even_split(8, pe_size), 2, all_but_ale);
  c.fill(9.0);
  file_t f;
  f.init(name);
  try {
    f.read(c.chkp);
  } catch (const fatal_error& e) {
    EXPECT_EQ(e.message(), "Checkpoint " + name + " holds an invalid time");
    EXPECT_EQ(c.mismatches(9.0), 0) << "values replaced before the time was judged";
    return std::nullopt;
  }
  return c.chkp.t;
}

}  // namespace

// A time that is not finite or does not follow from the newest time lag and its step, and step
// sizes that are not finite, zero or against the direction of time, are refused on every rank
// before any value is read; a checkpoint of the state before the first step is accepted.
TEST_F(ChkpRead, InvalidTimeRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double t_bits_flipped = [] {
    // 0.5 with one exponent bit flipped: 0.5 / 256.
    double t = 0.5;
    uint64_t u = 0;
    std::memcpy(&u, &t, sizeof t);
    u ^= uint64_t{1} << 55;
    std::memcpy(&t, &u, sizeof t);
    return t;
  }();
  struct Case {
    const char* what;
    std::size_t offset;
    double value;
  };
  const std::size_t dtlag = run_tlag_offset + 80;
  const Case cases[] = {
      {"time NaN", 16, nan},
      {"time +inf", 16, inf},
      {"time -inf", 16, -inf},
      {"time 1e300", 16, 1e300},
      {"time -1e300", 16, -1e300},
      {"time bit flip", 16, t_bits_flipped},
      {"newest step 0", dtlag, 0.0},
      {"newest step negative", dtlag, -0.005},
      {"older step negative", dtlag + 8 * 3, -0.005},
      {"newest step NaN", dtlag, nan},
      {"oldest step NaN", dtlag + 8 * 9, nan},
      {"newest time lag inf", run_tlag_offset, inf},
  };
  for (const int32_t n : {1, 3}) {
    on_ranks(ranks(n), [&] {
      const std::string good = path("run.chkp"), bad = path("damaged.chkp");
      const double t = write_run_checkpoint(good);
      EXPECT_EQ(read_run_checkpoint(good), t);
      for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.what) + " on " + std::to_string(pe_size) + " ranks");
        damaged_copy(good, bad, k.offset, k.value);
        EXPECT_EQ(read_run_checkpoint(bad), std::nullopt);
      }
      EXPECT_EQ(read_run_checkpoint(good), t);
      const std::string start = path("start.chkp");
      EXPECT_EQ(write_run_checkpoint(start, 0), 0.0);
      EXPECT_EQ(read_run_checkpoint(start), 0.0);
    });
  }
}

// Every single-bit flip of the time either is refused or changes it by less than 1e-12
// relative (the lowest bits of the mantissa).
TEST_F(ChkpRead, EveryBitFlipOfTheTimeRefusedOrHarmless) {
  const std::string good = path("run.chkp"), bad = path("flipped.chkp");
  const double t = write_run_checkpoint(good);
  int refused = 0;
  for (int bit = 0; bit < 64; ++bit) {
    uint64_t u = 0;
    std::memcpy(&u, &t, sizeof t);
    u ^= uint64_t{1} << bit;
    double flipped = 0.0;
    std::memcpy(&flipped, &u, sizeof u);
    damaged_copy(good, bad, 16, flipped);
    const std::optional<double> read = read_run_checkpoint(bad);
    if (!read.has_value()) {
      ++refused;
      continue;
    }
    EXPECT_LE(std::abs(*read - t), 1e-12 * t) << "bit " << bit;
  }
  // Bits 0 .. 12 move the time by at most 2^-40 relative; all the others are refused.
  EXPECT_EQ(refused, 64 - 13);
}

// A file too short for its header says so, with its size, on every rank count.
TEST_F(ChkpRead, HeaderCutShort) {
  for (const int32_t n : {1, 3}) {
    on_ranks(ranks(n), [&] {
      const std::string name = path("cut.chkp");
      for (const std::uintmax_t size : {0, 12, 23}) {
        SCOPED_TRACE(std::to_string(size) + " bytes on " + std::to_string(pe_size) + " ranks");
        write_run_checkpoint(name);
        if (pe_rank == 0) std::filesystem::resize_file(name, size);
        MPI_Barrier(vork_comm);
        chkp_case_t c;
        c.build(even_split(8, pe_size), 2, all_but_ale);
        file_t f;
        f.init(name);
        EXPECT_FATAL(f.read(c.chkp), "Error reading checkpoint file " + name + ": it holds " +
                                         std::to_string(size) +
                                         " bytes, shorter than the 24 of its header");
      }
    });
  }
}
