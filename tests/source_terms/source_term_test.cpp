// The time window of a term, its holder, and the factory with its registry of user types.
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "source_terms/const_source_term.hpp"
#include "source_terms/translation_source_term.hpp"
#include "source_terms/sponge_source_term.hpp"
#include "source_terms/hpfrt_source_term.hpp"
#include "source_terms/gradient_jump_penalty.hpp"
#include "source_terms/field_source_term.hpp"
#include "source_terms/coriolis_source_term.hpp"
#include "source_terms/centrifugal_source_term.hpp"
#include "source_terms/brinkman_source_term.hpp"
#include "source_terms/boussinesq_source_term.hpp"
#include "source_terms/source_term_fctry.hpp"
#include "support/fatal.hpp"
#include "source_terms/source_term_fixture.hpp"

using namespace vork;

namespace {

// Counts its calls; the variable name and keys it was built with are kept.
class counting_term_t final : public source_term_t {
 public:
  // A virtual call in a destructor stays in this class, so destroying a term raises the shared
  // count as well.
  ~counting_term_t() override { free(); }
  void init(json_file& json, const field_list_t& rhs, coef_t& c,
            std::string_view variable_name) override {
    // Releasing first lets init run again on a term that is already set up; it also raises the
    // free count.
    free();
    const auto [s, e] = source_term_json_window(json);
    init_base(rhs, c, s, e);
    name = std::string(variable_name);
    ++inits;
  }
  // Touches neither fields nor coef, so a term that was never initialised can be run to test the
  // window alone.
  void compute(const time_state_t&) override { ++computes; }
  // The count rises on repeated calls too, so the tests compare it with a bound or an earlier
  // reading instead of a fixed number.
  void free() override {
    free_base();
    ++(*frees);
  }
  // The copy shares the frees counter with its original, because copying the shared pointer does
  // not copy the number; computes and inits are separate from then on.
  std::unique_ptr<source_term_t> clone() const override {
    return std::make_unique<counting_term_t>(*this);
  }
  int computes = 0, inits = 0;
  std::string name;
  // Held by shared pointer so that a test can keep the counter and read it after the term is
  // destroyed.
  std::shared_ptr<int> frees = std::make_shared<int>(0);
};

}  // namespace

// A term runs when start <= t and t <= end. Comparisons with NaN are false, so a NaN time fails
// both; a test written as "skip if t < start or t > end" would let it run. A reversed window such
// as [3, 2] never runs: t = 2.5 fails both ends.
TEST(SourceTermWindow, BothEndsInclusiveNeverForNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  struct window_case {
    double start, end, t;
    bool runs;
  };
  const std::vector<window_case> cases = {
      {1.0, 2.0, 1.0, true},     {1.0, 2.0, 2.0, true},      {1.0, 2.0, 0.999, false},
      {1.0, 2.0, 2.001, false},  {1.0, 2.0, nan, false},     {0.0, big, 0.0, true},
      {0.0, big, 1e300, true},   {0.0, big, -1e-300, false}, {0.0, big, nan, false},
      {3.0, 2.0, 2.0, false},    {3.0, 2.0, 2.5, false},     {3.0, 2.0, 3.0, false},
  };
  for (const auto& c : cases) {
    counting_term_t term;
    term.start_time = c.start;
    term.end_time = c.end;
    term.compute_wrapper(test::at_time(c.t));
    EXPECT_EQ(term.computes, c.runs ? 1 : 0)
        << "[" << c.start << ", " << c.end << "] at " << c.t;
  }
  // A new term has the default window.
  counting_term_t fresh;
  // The defaults run from zero to the largest finite double, so a negative time is outside even
  // the default window.
  EXPECT_EQ(fresh.start_time, 0.0);
  EXPECT_EQ(fresh.end_time, 1.7976931348623157e+308);
}

TEST(SourceTermWindow, HolderFreesOnceAndToleratesASecondFree) {
  source_term_wrapper_t holder;
  holder.free();  // empty: nothing happens
  auto term = std::make_unique<counting_term_t>();
  // Taken before the move, since the term is out of reach once the holder has destroyed it.
  const std::shared_ptr<int> frees = term->frees;
  holder.source_term = std::move(term);
  holder.free();
  EXPECT_EQ(holder.source_term, nullptr);
  // Freeing the holder may count twice, once for an explicit free and once for the destructor, so
  // the first reading has only a lower bound. The second free must leave it unchanged.
  const int after_first = *frees;
  EXPECT_GE(after_first, 1);
  holder.free();
  EXPECT_EQ(*frees, after_first);
}

