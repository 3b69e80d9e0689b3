/*
 * Provides the vertex references and the distance, mean, comparison and id helpers that concrete
 * elements build on. init allocates the references and init_points fills them; the helpers
 * dereference them, so they must all be set first.
 */
#include "mesh/element.hpp"

namespace vork {

void element_t::init(int32_t id, int32_t gdim, int32_t npts) {
  free();
  set_id(id);
  gdim_ = gdim;
  npts_ = npts;
  pts_ = std::make_unique<point_ptr[]>(static_cast<size_t>(npts));
}

void element_t::free() { pts_.reset(); }

void element_t::init_points(int32_t id, int32_t gdim, std::initializer_list<point_t*> pts) {
  init(id, gdim, static_cast<int32_t>(pts.size()));
  int32_t k = 0;
  for (point_t* p : pts) pts_[k++].p = p;
}

double element_t::dist2(int a, int b, int ncoords) const {
  const point_t& p = *pts_[a].p;
  const point_t& q = *pts_[b].p;
  double d = 0.0;
  for (int c = 0; c < ncoords; ++c) {
    const double dc = p.x[c] - q.x[c];
    d += dc * dc;
  }
  return d;
}

point_t element_t::vertex_mean(int ncoords, double factor) const {
  point_t r;
  for (int c = 0; c < ncoords; ++c) {
    double s = 0.0;
    for (int32_t k = 0; k < npts_; ++k) s += pts_[k].p->x[c];
    r.x[c] = factor * s;
  }
  return r;
}

bool element_t::same_vertices(const element_t& other) const {
  // Equal counts let the loop index both vertex arrays with one k.
  if (gdim() != other.gdim() || npts() != other.npts()) return false;
  for (int32_t k = 0; k < npts_; ++k) {
    if (point(k)->ne(*other.point(k))) return false;
  }
  return true;
}

void element_t::id_pair_sorted(int a, int b, int32_t& lo, int32_t& hi) const {
  const int32_t ia = pts_[a].p->id();
  const int32_t ib = pts_[b].p->id();
  // Equal ids come out as lo == hi, the case hex_t::edge_id tests for.
  lo = ia < ib ? ia : ib;
  hi = ia < ib ? ib : ia;
}

}  // namespace vork
