/*
 * Estimates, element by element, how much of each velocity component lies beyond the polynomial
 * degree in use. compute_() runs get_indicators(), which puts Legendre coefficients into the hat
 * fields; speri_var() squares them, gathers lines along the three directions and passes them to
 * speri_extrap(), which fits an exponential decay and integrates its tail. compute_() then
 * overwrites the hat fields with the estimates, so they hold coefficients only in between.
 * Initialisation has to come first, because it looks up the fields and sizes the arrays.
 */
#include "simulation_components/spectral_error.hpp"

#include <algorithm>
#include <cmath>

#include "case.hpp"
#include "common/log.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/tensor.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

const std::vector<std::string>& spectral_error_outputs() {
  static const std::vector<std::string> names = {"u_hat", "v_hat", "w_hat"};
  return names;
}

// 1 / (2n + 1) evaluated in single precision.
double legendre_weight(int32_t n) {
  return static_cast<double>(1.0f / static_cast<float>(2 * n + 1));
}

}  // namespace

void spectral_error_t::init(json_file& json, case_t& c) {
  std::string name_in;
  json_get_or_default_string(json, "name", name_in, "spectral_error");
  name = name_in;
  // Replaces any "fields" entry already in the object, before the base and the writer are handed
  // it.
  json["fields"] = spectral_error_outputs();
  init_base(json, c);
  // Assigned again so that the name read above stands whatever init_base leaves in the member.
  name = name_in;
  writer.init(json, c);
  init_from_components(c.fluid->coef);
}

void spectral_error_t::init_from_components(const coef_t& coef) {
  // Every element is treated as lx^3 points: any other shape would read past the fields.
  ax_helm_check_space(*coef.Xh, "spectral_error");
  u = &vork_registry.get_field_by_name("u");
  v = &vork_registry.get_field_by_name("v");
  w = &vork_registry.get_field_by_name("w");
  u_hat = &vork_registry.get_field_by_name("u_hat");
  v_hat = &vork_registry.get_field_by_name("v_hat");
  w_hat = &vork_registry.get_field_by_name("w_hat");
  // Gives work the size of u; its values are overwritten by each transform.
  work = *u;
  const size_t nelv = static_cast<size_t>(coef.msh->nelv);
  for (auto* a : {&estimate_u, &estimate_v, &estimate_w, &decay_u, &decay_v, &decay_w})
    a->assign(nelv, 0.0);
  const space_t& Xh = *coef.Xh;
  // Too few points are logged, not refused. With lx = 3 the fit uses modes 1..3, and the dropping
  // rules in speri_extrap, which need four entries, do not apply.
  if (std::min({Xh.lx, Xh.ly, Xh.lz}) < SERI_NP + SERI_ELR)
    vork_log.message("SERI_NP+SERI_ELR greater than L?1");
}

void spectral_error_t::compute_(const time_state_t&) {
  const coef_t& coef = case_->fluid->coef;
  get_indicators(coef);
  const int32_t lxyz = coef.Xh->lxyz;
  for (int32_t e = 0; e < coef.msh->nelv; ++e) {
    double* uh = u_hat->x() + static_cast<size_t>(e) * lxyz;
    double* vh = v_hat->x() + static_cast<size_t>(e) * lxyz;
    double* wh = w_hat->x() + static_cast<size_t>(e) * lxyz;
    // Overwrites the coefficients left by get_indicators, so the estimates must be complete by
    // now. The decay rates stay in their arrays and are not copied to a field.
    std::fill(uh, uh + lxyz, estimate_u[e]);
    std::fill(vh, vh + lxyz, estimate_v[e]);
    std::fill(wh, wh + lxyz, estimate_w[e]);
  }
}

