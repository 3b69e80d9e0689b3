#include "mesh/point_zones/point_zone_registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/point_zone_fixture.hpp"
#include "mesh/point_zones/combine_point_zone.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"

using namespace vork;
using test::positions;

namespace {

std::string sphere(const char* name, double cx) {
  return std::string(R"({"geometry": "sphere", "name": ")") + name + R"(", "center": [)" +
         std::to_string(cx) + R"(, 0.5, 0.5], "radius": 0.3})";
}
std::string box(const char* name) {
  return std::string(R"({"geometry": "box", "name": ")") + name +
         R"(", "x_bounds": [0.0, 1.0], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]})";
}
std::string combine(const char* name, const std::string& subsets, const char* op = "OR") {
  return std::string(R"({"geometry": "combine", "name": ")") + name + R"(", "operator": ")" + op +
         R"(", "subsets": [)" + subsets + "]}";
}
std::string ref(const char* name) { return std::string(R"({"name": ")") + name + "\"}"; }

// A case document of polynomial order `order` with the given zone entries.
json_file case_doc(const std::vector<std::string>& zones, int order = 2) {
  std::string text = R"({"case": {"numerics": {"polynomial_order": )" + std::to_string(order) +
                     R"(}, "point_zones": [)";
  for (std::size_t i = 0; i < zones.size(); ++i) text += (i ? ", " : "") + zones[i];
  return json_file::parse(text + "]}}");
}

struct PointZoneRegistry : ::testing::Test {
  test::no_defaults_guard nd{false};
  test::zone_dofmap d{2, 3};  // the registry's own space for order 2
  mesh_t& msh = d.msh;
  dofmap_t& dof = d.dof;
  point_zone_registry_t reg;
};

std::vector<std::string> slot_names(const point_zone_registry_t& r) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < r.n_point_zones(); ++i) out.push_back(r.get_point_zone_by_index(i).name);
  return out;
}

}  // namespace

TEST_F(PointZoneRegistry, PassesAndSlotOrder) {
  // C names B (listed after it) and S; D names the earlier C.
  const json_file doc = case_doc({combine("C", ref("B") + ", " + ref("S")), sphere("S", 0.5),
                                  box("B"), combine("D", ref("C"), "AND")});
  const json_file before = doc;
  reg.init(doc, msh);
  EXPECT_EQ(slot_names(reg), (std::vector<std::string>{"S", "B", "C", "D"}));
  EXPECT_EQ(reg.get_size(), 4);
  EXPECT_EQ(reg.n_point_zones(), 4);
  EXPECT_EQ(reg.get_expansion_size(), 10);
  EXPECT_EQ(doc, before);  // defaults land in the entries' copies only

  auto& c = dynamic_cast<combine_point_zone_t&>(reg.get_point_zone_by_name("C"));
  ASSERT_EQ(c.n_external_zones, 2);
  EXPECT_EQ(c.zones[0].pz, &reg.get_point_zone_by_name("B"));
  EXPECT_EQ(c.zones[1].pz, &reg.get_point_zone_by_name("S"));
  // B OR S is the box: element 0 whole and the face x = 1 of element 1.
  EXPECT_EQ(positions(c), d.select(reg.get_point_zone_by_name("B")));
  EXPECT_EQ(c.size, 27 + 9);
  auto& dz = dynamic_cast<combine_point_zone_t&>(reg.get_point_zone_by_name("D"));
  EXPECT_EQ(dz.zones[0].pz, &c);
  EXPECT_EQ(positions(dz), positions(c));

  // The zones index the registry's dofmap of the case's order.
  const auto& s = reg.get_point_zone_by_name("S");
  EXPECT_EQ(positions(s), std::vector<int32_t>{13});

  // Lookups: trailing blanks ignored, letter case not.
  EXPECT_TRUE(reg.point_zone_exists("S  "));
  EXPECT_EQ(&reg.get_point_zone_by_name("S  "), &s);
  EXPECT_FALSE(reg.point_zone_exists("s"));
  EXPECT_FATAL(reg.get_point_zone_by_name("s  "), "Point zone s could not be found in the registry");
  EXPECT_FATAL(reg.get_point_zone_by_index(-1), "Field index must be > 1");
  EXPECT_FATAL(reg.get_point_zone_by_index(4), "Field index exceeds number of stored point_zones");
}

