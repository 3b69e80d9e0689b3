// Loading the case file: documents nested deeper than the fixed limit are refused before they
// are parsed and printed back; a deep but allowed document, and brackets inside strings, pass.
// An object that holds a key twice is refused, naming the key's path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "case.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

std::string put(const std::string& text) {
  const std::string p = "/tmp/vork_case_" + std::to_string(::getpid()) + ".json";
  std::ofstream(p) << text;
  return p;
}

// A clock-only case whose "deep" entry nests arrays until the whole document is `depth`
// levels deep (the case object and its outer object count as two).
std::string case_text(int depth, const std::string& note = "x") {
  const int arrays = depth - 2;
  return "{\"case\": {\"note\": \"" + note + "\", \"time\": {\"end_time\": 1.0, \"timestep\": 0.5}," +
         " \"deep\": " + std::string(static_cast<size_t>(arrays), '[') +
         std::string(static_cast<size_t>(arrays), ']') + "}}";
}

}  // namespace

TEST(CaseFile, NestingBeyondTheLimitIsRefused) {
  // 100,000 levels, 200 KB: once a crash in the print-and-parse round trip.
  std::string p = put(std::string(100000, '[') + std::string(100000, ']'));
  case_t c;
  EXPECT_FATAL(case_init_from_file(c, p), "The case file " + p + " is nested deeper than 512 levels.");
  p = put(case_text(513));
  EXPECT_FATAL(case_init_from_file(c, p), "The case file " + p + " is nested deeper than 512 levels.");

  // 512 levels, and brackets in a string, which do not nest: the document arrives whole and the
  // set-up goes on to its first key, the mesh file, which these cases lack.
  for (const std::string& note : {std::string("x"), std::string(1000, '[') + "\\\"{"}) {
    const std::string text = note == "x" ? case_text(512) : case_text(3, note);
    case_t ok;
    p = put(text);
    EXPECT_FATAL(case_init_from_file(ok, p),
                 "The mesh_file keyword could not be found in the .case file. Often caused by "
                 "incorrectly formatted json.");
    EXPECT_EQ(ok.params["case"]["time"]["end_time"], 1.0);
    EXPECT_EQ(ok.params["case"]["note"], note == "x" ? note : std::string(1000, '[') + "\"{");
    EXPECT_EQ(ok.params["case"]["mesh_file"], "no mesh");  // the default, written back
    case_free(ok);
  }
  std::remove(p.c_str());
}

// A key given twice in one object stops the loading, naming its path and both places: the
// parser would keep the last value without a word. Keys compare as the parser reads them.
TEST(CaseFile, AKeyGivenTwiceInOneObjectIsRefused) {
  const struct {
    const char* where;
    const char* text;
    const char* said;  // after "The case file <p> gives "
  } rows[] = {
      {"in a section", "{\"case\": {\"fluid\": {\n  \"Re\": 100.0,\n  \"Re\": 5000.0}}}",
       "case.fluid.Re twice, at line 2, column 3 and at line 3, column 3"},
      {"in an element of a list",
       "{\"case\": {\"simulation_components\": [\n {\"type\": \"lambda2\"},\n"
       " {\"type\": \"probes\", \"fields\": [\"u\"],\n  \"type\": \"lambda2\"}]}}",
       "case.simulation_components[1].type twice, at line 3, column 3 and at line 4, column 3"},
      {"at the top", "{\"case\": {},\n\"case\": {}}",
       "case twice, at line 1, column 2 and at line 2, column 1"},
      {"spelt once with an escape", "{\"case\": {\"Re\": 1.0, \"\\u0052e\": 2.0}}",
       "case.Re twice, at line 1, column 11 and at line 1, column 22"},
      {"after a nested object and a string that looks like keys",
       "{\"case\": {\"a\": {\"a\": 1}, \"n\": \"\\\", \\\"a\\\": {\", \"a\": 2}}",
       "case.a twice, at line 1, column 11 and at line 1, column 47"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.where);
    const std::string p = put(r.text);
    case_t c;
    EXPECT_FATAL(case_init_from_file(c, p), "The case file " + p + " gives " + r.said +
                                                ": each key of an object is given once.");
    std::remove(p.c_str());
  }
}

// What a repeated key is not: the same key in two objects (two sections, two elements of a
// list, an object and the one inside it), keys that differ in case, a key equal to a value.
// These load whole, and the set-up goes on to its first key, the mesh file.
TEST(CaseFile, TheSameNameOutsideOneObjectIsTaken) {
  const std::string text = R"({"case": {
    "time": {"end_time": 1.0, "timestep": 0.5},
    "a": {"x": 1, "name": "x"}, "b": {"x": 2, "b": {"x": 3}},
    "list": [{"type": "type"}, {"type": "name", "name": "type"}, [{"x": 4}, {"x": 5}]],
    "Re": 1.0, "re": 2.0, "RE": 3.0}})";
  const std::string p = put(text);
  case_t c;
  EXPECT_FATAL(case_init_from_file(c, p),
               "The mesh_file keyword could not be found in the .case file. Often caused by "
               "incorrectly formatted json.");
  const json_file& doc = c.params["case"];
  EXPECT_EQ(doc["a"]["x"], 1);
  EXPECT_EQ(doc["b"]["x"], 2);
  EXPECT_EQ(doc["b"]["b"]["x"], 3);
  EXPECT_EQ(doc["list"][1]["name"], "type");
  EXPECT_EQ(doc["list"][2][1]["x"], 5);
  EXPECT_EQ(doc["Re"], 1.0);
  EXPECT_EQ(doc["re"], 2.0);
  EXPECT_EQ(doc["RE"], 3.0);
  case_free(c);
  std::remove(p.c_str());
}
