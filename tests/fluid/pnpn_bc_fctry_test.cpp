// The velocity and pressure condition factories of the Pn/Pn scheme.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "bc/overset_interface.hpp"
#include "bc/blasius.hpp"
#include "bc/dong_outflow.hpp"
#include "bc/field_dirichlet.hpp"
#include "bc/field_dirichlet_vector.hpp"
#include "bc/inflow.hpp"
#include "bc/no_slip.hpp"
#include "bc/shear_stress.hpp"
#include "bc/symmetry.hpp"
#include "bc/wall_model_bc.hpp"
#include "bc/zero_dirichlet.hpp"
#include "common/time_state.hpp"
#include "fluid/fluid_pnpn_bc_fctry.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "support/fatal.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

json_file entry(const char* text) { return json_file::parse(text); }

// Holds a mesh of 2 x 2 x 2 elements and a prepared scheme on it. The mesh is declared before the
// fixture, so it is built first and destroyed last, as the fixture requires.
struct factory_box {
  mesh_t msh;
  test::pnpn_fixture fx;
  factory_box() {
    test::vmsh_box_mesh(msh, 2, 2, 2);
    fx.prepare(msh, 3, test::fluid_case());
  }
  // Fills `slot` with the velocity condition for entry `j`, or leaves it empty when the keyword
  // has none. The factory may write keys into `j`, so a caller that needs the original entry must
  // pass a copy.
  void velocity(std::unique_ptr<bc_t>& slot, json_file& j) {
    velocity_bc_factory(slot, fx.s, j, fx.s.coef, fx.user);
  }
  void pressure(std::unique_ptr<bc_t>& slot, json_file& j) {
    pressure_bc_factory(slot, fx.s, j, fx.s.coef, fx.user);
  }
  // Codes are stored six per element with facets and elements counted from 0: facet 4 of element 3
  // is at 4 + 18 = 22. A negative code -z is the label of zone z that no condition has claimed
  // yet.
  int16_t code(int32_t f, int32_t e) const { return msh.facet_type[f + 6 * e]; }
};

}  // namespace

