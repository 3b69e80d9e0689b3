#include "sem/dofmap.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "adt/tuple.hpp"
#include "common/mask.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "math/tensor.hpp"
#include "mesh/element.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "mesh/quad.hpp"
#include "sem/fast3d.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

dofmap_t::dofmap_t() = default;

dofmap_t::~dofmap_t() { dofmap_t::free(); }

// ---- Life cycle ------------------------------------------------------------------------

void dofmap_t::init(mesh_t& mesh, space_t& space) {
  if ((mesh.gdim == 3 && space.lz == 1) || (mesh.gdim == 2 && space.lz > 1)) {
    vork_error("Invalid dimension of function space for the given mesh");
  }
  // Every element slot must hold an element with its vertices (local positions from 1).
  for (int32_t e = 0; e < mesh.nelv; ++e) {
    const element_t* el = static_cast<size_t>(e) < mesh.elements.size()
                              ? mesh.elements[static_cast<size_t>(e)].e.get()
                              : nullptr;
    if (el == nullptr || el->npts() == 0 || el->point(0) == nullptr)
      vork_error("Mesh element " + std::to_string(e + 1) + " is not set");
  }
  // Points inside edges and facets are numbered by the edge and facet numbers, which would
  // join different places. The mesh agreed on the pair over all ranks: all stop alike.
  if (mesh.edge_clash[0] != 0 && std::max({space.lx, space.ly, space.lz}) > 2)
    vork_error("Two different mesh edges join the vertices with ids " +
               std::to_string(mesh.edge_clash[0]) + " and " + std::to_string(mesh.edge_clash[1]) +
               ": a periodic direction needs one, or at least three, element layers");
  this->free();

  msh = &mesh;
  Xh = &space;
  n_points = space.lx * space.ly * space.lz * mesh.nelv;
  const auto n = static_cast<size_t>(n_points);

  global_id.assign(n, 0);
  shared = std::make_unique<bool[]>(n);  // all false
  number_points();

  x.assign(n, 0.0);
  y.assign(n, 0.0);
  z.assign(n, 0.0);
  generate_xyz();
}

void dofmap_t::free() {
  for (auto* a : {&x, &y, &z}) std::vector<double>().swap(*a);
  std::vector<int64_t>().swap(global_id);
  shared.reset();
  n_points = 0;  // no size without arrays
  msh = nullptr;
  Xh = nullptr;
  if (subset_mesh != nullptr) {
    subset_mesh->free();
    subset_mesh.reset();
  }
}

int64_t dofmap_t::global_size() const {
  // lx*ly*lz*glb_nelv overflows 4 bytes for meshes of a few million elements.
  return int64_t{Xh->lx} * Xh->ly * Xh->lz * msh->glb_nelv;
}

// ---- Global numbering ------------------------------------------------------------------

namespace {

// Position of vertex v (from 0) of an element in its point slab: bit b of v picks the first
// or last point in direction b.
int32_t corner_index(int v, int32_t n, int32_t gdim) {
  const int32_t far = n - 1;
  int32_t idx = (v & 1) * far + ((v >> 1) & 1) * far * n;
  if (gdim == 3) idx += ((v >> 2) & 1) * far * n * n;
  return idx;
}

// Slab stride of the direction in which vertices a and b differ (one bit), signed towards b.
int32_t edge_stride(int a, int b, int32_t n) {
  const int bit = a ^ b;
  const int32_t s = bit == 1 ? 1 : (bit == 2 ? n : n * n);
  return (b & bit) != 0 ? s : -s;
}

// The corner (from 0, in face-node order) that face f's numbering counts from, given its
// corner ids c[0..3] in that order: the first of smallest id. A face joined to its own
// periodic image (one element layer along one of its directions) holds that id at two
// neighbouring corners, which the ids cannot tell apart: there it is the one lower along
// the axis of the edge between them, alike in every copy of the face, as that edge runs.
int face_origin(const element_t& el, int f, const int32_t* c) {
  int origin = 0;
  for (int q = 1; q < 4; ++q) {
    if (c[q] < c[origin]) origin = q;
  }
  int twin = -1, holders = 0;
  for (int q = 0; q < 4; ++q) {
    if (c[q] != c[origin]) continue;
    ++holders;
    if (q != origin) twin = q;
  }
  if (holders != 2 || (twin - origin) % 2 == 0) return origin;
  const int a = hex_t::face_nodes[f][origin], b = hex_t::face_nodes[f][twin];
  for (int i = 0; i < 12; ++i) {
    const int* e = hex_t::edge_nodes[i];
    if (!((e[0] == a && e[1] == b) || (e[0] == b && e[1] == a))) continue;
    tuple_i4_t key;  // (-(1 + its axis), id): its ends carry one id
    el.edge_id(key, i);
    const auto axis = static_cast<size_t>(-key.x[0] - 1);
    return el.point(b)->x[axis] < el.point(a)->x[axis] ? twin : origin;
  }
  return origin;
}

// Offset of interior face point (A, B) in its face block from the corner ids c[0..3] in
// face-node order: counted from the corner `origin` (face_origin), fast towards its neighbour
// of smaller id.
int64_t face_offset(const int32_t* c, int origin, int64_t A, int64_t B, int64_t N) {
  const int64_t rA = N - 1 - A, rB = N - 1 - B;
  switch (origin) {
    case 0:
      return c[1] < c[3] ? A * N + B : A + B * N;
    case 1:
      return c[2] < c[0] ? A + rB * N : A * N + rB;
    case 2:
      return c[3] < c[1] ? rA * N + rB : rA + rB * N;
    default:
      return c[0] < c[2] ? rA + N * B : rA * N + B;
  }
}

}  // namespace

