/*
 * Empty bodies for the whole term interface, so right-hand sides keep exactly what other terms put
 * there.
 */
#include "fluid/bcknd/advection/adv_dummy.hpp"

namespace vork {

void adv_dummy_t::compute(const field_t&, const field_t&, const field_t&, field_t&, field_t&,
                          field_t&, const space_t&, const coef_t&, int32_t,
                          std::optional<double>) {}
void adv_dummy_t::compute_scalar(const field_t&, const field_t&, const field_t&,
                                 const field_t&, field_t&, const space_t&, const coef_t&,
                                 int32_t, std::optional<double>) {}
void adv_dummy_t::compute_ale(const field_t&, const field_t&, const field_t&, const field_t&,
                              const field_t&, const field_t&, field_t&, field_t&, field_t&,
                              const space_t&, const coef_t&, int32_t, std::optional<double>) {}
// No metrics are held, so a moving mesh leaves nothing here to refresh.
void adv_dummy_t::recompute_metrics(const coef_t&, bool) {}
void adv_dummy_t::free() {}
// There is no state to prepare, so the object is usable straight after construction.
void adv_dummy_t::init(const coef_t&) {}

}  // namespace vork
