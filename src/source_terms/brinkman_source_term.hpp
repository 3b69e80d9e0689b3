#pragma once
// The "brinkman" penalisation term of the momentum equation: f <- f - K u per component,
// with a permeability K built once at set-up from a solid indicator chi (0 fluid, 1 solid):
// chi is the point-wise maximum of the indicators of the "objects" (a registered field, a
// field of an fld file, a point zone, a triangulated surface through its signed distance),
// optionally smoothed by a PDE filter, then K = permeability(chi; limits, penalty). chi, K
// and the unfiltered chi live in vork_registry as "brinkman_indicator",
// "brinkman_permeability" and "brinkman_unfiltered". Set-up is collective (files, filter).
//
// Case keys: "limits" (two reals), "penalty", "start_time", "end_time" (reals or case
// constants), "objects", "filter" ("type" "none" or "PDE" with the filter's keys), "output"
// ("enable", "precision" "sp"/"dp"/"single"/"double", "path", "format").
#include <memory>

#include "filter/filter.hpp"
#include "source_terms/source_term.hpp"

namespace vork {

class brinkman_source_term_t final : public source_term_t {
 public:
  ~brinkman_source_term_t() override { free(); }
  /// The whole set-up; a list of other than 3 fields stops with "Number of fields for the
  /// Brinkman source term must be 3.".
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// f_k <- f_k - u_k K.
  void compute(const time_state_t& time) override;
  void free() override;
  /// A copy acting through the same registry fields; the filter, used at set-up only, is
  /// not copied.
  std::unique_ptr<source_term_t> clone() const override;

  /// One object each, merged into the indicator by the point-wise maximum.
  void add_field(json_file& json);
  void add_file(json_file& json);
  void add_point_zone(json_file& json);
  /// Collective (the cache test is made on rank 0 and shared).
  void add_boundary_mesh(json_file& json);

  field_t* indicator_unfiltered = nullptr;
  field_t* indicator = nullptr;
  field_t* brinkman = nullptr;
  std::unique_ptr<filter_t> filter;
};

}  // namespace vork
