#pragma once
// A triangle surface mesh: triangles over a point list that the mesh owns, three points per
// triangle (no sharing between triangles). Describes what one rank holds.
#include <cstdint>
#include <memory>
#include <utility>

#include "mesh/point.hpp"
#include "mesh/tri.hpp"

namespace vork {

class tri_mesh_t {
 public:
  tri_mesh_t() = default;
  tri_mesh_t(const tri_mesh_t&) = delete;
  tri_mesh_t& operator=(const tri_mesh_t&) = delete;
  /// A moved-from mesh is empty with capacity 0.
  tri_mesh_t(tri_mesh_t&& o) noexcept { *this = std::move(o); }
  tri_mesh_t& operator=(tri_mesh_t&& o) noexcept {
    if (this != &o) {
      el_ = std::move(o.el_);
      points_ = std::move(o.points_);
      nelv_ = std::exchange(o.nelv_, 0);
      mpts_ = std::exchange(o.mpts_, 0);
      capacity_ = std::exchange(o.capacity_, 0);
    }
    return *this;
  }
  ~tri_mesh_t() { free(); }

  /// Releases what the mesh held, makes room for `nelv` triangles and 3*nelv points (none
  /// when nelv < 1) and sets both counts to 0.
  void init(int32_t nelv);
  /// Releases the triangles and the points; safe on a mesh never initialised.
  void free();
  /// Appends copies of p1, p2, p3 (coordinates and ids) to the point list and a triangle
  /// over the copies with id = the new triangle count. A mesh already holding its capacity
  /// stops the run (the triangles point into the point list, so it cannot grow).
  void add_element(const point_t& p1, const point_t& p2, const point_t& p3);

  /// Triangle i and point i, both counted from 0.
  tri_t& el(int32_t i) { return el_[static_cast<std::size_t>(i)]; }
  const tri_t& el(int32_t i) const { return el_[static_cast<std::size_t>(i)]; }
  point_t& points(int32_t i) { return points_[static_cast<std::size_t>(i)]; }
  const point_t& points(int32_t i) const { return points_[static_cast<std::size_t>(i)]; }
  int32_t nelv() const { return nelv_; }
  int32_t mpts() const { return mpts_; }
  /// Triangles the mesh has room for.
  int32_t capacity() const { return capacity_; }

 private:
  // Fixed arrays: the triangles point into points_, which never reallocates.
  std::unique_ptr<tri_t[]> el_;
  std::unique_ptr<point_t[]> points_;
  int32_t nelv_ = 0;
  int32_t mpts_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace vork
