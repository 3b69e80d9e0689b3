#pragma once
// VTKHDF field output (suffix "vtkhdf"), one file per output series. This build has no HDF5:
// the object keeps its settings and names its series file, reads and writes stop with
// "Vork needs to be built with HDF5 support". The sub-cell orderings used when elements are
// written subdivided are computed here.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "io/generic_file.hpp"

namespace vork {

/// The VTKHDF format version (major, minor) the format declares.
inline constexpr std::array<int32_t, 2> vtkhdf_version{2, 6};

class vtkhdf_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<vtkhdf_file_t>(*this);
  }

  [[noreturn]] void read(data_ref_t data) override;
  [[noreturn]] void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
  void set_overwrite(bool overwrite) override { overwrite_ = overwrite; }
  /// The series file, `vtkhdf_get_fname`; counter and overwrite play no part.
  std::string get_next_output_fname() const override { return vtkhdf_get_fname(); }

  /// Sets the adaptive-mesh word to 0; nothing reads it in this build.
  void enable_amr() { amr_ = 0; }
  /// The series file: path, name, "_", the start counter in plain decimal, then the suffix
  /// (field.vtkhdf -> ./field_0.vtkhdf). Beside the inherited get_fname, not replacing it.
  virtual std::string vtkhdf_get_fname() const;
  void set_subdivide(bool subdivide) { subdivide_ = subdivide; }
  /// Stores the output precision code.
  void set_precision(int32_t precision) { precision_ = precision; }

  int32_t amr() const { return amr_; }
  bool subdivide() const { return subdivide_; }
  /// The stored precision code; -1 until set.
  int32_t precision() const { return precision_; }

 private:
  int32_t amr_ = 0;
  bool subdivide_ = false;
  int32_t precision_ = -1;
};

/// The linear sub-quadrilaterals of an lx x ly element as 0-based local point indices, four
/// per cell counter-clockwise, cells with the first index fastest. conn holds at least
/// 4*(lx-1)*(ly-1) entries; entries after the last cell are not touched.
void subdivide_to_quad_ordering(int32_t* conn, int32_t lx, int32_t ly);
/// The linear sub-hexahedra of an lx x ly x lz element, eight per cell (lower face
/// counter-clockwise, then the upper face), cells with the third index fastest. conn holds at
/// least 8*(lx-1)*(ly-1)*(lz-1) entries; entries after the last cell are not touched.
void subdivide_to_hex_ordering(int32_t* conn, int32_t lx, int32_t ly, int32_t lz);

}  // namespace vork
