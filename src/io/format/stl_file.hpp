#pragma once
// Binary STL surfaces, read by every rank of vork_comm into a tri_mesh_t, so that each rank
// holds the whole surface. ASCII files are refused; writing is not offered.
#include <memory>
#include <optional>

#include "io/generic_file.hpp"

namespace vork {

class stl_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<stl_file_t>(*this);
  }
  /// Collective: replaces the content of the tri_mesh_t `data` by the file's triangles, in
  /// file order, three points each with ids 1, 2, 3, ... in reading order. Another type of
  /// data or an ASCII file only logs an error line and leaves the data untouched.
  void read(data_ref_t data) override;
  /// Logs the error line "Not implemented"; writes nothing.
  void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
};

}  // namespace vork
