#pragma once
// Open-addressing hash table with quadratic probing over a power-of-two number of slots,
// removal marks, growth by doubling when a probe sequence is exhausted, and an
// insertion-order list of the live entries that iterators walk.
//
// The key kind and the data kind are template parameters, so a key or value of a foreign
// kind does not compile. Seven key kinds exist (4- and 8-byte integers, 8-byte reals,
// points, pairs and quadruples of 4-byte integers, C addresses); each brings its own hash
// and equality below. The slot arithmetic is unsigned where it wraps, and the slot is a
// floored modulus, so the probe order (and with it every iteration order) is reproducible.
#include <bit>
#include <cassert>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>

#include "adt/tuple.hpp"
#include "math/math.hpp"
#include "mesh/point.hpp"

namespace vork {

/// A C address as a key or value; null is never found as a key.
struct h_cptr_t {
  void* ptr = nullptr;
};

template <class T>
concept htable_key_kind =
    std::same_as<T, int32_t> || std::same_as<T, int64_t> || std::same_as<T, double> ||
    std::same_as<T, point_t> || std::same_as<T, tuple_i4_t> || std::same_as<T, tuple4_i4_t> ||
    std::same_as<T, h_cptr_t>;

template <class T>
concept htable_data_kind =
    std::same_as<T, int32_t> || std::same_as<T, int64_t> || std::same_as<T, double> ||
    std::same_as<T, point_t> || std::same_as<T, h_cptr_t> || std::same_as<T, tuple_i4_t> ||
    std::same_as<T, tuple4_i4_t>;

/// Highest probe number c of one search in a table of `size` slots: trunc(ln(1/size)/ln 0.6)
/// evaluated in single precision; -1 (probe nothing) for a table without slots.
int32_t htable_probe_bound(int32_t size);

namespace htable_detail {

[[noreturn]] void not_allocated();

/// Six-step integer mix in 64-bit wrapping arithmetic with logical right shifts; `shl12`
/// is the term of step 1 (v << 12, or the 4-byte shift for 4-byte keys).
constexpr uint64_t mix_with(uint64_t v, uint64_t shl12) {
  v = (v + 0x7ED55D15u) + shl12;
  v = v ^ 0xC761C23Cu ^ (v >> 19);
  v = (v + 0x165667B1u) + (v << 5);
  v = (v + 0xD3A2646Cu) ^ (v << 9);
  v = (v + 0xFD7046C5u) + (v << 3);
  v = v ^ 0xB55A4F09u ^ (v >> 16);
  return v;
}
constexpr uint64_t mix(uint64_t v) { return mix_with(v, v << 12); }

/// Combination of mixed components: h = (h ^ mix(x)) * m, m += step, then h + 97531.
template <int N>
constexpr uint64_t combine(const uint64_t (&x)[N], uint64_t step) {
  uint64_t h = 0x345678u;
  uint64_t m = 1000003u;
  for (int i = 0; i < N; ++i) {
    h = (h ^ mix(x[i])) * m;
    m += step;
  }
  return h + 97531u;
}

constexpr uint64_t widen(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

/// (h + c) mod size, floored, with the sum wrapping in 64 bits; size is a power of two.
inline int32_t slot64(uint64_t h, int32_t c, int32_t size) {
  const int64_t sum = static_cast<int64_t>(h + widen(c));
  int64_t r = sum % size;
  if (r < 0) r += size;
  return static_cast<int32_t>(r);
}

/// Hash H and key equality of each key kind.
template <class K>
struct key_traits;

template <>
struct key_traits<int32_t> {
  static uint64_t hash(int32_t k) {
    // The shift of step 1 wraps in 4 bytes before it is widened with its sign.
    const int32_t shl = static_cast<int32_t>(static_cast<uint32_t>(k) << 12);
    return mix_with(widen(k), widen(shl));
  }
  static bool equal(int32_t a, int32_t b) { return a == b; }
};

template <>
struct key_traits<int64_t> {
  static uint64_t hash(int64_t k) { return static_cast<uint64_t>(k) * 0x9E3779B1u; }
  static bool equal(int64_t a, int64_t b) { return a == b; }
};

template <>
struct key_traits<double> {
  /// floor(65536 * (2f - 1)) of the fraction f = |frexp(x)| in 0.5 .. 1 (-65536 for 0);
  /// non-finite keys, which equal nothing, start at H = 0.
  static int32_t hash(double x) {
    if (!std::isfinite(x)) return 0;
    int e = 0;
    const double f = std::fabs(std::frexp(x, &e));
    return static_cast<int32_t>(std::floor(65536.0 * (2.0 * f - 1.0)));
  }
  static bool equal(double a, double b) { return dabscmp(a, b); }
};

template <>
struct key_traits<point_t> {
  /// From the bit patterns of x, y, z; the id takes no part.
  static uint64_t hash(const point_t& p) {
    const uint64_t x[3] = {std::bit_cast<uint64_t>(p.x[0]), std::bit_cast<uint64_t>(p.x[1]),
                           std::bit_cast<uint64_t>(p.x[2])};
    return combine<3>(x, 82528u);
  }
  static bool equal(const point_t& a, const point_t& b) { return a.eq(b); }
};

template <>
struct key_traits<tuple_i4_t> {
  static uint64_t hash(const tuple_i4_t& t) {
    const uint64_t x[2] = {widen(t.x[0]), widen(t.x[1])};
    return combine<2>(x, 82524u);
  }
  static bool equal(const tuple_i4_t& a, const tuple_i4_t& b) { return a == b; }
};

template <>
struct key_traits<tuple4_i4_t> {
  static uint64_t hash(const tuple4_i4_t& t) {
    const uint64_t x[4] = {widen(t.x[0]), widen(t.x[1]), widen(t.x[2]), widen(t.x[3])};
    return combine<4>(x, 82528u);
  }
  static bool equal(const tuple4_i4_t& a, const tuple4_i4_t& b) { return a == b; }
};

template <>
struct key_traits<h_cptr_t> {
  static uint64_t hash(const h_cptr_t& k) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k.ptr)) * 0x9E3779B1u;
  }
  static bool equal(const h_cptr_t& a, const h_cptr_t& b) {
    return a.ptr == b.ptr && a.ptr != nullptr;
  }
};

}  // namespace htable_detail

