#pragma once
// nek5000 rea files: the mesh section (or the re2 file of the same name when the rea file says
// its mesh lies there), curved sides and fluid boundary conditions into a finalized mesh_t, or,
// on one rank, the parameters and boundary codes into a rea_t. Writing a rea file does nothing.
//
// A mesh is read on any number of ranks with the ids of a one-rank read: every rank parses the
// whole text and keeps its own block of elements (re2_ids.hpp numbers their vertices). A rea_t
// is read on one rank only.
#include <memory>
#include <optional>

#include "io/generic_file.hpp"

namespace vork {

class rea_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<rea_file_t>(*this);
  }
  /// Fills a mesh_t or a rea_t from the file; the mesh is finalized.
  void read(data_ref_t data) override;
  void write(data_ref_t, std::optional<double>) override {}
};

}  // namespace vork
