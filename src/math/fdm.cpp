/*
 * Prepares and runs an element-by-element direct solve built from 1-D eigenproblems. init measures
 * each element and obtains its neighbours' lengths through a gather-scatter sum, then setup_fast
 * turns those lengths into eigenvector matrices and inverted eigenvalue sums, which compute hands
 * to fdm_do_fast_cpu. The order matters: lengths come before matrices, and init before compute.
 * The object holds plain pointers to the space, dofmap, gather-scatter and mesh, so these must
 * outlive its use.
 */
#include "math/fdm.hpp"

#include <cmath>
#include <string>

#include "common/utils_error.hpp"
#include "gs/gather_scatter.hpp"
#include "math/blas_lapack.hpp"
#include "math/fdm_cpu.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/fast3d.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

template <class V>
void release(V& v) {
  // Swapping with an empty temporary gives the storage back at once; clear() would keep the
  // capacity.
  V().swap(v);
}

// Own mean lengths of every element: the inverse square root of the weighted mean of
// 1/distance^2 between opposite faces over the interior lines, so short lines dominate. Line
// (j, k) carries the weight w(j-1) w(k-1) of the point before it.
void plane_space(fdm_t& f, const double* x, const double* y, const double* z) {
  const space_t& Xh = *f.space;
  const int32_t lx = Xh.lx, dim = f.dim(), nelv = f.mesh->nelv;
  const double* w = Xh.weight_x.data();
  const int64_t lxyz = static_cast<int64_t>(Xh.lx) * Xh.ly * Xh.lz;
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t o = lxyz * e;
    const auto at = [&](int32_t i, int32_t j, int32_t k) { return o + i + lx * (j + lx * k); };
    const auto dist2 = [&](int64_t a, int64_t b) {
      const double dx = x[a] - x[b], dy = y[a] - y[b];
      if (dim == 2) return dx * dx + dy * dy;
      const double dz = z[a] - z[b];
      return dx * dx + dy * dy + dz * dz;
    };
    double num[3] = {0.0, 0.0, 0.0}, den[3] = {0.0, 0.0, 0.0};
    if (dim == 3) {
      for (int32_t b = 1; b <= lx - 2; ++b)
        for (int32_t a = 1; a <= lx - 2; ++a) {
          // Interior indices start at 1, so the shifted weight index runs from 0 to lx - 3.
          const double wt = w[a - 1] * w[b - 1];
          num[0] += wt / dist2(at(lx - 1, a, b), at(0, a, b));
          num[1] += wt / dist2(at(a, lx - 1, b), at(a, 0, b));
          num[2] += wt / dist2(at(a, b, lx - 1), at(a, b, 0));
          den[0] += wt;
          den[1] += wt;
          den[2] += wt;
        }
    } else {
      for (int32_t a = 1; a <= lx - 2; ++a) {
        const double wt = w[a - 1];
        num[0] += wt / dist2(at(lx - 1, a, 0), at(0, a, 0));
        num[1] += wt / dist2(at(a, lx - 1, 0), at(a, 0, 0));
        den[0] += wt;
        den[1] += wt;
      }
    }
    // Two equally weighted lines of length 1 and 2 give a mean of (1 + 0.25) / 2 = 0.625 and a
    // length of about 1.26, below the plain average 1.5. With lx < 3 there would be no lines and
    // this would be 0/0, which init prevents by returning early.
    f.len_own_r[e] = 1.0 / std::sqrt(num[0] / den[0]);
    f.len_own_s[e] = 1.0 / std::sqrt(num[1] / den[1]);
    if (dim == 3) f.len_own_t[e] = 1.0 / std::sqrt(num[2] / den[2]);
  }
}

