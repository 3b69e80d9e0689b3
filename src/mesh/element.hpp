#pragma once
// The abstract mesh element: a global id, a dimension and references to vertices owned by the
// element's container (the mesh's point array or a search mesh's point list). An element never
// owns or releases its points; the points must stay where they are while elements refer to them.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "adt/tuple.hpp"
#include "mesh/point.hpp"

namespace vork {

class element_t : public entity_t {
public:
  element_t() = default;
  element_t(const element_t&) = delete;
  element_t& operator=(const element_t&) = delete;
  element_t(element_t&&) noexcept = default;
  element_t& operator=(element_t&&) noexcept = default;
  virtual ~element_t() { free(); }

  /// Length of the element's characteristic diagonal or edge.
  virtual double diameter() const = 0;
  /// Vertex mean; its id is -1.
  virtual point_t centroid() const = 0;
  /// Same exact type (or kin, see the concrete types) and the same vertices position by position.
  virtual bool equal(const element_t& other) const = 0;

  /// Releases the previous vertex array, sets id, gdim and npts and allocates npts empty vertex
  /// references; the concrete initialiser fills them.
  void init(int32_t id, int32_t gdim, int32_t npts);
  /// Releases the vertex array only; safe on an element never initialised.
  void free();

  // Facet and edge keys, called through the base by connectivity. Each element kind fills
  // one tuple kind (hex_t: tuple4_i4_t facets, tuple_i4_t edges; quad_t, tri_t: tuple_i4_t
  // facets; tet_t: tuple3_i4_t facets, tuple_i4_t edges); a tuple of any other kind is left
  // unchanged. Tuples are plain values without run-time type, so the kind is picked by
  // overload: the base versions do nothing and each element overrides those of its kinds.

  /// Vertex ids of facet i (from 0) sorted ascending: the facet's key.
  virtual void facet_id(tuple_i4_t&, int) const {}
  virtual void facet_id(tuple3_i4_t&, int) const {}
  virtual void facet_id(tuple4_i4_t&, int) const {}
  template <tuple_kind T>
  void facet_id(T&, int) const {}
  /// As facet_id with the ids in the facet table's order.
  virtual void facet_order(tuple_i4_t&, int) const {}
  virtual void facet_order(tuple3_i4_t&, int) const {}
  virtual void facet_order(tuple4_i4_t&, int) const {}
  template <tuple_kind T>
  void facet_order(T&, int) const {}
  /// Vertex ids of edge i (from 0), smaller first.
  virtual void edge_id(tuple_i4_t&, int) const {}
  template <tuple_kind T>
  void edge_id(T&, int) const {}

  int32_t gdim() const { return gdim_; }
  int32_t npts() const { return npts_; }
  int32_t n_points() const { return npts_; }
  /// Vertex i, counted from 0; the caller keeps i below npts.
  point_t* point(int i) const { return pts_[i].p; }

protected:
  /// element_t::init with npts = pts.size(), then vertex k refers to the k-th given point.
  void init_points(int32_t id, int32_t gdim, std::initializer_list<point_t*> pts);
  /// Squared distance of vertices a and b over the first ncoords coordinates, summed in order.
  double dist2(int a, int b, int ncoords = 3) const;
  /// Point with id -1 whose first ncoords coordinates are factor times the vertex sums
  /// (vertices added in order); the others are 0.
  point_t vertex_mean(int ncoords, double factor) const;
  /// Same gdim, same npts and no vertex pair that differs, position by position.
  bool same_vertices(const element_t& other) const;
  /// x[k] = id of vertex nodes[k] for k below n: a facet's ids in table order.
  template <class X>
  void ids_in_order(X& x, const int* nodes, int n) const {
    for (int k = 0; k < n; ++k) x[k] = pts_[nodes[k]].p->id();
  }
  /// Sorts x[0..n-1] ascending by exchange over the pairs (a, b), a < b, in increasing order,
  /// swapping when the later value is smaller.
  template <class X>
  static void exchange_sort(X& x, int n) {
    for (int a = 0; a < n - 1; ++a) {
      for (int b = a + 1; b < n; ++b) {
        if (x[b] < x[a]) {
          const auto v = x[a];
          x[a] = x[b];
          x[b] = v;
        }
      }
    }
  }
  /// Ids of vertices a and b, smaller first.
  void id_pair_sorted(int a, int b, int32_t& lo, int32_t& hi) const;

  int32_t gdim_ = 0;
  int32_t npts_ = 0;
  std::unique_ptr<point_ptr[]> pts_;
};

}  // namespace vork
