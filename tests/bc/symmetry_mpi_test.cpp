// Symmetry, normal-outflow and traction conditions on labeled boxes, also split over ranks
// (ranks without marked facets included): which components each side constrains, a facet
// sheared by 45 degrees, and the traction's two passes.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/shear_stress.hpp"
#include "bc/symmetry.hpp"
#include "comm/comm.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::bc_box;

namespace {

double glsum(const std::vector<double>& x) {
  double s = 0.0;
  for (double v : x) s += v;
  MPI_Allreduce(MPI_IN_PLACE, &s, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  return s;
}

// The coordinate (0 x, 1 y, 2 z) of point p.
double coord(const bc_box& b, int32_t p, int d) {
  return d == 0 ? b.ch.dof.x[p] : d == 1 ? b.ch.dof.y[p] : b.ch.dof.z[p];
}

}  // namespace

// Each side of the 2 x 2 x 2 box: symmetry_t zeroes the component along the side's normal
// (either sign), non_normal_t the two others; nothing else moves, and neither a weak pass
// nor a scalar apply changes anything.
TEST(Symmetry, SidesOfTheLabeledBox) {
  bc_box box;
  box.build(2, 2, 2, 3, true);
  for (int zone = 1; zone <= 6; ++zone)
    for (const bool normal_only : {true, false}) {
      SCOPED_TRACE("zone " + std::to_string(zone) + (normal_only ? " symmetry" : " non_normal"));
      std::unique_ptr<symmetry_t> bc = normal_only ? std::make_unique<symmetry_t>()
                                                   : std::make_unique<non_normal_t>();
      json_file js = json_file::object();
      bc->init(box.coef, js);
      EXPECT_FALSE(bc->strong);
      bc->mark_zone(box.ch.msh.labeled_zones[zone - 1]);
      bc->finalize();
      const int axis = (zone - 1) / 2;
      const double plane = (zone % 2 == 1) ? 0.0 : 2.0;
      const int32_t n = box.n();
      std::vector<double> c[3] = {std::vector<double>(n, 7.0), std::vector<double>(n, 7.0),
                                  std::vector<double>(n, 7.0)};
      bc->apply_vector(c[0].data(), c[1].data(), c[2].data(), n, nullptr, false);
      bc->apply_scalar(c[0].data(), n);
      for (int d = 0; d < 3; ++d) EXPECT_EQ(c[d], std::vector<double>(n, 7.0));
      bc->apply_vector(c[0].data(), c[1].data(), c[2].data(), n);
      int32_t own = 0;
      for (int32_t p = 0; p < n; ++p) {
        const bool on = coord(box, p, axis) == plane;
        own += on;
        for (int d = 0; d < 3; ++d) {
          const bool zeroed = on && ((d == axis) == normal_only);
          EXPECT_EQ(c[d][p], zeroed ? 0.0 : 7.0) << p << " component " << d;
        }
      }
      EXPECT_EQ(bc->msk[0], own);
    }
}

// x' = x + y turns the x- side into a plane at 45 degrees: it is in the own mask but
// constrains nothing, while the y- side stays aligned with y. The traction still acts on it.
TEST(Symmetry, ShearedFacetConstrainsNothing) {
  bc_box box;
  box.build(2, 1, 1, 4, true, [](double x, double y, double z) {
    return std::array<double, 3>{x + y, y, z};
  });
  symmetry_t sym;
  sym.init_from_components(box.coef);
  for (int z : {0, 2}) sym.mark_zone(box.ch.msh.labeled_zones[z]);
  sym.finalize();
  const bool first = box.ch.msh.nelv > 0 && box.ch.msh.offset_el == 0;
  EXPECT_EQ(sym.bc_x.marked_facet.size(), 0);
  EXPECT_EQ(sym.bc_z.marked_facet.size(), 0);
  EXPECT_EQ(sym.bc_y.marked_facet.size(), box.ch.msh.nelv);
  if (first) {
    const auto s = sym.get_normal_axis(0, 0);
    EXPECT_NEAR(s[0], 1.0 - std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(s[1], 1.0 - std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(s[2], 1.0, 1e-12);
  }
  const int32_t n = box.n();
  std::vector<double> u(n, 7.0), v(n, 7.0), w(n, 7.0);
  sym.apply_vector(u.data(), v.data(), w.data(), n);
  int32_t on_sheared = 0;
  for (int32_t p = 0; p < n; ++p) {
    const bool y0 = box.ch.dof.y[p] == 0.0;
    const bool sheared = std::fabs(box.ch.dof.x[p] - box.ch.dof.y[p]) < 1e-14;
    on_sheared += sheared && !y0;
    EXPECT_EQ(u[p], 7.0);
    EXPECT_EQ(v[p], y0 ? 0.0 : 7.0) << p;
    EXPECT_EQ(w[p], 7.0);
  }
  EXPECT_EQ(sym.msk[0] - (first ? on_sheared : 0), box.ch.msh.nelv * 16);

  shear_stress_t wall;
  wall.init_from_components(box.coef, {1.0, 0.0, 0.0});
  wall.mark_zone(box.ch.msh.labeled_zones[0]);
  wall.finalize();
  std::vector<double> x(n, 0.0), y(n, 0.0), z(n, 0.0);
  wall.apply_vector(x.data(), y.data(), z.data(), n, nullptr, false);
  EXPECT_NEAR(glsum(x), std::sqrt(2.0), 1e-12);
  std::fill(x.begin(), x.end(), 7.0);
  wall.apply_vector(x.data(), y.data(), z.data(), n);
  EXPECT_EQ(x, std::vector<double>(n, 7.0));
}

TEST(ShearStress, WallInAPlaneOfConstantY) {
  bc_box box;
  box.build(2, 2, 2, 3, true);
  shear_stress_t wall;
  json_file js = json_file::parse(R"({"value": [1.0, 0.0, 0.0]})");
  wall.init(box.coef, js);
  EXPECT_FALSE(wall.strong);
  wall.mark_zone(box.ch.msh.labeled_zones[2]);  // y = 0
  wall.finalize();                             // as the factories call it
  const int32_t n = box.n();
  std::vector<double> x(n, 7.0), y(n, 7.0), z(n, 7.0);
  wall.apply_vector(x.data(), y.data(), z.data(), n);
  for (int32_t p = 0; p < n; ++p) {
    EXPECT_EQ(x[p], 7.0);
    EXPECT_EQ(y[p], box.ch.dof.y[p] == 0.0 ? 0.0 : 7.0) << p;
    EXPECT_EQ(z[p], 7.0);
  }
  std::vector<double> a(n, 0.0), b(n, 0.0), c(n, 0.0);
  wall.apply_vector(a.data(), b.data(), c.data(), n, nullptr, false);
  EXPECT_NEAR(glsum(a), 4.0, 1e-12);
  EXPECT_EQ(b, std::vector<double>(n, 0.0));
  EXPECT_EQ(c, std::vector<double>(n, 0.0));
  wall.set_stress_scalar(0.0, 0.0, 0.0);
  std::vector<double> d(n, 0.0);
  wall.apply_vector(d.data(), d.data(), d.data(), n, nullptr, false);
  EXPECT_EQ(d, std::vector<double>(n, 0.0));

  EXPECT_FATAL(wall.apply_scalar(x.data(), n),
               "The shear stress bc is not applicable to scalar fields.");
  int dev = 0;
  EXPECT_FATAL(wall.apply_scalar_dev(&dev),
               "The shear stress bc is not applicable to scalar fields.");
  shear_stress_t bad;
  json_file two = json_file::parse(R"({"value": [1.0, 0.0]})");
  EXPECT_FATAL(bad.init(box.coef, two),
               "The shear stress vector provided for the shear stress  boundary condition "
               "should have 3 components.");
  // The traction parts take only_facets as given: false stops in the first one.
  shear_stress_t strict;
  strict.init_from_components(box.coef, {1.0, 0.0, 0.0});
  EXPECT_FATAL(strict.finalize(false), "For neumann_t, only_facets has to be true.");
}
