#pragma once
// Any list of fields as an fld series: the caller points the list's entries at its fields
// after init.
#include <cstdint>
#include <optional>
#include <string_view>

#include "field/field_list.hpp"
#include "io/output.hpp"

namespace vork {

class fld_file_output_t : public output_t {
 public:
  ~fld_file_output_t() override { fld_file_output_t::free(); }

  /// File path + name + ".fld" with the precision (4 or 8) and n empty list entries.
  void init(int32_t precision, std::string_view name, int32_t n,
            std::optional<std::string_view> path = std::nullopt);
  /// Writes the list at time t.
  void sample(double t) override { output_file.write(fields, t); }
  /// Releases the file and the list; the fields stay with their owners.
  void free() override;

  field_list_t fields;
};

}  // namespace vork
