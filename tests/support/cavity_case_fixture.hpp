#pragma once
// A test fixture holding a scratch folder with the shipped cavity's mesh, and the shipped
// cavity case at order 2 pointed at it, for tests that set a case up in process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/json_utils.hpp"
#include "registries/registry.hpp"
#include "support/example_cases.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

class cavity_case_fixture : public ::testing::Test {
 protected:
  /// `stem` names the scratch folder (with the process id, so parallel shards do not meet).
  explicit cavity_case_fixture(std::string stem) : stem_(std::move(stem)) {}

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / (stem_ + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    mesh_ = (dir_ / "cavity.vmsh").string();
    write_cavity_mesh(mesh_);
    vork_const_registry.free();
    vork_const_registry.init();
  }
  void TearDown() override {
    vork_const_registry.free();
    std::filesystem::remove_all(dir_);
  }

  /// The shipped cavity at order 2 on this fixture's mesh, output in its folder; `patch` is
  /// merged into "case".
  json_file cavity(const std::string& patch = "{}") const {
    json_file doc =
        json_file::parse(read_file(std::string(VORK_EXAMPLES_DIR) + "/cavity/case.json"));
    json_file& c = doc["case"];
    c["mesh_file"] = mesh_;
    c["output_directory"] = (dir_ / "out").string();
    c["numerics"]["polynomial_order"] = 2;
    c.merge_patch(json_file::parse(patch));
    return doc;
  }

  std::string stem_;
  std::filesystem::path dir_;
  std::string mesh_;
};

}  // namespace vork::test