TEST(PnpnBcFactory, EachKeywordFillsItsSlotsWithItsExactTypes) {
  struct row {
    const char* type;
    const char* extra;  // further keys of the entry
    // Null means that the factory must succeed and still leave the slot empty.
    const std::type_info* velocity;
    const std::type_info* pressure;
  };
  const std::vector<row> rows = {
      {"symmetry", "", &typeid(symmetry_t), nullptr},
      {"velocity_value", R"(, "value": [1.0, 0.0, 0.0])", &typeid(inflow_t), nullptr},
      {"no_slip", "", &typeid(no_slip_t), nullptr},
      {"no_slip  ", "", &typeid(no_slip_t), nullptr},
      {"outflow", "", nullptr, &typeid(zero_dirichlet_t)},
      {"normal_outflow", "", &typeid(non_normal_t), &typeid(zero_dirichlet_t)},
      {"outflow+user", "", nullptr, &typeid(field_dirichlet_t)},
      {"normal_outflow+user", "", &typeid(non_normal_t), &typeid(field_dirichlet_t)},
      {"outflow+dong", "", nullptr, &typeid(dong_outflow_t)},
      {"normal_outflow+dong", "", &typeid(non_normal_t), &typeid(dong_outflow_t)},
      {"shear_stress", R"(, "value": [0.0, 0.1, 0.0])", &typeid(shear_stress_t), nullptr},
      {"user_velocity", "", &typeid(field_dirichlet_vector_t), nullptr},
      {"user_pressure", "", nullptr, &typeid(field_dirichlet_t)},
      {"blasius_profile",
       R"(, "delta": 0.5, "approximation": "sin", "freestream_velocity": [1.0, 0.0, 0.0])",
       &typeid(blasius_t), nullptr},
      {"wall_model", R"(, "model": "spalding", "h_index": 1, "kappa": 0.41, "B": 5.2)",
       &typeid(wall_model_bc_t), nullptr},
  };
  factory_box box;
  for (const row& r : rows) {
    SCOPED_TRACE(r.type);
    const std::string text =
        std::string(R"({"type": ")") + r.type + R"(", "zone_indices": [1])" + r.extra + "}";
    // Both factories share this one entry, so the second also sees the keys the first has added.
    // That is fine for types and zones; names are tested with separate copies.
    json_file j = entry(text.c_str());
    std::unique_ptr<bc_t> v, p;
    box.velocity(v, j);
    box.pressure(p, j);
    for (const auto& [slot, want] : {std::pair{&v, r.velocity}, std::pair{&p, r.pressure}}) {
      if (want == nullptr) {
        EXPECT_EQ(*slot, nullptr);
        continue;
      }
      ASSERT_NE(*slot, nullptr);
      const bc_t& made = **slot;
      // typeid on a reference to a polymorphic object gives its dynamic type, and the comparison
      // is exact: a class derived from the expected one fails, where a dynamic_cast would accept
      // it.
      EXPECT_EQ(typeid(made), *want);
      EXPECT_TRUE(made.finalized());
      EXPECT_EQ(made.zone_indices, std::vector<int32_t>{1});
    }
  }
}

TEST(PnpnBcFactory, OversetBuildsTheVectorTypeAndOnlyCoupledPressure) {
  factory_box box;
  // Velocity: the vector type, finalized, with the morph hook set.
  {
    json_file j = entry(R"({"type": "overset_interface", "zone_indices": [1]})");
    std::unique_ptr<bc_t> v;
    box.velocity(v, j);
    // The cast gives null for the scalar overset type, so this also tells the two apart; the
    // ASSERT stops the test before the pointer is used.
    auto* ov = dynamic_cast<overset_interface_vector_t*>(v.get());
    ASSERT_NE(ov, nullptr);
    EXPECT_TRUE(ov->finalized());
    EXPECT_TRUE(static_cast<bool>(ov->morph));
  }
  // Without "couple_pressure" (or with false) there is no pressure object and nothing is read.
  for (const char* extra : {"", R"(, "couple_pressure": false)"}) {
    // Zone 99 lies outside the labels 1 to 6 of the box, and the entry must go through all the
    // same.
    json_file j = entry(
        (std::string(R"({"type": "overset_interface", "zone_indices": [99])") + extra + "}")
            .c_str());
    std::unique_ptr<bc_t> p;
    box.pressure(p, j);
    EXPECT_EQ(p, nullptr);
  }
  // Coupled: the scalar type on the pressure, its name written as "field_name".
  json_file j = entry(R"({"type": "overset_interface", "zone_indices": [1],
                          "couple_pressure": true})");
  std::unique_ptr<bc_t> p;
  box.pressure(p, j);
  auto* ov = dynamic_cast<overset_interface_t*>(p.get());
  ASSERT_NE(ov, nullptr);
  EXPECT_EQ(j["field_name"], "p");
  EXPECT_EQ(ov->field_name, "p");
  EXPECT_TRUE(ov->finalized());
  EXPECT_TRUE(static_cast<bool>(ov->morph));
}

