/*
 * Checks zones that join several sub-zones with OR, AND or XOR. Each selection test builds a zone
 * from JSON text, scans it over a small row of unit elements and compares the selected positions
 * with those found by evaluating a plain predicate at every point. The last test covers input that
 * stops the set-up, and then follows one zone with outer references from parsing through binding
 * and scanning to release. Sub-zones defined in place belong to the combined zone, whereas outer
 * ones are only pointed at and must be bound after init.
 */
#include "mesh/point_zones/combine_point_zone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "mesh/point_zone_fixture.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"

using namespace vork;
using test::positions;

namespace {

// A combined zone of inner sub-zones only, built and scanned on `dof`.
std::unique_ptr<combine_point_zone_t> combine(const std::string& text, const dofmap_t& dof) {
  json_file j = json_file::parse(text);
  auto cz = std::make_unique<combine_point_zone_t>();
  // The call order matters: init reads the sub-zones and operator, map supplies the points to
  // scan, and finalize completes the zone before its mask is read.
  cz->init(j, dof.size());
  cz->map(dof);
  cz->finalize();
  return cz;
}

const char* sphere_a = R"({"geometry": "sphere", "name": "a", "center": [0.5, 0.5, 0.5], "radius": 0.8})";
const char* sphere_b = R"({"geometry": "sphere", "name": "b", "center": [1.5, 0.5, 0.5], "radius": 0.8})";

// The centre's y and z are fixed at 0.5, so only x varies between the spheres. The second
// condition also accepts points within 2^-52 of the surface, where rounding may put a distance
// slightly above r.
bool in_sphere(double x, double y, double z, double cx, double r) {
  const double d = std::sqrt((x - cx) * (x - cx) + (y - 0.5) * (y - 0.5) + (z - 0.5) * (z - 0.5));
  return d < r || std::fabs(d - r) < std::ldexp(1.0, -52);
}

}  // namespace