// Own lengths, then the neighbours' ones: every element writes its own length normal to each
// face at the face-interior points, one sum exchanges them, and subtracting the own length
// leaves the neighbour's (0 across a facet without one), whatever the neighbour's orientation.
void swap_lengths(fdm_t& f, const double* x, const double* y, const double* z) {
  plane_space(f, x, y, z);
  const int32_t lx = f.space->lx, dim = f.dim(), nelv = f.mesh->nelv;
  const int64_t lxyz = static_cast<int64_t>(f.space->lx) * f.space->ly * f.space->lz;
  double* lf = f.len_field.data();
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t o = lxyz * e;
    const auto at = [&](int32_t i, int32_t j, int32_t k) { return o + i + lx * (j + lx * k); };
    if (dim == 3) {
      // Edges and corners are skipped because more than two elements can meet there; a
      // face-interior point receives at most one foreign contribution.
      for (int32_t b = 1; b <= lx - 2; ++b)
        for (int32_t a = 1; a <= lx - 2; ++a) {
          lf[at(0, a, b)] = lf[at(lx - 1, a, b)] = f.len_own_r[e];
          lf[at(a, 0, b)] = lf[at(a, lx - 1, b)] = f.len_own_s[e];
          lf[at(a, b, 0)] = lf[at(a, b, lx - 1)] = f.len_own_t[e];
        }
    } else {
      for (int32_t a = 1; a <= lx - 2; ++a) {
        lf[at(0, a, 0)] = lf[at(lx - 1, a, 0)] = f.len_own_r[e];
        lf[at(a, 0, 0)] = lf[at(a, lx - 1, 0)] = f.len_own_s[e];
      }
    }
  }
  f.gs->op_r4(lf, f.dofmap->size(), GS_OP_ADD);
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t o = lxyz * e;
    const int32_t m = dim == 3 ? 1 : 0;  // the third index of a face point
    const auto at = [&](int32_t i, int32_t j, int32_t k) { return o + i + lx * (j + lx * k); };
    // The loops above gave every interior point of a face the same value, so one sample per face
    // is enough. With own length 0.5 and neighbour 0.25 the sum is 0.75, and the subtraction
    // leaves 0.25.
    f.len_left_r[e] = lf[at(0, 1, m)] - f.len_own_r[e];
    f.len_right_r[e] = lf[at(lx - 1, 1, m)] - f.len_own_r[e];
    f.len_left_s[e] = lf[at(1, 0, m)] - f.len_own_s[e];
    f.len_right_s[e] = lf[at(1, lx - 1, m)] - f.len_own_s[e];
    if (dim == 3) {
      f.len_left_t[e] = lf[at(1, 1, 0)] - f.len_own_t[e];
      f.len_right_t[e] = lf[at(1, 1, lx - 1)] - f.len_own_t[e];
    }
  }
}

// A z = lambda B z (B symmetric positive definite), eigenvectors into A, B-orthonormal,
// eigenvalues ascending.
void generalev(double* A, double* B, double* lam, int32_t nl, double* work, int32_t lwork) {
  const int itype = 1;
  int info = 0;
  // dsygv reads the upper triangles and overwrites both matrices, B with its Cholesky factor, so
  // the caller must rebuild A and B before each call. The two trailing ones are the hidden lengths
  // of "V" and "U".
  dsygv_(&itype, "V", "U", &nl, A, &nl, B, &nl, lam, work, &lwork, &info, 1, 1);
  if (info != 0) vork_error("fdm: dsygv failed (info = " + std::to_string(info) + ")");
}

// Zero the rows of the points a line excludes: a Dirichlet end drops its end and overlap
// points, another positive type its overlap point; type 0 and negative types drop nothing.
void zero_excluded_rows(double* S, int32_t nl, int32_t left_type, int32_t right_type) {
  // A row is one point across all eigenvectors, so clearing it removes that point from the
  // transform in both directions. For lx = 4, nl = 6: rows 0 and 5 are the overlap points, rows 1
  // and 4 the element's own ends.
  const auto zero_row = [&](int32_t p) {
    for (int32_t c = 0; c < nl; ++c) S[p + static_cast<int64_t>(nl) * c] = 0.0;
  };
  if (left_type == 1) {
    zero_row(0);
    zero_row(1);
  } else if (left_type > 0) {
    zero_row(0);
  }
  if (right_type == 1) {
    zero_row(nl - 1);
    zero_row(nl - 2);
  } else if (right_type > 0) {
    zero_row(nl - 1);
  }
}

