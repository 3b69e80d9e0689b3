/*
 * Checks the exact text, output stream and exit status of the fatal-error and warning reports.
 * Cases that really end a process run in a child, whose status, stdout and stderr are then
 * compared. The others stop inside the test process and are caught there: EXPECT_FATAL compares
 * the message alone, EXPECT_FATAL_TEXT the whole report with its line breaks. Preludes and
 * contexts are scoped objects, so the order of declaration and the closing braces in the last test
 * are part of what it checks.
 */
#include "common/utils_error.hpp"

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/fatal.hpp"

using namespace vork;

TEST(FatalErrors, DefaultHandlerWritesLineAndExitsWithOne) {
  struct row {
    std::function<void()> body;
    std::string err;
  };
  // Trailing blanks of a message are trimmed, so "abc   " prints as "abc"; an empty message still
  // prints its frame, with two blanks in the middle. A code such as 42 is only printed: the exit
  // status stays 1 for each row.
  const std::vector<row> rows = {
      {[] { vork_error("abc   "); }, " *** ERROR: abc ***\n"},
      {[] { vork_error(""); }, " *** ERROR:  ***\n"},
      {[] { vork_error_code(); }, " *** ERROR ***\n"},
      {[] { vork_error_code(42); }, " *** ERROR ***          42\n"},
  };
  for (const auto& r : rows) {
    auto res = test::run_in_child(r.body);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, r.err);
    EXPECT_EQ(res.out, "");
  }
}

TEST(FatalErrors, ThrowingHandlerCarriesMessageAndText) {
  EXPECT_FATAL(vork_error("abc   "), "abc");
  EXPECT_FATAL_TEXT(vork_error("abc   "), " *** ERROR: abc ***\n");
}

TEST(FatalErrors, WarningReturnsAndWritesToStdout) {
  // The line "after" shows that control came back from the warning, and its place in the output
  // shows the order of the two writes.
  auto res = test::run_in_child([] {
    vork_warning("careful  ");
    std::puts("after");
  });
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, " *** WARNING: careful ***\nafter\n");
  EXPECT_EQ(res.err, "");
}

TEST(FatalErrors, TypeErrorListsValidTypes) {
  // Type names are printed as given: "user  " keeps its two blanks here, unlike the trimmed
  // message of vork_error.
  EXPECT_FATAL_TEXT(vork_type_error("fluid scheme", "pnpm", {"pnpn", "compressible", "user  "}),
                    " *** ERROR WHEN SELECTING TYPE ***\n"
                    " Type pnpm does not exist for fluid scheme\n"
                    " Valid types are:\n"
                    "     pnpn\n"
                    "     compressible\n"
                    "     user  \n");
  // With the key that held the name, the key follows the base type.
  EXPECT_FATAL_TEXT(vork_type_error("fluid scheme base", "pnpx", {"pnpn"}, "case.fluid.scheme"),
                    " *** ERROR WHEN SELECTING TYPE ***\n"
                    " Type pnpx does not exist for fluid scheme base (case.fluid.scheme)\n"
                    " Valid types are:\n"
                    "     pnpn\n");
  // An empty list of valid types is accepted and still ends the process with status 1.
  auto res = test::run_in_child([] { vork_type_error("a", "b", {}); });
  EXPECT_EQ(res.status, 1);
}

TEST(FatalErrors, TypeRegistrationError) {
  // The last argument only chooses the closing advice; the first two lines of the report have the
  // same form either way.
  EXPECT_FATAL_TEXT(vork_type_registration_error("source term", "mine", false),
                    " *** ERROR WHEN REGISTERING TYPE ***\n"
                    " Type name mine conflicts with and already existing source term type\n"
                    " The already existing type is also custom. Make all custom type names unique!\n");
  EXPECT_FATAL_TEXT(vork_type_registration_error("source term", "constant", true),
                    " *** ERROR WHEN REGISTERING TYPE ***\n"
                    " Type name constant conflicts with and already existing source term type\n"
                    " Please rename your custom type.\n");
}

// A prelude runs before the report, innermost first, only while alive; a stop inside a prelude
// goes straight to its own report. A report without text of its own writes nothing at all,
// contexts included, and still ends the process.
TEST(FatalErrors, PreludesAndSilentReports) {
  std::string order;
  {
    const fatal_prelude_t outer([&] { order += "outer;"; });
    const fatal_prelude_t inner([&] { order += "inner;"; });
    EXPECT_FATAL(vork_error("x"), "x");
    EXPECT_EQ(order, "inner;outer;");
    // Declared last, so it runs first. Its own stop replaces the report of "y" before inner and
    // outer get a turn, which is why order stays empty below.
    const fatal_prelude_t stopping([] { vork_error("in prelude"); });
    order.clear();
    EXPECT_FATAL(vork_error("y"), "in prelude");
    EXPECT_EQ(order, "");  // the prelude's own stop runs no prelude
    EXPECT_FATAL(vork_error("z"), "in prelude");  // and the next stop runs them again
  }
  // All three preludes went out of scope at the brace above, so this stop finds none to run.
  order.clear();
  EXPECT_FATAL(vork_error("w"), "w");
  EXPECT_EQ(order, "");

  const fatal_context_t where("somewhere");
  EXPECT_FATAL_TEXT(fatal("quiet", ""), "");
  EXPECT_FATAL_TEXT(vork_error("loud"), " *** In somewhere ***\n *** ERROR: loud ***\n");
  auto res = test::run_in_child([] { fatal("quiet", ""); });
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "");
}
