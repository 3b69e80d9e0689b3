#pragma once
// Where the tests find the data they read: the nek5000 meshes of the test data folder, the
// files kept with the tests, and the inputs of the shipped examples.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace vork::test {

/// The folder of the nek5000 meshes, ending in '/': nek5000/ of VORK_TEST_DATA or, when that is
/// unset (a test program run by hand), of the folder the build was configured with.
std::string nek_data_dir();

/// The folder of the data files kept with the tests (tests/data/), from VORK_SOURCE_DIR or,
/// when that is unset, the source tree the build was configured from.
std::string tests_data_dir();

/// Empty when every file of `names` is in nek_data_dir() on every rank of the world; else the
/// reason a test that reads them is skipped, naming the folder. Collective over the world, so
/// that every rank of a job skips alike.
std::string nek_data_missing(std::initializer_list<const char*> names);

/// The inputs of the shipped example in folder `example`: its case file and every file of the
/// folder that the case names (meshes, initial fields), as names relative to the folder.
/// Whatever else lies there (a run's outputs, out/ folders) is no input.
std::vector<std::string> example_inputs(const std::filesystem::path& example);

/// Copies example_inputs(example) into the folder `to` (made when missing), replacing files.
void copy_example_inputs(const std::filesystem::path& example, const std::filesystem::path& to);

}  // namespace vork::test

/// Skips the calling test, on every rank alike, unless the nek5000 files named are in the test
/// data folder.
#define SKIP_WITHOUT_NEK_DATA(...)                                                      \
  if (const std::string vork_missing_ = ::vork::test::nek_data_missing({__VA_ARGS__}); \
      !vork_missing_.empty())                                                           \
  GTEST_SKIP() << vork_missing_
