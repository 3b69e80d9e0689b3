#include "math/bcknd/sx/tensor_sx.hpp"

#include <cstdint>

#include "math/bcknd/sx/sx_sweeps.hpp"
#include "math/bcknd/sx/tensor_sx_detail.hpp"
#include "math/mxm.hpp"

namespace vork {

using sx_detail::cube;
using sx_detail::scratch;

namespace {

// The three contractions over nelv elements, element index innermost; NV and NU fix the sizes
// at compile time (0: run time). Element e is read at nu^3 e of u and written at nv^3 e of v;
// u is read completely (r) before v is written (t), so the two may be one array. w1 holds
// nv nu^2, w2 nv^2 nu values per element.
template <int NV, int NU>
void contractions(double* v, int32_t nv_rt, const double* u, int32_t nu_rt, const double* A,
                  const double* Bt, const double* Ct, int32_t nelv, double* __restrict w1,
                  double* __restrict w2) {
  const int64_t nv = NV > 0 ? NV : nv_rt, nu = NU > 0 ? NU : nu_rt;
  const int64_t nu2 = nu * nu, nv2 = nv * nv, nu3 = nu2 * nu, nv3 = nv2 * nv;
  const int64_t s1 = nv * nu2, s2 = nv2 * nu;
  for (int64_t q = 0; q < nu2; ++q)
    for (int64_t i = 0; i < nv; ++i)
      for (int64_t e = 0; e < nelv; ++e) {
        double s = 0.0;
        for (int64_t l = 0; l < nu; ++l) s += A[i + nv * l] * u[l + nu * q + nu3 * e];
        w1[i + nv * q + s1 * e] = s;
      }
  for (int64_t p = 0; p < nu; ++p)
    for (int64_t j = 0; j < nv; ++j)
      for (int64_t i = 0; i < nv; ++i)
        for (int64_t e = 0; e < nelv; ++e) {
          double s = 0.0;
          for (int64_t m = 0; m < nu; ++m) s += Bt[m + nu * j] * w1[i + nv * (m + nu * p) + s1 * e];
          w2[i + nv * j + nv2 * p + s2 * e] = s;
        }
  for (int64_t k = 0; k < nv; ++k)
    for (int64_t q = 0; q < nv2; ++q)
      for (int64_t e = 0; e < nelv; ++e) {
        double s = 0.0;
        for (int64_t p = 0; p < nu; ++p) s += Ct[p + nu * k] * w2[q + nv2 * p + s2 * e];
        v[q + nv2 * k + nv3 * e] = s;
      }
}

// All elements per contraction, with whole-field scratch.
template <int NV, int NU>
void all_elements(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                  const double* Bt, const double* Ct, int32_t nelv) {
  const auto w1 = scratch(int64_t{nv} * nu * nu * nelv);
  const auto w2 = scratch(int64_t{nv} * nv * nu * nelv);
  contractions<NV, NU>(v, nv, u, nu, A, Bt, Ct, nelv, w1.get(), w2.get());
}

}  // namespace

void tnsr3d_nu2nv4_sx(double* v, const double* u, const double* A, const double* Bt,
                      const double* Ct, int32_t nelv) {
  all_elements<4, 2>(v, 4, u, 2, A, Bt, Ct, nelv);
}

void tnsr3d_nu4_sx(double* v, int32_t nv, const double* u, const double* A, const double* Bt,
                   const double* Ct, int32_t nelv) {
  all_elements<0, 4>(v, nv, u, 4, A, Bt, Ct, nelv);
}

void tnsr1_3d_nu4nv2_sx(double* v, const double* A, const double* Bt, const double* Ct,
                        int32_t nelv) {
  all_elements<2, 4>(v, 2, v, 4, A, Bt, Ct, nelv);
}

void tnsr3d_nvnu_sx(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                    const double* Bt, const double* Ct, int32_t nelv) {
  const auto w1 = scratch(int64_t{nv} * nu * nu);
  const auto w2 = scratch(int64_t{nv} * nv * nu);
  for (int32_t e = 0; e < nelv; ++e)
    contractions<0, 0>(v + cube(nv) * e, nv, u + cube(nu) * e, nu, A, Bt, Ct, 1, w1.get(),
                       w2.get());
}

void tnsr1_3d_nvnu_sx(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                      const double* Ct, int32_t nelv) {
  const auto w1 = scratch(int64_t{nv} * nu * nu);
  const auto w2 = scratch(int64_t{nv} * nv * nu);
  auto one = [&](int32_t e) {
    contractions<0, 0>(v + cube(nv) * e, nv, v + cube(nu) * e, nu, A, Bt, Ct, 1, w1.get(),
                       w2.get());
  };
  // Growing writes past the input of later elements: go from the last element down.
  if (nv > nu) {
    for (int32_t e = nelv - 1; e >= 0; --e) one(e);
  } else {
    for (int32_t e = 0; e < nelv; ++e) one(e);
  }
}

void tnsr3d_el_sx(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                  const double* Bt, const double* Ct) {
  tnsr3d_nvnu_sx(v, nv, u, nu, A, Bt, Ct, 1);
}

tnsr3d_kernel tnsr3d_sx_choice(int32_t nv, int32_t nu) {
  if (nu == 2 && nv == 4) return tnsr3d_kernel::nu2nv4;
  if (nu == 4) return tnsr3d_kernel::nu4;
  return tnsr3d_kernel::nvnu;
}

tnsr1_3d_kernel tnsr1_3d_sx_choice(int32_t nv, int32_t nu) {
  return nu == 4 && nv == 2 ? tnsr1_3d_kernel::nu4nv2 : tnsr1_3d_kernel::nvnu;
}

void tnsr3d_sx(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
               const double* Bt, const double* Ct, int32_t nelv) {
  switch (tnsr3d_sx_choice(nv, nu)) {
    case tnsr3d_kernel::nu2nv4: return tnsr3d_nu2nv4_sx(v, u, A, Bt, Ct, nelv);
    case tnsr3d_kernel::nu4: return tnsr3d_nu4_sx(v, nv, u, A, Bt, Ct, nelv);
    case tnsr3d_kernel::nvnu: return tnsr3d_nvnu_sx(v, nv, u, nu, A, Bt, Ct, nelv);
  }
}

void tnsr1_3d_sx(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                 const double* Ct, int32_t nelv) {
  switch (tnsr1_3d_sx_choice(nv, nu)) {
    case tnsr1_3d_kernel::nu4nv2: return tnsr1_3d_nu4nv2_sx(v, A, Bt, Ct, nelv);
    case tnsr1_3d_kernel::nvnu: return tnsr1_3d_nvnu_sx(v, nv, nu, A, Bt, Ct, nelv);
  }
}

void tnsr2d_el_sx(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                  const double* Bt) {
  // nu^2 nv + 1 values, the first nv nu of them the product A u.
  const auto work = scratch(int64_t{nu} * nu * nv + 1);
  mxm(A, nv, u, nu, work.get(), nu);
  mxm(work.get(), nv, Bt, nu, v, nv);
}

}  // namespace vork
