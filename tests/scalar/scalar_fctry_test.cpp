// Choosing a scalar scheme by name, the registry of user schemes and the scheme holder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scalar/scalar_fixture.hpp"
#include "scalar/scalar_pnpn.hpp"
#include "scalar/scalar_scheme_fctry.hpp"

using namespace vork;

namespace {

// Counts the calls of the allocator below, which shows whether a scheme really came from the
// registered function.
int user_allocations = 0;
// An allocator does not return the scheme; it has to place it in the slot it is given. Set-up
// follows separately through the holder.
void allocate_test_scheme(std::unique_ptr<scalar_scheme_t>& slot) {
  ++user_allocations;
  slot = std::make_unique<test::test_scalar_scheme_t>();
}

}  // namespace

TEST(ScalarFactory, SchemeKeywordSelectsTheBuiltInOrStops) {
  struct row {
    const char* scheme;  // nullptr: no "scheme" key
    bool pnpn;
  };
  // A missing key selects pnpn, and trailing blanks do not matter, but upper and lower case do:
  // PNPN is refused.
  const std::vector<row> rows = {{nullptr, true}, {"pnpn", true}, {"pnpn   ", true},
                                 {"PNPN", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.scheme ? r.scheme : "(none)");
    test::scalar_box box(3, 2, 2, 2);
    json_file params = test::scalar_params("s", R"({"Pe": 100.0})");
    // The box has labeled zones, which need boundary conditions, so its six sides get zero flux.
    params["boundary_conditions"] = json_file::parse(test::no_flux_sides);
    if (r.scheme != nullptr) params["scheme"] = r.scheme;
    scalar_scheme_wrapper_t wrapper;
    if (!r.pnpn) {
      EXPECT_FATAL_TEXT(box.build_wrapper(wrapper, params),
                        " *** ERROR WHEN SELECTING TYPE ***\n"
                        " Type PNPN does not exist for scalar scheme (scheme)\n"
                        " Valid types are:\n"
                        "     pnpn\n");
      continue;
    }
    box.build_wrapper(wrapper, params);
    ASSERT_TRUE(wrapper.is_allocated());
    EXPECT_NE(dynamic_cast<scalar_pnpn_t*>(wrapper.scheme.get()), nullptr);
    EXPECT_EQ(wrapper.scheme->name, "s");
    EXPECT_EQ(wrapper.scheme->chkp, &box.chkp);
    // The default is written back into the parameters, which had no scheme key before.
    if (r.scheme == nullptr) EXPECT_EQ(params["scheme"], "pnpn");
    wrapper.free();
    EXPECT_FALSE(wrapper.is_allocated());
    // Freeing a holder that is already empty must do nothing.
    wrapper.free();
  }
}

TEST(ScalarFactory, RegisteredSchemesAndTheirNameChecks) {
  // The list of schemes is shared by the whole program and keeps its entries, so the test compares
  // against the size it finds and not against 0.
  const int32_t before = scalar_scheme_registry_size();
  register_scalar_scheme("my_scalar", &allocate_test_scheme);
  EXPECT_EQ(scalar_scheme_registry_size(), before + 1);
  const std::string builtin_clash =
      " *** ERROR WHEN REGISTERING TYPE ***\n"
      " Type name pnpn conflicts with and already existing scalar scheme type\n"
      " Please rename your custom type.\n";
  const std::string custom_clash =
      " *** ERROR WHEN REGISTERING TYPE ***\n"
      " Type name my_scalar conflicts with and already existing scalar scheme type\n"
      " The already existing type is also custom. Make all custom type names unique!\n";
  // Trailing blanks are removed before the comparison, so this name clashes with the built-in one.
  EXPECT_FATAL_TEXT(register_scalar_scheme("pnpn  ", &allocate_test_scheme), builtin_clash);
  EXPECT_FATAL_TEXT(register_scalar_scheme("my_scalar", &allocate_test_scheme), custom_clash);
  // A name the lookup could never find again is refused.
  EXPECT_FATAL(register_scalar_scheme("a_scalar_scheme_name_21", &allocate_test_scheme),
               "Scalar scheme type name a_scalar_scheme_name_21 is longer than 20 characters");
  // This name has exactly 20 characters, the longest accepted; the refused one above has 23.
  register_scalar_scheme("twenty_characters_ok", &allocate_test_scheme);
  // Just the two accepted names count; the three refused calls left the list as it was.
  EXPECT_EQ(scalar_scheme_registry_size(), before + 2);
  // Registering does not run the allocator, so one that creates nothing is accepted here and is
  // noticed when a scheme is requested.
  register_scalar_scheme("empty_allocator", [](std::unique_ptr<scalar_scheme_t>&) {});
  std::unique_ptr<scalar_scheme_t> slot;
  EXPECT_FATAL(scalar_scheme_allocator(slot, "empty_allocator"),
               "Scalar scheme allocator of type empty_allocator created no scheme");
  EXPECT_EQ(scalar_scheme_registry_size(), before + 3);

  // Found with trailing blanks, set up through the factory, not listed in the type error.
  test::scalar_box box(3, 2, 2, 2, false);  // no labeled zones: no conditions needed
  // With its two blanks the value has 22 characters, but it is found because the blanks are
  // dropped before the lookup.
  json_file params = test::scalar_params("s", R"({"Pe": 100.0, "scheme": "twenty_characters_ok  "})");
  scalar_scheme_wrapper_t wrapper;
  user_allocations = 0;
  box.build_wrapper(wrapper, params);
  // The factory calls the registered allocator exactly once per set-up.
  EXPECT_EQ(user_allocations, 1);
  EXPECT_NE(dynamic_cast<test::test_scalar_scheme_t*>(wrapper.scheme.get()), nullptr);
  EXPECT_EQ(wrapper.scheme->name, "s");

  // move_from takes the object over and leaves the source empty.
  scalar_scheme_wrapper_t other;
  // The address is taken before the move, so the last check can show that the same object changed
  // hands and no new one was made.
  scalar_scheme_t* held = wrapper.scheme.get();
  other.move_from(wrapper);
  EXPECT_FALSE(wrapper.is_allocated());
  EXPECT_EQ(other.scheme.get(), held);
}
