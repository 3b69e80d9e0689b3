/*
 * Averages over time the eddy diffusivity of one scalar and its products with the three components
 * of the scalar's gradient. Either init method looks the fields up and sets up the means through
 * init_common; update then adds one sample per call, and free drops the bindings. The three flux
 * means read the same work field, so each must take its sample before the next product overwrites
 * it.
 */
#include "les/scalar_sgs_stats.hpp"

#include <string>

#include "common/utils_error.hpp"
#include "field/field_math.hpp"
#include "fluid/fluid_scratch.hpp"
#include "math/operators.hpp"
#include "registries/registry.hpp"

namespace vork {

void scalar_sgs_stats_t::init_nut(coef_t& c, std::string_view s_name, std::string_view nut_name,
                                  double prt, std::optional<std::string_view> name) {
  free();
  coef = &c;
  s = &vork_registry.get_field_by_name(trim_trailing(s_name));
  nut = &vork_registry.get_field_by_name(trim_trailing(nut_name));
  pr_t = prt;
  nut_dependency = true;
  // The own field takes nut's dof because update fills it from nut point by point.
  own_alphat_ = std::make_unique<field_t>();
  own_alphat_->init_external_dof(*nut->dof(), std::string(trim_trailing(s_name)) + "alphat_temp");
  alphat = own_alphat_.get();
  init_common(s_name, name);
}

void scalar_sgs_stats_t::init_alphat(coef_t& c, std::string_view s_name,
                                     std::string_view alphat_name,
                                     std::optional<std::string_view> name) {
  free();
  coef = &c;
  s = &vork_registry.get_field_by_name(trim_trailing(s_name));
  alphat = &vork_registry.get_field_by_name(trim_trailing(alphat_name));
  nut_dependency = false;
  init_common(s_name, name);
}

void scalar_sgs_stats_t::init_common(std::string_view s_name,
                                     std::optional<std::string_view> name) {
  const std::string F(trim_trailing(s_name));
  const std::string prefix = stats_name_prefix(name);
  stats_work.init_external_dof(*s->dof(), "stats");
  means[0].init(*alphat, prefix + "mean_" + alphat->name());
  const char* names[3] = {"alphatdsdx", "alphatdsdy", "alphatdsdz"};
  for (int i = 0; i < 3; ++i) means[i + 1].init(stats_work, prefix + F + names[i]);
  stat_fields.init(n_stats);
  for (int32_t i = 0; i < n_stats; ++i) stat_fields.assign_to_field(i, *means[i].mf);
}

void scalar_sgs_stats_t::free() {
  stats_work.free();
  for (mean_field_t& m : means) m.free();
  // Only init_nut fills own_alphat_. A diffusivity bound by init_alphat belongs to the registry,
  // so for it just the pointer is dropped.
  if (alphat != nullptr && nut_dependency) own_alphat_.reset();
  alphat = nullptr;
  nut = nullptr;
  s = nullptr;
  coef = nullptr;
  stat_fields.free();
}

void scalar_sgs_stats_t::reset() {
  for (mean_field_t& m : means) m.reset();
}

void scalar_sgs_stats_t::update(double k) {
  scratch_fields<3> g;  // ds/dx, ds/dy, ds/dz
  // Must come before the means, which read alphat: nut = 0.07 with pr_t = 0.7 gives alphat = 0.1
  // for this sample.
  if (nut_dependency) field_cmult2(*alphat, *nut, 1.0 / pr_t);
  means[0].update(k);
  grad_r4(g.x(0), g.x(1), g.x(2), s->x(), *coef);
  for (int i = 0; i < 3; ++i) {
    field_col3(stats_work, *alphat, g[i]);
    means[i + 1].update(k);
  }
}

}  // namespace vork