// The stop on a sub-zone that names no zone built so far, at `path` of its combined zone.
std::string missing(const char* zone, const char* path, const char* built) {
  return std::string("Point zone ") + zone + " could not be found in the registry. Parameter " +
         path + " is \"" + zone + "\", but must be the name of a zone built before it: those "
         "that combine none, then the combined ones in their order (built so far: " + built + ")";
}

TEST_F(PointZoneRegistry, CombinedLookupsSeeOnlyZonesBuiltSoFar) {
  const struct {
    std::vector<std::string> zones;
    std::string message;
  } rows[] = {
      {{combine("C", ref("D")), combine("D", box("b"))}, missing("D", "subsets[0].name", "none")},
      {{combine("C", ref("C"))}, missing("C", "subsets[0].name", "none")},
      {{combine("C", ref("X"))}, missing("X", "subsets[0].name", "none")},
      // Positions count the sub-zones of their own geometry too; a name may stand alone.
      {{box("B"), combine("C", box("in") + R"(, "B", "X")")}, missing("X", "subsets[2]", "B")},
      {{box("B"), combine("C", ref("B"), "and")},
       "Unknown operator and: Parameter operator is \"and\", but must be \"OR\", \"AND\" or "
       "\"XOR\""},
      {{box("B"), R"({"name": "n"})"}, "Parameter geometry missing from the case file"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.message);
    EXPECT_FATAL(reg.init(case_doc(r.zones), msh), r.message);
  }
  // Outer names are bound in the registry being built, not in the process-wide one.
  vork_point_zone_registry.init(case_doc({box("G")}), msh);
  EXPECT_FATAL(reg.init(case_doc({combine("C", ref("G"))}), msh),
               missing("G", "subsets[0].name", "none"));
  reg.init(case_doc({combine("C", ref("L")), box("L")}), msh);
  EXPECT_EQ(dynamic_cast<combine_point_zone_t&>(reg.get_point_zone_by_index(1)).zones[0].pz,
            &reg.get_point_zone_by_name("L"));
  vork_point_zone_registry.init(case_doc({}), msh);
}

TEST_F(PointZoneRegistry, AddingAndGrowth) {
  reg.init(case_doc({box("A"), sphere("B", 0.5)}), msh);
  point_zone_t& a = reg.get_point_zone_by_name("A");
  EXPECT_EQ(reg.get_size(), 2);
  json_file s = json_file::parse(sphere("S1", 1.5));
  reg.add_point_zone_from_json(s, dof);
  EXPECT_EQ(reg.get_size(), 12);
  EXPECT_EQ(reg.n_point_zones(), 3);
  EXPECT_EQ(s["invert"], false);  // the default lands in the object passed
  for (int i = 2; i <= 11; ++i) {
    json_file z = json_file::parse(sphere(("S" + std::to_string(i)).c_str(), 0.5));
    reg.add_point_zone_from_json(z, dof);
  }
  EXPECT_EQ(reg.get_size(), 22);
  EXPECT_EQ(reg.n_point_zones(), 13);
  EXPECT_EQ(&reg.get_point_zone_by_name("A"), &a);  // no zone moved
  EXPECT_EQ(&reg.get_point_zone_by_index(0), &a);

  json_file dup = json_file::parse(box("A  "));
  EXPECT_FATAL(reg.add_point_zone_from_json(dup, dof), "Field with name A is already registered");
  json_file comb = json_file::parse(combine("K", ref("A")));
  EXPECT_FATAL(reg.add_point_zone_from_json(comb, dof),
               "Unknown point zone type: combine. Parameter geometry is \"combine\", but must be \"box\", \"sphere\" or \"cylinder\"");
  EXPECT_EQ(reg.n_point_zones(), 13);
  EXPECT_FALSE(reg.point_zone_exists("K"));

  // After free (growth step 0) and with a step below 1, growth falls back to 10 slots.
  reg.free();
  EXPECT_EQ(reg.get_expansion_size(), 0);
  EXPECT_EQ(reg.get_size(), 0);
  json_file z = json_file::parse(box("Z"));
  reg.add_point_zone_from_json(z, dof);
  EXPECT_EQ(reg.get_size(), 10);
  EXPECT_EQ(reg.n_point_zones(), 1);
  reg.init(case_doc({box("A")}), msh, -3);
  EXPECT_EQ(reg.get_expansion_size(), -3);
  json_file y = json_file::parse(box("Y"));
  reg.add_point_zone_from_json(y, dof);
  EXPECT_EQ(reg.get_size(), 11);
  EXPECT_EQ(slot_names(reg), (std::vector<std::string>{"A", "Y"}));
  reg.init(case_doc({}), msh, 2);
  EXPECT_EQ(reg.get_size(), 0);
  reg.add_point_zone_from_json(y, dof);
  EXPECT_EQ(reg.get_size(), 2);
}

