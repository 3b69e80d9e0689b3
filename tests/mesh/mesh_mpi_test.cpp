#include <gtest/gtest.h>

#include <string>

#include "comm/comm.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

// The last rank (of several) holds no elements; the others hold rank + 1.
TEST(MeshMpi, InitCountsAndOffsetsWithAnEmptyRank) {
  auto count = [](int32_t r) { return (pe_size > 1 && r == pe_size - 1) ? 0 : r + 1; };
  int32_t glb = 0, offset = 0;
  for (int32_t r = 0; r < pe_size; ++r) {
    glb += count(r);
    if (r < pe_rank) offset += count(r);
  }
  mesh_t m;
  vork::test::stdio_capture cap;
  m.init_nelv(3, count(pe_rank));
  const auto out = cap.finish();
  EXPECT_EQ(m.glb_nelv, glb);
  EXPECT_EQ(m.offset_el, offset);
  const std::string warning =
      " *** WARNING: MPI rank " + std::to_string(pe_rank) + " has zero elements ***";
  if (count(pe_rank) == 0) {
    EXPECT_NE(out.out.find(warning), std::string::npos) << out.out;
  } else {
    EXPECT_EQ(out.out.find("has zero elements"), std::string::npos);
  }
}

TEST(MeshMpi, InitFromDistribution) {
  const linear_dist_t dist(10, pe_rank, pe_size, vork_comm);
  mesh_t m;
  vork::test::stdio_capture cap;
  m.init_dist(2, dist);
  cap.finish();
  EXPECT_EQ(m.nelv, dist.ip());
  EXPECT_EQ(m.glb_nelv, 10);
  EXPECT_EQ(m.offset_el, dist.start());
  EXPECT_EQ(m.npts, 4);
}

// Finalize on every rank: the guard agrees and the global point count is the largest id.
TEST(MeshMpi, FinalizeAgreesOnGuardAndGlobalPointCount) {
  mesh_t m;
  vork::test::box_mesh(m, 2, 2, 2);
  EXPECT_EQ(m.glb_mpts, 27);
  EXPECT_TRUE(m.lconn);
}

// A guard that differs between ranks stops every rank instead of leaving some in collectives.
TEST(MeshMpi, FinalizeGuardDisagreementStopsEveryRank) {
  if (pe_size < 2) GTEST_SKIP() << "needs two ranks";
  mesh_t m;
  if (pe_rank == 0) m.lgenc = false;
  vork::test::box_mesh(m, 2, 2, 2, vork::test::box_options{.finalize = false});
  vork::test::stdio_capture cap;
  EXPECT_FATAL(m.finalize(), "Connectivity wanted on some ranks only");
  cap.finish();
}
