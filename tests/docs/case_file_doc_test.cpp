// The case-file reference stays complete: every key that the sources read through the case
// getters appears in docs/case-file.md, written as `key`; and the program's messages that the
// documents quote are the program's own.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/doc_recipe.hpp"

namespace {

namespace fs = std::filesystem;

// Keys read through a getter that the reference leaves out on purpose, with the reason.
const std::map<std::string, std::string> kUndocumented = {
    // {"some_key", "why a user never writes it"},
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every string literal passed as the key (second argument) of a call json_get...( or
// json_extract_item_from_name( in `text`. The first argument is skipped up to its comma at
// depth 0; a key built at run time (no literal there) is not seen.
std::set<std::string> getter_keys(const std::string& text) {
  std::set<std::string> keys;
  for (std::size_t at = text.find("json_"); at != std::string::npos;
       at = text.find("json_", at + 5)) {
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
      continue;
    std::size_t i = at;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
      ++i;
    const std::string fn = text.substr(at, i - at);
    if (fn.rfind("json_get", 0) != 0 && fn != "json_extract_item_from_name") continue;
    if (i >= text.size() || text[i] != '(') continue;  // a declaration's name or a mention
    int depth = 0;
    for (++i; i < text.size(); ++i) {
      const char ch = text[i];
      if (ch == '(' || ch == '[' || ch == '{') ++depth;
      if (ch == ')' || ch == ']' || ch == '}') {
        if (depth == 0) break;
        --depth;
      }
      if (ch == ',' && depth == 0) break;
    }
    if (i >= text.size() || text[i] != ',') continue;
    ++i;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || text[i] != '"') continue;
    const std::size_t end = text.find('"', i + 1);
    if (end == std::string::npos) break;
    // Only a whole literal is a key ("case." + name is built at run time).
    std::size_t after = end + 1;
    while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
    if (after < text.size() && (text[after] == ',' || text[after] == ')'))
      keys.insert(text.substr(i + 1, end - i - 1));
  }
  return keys;
}

fs::path source_dir() {
  const char* s = std::getenv("VORK_SOURCE_DIR");
  return s != nullptr ? fs::path(s) : fs::path(".");
}

}  // namespace

TEST(CaseFileReference, TheScannerFindsLiteralKeysOnly) {
  const std::string code = R"(
    json_get_or_default_double(json, "end_time", end, 1.0);
    json_get_string(c.params,
                    "case.mesh_file", name);
    json_get_or_lookup_double_array(f(a, b), "value", v);
    json_get_string(json, base + ".type", t);
    json_get_string(json, "case." + name, t);
    // json_get_string is the getter of strings
    void json_get_integer(const json_file& json, std::string_view key, int32_t& value);
    my_json_get_string(json, "not_a_getter", s);
    json_extract_item_from_name(params, "case.constants", i, entry);)";
  EXPECT_EQ(getter_keys(code), (std::set<std::string>{"end_time", "case.mesh_file", "value",
                                                       "case.constants"}));
}

TEST(CaseFileReference, EveryKeyTheSourcesReadIsDocumented) {
  const fs::path root = source_dir();
  const std::string doc = slurp(root / "docs" / "case-file.md");
  ASSERT_FALSE(doc.empty()) << "docs/case-file.md not found under " << root;
  std::map<std::string, std::string> where;  // key -> first source file reading it
  for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    // The getters' own sources name keys only in their messages and comments.
    if (e.path().filename().string().rfind("json_utils", 0) == 0) continue;
    for (const std::string& k : getter_keys(slurp(e.path())))
      where.emplace(k, fs::relative(e.path(), root).string());
  }
  ASSERT_GT(where.size(), 100u) << "the scanner found too few keys: is VORK_SOURCE_DIR right?";
  std::vector<std::string> missing;
  for (const auto& [key, file] : where)
    if (kUndocumented.count(key) == 0 && doc.find("`" + key + "`") == std::string::npos)
      missing.push_back(key + " (" + file + ")");
  std::string list;
  for (const auto& m : missing) list += "\n  " + m;
  EXPECT_TRUE(missing.empty()) << missing.size()
                               << " key(s) missing from docs/case-file.md (add a row, written "
                                  "as `key`, or list it in kUndocumented with a reason):"
                               << list;
  // An exception that the sources no longer read is stale.
  for (const auto& [key, why] : kUndocumented) EXPECT_EQ(where.count(key), 1u) << key;
}

TEST(CaseFileReference, StatesTheKindsAndTheUserSection) {
  const std::string doc = slurp(source_dir() / "docs" / "case-file.md");
  for (const char* text : {"Parameter end_time is neither a real nor a string.",
                           "likewise hold reals", "`case.user`",
                           "vork never reads it"}) {
    EXPECT_NE(doc.find(text), std::string::npos) << text;
  }
}

using vork::test::one_line;

