#include "common/json_utils.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/fatal.hpp"
#include "support/json_utils.hpp"

using namespace vork;

namespace {

json_file doc(const char* text) { return json_file::parse(text); }

// A getter call with the message it must stop with, or "" when it must succeed.
struct stop_row {
  const char* what;
  std::function<void()> call;
  std::string message;
};

void check_rows(const std::vector<stop_row>& rows) {
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.message.empty()) {
      EXPECT_NO_THROW(r.call());
    } else {
      EXPECT_FATAL(r.call(), r.message);
    }
  }
}

const char* kinds_text = R"({
  "case": {"fluid": {"scheme": "pnpn", "rho": 1.5, "order": 7, "dealias": true}},
  "k": 1, "d": 2.0, "s": "text", "b": false, "n": null, "o": {"x": 1}, "a": [1, 2],
  "big": 3000000000, "neg": -2147483648, "small": -2147483649
})";

}  // namespace

TEST(JsonGetters, KindsAreTestedBeforeReading) {
  test::no_defaults_guard nd(false);
  json_file j = doc(kinds_text);
  std::string s;
  bool b = false;
  int32_t i = 0;
  double d = 0;
  float f = 0;
  const std::vector<stop_row> rows = {
      {"string", [&] { json_get_string(j, "case.fluid.scheme", s); }, ""},
      {"missing", [&] { json_get_string(j, "case.fluid.schemes", s); },
       "Parameter case.fluid.schemes missing from the case file"},
      {"path through a string", [&] { json_get_string(j, "s.x", s); },
       "Parameter s is \"text\", but must be an object: s.x is read from it"},
      {"integer as double", [&] { json_get_double(j, "k", d); }, "Parameter k is not a real"},
      {"integer as real", [&] { json_get_real(j, "k", f); }, "Parameter k is not a real"},
      {"integer as double with default", [&] { json_get_or_default_double(j, "k", d, 0.0); },
       "Parameter k present, but is not a real"},
      {"integer as real with default", [&] { json_get_or_default_real(j, "k", f, 0.0f); },
       "Parameter k present, but is not a real"},
      {"real as integer", [&] { json_get_integer(j, "d", i); }, "Parameter d is not an integer"},
      {"real as integer with default", [&] { json_get_or_default_integer(j, "d", i, 0); },
       "Parameter d present, but is not an integer"},
      {"integer as logical", [&] { json_get_logical(j, "k", b); }, "Parameter k is not a logical"},
      {"logical as integer", [&] { json_get_integer(j, "b", i); }, "Parameter b is not an integer"},
      {"integer as string", [&] { json_get_string(j, "k", s); }, "Parameter k is not a string"},
      {"object as string with default", [&] { json_get_or_default_string(j, "o", s, "x"); },
       "Parameter o present, but is not a string"},
      {"array as logical with default", [&] { json_get_or_default_logical(j, "a", b, true); },
       "Parameter a present, but is not a logical"},
      {"null string", [&] { json_get_string(j, "n", s); }, "Parameter n is not a string"},
      {"null logical", [&] { json_get_logical(j, "n", b); }, "Parameter n is not a logical"},
      {"null integer", [&] { json_get_integer(j, "n", i); }, "Parameter n is not an integer"},
      {"null double", [&] { json_get_double(j, "n", d); }, "Parameter n is not a real"},
      {"null real", [&] { json_get_real(j, "n", f); }, "Parameter n is not a real"},
      {"null string, default", [&] { json_get_or_default_string(j, "n", s, ""); },
       "Parameter n present, but is not a string"},
      {"null logical, default", [&] { json_get_or_default_logical(j, "n", b, false); },
       "Parameter n present, but is not a logical"},
      {"null integer, default", [&] { json_get_or_default_integer(j, "n", i, 0); },
       "Parameter n present, but is not an integer"},
      {"null double, default", [&] { json_get_or_default_double(j, "n", d, 0.0); },
       "Parameter n present, but is not a real"},
      {"null real, default", [&] { json_get_or_default_real(j, "n", f, 0.0f); },
       "Parameter n present, but is not a real"},
      // A value out of range says so, tracked document or not.
      {"beyond int32", [&] { json_get_integer(j, "big", i); },
       "Parameter big is not an integer: it holds 3000000000, outside the integer range "
       "-2147483648 to 2147483647"},
      {"below int32", [&] { json_get_integer(j, "small", i); },
       "Parameter small is not an integer: it holds -2147483649, outside the integer range "
       "-2147483648 to 2147483647"},
      {"beyond int32, default", [&] { json_get_or_default_integer(j, "big", i, 0); },
       "Parameter big present, but is not an integer: it holds 3000000000, outside the integer "
       "range -2147483648 to 2147483647"},
      {"int32 minimum", [&] { json_get_integer(j, "neg", i); }, ""},
  };
  check_rows(rows);
  EXPECT_EQ(j, doc(kinds_text));  // nothing written by a getter that stops

  json_get_string(j, "case.fluid.scheme", s);
  EXPECT_EQ(s, "pnpn");
  json_get_integer(j, "case.fluid.order", i);
  EXPECT_EQ(i, 7);
  json_get_logical(j, "case.fluid.dealias", b);
  EXPECT_TRUE(b);
  json_get_double(j, "case.fluid.rho", d);
  EXPECT_EQ(d, 1.5);
  json_get_integer(j, "neg", i);
  EXPECT_EQ(i, -2147483647 - 1);
  json_file r = doc(R"({"x": 0.1})");
  json_get_real(r, "x", f);
  EXPECT_EQ(f, 0.1f);
  json_get_double(r, "x", d);
  EXPECT_EQ(d, 0.1);
  // Present values are returned and nothing is written.
  json_get_or_default_integer(j, "case.fluid.order", i, 3);
  EXPECT_EQ(i, 7);
  json_get_or_default_string(j, "case.fluid.scheme", s, "other");
  EXPECT_EQ(s, "pnpn");
  EXPECT_EQ(j, doc(kinds_text));
}