void spectral_error_t::get_indicators(const coef_t& coef) {
  transform_to_spec_or_phys(u_hat->x(), *u, work, coef, "spec");
  transform_to_spec_or_phys(v_hat->x(), *v, work, coef, "spec");
  transform_to_spec_or_phys(w_hat->x(), *w, work, coef, "spec");
  const space_t& Xh = *coef.Xh;
  const int32_t nelv = coef.msh->nelv;
  calculate_indicators(*this, estimate_u.data(), decay_u.data(), nelv, Xh.lx, Xh.ly, Xh.lz,
                       u_hat->x());
  calculate_indicators(*this, estimate_v.data(), decay_v.data(), nelv, Xh.lx, Xh.ly, Xh.lz,
                       v_hat->x());
  calculate_indicators(*this, estimate_w.data(), decay_w.data(), nelv, Xh.lx, Xh.ly, Xh.lz,
                       w_hat->x());
}

void spectral_error_t::free() {
  for (auto* a : {&estimate_u, &estimate_v, &estimate_w, &decay_u, &decay_v, &decay_w}) {
    a->clear();
    a->shrink_to_fit();
  }
  work.free();
  // The fields were looked up in the registry, so the pointers are dropped, not deleted.
  u = v = w = u_hat = v_hat = w_hat = nullptr;
  writer.free();
  free_base();
}

void transform_to_spec_or_phys(double* out, const field_t& input, field_t& work,
                               const coef_t& coef, std::string_view space) {
  const space_t& Xh = *coef.Xh;
  const int32_t lx = Xh.lx;
  const int32_t nelv = coef.msh->nelv;
  const size_t n = static_cast<size_t>(lx) * lx * lx * nelv;
  // The transform reads only this copy, so `out` may share storage with `input`.
  std::copy(input.x(), input.x() + n, work.x());
  if (space == "spec") {
    tnsr3d(out, lx, work.x(), lx, Xh.legendre_vdm_inv.data(), Xh.legendre_vdm_inv_t.data(),
           Xh.legendre_vdm_inv_t.data(), nelv);
  } else if (space == "phys") {
    tnsr3d(out, lx, work.x(), lx, Xh.legendre_vdm.data(), Xh.legendre_vdm_t.data(),
           Xh.legendre_vdm_t.data(), nelv);
  }
}

void calculate_indicators(const spectral_error_t& se, double* estimate, double* decay,
                          int32_t nelv, int32_t lx, int32_t ly, int32_t lz,
                          const double* coeffs) {
  std::fill(estimate, estimate + nelv, 0.0);
  std::fill(decay, decay + nelv, 0.0);
  speri_var(se, estimate, decay, coeffs, nelv, lx, ly, lz);
}

