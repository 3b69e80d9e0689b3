#pragma once
// A binary bounding-volume hierarchy of axis-aligned boxes in a pool of nodes addressed by
// index (from 0; -1 is the null index). Leaves hold the box of one object and the caller's
// index of it (from 0); inner nodes the union of their children's boxes. Filled in bulk
// (leaves in box order, paired level by level) or one object at a time by a surface-area cost
// rule, and queried for the objects whose boxes overlap a given box, with explicit stacks.
#include <cstdint>
#include <optional>
#include <vector>

#include "adt/stack.hpp"
#include "global_interpolation/aabb.hpp"

namespace vork {

class aabb_node_t {
 public:
  aabb_t box;
  int32_t object_index = -1;
  int32_t parent_index = -1;
  int32_t left_index = -1;
  int32_t right_index = -1;
  int32_t next_index = -1;

  /// Sets every link and the object index to -1; the box stays.
  void init();
  const aabb_t& get_aabb() const { return box; }
  int32_t get_object_index() const { return object_index; }
  int32_t get_parent_index() const { return parent_index; }
  int32_t get_left_index() const { return left_index; }
  int32_t get_right_index() const { return right_index; }
  /// Both child links null.
  bool is_leaf() const { return left_index == -1 && right_index == -1; }
  /// A leaf with an object index >= 0, or an inner node with two children and none.
  bool is_valid() const;
  bool less(const aabb_node_t& o) const { return box.less(o.box); }
  bool greater(const aabb_node_t& o) const { return box.greater(o.box); }
  /// Distance from p to the box centre minus half the diameter: a lower bound of the
  /// distance from p to anything inside the box.
  double min_distance(const std::array<double, 3>& p) const;
};

class aabb_tree_t {
 public:
  /// Fresh empty tree with a pool of `capacity` nodes (at least 1); the pool later grows by
  /// that many nodes whenever it is full.
  void init(int32_t capacity);

  /// Rebuilds the tree in bulk over objects[0 .. n-1] of any kind get_aabb accepts, each box
  /// padded by `padding` (0 when absent); leaf object indices are the positions 0 .. n-1.
  template <class T>
  void build_tree(const T* objects, int32_t n, std::optional<double> padding = std::nullopt) {
    std::vector<aabb_t> boxes(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i) boxes[i] = vork::get_aabb(objects[i], padding.value_or(0.0));
    build_from_boxes(boxes);
  }
  /// The same over given boxes.
  void build_tree_aabb(const aabb_t* boxes, int32_t n,
                       std::optional<double> padding = std::nullopt) {
    build_tree(boxes, n, padding);
  }

  /// Adds one leaf with the object's box (no padding) and the given index.
  template <class T>
  void insert_object(const T& object, int32_t object_index) {
    const int32_t i = allocate_node();
    nodes_[i].box = vork::get_aabb(object);
    nodes_[i].object_index = object_index;
    insert_leaf(i);
  }

  /// Pushes onto `overlaps` (not cleared) the object index of every leaf whose box overlaps
  /// the object's box, except `object_index` (-1: none excluded); right subtrees first.
  template <class T>
  void query_overlaps(const T& object, int32_t object_index, stack_i4_t& overlaps) const {
    query_box(vork::get_aabb(object), object_index, overlaps);
  }

  /// Leaves reachable from the root.
  int32_t get_size() const;
  /// Non-empty and every reachable node valid.
  bool valid_tree() const;
  /// Writes the nodes, root first, depth first, right subtree first, to standard output.
  void print() const;

  int32_t get_root_index() const { return root_index_; }
  aabb_node_t get_root_node() const { return nodes_[root_index_]; }
  aabb_node_t get_node(int32_t i) const { return nodes_[i]; }
  /// Reference to node i without a copy, for traversals on the hot path.
  const aabb_node_t& node(int32_t i) const { return nodes_[i]; }
  aabb_t get_aabb(int32_t i) const { return nodes_[i].box; }
  int32_t get_parent_index(int32_t i) const { return nodes_[i].parent_index; }
  int32_t get_left_index(int32_t i) const { return nodes_[i].left_index; }
  int32_t get_right_index(int32_t i) const { return nodes_[i].right_index; }
  aabb_node_t get_parent_node(int32_t i) const { return nodes_[nodes_[i].parent_index]; }
  aabb_node_t get_left_node(int32_t i) const { return nodes_[nodes_[i].left_index]; }
  aabb_node_t get_right_node(int32_t i) const { return nodes_[nodes_[i].right_index]; }

  /// A node from the free list (growing the pool by the growth step when it is empty).
  int32_t allocate_node();
  /// Returns node i to the free list.
  void deallocate_node(int32_t i);
  /// Grows the pool to `capacity` nodes; indices stay valid.
  void resize_node_pool(int32_t capacity);
  /// Links the allocated node i, whose box and object index are set, into the tree.
  void insert_leaf(int32_t i);
  /// Recomputes the boxes from node i up to the root.
  void fix_upwards_tree(int32_t i);

  int32_t allocated_node_count() const { return allocated_node_count_; }
  int32_t node_capacity() const { return node_capacity_; }
  int32_t next_free_index() const { return next_free_index_; }

 private:
  void build_from_boxes(const std::vector<aabb_t>& boxes);
  void query_box(const aabb_t& query, int32_t object_index, stack_i4_t& overlaps) const;
  // Calls visit(index, node) for every node reachable from the root, depth first, right
  // subtree first, with a work stack of the given initial size.
  template <class F>
  void walk(int32_t stack_size, F&& visit) const;

  std::vector<aabb_node_t> nodes_;
  int32_t root_index_ = -1;
  int32_t allocated_node_count_ = 0;
  int32_t next_free_index_ = -1;
  int32_t node_capacity_ = 0;
  int32_t growth_size_ = 1;
};

}  // namespace vork
