// The boundary-condition factory of the Pn/Pn scalar scheme.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "bc/overset_interface.hpp"
#include "bc/dirichlet.hpp"
#include "bc/field_dirichlet.hpp"
#include "bc/field_neumann.hpp"
#include "bc/neumann.hpp"
#include "common/time_state.hpp"
#include "scalar/scalar_fixture.hpp"
#include "scalar/scalar_pnpn_bc_fctry.hpp"

using namespace vork;

namespace {

// The hooks leave their traces in these variables, which the test resets and reads around the
// apply calls.
int dirichlet_calls = 0, neumann_calls = 0;
std::string hook_field;
// Fills the field it is handed with 3.0 and records its name, so the test can recognise both the
// call and the value that reaches the solution.
void user_dirichlet(field_list_t& fields, bc_t&, const time_state_t&) {
  ++dirichlet_calls;
  hook_field = fields.get_by_index(0)->name();
  *fields.get_by_index(0) = 3.0;
}
void user_neumann(field_list_t& fields, bc_t&, const time_state_t&) {
  ++neumann_calls;
  hook_field = fields.get_by_index(0)->name();
  *fields.get_by_index(0) = 0.5;
}

// Coordinate c (0 x, 1 y) of every masked point satisfies pred.
bool mask_on(const bc_t& bc, const dofmap_t& dof,
             const std::function<bool(double x, double y)>& pred) {
  // The point indices sit at positions 1 to mask_size(), so the loop starts at 1 and includes the
  // end. An empty mask passes, as on a process that holds no point of the zone.
  for (int32_t m = 1; m <= bc.mask_size(); ++m) {
    const int32_t k = bc.msk[m];
    if (!pred(dof.x[k], dof.y[k])) return false;
  }
  return true;
}

}  // namespace

TEST(ScalarBcFactory, EachTypeGivesItsConditionNamedAndMarked) {
  test::scalar_box box;
  box.user.dirichlet_conditions = &user_dirichlet;
  box.user.neumann_conditions = &user_neumann;
  test::test_scalar_scheme_t s;
  // The name "temp" comes back later: the factory writes it into the entries of the user
  // conditions, and the hooks see it as the name of their field.
  json_file params = test::scalar_params("temp", R"({"Pe": 100.0})");
  box.build(s, params);
  struct row {
    const char* entry;
    // A null type stands for a condition that is checked by a cast to field_neumann_t, which also
    // accepts a derived class, instead of by exact type.
    const std::type_info* type;
    const char* name;
    std::function<bool(double, double)> where;
    bool field_name;  // "field_name" written into the entry
  };
  // The name is derived from the first zone index unless the entry gives one: zones [4, 1] give
  // scalar_bc_4, while the third row keeps "wall". The mask covers every listed zone, so that
  // second row allows points with y = 2 or x = 0. Its type also has trailing blanks, which the
  // factory has to ignore.
  const std::vector<row> rows = {
      {R"({"type": "dirichlet", "value": 1.0, "zone_indices": [2]})", &typeid(dirichlet_t),
       "scalar_bc_2", [](double x, double) { return x == 2.0; }, false},
      {R"({"type": "neumann  ", "flux": 0.5, "zone_indices": [4, 1]})", &typeid(neumann_t),
       "scalar_bc_4", [](double x, double y) { return y == 2.0 || x == 0.0; }, false},
      {R"({"type": "dirichlet", "value": 1.0, "zone_indices": [3], "name": "wall"})",
       &typeid(dirichlet_t), "wall", [](double, double y) { return y == 0.0; }, false},
      {R"({"type": "user_dirichlet", "zone_indices": [1]})", &typeid(field_dirichlet_t),
       "scalar_bc_1", [](double x, double) { return x == 0.0; }, true},
      {R"({"type": "user_neumann", "zone_indices": [2]})", nullptr, "scalar_bc_2",
       [](double x, double) { return x == 2.0; }, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.entry);
    json_file j = json_file::parse(r.entry);
    std::unique_ptr<bc_t> bc;
    {
      test::no_defaults_guard nd(false);
      scalar_pnpn_bc_factory(bc, s, j, box.coef, box.user);
    }
    // This has to be an assertion, because the checks after it dereference the pointer.
    ASSERT_NE(bc, nullptr);
    if (r.type != nullptr) {
      // Comparing typeid on the dereferenced pointer tests the exact class of the object, so a
      // derived class would not pass.
      EXPECT_EQ(typeid(*bc), *r.type);
    } else {
      EXPECT_NE(dynamic_cast<field_neumann_t*>(bc.get()), nullptr);
    }
    EXPECT_EQ(bc->name.value_or(""), r.name);
    // The name is written back into the JSON entry as well, including one the factory made up.
    EXPECT_EQ(j["name"], r.name);
    // The factory returns a condition whose mask is already built, so the caller can apply it
    // without a further step.
    EXPECT_TRUE(bc->finalized());
    EXPECT_TRUE(mask_on(*bc, box.ch.dof, r.where));
    EXPECT_EQ(bc->zone_indices, j["zone_indices"].get<std::vector<int32_t>>());
    // The key is added for the two user types; the entries of the plain conditions must stay
    // without it.
    EXPECT_EQ(j.contains("field_name"), r.field_name);
    if (r.field_name) EXPECT_EQ(j["field_name"], "temp");
  }

  // The user conditions call the user's hooks on the scalar's field.
  std::vector<double> x(box.n, 0.0);
  json_file jd = json_file::parse(R"({"type": "user_dirichlet", "zone_indices": [1]})");
  json_file jn = json_file::parse(R"({"type": "user_neumann", "zone_indices": [2]})");
  std::unique_ptr<bc_t> d, nm;
  test::no_defaults_guard nd(false);
  scalar_pnpn_bc_factory(d, s, jd, box.coef, box.user);
  scalar_pnpn_bc_factory(nm, s, jn, box.coef, box.user);
  // The counters are set to zero here so that the expected value of 1 stands for the single apply
  // call that follows.
  dirichlet_calls = neumann_calls = 0;
  const time_state_t time;
  // The condition is built from zone 1 and works on the plain array x; its hook fills a field, and
  // the values at the masked points end up in x.
  d->apply_scalar(x.data(), box.n, &time, true);
  EXPECT_EQ(dirichlet_calls, 1);
  EXPECT_EQ(hook_field, "temp");
  // A process without points in the zone has an empty mask, and then there is no first point to
  // look at.
  if (d->mask_size() > 0) EXPECT_EQ(x[d->msk[1]], 3.0);
  nm->apply_scalar(x.data(), box.n, &time, false);
  EXPECT_EQ(neumann_calls, 1);
  EXPECT_EQ(hook_field, "temp");
  // Refilling a slot frees the old condition first.
  scalar_pnpn_bc_factory(d, s, jn, box.coef, box.user);
  // The slot held a Dirichlet condition before, so finding the Neumann class shows that the object
  // was replaced and not kept.
  EXPECT_NE(dynamic_cast<field_neumann_t*>(d.get()), nullptr);
}

