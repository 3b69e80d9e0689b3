#pragma once
// The "gradient_jump_penalty" stabilisation term: at every point of every facet the jump of
// the normal derivative of a solution field between the two elements sharing the facet is
// weighted by |u . n|, tau, the squared element size normal to the facet and the facet
// weight, and tested with the normal derivative of the basis; on the domain boundary the
// whole normal derivative is penalised. Momentum equation: the velocity "u", "v", "w" is
// penalised; a scalar: the registry field of the equation's name, still weighted by the
// fluid velocity. Hexahedra only.
//
// Facet values of neighbours, also on other ranks, come from an auxiliary space of lx + 2
// points per direction: facet data live in the outer layer of a padded (lx + 2)^3 element
// array, where the two sides of a shared facet have the same global points, so one
// gather-scatter sum forms the jump. Everything geometric is computed once at set-up.
// compute is collective.
//
// Case keys: "start_time", "end_time"; lx = 2: "tau" (default 0.02); otherwise
// "scaling_factor" (0.8) and "scaling_exponent" (4.0), tau = -(lx^-exponent * factor).
#include <array>
#include <cstdint>

#include "common/aligned.hpp"
#include "gs/gather_scatter.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "source_terms/source_term.hpp"

namespace vork {

class gradient_jump_penalty_t final : public source_term_t {
 public:
  gradient_jump_penalty_t() = default;
  ~gradient_jump_penalty_t() override { free(); }
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// The set-up: solution fields, tau from the penalty value c and the exponent, facet
  /// geometry, the auxiliary space, dofmap and gather-scatter. Stops with "The GJP source
  /// assumes either 3 or 1 RHS fields." or "Only Hexahedral element is supported now for
  /// gradient jump penalty". Collective.
  void init_from_components(coef_t& coef, const field_list_t& rhs_fields, double start_time,
                            double end_time, double c, double exponent,
                            std::string_view variable_name);
  /// rhs_i += volume_term(solution field i) / B for every field. Collective.
  void compute(const time_state_t& time) override;
  /// The term of one field (weak form) in volume_term. Collective.
  void compute_single(const field_t& s);
  void free() override;
  std::unique_ptr<source_term_t> clone() const override;

  field_list_t solution_fields;
  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
  double tau = 0.0;
  int32_t p = 0;
  int32_t lx = 0;
  aligned_vector<double> volume_term, penalty_term, grad1, grad2, grad3, normal_gradient_jump,
      grad1_facet, grad2_facet, grad3_facet, u_facet, v_facet, w_facet, abs_normal_velocity,
      normal_x_facet, normal_y_facet, normal_z_facet, penalty_facet, facet_distance2;
  std::vector<double> dphidxi;  // (lx, lx): derivative of basis j at point i, at i + lx j
  space_t Xh_extended;
  dofmap_t dm_extended;
  gs_t gs_extended;
  int32_t n_large = 0;

 private:
  // The values that define the term; clone() sets a copy up again from them.
  double c_ = 0.0, exponent_ = 0.0;
  std::string variable_name_;
};

/// The volume point (i, j, k) of facet point (l, k) of `facet` (0..5) and its slot (a, b, c)
/// in a padded element array; all from 0. Stops with "The face index is not correct" for a
/// facet outside 0..5.
std::array<int32_t, 3> gjp_volume_point(int32_t facet, int32_t l, int32_t k, int32_t lx);
std::array<int32_t, 3> gjp_slot(int32_t facet, int32_t l, int32_t k, int32_t lx);
/// b(slot) = a(volume point) at every facet point of every element; other entries of b are
/// left as they are.
void pick_facet_value_hex(double* b, const double* a, int32_t lx, int32_t nelv);
/// out(i, j, k, e) = the six facet slots of g feeding the element line through (i, j, k),
/// weighted by dphidxi at the line's ends (t+ first, then r-, r+, s-, s+, t-).
void gradient_jump_penalty_finalize(double* out, const double* g, const double* dphidxi,
                                    int32_t lx, int32_t nelv);

}  // namespace vork