TEST(PointZoneCombine, OperatorsAgainstBruteForce) {
  test::no_defaults_guard nd(false);
  // Two elements of 4 x 4 x 4 points give 128 positions with x from 0 to 2. Points on the shared
  // face x = 1 occur once per element, each under its own position.
  test::zone_dofmap d(2, 4);
  const std::string subsets = std::string(R"("subsets": [)") + sphere_a + ", " + sphere_b + "]";

  auto xor_zone = combine(R"({"name": "x", "operator": "XOR", )" + subsets + "}", d.dof);
  const auto xor_expected = d.select([](double x, double y, double z, int32_t, int32_t, int32_t,
                                        int32_t) {
    // For booleans, != is exclusive or. The centres are 1 apart and the radii 0.8, so the spheres
    // overlap around x = 1 and that part must drop out.
    return in_sphere(x, y, z, 0.5, 0.8) != in_sphere(x, y, z, 1.5, 0.8);
  });
  EXPECT_EQ(positions(*xor_zone), xor_expected);
  // Guards against a comparison that passes merely because both lists are empty.
  EXPECT_GT(xor_zone->size, 0);
  EXPECT_EQ(xor_zone->n_zones, 2);
  EXPECT_EQ(xor_zone->n_internal_zones, 2);
  EXPECT_EQ(xor_zone->n_external_zones, 0);

  // The order of the sub-zones does not change the result.
  auto swapped = combine(std::string(R"({"name": "x", "operator": "XOR", "subsets": [)") +
                             sphere_b + ", " + sphere_a + "]}",
                         d.dof);
  EXPECT_EQ(positions(*swapped), xor_expected);

  auto or_zone = combine(R"({"name": "o", "operator": "OR", )" + subsets + "}", d.dof);
  EXPECT_EQ(positions(*or_zone),
            d.select([](double x, double y, double z, int32_t, int32_t, int32_t, int32_t) {
              return in_sphere(x, y, z, 0.5, 0.8) || in_sphere(x, y, z, 1.5, 0.8);
            }));

  // AND of a box and an inverted sphere: the box's points outside the sphere.
  auto and_zone = combine(R"({"name": "a", "operator": "AND", "subsets": [
      {"geometry": "box", "name": "bx", "x_bounds": [0.0, 1.2], "y_bounds": [0.0, 1.0],
       "z_bounds": [0.0, 1.0]},
      {"geometry": "sphere", "name": "s", "center": [0.5, 0.5, 0.5], "radius": 0.4,
       "invert": true}]})",
                          d.dof);
  const auto and_expected =
      d.select([](double x, double y, double z, int32_t, int32_t, int32_t, int32_t) {
        // The box's y and z bounds span the whole mesh, so only x needs testing. The bound 1.2
        // takes in the face x = 1 of the second element but not its next points, at x of about
        // 1.28.
        return x <= 1.2 && !in_sphere(x, y, z, 0.5, 0.4);
      });
  EXPECT_EQ(positions(*and_zone), and_expected);
  EXPECT_GT(and_zone->size, 0);
  // Inner sub-zones keep empty lists: they are never scanned.
  EXPECT_EQ(and_zone->internal_zones[0].pz->size, 0);
  // The zones entry is a plain pointer to the object that internal_zones owns, so it is valid only
  // as long as that owner lives.
  EXPECT_EQ(and_zone->zones[1].pz, and_zone->internal_zones[1].pz.get());

  // One sub-zone: its own test with its own invert; the operator is still checked.
  auto single = combine(R"({"name": "one", "operator": "OR", "subsets": [
      {"geometry": "sphere", "name": "s", "center": [0.5, 0.5, 0.5], "radius": 0.4,
       "invert": true}]})",
                        d.dof);
  EXPECT_EQ(positions(*single),
            d.select([](double x, double y, double z, int32_t, int32_t, int32_t, int32_t) {
              return !in_sphere(x, y, z, 0.5, 0.4);
            }));
  auto inverted = combine(R"({"name": "one", "operator": "OR", "invert": true, "subsets": [
      {"geometry": "sphere", "name": "s", "center": [0.5, 0.5, 0.5], "radius": 0.4,
       "invert": true}]})",
                          d.dof);
  // The sub-zone's invert is applied first and the combined zone's afterwards, so the two cancel
  // and the inside of the sphere is selected.
  EXPECT_EQ(positions(*inverted),
            d.select([](double x, double y, double z, int32_t, int32_t, int32_t, int32_t) {
              return in_sphere(x, y, z, 0.5, 0.4);
            }));
}

TEST(PointZoneCombine, FullElementsOfTheCombinedZoneOnly) {
  test::no_defaults_guard nd(false);
  test::zone_dofmap d(3, 3);
  // The sub-zone's own full_elements plays no part.
  const char* sub = R"({"geometry": "sphere", "name": "s", "center": [0.0, 0.0, 0.0],
                        "radius": 0.1, "full_elements": true})";
  auto plain = combine(std::string(R"({"name": "p", "operator": "AND", "subsets": [)") + sub + "]}",
                       d.dof);
  // With 3 points per direction the nearest neighbours of the corner are 0.5 away, so a radius of
  // 0.1 reaches position 0 alone.
  EXPECT_EQ(positions(*plain), std::vector<int32_t>{0});
  auto full = combine(std::string(R"({"name": "f", "operator": "AND", "full_elements": true,
                                      "subsets": [)") + sub + "]}",
                      d.dof);
  // One selected point pulls in its whole element: 3 x 3 x 3 = 27 points, stored contiguously as
  // positions 0 to 26. The other two elements contain no selected point and stay out.
  std::vector<int32_t> first(27);
  for (int32_t i = 0; i < 27; ++i) first[i] = i;
  EXPECT_EQ(positions(*full), first);
  EXPECT_TRUE(full->full_elements);
}

