// Boxes one element thick in periodic directions: an element periodic to itself in one, two
// or three directions. The global numbering has the topology's unique point count and the
// gather-scatter sums every point's copies, on any number of ranks.
#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gs_ops.hpp"
#include "io/file.hpp"
#include "support/coef_fixture.hpp"
#include "support/re2_file_bytes.hpp"

using namespace vork;
using namespace vork::test;

namespace {

struct thin_box_t {
  const char* what;
  int n[3];
  bool periodic[3];
};

// The box's re2 file: unit cubes, "P" pairs in the periodic directions only.
std::string write_box(const thin_box_t& b) {
  re2_spec_t spec;
  spec.els = box_elements(b.n[0], b.n[1], b.n[2]);
  spec.bcs = periodic_box_bcs(b.n[0], b.n[1], b.n[2],
                              {b.periodic[0], b.periodic[1], b.periodic[2]});
  int id = static_cast<int>(::getpid());
  MPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
  const std::string p = "/tmp/vork_thin_box_" + std::to_string(id) + ".re2";
  if (pe_rank == 0) write_file_bytes(p, re2_bytes(spec));
  MPI_Barrier(vork_comm);
  return p;
}

}  // namespace

TEST(GsThinPeriodic, NumberingAndMultiplicity) {
  ensure_mpi_types();
  const std::vector<thin_box_t> boxes = {
      {"1 x 1 x 1 periodic in x, y and z", {1, 1, 1}, {true, true, true}},
      {"4 x 1 x 1 periodic in y and z", {4, 1, 1}, {false, true, true}},
      {"4 x 1 x 3 periodic in y and z", {4, 1, 3}, {false, true, true}},
      {"1 x 4 x 1 periodic in x and z", {1, 4, 1}, {true, false, true}},
      {"4 x 1 x 1 periodic in y", {4, 1, 1}, {false, true, false}},
      {"4 x 3 x 3 periodic in y and z", {4, 3, 3}, {false, true, true}},
  };
  for (const thin_box_t& b : boxes) {
    const std::string p = write_box(b);
    for (int32_t lx : {2, 3, 5}) {
      SCOPED_TRACE(std::string(b.what) + ", lx " + std::to_string(lx));
      coef_chain ch;
      {
        file_t f;
        f.init(p);
        f.read(ch.msh);
      }
      ch.build(lx);
      // Unique points: per direction n (lx - 1), plus one where the direction is not periodic.
      int64_t want = 1;
      for (int d = 0; d < 3; ++d) want *= b.n[d] * (lx - 1) + (b.periodic[d] ? 0 : 1);
      std::vector<int64_t> ids(ch.dof.global_id.begin(), ch.dof.global_id.end());
      int n_local = static_cast<int>(ids.size()), n_all = 0;
      MPI_Allreduce(&n_local, &n_all, 1, MPI_INT, MPI_SUM, vork_comm);
      std::vector<int> counts(static_cast<size_t>(pe_size)), offs(counts.size(), 0);
      MPI_Allgather(&n_local, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
      for (int r = 1; r < pe_size; ++r) offs[r] = offs[r - 1] + counts[r - 1];
      std::vector<int64_t> all(static_cast<size_t>(n_all));
      MPI_Allgatherv(ids.data(), n_local, MPI_INT64_T, all.data(), counts.data(), offs.data(),
                     MPI_INT64_T, vork_comm);
      std::set<int64_t> distinct;
      int64_t interior = 0;
      for (int64_t g : all) {
        if (g == 0) ++interior;
        else distinct.insert(g);
      }
      EXPECT_EQ(static_cast<int64_t>(distinct.size()) + interior, want);

      // Multiplicity: 2 per direction where the point lies on a facet shared with an
      // element (itself, across a periodic pair, included), 1 elsewhere.
      std::vector<double> u(static_cast<size_t>(ch.dof.size()), 1.0);
      ch.gs.op_vector(u.data(), ch.dof.size(), GS_OP_ADD);
      int64_t wrong = 0;
      for (int32_t e = 0; e < ch.msh.nelv; ++e) {
        const int32_t g = ch.msh.offset_el + e;
        const int32_t c[3] = {g % b.n[0], (g / b.n[0]) % b.n[1], g / (b.n[0] * b.n[1])};
        for (int32_t k = 0; k < lx; ++k)
          for (int32_t j = 0; j < lx; ++j)
            for (int32_t i = 0; i < lx; ++i) {
              const int32_t q[3] = {i, j, k};
              double m = 1.0;
              for (int d = 0; d < 3; ++d) {
                const bool lo = q[d] == 0, hi = q[d] == lx - 1;
                const bool shared = (lo && (c[d] > 0 || b.periodic[d])) ||
                                    (hi && (c[d] < b.n[d] - 1 || b.periodic[d]));
                if (shared) m *= 2.0;
              }
              if (u[static_cast<size_t>(ch.idx(i, j, k, e))] != m) ++wrong;
            }
      }
      MPI_Allreduce(MPI_IN_PLACE, &wrong, 1, MPI_INT64_T, MPI_SUM, vork_comm);
      EXPECT_EQ(wrong, 0);
    }
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) std::remove(p.c_str());
  }
}
