#pragma once
// Interpolation of element data between two function spaces of different order or point type
// on the same elements (3-D spaces, n^3 values per element, first index fastest). Built for the
// ordered pair (Xh, Yh): mapping towards Xh interpolates from Yh; mapping towards Yh applies the
// transpose of that interpolation (for a finer Xh, the Galerkin restriction back to Yh), not its
// inverse. The same 1-D operator, from the first point column of each space, acts in every
// direction through the sum-factorised tensor product.
#include <cstdint>
#include <vector>

namespace vork {

class space_t;

class interpolator_t {
 public:
  interpolator_t() = default;
  interpolator_t(const interpolator_t&) = delete;
  interpolator_t& operator=(const interpolator_t&) = delete;
  virtual ~interpolator_t() { interpolator_t::free(); }

  /// Releases what the object held (through its dynamic type), then builds the matrices of the
  /// pair. Both spaces are borrowed and must outlive the object. Stops with "Unsupported
  /// interpolation" unless the types are GLL/GLL, GLL/GL or GL/GLL.
  virtual void init(const space_t& Xh, const space_t& Yh);
  /// Releases the matrices and drops the space pointers; safe on a fresh object.
  virtual void free();

  /// x (target values) = y (source values) mapped to to_space for nel elements: to_space equal
  /// to Yh (tested first) applies Yh_to_XhT in every direction, equal to Xh applies Yh_to_Xh;
  /// anything else stops with "Invalid interpolation". Nothing is done when nel is 0.
  void map(double* x, const double* y, int32_t nel, const space_t& to_space) const;
  /// The same mapping, always on the host arrays.
  void map_host(double* x, const double* y, int32_t nel, const space_t& to_space) const;

  const space_t* Xh = nullptr;
  const space_t* Yh = nullptr;
  std::vector<double> Xh_to_Yh;   // (nY, nX): value at Yh point i of the Lagrange poly of Xh point j
  std::vector<double> Xh_to_YhT;  // (nX, nY): its transpose
  std::vector<double> Yh_to_Xh;   // (nX, nY): value at Xh point i of the Lagrange poly of Yh point j
  std::vector<double> Yh_to_XhT;  // (nY, nX): its transpose
  void* Xh_to_Yh_d = nullptr;     // device addresses, null in this build
  void* Xh_to_YhT_d = nullptr;
  void* Yh_to_Xh_d = nullptr;
  void* Yh_to_XhT_d = nullptr;

 private:
  template <class Product>
  void map_with(double* x, const double* y, int32_t nel, const space_t& to_space,
                Product product) const;
};

}  // namespace vork