TEST(PointZoneCombine, SetUpStops) {
  test::no_defaults_guard nd(false);
  test::zone_dofmap d(1, 2);
  const std::string box = R"({"geometry": "box", "name": "bx", "x_bounds": [0.0, 1.0],
                              "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]})";
  // An empty message marks a row whose init must succeed; the others must stop with the given
  // text. The accepted row shows that trailing blanks after the operator are tolerated, while
  // lower case is not.
  const struct {
    std::string zone;
    const char* message;
  } rows[] = {
      {R"({"name": "c", "operator": "and", "subsets": [)" + box + "]}",
       "Unknown operator and: Parameter operator is \"and\", but must be \"OR\", \"AND\" or "
       "\"XOR\""},
      {R"({"name": "c", "operator": "AND  ", "subsets": [)" + box + "]}", ""},
      {R"({"name": "c", "operator": "AND"})", "No subsets found"},
      {R"({"name": "c", "operator": "AND", "subsets": []})", "No subsets found"},
      {R"({"name": "c", "subsets": [)" + box + "]}", "Parameter operator missing from the case file"},
      {R"({"operator": "AND", "subsets": [)" + box + "]}", "Parameter name missing from the case file"},
      {R"({"name": "c", "operator": "AND", "subsets": [{"geometry": "combine", "name": "i",
          "operator": "OR", "subsets": [)" + box + "]}]}",
       "Unknown point zone type: combine. Parameter geometry is \"combine\", but must be \"box\", \"sphere\" or \"cylinder\""},
      {R"({"name": "c", "operator": "AND", "subsets": [{"geometry": "sphere",
          "center": [0.0, 0.0, 0.0], "radius": 1.0}]})",
       "Parameter name missing from the case file"},
      {R"({"name": "c", "operator": "AND", "subsets": [{"label": "outer"}]})",
       "Parameter name missing from the case file"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.zone);
    json_file j = json_file::parse(r.zone);
    // A fresh zone per row keeps a stopped init from leaving state behind for the next one.
    combine_point_zone_t cz;
    if (*r.message == '\0') {
      cz.init(j, 8);
      EXPECT_EQ(cz.op, "AND  ");
    } else {
      EXPECT_FATAL(cz.init(j, 8), r.message);
    }
  }

  // Outer references keep their names, after the inner sub-zones; free clears everything
  // and leaves the referenced zones alone.
  json_file j = json_file::parse(R"({"name": "c", "operator": "OR", "subsets": [
      {"name": "first  "}, )" + box + R"(, {"name": ")" + std::string(85, 'n') + R"("}]})");
  combine_point_zone_t cz;
  cz.init(j, 8);
  EXPECT_EQ(cz.n_zones, 3);
  EXPECT_EQ(cz.n_internal_zones, 1);
  EXPECT_EQ(cz.n_external_zones, 2);
  // Only outer references are listed, in the order of the JSON: trailing blanks are dropped and
  // the 85-character name is cut to 80.
  EXPECT_EQ(cz.names, (std::vector<std::string>{"first", std::string(80, 'n')}));
  // The box is second in the JSON but takes slot 0, because inner sub-zones come first. The outer
  // slots 1 and 2 hold no zone until they are assigned.
  EXPECT_EQ(cz.zones[0].pz, cz.internal_zones[0].pz.get());
  EXPECT_EQ(cz.zones[1].pz, nullptr);
  // Defaults of a sub-zone land in its own copy, not in the combined zone's object.
  EXPECT_FALSE(j["subsets"][1].contains("invert"));
  auto outer = test::make_zone(box);
  // Both outer slots may share one zone. They are bound before map and finalize, since the scan
  // needs every sub-zone's test.
  assign_point_zone(cz.zones[1], *outer);
  assign_point_zone(cz.zones[2], *outer);
  cz.map(d.dof);
  cz.finalize();
  // The box covers the single unit element, so OR selects all 2 x 2 x 2 = 8 points.
  EXPECT_EQ(cz.size, 8);
  cz.free();
  EXPECT_EQ(cz.n_zones, 0);
  EXPECT_TRUE(cz.zones.empty());
  EXPECT_TRUE(cz.internal_zones.empty());
  EXPECT_TRUE(cz.names.empty());
  EXPECT_FALSE(cz.finalized);
  EXPECT_EQ(outer->name, "bx");  // the outer zone is untouched
  EXPECT_TRUE(outer->finalized);
}
