// Heap use of the quadrature library's bounded entries and of the geometric-factor
// generators, counted with a replaced operator new in this test program (never timed).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/alloc_counter.hpp"
#include "sem/coef.hpp"
#include "sem/speclib.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"

using namespace vork;

namespace {

// Returns how far the counter moved while f ran. The std::function argument is built before the
// first reading, so an allocation made for its captures is not counted.
long allocations(const std::function<void()>& f) {
  const long before = test::allocations();
  f();
  return test::allocations() - before;
}

}  // namespace

TEST(SemAlloc, BoundedQuadratureEntriesAllocateNothing) {
  // The largest count the bounded entries accept puts the most demand on their work storage.
  constexpr int32_t np = speclib_max_points;
  // All buffers are allocated here, outside the counted calls.
  std::vector<double> z(np), w(np), zg(np), wg(np), d(np * np), dt(np * np);
  // The points must be filled before the rows run, since the interpolants and derivative matrices
  // divide by differences between them.
  zwgll(z.data(), w.data(), np);
  zw_gauss_legendre(zg.data(), wg.data(), np);
  struct row {
    const char* name;
    std::function<void()> call;
  };
  const row rows[] = {
      {"zwgj", [&] { zwgj(zg.data(), wg.data(), np, 0.5, 0.5); }},
      {"zwglj", [&] { zwglj(z.data(), w.data(), np, 0.5, 0.5); }},
      {"zwgll", [&] { zwgll(z.data(), w.data(), np); }},
      {"zw_gauss_legendre", [&] { zw_gauss_legendre(zg.data(), wg.data(), np); }},
      {"hgj", [&] { (void)hgj(3, 0.1, zg.data(), np, 0.0, 0.0); }},
      {"hglj", [&] { (void)hglj(3, 0.1, z.data(), np, 0.0, 0.0); }},
      {"dgj", [&] { dgj(d.data(), dt.data(), zg.data(), np, np, 0.0, 0.0); }},
      {"dglj", [&] { dglj(d.data(), dt.data(), z.data(), np, np, 0.0, 0.0); }},
      {"dgll", [&] { dgll(d.data(), dt.data(), z.data(), np, np); }},
      {"dgljgj", [&] { dgljgj(d.data(), dt.data(), z.data(), zg.data(), np, np, np, np, 0.0, 0.0); }},
  };
  // The order of the rows matters: the first two leave Jacobi points in zg and z, and the next two
  // put the Legendre points back for the rows that pass alpha = beta = 0.
  for (const row& r : rows) EXPECT_EQ(allocations(r.call), 0) << r.name;
}

TEST(SemAlloc, MetricAndMassGeneratorsAllocateNothingFacetsFourArrays) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 2, 2, 2, test::box_options{.deformed = true});
  ch.build(5);
  coef_t c;
  // The full set-up runs once uncounted, so the generators below work on a coef_t that already has
  // its arrays.
  c.init_all(ch.gs);
  const double volume = c.volume;
  EXPECT_EQ(allocations([&] { coef_generate_dxyzdrst(c); }), 0);
  EXPECT_EQ(allocations([&] { coef_generate_geo(c); }), 0);
  EXPECT_EQ(allocations([&] { coef_generate_mass(c); }), 0);
  // This generator is allowed exactly four allocations per call; a change in its work arrays has
  // to be matched here.
  EXPECT_EQ(allocations([&] { coef_generate_area_and_normal(c); }), 4);
  // Running the generators again must not add to earlier results, so the volume is compared
  // exactly.
  EXPECT_EQ(c.volume, volume);
}