template <htable_key_kind K, htable_data_kind D>
class htable_iter_t;

/// Hash table from keys of kind K to values of kind D.
template <htable_key_kind K, htable_data_kind D = K>
class htable_t {
public:
  using key_type = K;
  using data_type = D;

  htable_t() = default;
  htable_t(const htable_t&) = delete;
  htable_t& operator=(const htable_t&) = delete;
  htable_t(htable_t&& o) noexcept { take(o); }
  htable_t& operator=(htable_t&& o) noexcept {
    if (this != &o) {
      free();
      take(o);
    }
    return *this;
  }
  ~htable_t() { free(); }

  /// Releases what the table held, then creates the smallest power of two >= max(n, 4) of
  /// empty slots.
  void init(int32_t n) {
    free();
    const int32_t want = n > 4 ? n : 4;
    assert(want <= (int32_t{1} << 30) && "hash table beyond 2^30 slots");
    int32_t s = 4;
    while (s < want) s *= 2;
    slots_ = std::make_unique<slot_t[]>(static_cast<size_t>(s));
    size_ = s;
    max_probe_ = htable_probe_bound(s);
    entries_ = 0;
    head_ = tail_ = none;
    ++version_;
  }

  /// Releases the slots; safe on a table that has none.
  void free() {
    slots_.reset();
    size_ = entries_ = 0;
    head_ = tail_ = none;
    max_probe_ = -1;
    ++version_;
  }

  /// Removes every entry and keeps the slots; stops on a table without slots.
  void clear() {
    if (size_ == 0) htable_detail::not_allocated();
    for (int32_t i = 0; i < size_; ++i) slots_[i].valid = false;  // removal marks stay
    entries_ = 0;
    head_ = tail_ = none;
    ++version_;
  }

