#pragma once
// The function space on the reference element. Only the point counts per direction are held
// so far; quadrature points, weights and derivative matrices come with the full space.
#include <cstdint>

namespace vork {

class space_t {
 public:
  int32_t lx = 0;  // points in x
  int32_t ly = 0;  // points in y
  int32_t lz = 0;  // points in z (1 in two dimensions)
};

}  // namespace vork
