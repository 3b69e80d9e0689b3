#pragma once
// nek5000 rea files. Writing a rea file does nothing.
// Stand-in until the format is built: reading stops with a message.
#include <memory>
#include <optional>

#include "common/utils_error.hpp"
#include "io/generic_file.hpp"

namespace vork {

class rea_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<rea_file_t>(*this);
  }
  void read(data_ref_t) override { vork_error("Reading rea files is not built yet"); }
  void write(data_ref_t, std::optional<double>) override {}
};

}  // namespace vork
