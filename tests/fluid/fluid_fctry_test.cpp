/*
 * Checks how fluid_scheme_base_factory fills a caller's unique_ptr: the name picks the concrete
 * class, an unknown name stops with the list of valid ones, and a scheme already in the slot is
 * released first. A small counting scheme reports that release through pointers to the test's
 * locals. No scheme is initialised here, so the tests also fix what a scheme must tolerate between
 * construction and init.
 */
#include "fluid/fluid_fctry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/checkpoint.hpp"
#include "fluid/fluid_pnpn.hpp"
#include "fluid/fluid_scheme_compressible_ns.hpp"
#include "mesh/mesh.hpp"
#include "support/fatal.hpp"

using namespace vork;

TEST(FluidFactory, SelectsTheSchemeByName) {
  struct row {
    const char* name;
    const std::type_info* type;  // null: the type error
  };
  // Trailing blanks are dropped before the comparison, so "pnpn  " matches; case and leading
  // blanks count, so "PNPN" and " pnpn" are type errors.
  const std::vector<row> rows = {
      {"pnpn", &typeid(fluid_pnpn_t)},
      {"pnpn  ", &typeid(fluid_pnpn_t)},
      {"compressible", &typeid(fluid_scheme_compressible_ns_t)},
      {"PNPN", nullptr},
      {" pnpn", nullptr},
      {"", nullptr},
  };
  for (const auto& r : rows) {
    std::unique_ptr<fluid_scheme_base_t> slot;
    if (r.type == nullptr) {
      // An empty name is shown as a pair of quotes in the message; the valid types are padded with
      // blanks to a fixed width.
      EXPECT_FATAL_TEXT(fluid_scheme_base_factory(slot, r.name),
                        std::string(" *** ERROR WHEN SELECTING TYPE ***\n Type ") +
                            (*r.name != '\0' ? r.name : "\"\"") +
                            " does not exist for fluid scheme base\n"
                            " Valid types are:\n"
                            "     pnpn                \n"
                            "     compressible        \n");
      // The error comes before anything is stored, so an empty slot stays empty.
      EXPECT_EQ(slot, nullptr);
      continue;
    }
    fluid_scheme_base_factory(slot, r.name);
    ASSERT_NE(slot, nullptr) << r.name;
    // typeid on a reference to a polymorphic class gives the dynamic type, here the scheme the
    // factory chose.
    const fluid_scheme_base_t& s = *slot;
    EXPECT_EQ(typeid(s), *r.type) << r.name;
    // Declared defaults only.
    EXPECT_EQ(slot->mesh, nullptr);
    EXPECT_EQ(slot->u, nullptr);
    EXPECT_EQ(slot->velocity_bcs.size(), 0);
    EXPECT_EQ(slot->pressure_bcs.size(), 0);
    EXPECT_FALSE(slot->freeze);
    EXPECT_EQ(slot->time_coeffs, nullptr);
    EXPECT_EQ(slot->user_material_properties, nullptr);
    slot->free();  // harmless on a fresh scheme
    slot->free();
    EXPECT_EQ(slot->mesh, nullptr);
  }
}

namespace {
// A scheme that notes its release.
struct noted_scheme_t final : fluid_scheme_base_t {
  // Both pointers refer to variables outside the object, because the results are read after it has
  // been destroyed.
  int* frees;
  bool* destroyed;
  noted_scheme_t(int* f, bool* d) : frees(f), destroyed(d) {}
  ~noted_scheme_t() override { *destroyed = true; }
  void init(mesh_t&, int32_t, json_file&, user_t&, chkp_t&) override {}
  void restart(chkp_t&) override {}
  void step(time_state_t&, time_step_controller_t&) override {}
  void setup_bcs(user_t&, json_file&) override {}
  // Counts instead of setting a flag, so a second free would show as 2.
  void free() override { ++*frees; }
  double compute_cfl(double) override { return 0.0; }
  void validate() override {}
  void update_material_properties(const time_state_t&) override {}
};
}  // namespace

TEST(FluidFactory, AFilledSlotIsFreedFirst) {
  int frees = 0;
  bool destroyed = false;
  std::unique_ptr<fluid_scheme_base_t> slot = std::make_unique<noted_scheme_t>(&frees, &destroyed);
  fluid_scheme_base_factory(slot, "pnpn");
  EXPECT_EQ(frees, 1);
  EXPECT_TRUE(destroyed);
  const fluid_scheme_base_t& s = *slot;
  EXPECT_EQ(typeid(s), typeid(fluid_pnpn_t));

  // Also before a type error.
  frees = 0;
  destroyed = false;
  slot = std::make_unique<noted_scheme_t>(&frees, &destroyed);
  EXPECT_FATAL_TEXT(fluid_scheme_base_factory(slot, "nope"),
                    " *** ERROR WHEN SELECTING TYPE ***\n Type nope does not exist for fluid "
                    "scheme base\n Valid types are:\n     pnpn                \n     "
                    "compressible        \n");
  // The old scheme is gone although no new one was made: a bad name still costs the caller the
  // previous content.
  EXPECT_EQ(frees, 1);
  EXPECT_TRUE(destroyed);
}

// The compressible scheme as the factory hands it out, never initialised: free (twice) and
// the destructor release nothing and touch no field.
TEST(FluidFactory, CompressibleSchemeFreesUninitialised) {
  std::unique_ptr<fluid_scheme_base_t> slot;
  fluid_scheme_base_factory(slot, "compressible");
  // A cast to a reference throws if the factory chose another class, which fails the test.
  auto& s = dynamic_cast<fluid_scheme_compressible_ns_t&>(*slot);
  s.free();
  s.free();
  EXPECT_EQ(s.rho, nullptr);
  EXPECT_EQ(s.bcs_density.size(), 0);
  EXPECT_FALSE(s.regularization);
  slot.reset();
}
