#pragma once
// Unordered sets of 4-byte integers, 8-byte integers and 8-byte reals: a thin layer over
// the hash table of their kind, each element stored as key and value of one entry. A walk
// follows the table's insertion-order list.
#include <concepts>
#include <cstdint>

#include "adt/htable.hpp"

namespace vork {

template <class E>
concept uset_elem_kind = std::same_as<E, int32_t> || std::same_as<E, int64_t> || std::same_as<E, double>;

template <uset_elem_kind E>
class uset_t {
public:
  uset_t() = default;
  uset_t(const uset_t&) = delete;
  uset_t& operator=(const uset_t&) = delete;
  ~uset_t() { free(); }

  /// A table of n requested slots (default 64); a set that held elements loses them.
  void init(int32_t n = 64) { t_.init(n); }
  /// Adds an element of the set's own kind (other kinds do not compile); adding a present
  /// element changes nothing visible. A set without a table gets one of 4 slots.
  template <class U>
    requires std::same_as<U, E>
  void add(U key) {
    t_.set(key, key);
  }
  /// Removes the element if present.
  template <class U>
    requires std::same_as<U, E>
  void remove(U key) {
    t_.remove(key);
  }
  /// True when `key` is of the set's kind and present; false for a key of another kind.
  template <class U>
  bool element(U key) const {
    if constexpr (std::same_as<U, E>) return t_.contains(key);
    else return false;
  }
  int32_t size() const { return t_.num_entries(); }
  /// Number of slots of the underlying table (0 without one).
  int32_t table_size() const { return t_.size(); }
  /// Removes every element; stops with "Hash table not allocated" on a set without a table.
  void clear() { t_.clear(); }
  /// Detaches the iterator, then releases the table.
  void free() {
    it_.unbind();
    t_.free();
  }

  /// Starts a walk at the first element, also after an earlier walk over the same set.
  void iter_init() {
    it_.init(t_);
    it_.reset();
  }
  bool iter_next() { return it_.next(); }
  /// The current element; only after iter_next returned true.
  const E& iter_value() const { return it_.value(); }

private:
  htable_t<E, E> t_;
  htable_iter_t<E, E> it_;
};

using uset_i4_t = uset_t<int32_t>;
using uset_i8_t = uset_t<int64_t>;
using uset_r8_t = uset_t<double>;

}  // namespace vork
