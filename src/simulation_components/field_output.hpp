#pragma once
// An output that writes a list of fields to one file series; the field writer's file output.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "field/field_list.hpp"
#include "io/output.hpp"

namespace vork {

/// The suffix a field output's format word selects: ".fld" when absent, for "fld" and
/// "nek5000"; ".bp" for "adios2"; otherwise "." and the trimmed word.
std::string field_output_suffix(std::optional<std::string_view> format);

class field_output_t : public output_t {
 public:
  ~field_output_t() override { field_output_t::free(); }

  /// free(), then the file path + name + the format's suffix (cut at 1024 characters) with the
  /// precision (4 or 8) and n empty list entries; the file front end picks the format by the
  /// suffix.
  void init(std::string_view name, int32_t n, std::optional<int32_t> precision = std::nullopt,
            std::optional<std::string_view> path = std::nullopt,
            std::optional<std::string_view> format = std::nullopt);
  /// Writes the list at time t. Collective.
  void sample(double t) override { output_file.write(fields, t); }
  /// Releases the file and the list; safe on an output never set up.
  void free() override;

  field_list_t fields;
};

}  // namespace vork
