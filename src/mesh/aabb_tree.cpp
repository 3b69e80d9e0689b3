/*
 * Builds and searches a tree of boxes whose nodes live in one array and refer to each other by
 * index. Unused nodes form a chain through next_index, from which both the bulk build and the
 * insertion draw. The bulk build sorts the boxes and pairs nodes level by level; insertion
 * descends by surface-area cost, splices in a new parent and then refreshes the boxes above it.
 * Searches rely on each inner box enclosing its children. Growing the pool moves the array, so
 * node references must not be held across an allocation.
 */
#include "mesh/aabb_tree.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>

#include "common/format.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {
// One list-directed record on standard output: a leading blank, the text, integers in 12.
void put_record(const std::string& text, std::initializer_list<int32_t> values) {
  std::string line = " " + text;
  for (const int32_t v : values) line += fmt_int(v, 12);
  std::printf("%s\n", line.c_str());
}
}  // namespace

void aabb_node_t::init() {
  object_index = -1;
  parent_index = -1;
  left_index = -1;
  right_index = -1;
  next_index = -1;
}

// A node with exactly one child is not a leaf and fails the second test.
bool aabb_node_t::is_valid() const {
  if (is_leaf()) return object_index >= 0;
  return left_index != -1 && right_index != -1 && object_index == -1;
}

// The sphere around the box's centre with its diameter encloses the box, hence the lower bound.
// For centre (0,0,0) and diameter 2, the point (3,0,0) gives 3 - 1 = 2, and (0.5,0,0) gives -0.5;
// a negative result means the point lies inside that sphere.
double aabb_node_t::min_distance(const std::array<double, 3>& p) const {
  const auto& c = box.get_center();
  return scaled_norm3(c[0] - p[0], c[1] - p[1], c[2] - p[2]) - box.get_diameter() / 2.0;
}

void aabb_tree_t::init(int32_t capacity) {
  const int32_t cap = capacity > 0 ? capacity : 1;
  root_index_ = -1;
  allocated_node_count_ = 0;
  next_free_index_ = 0;
  node_capacity_ = cap;
  growth_size_ = cap;
  // Clearing first makes resize() construct every node anew, so no box or link of an earlier tree
  // survives.
  nodes_.clear();
  nodes_.shrink_to_fit();
  nodes_.resize(static_cast<std::size_t>(cap));
  // Chains the nodes in index order, for three nodes 0, 1, 2, -1. The bulk build depends on
  // receiving consecutive indices from this chain.
  for (int32_t i = 0; i < cap - 1; ++i) nodes_[i].next_index = i + 1;
  nodes_[cap - 1].next_index = -1;
}

int32_t aabb_tree_t::allocate_node() {
  // Growth replaces the array: references to nodes become invalid here, while indices still hold.
  if (next_free_index_ == -1) resize_node_pool(node_capacity_ + growth_size_);
  const int32_t i = next_free_index_;
  aabb_node_t& n = nodes_[i];
  next_free_index_ = n.next_index;
  // The box and the object index are not reset, so a reused node carries its old ones until the
  // caller sets them.
  n.parent_index = -1;
  n.left_index = -1;
  n.right_index = -1;
  ++allocated_node_count_;
  return i;
}

void aabb_tree_t::deallocate_node(int32_t i) {
  // The node goes to the head of the chain and is the next one handed out. Its neighbours' links
  // are not touched, so the tree must no longer refer to it.
  nodes_[i].next_index = next_free_index_;
  next_free_index_ = i;
  --allocated_node_count_;
}

void aabb_tree_t::resize_node_pool(int32_t capacity) {
  // A new array of exactly the new size, the old nodes copied unchanged: growth in fixed
  // steps, as the pool's contract says (see bench_signed_distance for its cost).
  std::vector<aabb_node_t> fresh(static_cast<std::size_t>(capacity));
  std::copy(nodes_.begin(), nodes_.begin() + std::min<int32_t>(node_capacity_, capacity),
            fresh.begin());
  // allocate_node() calls this when the chain is empty, so the allocated count equals the old
  // capacity and the new nodes start at that index. Growing from 4 to 8 chains 4, 5, 6, 7 and
  // makes 4 the next free node.
  for (int32_t i = allocated_node_count_; i < capacity - 1; ++i) fresh[i].next_index = i + 1;
  fresh[capacity - 1].next_index = -1;
  nodes_ = std::move(fresh);
  node_capacity_ = capacity;
  next_free_index_ = allocated_node_count_;
}

