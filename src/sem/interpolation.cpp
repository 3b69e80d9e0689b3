/*
 * Builds the 1-D matrices between two spaces and applies them to element data in all three
 * directions. init fills the matrices and records the spaces; map and map_host both go through
 * map_with, which picks the matrices from the target space and hands them to the given tensor
 * product. init must therefore come before either mapping.
 */
#include "sem/interpolation.hpp"

#include "common/utils_error.hpp"
#include "math/bcknd/cpu/tensor_cpu.hpp"
#include "math/tensor.hpp"
#include "sem/fast3d.hpp"
#include "sem/space.hpp"

namespace vork {

void interpolator_t::free() {
  // Swapping with an empty vector gives the storage back, which clear() would not do.
  for (auto* a : {&Xh_to_Yh, &Xh_to_YhT, &Yh_to_Xh, &Yh_to_XhT}) std::vector<double>().swap(*a);
  Xh = nullptr;
  Yh = nullptr;
}

void interpolator_t::init(const space_t& X, const space_t& Y) {
  this->free();
  const int32_t nx = X.lx, ny = Y.lx;
  const auto n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  Xh_to_Yh.assign(n, 0.0);
  Xh_to_YhT.assign(n, 0.0);
  Yh_to_Xh.assign(n, 0.0);
  Yh_to_XhT.assign(n, 0.0);

  const bool supported = (X.qtype == GLL && (Y.qtype == GLL || Y.qtype == GL)) ||
                         (X.qtype == GL && Y.qtype == GLL);
  if (!supported) vork_error("Unsupported interpolation");

  const double* xr = X.points.data();
  const double* yr = Y.points.data();
  build_interp_matrix(Xh_to_Yh.data(), Xh_to_YhT.data(), yr, xr, ny, nx, 0);
  build_interp_matrix(Yh_to_Xh.data(), Yh_to_XhT.data(), xr, yr, nx, ny, 0);
  // The pointers are set only once the matrices are built, so a non-null Xh tells map_with that
  // they exist.
  Xh = &X;
  Yh = &Y;
}

template <class Product>
void interpolator_t::map_with(double* x, const double* y, int32_t nel, const space_t& to_space,
                              Product product) const {
  // A fresh or freed object maps to no space at all.
  if (Xh == nullptr) vork_error("Invalid interpolation");
  const int32_t nx = Xh->lx, ny = Yh->lx;
  // The first matrix is target by source, the other two source by target. With nx = 4 and ny = 3,
  // mapping to Yh passes a 3 x 4 and two 4 x 3 matrices, turning 64 values per element into 27.
  if (to_space == *Yh)
    product(x, ny, y, nx, Yh_to_XhT.data(), Yh_to_Xh.data(), Yh_to_Xh.data(), nel);
  else if (to_space == *Xh)
    product(x, nx, y, ny, Yh_to_Xh.data(), Yh_to_XhT.data(), Yh_to_XhT.data(), nel);
  else
    vork_error("Invalid interpolation");
}

void interpolator_t::map(double* x, const double* y, int32_t nel, const space_t& to_space) const {
  map_with(x, y, nel, to_space, tnsr3d);
}

void interpolator_t::map_host(double* x, const double* y, int32_t nel,
                              const space_t& to_space) const {
  map_with(x, y, nel, to_space, [](double* v, int32_t nv, const double* u, int32_t nu,
                                   const double* A, const double* Bt, const double* Ct,
                                   int32_t ne) {
    if (ne > 0) tnsr3d_cpu(v, nv, u, nu, A, Bt, Ct, ne);
  });
}

}  // namespace vork
