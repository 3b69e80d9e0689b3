/*
 * Host products forward to the CPU kernels, apart from a variant made of three matrix products;
 * outer-product accumulation and transposes are plain loops here. Point evaluation is the
 * one-element product with an output size of one. Offsets into large arrays are widened to 64 bits
 * before multiplying.
 */
#include "math/tensor.hpp"

#include "common/utils_error.hpp"
#include "math/bcknd/cpu/tensor_cpu.hpp"
#include "math/mxm.hpp"

namespace vork {

void tnsr3d(double* v, int32_t nv, const double* u, int32_t nu, const double* A, const double* Bt,
            const double* Ct, int32_t nelements) {
  if (nelements == 0) return;
  tnsr3d_cpu(v, nv, u, nu, A, Bt, Ct, nelements);
}

void tnsr3d_el(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
               const double* Bt, const double* Ct) {
  tnsr3d_el_cpu(v, nv, u, nu, A, Bt, Ct);
}

// Input is addressed by element number, but output and matrices by list position, so el_list = {4,
// 1} puts element 4 in block 0 of v and element 1 in block 1. A repeated element gets a separate
// result per entry.
void tnsr3d_el_list(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                    const double* Bt, const double* Ct, const int32_t* el_list, int32_t n) {
  if (n == 0) return;
  const int64_t nv3 = static_cast<int64_t>(nv) * nv * nv;
  // With nu = 8 a block has 512 values, so a 32-bit offset would overflow from element 4194304 on.
  const int64_t nu3 = static_cast<int64_t>(nu) * nu * nu;
  const int64_t nvnu = static_cast<int64_t>(nv) * nu;
  for (int32_t i = 0; i < n; ++i)
    tnsr3d_el_cpu(v + nv3 * i, nv, u + nu3 * el_list[i], nu, A + nvnu * i, Bt + nvnu * i,
                  Ct + nvnu * i);
}

void tnsr1_3d(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
              const double* Ct, int32_t nelements) {
  if (nelements == 0) return;
  tnsr1_3d_cpu(v, nv, nu, A, Bt, Ct, nelements);
}

void tnsr2d_el(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
               const double* Bt) {
  tnsr2d_el_cpu(v, nv, u, nu, A, Bt);
}

void tnsr3d_mxm(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                const double* Bt, const double* Ct, double* w) {
  // r: v as nv x nu^2; s: block k of w (nv x nv) from block k of v (nv x nu); t: v as nv^2 x nv.
  mxm(A, nv, u, nu, v, nu * nu);
  // The last product reads w alone, which is why v can hold the first intermediate and then be
  // overwritten by the result. For nv = 2 and nu = 3, v needs 18 values at first and 8 at the end,
  // and w needs 12.
  for (int32_t k = 0; k < nu; ++k) mxm(v + k * nv * nu, nv, Bt, nu, w + k * nv * nv, nv);
  mxm(w, nv * nv, Ct, nu, v, nv);
}

void triple_tensor_product_scalar(double& value, const double* u, int32_t n, const double* hr,
                                  const double* hs, const double* ht) {
  // With nv = 1 the matrices are single rows or columns, stored identically, so hr, hs and ht need
  // no transposing.
  tnsr3d_el(&value, 1, u, n, hr, hs, ht);
}

void triple_tensor_product_vector(double* values, const double* u1, const double* u2,
                                  const double* u3, int32_t n, const double* hr, const double* hs,
                                  const double* ht) {
  triple_tensor_product_scalar(values[0], u1, n, hr, hs, ht);
  triple_tensor_product_scalar(values[1], u2, n, hr, hs, ht);
  triple_tensor_product_scalar(values[2], u3, n, hr, hs, ht);
}

void tnsr_add_outer(double* s, const double* h1, const double* h2, const double* h3, int32_t nx,
                    int32_t ny, int32_t nz) {
  for (int32_t k = 0; k < nz; ++k) {
    for (int32_t j = 0; j < ny; ++j) {
      const double hh = h2[j] * h3[k];
      // Start of column (j, k): nx = 3, ny = 4, j = 1, k = 2 gives 3 * (1 + 4 * 2) = 27.
      double* col = s + static_cast<int64_t>(nx) * (j + static_cast<int64_t>(ny) * k);
      for (int32_t i = 0; i < nx; ++i) col[i] = col[i] + h1[i] * hh;
    }
  }
}

void trsp(double* a, int32_t na, const double* b, int32_t nb) {
  for (int32_t p = 0; p < nb; ++p)
    for (int32_t q = 0; q < na; ++q) a[q + static_cast<int64_t>(na) * p] = b[p + static_cast<int64_t>(nb) * q];
}

void trsp_inplace(double* a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Starting above the diagonal swaps each pair once; a full range would swap it twice and
    // restore the original matrix.
    for (int32_t j = i + 1; j < n; ++j) {
      const double t = a[j + static_cast<int64_t>(n) * i];
      a[j + static_cast<int64_t>(n) * i] = a[i + static_cast<int64_t>(n) * j];
      a[i + static_cast<int64_t>(n) * j] = t;
    }
  }
}

// Stops even for zero elements, unlike the host version.
void tnsr3d_device(void*, int32_t, void*, int32_t, void*, void*, void*, int32_t) {
  vork_error("No device backend configured");
}

void tnsr3d_el_list_device(void*, int32_t, void*, int32_t, void*, void*, void*, void*, int32_t) {
  vork_error("No device backend configured");
}

}  // namespace vork
