#pragma once
// Stand-in for the shared hash table with 8-byte integer keys and 4-byte integer data: the
// operations gather-scatter uses (init, set, get, clear, free, counts and an insertion-order
// iterator). Lookups only; slot layout, probing and growth are not those of the real table.
#include <cstdint>
#include <vector>

namespace vork {

class htable_iter_i8_t;

class htable_i8_t {
public:
  htable_i8_t() = default;
  htable_i8_t(const htable_i8_t&) = delete;
  htable_i8_t& operator=(const htable_i8_t&) = delete;
  ~htable_i8_t() { free(); }

  /// Releases what the table held, then creates at least max(n, 4) slots (a power of two).
  void init(int32_t n, int32_t data_mould = 0);
  /// Stores (key, data), or overwrites the datum of a present key.
  void set(int64_t key, int32_t data);
  /// 0 and the stored datum when the key is present; 1 (data untouched) when absent.
  int32_t get(int64_t key, int32_t& data) const;
  /// Removes every entry, keeping the slots; stops when the table has none.
  void clear();
  /// Releases the slots; safe on a table that has none.
  void free();
  int32_t num_entries() const { return static_cast<int32_t>(order_.size()); }
  int32_t size() const { return static_cast<int32_t>(slots_.size()); }

private:
  friend class htable_iter_i8_t;
  struct slot_t {
    bool valid = false;
    int64_t key = 0;
    int32_t data = 0;
  };
  int32_t find(int64_t key) const;  // slot of key, or the free slot where it would go
  void grow();

  std::vector<slot_t> slots_;
  std::vector<int32_t> order_;  // slots of the live entries in insertion order
};

/// Walks the live entries of an htable_i8_t in insertion order.
class htable_iter_i8_t {
public:
  void init(const htable_i8_t& table) {
    table_ = &table;
    pos_ = -1;
  }
  /// Advances one entry; false after the last.
  bool next() { return table_ != nullptr && ++pos_ < table_->num_entries(); }
  void reset() { pos_ = -1; }
  int64_t key() const { return table_->slots_[table_->order_[pos_]].key; }
  int32_t value() const { return table_->slots_[table_->order_[pos_]].data; }

private:
  const htable_i8_t* table_ = nullptr;
  int32_t pos_ = -1;
};

}  // namespace vork
