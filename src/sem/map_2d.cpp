/*
 * Averages 3-D fields along one direction and samples the result on a plane of element faces. The
 * init method builds the layer map first, then the plane's points and ids, and last the domain
 * height, using the same column exchange that later sums the fields. Both public averaging methods
 * pass raw field pointers to average_arrays, which integrates each line within its element, sums
 * along the column, overwrites the input and then samples it. The work fields are shared by init
 * and the averaging, so their contents hold only within one call.
 */
#include "sem/map_2d.hpp"

#include <mpi.h>

#include <cmath>

#include "comm/comm.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "field/field_list.hpp"
#include "field/field_math.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "io/fld_file_data.hpp"
#include "math/math.hpp"
#include "math/vector.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// Calls fn(first, stride) for every line of element e along reference direction d: the
// field index of its point 0 and the step to the next point.
template <class Fn>
void for_lines(int32_t e, int32_t d, int32_t lx, Fn&& fn) {
  // The step is the index of point 1 in element 0: 1, lx or lx * lx, so 64 for lx = 8 and d = 2.
  // Plane 0 holds the first point of each line exactly once.
  const int64_t stride = map_1d_t::line_index(0, d, 1, lx);
  map_1d_t::for_plane(e, d, 0, lx, [&](int64_t first) { fn(first, stride); });
}

}  // namespace

void map_2d_t::init_char(coef_t& c, std::string_view d, double tol, std::string_view source) {
  const std::string_view s = trim_trailing(d);
  int32_t a = 0;
  if (s == "x")
    a = 1;
  else if (s == "y")
    a = 2;
  else if (s == "z")
    a = 3;
  else
    vork_error("Direction not supported, map_2d");
  init(c, a, tol, source);
}

void map_2d_t::init(coef_t& c, int32_t d, double tol, std::string_view source) {
  free();
  layer_map.name = "map_2d";
  layer_map.init(c, d, tol, source);
  msh = c.msh;
  coef = &c;
  dof = c.dof;
  dofmap_t& dm = const_cast<dofmap_t&>(*dof);
  u.init_external_dof(dm);
  old_u.init_external_dof(dm);
  avg_u.init_external_dof(dm);
  el_heights.init_external_dof(dm);
  dir = d;
  const int32_t lx = dof->Xh->lx, lxy = lx * dof->Xh->ly, nelv = msh->nelv;
  const std::vector<int32_t>& dir_el = layer_map.dir_el;

  // A column that does not close on itself counts end elements twice. The numbers are kept;
  // the user is told once.
  if (!map_columns_closed(*msh, dir_el, true))
    map_warn_open("map_2d: averaged direction is not periodic; averages are not line means");

  nelv_2d = 0;
  for (int32_t e = 0; e < nelv; ++e)
    if (layer_map.el_lvl[e] == 0) ++nelv_2d;
  MPI_Allreduce(&nelv_2d, &glb_nelv_2d, 1, MPI_INT, MPI_SUM, vork_comm);
  offset_el_2d = 0;
  int32_t scan = 0;
  // MPI_Exscan leaves the receive buffer of rank 0 undefined, so the offset keeps its 0 there.
  // Counts of 2, 0 and 3 give offsets 0, 2 and 2, hence ids 1-2, none and 3-5.
  MPI_Exscan(&nelv_2d, &scan, 1, MPI_INT, MPI_SUM, vork_comm);
  if (pe_rank != 0) offset_el_2d = scan;
  el_idx_2d.resize(nelv_2d);
  for (int32_t i = 0; i < nelv_2d; ++i) el_idx_2d[i] = offset_el_2d + i + 1;

  n_2d = nelv_2d * lxy;
  idx_2d.clear();
  idx_2d.reserve(n_2d);
  // Plane element i owns entries i * lxy to (i + 1) * lxy - 1, so 32 to 47 for i = 2 and lx = 4.
  // The coordinates and values of the output follow this order.
  for (int32_t e = 0; e < nelv; ++e)
    if (layer_map.el_lvl[e] == 0)
      map_1d_t::for_plane(e, dir_el[e], 0, lx,
                          [&](int64_t i) { idx_2d.push_back(static_cast<int32_t>(i)); });

  // Element heights: the extent from vertex 0 to the vertex at the end of the aligned edge.
  const int32_t lxyz = lx * lx * lx;
  for (int32_t e = 0; e < nelv; ++e) {
    const element_t& el = *msh->elements[e].e;
    const int vtx[3] = {1, 2, 4};
    const double h =
        std::fabs(el.point(vtx[dir_el[e]])->x[dir - 1] - el.point(0)->x[dir - 1]);
    std::fill_n(el_heights.x() + static_cast<int64_t>(e) * lxyz, lxyz, h);
  }
  // Starting all three fields from the heights turns the column sum into the domain's extent:
  // layers of 0.5, 1.0 and 0.5 give 2.0. Averaging divides by it, so it has to be known first.
  field_copy(u, el_heights);
  field_copy(old_u, el_heights);
  field_copy(avg_u, el_heights);
  perform_global_summation(u, avg_u, old_u, layer_map.n_el_lvls, dir_el, *coef->gs_h,
                           coef->mult.data(), *msh, lx);
  // A rank without elements has no column to read; it never uses the height.
  domain_height = nelv > 0 ? u.x()[0] : 0.0;
}