void dofmap_t::number_points() {
  const mesh_t& m = *msh;
  const int32_t n = Xh->lx;
  const int32_t lxyz = Xh->lx * Xh->ly * Xh->lz;
  const int32_t gdim = m.gdim;
  const int64_t N = n - 2;
  const int64_t P = m.glb_mpts;
  const int64_t E = m.glb_meds;

  for (int32_t e = 0; e < m.nelv; ++e) {
    const element_t& el = *m.elements[e].e;
    int64_t* gid = global_id.data() + static_cast<size_t>(lxyz) * e;
    bool* shr = shared.get() + static_cast<size_t>(lxyz) * e;

    // Corners: the vertices' own ids.
    for (int v = 0; v < m.npts; ++v) {
      const point_t& p = *el.point(v);
      const int32_t c = corner_index(v, n, gdim);
      gid[c] = p.id();
      shr[c] = m.is_shared_point(p);
    }
    if (N <= 0) continue;

    // Edge interiors: numbered from the end with the smaller vertex id, so that every element
    // holding the edge agrees whatever its local direction.
    const int nedges = gdim == 3 ? 12 : 4;
    for (int i = 0; i < nedges; ++i) {
      const int* nodes = gdim == 3 ? hex_t::edge_nodes[i] : quad_t::face_nodes[i];
      tuple_i4_t key;
      if (gdim == 3) {
        el.edge_id(key, i);
      } else {
        el.facet_id(key, i);
      }
      const int64_t g = m.get_global_edge(key);
      const bool flag = m.is_shared_edge(key);
      const int64_t base = P + 1 + (g - 1) * N;
      const int32_t c0 = corner_index(nodes[0], n, gdim);
      const int32_t s = edge_stride(nodes[0], nodes[1], n);
      // An edge from a vertex to its own periodic image (key (-(1 + axis), id)) runs forward
      // where it advances along its axis, alike in every copy of it.
      const bool forward =
          key.x[0] < 0 ? el.point(nodes[1])->x[static_cast<size_t>(-key.x[0] - 1)] >
                             el.point(nodes[0])->x[static_cast<size_t>(-key.x[0] - 1)]
                       : key.x[0] == gid[c0];
      for (int64_t t = 1; t <= N; ++t) {
        const int32_t idx = c0 + static_cast<int32_t>(t) * s;
        gid[idx] = forward ? base + (t - 1) : base + (N - t);
        shr[idx] = flag;
      }
    }
    if (gdim != 3) continue;

    // Face interiors: the offset within the face block depends on the corner ids only.
    for (int f = 0; f < 6; ++f) {
      const int* c = hex_t::face_nodes[f];
      tuple4_i4_t order, key;
      el.facet_order(order, f);
      el.facet_id(key, f);
      const int64_t g = m.get_global_facet(key);
      const bool flag = m.is_shared_facet(key);
      const int64_t base = P + E * N + 1 + (g - 1) * N * N;
      const int32_t c1 = corner_index(c[0], n, gdim);
      const int32_t sA = edge_stride(c[0], c[3], n);  // c1 -> c4
      const int32_t sB = edge_stride(c[0], c[1], n);  // c1 -> c2
      const int origin = face_origin(el, f, order.x);
      for (int64_t A = 0; A < N; ++A) {
        for (int64_t B = 0; B < N; ++B) {
          const int32_t idx = c1 + static_cast<int32_t>(A + 1) * sA + static_cast<int32_t>(B + 1) * sB;
          gid[idx] = base + face_offset(order.x, origin, A, B, N);
          shr[idx] = flag;
        }
      }
    }
  }
}

