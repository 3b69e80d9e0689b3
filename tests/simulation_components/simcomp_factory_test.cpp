/*
 * Builds single components from JSON entries, through the wrapper's init or the allocator below
 * it, and checks which class comes out or which message stops the run. The fixture holds a small
 * box case for the components to attach to, and its make helper parses an entry and passes it to
 * the wrapper. Tests reuse one wrapper for several entries, so a held component is often replaced
 * by the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simcomp_case.hpp"
#include "simulation_components/derived_fields.hpp"
#include "simulation_components/field_writer.hpp"
#include "simulation_components/lambda2.hpp"
#include "simulation_components/simulation_component.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

int frees = 0;

// A user component that counts its frees.
struct freeing_t final : simulation_component_t {
  void init(json_file& json, case_t& c) override {
    init_base(json, c);
    name = "freeing";
  }
  void free() override {
    // Counted here and not in a destructor, so the count shows that the owner called free before
    // dropping the object.
    ++frees;
    free_base();
  }
};

struct SimcompFactory : ::testing::Test {
  test::simcomp_case box{2, 1, 1, 3};
  test::no_defaults_guard nd{false};

  // The wrapper built from `entry`; `object` keeps the entry's document afterwards.
  json_file object;
  // The document is a member because init writes defaults into it, which the tests read
  // afterwards. If the wrapper already holds a component, that one is freed and replaced.
  void make(simulation_component_wrapper_t& w, const char* entry) {
    object = json_file::parse(entry);
    w.init(object, box.c);
  }
};

const char* const BUILTINS[] = {
    "boundary_operation", "boundary_flux", "lagrangian_particles", "lambda2", "probes",
    "les_model", "field_writer", "fluid_stats", "fluid_sgs_stats", "scalar_stats",
    "scalar_sgs_stats", "gradient", "divergence", "curl", "derivative", "weak_gradient",
    "force_torque", "spatial_average", "user_stats", "spectral_error", "data_streamer",
    "field_subsampler"};

}  // namespace

TEST_F(SimcompFactory, TypeNamesSelectTheirComponent) {
  simulation_component_wrapper_t w;
  for (const char* type : {"curl", "curl  "}) {
    make(w, (std::string(R"({"type": ")") + type + R"(", "fields": ["u", "v", "w"]})").c_str());
    ASSERT_NE(dynamic_cast<curl_t*>(w.simcomp.get()), nullptr) << type;
    EXPECT_EQ(w.simcomp->name, "curl");  // init has run
    EXPECT_EQ(object["is_user"], false);
  }
  struct row {
    const char* entry;
    bool (*is)(simulation_component_t*);
  };
  const std::vector<row> rows = {
      {R"({"type": "field_writer", "fields": ["u"]})",
       [](simulation_component_t* s) { return dynamic_cast<field_writer_t*>(s) != nullptr; }},
      {R"({"type": "lambda2"})",
       [](simulation_component_t* s) { return dynamic_cast<lambda2_t*>(s) != nullptr; }},
      {R"({"type": "divergence", "fields": ["u", "v", "w"]})",
       [](simulation_component_t* s) { return dynamic_cast<divergence_t*>(s) != nullptr; }},
      {R"({"type": "gradient", "field": "p"})",
       [](simulation_component_t* s) {
         // dynamic_cast accepts derived classes too, so the second cast makes sure that a
         // weak_gradient_t does not pass for the plain gradient.
         return dynamic_cast<gradient_t*>(s) != nullptr &&
                dynamic_cast<weak_gradient_t*>(s) == nullptr;
       }},
      {R"({"type": "weak_gradient", "field": "p"})",
       [](simulation_component_t* s) { return dynamic_cast<weak_gradient_t*>(s) != nullptr; }},
      {R"({"type": "derivative", "field": "u", "direction": "x"})",
       [](simulation_component_t* s) { return dynamic_cast<derivative_t*>(s) != nullptr; }},
  };
  for (const auto& r : rows) {
    make(w, r.entry);
    EXPECT_TRUE(r.is(w.simcomp.get())) << r.entry;
  }
  w.free();
}

TEST_F(SimcompFactory, UnknownAndMissingTypesStop) {
  std::string text = " *** ERROR WHEN SELECTING TYPE ***\n Type Curl does not exist for "
                     "simulation component (type)\n Valid types are:\n";
  for (const char* n : BUILTINS) {
    std::string padded(n);
    padded.resize(20, ' ');
    text += "     " + padded + "\n";
  }
  simulation_component_wrapper_t w;
  EXPECT_FATAL_TEXT(make(w, R"({"type": "Curl"})"), text);
  // A leading blank, unlike a trailing one, is part of the name, so this is not curl and the
  // message shows two blanks after "Type". The list of valid types is the same and is cut from the
  // text above.
  EXPECT_FATAL_TEXT(make(w, R"({"type": " curl"})"),
                    " *** ERROR WHEN SELECTING TYPE ***\n Type  curl does not exist for "
                    "simulation component (type)\n Valid types are:\n" +
                        text.substr(text.find("     boundary_operation")));
  EXPECT_FATAL(make(w, R"({"fields": []})"), "Parameter type missing from the case file");
  // Every built-in type is built: the allocator makes an object of each.
  for (const char* n : BUILTINS) {
    std::unique_ptr<simulation_component_t> slot;
    // The allocator makes the object without running its init, so the bare name is enough even for
    // types that need fields or other settings.
    simulation_component_allocator(slot, n);
    EXPECT_NE(slot, nullptr) << n;
  }
}

TEST_F(SimcompFactory, UserEntriesAndUserTypes) {
  simulation_component_wrapper_t w;
  // The type of a user entry is not looked up: Curl, which stops an ordinary entry, passes here
  // and leaves the wrapper empty.
  for (const char* entry : {R"({"is_user": true})", R"({"is_user": true, "type": "Curl"})"}) {
    make(w, entry);
    EXPECT_FALSE(w.is_allocated()) << entry;
    EXPECT_FALSE(object.contains("compute_control"));  // nothing read
  }
  // Registered names are tried after the built-ins; the registry only grows, so the names
  // are this test's own.
  register_simulation_component("factory_counting", [](std::unique_ptr<simulation_component_t>& s) {
    s = std::make_unique<freeing_t>();
  });
  make(w, R"({"type": "factory_counting  "})");
  ASSERT_NE(dynamic_cast<freeing_t*>(w.simcomp.get()), nullptr);
  EXPECT_EQ(w.simcomp->name, "freeing");
  // The allocator frees a component it replaces; so does the wrapper's init.
  frees = 0;
  // The wrapper holds a freeing_t from the entry above, and replacing it with a new one gives the
  // first free. The new one is freed in turn when make puts a curl in its place, which brings the
  // count to 2.
  simulation_component_allocator(w.simcomp, "factory_counting");
  EXPECT_EQ(frees, 1);
  make(w, R"({"type": "curl", "fields": ["u", "v", "w"]})");
  EXPECT_EQ(frees, 2);
  w.free();

  const auto none = [](std::unique_ptr<simulation_component_t>&) {};
  EXPECT_FATAL_TEXT(register_simulation_component("factory_counting", none),
                    " *** ERROR WHEN REGISTERING TYPE ***\n Type name factory_counting conflicts "
                    "with and already existing simulation component type\n The already existing "
                    "type is also custom. Make all custom type names unique!\n");
  EXPECT_FATAL_TEXT(register_simulation_component("curl", none),
                    " *** ERROR WHEN REGISTERING TYPE ***\n Type name curl conflicts with and "
                    "already existing simulation component type\n Please rename your custom "
                    "type.\n");
  // A name that could not be selected in full is refused (20 characters are fine).
  EXPECT_FATAL(register_simulation_component("factory_name_of_21_ch", none),
               "Simulation component type name factory_name_of_21_ch is longer than 20 "
               "characters");
  register_simulation_component("factory_name_of_20_c", [](std::unique_ptr<simulation_component_t>& s) {
    s = std::make_unique<freeing_t>();
  });
  // Acceptance is not enough; an entry must also find the 20-character name in full.
  make(w, R"({"type": "factory_name_of_20_c"})");
  EXPECT_NE(dynamic_cast<freeing_t*>(w.simcomp.get()), nullptr);
  w.free();
}
