#include "adt/htable.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace {
uint64_t mix(int64_t key) {
  uint64_t x = static_cast<uint64_t>(key);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}
}  // namespace

void htable_i8_t::init(int32_t n, int32_t /*data_mould*/) {
  free();
  int32_t size = 4;
  while (size < n) size *= 2;
  slots_.assign(static_cast<size_t>(size), slot_t{});
}

int32_t htable_i8_t::find(int64_t key) const {
  const uint64_t mask = slots_.size() - 1;
  uint64_t s = mix(key) & mask;
  while (slots_[s].valid && slots_[s].key != key) s = (s + 1) & mask;
  return static_cast<int32_t>(s);
}

void htable_i8_t::grow() {
  std::vector<slot_t> old;
  old.swap(slots_);
  std::vector<int32_t> old_order;
  old_order.swap(order_);
  slots_.assign(old.size() * 2, slot_t{});
  for (int32_t s : old_order) set(old[s].key, old[s].data);
}

void htable_i8_t::set(int64_t key, int32_t data) {
  if (slots_.empty()) init(4);
  int32_t s = find(key);
  if (slots_[s].valid) {
    slots_[s].data = data;
    return;
  }
  if (2 * (order_.size() + 1) > slots_.size()) {
    grow();
    s = find(key);
  }
  slots_[s] = slot_t{true, key, data};
  order_.push_back(s);
}

int32_t htable_i8_t::get(int64_t key, int32_t& data) const {
  if (slots_.empty()) return 1;
  const int32_t s = find(key);
  if (!slots_[s].valid) return 1;
  data = slots_[s].data;
  return 0;
}

void htable_i8_t::clear() {
  if (slots_.empty()) vork_error("Hash table not allocated");
  for (int32_t s : order_) slots_[s].valid = false;
  order_.clear();
}

void htable_i8_t::free() {
  std::vector<slot_t>().swap(slots_);
  std::vector<int32_t>().swap(order_);
}

}  // namespace vork
