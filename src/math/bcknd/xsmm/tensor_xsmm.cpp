#include "math/bcknd/xsmm/tensor_xsmm.hpp"

#include <memory>

#include "math/mxm.hpp"

namespace vork {

namespace {

// The two work arrays of the 3-D product, sized as the products need plus one value.
struct tnsr3d_work {
  std::unique_ptr<double[]> w1, w2;
  tnsr3d_work(int32_t nv, int32_t nu)
      : w1(new double[static_cast<int64_t>(nu) * nu * nv + 1]),
        w2(new double[static_cast<int64_t>(nv) * nv * nu + 1]) {}
};

// One element. The whole input block is read by the first product, before the last product
// writes v, so v may start where u starts (the in-place loop relies on it).
void tnsr3d_element(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                    const double* Bt, const double* Ct, const tnsr3d_work& w) {
  double* w1 = w.w1.get();
  double* w2 = w.w2.get();
  mxm(A, nv, u, nu, w1, nu * nu);
  const int64_t s1 = static_cast<int64_t>(nv) * nu, s2 = static_cast<int64_t>(nv) * nv;
  for (int32_t q = 0; q < nu; ++q) mxm(w1 + s1 * q, nv, Bt, nu, w2 + s2 * q, nv);
  mxm(w2, nv * nv, Ct, nu, v, nv);
}

}  // namespace

void tnsr3d_xsmm(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                 const double* Bt, const double* Ct, int32_t nelv) {
  const tnsr3d_work w(nv, nu);
  const int64_t bu = static_cast<int64_t>(nu) * nu * nu, bv = static_cast<int64_t>(nv) * nv * nv;
  for (int32_t e = 0; e < nelv; ++e) tnsr3d_element(v + bv * e, nv, u + bu * e, nu, A, Bt, Ct, w);
}

void tnsr1_3d_xsmm(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                   const double* Ct, int32_t nelv) {
  const tnsr3d_work w(nv, nu);
  const int64_t bu = static_cast<int64_t>(nu) * nu * nu, bv = static_cast<int64_t>(nv) * nv * nv;
  if (nv <= nu) {
    for (int32_t e = 0; e < nelv; ++e) tnsr3d_element(v + bv * e, nv, v + bu * e, nu, A, Bt, Ct, w);
  } else {
    for (int32_t e = nelv - 1; e >= 0; --e)
      tnsr3d_element(v + bv * e, nv, v + bu * e, nu, A, Bt, Ct, w);
  }
}

void tnsr3d_el_xsmm(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                    const double* Bt, const double* Ct) {
  const tnsr3d_work w(nv, nu);
  tnsr3d_element(v, nv, u, nu, A, Bt, Ct, w);
}

void tnsr2d_el_xsmm(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                    const double* Bt) {
  // Sized like the first 3-D work array; the first nv*nu values are used.
  const std::unique_ptr<double[]> w(new double[static_cast<int64_t>(nu) * nu * nv + 1]);
  mxm(A, nv, u, nu, w.get(), nu);
  mxm(w.get(), nv, Bt, nu, v, nv);
}

}  // namespace vork
