// The rea reader on 1, 2 and 4 ranks (and 3 and 5): a mesh reads on any number of ranks with
// the ids of one rank; a session record stops on more than one, every rank alike.
#include <gtest/gtest.h>

#include <mpi.h>

#include <set>
#include <string>
#include <vector>

#include "../support/fatal.hpp"
#include "../support/re2_file_bytes.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/rea.hpp"
#include "io/rank_gather.hpp"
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
