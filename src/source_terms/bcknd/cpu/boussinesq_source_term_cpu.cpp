#include "source_terms/bcknd/cpu/boussinesq_source_term_cpu.hpp"

#include <algorithm>

#include "math/math.hpp"

namespace vork {

void boussinesq_source_term_compute_cpu(field_list_t& fields, const field_t& s, double ref_value,
                                        const std::array<double, 3>& g, double beta) {
  if (fields.size() == 0) return;
  const int32_t n = fields.item_size(0);
  // g has three components: a longer list (possible through init_from_components) gets no
  // more than three.
  const int32_t m = std::min<int32_t>(fields.size(), 3);
  for (int32_t k = 0; k < m; ++k) {
    add2s2(fields.x(k), s.x(), -(beta * g[k]), n);
    cadd(fields.x(k), ref_value * (g[k] * beta), n);
  }
}

}  // namespace vork