TEST(PnpnBcFactory, UnlistedKeywordsStopWithTheTable) {
  factory_box box;
  std::string valid;
  // The table entries are padded with blanks to a common width, and the message prints them
  // unstripped, so the padding is part of the expected text.
  for (const std::string_view k : fluid_pnpn_known_bcs) valid += "     " + std::string(k) + "\n";
  // A leading blank, a wrong case and an unknown word. Trailing blanks are accepted, as the
  // "no_slip  " row of the first test shows, but nothing else is forgiven.
  for (const char* kw : {" no_slip", "No_slip", "inlet"}) {
    SCOPED_TRACE(kw);
    const std::string want = std::string(" *** ERROR WHEN SELECTING TYPE ***\n Type ") + kw +
                             " does not exist for fluid_pnpn boundary conditions (type)\n"
                             " Valid types are:\n" +
                             valid;
    json_file j = entry((std::string(R"({"type": ")") + kw + R"(", "zone_indices": [1]})").c_str());
    std::unique_ptr<bc_t> v, p;
    EXPECT_FATAL_TEXT(box.velocity(v, j), want);
    EXPECT_FATAL_TEXT(box.pressure(p, j), want);
  }
  EXPECT_EQ(fluid_pnpn_known_bcs.size(), 15u);
  EXPECT_EQ(fluid_pnpn_known_bcs[14], "overset_interface        ");
}

// A default name is built from the first zone listed, not the smallest: [4, 2] gives
// velocity_bc_4. A name given in the entry wins for both objects.
TEST(PnpnBcFactory, NamesAndAddedKeysStayInTheEntryCopy) {
  factory_box box;
  struct row {
    const char* entry;
    const char* velocity_name;  // null: no velocity object
    const char* pressure_name;
  };
  const std::vector<row> rows = {
      {R"({"type": "normal_outflow", "zone_indices": [4, 2]})", "velocity_bc_4", "pressure_bc_4"},
      {R"({"type": "normal_outflow", "zone_indices": [4, 2], "name": "exit"})", "exit", "exit"},
      {R"({"type": "outflow+user", "zone_indices": [3]})", nullptr, "pressure_bc_3"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.entry);
    const json_file original = entry(r.entry);
    // Each factory gets its own copy. With a shared one, the name velocity_bc_4 written by the
    // first would look to the second like a name given by the user.
    json_file vj = original, pj = original;
    std::unique_ptr<bc_t> v, p;
    box.velocity(v, vj);
    box.pressure(p, pj);
    if (r.velocity_name != nullptr) {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->name, r.velocity_name);
      EXPECT_EQ(vj["name"], r.velocity_name);
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name, r.pressure_name);
    EXPECT_EQ(pj["name"], r.pressure_name);
    EXPECT_EQ(p->zone_indices, original["zone_indices"].get<std::vector<int32_t>>());
  }
  // The user's pressure names the scheme's pressure field and takes its values from it.
  json_file pj = entry(rows[2].entry);
  std::unique_ptr<bc_t> p;
  box.pressure(p, pj);
  EXPECT_EQ(pj["field_name"], "p");
  // The static_cast relies on "outflow+user" making exactly a field_dirichlet_t, which the table
  // in the first test pins down.
  EXPECT_EQ(static_cast<field_dirichlet_t&>(*p).field_bc.name(), "p");
  // The pressure factory empties an occupied slot first.
  json_file none = entry(R"({"type": "no_slip", "zone_indices": [1]})");
  // p still holds the condition made above. As no_slip has no pressure part, the slot must end up
  // null rather than keep that old object.
  box.pressure(p, none);
  EXPECT_EQ(p, nullptr);
}

