/*
 * Checks how settings are read from a case document when a value may be written out or given as
 * the name of a registered constant. The fixture fills the global constant registry, the getters
 * read small parsed documents against it, and tables of refused inputs pair a call with the exact
 * message it must stop with. One test lets the case set-up fill the registry itself. The later
 * tests cover the checks on lists and names, which take the document and key for their message and
 * often the values already read.
 */
#include "common/json_utils_lookup.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdio>

#include "case.hpp"
#include "support/vmsh_box.hpp"
#include "math/vector.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"

using namespace vork;

namespace {

// Parsing keeps the kind of number as written: 2 is an integer and 1.5 a real. The getters tested
// here tell the two apart, so the spelling of a number in these texts matters.
json_file doc(const char* text) { return json_file::parse(text); }

// Works in two steps: the entry is registered with its length and name, then looked up by that
// name and given its values. The lookup needs the registration before it.
void add_vector(const char* name, std::vector<double> values) {
  vork_const_registry.add_vector(static_cast<int32_t>(values.size()), name);
  vork_const_registry.get_vector_by_name(name) = std::span<const double>(values);
}

// The constant registry of a small case: integers "3" (7) and "n" (4), reals "dt" (0.25) and
// "third" (1/3), vectors "v" (1, 2, 3), "w" (1, 2.5), "neg" (-2, -0.0) and "huge" (3e9).
struct ConstLookup : ::testing::Test {
  // The registry is one global object shared by the tests, so it is set up before each test of the
  // fixture and freed after it; a constant added inside a test does not reach the next one.
  void SetUp() override {
    vork_const_registry.init();
    vork_const_registry.add_integer_scalar(7, "3");
    vork_const_registry.add_integer_scalar(4, "n");
    vork_const_registry.add_real_scalar(0.25, "dt");
    // One third has no exact binary form, so its double and float values differ. That makes the
    // narrowing in the single precision getter visible.
    vork_const_registry.add_real_scalar(1.0 / 3.0, "third");
    add_vector("v", {1.0, 2.0, 3.0});
    add_vector("w", {1.0, 2.5});
    // The negative zero is a whole number, and as an integer it must come out as plain 0.
    add_vector("neg", {-2.0, -0.0});
    // 3e9 is a whole number too, but lies above 2147483647, the largest 4-byte integer. It
    // separates the range check from the check for fractions.
    add_vector("huge", {3e9});
  }
  // Runs even after a failed assertion, so the next test can call init on a freed registry.
  void TearDown() override { vork_const_registry.free(); }
};

// The keys sit at the top level, so the messages show them bare, without a section in front. The
// string values name constants of the fixture, except "nope", which names none; "sdt" and "sdtv"
// both hold "dt", one to be read as a scalar and one as an array.
const char* settings = R"({
  "i": 5, "s3": "3", "sn": "n", "d": 1.5, "sdt": "dt", "third": "third", "two": 2,
  "b": true, "o": {"x": 1}, "nul": null, "missing_const": "nope",
  "ia": [1, 2], "ra": [0.5, 1.5], "mixed": [1, 2.5], "empty": [],
  "sv": "v", "sw": "w", "sneg": "neg", "shuge": "huge", "sdtv": "dt"
})";

// A call with the message it must stop with.
struct stop_row {
  // Shown through SCOPED_TRACE, so a failure tells which row of the table it came from.
  const char* what;
  // The calls capture the test's locals by reference and run later, in the loop, so the document
  // and the targets must outlive the table.
  std::function<void()> call;
  const char* message;
};

}  // namespace

// Each target is reused, and each value expected of it differs from the one before (i goes 5, 7,
// 4), so a getter that left its target untouched would fail here.
TEST_F(ConstLookup, ScalarsLiteralOrNamed) {
  const json_file j = doc(settings);
  int32_t i = 0;
  double d = 0.0;
  float f = 0.0f;
  json_get_or_lookup_integer(j, "i", i);
  EXPECT_EQ(i, 5);
  // A string holding 3 names the constant 3; it is not the number 3.
  json_get_or_lookup_integer(j, "s3", i);
  EXPECT_EQ(i, 7);
  json_get_or_lookup_integer(j, "sn", i);
  EXPECT_EQ(i, 4);
  json_get_or_lookup_double(j, "d", d);
  EXPECT_EQ(d, 1.5);
  json_get_or_lookup_double(j, "sdt", d);
  EXPECT_EQ(d, 0.25);
  json_get_or_lookup_real(j, "third", f);
  // The constant is stored as a double; the expected value is that double narrowed once, not a
  // third computed in single precision.
  EXPECT_EQ(f, static_cast<float>(1.0 / 3.0));
  json_get_or_lookup_real(j, "d", f);
  EXPECT_EQ(f, 1.5f);
}

