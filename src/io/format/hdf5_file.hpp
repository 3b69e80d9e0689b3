#pragma once
// HDF5 files (suffixes "h5" and "hdf5"). This build has no HDF5: the object keeps its
// settings and names its output files, and every operation that would touch a file stops
// with "Vork needs to be built with HDF5 support".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/generic_file.hpp"

namespace vork {

class matrix_t;
class vector_t;

class hdf5_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<hdf5_file_t>(*this);
  }

  /// With overwrite, `get_fname`. Otherwise the base name with the number of the next output
  /// (the start counter while unnumbered, else the counter + 1) as five digits before its
  /// suffix, at its end when it has none: restart.h5 -> restart00000.h5. Changes nothing.
  std::string get_next_output_fname() const override;
  void set_overwrite(bool overwrite) override { overwrite_ = overwrite; }
  /// Stores the output precision code.
  void set_precision(int32_t precision) { precision_ = precision; }
  /// The stored precision code; -1 until set.
  int32_t precision() const { return precision_; }

  // Each of these stops with "Vork needs to be built with HDF5 support".
  [[noreturn]] void read(data_ref_t data) override;
  [[noreturn]] void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
  /// Opens the file in `mode` ("r" or "w").
  [[noreturn]] void open(std::string_view mode);
  [[noreturn]] void close();
  [[noreturn]] void read_matrix(std::string_view name, matrix_t& mat);
  [[noreturn]] void read_int_attribute(std::string_view name, int32_t& value);
  [[noreturn]] void read_dataset(std::string_view name, data_ref_t data);
  [[noreturn]] void read_vector(std::string_view name, vector_t& vec);
  [[noreturn]] void read_rp_attribute(std::string_view name, double& value);
  [[noreturn]] void read_attribute(std::string_view name, data_ref_t value);
  [[noreturn]] void write_attribute(std::string_view name, data_ref_t value);
  [[noreturn]] void write_field(data_ref_t field);
  [[noreturn]] void write_dataset(std::string_view name, data_ref_t data);
  [[noreturn]] void write_int_attribute(std::string_view name, int32_t value);
  [[noreturn]] void write_rp_attribute(std::string_view name, double value);
  [[noreturn]] void write_vector(std::string_view name, const vector_t& vec);
  [[noreturn]] void write_matrix(std::string_view name, const matrix_t& mat);
  /// Chooses the group that later reads and writes address.
  [[noreturn]] void set_group(std::string_view name);

 private:
  int32_t precision_ = -1;
};

/// The base file name of `f` (no counter).
std::string file_get_fname(const hdf5_file_t& f);

}  // namespace vork
