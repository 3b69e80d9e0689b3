// Summed area-weighted normals of boundary facets: points on several facets of one element,
// copies in neighbouring elements, the closed surface of a box, apply_surfvec and update.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/facet_normal.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::bc_box;

TEST(FacetNormal, CornerOnThreeFacetsSumsTheirNormals) {
  bc_box box;
  box.build(1, 1, 1, 3);
  facet_normal_t fn;
  json_file js = json_file::object();
  fn.init(box.coef, js);
  for (int32_t f : {0, 2, 4}) fn.mark_facet(f, 0);
  fn.finalize();
  EXPECT_EQ(fn.msk[0], 27);
  EXPECT_EQ(fn.unique_mask[0], 19);  // 27 entries, 7 of them on two or three facets
  ASSERT_EQ(fn.unique_mask[1], 0);   // the corner (0, 0, 0) comes first
  EXPECT_EQ(fn.nx.x()[0], -box.coef.get_area(0, 0, 0, 0, 0));
  EXPECT_EQ(fn.ny.x()[0], -box.coef.get_area(0, 0, 0, 0, 2));
  EXPECT_EQ(fn.nz.x()[0], -box.coef.get_area(0, 0, 0, 0, 4));
  // The positions follow the first occurrence in the mask.
  for (int32_t m = 1; m <= fn.msk[0]; ++m)
    EXPECT_EQ(fn.unique_mask[1 + fn.unique_index[m - 1]], fn.msk[m]);
}

TEST(FacetNormal, NeighboursKeepTheirOwnCopies) {
  bc_box box;
  box.build(2, 1, 1, 3);
  facet_normal_t fn;
  fn.init_from_components(box.coef);
  fn.mark_facet(4, 0);
  fn.mark_facet(4, 1);
  fn.finalize(true);
  EXPECT_EQ(fn.unique_mask[0], 18);
}

// Over the closed surface of a deformed box: sum of n_x a is 0 and sum of x n_x a the volume.
TEST(FacetNormal, ClosedSurfaceIntegrals) {
  bc_box box;
  box.build(2, 2, 2, 5, true, [](double x, double y, double z) {
    return std::array<double, 3>{x + 0.1 * std::sin(y) * z, y + 0.05 * x * z, z};
  });
  facet_normal_t fn;
  fn.init_from_components(box.coef);
  for (int z = 0; z < 6; ++z) fn.mark_zone(box.ch.msh.labeled_zones[z]);
  fn.finalize();
  double s0 = 0.0, s1 = 0.0;
  for (int32_t p = 0; p < fn.unique_mask[0]; ++p) {
    s0 += fn.nx.x()[p];
    s1 += box.ch.dof.x[fn.unique_mask[1 + p]] * fn.nx.x()[p];
  }
  EXPECT_NEAR(s0, 0.0, 1e-12);
  EXPECT_NEAR(s1, box.coef.volume, 1e-12);

  // apply_surfvec assigns the normals at the boundary points and leaves the rest.
  const int32_t n = box.n();
  const std::vector<double> one(n, 1.0);
  std::vector<double> x(n, 5.0), y(n, 5.0), z(n, 5.0);
  fn.apply_surfvec(x.data(), y.data(), z.data(), one.data(), one.data(), one.data(), n);
  std::vector<double> wx(n, 5.0), wy(n, 5.0), wz(n, 5.0);
  for (int32_t p = 0; p < fn.unique_mask[0]; ++p) {
    const int32_t k = fn.unique_mask[1 + p];
    wx[k] = fn.nx.x()[p];
    wy[k] = fn.ny.x()[p];
    wz[k] = fn.nz.x()[p];
  }
  EXPECT_EQ(x, wx);
  EXPECT_EQ(y, wy);
  EXPECT_EQ(z, wz);
  // The four apply operations change nothing.
  fn.apply_vector(x.data(), y.data(), z.data(), n);
  fn.apply_scalar(x.data(), n, nullptr, false);
  EXPECT_EQ(x, wx);

  // update on unchanged geometry gives the same values.
  const std::vector<double> before(fn.nx.x(), fn.nx.x() + fn.nx.size());
  fn.update();
  EXPECT_EQ(std::vector<double>(fn.nx.x(), fn.nx.x() + fn.nx.size()), before);
}

TEST(FacetNormal, NoFacetsAndStops) {
  bc_box box;
  box.build(1, 1, 1, 3);
  facet_normal_t fn;
  fn.init_from_components(box.coef);
  fn.mark_facet(0, 0);
  EXPECT_FATAL(fn.finalize(false), "For facet_normal_t, only_facets has to be true.");
  fn.free();
  fn.init_from_components(box.coef);
  fn.finalize();
  EXPECT_EQ(fn.unique_mask, std::vector<int32_t>{0});
  EXPECT_EQ(fn.nx.size(), 0);
  const int32_t n = box.n();
  std::vector<double> x(n, 2.0);
  fn.apply_surfvec(x.data(), x.data(), x.data(), x.data(), x.data(), x.data(), n);
  fn.update();
  int dev = 0;
  fn.apply_surfvec_dev(&dev, &dev, &dev, &dev, &dev, &dev);  // nothing to do: returns
  EXPECT_EQ(x, std::vector<double>(n, 2.0));
}
