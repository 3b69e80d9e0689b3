#pragma once
// Small fld fixtures: the shared scratch folder with the record datatypes and sizes, fld_file_data_t objects filled with values that tell every
// point of every element apart, and readers of the raw bytes of a written file.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "common/mask.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/format/fld_file.hpp"
#include "io/shared_dir_fixture.hpp"

namespace vork::test {

/// The shared scratch folder, with the record datatypes and sizes built for the suite.
class fld_dir_t : public shared_dir_t {
 protected:
  static void SetUpTestSuite() {
    built_types_ = mpi_vmsh_hex == MPI_DATATYPE_NULL;
    if (built_types_) vork_mpi_types_init();
  }
  static void TearDownTestSuite() {
    if (built_types_) vork_mpi_types_free();
  }
  static inline bool built_types_ = false;
};

inline fld_file_t& fld_of(file_t& f) { return *static_cast<fld_file_t*>(f.file_type()); }

/// A file object on `fname` in `precision` whose first write of `d` covers the masked points
/// `m` (positions from 0); the mask stays set.
inline file_t fld_write_masked(const std::string& fname, const fld_file_data_t& d,
                               const std::vector<int32_t>& m, int precision = 8) {
  mask_t mask;
  mask.init_from_array(m.data(), static_cast<int32_t>(m.size()));
  file_t f;
  f.init(fname, std::nullopt, precision);
  fld_of(f).set_mask(&mask);
  f.write(d);
  return f;
}

/// The value of quantity q (0 = x, 1 = y, ...) at point i of global element g.
inline double fld_value(int q, int32_t g, int32_t i) {
  return 1000.0 * q + 10.0 * g + 0.001 * i + 1.0 / 3.0;
}

/// Elements offset_el .. offset_el + nelv - 1 of a file of glb_nelv elements of lx^gdim
/// points, ids 1 + the global index, with the coordinates and the named quantities
/// ("uvw", "p", "t": velocity, pressure, temperature) and ns scalars.
inline fld_file_data_t fld_sample(int32_t gdim, int32_t lx, int32_t nelv, int32_t offset_el,
                                  int32_t glb_nelv, const std::string& what, int32_t ns = 0,
                                  bool coords = true) {
  fld_file_data_t d;
  d.gdim = gdim;
  d.lx = d.ly = lx;
  d.lz = gdim == 3 ? lx : 1;
  d.nelv = nelv;
  d.offset_el = offset_el;
  d.glb_nelv = glb_nelv;
  const int32_t lxyz = d.lx * d.ly * d.lz;
  const int32_t n = nelv * lxyz;
  for (int32_t e = 0; e < nelv; ++e) d.idx.push_back(offset_el + e + 1);
  auto fill = [&](vector_t& v, int q) {
    v.init(n);
    for (int32_t e = 0; e < nelv; ++e)
      for (int32_t i = 0; i < lxyz; ++i) v.x()[e * lxyz + i] = fld_value(q, offset_el + e, i);
  };
  if (coords) {
    fill(d.x, 0);
    fill(d.y, 1);
    if (gdim == 3) fill(d.z, 2);
  }
  if (what.find('u') != std::string::npos) fill(d.u, 3);
  if (what.find('v') != std::string::npos) fill(d.v, 4);
  if (what.find('w') != std::string::npos) fill(d.w, 5);
  if (what.find('p') != std::string::npos) fill(d.p, 6);
  if (what.find('t') != std::string::npos) fill(d.t, 7);
  d.n_scalars = ns;
  d.s.resize(static_cast<std::size_t>(ns));
  for (int32_t k = 0; k < ns; ++k) fill(d.s[k], 8 + k);
  return d;
}

inline std::vector<unsigned char> file_bytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The header columns a..b (from 1) of a written file.
inline std::string header_cols(const std::vector<unsigned char>& b, int a, int last) {
  return std::string(b.begin() + (a - 1), b.begin() + last);
}

template <class T>
T at(const std::vector<unsigned char>& b, std::size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof(T));
  return v;
}

inline std::string text_of(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vork::test
