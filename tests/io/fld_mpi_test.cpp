// fld files across ranks: masked writing, ranks without elements, the linear distribution of
// the reader, one collective call per section, and faults only some ranks see.
#include <gtest/gtest.h>
#include <mpi.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/format/fld_file.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"
#include "sem/space.hpp"
#include "support/fatal.hpp"
#include "support/file_size_limit.hpp"
#include "support/field_fixture.hpp"
#include "io/fld_fixture.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class FldMpi : public fld_dir_t {};

// Runs `body` with vork_comm narrowed to the first `n` ranks (the others skip it).
template <class F>
void on_first_ranks(int n, F body) {
  MPI_Comm sub;
  const int inside = pe_rank < n ? 1 : 0;
  MPI_Comm_split(MPI_COMM_WORLD, inside, pe_rank, &sub);
  if (inside != 0) {
    const MPI_Comm saved = vork_comm;
    const int32_t saved_size = pe_size;
    vork_comm = sub;
    pe_size = n;
    body();
    vork_comm = saved;
    pe_size = saved_size;
  }
  MPI_Comm_free(&sub);
  MPI_Barrier(MPI_COMM_WORLD);
}

}  // namespace

// A set mask of two elements on rank 0 and set empty masks elsewhere: a file of two
// elements with ids 1 and 2, both records from rank 0.
TEST_F(FldMpi, MaskOnOneRank) {
  const int32_t L = 8;
  fld_file_data_t d = fld_sample(3, 2, 3, 3 * pe_rank, 3 * pe_size, "p");
  std::vector<int32_t> m;
  if (pe_rank == 0)
    for (int32_t e : {2, 1})
      for (int32_t i = 0; i < L; ++i) m.push_back(e * L + i);
  fld_write_masked(path("masked.fld"), d, m);
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) {
    const auto b = file_bytes(path("masked0.f00000"));
    EXPECT_EQ(header_cols(b, 17, 37), "         2          2");
    EXPECT_EQ(at<int32_t>(b, 136), 1);
    EXPECT_EQ(at<int32_t>(b, 140), 2);
    const std::size_t p0 = 144 + 8 * 2 * 3 * L;
    EXPECT_EQ(at<double>(b, p0 + 8 * 3), fld_value(6, 2, 3));
    EXPECT_EQ(at<double>(b, p0 + 8 * (L + 3)), fld_value(6, 1, 3));
    EXPECT_EQ(b.size(), static_cast<std::size_t>(144 + 8 * 2 * 4 * L + 4 * 2 * 8));
  }
}

// The same elements split in different ways over the ranks, rank 0 or others left without
// any: every file is byte for byte the same.
TEST_F(FldMpi, RanksWithoutElementsChangeNothing) {
  const int32_t N = 7;
  auto write_split = [&](const std::string& name, int32_t nelv, int32_t offset) {
    file_t f;
    f.init(path(name + ".fld"));
    const fld_file_data_t d = fld_sample(3, 3, nelv, offset, N, "uvwp", 2);
    f.write(d, 3.0);
    MPI_Barrier(vork_comm);
    return file_bytes(path(name + "0.f00000"));
  };
  const linear_dist_t dist(N, pe_rank, pe_size, vork_comm);
  const auto linear = write_split("linear", dist.ip(), dist.start());
  const auto on_zero = write_split("zero", pe_rank == 0 ? N : 0, 0);
  const int32_t last = pe_size - 1;
  const auto on_last = write_split("last", pe_rank == last ? N : 0, 0);
  if (pe_rank == 0) {
    EXPECT_EQ(linear.size(), static_cast<std::size_t>(136 + 4 * N + 4 * N * 27 * 9 + 4 * N * 18));
    EXPECT_TRUE(linear == on_zero);
    EXPECT_TRUE(linear == on_last);
  }
}

