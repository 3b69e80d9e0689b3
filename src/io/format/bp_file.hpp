#pragma once
// ADIOS2 (bp) files. This build has no ADIOS2: the object takes and checks the output options
// and names the files of a series, and any read or write stops with a message.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "io/generic_file.hpp"

namespace vork {

class bp_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<bp_file_t>(*this);
  }
  /// The name the next output of the series gets; the counter itself is not changed.
  std::string get_next_output_fname() const override;
  void read(data_ref_t data) override;
  void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
  /// 8: double precision, 4: single; any other stops with "Invalid precision".
  void set_precision(int32_t precision);
  /// 1, 2 or 3; any other stops with "Invalid data layout".
  void set_layout(int32_t layout);

  bool dp_precision = false;
  int32_t layout = 1;
};

/// The name of the file of `counter`: the stem of the base name, then "0.", the five digits
/// and ".bp" (out.bp, 3: out0.00003.bp).
std::string bp_file_format_fname(const bp_file_t& f, int32_t counter);

}  // namespace vork