void aabb_tree_t::build_from_boxes(const std::vector<aabb_t>& boxes) {
  const auto n = static_cast<int32_t>(boxes.size());
  // Twice the object count is a starting size, not a limit: five boxes need 5 + 3 + 2 + 1 = 11
  // nodes, so a pool of 10 grows once.
  init(2 * n);
  if (n == 0) return;

  std::vector<int32_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Sorting positions instead of boxes keeps the caller's index for each leaf; equal boxes stay in
  // input order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return boxes[a].less(boxes[b]); });
  for (const int32_t k : order) {
    const int32_t i = allocate_node();
    nodes_[i].box = boxes[k];
    nodes_[i].object_index = k;
  }

  // [start, end] is the level being paired, at first the leaves. Three leaves 0..2 give parents 3
  // and 4, then 5 over those two, where start equals end and the loop stops. A single box also
  // gets a parent, because the test comes after the pairing.
  int32_t start = 0;
  int32_t end = n - 1;
  while (true) {
    for (int32_t i = start; i <= end - 1; i += 2) {
      const int32_t p = allocate_node();
      nodes_[p].box = merge_aabb(nodes_[i].box, nodes_[i + 1].box);
      nodes_[p].left_index = i;
      nodes_[p].right_index = i + 1;
      nodes_[i].parent_index = p;
      nodes_[i + 1].parent_index = p;
    }
    if ((end - start) % 2 == 0) {  // odd count: the last node gets a parent of its own
      const int32_t p = allocate_node();
      nodes_[p].box = nodes_[end].box;
      nodes_[p].left_index = end;
      nodes_[p].right_index = -1;
      nodes_[end].parent_index = p;
    }
    start = end + 1;
    end = allocated_node_count_ - 1;
    if (start == end) break;
  }
  // The last node allocated is the only one on the top level.
  root_index_ = allocated_node_count_ - 1;

  const int32_t size = get_size();
  if (size != n) {
    put_record("this%get_size() = ", {size});
    put_record("size(objects) = ", {n});
    // Flushed before the error call so that both counts are written out even if it ends the run.
    std::fflush(stdout);
    vork_error("Invalid tree size");
  }
}

void aabb_tree_t::insert_leaf(int32_t leaf) {
  if (root_index_ == -1) {
    root_index_ = leaf;
    return;
  }
  // A copy, so it stays usable after the allocation below moves the array.
  const aabb_t b = nodes_[leaf].box;

  int32_t s = root_index_;
  while (!nodes_[s].is_leaf()) {
    const aabb_node_t& nd = nodes_[s];
    const aabb_t c = merge_aabb(nd.box, b);
    // Compares a new parent at this node with going further down. If the node's area is 6 and the
    // union's is 10, parent_cost is 20 and push_down is 2 * (10 - 6) = 8. A leaf child with union
    // area 9 costs 9 + 8 = 17; an inner child of area 5 with the same union costs only its growth,
    // 9 - 5 + 8 = 12.
    const double parent_cost = 2.0 * c.get_surface_area();
    const double push_down = 2.0 * (c.get_surface_area() - nd.box.get_surface_area());
    auto cost_of = [&](int32_t x) {
      const aabb_node_t& child = nodes_[x];
      const aabb_t m = merge_aabb(b, child.box);
      if (child.is_leaf()) return m.get_surface_area() + push_down;
      return m.get_surface_area() - child.box.get_surface_area() + push_down;
    };
    const double cost_l = cost_of(nd.left_index);
    const double cost_r = cost_of(nd.right_index);
    // Stops at an inner node only when both children cost more than a parent here; otherwise the
    // cheaper child is taken, the right one on a tie.
    if (cost_l > parent_cost && cost_r > parent_cost) break;
    s = cost_r <= cost_l ? nd.right_index : nd.left_index;
  }

  const int32_t p = nodes_[s].parent_index;
  const int32_t q = allocate_node();  // may grow the pool: index, no reference, above
  nodes_[q].parent_index = p;
  nodes_[q].box = merge_aabb(b, nodes_[s].box);
  // The smaller box goes left; when neither is smaller, the new leaf goes right.
  if (nodes_[leaf].less(nodes_[s])) {
    nodes_[q].left_index = leaf;
    nodes_[q].right_index = s;
  } else {
    nodes_[q].left_index = s;
    nodes_[q].right_index = leaf;
  }
  nodes_[leaf].parent_index = q;
  nodes_[s].parent_index = q;
  // No old parent means that s was the root, so q takes its place; otherwise the link that pointed
  // to s is redirected to q.
  if (p == -1) {
    root_index_ = q;
  } else if (nodes_[p].left_index == s) {
    nodes_[p].left_index = q;
  } else {
    nodes_[p].right_index = q;
  }
  // The ancestors' boxes do not yet cover the new leaf, and a search would prune it until they are
  // refreshed.
  fix_upwards_tree(q);
}

