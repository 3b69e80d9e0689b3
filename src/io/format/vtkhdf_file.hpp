#pragma once
// VTKHDF files; this build has no HDF5.
// Stand-in for the full format object: what the file front end relies on.
#include <cstdint>
#include <memory>
#include <optional>

#include "common/utils_error.hpp"
#include "io/generic_file.hpp"

namespace vork {

class vtkhdf_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<vtkhdf_file_t>(*this);
  }
  void read(data_ref_t) override { vork_error("Vork needs to be built with HDF5 support"); }
  void write(data_ref_t, std::optional<double>) override {
    vork_error("Vork needs to be built with HDF5 support");
  }
  void set_overwrite(bool overwrite) override { overwrite_ = overwrite; }
  /// Stored as given.
  void set_precision(int32_t precision) { precision_ = precision; }
  void set_subdivide(bool subdivide) { subdivide_ = subdivide; }
  int32_t precision() const { return precision_; }
  bool subdivide() const { return subdivide_; }

 private:
  int32_t precision_ = 0;
  bool subdivide_ = false;
};

}  // namespace vork