// ---- Coordinates -----------------------------------------------------------------------

namespace {

// Curve-type codes read by the coordinate generation.
constexpr int32_t CURVE_ARC = 3;
constexpr int32_t CURVE_MIDPOINT = 4;

// Vertices (from 0) of nek5000 side s in the side's direction.
constexpr int side_vertices[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                      {7, 6}, {6, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
// Midpoint of side s in the 3 x 3 x 3 grid (the 3 x 3 grid for sides 0..3 in 2-D).
constexpr int side_midpoint[12][3] = {{1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0},
                                      {1, 0, 2}, {2, 1, 2}, {1, 2, 2}, {0, 1, 2},
                                      {0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};

// h (n x m) with h(i, a) the order-0 Lagrange weight of node a at point pts[i], through the
// transpose of the weight columns that fd_weights_full gives; ht (m x n) is that column array.
void lagrange_weights(double* h, double* ht, const double* pts, int32_t n, const double* nodes,
                      int32_t m) {
  for (int32_t i = 0; i < n; ++i) fd_weights_full(pts[i], nodes, m - 1, 0, ht + m * i);
  trsp(h, n, ht, m);
}

// Linear weights of the n-point grid `pts` (n x 3, column d for direction d) and the work
// space of the tensor product, built once and reused for every element.
struct linear_weights {
  int32_t n = 0;
  std::vector<double> h, ht, work;
  linear_weights(const double* pts, int32_t np, int32_t gdim)
      : n(np), h(static_cast<size_t>(2 * np) * 3), ht(static_cast<size_t>(2 * np) * 3),
        work(static_cast<size_t>(2 * np * np)) {
    static constexpr double ends[2] = {-1.0, 1.0};
    for (int d = 0; d < gdim; ++d) {
      lagrange_weights(h.data() + 2 * n * d, ht.data() + 2 * n * d, pts + n * d, n, ends, 2);
    }
  }
};

// The (bi/tri)linear map of element el onto the grid of w: x, y (and z in 3-D) receive
// n^gdim values each.
void linear_map(linear_weights& w, const mesh_t& msh, int32_t el, double* x_e, double* y_e,
                double* z_e) {
  const element_t& elem = *msh.elements[el].e;
  const int32_t n = w.n;
  const int nv = msh.gdim == 3 ? 8 : 4;
  double xv[3][8];
  for (int v = 0; v < nv; ++v) {
    for (int c = 0; c < 3; ++c) xv[c][v] = elem.point(v)->x[c];
  }
  double* out[3] = {x_e, y_e, z_e};
  if (msh.gdim == 3) {
    for (int c = 0; c < 3; ++c) {
      tnsr3d_mxm(out[c], n, xv[c], 2, w.h.data(), w.ht.data() + 2 * n, w.ht.data() + 4 * n,
                 w.work.data());
    }
  } else {
    for (int c = 0; c < 2; ++c) tnsr2d_el(out[c], n, xv[c], 2, w.h.data(), w.ht.data() + 2 * n);
  }
}

// Weight of an end function at t: (1 - t)/2 for the first end, (1 + t)/2 for the last.
inline double end_weight(int end, double t) { return end == 0 ? (1.0 - t) / 2.0 : (1.0 + t) / 2.0; }

}  // namespace

void dofmap_xyz_linear(const space_t& Xh, const mesh_t& msh, int32_t el, double* x_e,
                       double* y_e, double* z_e) {
  linear_weights w(Xh.points.data(), Xh.lx, msh.gdim);
  linear_map(w, msh, el, x_e, y_e, z_e);
}

void dofmap_xyz_midpoint(const space_t& Xh, const mesh_t& msh, int32_t el, double* x_e,
                         double* y_e, double* z_e, const int32_t* types,
                         const double (*params)[5]) {
  const int32_t gdim = msh.gdim;
  space_t Xh3;
  if (gdim == 3) {
    Xh3.init(GLL, 3, 3, 3);
  } else {
    Xh3.init(GLL, 3, 3);
  }
  const double* zg = Xh3.points.data();
  double x3[3][27] = {};
  linear_weights w3(zg, 3, gdim);
  linear_map(w3, msh, el, x3[0], x3[1], x3[2]);

  const int nsides = gdim == 3 ? 12 : 4;
  for (int s = 0; s < nsides; ++s) {
    if (types[s] != CURVE_MIDPOINT) continue;
    const int* g = side_midpoint[s];
    const int idx = gdim == 3 ? g[0] + 3 * (g[1] + 3 * g[2]) : g[0] + 3 * g[1];
    for (int c = 0; c < gdim; ++c) x3[c][idx] = params[s][c];
  }

  double work1[27], work2[27];
  if (gdim == 3) {
    for (int c = 0; c < 3; ++c) gordon_hall_extend_3d(x3[c], zg, 3, 2, work1, work2);
  } else {
    // Said once for the mesh when it is read (mesh_t::note_midpoint_sides).
    for (int c = 0; c < 2; ++c) gordon_hall_extend_2d(x3[c], zg, 3, 2, work1, work2);
  }

  const int32_t n = Xh.lx;
  std::vector<double> h(static_cast<size_t>(3 * n) * 3), ht(static_cast<size_t>(3 * n) * 3);
  for (int d = 0; d < gdim; ++d) {
    lagrange_weights(h.data() + 3 * n * d, ht.data() + 3 * n * d, Xh.points.data() + n * d, n,
                     zg, 3);
  }
  double* out[3] = {x_e, y_e, z_e};
  if (gdim == 3) {
    std::vector<double> work(static_cast<size_t>(3 * n * n));
    for (int c = 0; c < 3; ++c) {
      tnsr3d_mxm(out[c], n, x3[c], 3, h.data(), ht.data() + 3 * n, ht.data() + 6 * n,
                 work.data());
    }
  } else {
    for (int c = 0; c < 2; ++c) tnsr2d_el(out[c], n, x3[c], 3, h.data(), ht.data() + 3 * n);
  }
}

void dofmap_edge_blend_weights(double* h, const double* points, int32_t gdim, int32_t lx) {
  auto at = [&](int32_t i, int d, int m) -> double& { return h[i + lx * (d + 3 * m)]; };
  for (int d = 0; d < 3; ++d) {
    for (int32_t i = 0; i < lx; ++i) {
      if (d < 2 || gdim == 3) {
        at(i, d, 0) = (1.0 - points[i + lx * d]) / 2.0;
        at(i, d, 1) = (1.0 + points[i + lx * d]) / 2.0;
      } else {
        at(i, d, 0) = 1.0;
        at(i, d, 1) = 1.0;
      }
    }
  }
}

void dofmap_arc_edge(int32_t side, const double* params, double* x_e, double* y_e, double*,
                     const space_t& Xh, const mesh_t& msh, int32_t el, int32_t gdim) {
  const element_t& elem = *msh.elements[el].e;
  const point_t& p1 = *elem.point(side_vertices[side][0]);
  const point_t& p2 = *elem.point(side_vertices[side][1]);
  const double x1 = p1.x[0], y1 = p1.x[1], x2 = p2.x[0], y2 = p2.x[1];
  const double r = params[0];
  const double dx = x2 - x1, dy = y2 - y1;
  const double D = std::sqrt(dx * dx + dy * dy);
  // A single-precision 1.00001 widened to double: the tolerance of the original criterion.
  if (std::abs(2.0 * r) <= 1.0000100135803223 * D) {
    vork_error("Radius to small for arced element surface");
  }
  double theta = std::abs(std::asin(D / (2.0 * r)));
  const double mx = (x1 + x2) / 2.0, my = (y1 + y2) / 2.0;
  const double rc = r * std::cos(theta);
  const double cx = mx - rc * ((y2 - y1) / D);
  const double cy = my - rc * ((x1 - x2) / D);
  const double phi0 = std::atan2(my - cy, mx - cx);
  if (r < 0.0) theta = -theta;
  const double ar = std::abs(r);

  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  std::vector<double> h(static_cast<size_t>(lx) * 6), ddx(static_cast<size_t>(lx)),
      ddy(static_cast<size_t>(lx));
  dofmap_edge_blend_weights(h.data(), Xh.points.data(), gdim, lx);
  const double* h1 = h.data();  // h(:, d, m) at h1 + lx*(d + 3*m)
  auto col = [&](int d, int m) { return h1 + lx * (d + 3 * m); };

  const int pos = side % 4;  // position around its face layer
  for (int32_t i = 0; i < lx; ++i) {
    const double t = Xh.points[i];
    const double phi = theta * t + phi0;
    const double ax = cx + ar * std::cos(phi), ay = cy + ar * std::sin(phi);
    const double l1 = col(0, 0)[i], l2 = col(0, 1)[i];
    const int32_t at = pos < 2 ? i : lx - 1 - i;
    ddx[at] = ax - (l1 * x1 + l2 * x2);
    ddy[at] = ay - (l1 * y1 + l2 * y2);
  }

  const double* layer = col(2, side < 4 ? 0 : 1);
  switch (pos) {
    case 0:  // along the first index at j = 0
    case 2:  // and at j = ly - 1
      tnsr_add_outer(x_e, ddx.data(), col(1, pos == 0 ? 0 : 1), layer, lx, ly, lz);
      tnsr_add_outer(y_e, ddy.data(), col(1, pos == 0 ? 0 : 1), layer, lx, ly, lz);
      break;
    default:  // along the second index at i = lx - 1 (position 1) or i = 0 (position 3)
      tnsr_add_outer(x_e, col(0, pos == 1 ? 1 : 0), ddx.data(), layer, lx, ly, lz);
      tnsr_add_outer(y_e, col(0, pos == 1 ? 1 : 0), ddy.data(), layer, lx, ly, lz);
      break;
  }
}

void gordon_hall_extend_3d(double* x, const double* zg, int32_t n, int32_t mode, double* work1,
                           double* work2) {
  const int32_t ends[2] = {0, n - 1};
  auto X = [&](const double* a, int32_t i, int32_t j, int32_t k) { return a[i + n * (j + n * k)]; };
  double* v = work1;
  double* e = work2;
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (int c = 0; c < 2; ++c) {
          for (int b = 0; b < 2; ++b) {
            for (int a = 0; a < 2; ++a) {
              s += X(x, ends[a], ends[b], ends[c]) * end_weight(a, zg[i]) * end_weight(b, zg[j]) *
                   end_weight(c, zg[k]);
            }
          }
        }
        v[i + n * (j + n * k)] = s;
      }
    }
  }
  const int32_t n3 = n * n * n;
  if (mode == 1) {
    std::copy(v, v + n3, x);
    return;
  }
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t i = 0; i < n; ++i) {
        double s = X(v, i, j, k);
        for (int c = 0; c < 2; ++c) {
          for (int b = 0; b < 2; ++b) {
            s += (X(x, i, ends[b], ends[c]) - X(v, i, ends[b], ends[c])) * end_weight(b, zg[j]) *
                 end_weight(c, zg[k]);
          }
        }
        for (int c = 0; c < 2; ++c) {
          for (int a = 0; a < 2; ++a) {
            s += (X(x, ends[a], j, ends[c]) - X(v, ends[a], j, ends[c])) * end_weight(a, zg[i]) *
                 end_weight(c, zg[k]);
          }
        }
        for (int b = 0; b < 2; ++b) {
          for (int a = 0; a < 2; ++a) {
            s += (X(x, ends[a], ends[b], k) - X(v, ends[a], ends[b], k)) * end_weight(a, zg[i]) *
                 end_weight(b, zg[j]);
          }
        }
        e[i + n * (j + n * k)] = s;
      }
    }
  }
  if (mode == 2) {
    std::copy(e, e + n3, x);
    return;
  }
  // Face corrections; v is free again and takes the result.
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t i = 0; i < n; ++i) {
        double s = X(e, i, j, k);
        for (int a = 0; a < 2; ++a) {
          s += (X(x, ends[a], j, k) - X(e, ends[a], j, k)) * end_weight(a, zg[i]);
        }
        for (int b = 0; b < 2; ++b) {
          s += (X(x, i, ends[b], k) - X(e, i, ends[b], k)) * end_weight(b, zg[j]);
        }
        for (int c = 0; c < 2; ++c) {
          s += (X(x, i, j, ends[c]) - X(e, i, j, ends[c])) * end_weight(c, zg[k]);
        }
        v[i + n * (j + n * k)] = s;
      }
    }
  }
  std::copy(v, v + n3, x);
}