TEST(JsonGetters, MissingKeyIsNamedAsPassed) {
  json_file j = doc(R"({"case": {"fluid": {}}})");
  std::string s;
  EXPECT_FATAL(json_get_string(j, "case.fluid.scheme", s),
               "Parameter case.fluid.scheme missing from the case file");
  json_file sub;
  EXPECT_FATAL(json_get_subdict(j, "case.scalar   ", sub),
               "Parameter case.scalar missing from the case file");
  EXPECT_FATAL_TEXT(json_get_subdict(j, "case.scalar   ", sub),
                    " *** ERROR: Parameter case.scalar missing from the case file ***\n");
}

// In a tracked case document (and every copy of its objects) a stop names the key's path and
// what it holds, and a missing key beside an unread one of its object names that one too.
TEST(JsonGetters, TrackedDocumentsNameThePathAndTheValue) {
  test::no_defaults_guard nd(false);
  json_file d = doc(R"({"case": {"mesh_file": 1, "time": {"end_tme": 1.0, "start_time": 0,
                        "big": 2147483648}, "list": [{"amount": "x"}],
                        "bcs": [{"type": "wall", "zones": [1]}],
                        "flow": {"Reynolds": 40, "rho": 1.0}}})");
  json_track_reads(d);
  json_file time;
  json_get_subdict(d, "case.time", time);
  json_file fluid;
  json_get_subdict(d, "case.flow", fluid);
  json_file item;
  json_extract_item_from_name(d, "case.list", 0, item);
  json_file bc;
  json_extract_item_from_name(d, "case.bcs", 0, bc);
  std::vector<int32_t> zones;
  std::string s;
  double x = 0.0;
  int32_t i = 0;
  const std::vector<stop_row> rows = {
      {"missing beside a near unread key", [&] { json_get_double(time, "end_time", x); },
       "Parameter end_time missing from the case file: case.time.end_time is missing; "
       "case.time.end_tme is not read: did you mean end_time?"},
      // The unread key is the missing name's leading word: the stop names it as the warning
      // after set-up would.
      {"missing beside an unread leading word",
       [&] { json_get_integer_array(bc, "zone_indices", zones); },
       "Parameter zone_indices missing from the case file: case.bcs[0].zone_indices is "
       "missing; case.bcs[0].zones is not read: did you mean zone_indices?"},
      // The unread key is near another name looked up there in vain, an alternative to the
      // missing one: the stop names both.
      {"missing beside an unread key near an alternative",
       [&] {
         EXPECT_EQ(json_find(fluid, "Re"), nullptr);
         json_get_double(fluid, "mu", x);
       },
       "Parameter mu missing from the case file: case.flow.mu is missing; case.flow.Reynolds "
       "is not read: did you mean Re?"},
      // (Not case.time: its end_tme is near end_time, looked up there in vain above.)
      {"missing with no near key", [&] { json_get_double(item, "timestep", x); },
       "Parameter timestep missing from the case file: case.list[0].timestep is missing"},
      {"missing, the path as passed", [&] { json_get_string(d, "case.output_dir", s); },
       "Parameter case.output_dir missing from the case file"},
      {"missing sub-object", [&] { json_get_subdict(d, "case.fluid", item); },
       "Parameter case.fluid missing from the case file"},
      {"wrong kind in a copy", [&] { json_get_double(time, "start_time", x); },
       "Parameter start_time is not a real: case.time.start_time holds 0"},
      {"wrong kind, with a default",
       [&] { json_get_or_default_double(time, "start_time", x, 0.0); },
       "Parameter start_time present, but is not a real: case.time.start_time holds 0"},
      {"wrong kind at the root", [&] { json_get_string(d, "case.mesh_file", s); },
       "Parameter case.mesh_file is not a string: it holds 1"},
      {"out of range in a copy", [&] { json_get_integer(time, "big", i); },
       "Parameter big is not an integer: case.time.big holds 2147483648, outside the integer "
       "range -2147483648 to 2147483647"},
      {"list element", [&] { json_get_integer(item, "amount", i); },
       "Parameter amount is not an integer: case.list[0].amount holds \"x\""},
  };
  check_rows(rows);
  EXPECT_EQ(json_key_path(time, "end_time"), "case.time.end_time");
  EXPECT_EQ(json_key_path(doc(R"({"a": 1})"), "a"), "a");  // untracked: as passed
}

