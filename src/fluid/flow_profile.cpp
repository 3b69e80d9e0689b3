/*
 * Evaluates boundary-layer profiles point by point and maps case-file keywords to them. The
 * profiles share one signature, so a caller looks the keyword up once and then calls the returned
 * pointer for each point. They divide by delta without a check; set_flow_ic_int rejects values
 * that are not positive beforehand.
 */
#include "fluid/flow_profile.hpp"

#include <cmath>
#include <string>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {
constexpr double half_pi = 1.5707963267948966;
}

double blasius_linear(double y, double delta, double u) {
  const double eta = y / delta;
  if (eta > 1.0) return u;
  return eta * u;
}

double blasius_quadratic(double y, double delta, double u) {
  const double eta = y / delta;
  if (eta > 1.0) return u;
  // The slope 2 - 2 eta vanishes at eta = 1, so the profile joins the free stream smoothly; eta =
  // 0.5 gives 0.75 u.
  return u * (2.0 * eta - eta * eta);
}

double blasius_cubic(double y, double delta, double u) {
  const double eta = y / delta;
  if (eta > 1.0) return u;
  // At eta = 0.5 this is 0.75 - 0.0625 = 0.6875 of u.
  return u * (1.5 * eta - 0.5 * (eta * eta * eta));
}

double blasius_quartic(double y, double delta, double u) {
  const double eta = y / delta;
  const double eta2 = eta * eta;
  const double f = eta2 * eta2 + (2.0 * eta - 2.0 * (eta2 * eta));
  // f - 1 equals (eta - 1)^3 (eta + 1), so for eta >= 0 testing f is the same as testing eta > 1.
  // At eta = 0.5, f is 0.8125.
  if (f > 1.0) return u;
  return u * f;
}

double blasius_sin(double y, double delta, double u) {
  const double eta = y / delta;
  const double a = half_pi * eta;
  // Beyond a quarter period the sine would fall again, so the free-stream value takes over.
  if (a > half_pi) return u;
  return u * std::sin(a);
}

double blasius_tanh(double y, double delta, double u) {
  const double eta = y / delta;
  // A negative base has no real power: the wall value stands for the whole far side.
  if (eta <= 0.0) return 0.0;
  const double s = std::pow(1.6871836865901948 * eta, 1.6666666666666667);
  // The exponents 5/3 and 0.6 cancel for small eta, which makes the profile linear at the wall
  // with slope 1.687 u / delta. At eta = 1 it reaches about 0.99 u.
  return u * std::pow(std::tanh(s), 0.6);
}

blasius_profile_t blasius_profile(std::string_view keyword) {
  if (keyword == "linear") return blasius_linear;
  if (keyword == "quadratic") return blasius_quadratic;
  if (keyword == "cubic") return blasius_cubic;
  if (keyword == "quartic") return blasius_quartic;
  if (keyword == "sin") return blasius_sin;
  if (keyword == "tanh") return blasius_tanh;
  // The match is exact, so a word with trailing blanks ends here unless blasius_profile_of has
  // trimmed it.
  return nullptr;
}

blasius_profile_t blasius_profile_of(const json_file& json, std::string_view key,
                                     std::string_view keyword) {
  while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
  const blasius_profile_t profile = blasius_profile(keyword);
  if (profile == nullptr)
    vork_error("Invalid Blasius approximation: " +
               json_bad_value_text(json, key, std::string(keyword),
                                   "\"linear\", \"quadratic\", \"cubic\", \"quartic\", "
                                   "\"sin\" or \"tanh\""));
  return profile;
}

}  // namespace vork