void gordon_hall_extend_2d(double* x, const double* zg, int32_t n, int32_t mode, double* work1,
                           double* work2) {
  const int32_t ends[2] = {0, n - 1};
  auto X = [&](const double* a, int32_t i, int32_t j) { return a[i + n * j]; };
  double* v = work1;
  double* e = work2;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (int b = 0; b < 2; ++b) {
        for (int a = 0; a < 2; ++a) {
          s += X(x, ends[a], ends[b]) * end_weight(a, zg[i]) * end_weight(b, zg[j]);
        }
      }
      v[i + n * j] = s;
    }
  }
  const int32_t n2 = n * n;
  if (mode == 1) {
    std::copy(v, v + n2, x);
    return;
  }
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (int b = 0; b < 2; ++b) s += (X(x, i, ends[b]) - X(v, i, ends[b])) * end_weight(b, zg[j]);
      for (int a = 0; a < 2; ++a) s += (X(x, ends[a], j) - X(v, ends[a], j)) * end_weight(a, zg[i]);
      e[i + n * j] = s;
    }
  }
  add3(x, v, e, n2);
}

void dofmap_t::generate_xyz() {
  mesh_t& m = *msh;
  const space_t& S = *Xh;
  const int32_t lxyz = S.lx * S.ly * S.lz;
  const int32_t gdim = m.gdim;
  auto slab = [&](std::vector<double>& a, int32_t e) { return a.data() + static_cast<size_t>(lxyz) * e; };

  linear_weights w(S.points.data(), S.lx, gdim);
  for (int32_t e = 0; e < m.nelv; ++e) linear_map(w, m, e, slab(x, e), slab(y, e), slab(z, e));

  const int nsides = gdim == 3 ? 12 : 4;
  const auto& curves = m.curve.curve_el;
  const int32_t ncurves = std::min<int32_t>(m.curve.size, static_cast<int32_t>(curves.size()));
  if (S.lx > 2) {
    for (int32_t c = 0; c < ncurves; ++c) {
      const struct_curve_t& cv = curves[c];
      if (std::find(cv.curve_type, cv.curve_type + nsides, CURVE_MIDPOINT) == cv.curve_type + nsides) continue;
      const int32_t e = cv.el_idx;
      dofmap_xyz_midpoint(S, m, e, slab(x, e), slab(y, e), slab(z, e), cv.curve_type, cv.curve_data);
    }
  }
  // Arcs lie on the sides of the two face layers; a quadrilateral has only the first four.
  const int narc = gdim == 3 ? 8 : 4;
  for (int32_t c = 0; c < ncurves; ++c) {
    const struct_curve_t& cv = curves[c];
    const int32_t e = cv.el_idx;
    for (int s = 0; s < narc; ++s) {
      if (cv.curve_type[s] != CURVE_ARC) continue;
      dofmap_arc_edge(s, cv.curve_data[s], slab(x, e), slab(y, e), slab(z, e), S, m, e, gdim);
    }
  }

  if (m.user_deform) m.user_deform(m, x.data(), y.data(), z.data(), S.lx, S.ly, S.lz);
}

