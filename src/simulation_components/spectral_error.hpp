#pragma once
// The spectral error indicator: per element, the truncation error of the Legendre expansion
// of each velocity component ("u", "v", "w"), extrapolated from the decay of the element's
// highest coefficients. The estimates, constant over each element, go to the registry fields
// "u_hat", "v_hat" and "w_hat", written by an embedded field writer on the output schedule.
// Element-local: no communication. Needs a 3-D space with lx = ly = lz.
#include <cstdint>
#include <string_view>
#include <vector>

#include "field/field.hpp"
#include "simulation_components/field_writer.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

class coef_t;

class spectral_error_t final : public simulation_component_t {
 public:
  ~spectral_error_t() override { spectral_error_t::free(); }

  /// "name" (default "spectral_error"); "fields" of the object becomes
  /// ["u_hat", "v_hat", "w_hat"]; the base, the writer, then init_from_components.
  void init(json_file& json, case_t& c) override;
  /// The six registry fields, the work copy of u and the per-element arrays. Stops through
  /// ax_helm_check_space unless the space is 3-D with lx = ly = lz.
  void init_from_components(const coef_t& coef);
  /// The six per-element arrays from the current velocity.
  void get_indicators(const coef_t& coef);
  /// Releases the arrays, the work field and the writer, then the base. Safe when unset.
  void free() override;

  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
  field_t* u_hat = nullptr;
  field_t* v_hat = nullptr;
  field_t* w_hat = nullptr;
  field_t work;
  // The estimator's constants: single-precision values widened.
  double SERI_MEAN_FLOOR = static_cast<double>(1e-14f);
  double SERI_REL_FLOOR = static_cast<double>(1e-10f);
  double SERI_PARITY_RATIO = static_cast<double>(1e-5f);
  double SERI_FIT_MIN = static_cast<double>(0.2f);
  int32_t SERI_NP = 4;
  int32_t SERI_NP_MAX = 4;
  int32_t SERI_ELR = 0;
  std::vector<double> estimate_u, estimate_v, estimate_w;
  std::vector<double> decay_u, decay_v, decay_w;
  field_writer_t writer;

 protected:
  void compute_(const time_state_t& time) override;
};

/// out = the first lx^3 * nelv values of `input` (copied into `work`) transformed element by
/// element: "spec" nodal values to Legendre coefficients (the inverse Legendre-Vandermonde
/// matrix in every direction), "phys" back (the matrix itself); any other text leaves `out`.
void transform_to_spec_or_phys(double* out, const field_t& input, field_t& work,
                               const coef_t& coef, std::string_view space);

/// Zeroes both arrays, then speri_var.
void calculate_indicators(const spectral_error_t& se, double* estimate, double* decay,
                          int32_t nelv, int32_t lx, int32_t ly, int32_t lz, const double* coeffs);

/// Per element e: the error estimate and the mean decay rate from the Legendre coefficients
/// `coeffs` (lx*ly*lz per element) along the three directions.
void speri_var(const spectral_error_t& se, double* estimate, double* decay, const double* coeffs,
               int32_t nelv, int32_t lx, int32_t ly, int32_t lz);

/// One direction: lines of squared coefficients L(m, a, b) (SERI_NP_MAX entries per line, the
/// highest used mode `last` first, modes first..last, all from 1), n_a x n_b lines. E is the
/// extrapolated tail energy, D the mean decay rate (-1 when no line was fitted).
void speri_extrap(const spectral_error_t& se, double& E, double& D, double q0, const double* L,
                  int32_t first, int32_t last, int32_t n_a, int32_t n_b);

}  // namespace vork
