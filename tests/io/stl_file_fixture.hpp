#pragma once
// Binary STL files built byte by byte: an 80-byte header, the triangle count, then 50 bytes
// per triangle (normal, three vertices as float32, a 2-byte attribute), in native byte order
// (little-endian, as STL files are, on the machines this runs on).
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "comm/mpi_types.hpp"

namespace vork::test {

using stl_vertex_t = std::array<float, 3>;
struct stl_tri_bytes_t {
  stl_vertex_t v1, v2, v3;
};

template <class T>
void put_le(std::string& s, T v) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  s.append(reinterpret_cast<const char*>(b), sizeof(T));  // native order: the file order here
}

/// The bytes of a file with `header` (cut or zero padded to 80), the count `ntri` and the
/// given triangles (normal (0, 0, 1), attribute 0x0102).
inline std::string stl_bytes(const std::string& header, int32_t ntri,
                             const std::vector<stl_tri_bytes_t>& tris) {
  std::string s = header.substr(0, 80);
  s.resize(80, '\0');
  put_le(s, ntri);
  for (const auto& t : tris) {
    for (float x : {0.0f, 0.0f, 1.0f}) put_le(s, x);
    for (const auto* v : {&t.v1, &t.v2, &t.v3})
      for (float x : *v) put_le(s, x);
    put_le(s, static_cast<int16_t>(0x0102));
  }
  return s;
}

inline std::string stl_bytes(const std::string& header, const std::vector<stl_tri_bytes_t>& t) {
  return stl_bytes(header, static_cast<int32_t>(t.size()), t);
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// Two triangles sharing the edge (1,0,0)-(0,1,0).
inline std::vector<stl_tri_bytes_t> two_triangles() {
  return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0.1f}, {0, 1, 0}}};
}

/// Builds the record datatypes for a test suite unless start-up already did; frees them again
/// when built here.
struct mpi_types_guard_t {
  bool built = false;
  void up() {
    built = mpi_stl_header == MPI_DATATYPE_NULL;
    if (built) vork_mpi_types_init();
  }
  void down() {
    if (built) vork_mpi_types_free();
    built = false;
  }
};

}  // namespace vork::test
