#include "fluid/advection_fctry.hpp"

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "fluid/bcknd/advection/adv_dummy.hpp"
#include "fluid/bcknd/advection/adv_no_dealias.hpp"

namespace vork {

void advection_factory(std::unique_ptr<advection_t>& object, json_file& params, coef_t& coef,
                       field_series_t&, field_series_t&, field_series_t&,
                       const std::array<double, 10>&, const std::array<double, 10>&,
                       time_scheme_controller_t&, std::optional<bool> use_dummy,
                       field_series_t*) {
  if (object) {
    object->free();
    object.reset();
  }
  if (use_dummy.value_or(false)) {
    object = std::make_unique<adv_dummy_t>();
    return;
  }

  bool dealias = false, oifs = false;
  int32_t order = 0, lx_fine = 0;
  double oifs_cfl = 0.0;
  json_get_logical(params, "dealias", dealias);
  json_get_or_lookup_integer(params, "polynomial_order", order);
  json_get_or_default_logical(params, "oifs", oifs, false);
  json_get_or_lookup_or_default_integer(params, "dealiased_polynomial_order", lx_fine,
                                        3 * (order + 1) / 2);
  json_get_or_lookup_or_default_double(params, "oifs_target_cfl", oifs_cfl, 1.9);

  if (oifs) vork_error("advection: the OIFS term is not built yet");
  if (dealias) vork_error("advection: the dealiased term is not built yet");
  auto plain = std::make_unique<adv_no_dealias_t>();
  plain->init(coef);
  object = std::move(plain);
}

}  // namespace vork
