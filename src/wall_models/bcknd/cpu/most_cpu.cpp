/*
 * Solves each wall point on its own: stratified_sample and stratified_ri give the state and Ri, Ri
 * selects a pair of laws, obukhov_length finds L where the point is not neutral, and the laws at
 * that L give ustar and, for a given wall temperature, q. The pair is held as function pointers,
 * so obukhov_t writes one equation for both non-neutral regimes. Points share only the status,
 * whose step count grows with each solve and whose flag ends the loop.
 */
#include "wall_models/bcknd/cpu/most_cpu.hpp"

#include <cmath>

#include "common/utils_error.hpp"

namespace vork {

namespace {

constexpr double pi = 3.141592653589793;
// Stable corrections: a, b = 2/3, c, d.
constexpr double a_s = 1.0;
constexpr double b_s = 0.6666666666666666;
constexpr double c_s = 5.0;
constexpr double d_s = 0.35;

double corr_m_convective(double z, double L) {
  // L is negative in this regime, so the base stays above 1: z/L = -1 gives x = 17^0.25 = 2.03. As
  // z/L goes to 0, x goes to 1 and the correction to -pi/2 + pi/2 = 0.
  const double x = std::pow(1.0 - 16.0 * (z / L), 0.25);
  return 2.0 * std::log((1.0 + x) * 0.5) + std::log((1.0 + x * x) * 0.5) - 2.0 * std::atan(x) +
         pi / 2.0;
}

double corr_h_convective(double z, double L) {
  const double x = std::pow(1.0 - 16.0 * (z / L), 0.25);
  return 2.0 * std::log((1.0 + x * x) * 0.5);
}

double corr_m_stable(double z, double L) {
  const double zeta = z / L;
  // At zeta = 0 the exponential term is b_s c_s / d_s = 9.52 and the last term takes it away
  // again, so the correction starts from zero and the law joins the neutral one.
  return -a_s * zeta - b_s * (zeta - c_s / d_s) * std::exp(-d_s * zeta) - b_s * c_s / d_s;
}

double corr_h_stable(double z, double L) {
  const double zeta = z / L;
  return 1.0 - std::pow(1.0 + b_s * a_s * zeta, 1.5) -
         b_s * (zeta - c_s / d_s) * std::exp(-d_s * zeta) - b_s * c_s / d_s;
}

double slaw_neutral(double z, double, double z_r) { return std::log(z / z_r); }
double slaw_m_convective(double z, double L, double z_r) {
  // Adding the correction at z_r makes the law exactly zero at z = z_r, where the logarithm is
  // zero too.
  return std::log(z / z_r) - corr_m_convective(z, L) + corr_m_convective(z_r, L);
}
double slaw_h_convective(double z, double L, double z_r) {
  return std::log(z / z_r) - corr_h_convective(z, L) + corr_h_convective(z_r, L);
}
double slaw_m_stable(double z, double L, double z_r) {
  return std::log(z / z_r) - corr_m_stable(z, L) + corr_m_stable(z_r, L);
}
double slaw_h_stable(double z, double L, double z_r) {
  return std::log(z / z_r) - corr_h_stable(z, L) + corr_h_stable(z_r, L);
}

// The laws of one stability regime, chosen per wall point.
struct laws_t {
  double (*m)(double, double, double);
  double (*h)(double, double, double);
};

laws_t set_stability_regime(double Ri, double threshold) {
  // The strict comparisons agree with the test before the Newton solve in most_compute_cpu: at Ri
  // = threshold both count as neutral. If they differed, a stable or convective law could be
  // called with L still 0 and divide by it.
  if (Ri > threshold) return {slaw_m_stable, slaw_h_stable};
  if (Ri < -threshold) return {slaw_m_convective, slaw_h_convective};
  return {slaw_neutral, slaw_neutral};
}

// The Obukhov-length equation of one wall point: F(L) = Ri - Pr G(L) with
// G = (h/L) S_h/S_m^2 for a given wall temperature, (h/L)/S_m^3 for a given flux.
struct obukhov_t {
  laws_t laws;
  temp_bc_t bc;
  double Ri, h, z0, z0h_eff, Pr;

