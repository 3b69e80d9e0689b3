#include <gtest/gtest.h>
#include <mpi.h>

#include <set>
#include <vector>

#include "comm/comm.hpp"
#include "common/mask.hpp"
#include "mesh/mesh.hpp"
#include "support/box_mesh.hpp"

using namespace vork;

// Subset points are distinct points: on several ranks no two ranks may hand out one id, or the
// subset's connectivity would join unrelated points across ranks.
TEST(MeshSubsetMpi, PointIdsAreDistinctAcrossRanks) {
  mesh_t m;
  test::box_mesh(m, 2, 2, 2);
  std::vector<int32_t> idx;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int32_t k = 0; k < 8; ++k) idx.push_back(8 * e + k);
  mask_t mask;
  if (!idx.empty()) mask.init_from_array(idx.data(), static_cast<int32_t>(idx.size()));
  for (int round = 0; round < 2; ++round) {
    mesh_t s;
    m.subset_by_mask(s, mask, 2, 2, 2);
    std::vector<int32_t> ids;
    for (int32_t e = 0; e < s.nelv; ++e)
      for (int v = 0; v < 8; ++v) ids.push_back(s.elements[static_cast<size_t>(e)].e->point(v)->id());
    int n = static_cast<int>(ids.size());
    std::vector<int> counts(static_cast<size_t>(pe_size)), displs(static_cast<size_t>(pe_size));
    MPI_Allgather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
    int total = 0;
    for (int r = 0; r < pe_size; ++r) displs[static_cast<size_t>(r)] = total, total += counts[static_cast<size_t>(r)];
    std::vector<int32_t> all(static_cast<size_t>(total));
    MPI_Allgatherv(ids.data(), n, MPI_INT32_T, all.data(), counts.data(), displs.data(),
                   MPI_INT32_T, vork_comm);
    EXPECT_EQ(total, 64);
    EXPECT_EQ(std::set<int32_t>(all.begin(), all.end()).size(), all.size()) << "round " << round;
    // Every subset element is its own: no neighbours across facets.
    for (int32_t v : s.facet_neigh) EXPECT_EQ(v, 0);
  }
}
