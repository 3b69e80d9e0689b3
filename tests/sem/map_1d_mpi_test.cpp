#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "math/matrix.hpp"
#include "sem/map_1d.hpp"
#include "sem/map_fixture.hpp"
#include "support/fatal.hpp"

namespace vork {
namespace {

using test::map_box;

// The profile of two fields over a 2 x 3 x 4 box with turned elements, kept z.
matrix_t box_profile() {
  map_box b(2, 3, 4, 4, false, [](int32_t g) { return g % 2 == 0 ? test::kFlipXZ : test::kPlain; });
  map_1d_t m;
  m.init_char(b.coef, "xy", 1e-7);
  field_t f, g;
  f.init_external_dof(b.ch.dof);
  g.init_external_dof(b.ch.dof);
  for (int32_t i = 0; i < f.size(); ++i) {
    const double x = b.ch.dof.x[i], y = b.ch.dof.y[i], z = b.ch.dof.z[i];
    f.x()[i] = std::sin(z) + x * y;
    g.x()[i] = z * z - x + y * y * y;
  }
  field_list_t l;
  l.init(2);
  l.assign_to_field(0, f);
  l.assign_to_field(1, g);
  matrix_t avg;
  m.average_field_list(avg, l);
  return avg;
}

TEST(Map1dMpi, SameMatrixOnAnyRankCount) {
  const matrix_t avg = box_profile();
  ASSERT_EQ(avg.nrows(), 16);
  ASSERT_EQ(avg.ncols(), 3);
  std::vector<double> ref(avg.size());
  test::on_ranks(1, [&] {
    const matrix_t one = box_profile();
    std::copy(one.x(), one.x() + one.size(), ref.begin());
  });
  MPI_Bcast(ref.data(), static_cast<int>(ref.size()), MPI_DOUBLE, 0, vork_comm);
  for (int32_t i = 0; i < avg.size(); ++i) EXPECT_NEAR(avg.x()[i], ref[i], 1e-13) << i;
}

TEST(Map1dMpi, IncompleteLayersStopEveryRank) {
  // The second element stands half a layer higher and shares no point with the first: its
  // minimum never reaches the bottom of the mesh.
  map_box b(2, 1, 1, 3, false, nullptr, [](int32_t g, point_t* p) {
    if (g != 1) return;
    for (int v = 0; v < 8; ++v) {
      p[v].x[2] += 0.5;
      p[v].set_id(p[v].id() + 100);
    }
  });
  map_1d_t m;
  EXPECT_FATAL(m.init_char(b.coef, "xy", 1e-7),
               "map_1d: element layers not found; the mesh must be layered along the kept "
               "direction");
}

}  // namespace
}  // namespace vork
