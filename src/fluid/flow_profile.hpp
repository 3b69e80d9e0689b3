#pragma once
// Closed-form approximations of a laminar (Blasius) boundary-layer profile: each maps a wall
// distance y to a velocity component, given the layer thickness delta and the free-stream
// value u of the component. With eta = y / delta, the five profiles with a cut-off give
// exactly u for eta >= 1; the tanh profile approaches u smoothly. Pure functions.
#include <string_view>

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

}  // namespace vork
