#pragma once
// Records of binary STL files: the header, then one record per triangle.
#include <array>
#include <cstdint>

namespace vork {

struct stl_hdr_t {  // 84 bytes
  std::array<char, 80> hdr{};
  int32_t ntris = 0;
};

/// 50 bytes in the file; longer in memory because of alignment.
struct stl_triangle_t {
  std::array<float, 3> n{};  // facet normal
  std::array<float, 3> vert1{}, vert2{}, vert3{};
  int16_t attrib = 0;
};

}  // namespace vork