// For each element and direction, builds the 1-D pair, diagonalises it and stores the
// eigenvectors; once all directions are done, their eigenvalues are combined into the inverse
// sums.
void setup_fast(fdm_t& f, const double* ahat, const double* bhat) {
  const int32_t lx = f.space->lx, n = lx - 1, nl = f.nl(), dim = f.dim();
  const int32_t nelv = f.mesh->nelv, nfcs = 2 * dim;
  const int64_t nn = static_cast<int64_t>(nl) * nl;
  const int32_t lwork = 4 * nl * nl * nl;
  // lam keeps one spectrum of nl values per direction side by side, because the inverse sums need
  // all of them together.
  std::vector<double> A(nn), B(nn), work(lwork), lam(3 * static_cast<size_t>(nl));
  const std::vector<double>* left[3] = {&f.len_left_r, &f.len_left_s, &f.len_left_t};
  const std::vector<double>* own[3] = {&f.len_own_r, &f.len_own_s, &f.len_own_t};
  const std::vector<double>* right[3] = {&f.len_right_r, &f.len_right_s, &f.len_right_t};
  const int64_t box = dim == 3 ? nn * nl : nn;
  for (int32_t e = 0; e < nelv; ++e) {
    double tau = 0.0;
    for (int32_t d = 0; d < dim; ++d) {
      // Facets come in pairs per direction, left then right, with 2 dim entries per element.
      int32_t lt = f.mesh->facet_type[2 * d + nfcs * e];
      int32_t rt = f.mesh->facet_type[2 * d + 1 + nfcs * e];
      const double ll = (*left[d])[e], lo = (*own[d])[e], lr = (*right[d])[e];
      // A facet nothing marked and no neighbour shares has nothing to extend into.
      if (lt == 0 && !(ll > 0.0)) lt = 2;
      // Type 2 also keeps the matrix builders from dividing by a zero neighbour length.
      if (rt == 0 && !(lr > 0.0)) rt = 2;
      fdm_setup_fast1d_a(A.data(), lt, rt, ll, lo, lr, ahat, n);
      fdm_setup_fast1d_b(B.data(), lt, rt, ll, lo, lr, bhat, n);
      double* ld = lam.data() + static_cast<int64_t>(nl) * d;
      generalev(A.data(), B.data(), ld, nl, work.data(), lwork);
      // This has to wait until after the eigensolve: the unit diagonal entries of excluded points
      // keep B positive definite for dsygv, and only then may their rows be cleared.
      zero_excluded_rows(A.data(), nl, lt, rt);
      // Each direction stores the eigenvector matrix followed by its transpose. With nl = 6 and
      // dim = 3, element 1, direction 2 starts at 36 * 2 * (2 + 3) = 360.
      double* s0 = f.eigvec.data() + nn * (0 + 2 * (d + static_cast<int64_t>(dim) * e));
      double* s1 = s0 + nn;
      for (int32_t c = 0; c < nl; ++c)
        for (int32_t p = 0; p < nl; ++p) {
          s0[p + nl * c] = A[p + nl * c];
          s1[c + nl * p] = A[p + nl * c];
        }
      // Eigenvalues ascend, so this range leaves out the smallest and the largest one of the
      // direction.
      tau += vlmax(ld + 1, nl - 2);
    }
    tau *= 1.0e-5;
    const double* lr = lam.data();
    const double* ls = lr + nl;
    const double* lt = ls + nl;
    double* inv = f.inv_eigsum.data() + box * e;
    const int32_t nk = dim == 3 ? nl : 1;
    for (int32_t k = 0; k < nk; ++k)
      for (int32_t j = 0; j < nl; ++j)
        for (int32_t i = 0; i < nl; ++i) {
          double sigma = lr[i] + ls[j];
          if (dim == 3) sigma += lt[k];
          // The threshold scales with the element's own spectrum. If the directions add up to 400,
          // tau is 0.004: a sum of 0.5 is stored as 2, while a near-zero one of 1e-12 is stored as
          // 0 instead of blowing up to 1e12.
          inv[i + nl * (j + static_cast<int64_t>(nl) * k)] = sigma > tau ? 1.0 / sigma : 0.0;
        }
  }
}

}  // namespace

