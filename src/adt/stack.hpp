#pragma once
// Growable stacks: one template over the item type. Items are values (push copies in, pop
// copies out); the storage doubles when a push finds it full and is handed out whole by
// data() without a copy. The item type is fixed at compile time, so a stack never holds
// items of a kind other than its own.
#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "adt/tuple.hpp"
#include "mesh/point.hpp"

namespace vork {

namespace stack_detail {
/// The capacity for a requested size: the given size when >= 1, else 32 (with the warning
/// when it was given), rounded up to a power of two.
int32_t initial_capacity(std::optional<int32_t> size);
}  // namespace stack_detail

template <class T>
class stack_t {
public:
  using value_type = T;

  stack_t() = default;
  stack_t(const stack_t&) = delete;
  stack_t& operator=(const stack_t&) = delete;
  stack_t(stack_t&& o) noexcept { *this = std::move(o); }
  stack_t& operator=(stack_t&& o) noexcept {
    if (this != &o) {
      items_ = std::move(o.items_);
      top_ = std::exchange(o.top_, 0);
      capacity_ = std::exchange(o.capacity_, 0);
    }
    return *this;
  }
  ~stack_t() { free(); }

  /// Releases what the stack held, then creates storage for `size` items (default 32; below
  /// 1 warns and takes 32) rounded up to a power of two. New positions hold T's default
  /// value where T has one (tuples of zeros, points with id -1), else are undefined.
  void init(std::optional<int32_t> size = std::nullopt) {
    free();
    capacity_ = stack_detail::initial_capacity(size);
    items_.reset(new T[static_cast<size_t>(capacity_)]);
    top_ = 0;
  }

  /// Releases the storage; safe on a stack that has none.
  void free() {
    items_.reset();
    top_ = 0;
    capacity_ = 0;
  }

  /// Copies `item` onto the top, doubling the storage first when it is full.
  void push(const T& item) {
    if (top_ == capacity_) {
      const T copy = item;  // `item` may live in the storage about to be replaced
      grow();
      items_[top_++] = copy;
    } else {
      items_[top_++] = item;
    }
  }

  /// Copy of the top item; the stack must not be empty. The position keeps its value.
  T pop() {
    assert(top_ > 0 && "pop on an empty stack");
    return items_[--top_];
  }

  /// The whole storage: positions 0 .. capacity()-1, the items at 0 .. size()-1 in push
  /// order. Valid until a push that grows the stack, init or free.
  T* data() { return items_.get(); }
  const T* data() const { return items_.get(); }

  int32_t size() const { return top_; }
  int32_t capacity() const { return capacity_; }
  bool is_empty() const { return top_ == 0; }
  /// Drops the items; storage, capacity and the old values stay.
  void clear() { top_ = 0; }

private:
  void grow() {
    assert(capacity_ <= (int32_t{1} << 29) && "stack beyond 2^30 positions");
    // An uninitialised stack takes the default capacity instead of writing past no storage.
    const int32_t cap = capacity_ > 0 ? 2 * capacity_ : stack_detail::initial_capacity(std::nullopt);
    std::unique_ptr<T[]> fresh(new T[static_cast<size_t>(cap)]);
    for (int32_t i = 0; i < top_; ++i) fresh[i] = items_[i];
    items_ = std::move(fresh);
    capacity_ = cap;
  }

  std::unique_ptr<T[]> items_;
  int32_t top_ = 0;
  int32_t capacity_ = 0;
};

using stack_i4_t = stack_t<int32_t>;
using stack_i8_t = stack_t<int64_t>;
using stack_r8_t = stack_t<double>;
using stack_i4t2_t = stack_t<tuple_i4_t>;
using stack_i4t4_t = stack_t<tuple4_i4_t>;
using stack_i4r8t2_t = stack_t<tuple_i4r8_t>;
using stack_2i4r8t3_t = stack_t<tuple_2i4r8_t>;
using stack_pt_t = stack_t<point_t>;
// The stacks of curve records and of the vmsh file records are declared beside their
// record types.

}  // namespace vork