void speri_var(const spectral_error_t& se, double* estimate, double* decay, const double* coeffs,
               int32_t nelv, int32_t lx, int32_t ly, int32_t lz) {
  const int32_t np = se.SERI_NP_MAX;
  const int32_t elr = se.SERI_ELR;
  const size_t lxyz = static_cast<size_t>(lx) * ly * lz;
  std::vector<double> q(lxyz);
  // One buffer serves the three directions in turn, sized for the face with the largest number of
  // lines.
  std::vector<double> L(static_cast<size_t>(np) * std::max({ly * lz, lx * lz, lx * ly}));
  // q(i, j, k) with modes from 1, as the estimator counts them.
  auto qat = [&](int32_t i, int32_t j, int32_t k) {
    return q[static_cast<size_t>(i - 1) + lx * (static_cast<size_t>(j - 1) + ly * (k - 1))];
  };
  // Picks the highest SERI_NP modes, clamped at 1: n = 8 gives 5..8, n = 3 gives 1..3.
  auto range = [&](int32_t n, int32_t& first, int32_t& last) {
    first = std::max(1, n - se.SERI_NP + 1 - elr);
    last = std::max(1, n - elr);
  };
  auto line = [&](int32_t m, int32_t a, int32_t b, int32_t n_a) -> double& {
    // The stride n_a must equal the n_a later passed to speri_extrap, which indexes the buffer the
    // same way.
    return L[static_cast<size_t>(m - 1) + np * (static_cast<size_t>(a - 1) + n_a * (b - 1))];
  };
  for (int32_t e = 0; e < nelv; ++e) {
    const double* c = coeffs + lxyz * e;
    for (size_t i = 0; i < lxyz; ++i) q[i] = c[i] * c[i];
    const double q0 = q[0];
    // q0 is the squared coefficient of the constant mode, so a floor of 1e-14 means a magnitude of
    // about 1e-7. Below it the element is not fitted, and -1 marks the absent rate.
    if (q0 < se.SERI_MEAN_FLOOR) {
      estimate[e] = 0.0;
      decay[e] = -1.0;
      continue;
    }
    int32_t first = 0, last = 0;
    double Er = 0.0, Dr = 0.0, Es = 0.0, Ds = 0.0, Et = 0.0, Dt = 0.0;
    range(lx, first, last);
    // Entry m = 1 takes the highest mode: with lx = 8, a line holds modes 8, 7, 6, 5.
    for (int32_t k = 1; k <= lz; ++k)
      for (int32_t j = 1; j <= ly; ++j)
        for (int32_t m = 1; m <= last - first + 1; ++m) line(m, j, k, ly) = qat(last - m + 1, j, k);
    speri_extrap(se, Er, Dr, q0, L.data(), first, last, ly, lz);
    range(ly, first, last);
    for (int32_t k = 1; k <= lz; ++k)
      for (int32_t i = 1; i <= lx; ++i)
        for (int32_t m = 1; m <= last - first + 1; ++m) line(m, i, k, lx) = qat(i, last - m + 1, k);
    speri_extrap(se, Es, Ds, q0, L.data(), first, last, lx, lz);
    range(lz, first, last);
    for (int32_t j = 1; j <= ly; ++j)
      for (int32_t i = 1; i <= lx; ++i)
        for (int32_t m = 1; m <= last - first + 1; ++m) line(m, i, j, lx) = qat(i, j, last - m + 1);
    speri_extrap(se, Et, Dt, q0, L.data(), first, last, lx, ly);
    // The sums are built from squared coefficients, so the root returns to the units of the
    // velocity.
    estimate[e] = std::sqrt((Er + Es) + Et);
    // A direction without a fitted line enters this mean as -1: rates 0.8, 0.5 and -1 give 0.1.
    decay[e] = ((Dr + Ds) + Dt) * static_cast<double>(1.0f / 3.0f);
  }
}