// ---- Other dofmaps -----------------------------------------------------------------------

void dofmap_t::init_from_dofmap(const dofmap_t& other, space_t& space) {
  this->init(*other.msh, space);
  if (other.Xh->lxyz == space.lxyz) {
    copy(x.data(), other.x.data(), n_points);
    copy(y.data(), other.y.data(), n_points);
    copy(z.data(), other.z.data(), n_points);
    return;
  }
  interpolator_t interp;
  interp.init(space, *other.Xh);
  interp.map(x.data(), other.x.data(), msh->nelv, space);
  interp.map(y.data(), other.y.data(), msh->nelv, space);
  interp.map(z.data(), other.z.data(), msh->nelv, space);
  interp.free();
}

void dofmap_t::subset_by_mask(dofmap_t& subset, const mask_t& mask) {
  if (subset_mesh != nullptr) {
    subset_mesh->free();
    subset_mesh.reset();
  }
  subset_mesh = std::make_unique<mesh_t>();
  msh->subset_by_mask(*subset_mesh, mask, Xh->lx, Xh->ly, Xh->lz);
  subset.init(*subset_mesh, *Xh);
  const int32_t m = mask.size();
  masked_gather_copy(subset.x.data(), x.data(), mask.get(), n_points, m);
  masked_gather_copy(subset.y.data(), y.data(), mask.get(), n_points, m);
  masked_gather_copy(subset.z.data(), z.data(), mask.get(), n_points, m);
}

}  // namespace vork