// A user searches the log for what the documents quote: each quote (the fixed part of a message)
// is in its document and, as one literal, in the sources.
TEST(CaseFileReference, QuotedMessagesAreThePrograms) {
  const fs::path root = source_dir();
  std::string sources;
  for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".cpp" || ext == ".hpp")) sources += slurp(e.path());
  }
  ASSERT_FALSE(sources.empty()) << "no sources under " << root;
  struct quote {
    const char* doc;
    const char* text;
  };
  const quote quotes[] = {
      {"docs/case-file.md", " is not read; did you mean "},
      {"docs/case-file.md", ": each key of an object is given once."},
      {"docs/case-file.md", "No boundary_conditions entry in the case file!"},
      {"docs/case-file.md", "No fluid boundary condition assigned to zone "},
      {"docs/case-file.md", "No scalar boundary condition assigned to zone "},
      {"docs/case-file.md", "No boundary_conditions entry in the case file for scalar "},
      {"docs/meshes.md", "Invalid zone count in mesh file "},
      {"docs/meshes.md", "Invalid element id in mesh file "},
      {"docs/meshes.md", "Invalid point id"},
      {"docs/meshes.md", "Invalid zone label in mesh file "},
      {"docs/meshes.md", "Reading NEKTON map file "},
      {"docs/meshes.md", "No NEKTON map file found"},
      {"docs/meshes.md", " => Labeled index "},
      {"docs/meshes.md", "Invalid label id (valid range [1,...,20])"},
      {"docs/meshes.md", " fluid scheme needs a three-dimensional mesh, but the mesh is "},
      {"docs/meshes.md", " is inverted or flat: its Jacobian is "},
      {"docs/meshes.md", " at a point, where it must be positive"},
      {"docs/meshes.md", ": a coordinate is not a finite number"},
      {"docs/meshes.md", " of them fluid: "},
      {"docs/meshes.md", "Error while reading "},
      {"docs/meshes.md", ": the file ends after line "},
      {"docs/meshes.md", ": the file ends inside line "},
      {"README.md", " solid elements are not read"},
      {"README.md", " has no fluid boundary conditions (line "},
      {"README.md", ": the run has blown up and its state is no longer a solution"},
      {"docs/case-file.md", "TAMG: Too many levels. Not enough DOFs for coarsest grid."},
      {"docs/case-file.md", "Creating AMG hierarchy with"},
      {"docs/case-file.md", "Viscous pressure term extrapolated at order "},
      {"docs/user-hooks.md", "Dummy user defined initial condition set"},
      {"docs/user-hooks.md", "Dummy user defined source term set"},
      {"docs/user-hooks.md", "User defined extensions"},
      {"README.md", "Could not create the output directory "},
      {"README.md", " m deformation not supported for 2d yet: the midpoint (m) sides of "},
      {"README.md", "An re2 file keeps no labeled zones and no periodic pairs: "},
      {"README.md", "Wrote the mesh to "},
  };
  for (const quote& q : quotes) {
    SCOPED_TRACE(std::string(q.doc) + ": " + q.text);
    const std::string doc = one_line(slurp(root / q.doc));
    EXPECT_NE(doc.find(one_line(q.text)), std::string::npos) << "not in the document";
    EXPECT_NE(sources.find(q.text), std::string::npos) << "not in the sources";
  }
}

// README's advice on preconditioners names the pressure solver of every shipped example as its
// case file sets it: after the example's name, the first quoted pair is its Krylov method and
// preconditioner, or the text says that it has no pressure solve.
TEST(CaseFileReference, ReadmeNamesEveryExamplesPressureSolver) {
  const std::string readme = one_line(slurp(source_dir() / "README.md"));
  const std::size_t from = readme.find("Choosing a preconditioner:");
  ASSERT_NE(from, std::string::npos);
  const std::string advice = readme.substr(from, readme.find(". With ", from) - from);
  int examples = 0;
  for (const auto& e : fs::directory_iterator(VORK_EXAMPLES_DIR)) {
    if (!fs::exists(e.path() / "case.json")) continue;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    ++examples;
    const auto doc = nlohmann::json::parse(slurp(e.path() / "case.json"));
    const auto& fluid = doc["case"]["fluid"];
    const std::size_t at = advice.find(" " + name);
    ASSERT_NE(at, std::string::npos) << advice;
    if (!fluid.contains("pressure_solver")) {
      EXPECT_EQ(advice.find(name + " has no pressure solve"), at + 1) << advice;
      continue;
    }
    const auto& solver = fluid["pressure_solver"];
    const std::string pair = "\"" + solver["type"].get<std::string>() + "\" and \"" +
                             solver["preconditioner"]["type"].get<std::string>() + "\"";
    const std::size_t quote = advice.find('"', at);
    ASSERT_NE(quote, std::string::npos) << advice;
    EXPECT_EQ(advice.compare(quote, pair.size(), pair), 0) << advice.substr(at);
  }
  EXPECT_GT(examples, 0);
}
