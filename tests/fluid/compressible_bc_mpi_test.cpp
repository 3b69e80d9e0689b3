// The boundary conditions of the compressible scheme across ranks: which list each keyword
// feeds and with which condition, names and zones, the type error, and the checks of the
// set-up that every rank decides alike (also when a zone's facets sit on one rank only).
#include <gtest/gtest.h>
#include <mpi.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "bc/dirichlet.hpp"
#include "bc/inflow.hpp"
#include "bc/symmetry.hpp"
#include "bc/zero_dirichlet.hpp"
#include "comm/comm.hpp"
#include "fluid/compressible_ns_bc_fctry.hpp"
#include "fluid/compressible_scheme_fixture.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "support/fatal.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// 3 x 3 x 4 elements, periodic in x and y: only zones 5 (z-) and 6 (z+) hold facets, and
// with two or more ranks each of them on one rank only.
void z_walls(mesh_t& msh) { test::pnpn_box_mesh(msh, {3, 3, 4}, {true, true, false}); }
// The same with only zone 5 labeled: with two or more ranks, rank 0 alone holds labeled facets.
void z_floor(mesh_t& msh) {
  test::pnpn_box_mesh(msh, {3, 3, 4}, {true, true, false}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 5);
}

int32_t facets_of(const mesh_t& msh, std::initializer_list<int32_t> zones) {
  int32_t n = 0;
  for (const int32_t z : zones) n += msh.labeled_zones[z - 1].size;
  return n;
}

}  // namespace

