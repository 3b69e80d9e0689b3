#pragma once
// HDF5 files (suffixes "hdf5" and "h5"); this build has no HDF5.
// Stand-in for the full format object: what the file front end relies on.
#include <memory>
#include <optional>

#include "common/utils_error.hpp"
#include "io/generic_file.hpp"

namespace vork {

class hdf5_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<hdf5_file_t>(*this);
  }
  void read(data_ref_t) override { vork_error("Vork needs to be built with HDF5 support"); }
  void write(data_ref_t, std::optional<double>) override {
    vork_error("Vork needs to be built with HDF5 support");
  }
  void set_overwrite(bool overwrite) override { overwrite_ = overwrite; }
};

}  // namespace vork