void map_2d_t::free() {
  idx_2d = {};
  el_idx_2d = {};
  msh = nullptr;
  dof = nullptr;
  coef = nullptr;
}

// The quadrature weights on [-1, 1] sum to 2, which the 2 in the scale cancels. A constant 3 with
// element height 0.5 and domain height 2 becomes 0.375 per point and 0.75 for the line, its share
// of the mean. u_out must be a different field from u, as it is zeroed before u is read.
void perform_local_summation(field_t& u_out, field_t& u, const field_t& el_heights,
                             double domain_height, const std::vector<int32_t>& dir_el,
                             const coef_t& coef, const mesh_t& msh, int32_t lx) {
  field_col2(u, el_heights);
  field_cmult(u, 1.0 / (2.0 * domain_height));
  field_rzero(u_out);
  const double* wx = coef.Xh->weight_x.data();
  double* o = u_out.x();
  const double* x = u.x();
  for (int32_t e = 0; e < msh.nelv; ++e)
    for_lines(e, dir_el[e], lx, [&](int64_t first, int64_t stride) {
      double s = 0.0;
      for (int32_t k = 0; k < lx; ++k) s += wx[k] * x[first + k * stride];
      for (int32_t k = 0; k < lx; ++k) o[first + k * stride] = s;
    });
}

// On entry u, avg and old must hold the same values, constant along each line. With three periodic
// layers a, b and c, the lowest starts at a, receives c across its bottom in the first pass and b
// in the second; a further pass would count a again. One layer needs no pass.
void perform_global_summation(field_t& u, field_t& avg, field_t& old, int32_t n_layers,
                              const std::vector<int32_t>& dir_el, gs_t& gs_h,
                              const double* mult, const mesh_t& msh, int32_t lx) {
  const int32_t lxyz = lx * lx * lx;
  std::vector<double> t(lxyz);
  double *ux = u.x(), *ax = avg.x(), *ox = old.x();
  for (int32_t pass = 0; pass + 1 < n_layers; ++pass) {
    gs_h.op_fld(u, GS_OP_ADD);
    col2(ux, mult, u.size());
    for (int32_t e = 0; e < msh.nelv; ++e) {
      const int64_t base = static_cast<int64_t>(e) * lxyz;
      // On a plane between two layers u now holds the mean of both sides, so twice the mean less
      // the own value is the neighbour's: own 2, neighbour 6, mean 4, 2 * 4 - 2 = 6. The copy in t
      // lets both end planes be swapped without reading overwritten values.
      for (int32_t i = 0; i < lxyz; ++i) t[i] = 2.0 * ux[base + i] - ox[base + i];
      // Each end plane passes on what arrived across the other; the bottom plane of avg
      // adds what arrived across the bottom.
      const int64_t top = map_1d_t::line_index(0, dir_el[e], lx - 1, lx);
      map_1d_t::for_plane(e, dir_el[e], 0, lx, [&](int64_t b) {
        const int64_t lb = b - base, lt = lb + top;
        ux[b] = t[lt];
        ax[b] += t[lb];
        ux[base + lt] = t[lb];
      });
      // The next pass subtracts what this element sent, so old has to follow the swapped u.
      std::copy(ux + base, ux + base + lxyz, ox + base);
    }
  }
  for (int32_t e = 0; e < msh.nelv; ++e)
    for_lines(e, dir_el[e], lx, [&](int64_t first, int64_t stride) {
      for (int32_t k = 0; k < lx; ++k) ux[first + k * stride] = ax[first];
    });
}