TEST(JsonGetters, Arrays) {
  json_file j = doc(R"({"k": 1, "a4": [1, 2, 3, 4], "mixed": [1, 2.0], "reals": [0.5, 1e3],
                        "flags": [true, false], "badflags": [true, 1], "o": {}})");
  std::vector<bool> lv;
  std::vector<int32_t> iv(7, 9);
  std::vector<double> dv;
  std::vector<float> fv;
  std::vector<std::string> sv;
  const std::vector<stop_row> rows = {
      {"logical on integer", [&] { json_get_logical_array(j, "k", lv); },
       "Parameter k is not a array"},
      {"logical on object, sized", [&] { json_get_logical_array(j, "o", lv, 2); },
       "Parameter o is not a array"},
      {"integer on integer", [&] { json_get_integer_array(j, "k", iv); },
       "Parameter k is not an array"},
      {"double on integer", [&] { json_get_double_array(j, "k", dv); },
       "Parameter k is not an array"},
      {"real on integer", [&] { json_get_real_array(j, "k", fv); }, "Parameter k is not an array"},
      {"string on integer", [&] { json_get_string_array(j, "k", sv); },
       "Parameter k is not an array"},
      {"missing", [&] { json_get_double_array(j, "x.y", dv, 3); },
       "Parameter x.y missing from the case file"},
      {"missing logical", [&] { json_get_logical_array(j, "x", lv); },
       "Parameter x missing from the case file"},
      {"size 3 of 4", [&] { json_get_integer_array(j, "a4", iv, 3); },
       "Parameter 'a4' has incorrect size: got 4, but expected 3"},
      {"size 5 of 2 logicals", [&] { json_get_logical_array(j, "flags", lv, 5); },
       "Parameter 'flags' has incorrect size: got 2, but expected 5"},
      {"size 0 of 2 reals", [&] { json_get_real_array(j, "reals", fv, 0); },
       "Parameter 'reals' has incorrect size: got 2, but expected 0"},
      {"size test before element kinds", [&] { json_get_integer_array(j, "mixed", iv, 3); },
       "Parameter 'mixed' has incorrect size: got 2, but expected 3"},
      {"real among integers", [&] { json_get_integer_array(j, "mixed", iv); },
       "Parameter mixed is not an integer array"},
      {"integer among reals", [&] { json_get_double_array(j, "mixed", dv); },
       "Parameter mixed is not a real array"},
      {"integer among 4-byte reals", [&] { json_get_real_array(j, "a4", fv, 4); },
       "Parameter a4 is not a real array"},
      {"integer among logicals", [&] { json_get_logical_array(j, "badflags", lv); },
       "Parameter badflags is not a logical array"},
  };
  check_rows(rows);
  EXPECT_EQ(iv, std::vector<int32_t>(7, 9));  // a failed read leaves the caller's array alone

  json_get_integer_array(j, "a4", iv, 4);
  EXPECT_EQ(iv, (std::vector<int32_t>{1, 2, 3, 4}));
  json_get_integer_array(j, "a4", iv);
  EXPECT_EQ(iv.size(), 4u);
  json_get_double_array(j, "reals", dv);
  EXPECT_EQ(dv, (std::vector<double>{0.5, 1000.0}));
  json_get_real_array(j, "reals", fv, 2);
  EXPECT_EQ(fv, (std::vector<float>{0.5f, 1000.0f}));
  json_get_logical_array(j, "flags", lv, 2);
  EXPECT_EQ(lv, (std::vector<bool>{true, false}));
  json_file e = doc(R"({"none": []})");
  json_get_double_array(e, "none", dv);
  EXPECT_TRUE(dv.empty());
}