void aabb_tree_t::fix_upwards_tree(int32_t i) {
  // Children are finished before their parent is merged, so the order must be upwards; the root's
  // parent index -1 ends the loop.
  while (i != -1) {
    aabb_node_t& n = nodes_[i];
    n.box = merge_aabb(nodes_[n.left_index].box, nodes_[n.right_index].box);
    i = n.parent_index;
  }
}

void aabb_tree_t::query_box(const aabb_t& query, int32_t object_index,
                            stack_i4_t& overlaps) const {
  stack_i4_t work;
  work.init();
  // For an empty tree this pushes -1, which the loop skips, and nothing is reported.
  work.push(root_index_);
  while (!work.is_empty()) {
    const int32_t i = work.pop();
    if (i == -1) continue;
    const aabb_node_t& n = nodes_[i];
    // Discards the whole subtree, since its boxes lie within this one.
    if (!n.box.overlaps(query)) continue;
    if (n.is_leaf()) {
      if (n.object_index != object_index) overlaps.push(n.object_index);
    } else {
      // Left is pushed first, so right is popped and searched first.
      if (n.left_index != -1) work.push(n.left_index);
      if (n.right_index != -1) work.push(n.right_index);
    }
  }
}

template <class F>
void aabb_tree_t::walk(int32_t stack_size, F&& visit) const {
  stack_i4_t work;
  work.init(stack_size);
  if (root_index_ != -1) work.push(root_index_);
  while (!work.is_empty()) {
    const int32_t i = work.pop();
    if (i == -1) continue;
    const aabb_node_t& n = nodes_[i];
    if (!n.is_leaf()) {  // null links are pushed and skipped when popped
      work.push(n.left_index);
      work.push(n.right_index);
    }
    visit(i, n);
  }
}

int32_t aabb_tree_t::get_size() const {
  int32_t count = 0;
  // Each leaf adds 1 through the bool's conversion to an integer; inner nodes add 0.
  walk(allocated_node_count_, [&](int32_t, const aabb_node_t& n) { count += n.is_leaf(); });
  return count;
}

bool aabb_tree_t::valid_tree() const {
  // An empty tree starts as false and the walk visits nothing. Once false, the result stays false,
  // though the walk still runs to its end.
  bool valid = root_index_ != -1;
  walk(node_capacity_, [&](int32_t, const aabb_node_t& n) { valid = valid && n.is_valid(); });
  return valid;
}

void aabb_tree_t::print() const {
  walk(node_capacity_, [](int32_t i, const aabb_node_t& n) {
    put_record("i = ", {i});
    put_record("  Parent  : ", {n.parent_index});
    put_record("  Children: ", {n.left_index, n.right_index});
    put_record("  object_index = ", {n.object_index});
  });
  std::fflush(stdout);
}

}  // namespace vork
