/*
 * Accumulates weighted means of the eddy viscosity and of its products with twice the strain rate.
 * The six stress means are bound to one shared work field at init, so update fills that field and
 * averages it one component at a time. The flow fields and coefficients are borrowed, so init must
 * precede update and they must stay alive until free.
 */
#include "les/fluid_sgs_stats.hpp"

#include <string>

#include "common/utils_error.hpp"
#include "field/field_math.hpp"
#include "fluid/fluid_scratch.hpp"
#include "math/operators.hpp"
#include "registries/registry.hpp"

namespace vork {

void fluid_sgs_stats_t::init(coef_t& c, field_t& uu, field_t& vv, field_t& ww,
                             std::optional<std::string_view> nut_name,
                             std::optional<std::string_view> name) {
  free();
  coef = &c;
  u = &uu;
  v = &vv;
  w = &ww;
  nut = &vork_registry.get_field_by_name(nut_name.has_value() ? trim_trailing(*nut_name)
                                                              : std::string_view("nut"));
  stats_work.init_external_dof(*u->dof(), "stats");
  const std::string prefix = stats_name_prefix(name);
  means[0].init(*nut, prefix + "mean_" + nut->name());
  const char* names[6] = {"uu_sgs", "vv_sgs", "ww_sgs", "uv_sgs", "uw_sgs", "vw_sgs"};
  for (int i = 0; i < 6; ++i) means[i + 1].init(stats_work, prefix + names[i]);
  stat_fields.init(n_stats);
  for (int32_t i = 0; i < n_stats; ++i) stat_fields.assign_to_field(i, *means[i].mf);
}

void fluid_sgs_stats_t::free() {
  stats_work.free();
  for (mean_field_t& m : means) m.free();
  coef = nullptr;
  u = v = w = nut = nullptr;
  stat_fields.free();
}

void fluid_sgs_stats_t::reset() {
  for (mean_field_t& m : means) m.reset();
}

void fluid_sgs_stats_t::update(double k) {
  scratch_fields<6> s;  // S11, S22, S33, S12, S13, S23
  means[0].update(k);
  strain_rate_f(s[0], s[1], s[2], s[3], s[4], s[5], *u, *v, *w, *coef);
  for (int i = 0; i < 6; ++i) field_cmult(s[i], 2.0);
  for (int i = 0; i < 6; ++i) {
    // Product and averaging stay paired in one pass: filling ahead would overwrite stats_work, and
    // the means would all absorb the last component.
    field_col3(stats_work, *nut, s[i]);
    means[i + 1].update(k);
  }
}

}  // namespace vork