void speri_extrap(const spectral_error_t& se, double& E, double& D, double q0, const double* L,
                  int32_t first, int32_t last, int32_t n_a, int32_t n_b) {
  E = 0.0;
  D = -1.0;
  const double threshold = se.SERI_REL_FLOOR * q0;
  const int32_t p = last - first + 1;
  const int32_t np = se.SERI_NP_MAX;
  double rate_sum = 0.0;
  int32_t rate_count = 0;
  // Lines hold at most SERI_NP_MAX (4) entries.
  double t[64], y[64];
  bool used[64];
  for (int32_t b = 1; b <= std::max(1, n_b - se.SERI_ELR); ++b) {
    const double w_b = legendre_weight(b - 1);
    for (int32_t a = 1; a <= n_a - se.SERI_ELR; ++a) {
      // Lines lie SERI_NP_MAX entries apart even when only p < SERI_NP_MAX of them are filled.
      const double* l = L + np * (static_cast<size_t>(a - 1) + static_cast<size_t>(n_a) * (b - 1));
      double tmin = l[0], tmax = l[0];
      for (int32_t m = 0; m < p; ++m) {
        t[m] = l[m];
        used[m] = true;
        tmin = std::min(tmin, t[m]);
        tmax = std::max(tmax, t[m]);
      }
      // Skips lines that are negligible beside the constant mode. Requiring tmin > 0 also keeps
      // zeros out of the logarithm below.
      if (!(tmax > threshold && tmin > 0.0)) continue;
      int32_t N = last;
      if (p == 4) {
        // Entries from 0 here: t[0] belongs to the highest mode.
        if (t[0] < threshold && t[1] < threshold) {
          // The two highest modes are negligible. If the third is too, the fit rests on t[2] and
          // t[3]; otherwise only t[0] is dropped. N follows the highest mode kept: for last = 8 it
          // becomes 6 or 7.
          if (t[2] < threshold) {
            used[0] = used[1] = false;
            N = last - 2;
          } else {
            used[0] = false;
            N = last - 1;
          }
        } else if (t[0] / t[1] < se.SERI_PARITY_RATIO && t[2] / t[3] < se.SERI_PARITY_RATIO) {
          // Every second mode nearly vanishes, as for an even or odd profile. With t = {1e-12,
          // 1e-4, 1e-11, 1e-3} both ratios are 1e-8, so only t[1] and t[3] are fitted.
          used[0] = used[2] = false;
          N = last - 1;
        } else if (t[1] / t[0] < se.SERI_PARITY_RATIO && t[3] / t[2] < se.SERI_PARITY_RATIO) {
          // The mirrored case keeps t[0], the highest mode, so N stays at last.
          used[1] = used[3] = false;
        }
      }
      // Least squares of ln t against the mode degree x = last - m (m from 1).
      double Sx = 0.0, Sy = 0.0, Sxx = 0.0, Sxy = 0.0, tmin_used = 0.0;
      int32_t k = 0;
      for (int32_t m = 0; m < p; ++m) {
        if (!used[m]) continue;
        const double x = static_cast<double>(last - (m + 1));
        y[m] = std::log(t[m]);
        Sx += x;
        Sy += y[m];
        Sxx += x * x;
        Sxy += x * y[m];
        tmin_used = k == 0 ? t[m] : std::min(tmin_used, t[m]);
        ++k;
      }
      double line_estimate = tmin_used;
      // For degrees 7, 6, 5, 4: Sx = 22, Sxx = 126, k = 4, which gives 504 - 484 = 20.
      const double denominator = Sxx * k - Sx * Sx;
      // A single mode leaves no slope to fit: the line keeps its smallest entry.
      if (denominator != 0.0) {
        // The slope with its sign turned, so decay is positive: y = -x over those degrees gives
        // (-484 + 504) / 20 = 1.
        const double sigma = (Sx * Sy - Sxy * k) / denominator;
        // Counted before the quality tests, so D also averages slow, growing and poorly fitted
        // lines.
        rate_sum += sigma;
        rate_count += 1;
        if (sigma >= se.SERI_FIT_MIN) {
          const double a0 = (Sx * sigma + Sy) / k;
          const double ybar = Sy / k;
          double SSr = 0.0, SSf = 0.0;
          for (int32_t m = 0; m < p; ++m) {
            if (!used[m]) continue;
            const double x = static_cast<double>(last - (m + 1));
            const double r1 = a0 - x * sigma - y[m];
            // Spread of the fitted line about the mean. It cannot be zero here, since sigma is at
            // least SERI_FIT_MIN and two or more degrees are in use.
            const double r2 = a0 - x * sigma - ybar;
            SSr += r1 * r1;
            SSf += r2 * r2;
          }
          const double r = 1.0 - SSr / SSf;
          // The integral of exp(a0 - sigma x) from N to infinity. With a0 = 0, sigma = 1 and N = 8
          // it is exp(-8), about 3.4e-4. A poorer fit keeps the smallest entry used.
          if (r >= se.SERI_FIT_MIN) line_estimate = (std::exp(a0) / sigma) * std::exp(-sigma * N);
        }
      }
      // Each line is weighted by 1 / (2n + 1) for its degree in both cross directions: a = 3 is
      // degree 2 and divides by 5.
      E += line_estimate / static_cast<double>(static_cast<float>(2 * (a - 1) + 1)) * w_b;
    }
  }
  E = E / static_cast<double>(static_cast<float>(2 * (last - 1) + 1));
  // The fit was made to squared coefficients, which decay twice as fast as the coefficients
  // themselves, hence the half.
  if (rate_count > 0) D = 0.5 * rate_sum / rate_count;
}

}  // namespace vork