TEST(JsonGetters, StringArrayReusesALongerCallerArray) {
  json_file j = doc(R"({"names": ["a", "bb", "ccc"], "gaps": ["x", "", "z"],
                        "other": [1, true, 2.5, null, "q"]})");
  std::vector<std::string> two = {"p", "q"};
  json_get_string_array(j, "names", two);
  EXPECT_EQ(two, (std::vector<std::string>{"a", "bb", "ccc"}));

  std::vector<std::string> five = {"1", "2", "3", "4", "5"};
  json_get_string_array(j, "names", five);
  EXPECT_EQ(five, (std::vector<std::string>{"a", "bb", "ccc", "4", "5"}));

  std::vector<std::string> filled = {"keep", "keep", "keep"};
  json_get_string_array(j, "gaps", filled, "fill");
  EXPECT_EQ(filled, (std::vector<std::string>{"x", "fill", "z"}));
  json_get_string_array(j, "gaps", filled);
  EXPECT_EQ(filled, (std::vector<std::string>{"x", "fill", "z"}));  // element 1 left as it was
  std::vector<std::string> fresh;
  json_get_string_array(j, "gaps", fresh);
  EXPECT_EQ(fresh, (std::vector<std::string>{"x", "", "z"}));

  std::vector<std::string> other;
  json_get_string_array(j, "other", other);
  EXPECT_EQ(other, (std::vector<std::string>{"1", "true", "2.5", "null", "q"}));
}

TEST(Defaults, AbsentKeyTakesTheDefaultAndIsWrittenBack) {
  test::no_defaults_guard nd(false);
  json_file j = doc(R"({"case": {"numerics": {}}})");
  int32_t i = 0;
  json_get_or_default_integer(j, "case.numerics.polynomial_order", i, 5);
  EXPECT_EQ(i, 5);
  json_get_or_default_integer(j, "case.fluid.solver.max_iterations", i, 800);
  EXPECT_EQ(i, 800);
  EXPECT_EQ(j, doc(R"({"case": {"numerics": {"polynomial_order": 5},
                               "fluid": {"solver": {"max_iterations": 800}}}})"));
  // Read back by the required getters: the written kinds are the getters' own.
  std::string s;
  bool b = true;
  double d = 0;
  float f = 0;
  json_get_or_default_string(j, "case.fluid.scheme", s, "pnpn");
  json_get_or_default_logical(j, "case.no_defaults", b, false);
  json_get_or_default_double(j, "case.fluid.rho", d, 1.0);
  json_get_or_default_real(j, "case.fluid.cfl", f, 0.5f);
  EXPECT_EQ(s, "pnpn");
  EXPECT_FALSE(b);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(f, 0.5f);
  json_get_string(j, "case.fluid.scheme", s);
  json_get_logical(j, "case.no_defaults", b);
  json_get_double(j, "case.fluid.rho", d);
  json_get_real(j, "case.fluid.cfl", f);
  json_get_integer(j, "case.fluid.solver.max_iterations", i);
  EXPECT_EQ(s, "pnpn");
  EXPECT_FALSE(b);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(i, 800);
  // Written defaults come after the members already there, in the order taken.
  EXPECT_EQ(j.dump(), R"({"case":{"numerics":{"polynomial_order":5},"fluid":{"solver":)"
                      R"({"max_iterations":800},"scheme":"pnpn","rho":1.0,"cfl":0.5},)"
                      R"("no_defaults":false}})");
}

