// The flux condition on a 2 x 2 x 2 unit box: the weak term against the facet areas, edge
// points with two facets, the case-file forms, the facet-only rule, the zero-flux flag and
// the stops of the setters and of a vector pass on one component.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/neumann.hpp"
#include "common/utils.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::bc_box;

namespace {

// Eight unit elements with four points per direction, so 512 points in all and 16 on each element
// facet.
struct Neumann : ::testing::Test {
  void SetUp() override { box.build(2, 2, 2, 4, true); }
  double sum(const std::vector<double>& x) const { return std::accumulate(x.begin(), x.end(), 0.0); }
  std::vector<double> zeros() const { return std::vector<double>(box.n(), 0.0); }
  bc_box box;
};

}  // namespace

TEST_F(Neumann, WeakPassAddsTheFacetAreas) {
  struct row {
    const char* what;
    std::function<void(neumann_t&)> mark;
    double area;
  };
  // Each element facet has area 1. A side of the box has 2 * 2 = 4 of them, and six sides give 24.
  const row rows[] = {
      {"one facet", [](neumann_t& b) { b.mark_facet(0, 0); }, 1.0},
      {"the x+ side", [&](neumann_t& b) { b.mark_zone(box.ch.msh.labeled_zones[1]); }, 4.0},
      {"every side",
       [&](neumann_t& b) {
         for (int z = 0; z < 6; ++z) b.mark_zone(box.ch.msh.labeled_zones[z]);
       },
       24.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    neumann_t bc;
    // With a flux of 1 the weak term at a point is just its area weight, so the sum over x is the
    // marked area.
    bc.init_from_components_single(box.coef, 1.0);
    r.mark(bc);
    bc.finalize();
    auto x = zeros();
    // An absent flag counts as strong. Both passes must leave x at zero, because the weak pass
    // below adds to the same vector.
    for (const std::optional<bool> s : {std::optional<bool>{}, std::optional<bool>{true}}) {
      bc.apply_scalar(x.data(), box.n(), nullptr, s);
      EXPECT_EQ(x, zeros());
    }
    bc.apply_scalar(x.data(), box.n(), nullptr, false);
    EXPECT_NEAR(sum(x), r.area, 1e-12);
  }
}

// Each edge point takes one contribution per facet, with that facet's area weight.
TEST_F(Neumann, EdgePointsTakeBothFacets) {
  neumann_t bc;
  bc.init_from_components_single(box.coef, 1.0);
  bc.mark_facet(2, 0);  // j = 0
  bc.mark_facet(4, 0);  // k = 0
  bc.finalize();
  // Two facets of 16 points; the four points on the common edge are listed twice.
  ASSERT_EQ(bc.msk[0], 32);
  auto x = zeros();
  bc.apply_scalar(x.data(), box.n(), nullptr, false);
  for (int32_t i = 0; i < 4; ++i) {
    const double a2 = box.coef.get_area(i, 0, 0, 0, 2), a4 = box.coef.get_area(i, 0, 0, 0, 4);
    EXPECT_GT(a2, 0.0);
    EXPECT_EQ(x[i], a2 + a4) << i;
  }
  EXPECT_EQ(x[4], box.coef.get_area(0, 1, 0, 0, 4));  // (0, 1, 0): on facet 4 only
  // The index is i + 4 * (j + 4 * k), so (0, 1, 1) is 4 + 16 = 20, an interior point of the plane
  // x = 0.
  EXPECT_EQ(x[4 + 16], 0.0);                           // (0, 1, 1): on neither
}

TEST_F(Neumann, CaseFileFlux) {
  vork_const_registry.init();
  // A string in the case file is looked up by name in this registry, so the entry must exist
  // before init reads the second row.
  vork_const_registry.add_real_scalar(2.5, "q");
  struct row {
    const char* json;
    std::vector<double> init_flux;
  };
  const row rows[] = {
      {R"({"flux": 1.0})", {1.0}},
      {R"({"flux": "q"})", {2.5}},
      {R"({"flux": [1.0, 2.0, 3.0]})", {1.0, 2.0, 3.0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.json);
    neumann_t bc;
    json_file js = json_file::parse(r.json);
    bc.init(box.coef, js);
    EXPECT_FALSE(bc.strong);
    // init only stores the numbers as read, one per component; the flux vectors themselves are
    // checked after finalize.
    EXPECT_EQ(bc.init_flux, r.init_flux);
    bc.mark_facet(1, 0);
    bc.finalize(true);
    ASSERT_EQ(bc.flux.size(), r.init_flux.size());
    auto x = zeros(), y = zeros(), z = zeros();
    if (r.init_flux.size() == 3) {
      bc.apply_vector(x.data(), y.data(), z.data(), box.n(), nullptr, false);
      // The marked facet has area 1, so each component's sum equals its flux.
      EXPECT_NEAR(sum(x), 1.0, 1e-12);
      EXPECT_NEAR(sum(y), 2.0, 1e-12);
      EXPECT_NEAR(sum(z), 3.0, 1e-12);
    } else {
      bc.apply_scalar(x.data(), box.n(), nullptr, false);
      EXPECT_NEAR(sum(x), r.init_flux[0], 1e-12);
      // A vector pass needs three components.
      EXPECT_FATAL(bc.apply_vector(x.data(), y.data(), z.data(), box.n(), nullptr, false),
                   "neumann_t with a scalar flux applied to a vector");
    }
  }
  // The stop names the key and the value it holds.
  for (const char* value : {"[1.0,2.0]", "[]"}) {
    // A new object for each value, so that one failed init cannot influence the next.
    neumann_t bc;
    json_file js = json_file::parse(std::string(R"({"flux": )") + value + "}");
    EXPECT_FATAL(bc.init(box.coef, js),
                 "Neumann BC flux must be a scalar or a 3-component vector. Parameter flux is " +
                     std::string(value) + ", but must be a number or 3 numbers (x, y, z)");
  }
  neumann_t bc;
  json_file none = json_file::parse("{}");
  EXPECT_FATAL(bc.init(box.coef, none), "Parameter flux missing from the case file");
  vork_const_registry.free();
}

TEST_F(Neumann, FacetOnlyRuleAndReinit) {
  neumann_t bc;
  bc.init_from_components_single(box.coef, 1.0);
  EXPECT_TRUE(bc.strong);  // the component forms keep the default
  bc.mark_facet(0, 0);
  EXPECT_FATAL(bc.finalize(false), "For neumann_t, only_facets has to be true.");
  // The refused finalize leaves the marks in place: this one still finds the facet and builds a
  // mask of 16 points.
  bc.finalize();
  EXPECT_EQ(bc.msk[0], 16);
  // facet runs parallel to the mask, with the count in entry 0 as well. It tells which facet's
  // area weight belongs to each masked point.
  EXPECT_EQ(bc.facet[0], 16);
  // The component forms do not free a condition that is already set up; they stop. Calling free
  // first makes the same object usable again, even with another number of components.
  EXPECT_FATAL(bc.init_from_components_single(box.coef, 2.0),
               "neumann_t initialised again without free");
  bc.free();
  bc.init_from_components_array(box.coef, {1.0, 2.0, 3.0});
  EXPECT_EQ(bc.flux.size(), 3u);
}

TEST_F(Neumann, ZeroFluxAndSetters) {
  neumann_t bc;
  bc.init_from_components_array(box.coef, {0.0, 0.0, 0.0});
  bc.mark_facet(0, 0);
  bc.finalize();
  // The flag is set only when every component is zero, and it is known after finalize.
  EXPECT_TRUE(bc.zero_flux);
  bc.set_flux_scalar(0.0, 2);
  EXPECT_TRUE(bc.zero_flux);
  bc.set_flux_scalar(1.0, 2);
  EXPECT_FALSE(bc.zero_flux);
  bc.set_flux_scalar(0.0, 2);
  EXPECT_FALSE(bc.zero_flux);  // it only ever turns false

  // A second object is needed because the flag of the first has already turned false and would
  // hide the effect of set_flux_array.
  neumann_t other;
  other.init_from_components_array(box.coef, {0.0, 0.0, 0.0});
  other.mark_facet(0, 0);
  other.finalize();
  vector_t per_entry;
  per_entry.init(16);
  // The array is ordered like the mask but starts at 0: entry m belongs to msk[m + 1]. Point
  // msk[1] gets flux 1 and msk[16] gets 16, so a shift by one would show.
  for (int32_t m = 0; m < 16; ++m) per_entry.x()[m] = m + 1.0;
  other.set_flux_array(per_entry, 1);
  EXPECT_FALSE(other.zero_flux);
  auto x = zeros(), y = zeros(), z = zeros();
  other.apply_vector(x.data(), y.data(), z.data(), box.n(), nullptr, false);
  // Only component 1 was set, so x and z keep their zero flux.
  EXPECT_EQ(x, zeros());
  EXPECT_EQ(z, zeros());
  for (int32_t m = 1; m <= 16; ++m) {
    // Splits the linear index into the zero-based i, j, k and element that get_area expects; the
    // last argument there is the marked facet 0.
    const auto p = nonlinear_index(other.msk[m], 4, 4, 4);
    EXPECT_EQ(y[other.msk[m]], m * box.coef.get_area(p[0], p[1], p[2], p[3], 0)) << m;
  }

  struct stop {
    std::function<void()> f;
    const char* message;
  };
  vector_t short_one;
  short_one.init(15);
  // Each row breaks one rule only. The array of 16 fits the mask, so the component index alone is
  // wrong there; the array of 15 comes with the valid component 0.
  const stop stops[] = {
      {[&] { other.set_flux_scalar(1.0, 3); }, "Component index out of bounds in neumann_set_flux_scalar"},
      {[&] { other.set_flux_scalar(1.0, -1); }, "Component index out of bounds in neumann_set_flux_scalar"},
      {[&] { other.set_flux_array(per_entry, 3); }, "Component index out of bounds in neuman_set_flux_array"},
      {[&] { other.set_flux_array(per_entry, -1); }, "Component index out of bounds in neuman_set_flux_array"},
      {[&] { other.set_flux_array(short_one, 0); },
       "The flux array of 15 entries does not match the mask of 16 entries in "
       "neumann_set_flux_array"},
  };
  for (const stop& s : stops) EXPECT_FATAL(s.f(), s.message);
}
