// The handler of one equation on a 2 x 2 x 2 box split over the ranks: forcing made of the
// terms of the case, mass-weighted, and its global sum.
#include <gtest/gtest.h>

#include <string>

#include "common/time_state.hpp"
#include "math/math.hpp"
#include "source_terms/const_source_term.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

struct handler_box {
  test::source_box b;
  test::list_handler_t h;
  user_t user;

  explicit handler_box(bool three = false) { h.init(three ? b.rhs3 : b.rhs1, b.coef, user, "s  "); }

  // Forcing of field i at time t, after the fields were filled with garbage.
  const double* forcing(double t = 0.0, int i = 0) {
    b.set_rhs(-7.5);
    time_state_t ts;
    ts.t = t;
    h.compute(ts);
    return b.f[i].x();
  }
  void expect_times_B(const double* f, double c) const {
    for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(f[i], c * b.coef.B[i]) << "point " << i;
  }
};

const json_file two_constants = json_file::parse(R"({"source_terms": [
    {"type": "constant", "values": [1.0]}, {"type": "constant", "values": [2.0]}]})");

}  // namespace

TEST(SourceTermHandler, ConstantsGiveMassWeightedSumOnEveryRankCount) {
  handler_box hb;
  EXPECT_EQ(hb.h.variable_name, "s");
  hb.h.add_json_source_terms(two_constants, "source_terms");
  ASSERT_EQ(hb.h.source_terms.size(), 2u);
  const double* f = hb.forcing();
  hb.expect_times_B(f, 3.0);
  // The box has volume 8, whatever the split.
  EXPECT_NEAR(glsum(f, hb.b.n), 3.0 * 8.0, 1e-12);

  // The same array again appends a second, independent set.
  hb.h.add_json_source_terms(two_constants, "source_terms");
  ASSERT_EQ(hb.h.source_terms.size(), 4u);
  hb.expect_times_B(hb.forcing(), 6.0);
  EXPECT_NEAR(glsum(hb.b.f[0].x(), hb.b.n), 6.0 * 8.0, 1e-12);
}

TEST(SourceTermHandler, NoTermsGiveZeros) {
  for (const char* doc : {R"({})", R"({"source_terms": []})"}) {
    handler_box hb(true);
    hb.h.add_json_source_terms(json_file::parse(doc), "source_terms");
    EXPECT_TRUE(hb.h.source_terms.empty()) << doc;
    for (int c = 0; c < 3; ++c) hb.expect_times_B(hb.forcing(0.0, c), 0.0);
  }
}

TEST(SourceTermHandler, EntriesReadFromCopiesAndWindowsApply) {
  handler_box hb;
  const json_file doc = json_file::parse(R"({"case": {"source_terms": [
      {"type": "constant", "values": [1.0]},
      {"type": "constant", "values": [2.0], "start_time": 5.0}]}})");
  const json_file before = doc;
  hb.h.add_json_source_terms(doc, "case.source_terms");
  EXPECT_EQ(doc, before);  // defaults went into the entries' copies
  EXPECT_EQ(hb.h.source_terms[0].source_term->end_time, 1.7976931348623157e+308);
  EXPECT_EQ(hb.h.source_terms[1].source_term->start_time, 5.0);
  hb.expect_times_B(hb.forcing(4.999), 1.0);
  hb.expect_times_B(hb.forcing(5.0), 3.0);
}

TEST(SourceTermHandler, AddedTermIsAnIndependentCopy) {
  handler_box hb;
  {
    const_source_term_t mine;
    mine.init_from_components(hb.b.rhs1, {5.0}, hb.b.coef, 0.0, 10.0);
    hb.h.add_source_term(mine);
    mine.values[0] = 7.0;
    mine.end_time = -1.0;
    hb.expect_times_B(hb.forcing(), 5.0);
    mine.free();
  }
  // The caller's term is gone; the copy still holds its own values and fields.
  auto* copy = dynamic_cast<const_source_term_t*>(hb.h.source_terms[0].source_term.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->values, std::vector<double>{5.0});
  EXPECT_EQ(copy->fields.get_by_index(0), &hb.b.f[0]);
  EXPECT_EQ(copy->end_time, 10.0);
  hb.expect_times_B(hb.forcing(), 5.0);
  // Terms of the case follow the added one.
  hb.h.add_json_source_terms(two_constants, "source_terms");
  hb.expect_times_B(hb.forcing(), 8.0);
}

TEST(SourceTermHandler, FreeEmptiesAndAllowsANewInit) {
  handler_box hb;
  hb.h.add_json_source_terms(two_constants, "source_terms");
  hb.h.free();
  EXPECT_TRUE(hb.h.source_terms.empty());
  EXPECT_EQ(hb.h.fields.size(), 0);
  EXPECT_EQ(hb.h.coef, nullptr);
  EXPECT_EQ(hb.h.user, nullptr);
  EXPECT_TRUE(hb.h.variable_name.empty());
  hb.h.free();
  hb.h.init(hb.b.rhs1, hb.b.coef, hb.user, "t");
  hb.expect_times_B(hb.forcing(), 0.0);
}

namespace {
std::string hook_name;
void two_everywhere(std::string_view name, field_list_t& rhs, const time_state_t&) {
  hook_name = std::string(name);
  for (int32_t i = 0; i < rhs.size(); ++i) *rhs.get_by_index(i) = 2.0;
}
}  // namespace

// Every handler's "user" entry is the user's hook under the equation's name, in its window;
// a slot that holds a term already is not overwritten.
TEST(SourceTermHandler, UserEntryCallsTheHookUnderTheEquationsName) {
  handler_box hb;
  hb.user.source_term = &two_everywhere;
  hb.h.add_json_source_terms(
      json_file::parse(R"({"source_terms": [{"type": "user", "start_time": 1.0}]})"),
      "source_terms");
  hb.expect_times_B(hb.forcing(0.5), 0.0);
  hook_name.clear();
  hb.expect_times_B(hb.forcing(1.0), 2.0);
  EXPECT_EQ(hook_name, "s");
  EXPECT_FATAL(hb.h.init_user_source(hb.h.source_terms[0].source_term, hb.h.fields, hb.b.coef,
                                     hb.user, "s"),
               "The source term slot of a user term is already allocated");
}