// The element's lx points plus one overlap point at each end; 0 while no space is set.
int32_t fdm_t::nl() const { return space ? space->lx + 2 : 0; }

int32_t fdm_t::dim() const { return mesh ? mesh->gdim : 0; }

// Builds the column-major nl x nl stiffness matrix of one line. Rows 1 to lx are the element's
// points, rows 0 and lx + 1 the overlap points. Only type 0 couples to a neighbour; any other type
// leaves a bare 1 on the overlap diagonal.
void fdm_setup_fast1d_a(double* A, int32_t left_type, int32_t right_type, double left_len,
                        double own_len, double right_len, const double* ahat, int32_t n) {
  const int32_t lx = n + 1, nl = n + 3, na = n + 1;
  const auto a = [&](int32_t p, int32_t q) -> double& { return A[p + static_cast<int64_t>(nl) * q]; };
  const auto ah = [&](int32_t p, int32_t q) { return ahat[p + static_cast<int64_t>(na) * q]; };
  for (int64_t p = 0; p < static_cast<int64_t>(nl) * nl; ++p) A[p] = 0.0;
  // These ones survive only at Dirichlet ends, which the loop below skips; elsewhere it overwrites
  // them.
  a(1, 1) = 1.0;
  a(lx, lx) = 1.0;
  // With n = 3, a Dirichlet left end and an open right end, points 1 to 3 are copied into rows 2
  // to 4 and row 1 stays an identity row.
  const int32_t a0 = left_type == 1 ? 1 : 0;
  const int32_t a1 = right_type == 1 ? n - 1 : n;
  // The factor maps the reference interval of length 2 to the real length: a length of 0.5 gives
  // 4.
  const double so = 2.0 / own_len;
  for (int32_t q = a0; q <= a1; ++q)
    for (int32_t p = a0; p <= a1; ++p) a(p + 1, q + 1) = so * ah(p, q);
  if (left_type == 0) {
    const double sl = 2.0 / left_len;
    // The left neighbour's last two points, n - 1 and n, land on rows 0 and 1. Row 1 is shared, so
    // its diagonal adds to the own entry, which must therefore already be in place.
    a(0, 0) = sl * ah(n - 1, n - 1);
    a(1, 0) = sl * ah(n, n - 1);
    a(0, 1) = sl * ah(n - 1, n);
    a(1, 1) += sl * ah(n, n);
  } else {
    a(0, 0) = 1.0;
  }
  if (right_type == 0) {
    const double sr = 2.0 / right_len;
    // Mirror case: the right neighbour's points 0 and 1 land on rows lx and lx + 1, the first of
    // them shared.
    a(lx, lx) += sr * ah(0, 0);
    a(lx + 1, lx) = sr * ah(1, 0);
    a(lx, lx + 1) = sr * ah(0, 1);
    a(lx + 1, lx + 1) = sr * ah(1, 1);
  } else {
    a(lx + 1, lx + 1) = 1.0;
  }
}