  /// Stores the entry, or overwrites key and value of the entry a search finds. Grows the
  /// table when no probed slot is free; a table without slots becomes a 4-slot table.
  void set(const K& key, const D& data) {
    int32_t target = none;
    for (int32_t c = 0; c <= max_probe_; ++c) {
      const int32_t s = hash(key, c * c);
      slot_t& sl = slots_[s];
      if (sl.valid) {
        if (traits::equal(sl.key, key)) {
          sl.key = key;  // tolerance kinds take the new key
          sl.data = data;
          return;
        }
        continue;
      }
      if (target == none) target = s;  // first slot not occupied, vacated or empty
      if (!sl.skip) break;              // an empty slot ends the search
    }
    if (target != none) {
      insert_at(target, key, data);
      return;
    }
    // Every probed slot holds another key. Copy first: key or data may live in the slots
    // that growth replaces.
    const K k = key;
    const D d = data;
    grow();
    set(k, d);
  }

  /// 0 and the value copied into `data` when the key is present; 1 when it is absent.
  int32_t get(const K& key, D& data) const {
    const int32_t s = find(key);
    if (s == none) return 1;
    data = slots_[s].data;
    return 0;
  }

  /// True when the key is present.
  bool contains(const K& key) const { return find(key) != none; }

  /// Removes the key's entry if present. Looks at every probed slot: removal does not stop
  /// at an empty one.
  void remove(const K& key) {
    for (int32_t c = 0; c <= max_probe_; ++c) {
      const int32_t s = hash(key, c * c);
      slot_t& sl = slots_[s];
      if (sl.valid && traits::equal(sl.key, key)) {
        if (sl.prev != none) slots_[sl.prev].next = sl.next;
        else head_ = sl.next;
        if (sl.next != none) slots_[sl.next].prev = sl.prev;
        else tail_ = sl.prev;
        sl.valid = false;
        sl.skip = true;
        --entries_;
        ++version_;
        return;
      }
    }
  }

  int32_t size() const { return size_; }
  int32_t num_entries() const { return entries_; }

  /// Slot of `key` for probe offset c: (H + c) floored modulo size; 4-byte arithmetic for
  /// real keys, 8-byte otherwise. The table must have slots.
  int32_t hash(const K& key, int32_t c) const {
    assert(size_ > 0);
    if constexpr (std::same_as<K, double>) {
      const int32_t sum = traits::hash(key) + c;
      int32_t r = sum % size_;
      if (r < 0) r += size_;
      return r;
    } else {
      return htable_detail::slot64(traits::hash(key), c, size_);
    }
  }

private:
  friend class htable_iter_t<K, D>;
  using traits = htable_detail::key_traits<K>;
  static constexpr int32_t none = -1;

  struct slot_t {
    bool valid = false;  // holds a live entry
    bool skip = false;   // removal mark: vacated slots do not end a search
    K key{};
    D data{};
    int32_t next = none;  // insertion-order list
    int32_t prev = none;
  };

  int32_t find(const K& key) const {
    for (int32_t c = 0; c <= max_probe_; ++c) {
      const int32_t s = hash(key, c * c);
      const slot_t& sl = slots_[s];
      if (!sl.valid && !sl.skip) return none;
      if (sl.valid && traits::equal(sl.key, key)) return s;
    }
    return none;
  }

  void insert_at(int32_t s, const K& key, const D& data) {
    slot_t& sl = slots_[s];
    sl.key = key;
    sl.data = data;
    sl.prev = tail_;
    sl.next = none;
    if (tail_ != none) slots_[tail_].next = s;
    else head_ = s;
    tail_ = s;
    sl.valid = true;
    sl.skip = false;
    ++entries_;
    ++version_;
  }

  // Doubles the slots and moves the live entries in ascending order of their old slot
  // index, so the rebuilt insertion-order list follows that order.
  void grow() {
    assert(size_ <= (int32_t{1} << 29) && "hash table beyond 2^30 slots");
    htable_t bigger;
    bigger.init(2 * size_);
    for (int32_t i = 0; i < size_; ++i)
      if (slots_[i].valid) bigger.set(slots_[i].key, slots_[i].data);
    const uint64_t v = version_;
    *this = std::move(bigger);
    version_ = v + 1;
  }

  void take(htable_t& o) {
    slots_ = std::move(o.slots_);
    size_ = std::exchange(o.size_, 0);
    entries_ = std::exchange(o.entries_, 0);
    head_ = std::exchange(o.head_, none);
    tail_ = std::exchange(o.tail_, none);
    max_probe_ = std::exchange(o.max_probe_, -1);
    ++version_;
    ++o.version_;
  }

