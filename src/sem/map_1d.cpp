#include "sem/map_1d.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>

#include "comm/comm.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "field/field_list.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "math/matrix.hpp"
#include "math/vector.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

char axis_letter(int32_t dir) { return "xyz"[dir - 1]; }

// The refusal of a mesh not layered along `dir` by the map named `map`: "<source>, but must
// name a direction the mesh is layered in: <lack>", or without a source "<map>: the direction
// <d> must be one the mesh is layered in: <lack>". Every rank calls it alike: what it reports
// was judged over all ranks.
[[noreturn]] void refuse_mesh(std::string_view map, int32_t dir, std::string_view source,
                              const std::string& lack) {
  const std::string lead =
      source.empty() ? std::string(map) + ": the direction " + axis_letter(dir) +
                           " must be one the mesh is layered in"
                     : std::string(source) + ", but must name a direction the mesh is layered in";
  vork_error(lead + ": " + lack);
}

}  // namespace

std::string map_direction_source(std::string_view key_path, std::string_view value) {
  return "Parameter " + std::string(key_path) + " is \"" + std::string(value) + "\"";
}

void map_1d_t::init_char(coef_t& c, std::string_view d, double t, std::string_view source) {
  const std::string_view s = trim_trailing(d);
  int32_t keep = 0;
  if (s == "yz" || s == "zy")
    keep = 1;
  else if (s == "xz" || s == "zx")
    keep = 2;
  else if (s == "xy" || s == "yx")
    keep = 3;
  else
    vork_error("homogenous direction not supported");
  init(c, keep, t, source);
  if (!map_columns_closed(*msh, dir_el, false))
    map_warn_open("map_1d: averaged directions " + std::string(s) +
                  " are not periodic; averages are not plane means");
}

bool map_columns_closed(const mesh_t& msh, const std::vector<int32_t>& dir_el, bool along) {
  // A facet without a neighbour ends a column; its sums then count end elements twice.
  int32_t open = 0;
  const int32_t nelv = msh.nelv;
  const bool conn = msh.facet_neigh.size() >= static_cast<size_t>(6) * nelv;
  for (int32_t e = 0; conn && e < nelv && open == 0; ++e)
    for (int32_t f = 0; f < 6; ++f) {
      if ((f / 2 == dir_el[e]) != along) continue;
      if (msh.facet_neigh[f + 6 * static_cast<int64_t>(e)] == 0) open = 1;
    }
  MPI_Allreduce(MPI_IN_PLACE, &open, 1, MPI_INT32_T, MPI_LOR, vork_comm);
  return open == 0;
}

void map_warn_open(const std::string& text) {
  const std::string where = fatal_context();
  vork_log.warning(where.empty() ? text : text + " (in " + where + ")");
}

const double* map_1d_t::coordinate() const {
  return dir == 1 ? dof->x.data() : dir == 2 ? dof->y.data() : dof->z.data();
}

