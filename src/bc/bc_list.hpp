#pragma once
// An ordered list of references to boundary conditions, applied together in list order. The
// list never owns the conditions.
#include <cstdint>
#include <optional>
#include <vector>

namespace vork {

class bc_t;

class bc_list_t {
 public:
  void init(std::optional<int32_t> capacity = std::nullopt);
  void append(bc_t& bc);
  int32_t size() const { return static_cast<int32_t>(items_.size()); }
  /// Every condition's apply_scalar on the n values of x, in list order.
  void apply_scalar_array(double* x, int32_t n);
  void free() { items_.clear(); }

 private:
  std::vector<bc_t*> items_;
};

}  // namespace vork