// Kinds are matched strictly: an integer is not widened to a real, a real is not cut to an
// integer, and null counts as a value of the wrong kind rather than as an absent key. A name is
// looked up among the constants of the wanted kind, so "dt" exists as a real and is still unknown
// as an integer.
TEST_F(ConstLookup, ScalarStops) {
  const json_file j = doc(settings);
  int32_t i = 0;
  double d = 0.0;
  float f = 0.0f;
  const std::vector<stop_row> rows = {
      {"double as integer 2", [&] { json_get_or_lookup_double(j, "two", d); },
       "Parameter two is neither a real nor a string."},
      {"real from integer 2", [&] { json_get_or_lookup_real(j, "two", f); },
       "Parameter two is neither a real nor a string."},
      {"integer from real", [&] { json_get_or_lookup_integer(j, "d", i); },
       "Parameter d is neither an integer nor a string."},
      {"logical", [&] { json_get_or_lookup_integer(j, "b", i); },
       "Parameter b is neither an integer nor a string."},
      {"null", [&] { json_get_or_lookup_double(j, "nul", d); },
       "Parameter nul is neither a real nor a string."},
      {"object", [&] { json_get_or_lookup_double(j, "o", d); },
       "Parameter o is neither a real nor a string."},
      {"absent", [&] { json_get_or_lookup_double(j, "x.y", d); },
       "Parameter x.y missing from the case file"},
      // A string is always a constant's name: the stop says what the key must hold instead.
      {"unknown name", [&] { json_get_or_lookup_double(j, "missing_const", d); },
       "Scalar nope could not be found in the registry: missing_const holds the string "
       "\"nope\", which names no real constant of case.constants; write a real or the name of "
       "one"},
      // The name of a real constant is not an integer constant.
      {"integer naming a real", [&] { json_get_or_lookup_integer(j, "sdt", i); },
       "Integer scalar dt could not be found in the registry: sdt holds the string \"dt\", "
       "which names no integer constant of case.constants; write an integer or the name of "
       "one"},
      {"double naming a vector", [&] { json_get_or_lookup_double(j, "sv", d); },
       "Scalar v could not be found in the registry: sv holds the string \"v\", which names no "
       "real constant of case.constants; write a real or the name of one"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_FATAL(r.call(), r.message);
  }
}

TEST_F(ConstLookup, DefaultsWrittenOnlyWhenAbsent) {
  // With false the getters may fall back on their defaults; the guard made with true further down
  // turns that off for the rest of the test.
  test::no_defaults_guard nd(false);
  json_file j = doc(settings);
  // A full copy, since the getters with defaults take the document to write into it; comparing the
  // two shows any key added or changed.
  const json_file before = j;
  int32_t i = 0;
  double d = 0.0;
  float f = 0.0f;
  json_get_or_lookup_or_default_integer(j, "sn", i, 9);
  EXPECT_EQ(i, 4);
  json_get_or_lookup_or_default_double(j, "sdt", d, 9.0);
  EXPECT_EQ(d, 0.25);
  json_get_or_lookup_or_default_real(j, "d", f, 9.0f);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(j, before);  // a constant's name or a literal writes nothing

  // The document has no "a" yet. The first default creates the object and the next two join it, so
  // the comparison below expects one object with three keys.
  json_get_or_lookup_or_default_integer(j, "a.i", i, 9);
  json_get_or_lookup_or_default_double(j, "a.d", d, 0.5);
  json_get_or_lookup_or_default_real(j, "a.f", f, 0.25f);
  EXPECT_EQ(i, 9);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(j["a"], doc(R"({"i": 9, "d": 0.5, "f": 0.25})"));

  // A key that is present with the wrong kind stops; the default does not stand in for it, even
  // where defaults are allowed.
  EXPECT_FATAL(json_get_or_lookup_or_default_double(j, "two", d, 1.0),
               "Parameter two is neither a real nor a string.");
  EXPECT_FATAL(json_get_or_lookup_or_default_integer(j, "o", i, 1),
               "Parameter o is neither an integer nor a string.");
  EXPECT_FATAL(json_get_or_lookup_or_default_real(j, "missing_const", f, 1.0f),
               "Scalar nope could not be found in the registry: missing_const holds the string "
               "\"nope\", which names no real constant of case.constants; write a real or the "
               "name of one");
  // From here on an absent key stops although a default is passed. This guard is destroyed before
  // the first one, as locals end in reverse order.
  test::no_defaults_guard strict(true);
  // The path runs through "b", which holds true and can have no key "d". The message names the
  // value in the way instead of calling b.d missing.
  EXPECT_FATAL(json_get_or_lookup_or_default_double(j, "b.d", d, 1.0),
               "Parameter b is true, but must be an object: b.d is read from it");
  EXPECT_FATAL(json_get_or_lookup_or_default_double(j, "dd", d, 1.0),
               "Parameter dd missing from the case file");
  json_get_or_lookup_or_default_double(j, "sdt", d, 1.0);  // a name needs no default
  EXPECT_EQ(d, 0.25);
}

TEST_F(ConstLookup, Arrays) {
  const json_file j = doc(settings);
  // Starts longer than any list read into it, and with values none of them holds. Getting exactly
  // {1, 2} back shows that the getter shrinks its target as well as filling it.
  std::vector<int32_t> ia = {9, 9, 9, 9, 9};
  std::vector<double> da = {9.0};
  std::vector<float> fa = {9.0f};
  json_get_or_lookup_integer_array(j, "ia", ia);
  EXPECT_EQ(ia, (std::vector<int32_t>{1, 2}));
  json_get_or_lookup_integer_array(j, "sv", ia);
  EXPECT_EQ(ia, (std::vector<int32_t>{1, 2, 3}));
  // The constant holds reals, -2.0 and -0.0, but both are whole and in range, so an integer array
  // may be read from it.
  json_get_or_lookup_integer_array(j, "sneg", ia);
  EXPECT_EQ(ia, (std::vector<int32_t>{-2, 0}));
  // An empty list is a valid value and clears the three-step leftovers of the earlier reads; it is
  // not treated as absent.
  json_get_or_lookup_integer_array(j, "empty", ia);
  EXPECT_TRUE(ia.empty());
  json_get_or_lookup_double_array(j, "ra", da);
  EXPECT_EQ(da, (std::vector<double>{0.5, 1.5}));
  json_get_or_lookup_double_array(j, "sw", da);
  EXPECT_EQ(da, (std::vector<double>{1.0, 2.5}));
  json_get_or_lookup_real_array(j, "ra", fa);
  EXPECT_EQ(fa, (std::vector<float>{0.5f, 1.5f}));
  // The registry keeps these as doubles, so the values are narrowed on the way into the float
  // vector; 1.0 and 2.5 are exact in both.
  json_get_or_lookup_real_array(j, "sw", fa);
  EXPECT_EQ(fa, (std::vector<float>{1.0f, 2.5f}));

  // A vector constant may feed an integer array if all its values are whole and fit 4 bytes: "w"
  // fails on 2.5 and "huge" on its size. Those two messages also print the constant's values,
  // because the document itself shows just the name.
  const std::vector<stop_row> rows = {
      {"not integral", [&] { json_get_or_lookup_integer_array(j, "sw", ia); },
       "json_get_or_lookup_integer_array: Value retrieved from registry entry 'w' is not an "
       "integer array. Parameter sw is \"w\" (= [1.0,2.5]), but must be an array of integers, "
       "or the name of a constant whose values are all integers"},
      {"beyond 4 bytes", [&] { json_get_or_lookup_integer_array(j, "shuge", ia); },
       "json_get_or_lookup_integer_array: Value retrieved from registry entry 'huge' is not an "
       "integer array. Parameter shuge is \"huge\" (= [3000000000.0]), but must be an array of "
       "integers, or the name of a constant whose values are all integers"},
      {"reals as integers", [&] { json_get_or_lookup_integer_array(j, "mixed", ia); },
       "Parameter mixed is neither an integer array nor a string."},
      {"integer scalar as array", [&] { json_get_or_lookup_integer_array(j, "i", ia); },
       "Parameter i is neither an integer array nor a string."},
      {"integers as reals", [&] { json_get_or_lookup_double_array(j, "ia", da); },
       "Parameter ia is neither a real array nor a string."},
      {"object as double array", [&] { json_get_or_lookup_double_array(j, "o", da); },
       "Parameter o is neither a real array nor a string."},
      {"object as real array", [&] { json_get_or_lookup_real_array(j, "o", fa); },
       "Parameter o is neither an array nor a string."},
      {"integers as real array", [&] { json_get_or_lookup_real_array(j, "ia", fa); },
       "Parameter ia is neither a real array nor a string."},
      {"absent", [&] { json_get_or_lookup_double_array(j, "none", da); },
       "Parameter none missing from the case file"},
      {"absent real", [&] { json_get_or_lookup_real_array(j, "none", fa); },
       "Parameter none missing from the case file"},
      {"naming a scalar", [&] { json_get_or_lookup_double_array(j, "sdtv", da); },
       "Vector dt could not be found in the registry: sdtv holds the string \"dt\", which names "
       "no array constant of case.constants; write an array or the name of one"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_FATAL(r.call(), r.message);
  }
}

// The case set-up fills the constant registry from "case.constants" before the time state,
// which may then name them.
TEST_F(ConstLookup, CaseConstantsFeedTheTimeState) {
  // The fixture has filled the registry already. It is emptied here so that the entries counted
  // below come from the case document alone.
  vork_const_registry.free();
  test::no_defaults_guard nd(false);
  case_t c;
  // The set-up reads the mesh and the time state before the fluid scheme; an unknown scheme
  // stops it right after them.
  const std::string mesh = "/tmp/vork_lookup_" + std::to_string(::getpid()) + ".vmsh";
  // A real mesh file is needed, since the set-up must get past reading it to reach the time state.
  test::vmsh_box_write(mesh, 1, 1, 1);
  // The name "t_end" carries trailing blanks here but none where it is used, so the two must match
  // without them. "steps" is named by the polynomial order and "t_end" by the start time, which
  // works only if the constants are registered first.
  c.params = doc(R"({"case": {
    "constants": [{"name": "t_end  ", "value": 2.0}, {"name": "steps", "value": 8},
                  {"name": "origin", "value": [0.5, -1.0, 2.0]}, {"name": "none", "value": []}],
    "numerics": {"polynomial_order": "steps"}, "fluid": {"scheme": "none"},
    "time": {"start_time": "t_end", "end_time": 3.0, "timestep": 0.25}}})");
  // Added after parsing because the path holds the process id, which keeps concurrent runs from
  // sharing a file.
  c.params["case"]["mesh_file"] = mesh;
  // The stop is expected and ends the set-up early; what was registered and read before it stays
  // in place, and the checks below look at that.
  EXPECT_FATAL_TEXT(case_init_common(c),
                    " *** ERROR WHEN SELECTING TYPE ***\n Type none does not exist for fluid "
                    "scheme base (case.fluid.scheme)\n Valid types are:\n     pnpn                \n     "
                    "compressible        \n");
  std::remove(mesh.c_str());
  EXPECT_EQ(vork_const_registry.get_real_scalar_by_name("t_end"), 2.0);
  EXPECT_EQ(vork_const_registry.get_integer_scalar_by_name("steps"), 8);
  const vector_t& o = vork_const_registry.get_vector_by_name("origin");
  ASSERT_EQ(o.size(), 3);
  EXPECT_EQ(std::vector<double>(o.x(), o.x() + 3), (std::vector<double>{0.5, -1.0, 2.0}));
  // An empty array still makes an entry, a vector of length 0, which is why the count below is 4
  // and not 3.
  EXPECT_EQ(vork_const_registry.get_vector_by_name("none").size(), 0);
  EXPECT_EQ(vork_const_registry.n_entries(), 4);
  // The document gives the name "t_end" here, so the 2.0 comes from the registry; the end time and
  // the step are literals.
  EXPECT_EQ(c.time.start_time, 2.0);
  EXPECT_EQ(c.time.end_time, 3.0);
  EXPECT_EQ(c.time.dt, 0.25);

  // Each row replaces the whole constants list. The rows cover values of a kind that cannot be a
  // constant, a missing name or value, and one name used twice, where "re " and "re" count as the
  // same name.
  const struct {
    const char* constants;
    const char* message;
  } rows[] = {
      {R"([{"name": "s", "value": "text"}])",
       "case_init_common: Unsupported constant type in case.constants for entry s. "
       "Parameter case.constants[0].value is \"text\""
       ", but must be an integer, a real number or an array of reals"},
      {R"([{"name": "flag  ", "value": true}])",
       "case_init_common: Unsupported constant type in case.constants for entry flag. "
       "Parameter case.constants[0].value is true"
       ", but must be an integer, a real number or an array of reals"},
      {R"([{"name": "o", "value": {"x": 1.0}}])",
       "case_init_common: Unsupported constant type in case.constants for entry o. "
       "Parameter case.constants[0].value is {\"x\":1.0}"
       ", but must be an integer, a real number or an array of reals"},
      {R"([{"name": "z"}])",
       "case_init_common: Unsupported constant type in case.constants for entry z. "
       "Parameter case.constants[0].value missing from the case file"},
      {R"([{"value": 1.0}])",
       "Parameter name missing from the case file: case.constants[0].name is missing"},
      {R"([{"name": "a", "value": [1, 2]}])", "Parameter value is not a real array"},
      {R"([{"name": "a", "value": 1.0}, {"name": "a", "value": 2.0}])",
       "Scalar with name a is already registered"},
      // One name of two kinds: either would be taken, by the kind a key asks for.
      {R"([{"name": "re", "value": 1.0}, {"name": "re ", "value": 2}])",
       "Constant re is given twice. Parameter case.constants[1].name is \"re \", but must be "
       "unique in case.constants, whatever the kinds of the values"},
      {R"([{"name": "p", "value": 2}, {"name": "p", "value": 2.0}])",
       "Constant p is given twice. Parameter case.constants[1].name is \"p\", but must be "
       "unique in case.constants, whatever the kinds of the values"},
      {R"([{"name": "x", "value": 1.0}, {"name": "x", "value": [1.0]}])",
       "Constant x is given twice. Parameter case.constants[1].name is \"x\", but must be "
       "unique in case.constants, whatever the kinds of the values"},
      {R"([{"name": "x", "value": [1.0]}, {"name": "x", "value": 3}])",
       "Constant x is given twice. Parameter case.constants[1].name is \"x\", but must be "
       "unique in case.constants, whatever the kinds of the values"},
      {R"({"name": "a", "value": 1.0})", "Parameter case.constants is not an array"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.constants);
    // A set-up that stops part way can leave constants behind. Names such as "a" and "x" return in
    // later rows and would then be refused as repeats instead of for the row's own reason.
    vork_const_registry.free();
    case_t bad;
    // There is no mesh_file in this document; the expected messages show that bad constants are
    // refused before that is noticed.
    bad.params = doc(R"({"case": {"time": {"end_time": 1.0, "timestep": 0.1}}})");
    bad.params["case"]["constants"] = json_file::parse(r.constants);
    EXPECT_FATAL(case_init_common(bad), r.message);
  }
}

