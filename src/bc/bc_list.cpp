#include "bc/bc_list.hpp"

#include <algorithm>

#include "bc/bc.hpp"

namespace vork {

void bc_list_t::init(std::optional<int32_t> capacity) {
  items_.clear();
  items_.reserve(static_cast<std::size_t>(std::max(1, capacity.value_or(1))));
}

void bc_list_t::append(bc_t& bc) { items_.push_back(&bc); }

void bc_list_t::apply_scalar_array(double* x, int32_t n) {
  for (bc_t* b : items_) b->apply_scalar(x, n);
}

}  // namespace vork
