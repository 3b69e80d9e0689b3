#include "field/mean_field.hpp"

#include <algorithm>
#include <string>

#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/field_math.hpp"
#include "registries/registry.hpp"

namespace vork {

void mean_field_t::init(field_t& field, std::optional<std::string_view> name) {
  free();
  f = &field;
  time = 0.0;
  std::string nm;
  if (name.has_value())
    nm = std::string(trim_trailing(name->substr(0, std::min<std::size_t>(name->size(), 256))));
  else
    nm = "mean_" + field.name();
  vork_registry.add_field(*field.dof(), nm);
  mf = &vork_registry.get_field_by_name(nm);
}

void mean_field_t::update(double k) {
  // A weight that leaves no accumulated time would divide by zero and poison the mean
  // until the next reset; such a sample carries no time and is skipped.
  if (time + k == 0.0) return;
  const int32_t n = mf->size();
  field_cmult(*mf, time, n);
  field_add2s2(*mf, *f, k, n);
  time += k;
  field_cmult(*mf, 1.0 / time, n);
}

void mean_field_t::reset() {
  time = 0.0;
  if (mf != nullptr) *mf = 0.0;
}

void mean_field_t::free() {
  f = nullptr;
  mf = nullptr;
}

}  // namespace vork
