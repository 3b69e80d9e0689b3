#pragma once
// The dynamic Smagorinsky model: nut = C delta^2 |S| with the coefficient C found at every
// point from the resolved flow. The velocity and the strain rate are filtered once more by an
// element-wise test filter; the Germano identity relates the stresses at the two levels and a
// least-squares contraction of the tensors L and M, averaged in time, gives C = num / (2 den),
// never negative.
#include <array>
#include <cstdint>

#include "field/field.hpp"
#include "filter/elementwise_filter.hpp"
#include "les/les_model.hpp"

namespace vork {

class dynamic_smagorinsky_t final : public les_model_t {
 public:
  ~dynamic_smagorinsky_t() override { dynamic_smagorinsky_t::free(); }
  /// "nut_field" ("nut"), "delta_type" ("pointwise"), "extrapolation" (false) and the object
  /// "test_filter" (required); "filter.transfer_function" and a "filter.type" other than
  /// "elementwise" stop. Logs in "LES model". Collective.
  void init(fluid_scheme_base_t& fluid, json_file& json) override;
  void free() override;
  /// Seven gather-scatters; updates the running averages num and den. Collective.
  void compute(double t, int32_t tstep) override;

  field_t c_dyn;  // "ds_c_dyn"
  elementwise_filter_t test_filter;
  std::array<field_t, 6> mij;  // 11, 22, 33, 12, 13, 23
  std::array<field_t, 6> lij;
  field_t num;  // "ds_num"
  field_t den;  // "ds_den"
};

/// The test filter's transfer function: with k = nx / 2, entries k, k + 1, k + 2 (from 1) get
/// 0.95, 0.5, 0.05 and the later ones 0; the earlier ones stay. nt = k + 1, then the matrices
/// are rebuilt. nx <= 2 stops.
void set_ds_filt(elementwise_filter_t& filter);

/// The kernel: c_dyn, num, den and nut from the velocity (u, v, w) and the filter width.
void dynamic_smagorinsky_compute_cpu(int32_t tstep, coef_t& coef, field_t& nut,
                                     const field_t& delta, field_t& c_dyn,
                                     elementwise_filter_t& test_filter, std::array<field_t, 6>& mij,
                                     std::array<field_t, 6>& lij, field_t& num, field_t& den,
                                     const field_t& u, const field_t& v, const field_t& w);

}  // namespace vork