TEST(ScalarBcFactory, UnknownAndUnbuiltTypesStop) {
  test::scalar_box box;
  test::test_scalar_scheme_t s;
  json_file params = test::scalar_params("temp", R"({"Pe": 100.0})");
  box.build(s, params);
  std::unique_ptr<bc_t> bc;
  json_file outflow = json_file::parse(R"({"type": "outflow", "zone_indices": [1]})");
  // The whole text is compared, so adding a type to the factory or changing the order of its list
  // means changing this expectation too.
  EXPECT_FATAL_TEXT(scalar_pnpn_bc_factory(bc, s, outflow, box.coef, box.user),
                    " *** ERROR WHEN SELECTING TYPE ***\n"
                    " Type outflow does not exist for scalar_pnpn boundary conditions (type)\n"
                    " Valid types are:\n"
                    "     dirichlet\n"
                    "     user_dirichlet\n"
                    "     user_neumann\n"
                    "     neumann\n"
                    "     overset_interface\n");
  json_file overset = json_file::parse(R"({"type": "overset_interface", "zone_indices": [1]})");
  // The scalar's name is written as "field_name"; the morph hook is set.
  scalar_pnpn_bc_factory(bc, s, overset, box.coef, box.user);
  auto* ov = dynamic_cast<overset_interface_t*>(bc.get());
  // The lines below read members of the overset class, so the test must end here if the cast
  // fails.
  ASSERT_NE(ov, nullptr);
  EXPECT_EQ(overset["field_name"], s.s->name());
  EXPECT_EQ(ov->field_name, s.s->name());
  EXPECT_TRUE(ov->finalized());
  EXPECT_TRUE(static_cast<bool>(ov->morph));
  // The slot is emptied so that the last check means something: both of the following calls have
  // to stop before they put a condition into it.
  bc.reset();
  json_file no_zones = json_file::parse(R"({"type": "dirichlet", "value": 1.0})");
  EXPECT_FATAL(scalar_pnpn_bc_factory(bc, s, no_zones, box.coef, box.user),
               "Parameter zone_indices missing from the case file");
  // This entry has zones but no type, the reverse of the one above, so each of the two keys is
  // shown to be required.
  json_file no_type = json_file::parse(R"({"zone_indices": [1]})");
  EXPECT_FATAL(scalar_pnpn_bc_factory(bc, s, no_type, box.coef, box.user),
               "Parameter type missing from the case file");
  EXPECT_EQ(bc, nullptr);
}
