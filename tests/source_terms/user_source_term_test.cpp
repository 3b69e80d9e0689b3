// The user term: the hook assigns into zeroed work fields, which are then added.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// The hook is a plain function and cannot capture, so it records its calls in these variables.
// Tests clear the names before the calls they want to count.
std::vector<std::string> hook_names;
int hook_lists = 0;

// Accumulates into its work field: only zeroing before every call keeps the result at 1.
void accumulating_hook(std::string_view name, field_list_t& work, const time_state_t&) {
  hook_names.emplace_back(name);
  hook_lists = work.size();
  for (int32_t i = 0; i < work.item_size(0); ++i) work.x(0)[i] += 1.0;
}

}  // namespace

// Runs a user term and a constant term through the handler for three steps. The hook adds 1 to its
// work field, so any value left over from the step before would make the sum grow.
TEST(UserSourceTerm, HookValuesAreAssignedThenAdded) {
  test::source_box b;
  test::list_handler_t h;
  user_t user;
  user.source_term = &accumulating_hook;
  // The blank at the end of the name is deliberate: the hook must receive it trimmed, as the check
  // on hook_names shows.
  h.init(b.rhs1, b.coef, user, "temperature ");
  h.add_json_source_terms(json_file::parse(R"({"source_terms": [{"type": "user"},
      {"type": "constant", "values": [2.0]}]})"),
                          "source_terms");
  hook_names.clear();
  for (int step = 0; step < 3; ++step) {
    b.set_rhs(4.0);
    h.compute(test::at_time(0.1 * step));
    // The hook gives 1 and the constant term 2, and the handler scales the sum by B. The 4.0 set
    // before each step must not appear in the result.
    for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(b.f[0].x()[i], 3.0 * b.coef.B[i]) << step;
  }
  EXPECT_EQ(hook_names, (std::vector<std::string>(3, "temperature")));
  EXPECT_EQ(hook_lists, 1);

  // Outside the window the hook is not called, also when computed directly.
  auto& term = *h.source_terms[0].source_term;
  // Both times below lie before this start, so neither the handler nor the direct call may reach
  // the hook.
  term.start_time = 1.0;
  hook_names.clear();
  h.compute(test::at_time(0.5));
  term.compute(test::at_time(0.5));
  EXPECT_TRUE(hook_names.empty());
}

// A clone points to the same work fields as its original, and they must outlive whichever of the
// two goes first.
TEST(UserSourceTerm, CopiesShareTheWorkFields) {
  test::source_box b;
  auto original = std::make_unique<user_source_term_t>();
  original->init_from_components(b.rhs3, b.coef, &accumulating_hook, "fluid");
  ASSERT_EQ(original->work_fields.size(), 3);
  EXPECT_EQ(original->dof, &b.ch.dof);
  std::unique_ptr<source_term_t> copy = original->clone();
  auto* u = dynamic_cast<user_source_term_t*>(copy.get());
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->work_fields.get_by_index(0), original->work_fields.get_by_index(0));
  original.reset();  // the copy keeps the work fields alive
  b.set_rhs(0.0);
  hook_names.clear();
  copy->compute(test::at_time(0.0));
  EXPECT_EQ(hook_names, std::vector<std::string>{"fluid"});
  // The term was computed directly and not through the handler, so there is no factor B here.
  for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(b.f[0].x()[i], 1.0);
}

TEST(UserSourceTerm, StopsFromJsonAndWithoutAHookAtSetUp) {
  test::source_box b;
  user_source_term_t term;
  json_file entry = json_file::parse(R"({"type": "user"})");
  // JSON cannot carry a hook, so the term refuses this way of being set up.
  EXPECT_FATAL(term.init(entry, b.rhs1, b.coef, "s"),
               "The user source term should be initialized from components");

  // The hook may be left unset or be the dummy default; both count as no user code and give the
  // same message.
  for (const bool defaults_filled : {false, true}) {
    test::list_handler_t h;
    user_t user;
    if (defaults_filled) user.source_term = &dummy_user_source_term;
    h.init(b.rhs3, b.coef, user, "fluid");
    // Without a hook the set-up stops, not the first step in the term's window.
    EXPECT_FATAL(h.add_json_source_terms(
                     json_file::parse(R"({"st": [{"type": "user", "start_time": 1.0}]})"), "st"),
                 "Dummy user defined source term set: Parameter type is \"user\", but must be a "
                 "built-in type when no user code gives a source term hook");
  }
  test::list_handler_t h;
  user_t user;
  user.source_term = &accumulating_hook;
  h.init(b.rhs1, b.coef, user, "s");
  // The value 5 is an integer in JSON, and the term asks for a real such as 5.0.
  EXPECT_FATAL(h.add_json_source_terms(
                   json_file::parse(R"({"st": [{"type": "user", "end_time": 5}]})"), "st"),
               "Parameter end_time present, but is not a real");
}