// Written from a field list on a mesh split over the ranks, read back in the linear
// distribution: the ids and values of every rank's block. Each section is one collective
// transfer per rank, in both directions.
TEST_F(FldMpi, RoundTripOneCallPerSection) {
  mesh_t msh;
  make_mesh(msh, 2 + pe_rank % 2, 3);
  space_t Xh = make_space(3, 3, 3);
  std::vector<field_t> fs(6);
  for (int k = 0; k < 6; ++k) {
    fs[k].init_internal_dof(msh, Xh);
    for (int32_t i = 0; i < fs[k].size(); ++i)
      fs[k].x()[i] = fld_value(k, msh.offset_el + i / 27, i % 27);
  }
  field_list_t list;
  for (auto& fi : fs) list.append(fi);
  file_t f;
  f.init(path("flow.fld"), std::nullopt, 8);
  auto& fld = fld_of(f);
  fld.skip_pressure = fld.skip_velocity = fld.skip_temperature = false;
  fld_file_transfer_calls = 0;
  f.write(list, 1.0);
  // header, test pattern, ids; X U P T S01 values; their five metadata sections
  EXPECT_EQ(fld_file_transfer_calls, 3 + 5 + 5);

  fld_file_data_t d;
  file_t r;
  r.init(path("flow0.fld"));
  fld_file_transfer_calls = 0;
  r.read(d);
  EXPECT_EQ(fld_file_transfer_calls, 3 + 5);
  const linear_dist_t dist(msh.glb_nelv, pe_rank, pe_size, vork_comm);
  ASSERT_EQ(d.nelv, dist.ip());
  EXPECT_EQ(d.offset_el, dist.start());
  EXPECT_EQ(d.glb_nelv, msh.glb_nelv);
  EXPECT_EQ(d.n_scalars, 1);
  for (int32_t e = 0; e < d.nelv; ++e) {
    const int32_t g = d.offset_el + e;
    EXPECT_EQ(d.idx[e], g + 1);
    for (int32_t i : {0, 13, 26}) {
      EXPECT_EQ(d.p.x()[e * 27 + i], fld_value(0, g, i));
      EXPECT_EQ(d.w.x()[e * 27 + i], fld_value(3, g, i));
      EXPECT_EQ(d.t.x()[e * 27 + i], fld_value(4, g, i));
      EXPECT_EQ(d.s[0].x()[e * 27 + i], fld_value(5, g, i));
    }
  }
}

// 10 elements read with nelv 0 on 3 ranks: blocks of 4, 3 and 3 at 0, 4 and 7.
TEST_F(FldMpi, LinearDistributionOnThreeRanks) {
  if (pe_size < 3) GTEST_SKIP() << "needs 3 ranks";
  on_first_ranks(3, [&] {
    const linear_dist_t dist(10, pe_rank, pe_size, vork_comm);
    file_t w;
    w.init(path("ten.fld"));
    const fld_file_data_t src = fld_sample(3, 2, dist.ip(), dist.start(), 10, "p");
    w.write(src);
    fld_file_data_t d;
    d.init(0);
    file_t f;
    f.init(path("ten0.fld"));
    f.read(d);
    const int32_t want_n[] = {4, 3, 3}, want_off[] = {0, 4, 7};
    EXPECT_EQ(d.nelv, want_n[pe_rank]);
    EXPECT_EQ(d.offset_el, want_off[pe_rank]);
    EXPECT_EQ(d.idx.front(), want_off[pe_rank] + 1);
  });
}

// A fault only one rank sees stops every rank instead of leaving the others waiting.
TEST_F(FldMpi, LocalFaultsStopEveryRank) {
  fld_file_data_t d = fld_sample(3, 2, 2, 2 * pe_rank, 2 * pe_size, "p");
  std::vector<int32_t> m(pe_rank == 0 ? 9 : 8, 0);
  mask_t mask;
  mask.init_from_array(m.data(), static_cast<int32_t>(m.size()));
  file_t f;
  f.init(path("fault.fld"));
  fld_of(f).set_mask(&mask);
  const std::string name = path("fault0.f00000");
  EXPECT_FATAL(f.write(d), pe_rank == 0
                               ? "Mask size must be a multiple of the number of elements in the mesh."
                               : "Invalid data on another rank for fld file " + name);
  // A section held on some ranks only.
  fld_file_data_t e = fld_sample(3, 2, 1, pe_rank, pe_size, pe_rank == 0 ? "p" : "");
  file_t g;
  g.init(path("uneven.fld"));
  if (pe_size > 1)
    EXPECT_FATAL(g.write(e), "The ranks hold different fields for fld file " +
                                 path("uneven0.f00000"));
  // A missing file, on every rank.
  fld_file_data_t r;
  file_t h;
  h.init(path("none0.fld"));
  h.set_counter(0);
  EXPECT_FATAL(h.read(r), "Could not read " + path("none0.f00000") + ": File does not exist");
  MPI_Barrier(vork_comm);
}

// A write that fails midway (a file size limit, as a disk that fills up) leaves the previous
// file of the series and the series file byte for byte as they were, nothing under the new
// name and no temporary file; every rank stops with the system's reason.
TEST_F(FldMpi, FailedWriteLeavesPreviousFiles) {
  const int32_t N = 3 * pe_size;
  const fld_file_data_t d = fld_sample(3, 3, 3, 3 * pe_rank, N, "uvwp", 2);
  file_t f;
  f.init(path("full.fld"));
  f.write(d, 1.0);
  MPI_Barrier(vork_comm);
  const std::string first = path("full0.f00000");
  const std::string meta = path("full0.nek5000");
  const auto before = file_bytes(first);
  const auto meta_before = file_bytes(meta);
  {
    file_size_limit_t limit(before.size() / 2);
    EXPECT_FATAL(f.write(d, 2.0),
                 "Could not write fld file " + path("full0.f00001") + ": File too large");
  }
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) {
    EXPECT_TRUE(file_bytes(first) == before);
    EXPECT_TRUE(file_bytes(meta) == meta_before);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"full0.f00000", "full0.nek5000"}));
  }
  MPI_Barrier(vork_comm);
}
