#pragma once
// nek5000 field files.
// Stand-in until the format is built: reading and writing stop with a message.
#include <cstdint>
#include <memory>
#include <optional>

#include "common/utils_error.hpp"
#include "io/generic_file.hpp"

namespace vork {

class fld_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<fld_file_t>(*this);
  }
  void read(data_ref_t) override { vork_error("Reading fld files is not built yet"); }
  void write(data_ref_t, std::optional<double>) override {
    vork_error("Writing fld files is not built yet");
  }
  /// 8: double-precision values, 4: single; any other stops with "Invalid precision".
  void set_precision(int32_t precision) { dp_precision = dp_precision_of(precision); }

  bool dp_precision = false;
};

}  // namespace vork