void map_1d_t::init(coef_t& c, int32_t d, double t, std::string_view source) {
  free();
  dir = d;
  tol = t;
  coef = &c;
  dof = c.dof;
  msh = c.msh;
  if (dir < 1 || dir > 3) vork_error("Invalid dir for geopmetric comm");
  const int32_t nelv = msh->nelv, lx = dof->Xh->lx, n = dof->size();
  const int32_t lxyz = lx * lx * lx;
  // Everything below walks hexahedra of lx points along each reference direction.
  const std::string along = std::string(" along ") + axis_letter(dir);
  const std::string no_layers = "its elements do not stack in complete layers" + along;
  if (msh->gdim != 3)
    refuse_mesh(name, dir, source,
                "the mesh is two-dimensional, and element layers are layers of hexahedra");
  if (dof->Xh->ly != lx || dof->Xh->lz != lx)
    vork_error("map_1d: the space must have as many points along every direction, not " +
               std::to_string(lx) + " x " + std::to_string(dof->Xh->ly) + " x " +
               std::to_string(dof->Xh->lz));
  const double* x = coordinate();
  dir_el.assign(nelv, 0);
  el_lvl.assign(nelv, -1);
  pt_lvl.assign(n, 0);
  std::vector<double> min_vals(n), min_temp(n);
  MPI_Barrier(vork_comm);

  // The reference edge from vertex 0 most nearly along the kept direction; ties go to the
  // lowest, NaN never wins.
  for (int32_t e = 0; e < nelv; ++e) {
    const element_t& el = *msh->elements[e].e;
    const point_t& p0 = *el.point(0);
    const int vtx[3] = {1, 2, 4};
    double best = 0.0;
    int32_t arg = 0;
    for (int32_t k = 0; k < 3; ++k) {
      const point_t& q = *el.point(vtx[k]);
      double a[3];
      for (int c3 = 0; c3 < 3; ++c3) a[c3] = std::fabs(q.x[c3] - p0.x[c3]);
      const double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      const double s = a[dir - 1] / len;
      if (k == 0 || s > best || (std::isnan(best) && !std::isnan(s))) {
        best = s;
        arg = k;
      }
    }
    dir_el[e] = arg;
  }

  const double glb_min = glmin(x, n);
  const double glb_max = glmax(x, n);
  // Each element's part of min_vals becomes its minimum; returns whether that is glb_min.
  auto settle = [&](int32_t e) {
    double* m = min_vals.data() + static_cast<int64_t>(e) * lxyz;
    const double v = *std::min_element(m, m + lxyz);
    std::fill(m, m + lxyz, v);
    return drelcmp(v, glb_min, tol);
  };
  // The plane of element e, counted from its low end along the kept direction.
  auto plane_from_low = [&](int32_t e, int32_t k) {
    const int32_t dd = dir_el[e];
    const bool reversed = x[line_index(e, dd, 0, lx)] > x[line_index(e, dd, lx - 1, lx)];
    return reversed ? lx - 1 - k : k;
  };
  std::copy(x, x + n, min_vals.begin());
  for (int32_t e = 0; e < nelv; ++e)
    if (settle(e) && el_lvl[e] == -1) el_lvl[e] = 0;

  // Every sweep moves the minimum up by one element layer: an element's low face takes the
  // value of the element below, its top face glb_max from the element above. A layered mesh
  // needs fewer sweeps than it has elements; beyond that some element never reaches glb_min.
  int32_t layer = 0;
  while (!drelcmp(glmax(min_vals.data(), n), glb_min, tol)) {
    if (layer >= msh->glb_nelv)
      refuse_mesh(name, dir, source,
                  no_layers + " (the search for layers did not end within " +
                      std::to_string(msh->glb_nelv) + " sweeps, one per element)");
    ++layer;
    for (int32_t e = 0; e < nelv; ++e)
      for_plane(e, dir_el[e], plane_from_low(e, 0), lx,
                [&](int64_t i) { min_vals[i] = glb_max; });
    min_temp = min_vals;
    coef->gs_h->op_vector(min_vals.data(), n, GS_OP_ADD);
    col2(min_vals.data(), coef->mult.data(), n);
    for (int32_t i = 0; i < n; ++i) min_vals[i] = 2.0 * min_vals[i] - min_temp[i];
    for (int32_t e = 0; e < nelv; ++e)
      if (settle(e) && el_lvl[e] == -1) el_lvl[e] = layer;
  }
  // The sweep ends once no point holds more than the minimum; an element whose values fell
  // below it on the way (a point shared by more elements than a layered mesh joins there)
  // has joined no layer. Judged over all ranks, so that every rank stops alike.
  int64_t unlayered = std::count(el_lvl.begin(), el_lvl.end(), -1);
  MPI_Allreduce(MPI_IN_PLACE, &unlayered, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  if (unlayered > 0)
    refuse_mesh(name, dir, source,
                no_layers + " (" + std::to_string(unlayered) + " of its " +
                    std::to_string(msh->glb_nelv) + " elements lie in no layer)");
  n_el_lvls = glimax(el_lvl.data(), nelv) + 1;
  // Complete layers cover the same cross-section: every one as many elements as the others,
  // so every level as many points.
  std::vector<int64_t> per_layer(n_el_lvls, 0);
  for (int32_t e = 0; e < nelv; ++e) ++per_layer[el_lvl[e]];
  MPI_Allreduce(MPI_IN_PLACE, per_layer.data(), n_el_lvls, MPI_INT64_T, MPI_SUM, vork_comm);
  const auto [fewest, most] = std::minmax_element(per_layer.begin(), per_layer.end());
  if (*fewest != *most)
    refuse_mesh(name, dir, source,
                no_layers + " (its " + std::to_string(n_el_lvls) + " layers hold from " +
                    std::to_string(*fewest) + " to " + std::to_string(*most) + " elements)");
  n_gll_lvls = n_el_lvls * lx;

  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < lx; ++k) {
      const int32_t lvl = el_lvl[e] * lx + k;
      for_plane(e, dir_el[e], plane_from_low(e, k), lx, [&](int64_t i) { pt_lvl[i] = lvl; });
    }

  // Every level a plane across the mesh: the elements that share a point agree on its plane
  // (the level without the repeat where two layers meet, and the top of a column that closes
  // on itself its bottom).
  {
    const int32_t planes = n_el_lvls * (lx - 1);
    std::vector<double> lo(n), hi(n);
    for (int32_t i = 0; i < n; ++i)
      lo[i] = hi[i] = (pt_lvl[i] / lx * (lx - 1) + pt_lvl[i] % lx) % planes;
    coef->gs_h->op_vector(lo.data(), n, GS_OP_MIN);
    coef->gs_h->op_vector(hi.data(), n, GS_OP_MAX);
    int32_t torn = 0;
    for (int32_t i = 0; i < n && torn == 0; ++i) torn = lo[i] != hi[i];
    MPI_Allreduce(MPI_IN_PLACE, &torn, 1, MPI_INT32_T, MPI_LOR, vork_comm);
    if (torn != 0)
      refuse_mesh(name, dir, source,
                  no_layers + " (elements that share a point put it in different levels)");
  }

  volume.assign(n_gll_lvls, 0.0);
  const double* B = coef->B.data();
  for (int32_t i = 0; i < n; ++i) volume[pt_lvl[i]] += B[i];
  MPI_Allreduce(MPI_IN_PLACE, volume.data(), n_gll_lvls, MPI_DOUBLE, MPI_SUM, vork_comm);
}