// A name of the case longer than the 80 characters a zone keeps is refused, as two names that
// differ after character 80 would be kept as one; added from code, it is stored cut.
TEST_F(PointZoneRegistry, LongNamesAreStoredCut) {
  const std::string full = std::string(80, 'L') + "tail";
  EXPECT_FATAL(reg.init(case_doc({box(full.c_str())}), msh),
               "Parameter name is \"" + full +
                   "\", but must be a name of at most 80 characters: it is a point zone's name, "
                   "which holds 80");
  reg.init(case_doc({box(std::string(80, 'L').c_str())}), msh);
  json_file added = json_file::parse(box(full.c_str()));
  reg.init(case_doc({box("A")}), msh);
  reg.add_point_zone_from_json(added, dof);
  EXPECT_FALSE(reg.point_zone_exists(full));
  EXPECT_TRUE(reg.point_zone_exists(full.substr(0, 80)));
  EXPECT_EQ(reg.get_point_zone_by_index(1).name, full.substr(0, 80));
  EXPECT_FATAL(reg.get_point_zone_by_name(full),
               "Point zone " + full + " could not be found in the registry");
}

TEST_F(PointZoneRegistry, CaseWithoutZones) {
  const json_file none = json_file::parse(R"({"case": {"numerics": {"polynomial_order": 1}}})");
  reg.init(case_doc({box("A")}), msh);
  reg.init(none, msh);
  EXPECT_EQ(reg.n_point_zones(), 0);
  EXPECT_EQ(reg.get_size(), 0);
  EXPECT_EQ(reg.get_expansion_size(), 10);
  EXPECT_FALSE(reg.point_zone_exists("A"));
  EXPECT_FATAL(reg.get_point_zone_by_index(0), "Field index exceeds number of stored point_zones");
  EXPECT_FATAL(reg.init(json_file::parse(R"({"case": {}})"), msh),
               "Parameter case.numerics.polynomial_order missing from the case file");
  EXPECT_FATAL(reg.init(json_file::parse(R"({"case": {"numerics": {"polynomial_order": 2.0}}})"), msh),
               "Parameter case.numerics.polynomial_order is neither an integer nor a string.");

  // The order may be a case constant.
  vork_const_registry.init();
  vork_const_registry.add_integer_scalar(1, "p");
  reg.init(json_file::parse(R"({"case": {"numerics": {"polynomial_order": "p"},
                                          "point_zones": [{"geometry": "box", "name": "all",
                                          "x_bounds": [0.0, 2.0], "y_bounds": [0.0, 1.0],
                                          "z_bounds": [0.0, 1.0]}]}})"),
           msh);
  EXPECT_EQ(reg.get_point_zone_by_name("all").size, 16);  // 2 elements of 2 x 2 x 2 points
  vork_const_registry.free();
}

TEST(PointZoneRegistry2D, ZonesIndexTwoDimensionalPoints) {
  test::no_defaults_guard nd(false);
  mesh_t msh;
  test::make_mesh(msh, 3, 2);
  point_zone_registry_t reg;
  reg.init(case_doc({R"({"geometry": "box", "name": "row", "x_bounds": [1.0, 2.0],
                         "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 0.0], "invert": true})"},
                    3),
           msh);
  // 3 elements of 4 x 4 points; outside [1, 2] in x: element 0 but its face x = 1, element 2
  // but its face x = 2.
  const auto& z = reg.get_point_zone_by_name("row");
  EXPECT_EQ(z.size, 2 * 12);
  EXPECT_EQ(z.mask.get_i(0), 0);
  EXPECT_EQ(z.mask.get_i(z.size - 1), 47);
}
