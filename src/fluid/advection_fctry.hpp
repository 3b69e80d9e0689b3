#pragma once
// advection_factory: the advection term chosen by the numerics object of the case file.
#include <array>
#include <memory>
#include <optional>

#include "common/json_utils.hpp"
#include "fluid/advection.hpp"

namespace vork {

class field_series_t;
class time_scheme_controller_t;

/// Frees and releases the term the slot holds, then: with use_dummy true the do-nothing term
/// (no key read); otherwise reads "dealias" (required), "polynomial_order" (required, literal
/// or constant), "oifs" (default false), "dealiased_polynomial_order" (the fine space's point
/// count, default 3 ("polynomial_order" + 1) / 2) and "oifs_target_cfl" (default 1.9), in this
/// order whatever the choice, writing defaults back into params; then "oifs" true gives the
/// OIFS term, else "dealias" true the dealiased term, else the plain term, each initialised.
/// Only the OIFS term uses the lag series, the time levels dtlag and tlag (entry 0 newest)
/// and the coefficient controller, and keeps references to them.
void advection_factory(std::unique_ptr<advection_t>& object, json_file& params, coef_t& coef,
                       field_series_t& ulag, field_series_t& vlag, field_series_t& wlag,
                       const std::array<double, 10>& dtlag, const std::array<double, 10>& tlag,
                       time_scheme_controller_t& time_coeffs,
                       std::optional<bool> use_dummy = std::nullopt,
                       field_series_t* slag = nullptr);

}  // namespace vork
