#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/fld_file_data.hpp"
#include "math/matrix.hpp"
#include "sem/map_1d.hpp"
#include "sem/map_2d.hpp"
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
               "map_1d: the direction z must be one the mesh is layered in: its elements do not "
               "stack in complete layers along z (the search for layers did not end within 2 "
               "sweeps, one per element)");
}

// The maps judge the mesh they are given: along a direction it is not layered in, each stops
// on every rank alike (the judgement is global, also on a rank without elements) before a
// level is used, naming where the direction was given or, without that, the map; along the
// direction it is layered in, the same mesh averages right.
TEST(Map1dMpi, MeshesNotLayeredAlongTheDirectionStopEveryRank) {
  const int32_t lx = 3;
  test::map_ring ring(8, 3, lx, true);  // an O-grid, periodic in z
  // An L of three cells: the corner's edge is shared by three elements of two layers.
  test::map_cells ell(2, 2, 1, lx, [](int32_t g) { return g != 3; });
  // Two columns apart, of three and two cells: no layer reaches from one to the other.
  test::map_cells apart(3, 1, 3, lx, [](int32_t g) { return g % 3 == 0 || (g % 3 == 2 && g < 6); });
  test::map_cells flat(2, 2, 0, lx, [](int32_t) { return true; });  // quadrilaterals
  const char* const torn = "elements that share a point put it in different levels";
  struct row {
    coef_t* coef;
    bool plane;         // map_2d, else map_1d
    const char* dir;    // the direction given
    const char* along;  // the direction of the layers
    bool named;         // told where the direction was given
    std::string lack;   // what the mesh lacks, in parentheses after the layers
  };
  const std::vector<row> rows = {
      {&ring.coef, false, "yz", "x", false, torn},
      {&ring.coef, false, "xz", "y", true, torn},
      {&ring.coef, true, "x", "x", false, torn},
      {&ring.coef, true, "y", "y", true, torn},
      {&ell.coef, false, "yz", "x", false, "1 of its 3 elements lie in no layer"},
      {&ell.coef, true, "y", "y", true, "1 of its 3 elements lie in no layer"},
      {&apart.coef, false, "xy", "z", false, "its 3 layers hold from 1 to 2 elements"},
      {&apart.coef, true, "x", "x", true,
       "the search for layers did not end within 5 sweeps, one per element"},
      {&flat.coef, true, "z", "z", true, ""},
  };
  for (const row& r : rows) {
    const std::string key =
        std::string("Parameter case.simulation_components[0].avg_direction is \"") + r.dir + "\"";
    const std::string lead = r.named
                                 ? key + ", but must name a direction the mesh is layered in"
                                 : std::string(r.plane ? "map_2d" : "map_1d") + ": the direction " +
                                       r.along + " must be one the mesh is layered in";
    const std::string message =
        lead + ": " +
        (r.lack.empty() ? "the mesh is two-dimensional, and element layers are layers of "
                          "hexahedra"
                        : std::string("its elements do not stack in complete layers along ") +
                              r.along + " (" + r.lack + ")");
    SCOPED_TRACE(message);
    const std::string source = r.named ? key : "";
    if (r.plane) {
      map_2d_t m;
      EXPECT_FATAL(m.init_char(*r.coef, r.dir, 1e-7, source), message);
    } else {
      map_1d_t m;
      EXPECT_FATAL(m.init_char(*r.coef, r.dir, 1e-7, source), message);
    }
  }

  // Along z the ring is layered: three layers of eight, levels at the points' z, and the
  // line averages of a periodic column exact.
  map_1d_t profile;
  profile.init_char(ring.coef, "xy", 1e-7);
  ASSERT_EQ(profile.n_el_lvls, 3);
  field_t f;
  f.init_external_dof(ring.ch.dof);
  const dofmap_t& d = ring.ch.dof;
  for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = d.x[i] * d.x[i] + d.y[i] * d.y[i] + d.z[i];
  field_list_t l;
  l.init(1);
  l.assign_to_field(0, f);
  matrix_t avg;
  profile.average_field_list(avg, l);
  ASSERT_EQ(avg.nrows(), 3 * lx);
  const double* r = ring.ch.Xh.points.data();
  double r2 = -1.0;  // the mean of x^2 + y^2 over a level: alike on every level
  for (int32_t k = 0; k < avg.nrows(); ++k) {
    const double z = k / lx + (1.0 + r[k % lx]) / 2.0;
    EXPECT_NEAR(avg.x(k, 0), z, 1e-13) << k;
    if (r2 < 0.0) r2 = avg.x(k, 1) - z;
    EXPECT_NEAR(avg.x(k, 1) - z, r2, 1e-12) << k;
  }
  map_2d_t plane;
  plane.init_char(ring.coef, "z", 1e-7);
  EXPECT_EQ(plane.glb_nelv_2d, 8);
  fld_file_data_t out;
  plane.average_field_list(out, l);
  // The column's mean of z over [0, 3] is 1.5.
  for (int32_t i = 0; i < f.size(); ++i)
    EXPECT_NEAR(f.x()[i], d.x[i] * d.x[i] + d.y[i] * d.y[i] + 1.5, 1e-12) << i;
}

}  // namespace
}  // namespace vork