// A list of objects is a list, and every element an object: another kind (null, an object, a
// text, a number) stops naming the key and what it holds, never as a library exception.
TEST(ObjectLists, EveryKindButAListOfObjectsStops) {
  // The rows go from accepted lists, including the empty one and an empty object as element, to a
  // wrong kind for the whole value and then a wrong element. For an element the message gives its
  // index, counted from 0.
  const struct {
    const char* value;
    const char* message;  // empty: the list is taken
  } rows[] = {
      {"[]", ""},
      {R"([{"type": "a"}, {}])", ""},
      {"null", "Parameter case.terms is null, but must be a list of terms"},
      {"{}", "Parameter case.terms is {}, but must be a list of terms"},
      {R"("abc")", "Parameter case.terms is \"abc\", but must be a list of terms"},
      {"1", "Parameter case.terms is 1, but must be a list of terms"},
      {"true", "Parameter case.terms is true, but must be a list of terms"},
      {R"([{}, [1]])", "Parameter case.terms[1] is [1], but must be an object: a term"},
      {R"([null])", "Parameter case.terms[0] is null, but must be an object: a term"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    json_file d = doc(R"({"case": {}})");
    d["case"]["terms"] = json_file::parse(r.value);
    if (*r.message == '\0') {
      // Both sides are pointers, so this asks for the very list inside the document, not for an
      // equal copy.
      EXPECT_EQ(json_find_object_list(d, "case.terms", "terms", "a term"),
                json_find(d, "case.terms"));
    } else {
      EXPECT_FATAL(json_find_object_list(d, "case.terms", "terms", "a term"), r.message);
    }
  }
  // An absent key is no error and gives a null pointer, unlike a key that is present and holds
  // null, which stops above. Callers have to test the result before using it.
  json_file d = doc(R"({"case": {}})");
  EXPECT_EQ(json_find_object_list(d, "case.terms", "terms", "a term"), nullptr);
}

// Arrays whose values must not decrease (the Brinkman limits, a body's step times), read from
// an entry of a case document: equal neighbours pass, a decrease stops naming the entry's key.
TEST_F(ConstLookup, OrderedArraysOfListEntries) {
  // Joins the fixture's constants, so that the order rule is also tried on values reached through
  // a name.
  add_vector("down", {2.0, 1.0});
  const char* const limits = ", but must be finite numbers, 0 or more, the first at most the "
                             "second (the permeability in the fluid, in the solid)";
  // Equal limits pass, since the rule is "at most". A negative first value is refused even though
  // the pair rises, as in [-1.0, 0.0], and a single value passes because the count is not checked
  // here.
  const struct {
    const char* value;
    std::string message;  // empty: taken
  } rows[] = {
      {"[0.0, 0.0]", ""},
      {"[0.0, 1e10]", ""},
      {"[1.0, 0.0]", "Parameter case.fluid.source_terms[0].limits is [1.0,0.0]" +
                         std::string(limits)},
      {"[-1.0, 0.0]", "Parameter case.fluid.source_terms[0].limits is [-1.0,0.0]" +
                          std::string(limits)},
      {R"("down")", "Parameter case.fluid.source_terms[0].limits is \"down\" (= [2.0,1.0])" +
                        std::string(limits)},
      // The count is the term's own check.
      {"[5.0]", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    json_file d = doc(R"({"case": {"fluid": {"source_terms": [{"type": "brinkman"}]}}})");
    d["case"]["fluid"]["source_terms"][0]["limits"] = json_file::parse(r.value);
    // Comes after the document is complete and before the entry is taken out of it. The entry is
    // then read with the short key "limits", yet the message must give the full path from the top
    // of the document.
    json_track_reads(d);
    json_file entry;
    json_extract_item_from_array(*json_find(d, "case.fluid.source_terms"), 0, entry);
    std::vector<double> v;
    if (r.message.empty())
      json_get_or_lookup_double_array(entry, "limits", v);
    else
      EXPECT_FATAL(json_get_or_lookup_double_array(entry, "limits", v), r.message);
  }
  // The first list has equal neighbours and is allowed. The second drops from 0.5 to 0.25 at its
  // third value and is refused.
  const char* const times[] = {"[0.0, 0.0, 0.5, 0.5]", "[0.0, 0.5, 0.25, 1.0]"};
  for (const char* t : times) {
    json_file d = doc(R"({"case": {"fluid": {"ale": {"bodies": [{"rotation": {}}]}}}})");
    d["case"]["fluid"]["ale"]["bodies"][0]["rotation"]["step_control_times"] =
        json_file::parse(t);
    json_track_reads(d);
    json_file body;
    json_extract_item_from_array(*json_find(d, "case.fluid.ale.bodies"), 0, body);
    std::vector<double> v;
    // Compares addresses, not text: t is a copy of the pointer in the table, so this picks out the
    // first list.
    if (t == times[0])
      json_get_double_array(body, "rotation.step_control_times", v);
    else
      EXPECT_FATAL(json_get_double_array(body, "rotation.step_control_times", v),
                   "Parameter case.fluid.ale.bodies[0].rotation.step_control_times is "
                   "[0.0,0.5,0.25,1.0], but must be 4 times, each at least the one before "
                   "(turn from t0 to t1, hold until t2, turn back until t3)");
  }
}

// A list of field names holds one or more names, each a non-blank string: the string getter
// would turn 1 into the name "1" and leave an empty string's element unset.
TEST(FieldNameLists, OnlyNonBlankNames) {
  // One rule text serves all refusals: an empty list, an element that is not a string and a blank
  // name get the same message, with the offending list in front.
  const char* const rule = ", but must be a list of one or more field names";
  const struct {
    const char* value;
    bool taken;
  } rows[] = {
      {R"(["u", "v"])", true}, {"[]", false},          {"[1]", false},
      {R"([""])", false},      {R"(["u", " "])", false}, {"[null]", false},
      {R"([["u"]])", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    json_file d = doc("{}");
    d["fields"] = json_file::parse(r.value);
    std::vector<std::string> names;
    if (r.taken) {
      json_get_field_names(d, "fields", names);
      EXPECT_EQ(names, (std::vector<std::string>{"u", "v"}));
    } else {
      EXPECT_FATAL(json_get_field_names(d, "fields", names),
                   "Parameter fields is " + d["fields"].dump() + rule);
    }
  }
}

// A list a component sums or writes per entry holds each entry once: a zone or a field listed
// twice would be counted or written twice.
TEST(FieldNameLists, EachEntryOnce) {
  // "u " and "u" count as one name, because trailing blanks make no difference; the message shows
  // the list as written but names the repeat without its blank.
  json_file d = doc(R"({"fields": ["u", "v", "u "], "zones": [3, 4, 4], "once": [3, 4]})");
  std::vector<std::string> names;
  EXPECT_FATAL(json_get_field_names(d, "fields", names),
               R"(Parameter fields is ["u","v","u "], but must be a list of one or more field )"
               R"(names, each listed once (u is listed twice))");
  std::vector<int32_t> zones;
  // The plain integer getter accepts repeats, so whoever needs distinct entries has to make the
  // check below as a separate call after it.
  json_get_integer_array(d, "zones", zones);
  EXPECT_FATAL(json_check_no_repeats(d, "zones", zones, "labeled zones"),
               "Parameter zones is [3,4,4], but must be labeled zones, each listed once (4 is "
               "listed twice)");
  json_get_integer_array(d, "once", zones);
  EXPECT_NO_THROW(json_check_no_repeats(d, "once", zones, "labeled zones"));
  // A caller's longer vector keeps its elements beyond the list's: they are no entries.
  d["fields"] = json_file::parse(R"(["u", "v"])");
  // The vector holds four names and the list two. The first two are overwritten and the old "u"
  // and "v" stay behind them, which must not count as repeats of the names just read.
  names = {"a", "b", "u", "v"};
  json_get_field_names(d, "fields", names);
  EXPECT_EQ(names, (std::vector<std::string>{"u", "v", "u", "v"}));
}

// A zone list holds each zone once: the conditions' refusal, for any list of zones.
TEST(ZoneLists, EachZoneOnce) {
  json_file d = doc(R"({"walls": [1, 1, 2], "by_name": "v", "once": [3, 1, 2]})");
  // The check works on values already read; the document and the key serve to word the message.
  std::vector<int32_t> zones;
  json_get_integer_array(d, "walls", zones);
  EXPECT_FATAL(json_check_zones_once(d, "walls", zones),
               "Parameter walls is [1,1,2], but must be each zone once: zone 1 is listed twice");
  // A constant's name is shown with its values.
  EXPECT_FATAL(json_check_zones_once(d, "by_name", {4, 5, 4}),
               R"(Parameter by_name is "v" (= [4,5,4]), but must be each zone once: zone 4 )"
               "is listed twice");
  json_get_integer_array(d, "once", zones);
  EXPECT_NO_THROW(json_check_zones_once(d, "once", zones));
  // A key that is not in the document is fine here as long as there are no zones to check.
  EXPECT_NO_THROW(json_check_zones_once(d, "none", {}));
}

// The fields one part makes for itself take names of their own, none blank; trailing blanks
// are no difference.
TEST(OwnFieldNames, DistinctAndNotBlank) {
  // The tail shared by the clash messages; what follows it tells whether another key or the part
  // itself has taken the name.
  const std::string own = ", but must be a name no other field of its part has: ";
  const struct {
    const char* settings;
    std::string message;  // "" : taken
  } rows[] = {
      {R"({"nut_field": "nut", "a_field": "a", "b_field": "b"})", ""},
      {R"({"nut_field": "nut", "a_field": "nut", "b_field": "b"})",
       R"(Parameter a_field is "nut")" + own + R"("nut" is given in nut_field already)"},
      {R"({"nut_field": "nut", "a_field": "a", "b_field": "a "})",
       R"(Parameter b_field is "a ")" + own + R"("a" is given in a_field already)"},
      {R"({"nut_field": "delta", "a_field": "a", "b_field": "b"})",
       R"(Parameter nut_field is "delta")" + own + R"(the part always makes a field "delta")"},
      {R"({"nut_field": "nut", "a_field": "  ", "b_field": "a"})",
       R"(Parameter a_field is "  ", but must be a field name, not blank)"},
      {R"({"nut_field": "", "a_field": "", "b_field": "b"})",
       R"(Parameter nut_field is "", but must be a field name, not blank)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.settings);
    const json_file d = doc(r.settings);
    // Hands over the text exactly as written, trailing blanks included, so ignoring them is left
    // to the check under test.
    const auto name = [&](const char* key) { return d[key].get<std::string>(); };
    const std::string nut = name("nut_field"), a = name("a_field"), b = name("b_field");
    const auto check = [&] {
      // Pairs of key and name, in order. The empty key marks a name the part makes in any case. On
      // a clash the later pair is the one refused: for "nut" given twice, a_field is named and
      // nut_field is told as the earlier holder.
      json_check_own_fields(d, {{"", "delta"}, {"nut_field", nut}, {"a_field", a},
                                {"b_field", b}});
    };
    if (r.message.empty())
      EXPECT_NO_THROW(check());
    else
      EXPECT_FATAL(check(), r.message);
  }
}

// A name may take 80 characters less the most any registry name made of it adds; the refusal
// names the key, the limit and the longest made name. The name alone takes 80.
TEST(RegistryNames, TheLongestMadeNameDecides) {
  // The lengths sit on both sides of the limits. "_mu_tot" adds 7 characters and leaves 80 - 7 =
  // 73, so 73 passes and 74 stops; "_lambda_tot" adds 11 and leaves 69, so 69 passes and 70 stops.
  const std::string n73(73, 'f'), n74(74, 'f'), n69(69, 's'), n70(70, 's'), n81(81, 'k');
  const struct {
    std::string name;
    std::vector<std::string> made;  // "@" stands for the name
    std::size_t limit;
    const char* longest;
    std::string message;  // "" : taken
  } rows[] = {
      {n73, {"@_mu", "@_rho", "@_mu_tot"}, 73, "<name>_mu_tot", ""},
      {n74, {"@_mu", "@_mu_tot", "@_rho"}, 73, "<name>_mu_tot",
       "Parameter name is \"" + n74 + "\", but must be a name of at most 73 characters: its "
       "field <name>_mu_tot is a registry name, which holds 80"},
      {n69, {"@", "@_lambda", "@_lambda_tot", "@_cp"}, 69, "<name>_lambda_tot", ""},
      {n70 + "  ", {"@_lambda_tot"}, 69, "<name>_lambda_tot",
       "Parameter name is \"" + n70 + "  \", but must be a name of at most 69 characters: its "
       "field <name>_lambda_tot is a registry name, which holds 80"},
      // Led by what the part adds, or after another name.
      {"body", {"phi_@"}, 76, "phi_<name>", ""},
      {"mean", {"mean/mean_u"}, 73, "<name>/mean_u", ""},
      {"st1", {"st1/mean_u", "st1/mean_pdudx"}, 69, "<name>/mean_pdudx", ""},
      {std::string(80, 'k'), {}, 80, "<name>", ""},
      {n81, {}, 80, "<name>",
       "Parameter name is \"" + n81 + "\", but must be a name of at most 80 characters: it is "
       "a registry name, which holds 80"},
      {n81, {"@"}, 80, "<name>",
       "Parameter name is \"" + n81 + "\", but must be a name of at most 80 characters: it is "
       "a registry name, which holds 80"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.longest);
    std::vector<std::string> made;
    // Made names are built from the name without trailing blanks, so those blanks do not use up
    // room: 70 letters and two blanks count as 70.
    const std::string bare(trim_trailing(r.name));
    for (std::string m : r.made) {
      // Rows without the sign already spell out the made name. In "mean/mean_u" the name occurs
      // twice and the leading one stands for it, so 11 - 4 = 7 characters are added and 73 remain.
      if (const std::size_t at = m.find('@'); at != std::string::npos) m.replace(at, 1, bare);
      made.push_back(m);
    }
    // The limit and the longest made name are checked on their own first, so they are covered in
    // the rows that pass as well, where no message shows them.
    const registry_name_room_t room = registry_name_room(r.name, made);
    EXPECT_EQ(room.limit, r.limit);
    EXPECT_EQ(room.longest, r.longest);
    json_file d;
    d["name"] = r.name;
    if (r.message.empty())
      EXPECT_NO_THROW(json_check_registry_name(d, "name", r.name, made));
    else
      EXPECT_FATAL(json_check_registry_name(d, "name", r.name, made), r.message);
  }
  // A list names the entry past the length.
  json_file d;
  // The message counts entries from 0, so the name of 81 characters in second place is entry 1.
  d["fields"] = json_file::array({"u", n81});
  const std::vector<std::string> fields = {"u", n81};
  EXPECT_FATAL(json_check_registry_names(d, "fields", fields),
               "Parameter fields is [\"u\",\"" + n81 + "\"], but must be names of at most 80 "
               "characters, which a registry name holds (entry 1 has 81)");
  EXPECT_NO_THROW(json_check_registry_names(d, "fields", std::vector<std::string>{"u", "v"}));
}

// What the JSON library throws during a set-up is a stop naming the library's words.
TEST(CaseSetupGuard, LibraryExceptionsBecomeStops) {
  // The JSON library throws its own exception for a value of the wrong kind. The guard must turn
  // it into a stop that keeps the library's text after an introduction.
  EXPECT_FATAL(case_setup_guarded([] {
                 json_file d = doc(R"({"a": "text"})");
                 (void)d["a"].get<int>();
               }),
               "The case set-up could not read a value of the case file: "
               "[json.exception.type_error.302] type must be number, but is string");
  // Set from inside the callable, to show that the guard really runs it and returns normally when
  // nothing goes wrong.
  bool ran = false;
  case_setup_guarded([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  // A stop of the set-up's own passes as it is.
  EXPECT_FATAL(case_setup_guarded([] { vork_error("own words"); }), "own words");
}