TEST(SourceTermWindow, InitBaseKeepsItsOwnListOfTheSameFields) {
  test::source_box b;
  counting_term_t term;
  field_list_t list;
  list.assign_to_list(b.rhs3);
  term.init_base(list, b.coef, 1.0, 2.0);
  // Freed before the checks: the term must own its list, while the pointers in it still lead to
  // the fields of the box.
  list.free();
  ASSERT_EQ(term.fields.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(term.fields.get_by_index(i), &b.f[i]);
  EXPECT_EQ(term.coef, &b.coef);
  field_list_t empty;
  // A second init_base without a free in between has to replace the three old entries, not append
  // to them.
  term.init_base(empty, b.coef, 0.0, 1.0);
  EXPECT_EQ(term.fields.size(), 0);
  term.free_base();
  EXPECT_EQ(term.coef, nullptr);
}

TEST(SourceTermFactory, SelectsByTrimmedCaseSensitiveName) {
  test::source_box b;
  std::unique_ptr<source_term_t> slot;
  // Trailing blanks are dropped before the name is matched.
  json_file entry = json_file::parse(R"({"type": "constant   ", "values": [1.5]})");
  source_term_factory(slot, entry, b.rhs1, b.coef, "s");
  auto* c = dynamic_cast<const_source_term_t*>(slot.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->values, std::vector<double>{1.5});

  json_file wrong = json_file::parse(R"({"type": "Constant", "values": [1.5]})");
  // The message lists the built-in names in the order of source_known_types, so adding or moving a
  // built-in type changes this text as well.
  EXPECT_FATAL_TEXT(source_term_factory(slot, wrong, b.rhs1, b.coef, "s"),
                    " *** ERROR WHEN SELECTING TYPE ***\n"
                    " Type Constant does not exist for source term (type)\n"
                    " Valid types are:\n"
                    "     constant\n"
                    "     boussinesq\n"
                    "     coriolis\n"
                    "     centrifugal\n"
                    "     gradient_jump_penalty\n"
                    "     brinkman\n"
                    "     sponge\n"
                    "     field\n"
                    "     hpfrt\n"
                    "     translation\n");
  // Leading blanks count.
  json_file leading = json_file::parse(R"({"type": " constant", "values": [1.5]})");
  EXPECT_THROW(source_term_factory(slot, leading, b.rhs1, b.coef, "s"), fatal_error);

  // A missing type and a type that is not a string stop with different messages, both before a
  // name is looked up.
  json_file untyped = json_file::parse(R"({"values": [1.5]})");
  EXPECT_FATAL(source_term_factory(slot, untyped, b.rhs1, b.coef, "s"),
               "Parameter type missing from the case file");
  json_file numeric = json_file::parse(R"({"type": 3})");
  EXPECT_FATAL(source_term_factory(slot, numeric, b.rhs1, b.coef, "s"),
               "Parameter type is not a string");
}

TEST(SourceTermFactory, RegisteredTypesAndTheirClashes) {
  test::source_box b;
  // The registry is shared by the whole process, so sizes are checked relative to this reading.
  const int32_t before = source_term_registry_size();
  // Static, so the lambda can use it without a capture and it outlives the test; the registration
  // is not undone at the end.
  static int allocations = 0;
  register_source_term("counting_forcing  ", [](std::unique_ptr<source_term_t>& slot) {
    ++allocations;
    slot = std::make_unique<counting_term_t>();
  });
  EXPECT_EQ(source_term_registry_size(), before + 1);

  // Created by name and initialised with the equation's name.
  std::unique_ptr<source_term_t> slot;
  json_file entry = json_file::parse(R"({"type": "counting_forcing", "start_time": 1.0})");
  source_term_factory(slot, entry, b.rhs3, b.coef, "fluid");
  auto* t = dynamic_cast<counting_term_t*>(slot.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(allocations, 1);
  EXPECT_EQ(t->inits, 1);
  EXPECT_EQ(t->name, "fluid");
  EXPECT_EQ(t->start_time, 1.0);
  EXPECT_EQ(t->fields.size(), 3);

  // Allocating into a full slot frees and destroys its term first.
  const std::shared_ptr<int> frees = t->frees;
  // The allocation below destroys the term and leaves t dangling, so the count is read through the
  // shared pointer.
  const int frees_before = *frees;
  source_term_allocator(slot, "constant");
  EXPECT_GT(*frees, frees_before);
  EXPECT_NE(dynamic_cast<const_source_term_t*>(slot.get()), nullptr);

  // Makes no term. It serves the refused registrations, where the allocator is not reached, and
  // later the case of an allocator that leaves the slot empty.
  const auto nothing = [](std::unique_ptr<source_term_t>&) {};
  EXPECT_FATAL_TEXT(register_source_term("sponge", nothing),
                    " *** ERROR WHEN REGISTERING TYPE ***\n"
                    " Type name sponge conflicts with and already existing source term type\n"
                    " Please rename your custom type.\n");
  EXPECT_FATAL_TEXT(register_source_term("counting_forcing", nothing),
                    " *** ERROR WHEN REGISTERING TYPE ***\n"
                    " Type name counting_forcing conflicts with and already existing source "
                    "term type\n"
                    " The already existing type is also custom. Make all custom type names "
                    "unique!\n");
  // A name of more than 20 characters could never be found again: refused.
  EXPECT_FATAL(register_source_term("forcing_of_21_letters", nothing),
               "Source term type name forcing_of_21_letters is longer than 20 characters");
  // The name has 19 characters and a trailing blank, 20 in all, so it is within the limit with or
  // without the blank. It is then found by its trimmed form.
  register_source_term("forcing_of_20_chars ", [](std::unique_ptr<source_term_t>& s) {
    s = std::make_unique<counting_term_t>();
  });
  source_term_allocator(slot, "forcing_of_20_chars");
  EXPECT_NE(dynamic_cast<counting_term_t*>(slot.get()), nullptr);
  // An allocator that makes nothing.
  register_source_term("empty_forcing", nothing);
  EXPECT_FATAL(source_term_allocator(slot, "empty_forcing"),
               "Source term allocator of type empty_forcing created no term");
  // Three registrations went through: counting_forcing, forcing_of_20_chars and empty_forcing. The
  // refused ones, a built-in name, a duplicate and a name that is too long, must leave no entry
  // behind.
  EXPECT_EQ(source_term_registry_size(), before + 3);
}

// The table has to keep the order of source_known_types, because the two are compared index by
// index.
TEST(SourceTermFactory, EveryBuiltInNameMakesItsType) {
  const std::vector<std::pair<std::string, std::string>> types = {
      {"constant", typeid(const_source_term_t).name()},
      {"boussinesq", typeid(boussinesq_source_term_t).name()},
      {"coriolis", typeid(coriolis_source_term_t).name()},
      {"centrifugal", typeid(centrifugal_source_term_t).name()},
      {"gradient_jump_penalty", typeid(gradient_jump_penalty_t).name()},
      {"brinkman", typeid(brinkman_source_term_t).name()},
      {"sponge", typeid(sponge_source_term_t).name()},
      {"field", typeid(field_source_term_t).name()},
      {"hpfrt", typeid(hpfrt_source_term_t).name()},
      {"translation", typeid(translation_source_term_t).name()},
  };
  // Stops the test on a length mismatch, which keeps the indexing below within both lists.
  ASSERT_EQ(types.size(), source_known_types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(types[i].first, source_known_types[i]);
    std::unique_ptr<source_term_t> slot;
    // Allocation without init: the window checked below comes from construction, not from a
    // case-file entry.
    source_term_allocator(slot, types[i].first);
    ASSERT_NE(slot, nullptr);
    // typeid on the dereferenced pointer gives the dynamic type, so the match is exact; a
    // dynamic_cast would also accept a derived class.
    EXPECT_EQ(typeid(*slot).name(), types[i].second) << types[i].first;
    EXPECT_EQ(slot->start_time, 0.0);
    EXPECT_EQ(slot->end_time, 1.7976931348623157e+308);
  }
}
