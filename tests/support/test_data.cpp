/*
 * Resolves the data folders from environment variables with a build-time fallback, agrees across
 * ranks whether mesh files are present, and works out an example's inputs from its case file.
 * Copying an example takes exactly the list that the scan of the case file returns. Only the
 * presence check communicates; the rest is local to the calling rank.
 */
#include "support/test_data.hpp"

#include <mpi.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <set>

namespace vork::test {

namespace fs = std::filesystem;

std::string nek_data_dir() {
  const char* d = std::getenv("VORK_TEST_DATA");
  return std::string(d != nullptr ? d : VORK_CONFIGURED_TEST_DATA_DIR) + "/nek5000/";
}

std::string tests_data_dir() {
  const char* d = std::getenv("VORK_SOURCE_DIR");
  return std::string(d != nullptr ? d : VORK_CONFIGURED_SOURCE_DIR) + "/tests/data/";
}

std::string nek_data_missing(std::initializer_list<const char*> names) {
  const std::string dir = nek_data_dir();
  std::string first;
  for (const char* n : names) {
    // The error code makes a path that cannot be queried count as missing instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(dir + n, ec)) {
      first = n;
      break;
    }
  }
  int missing = first.empty() ? 0 : 1, anywhere = missing;
  // The maximum is 1 as soon as one rank lacks a file, so every rank returns a non-empty reason,
  // even one that found all its files.
  MPI_Allreduce(&missing, &anywhere, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  if (anywhere == 0) return "";
  if (first.empty()) return "the nek5000 test data are missing on another rank, in " + dir;
  return "the nek5000 test data are not there: no " + first + " in " + dir +
         " (-DVORK_TEST_DATA_DIR names the data folder)";
}

namespace {

// Every string of the case document, in document order.
void strings_of(const nlohmann::json& j, std::vector<std::string>& out) {
  if (j.is_string()) {
    out.push_back(j.get<std::string>());
  } else if (j.is_object() || j.is_array()) {
    for (const auto& v : j) strings_of(v, out);
  }
}

}  // namespace

std::vector<std::string> example_inputs(const fs::path& example) {
  std::ifstream in(example / "case.json");
  const nlohmann::json doc = nlohmann::json::parse(in);
  std::vector<std::string> names{"case.json"}, values;
  strings_of(doc, values);
  std::set<std::string> seen{"case.json"};
  for (const std::string& v : values) {
    // Joining an absolute path to the folder would drop the folder, and a file named twice in the
    // case is listed once.
    if (v.empty() || fs::path(v).is_absolute() || seen.count(v) != 0) continue;
    std::error_code ec;
    // Strings that are plain settings drop out here, because no file of that name exists.
    if (fs::is_regular_file(example / v, ec)) {
      names.push_back(v);
      seen.insert(v);
    }
  }
  return names;
}

void copy_example_inputs(const fs::path& example, const fs::path& to) {
  fs::create_directories(to);
  for (const std::string& n : example_inputs(example))
    fs::copy_file(example / n, to / n, fs::copy_options::overwrite_existing);
}

}  // namespace vork::test