void map_2d_t::average_arrays(fld_file_data_t& out, double* const* f, int32_t m) {
  const int32_t lx = dof->Xh->lx, ly = dof->Xh->ly;
  out.init(nelv_2d, offset_el_2d);
  out.gdim = 2;
  out.lx = lx;
  out.ly = ly;
  out.lz = 1;
  out.glb_nelv = glb_nelv_2d;
  const int32_t n2d = nelv_2d * lx * ly;
  out.x.init(n2d);
  out.y.init(n2d);
  // The plane's axes are (z, y) for dir 1, (x, z) for dir 2 and (x, y) for dir 3.
  const double* c1 = dir == 1 ? dof->z.data() : dof->x.data();
  const double* c2 = dir == 3 ? dof->y.data() : dir == 2 ? dof->z.data() : dof->y.data();
  for (int32_t i = 0; i < n2d; ++i) {
    out.x.x()[i] = c1[idx_2d[i]];
    out.y.x()[i] = c2[idx_2d[i]];
  }
  out.idx = el_idx_2d;
  out.init_n_fields(m, n2d);
  field_rzero(u);
  field_rzero(old_u);
  field_rzero(avg_u);
  const int32_t lxx = lx, n = u.size();
  for (int32_t j = 0; j < m; ++j) {
    copy(old_u.x(), f[j], n);
    perform_local_summation(u, old_u, el_heights, domain_height, layer_map.dir_el, *coef, *msh,
                            lxx);
    // old_u holds the scaled input here, so it is reloaded with the line integrals to give the
    // summation its equal start.
    field_copy(old_u, u);
    field_copy(avg_u, u);
    perform_global_summation(u, avg_u, old_u, layer_map.n_el_lvls, layer_map.dir_el,
                             *coef->gs_h, coef->mult.data(), *msh, lxx);
    copy(f[j], u.x(), n);
  }
  // The return has to stay behind the loop: a rank with no first-layer element still takes part in
  // the exchanges that carry values along the columns.
  if (n2d == 0) return;  // no plane point here: the data set holds no vector to fill
  std::vector<vector_ptr_t> v(m);
  out.get_list(v.data(), m);
  for (int32_t j = 0; j < m; ++j)
    for (int32_t i = 0; i < n2d; ++i) v[j].ptr->x()[i] = f[j][idx_2d[i]];
}

void map_2d_t::average_field_list(fld_file_data_t& out, field_list_t& fields) {
  std::vector<double*> f(fields.size());
  for (int32_t j = 0; j < fields.size(); ++j) f[j] = fields.x(j);
  average_arrays(out, f.data(), fields.size());
}

// The pointers lead into the vectors of in, so its 3-D values are replaced by the averages. Each
// vector must hold at least u.size() values in the mesh's local point order.
void map_2d_t::average(fld_file_data_t& out, fld_file_data_t& in) {
  const int32_t m = in.size();
  std::vector<vector_ptr_t> v(m);
  in.get_list(v.data(), m);
  std::vector<double*> f(m);
  for (int32_t j = 0; j < m; ++j) f[j] = v[j].ptr->x();
  average_arrays(out, f.data(), m);
}

}  // namespace vork
