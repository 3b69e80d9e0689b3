#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <vector>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/fld_file_data.hpp"
#include "sem/map_2d.hpp"
#include "sem/map_fixture.hpp"

namespace vork {
namespace {

using test::map_box;

// The plane values of two averaged fields on an nx x 2 x 2 box periodic in x, by 2-D element
// id: entry (id - 1) * lx * lx + i, field after field, the same on every rank.
std::vector<double> plane_by_id(int32_t nx, int32_t ny, int32_t nz, int32_t lx) {
  map_box b(nx, ny, nz, lx, true, [](int32_t g) { return g % 2 ? test::kFlipXZ : test::kPlain; });
  map_2d_t m;
  m.init_char(b.coef, "x", 1e-7);
  field_t f, g;
  f.init_external_dof(b.ch.dof);
  g.init_external_dof(b.ch.dof);
  const dofmap_t& d = b.ch.dof;
  for (int32_t i = 0; i < f.size(); ++i) {
    f.x()[i] = std::sin(d.y[i]) * d.z[i] + d.x[i] * d.x[i] + d.x[i] * d.y[i];
    g.x()[i] = std::cos(3.0 * d.x[i]) + d.z[i];
  }
  field_list_t l;
  l.init(2);
  l.assign_to_field(0, f);
  l.assign_to_field(1, g);
  fld_file_data_t out;
  m.average_field_list(out, l);
  const int32_t lxy = lx * lx, per = ny * nz * lxy;
  EXPECT_EQ(out.glb_nelv, ny * nz);
  // x, y, u, v of every plane point, by element id.
  std::vector<double> all(4 * per, 0.0);
  for (int32_t c = 0; c < out.nelv; ++c)
    for (int32_t i = 0; i < lxy; ++i) {
      const int32_t at = (out.idx[c] - 1) * lxy + i, k = c * lxy + i;
      all[at] = out.x.x()[k];
      all[per + at] = out.y.x()[k];
      all[2 * per + at] = out.u.x()[k];
      all[3 * per + at] = out.v.x()[k];
    }
  MPI_Allreduce(MPI_IN_PLACE, all.data(), static_cast<int>(all.size()), MPI_DOUBLE, MPI_SUM,
                vork_comm);
  return all;
}

TEST(Map2dMpi, SamePlaneByElementIdOnAnyRankCount) {
  const std::vector<double> here = plane_by_id(3, 2, 2, 4);
  std::vector<double> one(here.size());
  test::on_ranks(1, [&] { one = plane_by_id(3, 2, 2, 4); });
  MPI_Bcast(one.data(), static_cast<int>(one.size()), MPI_DOUBLE, 0, vork_comm);
  for (size_t i = 0; i < here.size(); ++i) EXPECT_NEAR(here[i], one[i], 1e-13) << i;
}

TEST(Map2dMpi, RanksWithoutElements) {
  // Three elements: on four ranks one holds none, and none of its collectives may be missed.
  map_box b(3, 1, 1, 3, true);
  map_2d_t m;
  m.init_char(b.coef, "x", 1e-7);
  if (b.ch.msh.nelv > 0) EXPECT_NEAR(m.domain_height, 3.0, 1e-13);
  EXPECT_EQ(m.glb_nelv_2d, 1);
  field_t f;
  f.init_external_dof(b.ch.dof);
  const dofmap_t& d = b.ch.dof;
  for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = d.x[i] * d.x[i] + d.y[i];
  field_list_t l;
  l.init(1);
  l.assign_to_field(0, f);
  fld_file_data_t out;
  m.average_field_list(out, l);
  for (int32_t i = 0; i < f.size(); ++i) EXPECT_NEAR(f.x()[i], 3.0 + d.y[i], 1e-12);
  for (int32_t i = 0; i < out.u.size(); ++i)
    EXPECT_NEAR(out.u.x()[i], 3.0 + out.y.x()[i], 1e-12);
}

}  // namespace
}  // namespace vork
