#pragma once
// Records of nek5000 re2 mesh files: version 1 in single precision, version 2 in double
// precision, where element, edge and facet numbers are stored as reals as well.
#include <array>
#include <cstdint>

namespace vork {

struct re2v1_xyz_t {  // 100 bytes
  float rgroup = 0.0f;
  std::array<float, 8> x{}, y{}, z{};
};

struct re2v1_xy_t {  // 36 bytes
  float rgroup = 0.0f;
  std::array<float, 4> x{}, y{};
};

struct re2v1_curve_t {  // 32 bytes
  int32_t elem = 0;
  int32_t zone = 0;  // edge number
  std::array<float, 5> point{};
  std::array<char, 4> type{};
};

struct re2v1_bc_t {  // 32 bytes
  int32_t elem = 0;
  int32_t face = 0;
  std::array<float, 5> bc_data{};
  std::array<char, 4> type{};
};

struct re2v2_xyz_t {  // 200 bytes
  double rgroup = 0.0;
  std::array<double, 8> x{}, y{}, z{};
};

struct re2v2_xy_t {  // 72 bytes
  double rgroup = 0.0;
  std::array<double, 4> x{}, y{};
};

struct re2v2_curve_t {  // 64 bytes
  double elem = 0.0;
  double zone = 0.0;
  std::array<double, 5> point{};
  std::array<char, 8> type{};
};

struct re2v2_bc_t {  // 64 bytes
  double elem = 0.0;
  double face = 0.0;
  std::array<double, 5> bc_data{};
  std::array<char, 8> type{};
};

}  // namespace vork
