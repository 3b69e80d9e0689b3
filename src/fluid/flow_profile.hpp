#pragma once
// Closed-form approximations of a laminar (Blasius) boundary-layer profile: each maps a wall
// distance y to a velocity component, given the layer thickness delta and the free-stream
// value u of the component. With eta = y / delta, the five profiles with a cut-off give
// exactly u for eta >= 1; the tanh profile approaches u smoothly. Pure functions, but for the
// keyword's look-up in a case file.
#include <string_view>

#include "common/json_utils.hpp"

namespace vork {

double blasius_linear(double y, double delta, double u);
double blasius_quadratic(double y, double delta, double u);
double blasius_cubic(double y, double delta, double u);
double blasius_quartic(double y, double delta, double u);
double blasius_sin(double y, double delta, double u);
/// u * tanh((1.6871836865901948 eta)^(5/3))^0.6; eta <= 0 (the wall, or a point on the other
/// side of it) gives 0, where the real powers would have no real value.
double blasius_tanh(double y, double delta, double u);

using blasius_profile_t = double (*)(double y, double delta, double u);

/// The profile of a case-file keyword ("linear", "quadratic", "cubic", "quartic", "sin",
/// "tanh"); null for any other word, which the caller rejects with its own message.
blasius_profile_t blasius_profile(std::string_view keyword);
/// The profile of the keyword read at `key` of `json` (trailing blanks aside); any other word
/// stops with "Invalid Blasius approximation: Parameter <path> is <word>, but must be ...".
blasius_profile_t blasius_profile_of(const json_file& json, std::string_view key,
                                     std::string_view keyword);

}  // namespace vork
