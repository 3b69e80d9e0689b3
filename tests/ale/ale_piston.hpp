#pragma once
// The shipped piston example run by the driver: a copy of examples/piston in a directory of
// its own with its case merged with a patch, run under mpiexec, and the samples it wrote.
#include <filesystem>
#include <fstream>
#include <string>

#include "ale/ale_shape_fixture.hpp"
#include "common/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"

namespace vork::test {

/// A copy of examples/piston in `dir`, its case merged with `patch` (objects merge, other
/// values replace); returns `dir`.
inline std::string piston_copy(const std::filesystem::path& dir, const std::string& patch = "{}") {
  namespace fs = std::filesystem;
  const std::string src = std::string(VORK_EXAMPLES_DIR) + "/piston";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(src + "/piston.vmsh", dir / "piston.vmsh");
  json_file doc = json_file::parse(read_file(src + "/case.json"));
  doc["case"].merge_patch(json_file::parse(patch));
  std::ofstream(dir / "case.json") << doc.dump(2);
  return dir.string();
}

/// `vork case.json` in `dir` on `ranks` ranks.
inline run_result piston_run(const std::string& dir, int ranks) {
  return run_command(std::string(VORK_MPIEXEC) + " -n " + std::to_string(ranks) + " " +
                         VORK_BINARY_DIR + "/vork case.json",
                     dir);
}

/// Sample k of the fld series `series` (e.g. "out/field0.fld") in `dir`.
inline fld_file_data_t fld_sample(const std::string& dir, const std::string& series, int k) {
  ensure_mpi_types();
  fld_file_data_t d;
  file_t f;
  f.init(dir + "/" + series);
  f.set_counter(k);
  f.read(d);
  return d;
}

}  // namespace vork::test