  std::unique_ptr<slot_t[]> slots_;
  int32_t size_ = 0;
  int32_t entries_ = 0;
  int32_t head_ = none;
  int32_t tail_ = none;
  int32_t max_probe_ = -1;
  uint64_t version_ = 0;  // bumped by every change of the entry set; checked by iterators
};

/// Walks the entries of one table in insertion order. Valid only while the table does not
/// change (checked in debug builds).
template <htable_key_kind K, htable_data_kind D = K>
class htable_iter_t {
public:
  htable_iter_t() = default;
  htable_iter_t(const htable_iter_t&) = default;
  htable_iter_t& operator=(const htable_iter_t&) = default;
  ~htable_iter_t() { free(); }

  /// Binds the iterator to `t`; the position stays as it was (a new iterator has none).
  void init(htable_t<K, D>& t) {
    table_ = &t;
    version_ = t.version_;
  }
  /// The next step starts again at the first entry.
  void reset() { current_ = none; }
  /// Advances one entry; true while the iterator stands on one. After the last entry it
  /// keeps returning false until reset.
  bool next() {
    if (table_ == nullptr) return false;
    if (current_ == none) {
      version_ = table_->version_;
      current_ = table_->head_;
      return current_ != none;
    }
    assert(version_ == table_->version_ && "hash table changed during iteration");
    if (current_ == table_->tail_) return false;
    current_ = table_->slots_[current_].next;
    return true;
  }
  /// The current entry's key; only after next() returned true.
  const K& key() const { return slot().key; }
  /// The current entry's value, for tables whose data kind is the key kind.
  D& value() const
    requires std::same_as<K, D>
  {
    return slot().data;
  }
  /// Copies the current entry's value into `data`.
  void data(D& data) const { data = slot().data; }
  /// Detaches the iterator: no table, no position.
  void free() {
    table_ = nullptr;
    current_ = none;
  }
  /// Detaches from the table but keeps the position (what a set does when it frees its table).
  void unbind() { table_ = nullptr; }

private:
  static constexpr int32_t none = -1;
  typename htable_t<K, D>::slot_t& slot() const {
    assert(table_ != nullptr && current_ != none && "iterator not on an entry");
    assert(version_ == table_->version_ && "hash table changed during iteration");
    return table_->slots_[current_];
  }

  htable_t<K, D>* table_ = nullptr;
  int32_t current_ = none;
  uint64_t version_ = 0;
};

template <htable_data_kind D = int32_t>
using htable_i4_t = htable_t<int32_t, D>;
template <htable_data_kind D = int64_t>
using htable_i8_t = htable_t<int64_t, D>;
template <htable_data_kind D = double>
using htable_r8_t = htable_t<double, D>;
template <htable_data_kind D = point_t>
using htable_pt_t = htable_t<point_t, D>;
template <htable_data_kind D = tuple_i4_t>
using htable_i4t2_t = htable_t<tuple_i4_t, D>;
template <htable_data_kind D = tuple4_i4_t>
using htable_i4t4_t = htable_t<tuple4_i4_t, D>;
template <htable_data_kind D = h_cptr_t>
using htable_cptr_t = htable_t<h_cptr_t, D>;

template <htable_data_kind D = int32_t>
using htable_iter_i4_t = htable_iter_t<int32_t, D>;
template <htable_data_kind D = int64_t>
using htable_iter_i8_t = htable_iter_t<int64_t, D>;
template <htable_data_kind D = double>
using htable_iter_r8_t = htable_iter_t<double, D>;
template <htable_data_kind D = point_t>
using htable_iter_pt_t = htable_iter_t<point_t, D>;
template <htable_data_kind D = tuple_i4_t>
using htable_iter_i4t2_t = htable_iter_t<tuple_i4_t, D>;
template <htable_data_kind D = tuple4_i4_t>
using htable_iter_i4t4_t = htable_iter_t<tuple4_i4_t, D>;
template <htable_data_kind D = h_cptr_t>
using htable_iter_cptr_t = htable_iter_t<h_cptr_t, D>;

}  // namespace vork
