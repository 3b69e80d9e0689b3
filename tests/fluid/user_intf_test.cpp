/*
 * Exercises user_intf_init on a user_t: hooks left unset receive defaults, while hooks set
 * beforehand survive and are named in the log. The first two tests run it through init_log, which
 * returns the captured text, and then compare function pointers, partly through defaults_of. The
 * last test calls some of the defaults to separate those that stop fatally from those that simply
 * return.
 */
#include "user_intf.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/time_state.hpp"
#include "field/field_list.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

// Only the addresses of these three functions matter; the tests compare them and never call them.
void my_compute(time_state_t&) {}
void my_finalize(time_state_t&) {}
void my_startup(json_file&) {}

std::string init_log(user_t& u) {
  // The log variables are cleared before the capture begins, so settings in the caller's
  // environment cannot change the expected text.
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture log;
  user_intf_init(u);
  return log.finish();
}

// Every hook that still holds its default, by name.
std::vector<std::string> defaults_of(const user_t& u) {
  std::vector<std::string> d;
  // A hook that is still null matches none of these comparisons, so a full count of 15 also shows
  // that init left nothing unset.
  if (u.startup == &dummy_startup) d.push_back("startup");
  if (u.initial_conditions == &dummy_user_initial_conditions) d.push_back("initial_conditions");
  if (u.source_term == &dummy_user_source_term) d.push_back("source_term");
  if (u.dirichlet_conditions == &dirichlet_do_nothing) d.push_back("dirichlet_conditions");
  if (u.neumann_conditions == &neumann_do_nothing) d.push_back("neumann_conditions");
  if (u.mesh_setup == &dummy_user_mesh_setup) d.push_back("mesh_setup");
  if (u.compute == &dummy_user_compute) d.push_back("compute");
  if (u.preprocess == &dummy_user_compute) d.push_back("preprocess");
  if (u.initialize == &dummy_initialize) d.push_back("initialize");
  if (u.finalize == &dummy_user_finalize) d.push_back("finalize");
  if (u.material_properties == &dummy_user_material_properties)
    d.push_back("material_properties");
  if (u.ale_mesh_velocity == &dummy_user_ale_mesh_velocity) d.push_back("ale_mesh_velocity");
  if (u.ale_rigid_kinematics == &dummy_user_ale_rigid_kinematics)
    d.push_back("ale_rigid_kinematics");
  if (u.ale_base_shapes == &dummy_user_ale_base_shapes) d.push_back("ale_base_shapes");
  if (u.morph_overset_interface == &dummy_morph_overset_interface)
    d.push_back("morph_overset_interface");
  return d;
}

}  // namespace

TEST(UserHooks, NoneProvided) {
  user_t u;
  EXPECT_EQ(init_log(u), "");
  EXPECT_EQ(defaults_of(u).size(), 15u);
  // The defaults of compute and preprocess are one procedure.
  EXPECT_EQ(u.preprocess, u.compute);
  // A second call finds defaults only: still nothing logged.
  EXPECT_EQ(init_log(u), "");
}

TEST(UserHooks, ProvidedHooksAreLoggedAndKept) {
  user_t u;
  u.compute = &my_compute;
  u.finalize = &my_finalize;
  EXPECT_EQ(init_log(u),
            "\n ---User defined extensions----\n"
            " - User compute\n"
            " - Finalize modules\n");
  EXPECT_EQ(u.compute, &my_compute);
  EXPECT_EQ(u.finalize, &my_finalize);
  EXPECT_EQ(u.preprocess, &dummy_user_compute);  // the shared do-nothing default
  EXPECT_EQ(defaults_of(u).size(), 13u);

  // Startup is set last yet logged first, so the log order does not follow the order of
  // assignment. The defaults stored by the first call must not be reported as user hooks here.
  u.startup = &my_startup;
  const std::string again = init_log(u);
  EXPECT_EQ(u.compute, &my_compute);
  EXPECT_EQ(u.startup, &my_startup);
  EXPECT_EQ(again,
            "\n ---User defined extensions----\n"
            " - Startup\n"
            " - User compute\n"
            " - Finalize modules\n");
}

TEST(UserHooks, TheDefaultsOfDataHooks) {
  user_t u;
  user_intf_init(u);
  field_list_t fields;
  time_state_t ts;
  EXPECT_FATAL(u.initial_conditions("fluid", fields), "Dummy user defined initial condition set");
  EXPECT_FATAL(u.source_term("fluid", fields, ts), "Dummy user defined source term set");
  // Returning at all is the check for these three calls. The null argument below means the default
  // must not dereference it.
  u.material_properties("fluid", fields, ts);  // does nothing
  u.compute(ts);
  u.ale_base_shapes(nullptr, ts);
}
