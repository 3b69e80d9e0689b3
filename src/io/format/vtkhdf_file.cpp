/*
 * Stops every read and write with an error, but still builds the series file name and the
 * connectivity that splits a high-order element into linear cells.
 */
#include "io/format/vtkhdf_file.hpp"

#include <string_view>

#include "common/utils.hpp"
#include "common/utils_error.hpp"

namespace vork {

void vtkhdf_file_t::read(data_ref_t) { vork_error("Vork needs to be built with HDF5 support"); }

void vtkhdf_file_t::write(data_ref_t, std::optional<double>) {
  vork_error("Vork needs to be built with HDF5 support");
}

std::string vtkhdf_file_t::vtkhdf_get_fname() const {
  std::string path, name, suffix;
  filename_split(get_base_fname(), path, name, suffix);
  // Uses start_counter_ and not the running counter, so increment_counter leaves the name
  // unchanged.
  std::string s = std::string(trim_trailing(path)) + std::string(trim_trailing(name)) + "_" +
                  std::to_string(start_counter_) + std::string(trim_trailing(suffix));
  if (s.size() > FILE_NAME_LEN) s.resize(FILE_NAME_LEN);
  return s;
}

void subdivide_to_quad_ordering(int32_t* conn, int32_t lx, int32_t ly) {
  // The first index runs fastest in the point numbering. With lx = ly = 3 the first cell is 0, 1,
  // 4, 3.
  const auto idx = [lx](int32_t i, int32_t j) { return i + j * lx; };
  int32_t* c = conn;
  for (int32_t j = 0; j < ly - 1; ++j)
    for (int32_t i = 0; i < lx - 1; ++i) {
      *c++ = idx(i, j);
      *c++ = idx(i + 1, j);
      *c++ = idx(i + 1, j + 1);
      *c++ = idx(i, j + 1);
    }
}

void subdivide_to_hex_ordering(int32_t* conn, int32_t lx, int32_t ly, int32_t lz) {
  const auto idx = [lx, ly](int32_t i, int32_t j, int32_t k) { return i + j * lx + k * lx * ly; };
  int32_t* c = conn;
  // The kk loop writes the lower face, then the upper one. A 2 x 2 x 2 element gives 0, 1, 3, 2,
  // 4, 5, 7, 6.
  for (int32_t i = 0; i < lx - 1; ++i)
    for (int32_t j = 0; j < ly - 1; ++j)
      for (int32_t k = 0; k < lz - 1; ++k)
        for (int32_t kk = k; kk <= k + 1; ++kk) {
          *c++ = idx(i, j, kk);
          *c++ = idx(i + 1, j, kk);
          *c++ = idx(i + 1, j + 1, kk);
          *c++ = idx(i, j + 1, kk);
        }
}

}  // namespace vork