  // S_h/S_m^2 or 1/S_m^3.
  double ratio(double L) const {
    const double sm = laws.m(h, L, z0);
    if (bc == temp_bc_t::dirichlet) return laws.h(h, L, z0h_eff) / (sm * sm);
    return 1.0 / (sm * sm * sm);
  }
  double G(double L) const { return (h / L) * ratio(L); }
  double f(double L) const { return Ri - (h * Pr / L) * ratio(L); }
  double dfdl(double L, double delta) const {
    // Central difference of f. Ri is constant and drops out, and the minus sign before Pr G is
    // absorbed by taking G(L - delta) first. For negative L the caller's delta is negative as
    // well, which leaves the quotient unchanged.
    return Pr * (G(L - delta) - G(L + delta)) / (2.0 * delta);
  }
};

// Newton's method from L = h/Ri; false when the derivative vanishes.
bool obukhov_length(const obukhov_t& eq, double& L, int64_t& iterations) {
  const double sigma = eq.Ri > 0.0 ? 1.0 : -1.0;
  // For h = 10 and Ri = 0.05 the start is L = 200. L takes the sign of Ri, and sigma holds it
  // there through the iteration.
  L = sigma > 0.0 ? eq.h / std::max(eq.Ri, 1e-4) : eq.h / std::min(eq.Ri, -1e-4);
  double L_prev = 1e10;
  int32_t count = 0;
  while (std::abs(L_prev - L) / std::abs(L) > 1e-3 && count < 50) {
    L_prev = L;
    ++count;
    const double delta = 1e-3 * L;
    const double F = eq.f(L);
    const double D = eq.dfdl(L, delta);
    if (std::abs(D) < 1e-12) {
      iterations += count;
      return false;
    }
    double L_new = L - F / D;
    // Halving moves towards zero without crossing it: from L = 200, a step to -30 is replaced by
    // 100. A change of sign would put L outside the range the chosen laws are written for.
    if (L_new * sigma <= 0.0) L_new = 0.5 * L;  // the step left the regime's sign
    // The magnitude is kept within 1e-8 and 1e8, so that the next h / L stays finite and nonzero.
    L = sigma * std::max(std::abs(L_new), 1e-8);
    L = sigma * std::min(std::abs(L), 1e8);
  }
  iterations += count;
  if (std::abs(L) > 5e5 || std::abs(L) < 1e-6)
    vork_warning("Obukhov length did not converge (MOST wall model)");
  return true;
}

}  // namespace

most_status_t most_compute_cpu(const stratified_wall_t& w, const stratified_params_t& p) {
  most_status_t status;
  for (int32_t i = 0; i < w.n; ++i) {
    const stratified_point_t pt = stratified_sample(w, p, i);
    const double U = pt.U;
    double Tw = 0.0, q = 0.0;
    const double Ri = stratified_ri(p, pt, p.Pr, Tw, q);
    const laws_t laws = set_stability_regime(Ri, STRATIFIED_RI_NEUTRAL);
    // Neutral points keep L = 0, which is also the value stored for them; slaw_neutral ignores its
    // L argument, so nothing divides by it.
    double L = 0.0;
    if (std::abs(Ri) > STRATIFIED_RI_NEUTRAL) {
      const obukhov_t eq{laws, p.bc, Ri, pt.h, p.z0, pt.z0h_eff, p.Pr};
      // The return comes before stratified_store, so point i also keeps its former stress and
      // results; its steps are already in the count.
      if (!obukhov_length(eq, L, status.iterations)) {
        status.dfdl_zero = true;
        return status;
      }
    }
    const double ustar = p.kappa * U / laws.m(pt.h, L, p.z0);
    // With a given flux, q already holds the value set by stratified_ri and is stored as it is.
    if (p.bc == temp_bc_t::dirichlet)
      q = (p.kappa / p.Pr) * ustar * (Tw - pt.Ti) / laws.h(pt.h, L, pt.z0h_eff);
    stratified_store(w, i, pt, Ri, L, ustar, q);
  }
  return status;
}

}  // namespace vork