// One table over the seven keywords: each yields one condition of its type in exactly one
// list, named by default after its list and first zone (the name written into the entry),
// marked on all listed zones, with the values of "value".
TEST(CompressibleBc, EachTypeYieldsOneConditionInOneList) {
  test::compressible_scheme c;
  test::vmsh_box_mesh(c.msh, 2, 2, 2);
  c.params = test::compressible_case(
      R"({"boundary_conditions": [{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}]})");
  c.init(2);
  enum { VEL, PRES, DENS };
  const struct {
    const char* entry;
    int list;
    const std::type_info* type;
    const char* name;
  } rows[] = {
      {R"({"type": "velocity_value", "zone_indices": [4, 2], "value": [1.0, 2.0, 3.0]})", VEL,
       &typeid(inflow_t), "velocity_bc_4"},
      {R"({"type": "density_value", "zone_indices": [2], "value": 1.5})", DENS,
       &typeid(dirichlet_t), "density_bc_2"},
      {R"({"type": "pressure_value", "zone_indices": [2, 5], "value": 0.5})", PRES,
       &typeid(dirichlet_t), "pressure_bc_2"},
      {R"({"type": "no_slip", "zone_indices": [7]})", VEL, &typeid(zero_dirichlet_t),
       "velocity_bc_7"},
      {R"({"type": "symmetry", "zone_indices": [3, 4], "name": "sides"})", VEL, &typeid(symmetry_t),
       "sides"},
      {R"({"type": "outflow ", "zone_indices": [2, 5]})", PRES, &typeid(zero_dirichlet_t),
       "pressure_bc_2"},
      {R"({"type": "normal_outflow", "zone_indices": [6]})", PRES, &typeid(zero_dirichlet_t),
       "pressure_bc_6"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    json_file entry = json_file::parse(r.entry);
    std::unique_ptr<bc_t> got[3];
    velocity_bc_factory(got[VEL], c.s, entry, c.s.coef, c.user);
    pressure_bc_factory(got[PRES], c.s, entry, c.s.coef, c.user);
    density_bc_factory(got[DENS], c.s, entry, c.s.coef, c.user);
    for (int l = 0; l < 3; ++l) EXPECT_EQ(got[l] != nullptr, l == r.list) << l;
    bc_t& bc = *got[r.list];
    EXPECT_EQ(typeid(bc), *r.type);
    EXPECT_EQ(bc.name, r.name);
    EXPECT_EQ(entry["name"], r.name);
    std::vector<int32_t> zones;
    json_get_integer_array(entry, "zone_indices", zones);
    EXPECT_EQ(bc.zone_indices, zones);
    int32_t want = 0;
    for (const int32_t z : zones) want += c.msh.labeled_zones[z - 1].size;
    EXPECT_EQ(bc.marked_facet.size(), want);
    if (auto* in = dynamic_cast<inflow_t*>(&bc)) {
      EXPECT_EQ(in->value[0], 1.0);
      EXPECT_EQ(in->value[1], 2.0);
      EXPECT_EQ(in->value[2], 3.0);
    }
    if (auto* d = dynamic_cast<dirichlet_t*>(&bc)) EXPECT_EQ(d->value, r.list == DENS ? 1.5 : 0.5);
    for (auto& g : got)
      if (g) g->free();
  }
}

TEST(CompressibleBc, UnknownTypeStopsWithTheKnownNames) {
  test::compressible_scheme c;
  z_walls(c.msh);
  c.params = test::compressible_case(
      R"({"boundary_conditions": [{"type": "no_slip", "zone_indices": [5, 6]}]})");
  c.init(2);
  std::string want =
      " *** ERROR WHEN SELECTING TYPE ***\n"
      " Type Outflow does not exist for compressible boundary conditions (type)\n"
      " Valid types are:\n";
  for (const std::string_view n : compressible_known_bcs) want += "     " + std::string(n) + "\n";
  json_file entry = json_file::parse(R"({"type": "Outflow", "zone_indices": [5]})");
  std::unique_ptr<bc_t> bc;
  EXPECT_FATAL_TEXT(velocity_bc_factory(bc, c.s, entry, c.s.coef, c.user), want);
  EXPECT_FATAL_TEXT(density_bc_factory(bc, c.s, entry, c.s.coef, c.user), want);
  EXPECT_EQ(bc, nullptr);
}

// The set-up offers every entry to the three factories in turn: the lists hold the
// conditions in entry order.
TEST(CompressibleBc, SetUpSortsTheEntriesIntoThreeLists) {
  test::compressible_scheme c;
  test::vmsh_box_mesh(c.msh, 2, 2, 2);
  c.params = test::compressible_case(R"({"boundary_conditions": [
      {"type": "velocity_value", "zone_indices": [1], "value": [1.0, 0.0, 0.0]},
      {"type": "density_value", "zone_indices": [1], "value": 1.0},
      {"type": "pressure_value", "zone_indices": [2], "value": 1.0},
      {"type": "no_slip", "zone_indices": [3]},
      {"type": "symmetry", "zone_indices": [4, 5]},
      {"type": "outflow", "zone_indices": [6]},
      {"type": "normal_outflow", "zone_indices": [6]}]})");
  c.init(2);
  auto types = [](const bc_list_t& l) {
    std::vector<const std::type_info*> t;
    for (int32_t i = 0; i < l.size(); ++i) t.push_back(&typeid(l.get(i)));
    return t;
  };
  using v = std::vector<const std::type_info*>;
  EXPECT_EQ(types(c.s.velocity_bcs),
            (v{&typeid(inflow_t), &typeid(zero_dirichlet_t), &typeid(symmetry_t)}));
  EXPECT_EQ(types(c.s.pressure_bcs),
            (v{&typeid(dirichlet_t), &typeid(zero_dirichlet_t), &typeid(zero_dirichlet_t)}));
  EXPECT_EQ(types(c.s.bcs_density), v{&typeid(dirichlet_t)});
  EXPECT_EQ(c.s.pressure_bcs.get(2).name, "pressure_bc_6");
}