void map_1d_t::free() {
  dir_el = {};
  el_lvl = {};
  pt_lvl = {};
  volume = {};
  dof = nullptr;
  coef = nullptr;
  msh = nullptr;
  dir = 0;
  n_el_lvls = 0;
  n_gll_lvls = 0;
}

void map_1d_t::average(matrix_t& avg, const double* const* f, int32_t m) const {
  avg.free();
  avg.init(n_gll_lvls, m + 1);
  avg = 0.0;
  const int32_t n = dof->size();
  const double* B = coef->B.data();
  const double* c = coordinate();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t l = pt_lvl[i];
    avg.x(l, 0) += B[i] * c[i] / volume[l];
  }
  for (int32_t j = 0; j < m; ++j)
    for (int32_t i = 0; i < n; ++i) {
      const int32_t l = pt_lvl[i];
      avg.x(l, j + 1) += B[i] * f[j][i] / volume[l];
    }
  MPI_Allreduce(MPI_IN_PLACE, avg.x(), avg.size(), MPI_DOUBLE, MPI_SUM, vork_comm);
}

void map_1d_t::average_field_list(matrix_t& avg, const field_list_t& fields) const {
  std::vector<const double*> f(fields.size());
  for (int32_t j = 0; j < fields.size(); ++j) f[j] = fields.x(j);
  average(avg, f.data(), fields.size());
}

void map_1d_t::average_vector_ptr(matrix_t& avg, const vector_ptr_t* vecs, int32_t m) const {
  std::vector<const double*> f(m);
  for (int32_t j = 0; j < m; ++j) f[j] = vecs[j].ptr->x();
  average(avg, f.data(), m);
}

}  // namespace vork
