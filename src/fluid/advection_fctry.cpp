/*
 * Picks one advection term from the case settings and hands it over ready to compute. The slot is
 * emptied first, the dummy request is settled before the settings are read, and the remaining keys
 * are read and checked before a term is built. Each real term is initialised while still held
 * locally and moved into the slot last, so the slot never holds a half-initialised one.
 */
#include "fluid/advection_fctry.hpp"

#include "common/json_utils_lookup.hpp"
#include "fluid/bcknd/advection/adv_dealias.hpp"
#include "fluid/bcknd/advection/adv_dummy.hpp"
#include "fluid/bcknd/advection/adv_no_dealias.hpp"
#include "fluid/bcknd/advection/adv_oifs.hpp"
#include "sem/speclib.hpp"

namespace vork {

void advection_factory(std::unique_ptr<advection_t>& object, json_file& params, coef_t& coef,
                       field_series_t& ulag, field_series_t& vlag, field_series_t& wlag,
                       const std::array<double, 10>& dtlag, const std::array<double, 10>& tlag,
                       time_scheme_controller_t& time_coeffs, std::optional<bool> use_dummy,
                       field_series_t* slag) {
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
  // The default needs order, so "polynomial_order" must be read first. The integer division runs
  // last and truncates: order 7 gives 3 * 8 / 2 = 12 points, order 4 gives 15 / 2 = 7.
  json_get_or_lookup_or_default_integer(params, "dealiased_polynomial_order", lx_fine,
                                        3 * (order + 1) / 2);
  // A point count of the fine Gauss rule, which holds at most speclib_max_points points (its
  // cube sizes every element's work arrays).
  if (dealias || oifs) {
    if (lx_fine < 1 || lx_fine > speclib_max_points)
      json_stop_bad_value(params, "dealiased_polynomial_order", lx_fine,
                          "1 to " + std::to_string(speclib_max_points));
  }
  json_get_or_lookup_or_default_double(params, "oifs_target_cfl", oifs_cfl, 1.9);
  // Read whatever the term; a given one the chosen term does not use is reported as unread.
  if (!dealias && !oifs) json_note_unused(params, "dealiased_polynomial_order");
  if (!oifs) json_note_unused(params, "oifs_target_cfl");

  // "oifs" is tested first and therefore wins when "dealias" is true as well.
  if (oifs) {
    auto term = std::make_unique<adv_oifs_t>();
    term->init(lx_fine, coef, oifs_cfl, ulag, vlag, wlag, dtlag, tlag, time_coeffs, slag);
    object = std::move(term);
  } else if (dealias) {
    auto term = std::make_unique<adv_dealias_t>();
    term->init(lx_fine, coef);
    object = std::move(term);
  } else {
    auto term = std::make_unique<adv_no_dealias_t>();
    term->init(coef);
    object = std::move(term);
  }
}

}  // namespace vork
