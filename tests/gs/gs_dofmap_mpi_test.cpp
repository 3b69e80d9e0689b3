// The operator of a dofmap on a box mesh split over the ranks, applied to a field.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "support/box_mesh.hpp"
#include "support/dofmap_check.hpp"
#include "support/log_capture.hpp"

namespace vork {
namespace {

// Copies of every global id over all ranks.
std::map<int64_t, int32_t> copies_everywhere(const dofmap_t& dm) {
  std::map<int64_t, int32_t> c;
  // operator[] starts a new id at 0, so an id gathered three times ends at 3.
  for (const test::dof_point& p : test::gather_dof_points(dm)) ++c[p.id];
  return c;
}

// Adding up ones counts the copies: a point held four times must end as 4.0 in each of them. Such
// small whole numbers are exact in a double, so the check can compare without a tolerance.
TEST(GsOp, FieldOfOnesOnADofmapGetsEveryPointsMultiplicity) {
  for (const char* comm : {"MPI", "NEIGHBOUR"}) {
    for (bool three_d : {true, false}) {
      mesh_t msh;
      if (three_d) {
        test::box_mesh(msh, 3, 2, 2, {true, true});
      } else {
        test::box_mesh_2d(msh, 3, 3, {true, true});
      }
      space_t Xh;
      Xh.init(GLL, 4, 4, three_d ? 4 : 1);
      dofmap_t dm;
      dm.init(msh, Xh);
      field_t u;
      u.init_external_dof(dm);
      for (int32_t i = 0; i < u.size(); ++i) u.x()[i] = 1.0;

      gs_t gs;
      {
        // env lives only through init, so the backend has to be picked there and op_fld runs after
        // the setting's scope has ended.
        test::scoped_env env;
        env.set("VORK_GS_COMM", comm);
        gs.init(dm);
      }
      EXPECT_EQ(gs.dofmap, &dm);
      gs.op_fld(u, GS_OP_ADD);

      const std::map<int64_t, int32_t> copies = copies_everywhere(dm);
      // Mismatches are counted so that a broken case gives one failure, not one per point.
      int32_t wrong = 0;
      for (int32_t i = 0; i < u.size(); ++i) {
        const int64_t g = dm.global_id[i];
        // Interior points share id 0 without being the same point, so they must keep 1.0.
        const double expected = g == 0 ? 1.0 : copies.at(g);  // id 0: element interior
        if (u.x()[i] != expected) ++wrong;
      }
      EXPECT_EQ(wrong, 0) << comm << (three_d ? " 3-D" : " 2-D");
    }
  }
}

}  // namespace
}  // namespace vork
