#pragma once
// Comma-separated tables; every rank handles the file on its own.
// Stand-in until the format is built: reading and writing stop with a message.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/utils_error.hpp"
#include "io/generic_file.hpp"

namespace vork {

class csv_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<csv_file_t>(*this);
  }
  void read(data_ref_t) override { vork_error("Reading csv files is not built yet"); }
  void write(data_ref_t, std::optional<double>) override {
    vork_error("Writing csv files is not built yet");
  }
  void set_overwrite(bool overwrite) override { overwrite_ = overwrite; }
  /// Stores the header line, cut to 1024 characters.
  void set_header(std::string_view header) {
    header_ = std::string(header.substr(0, std::min<std::size_t>(header.size(), 1024)));
  }
  const std::string& header() const { return header_; }

 private:
  std::string header_;
};

}  // namespace vork