// Mass counterpart with the same rows and end rules as the stiffness builder. It is diagonal,
// reads only the first n + 1 entries of bhat, and scales by length / 2 instead of 2 / length.
void fdm_setup_fast1d_b(double* B, int32_t left_type, int32_t right_type, double left_len,
                        double own_len, double right_len, const double* bhat, int32_t n) {
  const int32_t lx = n + 1, nl = n + 3;
  const auto b = [&](int32_t p, int32_t q) -> double& { return B[p + static_cast<int64_t>(nl) * q]; };
  for (int64_t p = 0; p < static_cast<int64_t>(nl) * nl; ++p) B[p] = 0.0;
  b(1, 1) = 1.0;
  b(lx, lx) = 1.0;
  const int32_t a0 = left_type == 1 ? 1 : 0;
  const int32_t a1 = right_type == 1 ? n - 1 : n;
  const double so = own_len / 2.0;
  for (int32_t p = a0; p <= a1; ++p) b(p + 1, p + 1) = so * bhat[p];
  if (left_type == 0) {
    const double sl = left_len / 2.0;
    b(0, 0) = sl * bhat[n - 1];
    b(1, 1) += sl * bhat[n];
  } else {
    b(0, 0) = 1.0;
  }
  if (right_type == 0) {
    const double sr = right_len / 2.0;
    b(lx, lx) += sr * bhat[0];
    b(lx + 1, lx + 1) = sr * bhat[1];
  } else {
    b(lx + 1, lx + 1) = 1.0;
  }
}

// Empties the tables and forgets the references; the objects they point to are not destroyed.
void fdm_t::free() {
  release(eigvec);
  release(inv_eigsum);
  release(len_left_r);
  release(len_left_s);
  release(len_left_t);
  release(len_own_r);
  release(len_own_s);
  release(len_own_t);
  release(len_right_r);
  release(len_right_s);
  release(len_right_t);
  release(len_field);
  space = nullptr;
  dofmap = nullptr;
  gs = nullptr;
  mesh = nullptr;
}

void fdm_t::init(space_t& Xh, dofmap_t& dm, gs_t& gs_h) {
  // Starting empty means a repeated init, or the early return below, leaves no tables from an
  // earlier setup.
  free();
  space = &Xh;
  dofmap = &dm;
  gs = &gs_h;
  // nl() and dim() read space and mesh, so both must be set before the sizes are computed.
  mesh = dm.msh;
  const int32_t lx = Xh.lx;
  // Two points per direction have no interior lines to measure: keep the references only,
  // compute refuses to run.
  if (lx < 3) return;
  const int32_t nl_ = nl(), d = dim(), nelv = mesh->nelv;
  const int64_t nn = static_cast<int64_t>(nl_) * nl_;
  const int64_t box = d == 3 ? nn * nl_ : nn;
  eigvec.assign(nn * 2 * d * nelv, 0.0);
  inv_eigsum.assign(box * nelv, 0.0);
  for (auto* v : {&len_left_r, &len_left_s, &len_left_t, &len_own_r, &len_own_s, &len_own_t,
                  &len_right_r, &len_right_s, &len_right_t})
    v->assign(nelv, 0.0);
  // The exchange sums the whole field, including points swap_lengths never writes, so those must
  // start at zero.
  len_field.assign(dm.size(), 0.0);

  const int32_t n = lx - 1;
  const int64_t l2 = static_cast<int64_t>(lx) * lx;
  std::vector<double> ahat(l2), bhat(l2), c(l2), dd(l2), z(l2), dint(l2), jint(l2), bg(l2),
      zg(l2), dg(l2), jg(l2), w(2 * static_cast<int64_t>(lx));
  // Of everything semhat fills, only ahat and bhat are used afterwards.
  semhat(ahat.data(), bhat.data(), c.data(), dd.data(), z.data(), dint.data(), jint.data(),
         bg.data(), zg.data(), dg.data(), jg.data(), n, w.data());

  swap_lengths(*this, dm.x.data(), dm.y.data(), dm.z.data());
  setup_fast(*this, ahat.data(), bhat.data());
}

// Requires an earlier init, since space is dereferenced before any check.
void fdm_t::compute(double* e, double* r) {
  if (space->lx < 3)
    vork_error("fdm: local solver needs lx >= 3 (lx = " + std::to_string(space->lx) + ")");
  fdm_do_fast_cpu(e, r, eigvec.data(), inv_eigsum.data(), nl(), dim(), mesh->nelv);
}

}  // namespace vork
