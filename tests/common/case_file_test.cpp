// Loading the case file: documents nested deeper than the fixed limit are refused before they
// are parsed and printed back; a deep but allowed document, and brackets inside strings, pass.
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
