/*
 * Gives each wall point its friction velocity and heat flux in closed form. The sampled state
 * yields Ri, and Ri picks a pair of functions: the first returns the squared friction velocity,
 * the second, called for a given wall temperature, receives its root and returns the flux. The
 * Obukhov length comes last because it needs ustar, q and the wall temperature together. No point
 * depends on another.
 */
#include "wall_models/bcknd/cpu/richardson_cpu.hpp"

#include <cmath>

namespace vork {

namespace {

// Held in single precision, used in double: the values are those of the nearest floats.
constexpr double C_m = double(7.4f);   // momentum, convective
constexpr double C_h = double(5.3f);   // heat, convective
constexpr double R = double(0.74f);    // heat, convective
constexpr double A_m = double(0.17f);  // momentum, stable
constexpr double A_h = double(0.145f); // heat, stable

// Ri is negative where this is used, so the factor exceeds 1 and strengthens the exchange: Ri =
// -0.25 with c = 2 gives 1 + 0.5 / 2 = 1.25. The root takes |Ri| for the same reason.
double f_convective(double Ri, double c) { return 1.0 - 2.0 * Ri / (1.0 + c * std::sqrt(std::abs(Ri))); }
double f_tau_stable(double Ri) { return A_m * (0.25 + 0.75 / (1.0 + 4.0 * Ri)); }
double f_theta_stable(double Ri) { return -A_h / (1.0 + 4.0 * Ri); }

// Squared friction velocity of each regime.
double tau_neutral(double U, double, double h, double z0, double kappa) {
  const double ustar = kappa * U / std::log(h / z0);
  return ustar * ustar;
}
double tau_convective(double U, double Ri, double h, double z0, double kappa) {
  const double a_m = kappa / std::log(h / z0);
  const double c_m = 2.0 * C_m * a_m * a_m * std::sqrt(h / z0);
  return a_m * a_m * U * U * f_convective(Ri, c_m);
}
double tau_stable(double U, double Ri, double h, double z0, double kappa) {
  const double l = std::log(h / z0);
  // Dividing by the value at Ri = 0, which is A_m, leaves a factor that is 1 at neutral and falls
  // with Ri: at Ri = 0.25 it is 0.25 + 0.75 / 2 = 0.625. It tends to 0.25, so the stress does not
  // die out entirely.
  return kappa * kappa * U * U / (l * l) * f_tau_stable(Ri) / f_tau_stable(0.0);
}

// Surface heat flux of each regime, positive when the wall is warmer.
double heat_flux_neutral(double Ti, double Tw, double, double h, double, double z0h_eff, double,
                         double ustar, double kappa) {
  return kappa * ustar * (Tw - Ti) / std::log(h / z0h_eff);
}
double heat_flux_convective(double Ti, double Tw, double Ri, double h, double U, double z0h_eff,
                            double, double, double kappa) {
  const double a_h = kappa / std::log(h / z0h_eff);
  const double c_h = 2.0 * C_h * a_h * a_h * std::sqrt(h / z0h_eff);
  return (a_h * a_h / R) * U * (Tw - Ti) * f_convective(Ri, c_h);
}
double heat_flux_stable(double Ti, double Tw, double Ri, double h, double, double z0h_eff,
                        double Pr, double ustar, double kappa) {
  // f_theta_stable is negative, which turns Ti - Tw into the sign convention of the other two
  // fluxes: a wall colder than the air gives a negative q. The absolute value in the divisor
  // preserves that sign; at Ri = 0.25 the factor is -0.5.
  return ustar * kappa * ((Ti - Tw) / std::log(h / z0h_eff)) * f_theta_stable(Ri) /
         std::abs(f_theta_stable(0.0)) / Pr;
}

// The relations of one stability regime, chosen per wall point.
struct regime_t {
  // The three functions of a kind must keep the same parameter order to fit one pointer type, so a
  // regime leaves unnamed what it does not use. The arguments are all doubles, and the compiler
  // would not notice two of them swapped.
  double (*tau)(double, double, double, double, double);
  double (*heat_flux)(double, double, double, double, double, double, double, double, double);
};

regime_t set_stability_regime(double Ri, double threshold) {
  if (Ri > threshold) return {tau_stable, heat_flux_stable};
  if (Ri < -threshold) return {tau_convective, heat_flux_convective};
  return {tau_neutral, heat_flux_neutral};
}

}  // namespace

void richardson_compute_cpu(const stratified_wall_t& w, const stratified_params_t& p) {
  for (int32_t i = 0; i < w.n; ++i) {
    const stratified_point_t pt = stratified_sample(w, p, i);
    const double U = pt.U;
    double Tw = 0.0, q = 0.0;
    const double Ri = stratified_ri(p, pt, 1.0, Tw, q);
    const regime_t regime = set_stability_regime(Ri, STRATIFIED_RI_NEUTRAL);
    // The root is taken before the heat flux because the neutral and stable fluxes are
    // proportional to ustar.
    const double ustar = std::sqrt(regime.tau(U, Ri, pt.h, p.z0, p.kappa));
    if (p.bc == temp_bc_t::dirichlet) {
      q = regime.heat_flux(pt.Ti, Tw, Ri, pt.h, U, pt.z0h_eff, p.Pr, ustar, p.kappa);
    } else {
      Tw = pt.Ti - p.Pr * q * std::log(pt.h / pt.z0h_eff) /
                       (p.kappa * std::max(ustar, STRATIFIED_U_MIN));
    }
    // Ri is zero when gn is zero or no heat flows, so this test also keeps the quotient from a
    // zero denominator. It uses the same inclusive bound as the choice of regime.
    const double L = std::abs(Ri) <= STRATIFIED_RI_NEUTRAL
                         ? 1e10
                         : -ustar * ustar * ustar * Tw / (p.kappa * pt.gn * q);
    stratified_store(w, i, pt, Ri, L, ustar, q);
  }
}

}  // namespace vork
