#pragma once
// Growable stack of items of one kind, kept in push order.
#include <cstdint>
#include <optional>
#include <vector>

namespace vork {

template <class T>
class stack_t {
public:
  /// Releases previous storage and makes room for `capacity` items (default 32).
  void init(std::optional<int32_t> capacity = std::nullopt) {
    items_.clear();
    items_.shrink_to_fit();
    const int32_t c = capacity.value_or(32);
    items_.reserve(static_cast<size_t>(c > 0 ? c : 32));
  }
  void push(const T& item) { items_.push_back(item); }
  int32_t size() const { return static_cast<int32_t>(items_.size()); }
  /// The items in push order; valid until the next push.
  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }
  void clear() { items_.clear(); }
  void free() {
    items_.clear();
    items_.shrink_to_fit();
  }

private:
  std::vector<T> items_;
};

}  // namespace vork
