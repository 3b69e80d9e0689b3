#pragma once
// Native binary mesh files (vmsh).
// Stand-in until the format is built: reading and writing stop with a message.
#include <memory>
#include <optional>

#include "common/utils_error.hpp"
#include "io/generic_file.hpp"

namespace vork {

class vmsh_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<vmsh_file_t>(*this);
  }
  void read(data_ref_t) override { vork_error("Reading vmsh files is not built yet"); }
  void write(data_ref_t, std::optional<double>) override {
    vork_error("Writing vmsh files is not built yet");
  }
};

}  // namespace vork
