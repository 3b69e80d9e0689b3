#include "field/mean_field.hpp"

#include <algorithm>
#include <string>

#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "common/json_utils_lookup.hpp"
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
  // The mean is its statistics' own: named "<statistics>/mean_<field>" by most of them.
  const std::size_t slash = nm.rfind('/');
  const std::string owner =
      "the statistics" + (slash == std::string::npos ? std::string() : " " + nm.substr(0, slash));
  json_add_new_field(nm, *field.dof(), owner);
  mf = &vork_registry.get_field_by_name(nm);
}

void mean_field_t::update(double k) {
  // A weight that leaves no accumulated time would divide by zero and poison the mean
  // until the next reset; such a sample carries no time and is skipped.
  if (time + k == 0.0) return;
  // mf*time, + k*f, then the product with the reciprocal of the new time, each rounded in
  // this order: the three passes of scale, add and scale fused into one.
  const int32_t n = mf->size();
  const double t0 = time;
  time += k;
  const double r = 1.0 / time;
  double* m = mf->x();
  const double* x = f->x();
  for (int32_t i = 0; i < n; ++i) m[i] = (m[i] * t0 + k * x[i]) * r;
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
