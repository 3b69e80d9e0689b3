#pragma once
// Checkpoint files.
// Stand-in until the format is built: reading and writing stop with a message.
#include <memory>
#include <optional>

#include "common/utils_error.hpp"
#include "io/generic_file.hpp"

namespace vork {

class chkp_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<chkp_file_t>(*this);
  }
  void read(data_ref_t) override { vork_error("Reading chkp files is not built yet"); }
  void write(data_ref_t, std::optional<double>) override {
    vork_error("Writing chkp files is not built yet");
  }
  void set_overwrite(bool overwrite) override { overwrite_ = overwrite; }
};

}  // namespace vork
