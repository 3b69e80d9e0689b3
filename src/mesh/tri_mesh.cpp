#include "mesh/tri_mesh.hpp"

#include <string>

#include "common/utils_error.hpp"

namespace vork {

void tri_mesh_t::init(int32_t nelv) {
  free();
  if (nelv > 0) {
    el_ = std::make_unique<tri_t[]>(static_cast<std::size_t>(nelv));
    points_ = std::make_unique<point_t[]>(3 * static_cast<std::size_t>(nelv));
    capacity_ = nelv;
  }
  nelv_ = 0;
  mpts_ = 0;
}

void tri_mesh_t::free() {
  el_.reset();  // the triangles first: they refer to the points
  points_.reset();
  nelv_ = 0;
  mpts_ = 0;
  capacity_ = 0;
}

void tri_mesh_t::add_element(const point_t& p1, const point_t& p2, const point_t& p3) {
  if (nelv_ >= capacity_) {
    vork_error("tri_mesh_add_element: the mesh is full (" + std::to_string(capacity_) +
               " triangles)");
  }
  point_t* p = &points_[static_cast<std::size_t>(mpts_)];
  p[0] = p1;
  p[1] = p2;
  p[2] = p3;
  ++nelv_;
  el_[static_cast<std::size_t>(nelv_ - 1)].init(nelv_, &p[0], &p[1], &p[2]);
  mpts_ += 3;
}

}  // namespace vork