TEST(Defaults, NoDefaultsStopsAndWritesNothing) {
  json_file j = doc(R"({"case": {"numerics": {}}})");
  const json_file before = j;
  int32_t i = 3;
  {
    test::no_defaults_guard nd(true);
    EXPECT_FATAL(json_get_or_default_integer(j, "case.numerics.polynomial_order", i, 5),
                 "Parameter case.numerics.polynomial_order missing from the case file");
    std::string s;
    EXPECT_FATAL(json_get_or_default_string(j, "a.b", s, "x"),
                 "Parameter a.b missing from the case file");
    EXPECT_EQ(j, before);
    EXPECT_EQ(i, 3);
  }
  EXPECT_FALSE(json_no_defaults);  // the guard restores the switch
}

TEST(Defaults, WriteBackNeverReplacesAValue) {
  test::no_defaults_guard nd(false);
  // "s" is a string, so "s.x" is absent; creating it would have to destroy "s". The stop
  // names the value in the way, and the key read from it.
  json_file j = doc(R"({"s": "text", "a": [1]})");
  const json_file before = j;
  int32_t i = 0;
  EXPECT_FATAL(json_get_or_default_integer(j, "s.x", i, 1),
               "Parameter s is \"text\", but must be an object: s.x is read from it");
  EXPECT_FATAL(json_get_or_default_integer(j, "a.b.c", i, 1),
               "Parameter a is [1], but must be an object: a.b.c is read from it");
  // A document that is itself a value names only the key.
  json_file top = json_file(5);
  EXPECT_FATAL(json_get_or_default_integer(top, "x", i, 1),
               "Parameter x cannot be added to the case file");
  EXPECT_EQ(j, before);
  // Null matches no kind: a null on the path is not taken for an absent object.
  json_file n = doc(R"({"p": null})");
  EXPECT_FATAL(json_get_or_default_integer(n, "p.q", i, 2),
               "Parameter p is null, but must be an object: p.q is read from it");
  EXPECT_EQ(n, doc(R"({"p": null})"));
  // Nor an empty document: only the document itself may be one.
  json_file empty;
  json_get_or_default_integer(empty, "p.q", i, 2);
  EXPECT_EQ(empty, doc(R"({"p": {"q": 2}})"));
}

TEST(Defaults, SubdictIsAnIndependentCopy) {
  test::no_defaults_guard nd(false);
  json_file j = doc(R"({"case": {"time": {"end_time": 1.0, "nested": {"x": [1, 2]}}}})");
  const json_file before = j;
  json_file t;
  json_get_subdict(j, "case.time", t);
  double d = 0;
  json_get_or_default_double(t, "start_time", d, 0.0);
  t["nested"]["x"][0] = 99;
  EXPECT_EQ(j, before);
  EXPECT_EQ(t, doc(R"({"end_time": 1.0, "nested": {"x": [99, 2]}, "start_time": 0.0})"));

  // Any kind is copied, not only objects.
  json_get_subdict(j, "case.time.end_time", t);
  EXPECT_EQ(t, json_file(1.0));
  json_get_subdict(j, "case.time.nested.x", t);
  EXPECT_EQ(t, doc("[1, 2]"));
}

TEST(Defaults, SubdictOrEmptyOfAnAbsentKeyGivesDefaultsEverywhere) {
  test::no_defaults_guard nd(false);
  const json_file j = doc(R"({"case": {"fluid": {"scheme": "pnpn"}}})");
  json_file sub = doc(R"({"stale": 1})");
  json_get_subdict_or_empty(j, "case.scalar", sub);
  int32_t i = 0;
  bool b = true;
  json_get_or_default_integer(sub, "order", i, 4);
  json_get_or_default_logical(sub, "enabled", b, false);
  EXPECT_EQ(i, 4);
  EXPECT_FALSE(b);
  EXPECT_EQ(sub, doc(R"({"order": 4, "enabled": false})"));
  std::string s;
  EXPECT_FATAL(json_get_string(sub, "stale", s), "Parameter stale missing from the case file");

  json_get_subdict_or_empty(j, "case.fluid", sub);
  json_get_string(sub, "scheme", s);
  EXPECT_EQ(s, "pnpn");

  // Null is no empty object, for either sub-object getter.
  const json_file n = doc(R"({"case": {"filter": null}})");
  EXPECT_FATAL(json_get_subdict_or_empty(n, "case.filter", sub),
               "Parameter case.filter is null, but must be an object");
  EXPECT_FATAL(json_get_subdict(n, "case.filter", sub),
               "Parameter case.filter is null, but must be an object");
}

