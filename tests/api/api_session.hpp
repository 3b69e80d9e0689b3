#pragma once
// Fixtures of the C interface's tests: the framework started and stopped through the C
// functions with its log in a file, a rank-shared scratch folder, and the cavity case text of
// the C example adapted to a test (mesh path, order, steps, output folder).
#include <mpi.h>

#include <memory>
#include <string>

#include "../../examples/capi/cavity_case.h"
#include "api/vork_api.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/log.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

namespace vork::test {

/// vork_init at construction with the log in `dir/log.txt` (rank 0 writes it), vork_finalize
/// at destruction. The test main's communicators are set up again afterwards: the shutdown
/// frees them, but leaves MPI running because the test program started it.
class api_session {
 public:
  explicit api_session(const std::string& dir) : log_path_(dir + "/log.txt") {
    scoped_env env;
    env.clear_log_variables().set("VORK_LOG_FILE", log_path_);
    ::vork_init();
  }
  api_session(const api_session&) = delete;
  api_session& operator=(const api_session&) = delete;
  ~api_session() {
    // A test that stopped a set-up half way left its log sections open.
    while (vork_log.depth() > 0) vork_log.end_section();
    ::vork_finalize();
    comm_init();
  }
  /// The log so far (rank 0; empty elsewhere).
  std::string log() const { return read_file(log_path_); }

 private:
  std::string log_path_;
};

/// A folder every rank of vork_comm knows, made by rank 0 and removed with the object.
class shared_dir {
 public:
  explicit shared_dir(const std::string& tag) {
    if (pe_rank == 0) dir_ = std::make_unique<scratch_dir>(tag);
    name_ = shared_scratch_name(dir_.get());
  }
  ~shared_dir() { MPI_Barrier(vork_comm); }
  const std::string& name() const { return name_; }
  std::string operator/(const std::string& file) const { return name_ + "/" + file; }

 private:
  std::unique_ptr<scratch_dir> dir_;  // destroyed after the barrier above
  std::string name_;
};

/// The example's cavity text with the mesh of examples/cavity, polynomial order `order`,
/// `steps` steps of 0.001 and outputs into `out_dir`; `patch` is a merge patch of "case".
inline std::string cavity_text(const std::string& out_dir, int order = 2, int steps = 3,
                               const std::string& patch = "{}") {
  json_file doc = json_file::parse(CAVITY_CASE_JSON);
  json_file& c = doc["case"];
  c["mesh_file"] = std::string(VORK_EXAMPLES_DIR) + "/cavity/cavity.vmsh";
  c["output_directory"] = out_dir;
  c["numerics"]["polynomial_order"] = order;
  c["time"]["end_time"] = 0.001 * steps;
  c.merge_patch(json_file::parse(patch));
  return doc.dump(2);
}

/// vork_case_init with the whole of `text`.
inline void init_case(const std::string& text, vork_case** slot) {
  const char* p = text.c_str();
  ::vork_case_init(&p, static_cast<int>(text.size()), slot);
}

/// The registries emptied and set up again, as before a second case in one run.
inline void reset_registries() {
  ::vork_scratch_registry_free();
  ::vork_registry_free();
  ::vork_registry_init();
  ::vork_scratch_registry_init();
}

/// Times `what` occurs in `s`.
inline int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

}  // namespace vork::test
