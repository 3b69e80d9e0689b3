// The rea reader on 1, 2 and 4 ranks (and 3 and 5): a mesh reads on any number of ranks with
// the ids of one rank; a session record stops on more than one, every rank alike.
#include <gtest/gtest.h>

#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../support/fatal.hpp"
#include "../support/log_capture.hpp"
#include "../support/re2_file_bytes.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/rea.hpp"
#include "io/rank_gather.hpp"
#include "io/rea_text.hpp"
#include "mesh/mesh.hpp"

using namespace vork;
using namespace vork::test;

TEST(ReaMpi, MeshOnAnyRankCountSessionOnOne) {
  const std::string dir = nek_data_dir();
  if (dir.empty()) GTEST_SKIP() << "VORK_TEST_DATA not set";
  ensure_mpi_types();
  struct case_t {
    const char* name;
    int32_t nelv, ids, periodic;
  };
  // The one-rank figures: distinct ids after the periodic joins, periodic facets.
  for (const case_t& c : {case_t{"kov.rea", 8, 12, 4}, case_t{"eddy_uv.rea", 256, 256, 64}}) {
    SCOPED_TRACE(c.name);
    file_t f;
    f.init(dir + c.name);
    mesh_t m;
    f.read(m);
    EXPECT_EQ(m.glb_nelv, c.nelv);
    EXPECT_EQ(sum_ranks(m.nelv), c.nelv);
    EXPECT_EQ(sum_ranks(m.periodic.size), c.periodic);
    std::vector<int64_t> ids;
    for (int32_t e = 0; e < m.nelv; ++e) {
      EXPECT_EQ(m.elements[e].e->id(), m.offset_el + e + 1);
      for (int k = 0; k < 4; ++k) ids.push_back(m.elements[e].e->point(k)->id());
    }
    const auto all = all_ranks(ids);
    EXPECT_EQ(static_cast<int32_t>(std::set<int64_t>(all.begin(), all.end()).size()), c.ids);
  }

  file_t f;
  f.init(dir + "kov.rea");
  rea_t rea;
  if (pe_size == 1) {
    f.read(rea);
    EXPECT_EQ(rea.params.size(), 118u);
  } else {
    EXPECT_FATAL(f.read(rea), "Reading NEKTON session data only implemented in serial");
  }
}

TEST(ReaMpi, KindsAndPartnersOfOtherRanks) {
  // A 2 x 2 x 1 box: only the last element has a W face, and x-min and x-max are periodic,
  // so on several ranks both reach across ranks. Rank 0 logs the zone however many ranks read.
  ensure_mpi_types();
  rea_spec_t s;
  s.els = box_elements(2, 2, 1);
  const rea_bc_t e, w{"W"};
  // x-min (file face 4) of elements 1 and 3 with x-max (face 2) of elements 2 and 4; element
  // 4's y-max (face 3) is W.
  s.bcs = {{e, e, e, {"P", {2, 2}}},
           {e, {"P", {1, 4}}},
           {e, e, e, {"P", {4, 2}}},
           {e, {"P", {3, 4}}, w}};
  int id = static_cast<int>(::getpid());
  MPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
  const std::string p = "/tmp/vork_rea_mpi_" + std::to_string(id) + ".rea";
  if (pe_rank == 0) std::ofstream(p) << rea_text(s);
  MPI_Barrier(vork_comm);
  mesh_t m;
  log_capture log;
  file_t f;
  f.init(p);
  f.read(m);
  const std::string text = log.finish();
  if (pe_rank == 0) EXPECT_NE(text.find("  W => Labeled index  1"), std::string::npos) << text;
  // Element 4's y-max face (mesh facet 3) is the zone.
  for (const tuple_i4_t& fe : zone(m, 1)) EXPECT_EQ(m.offset_el + fe.x[1] + 1, 4);
  EXPECT_EQ(sum_ranks(static_cast<int64_t>(zone(m, 1).size())), 1);
  // x = 0 and x = 2 are joined: 12 of the 18 vertices remain.
  std::vector<int64_t> ids;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int k = 0; k < 8; ++k) ids.push_back(m.elements[e].e->point(k)->id());
  const auto all = all_ranks(ids);
  EXPECT_EQ(std::set<int64_t>(all.begin(), all.end()).size(), 12u);
  EXPECT_EQ(sum_ranks(m.periodic.size), 4);
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) std::remove(p.c_str());
}