TEST(JsonGetters, ExtractItems) {
  const json_file j = doc(R"({"case": {"source_terms": [{"type": "constant"}, {"type": "sponge"}]},
                              "scalar": 3})");
  json_file item = doc(R"({"old": true})");
  json_extract_item_from_name(j, "case.source_terms", 1, item);
  EXPECT_EQ(item, doc(R"({"type": "sponge"})"));
  json_extract_item_from_name(j, "case.source_terms", 0, item);
  EXPECT_EQ(item, doc(R"({"type": "constant"})"));
  EXPECT_FATAL(json_extract_item_from_name(j, "case.sources", 0, item),
               "Parameter case.sources missing from the case file");
  EXPECT_TRUE(item.is_null());  // emptied on entry
  EXPECT_FATAL(json_extract_item_from_name(j, "case.source_terms", 2, item),
               "json_extract_item_from_name: case.source_terms: Item 3 does not exist");
  EXPECT_FATAL(json_extract_item_from_name(j, "scalar", 0, item),
               "json_extract_item_from_name: scalar: Item 1 does not exist");

  const json_file& arr = *json_find(j, "case.source_terms");
  json_extract_item_from_array(arr, 1, item);
  EXPECT_EQ(item, doc(R"({"type": "sponge"})"));
  EXPECT_FATAL(json_extract_item_from_array(arr, -1, item),
               "json_extract_item_from_array: Item 0 does not exist");
  // The item is a copy: defaults written into it stay there.
  std::string s;
  json_get_or_default_string(item, "name", s, "sp");
  EXPECT_EQ(json_find(j, "case.source_terms")->at(1), doc(R"({"type": "sponge"})"));
}

TEST(JsonGetters, KindsAndPaths) {
  const json_file j = doc(R"({"a": {"b": {"c": 1}}, "u": 5, "i": -5, "r": 5.0, "n": null})");
  EXPECT_EQ(json_kind_of(json_find(j, "a.b.c")), json_kind::integer);
  EXPECT_EQ(json_kind_of(json_find(j, "u")), json_kind::integer);
  EXPECT_EQ(json_kind_of(json_find(j, "i")), json_kind::integer);
  EXPECT_EQ(json_kind_of(json_find(j, "r")), json_kind::real);
  EXPECT_EQ(json_kind_of(json_find(j, "n")), json_kind::null);
  EXPECT_EQ(json_kind_of(json_find(j, "a.b")), json_kind::object);
  // A value on the path that is not an object is named, never taken as absent.
  EXPECT_FATAL(json_find(j, "a.b.c.d"),
               "Parameter a.b.c is 1, but must be an object: a.b.c.d is read from it");
  EXPECT_FATAL(json_find(j, "n.x"), "Parameter n is null, but must be an object: n.x is read from it");
  EXPECT_EQ(json_kind_of(json_find(j, "a.x.c")), json_kind::absent);
  EXPECT_EQ(json_kind_of(json_find(j, "a.")), json_kind::absent);
  // Integers built in code (signed) and parsed (unsigned) read alike.
  json_file c;
  c["v"] = int64_t{12};
  int32_t i = 0;
  json_get_integer(c, "v", i);
  EXPECT_EQ(i, 12);
}