// The checks of the set-up stop every rank with the same text, before any collective that a
// rank could miss; only rank 0 holds labeled facets.
TEST(CompressibleBc, SetUpChecksAreDecidedOnAllRanks) {
  const struct {
    const char* bcs;  // null: no boundary_conditions key
    const char* message;
  } rows[] = {
      {nullptr, "No boundary_conditions entry in the case file!"},
      {R"([{"type": "no_slip", "zone_indices": [5]}, {"type": "outflow", "zone_indices": [21]}])",
       "Zone index 21 in fluid boundary condition 1 must be in 1 to 20"},
      {R"([{"type": "no_slip", "zone_indices": [0, 5]}])",
       "Zone index 0 in fluid boundary condition 0 must be in 1 to 20"},
      {R"([{"type": "no_slip", "zone_indices": [5]}, {"type": "outflow", "zone_indices": []}])",
       "The zone_indices of fluid boundary condition 1 are empty"},
      {R"([{"type": "no_slip", "zone_indices": [5, 3]}])", "Error: Zone 3 has zero size: zone index 3 is not a labeled zone of the mesh"},
      {R"([{"type": "no_slip", "zone_indices": [5]}, {"type": "outflow", "zone_indices": [6]}])",
       "Error: Zone 6 has zero size: zone index 6 is not a labeled zone of the mesh"},
      {R"([{"type": "no_slip"}])", "Parameter zone_indices missing from the case file"},
      {R"([{"type": "no_slip", "zone_indices": [5, 5]}])",
       "Parameter zone_indices is [5,5], but must be each zone once: zone 5 is listed twice"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.message);
    test::compressible_scheme c;
    z_floor(c.msh);
    c.params = test::compressible_case();
    if (r.bcs != nullptr)
      c.params["case"]["fluid"]["boundary_conditions"] = json_file::parse(r.bcs);
    EXPECT_FATAL(c.init(2), r.message);
    MPI_Barrier(vork_comm);
  }
}

TEST(CompressibleBc, ZonesOnSomeRanksOnlyPass) {
  {
    test::compressible_scheme c;
    z_floor(c.msh);
    c.params = test::compressible_case(
        R"({"boundary_conditions": [{"type": "no_slip", "zone_indices": [5]}]})");
    c.init(2);
    EXPECT_EQ(c.s.velocity_bcs.size(), 1);
  }
  test::compressible_scheme c;
  z_walls(c.msh);
  c.params = test::compressible_case(R"({"boundary_conditions": [
      {"type": "no_slip", "zone_indices": [5]}, {"type": "outflow", "zone_indices": [6]}]})");
  c.init(2);
  ASSERT_EQ(c.s.velocity_bcs.size(), 1);
  ASSERT_EQ(c.s.pressure_bcs.size(), 1);
  EXPECT_EQ(c.s.bcs_density.size(), 0);
  EXPECT_EQ(c.s.velocity_bcs.get(0).marked_facet.size(), facets_of(c.msh, {5}));
  EXPECT_EQ(c.s.pressure_bcs.get(0).marked_facet.size(), facets_of(c.msh, {6}));
  int32_t total[2] = {facets_of(c.msh, {5}), facets_of(c.msh, {6})};
  MPI_Allreduce(MPI_IN_PLACE, total, 2, MPI_INT32_T, MPI_SUM, vork_comm);
  EXPECT_EQ(total[0], 9);
  EXPECT_EQ(total[1], 9);
}

// Without boundary facets anywhere the key may be absent: the lists stay empty and a step
// imposes nothing.
TEST(CompressibleBc, NoBoundaryNoConditions) {
  test::compressible_scheme c;
  test::pnpn_box_mesh(c.msh, {3, 3, 3}, {true, true, true});
  c.params = test::compressible_case();
  c.init(2);
  EXPECT_EQ(c.s.velocity_bcs.size(), 0);
  EXPECT_EQ(c.s.pressure_bcs.size(), 0);
  EXPECT_EQ(c.s.bcs_density.size(), 0);
  EXPECT_FALSE(c.params["case"]["fluid"].contains("boundary_conditions"));
}