TEST(PnpnBcFactory, FacetClaimsOnlyReplaceTheZonesOwnLabel) {
  factory_box box;
  mesh_t& msh = box.msh;
  // One facet of zone 5 was claimed before: the factories leave it alone.
  int32_t pre_f = -1, pre_e = -1;
  // Finds the first element whose facet 4 carries the label of zone 5; the second loop condition
  // ends the search at the first hit.
  for (int32_t e = 0; e < msh.nelv && pre_e < 0; ++e)
    if (box.code(4, e) == -5) pre_f = 4, pre_e = e;
  ASSERT_GE(pre_e, 0);
  // Code 2 differs from the 1 that "outflow" gives the rest of zone 5, so overwriting this facet
  // would be noticed.
  msh.facet_type[pre_f + 6 * pre_e] = 2;
  struct row {
    const char* type;
    int32_t zone;
    int16_t code;  // after both factories
  };
  // Rows must stay in zone order without gaps, because the check below finds the row of zone z at
  // index z - 1. Zone 6 has no row and must keep its label, -6.
  const std::vector<row> rows = {
      {"no_slip", 1, 2},          {"outflow", 2, 1},     {"normal_outflow", 3, 1},
      {"normal_outflow+user", 4, 2}, {"outflow", 5, 1},
  };
  for (const row& r : rows) {
    json_file j = entry((std::string(R"({"type": ")") + r.type + R"(", "zone_indices": [)" +
                         std::to_string(r.zone) + "]}")
                            .c_str());
    // Copied before the velocity factory runs, so the pressure factory starts from the entry as
    // written.
    json_file j2 = j;
    std::unique_ptr<bc_t> v, p;
    box.velocity(v, j);
    if (std::string(r.type) == "normal_outflow") {
      // Its velocity object claims nothing: the facets still carry the label.
      for (const auto& fe : msh.labeled_zones[r.zone - 1].facet_el)
        EXPECT_EQ(box.code(fe.x[0], fe.x[1]), -r.zone);
    }
    box.pressure(p, j2);
  }
  // Seven counters let zones 1 to 6 serve directly as indices.
  int32_t seen[7] = {};
  for (int32_t z = 1; z <= 6; ++z) {
    for (const auto& fe : msh.labeled_zones[z - 1].facet_el) {
      const int32_t f = fe.x[0], e = fe.x[1];
      ++seen[z];
      int16_t want = z == 6 ? -6 : rows[z - 1].code;
      if (f == pre_f && e == pre_e) want = 2;
      EXPECT_EQ(box.code(f, e), want) << "zone " << z << " facet " << f << " element " << e;
    }
  }
  // Each face of the box has 2 x 2 = 4 facets. Without this count, a zone with an empty facet list
  // would pass the loop above unchecked.
  for (int32_t z = 1; z <= 6; ++z) EXPECT_EQ(seen[z], 4) << z;
}

namespace {
int hook_calls = 0;
// Works for any number of fields: velocity passes three, pressure one. msk[0] is the number of
// masked points and entries 1 to msk[0] are their indices, so the loop includes its upper bound.
// At t = 0.5 component 2 gets 2 + 2 + 0.5 = 4.5.
void fill_two(field_list_t& fields, bc_t& bc, const time_state_t& time) {
  ++hook_calls;
  for (int32_t c = 0; c < fields.size(); ++c) {
    double* x = fields.x(c);
    for (int32_t m = 1; m <= bc.msk[0]; ++m) x[bc.msk[m]] = 2.0 + c + time.t;
  }
}
}  // namespace

TEST(PnpnBcFactory, UserConditionsCallTheCasesDirichletHook) {
  factory_box box;
  box.fx.user.dirichlet_conditions = &fill_two;
  json_file vj = entry(R"({"type": "user_velocity", "zone_indices": [1]})");
  json_file pj = entry(R"({"type": "user_pressure", "zone_indices": [2]})");
  std::unique_ptr<bc_t> v, p;
  box.velocity(v, vj);
  box.pressure(p, pj);
  const int32_t n = box.fx.s.dofmap.size();
  std::vector<double> x(n, 0.0), y(n, 0.0), z(n, 0.0), q(n, 0.0);
  time_state_t t;
  t.t = 0.5;
  // The counter is a global, so it is cleared right before the two calls it has to count.
  hook_calls = 0;
  v->apply_vector(x.data(), y.data(), z.data(), n, &t);
  p->apply_scalar(q.data(), n);  // without a time: a zero time state
  EXPECT_EQ(hook_calls, 2);
  // msk[1] is read next and exists only if the mask has at least one point.
  ASSERT_GT(v->mask_size(), 0);
  ASSERT_GT(p->mask_size(), 0);
  const int32_t kv = v->msk[1], kp = p->msk[1];
  EXPECT_EQ(x[kv], 2.5);
  EXPECT_EQ(y[kv], 3.5);
  EXPECT_EQ(z[kv], 4.5);
  EXPECT_EQ(q[kp], 2.0);
}