// Unread keys of a tracked document: what the getters read, through copies too, counts; what
// nothing read is reported once with its path and, when one is close, a name looked up at the
// same place that the document lacks.
TEST(JsonUnreadKeys, ReportsWhatNothingRead) {
  test::no_defaults_guard nd(false);
  struct row {
    const char* what;
    const char* text;
    std::function<void(json_file&)> reads;
    std::vector<std::pair<std::string, std::string>> unread;  // path, suggestion
  };
  const std::vector<row> rows = {
      {"a misspelt top-level key, the right one looked up",
       R"({"case": {"scalr": {"Pe": 1.0}, "fluid": {"scheme": "pnpn"}}})",
       [](json_file& d) {
         EXPECT_EQ(json_find(d, "case.scalar"), nullptr);
         EXPECT_EQ(json_find(d, "case.scalars"), nullptr);
         std::string s;
         json_get_string(d, "case.fluid.scheme", s);
       },
       {{"case.scalr", "case.scalar"}}},
      {"read through a sub-object copy, a default taken in it",
       R"({"case": {"fluid": {"scheme": "pnpn", "Ree": 10.0}}})",
       [](json_file& d) {
         json_file fluid;
         json_get_subdict(d, "case.fluid", fluid);
         std::string s;
         json_get_string(fluid, "scheme", s);
         double re = 0.0;
         json_get_or_default_double(fluid, "Re", re, 1.0);
       },
       {{"case.fluid.Ree", "case.fluid.Re"}}},
      {"list elements, by extraction and by position",
       R"({"list": [{"order": 1}, {"ordr": 2, "deep": {"x": 1}}], "plain": [1, 2]})",
       [](json_file& d) {
         std::vector<int32_t> plain;
         json_get_integer_array(d, "plain", plain);
         for (int32_t i = 0; i < 2; ++i) {
           json_file item;
           json_extract_item_from_name(d, "list", i, item);
           int32_t order = 0;
           json_get_or_default_integer(item, "order", order, -1);
         }
       },
       {{"list[1].ordr", "list[1].order"}, {"list[1].deep", ""}}},
      {"letter case, short names and far names",
       R"({"re": 1.0, "g": [0.0], "velocity": 1})",
       [](json_file& d) {
         for (const char* k : {"Re", "u", "pressure_solver"}) EXPECT_EQ(json_find(d, k), nullptr);
       },
       {{"re", "Re"}, {"g", ""}, {"velocity", ""}}},
      {"leading words of a name looked up in vain",
       R"({"bc": [{"zones": [1], "val": 1.0, "zo": 2}], "output": "x", "ab": 1})",
       [](json_file& d) {
         json_file item;
         json_extract_item_from_name(d, "bc", 0, item);
         for (const char* k : {"zone_indices", "value", "zo_list"})
           EXPECT_EQ(json_find(item, k), nullptr);
         for (const char* k : {"output_filename", "ab_c"}) EXPECT_EQ(json_find(d, k), nullptr);
       },
       {{"bc[0].zones", "bc[0].zone_indices"}, {"bc[0].val", ""}, {"bc[0].zo", ""},
        {"output", "output_filename"}, {"ab", ""}}},
      // Two letters take one edit, a name of two or three letters its written-out form; one
      // letter takes its case alone, and two letters no more than one edit.
      {"short names one letter off, and abbreviations written out",
       R"({"cs": 0.1, "lo": true, "Reynolds": 40, "Prandtl": 0.7, "x": 1, "zz": 2,
           "Pressure": 1.0})",
       [](json_file& d) {
         for (const char* k : {"c_s", "log", "Re", "Pr", "y", "Re_tau"})
           EXPECT_EQ(json_find(d, k), nullptr);
       },
       {{"cs", "c_s"}, {"lo", "log"}, {"Reynolds", "Re"}, {"Prandtl", "Pr"}, {"x", ""},
        {"zz", ""}, {"Pressure", "Pr"}}},
      {"a part the settings leave unused, noted as such",
       R"({"ic": {"type": "field", "value": [1.0], "deep": [{"x": 1}]}, "other": 1})",
       [](json_file& d) { json_note_ignored(d, "ic"); },
       {{"other", ""}}},
      {"exempt place, and keys written after tracking",
       R"({"case": {"user": {"mine": {"a": 1}}, "time": {"end_time": 1.0}}})",
       [](json_file& d) {
         double t = 0.0;
         json_get_double(d, "case.time.end_time", t);
         json_get_or_default_double(d, "case.time.start_time", t, 0.0);
         d["case"]["added"] = 1;
       },
       {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    json_file d = doc(r.text);
    json_track_reads(d);
    r.reads(d);
    std::vector<std::pair<std::string, std::string>> got;
    for (const json_unread_key& k : json_unread_keys(d, {"case.user"}))
      got.emplace_back(k.path, k.suggestion);
    EXPECT_EQ(got, r.unread);
  }
  // A document never tracked reports nothing.
  EXPECT_TRUE(json_unread_keys(doc(R"({"a": {"b": 1}})"), {}).empty());
}
