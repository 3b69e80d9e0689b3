#pragma once
// The "sponge" (fringe) term of the momentum equation: f <- f + A_k fringe (b_k - u_k) per
// component, relaxing the velocity towards a base flow where the fringe field is non-zero.
// Every field is shared by name through vork_registry: the velocity "u", "v", "w", the fringe
// (registered by other code before the first step in the window) and the base flow
// "<prefix>_u", "<prefix>_v", "<prefix>_w", which the term registers and fills for the methods
// "constant" and "field" and user code provides for "user". The first compute looks the
// fields up (and optionally writes them once to an fld file, collectively).
//
// Case keys: "dump_fields" (false), "dump_file_name" ("spng_fields"), "fringe_registry_name"
// ("sponge_fringe"), "amplitudes" (three reals or a case constant), "start_time",
// "end_time" (plain reals), "baseflow" {"method": "constant" with "value" | "field" with
// "file_name", "interpolate", "mesh_file_name", "interpolation" | "user"},
// "baseflow_registry_prefix" ("sponge_bf").
#include <array>
#include <string>

#include "source_terms/source_term.hpp"

namespace vork {

class sponge_source_term_t final : public source_term_t {
 public:
  ~sponge_source_term_t() override { free(); }
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// free(), init_base, the settings and the velocity; the next compute looks the fields up
  /// again. A list of other than 3 fields stops with "Number of fields for the sponge source
  /// term must be 3.".
  void init_common(const field_list_t& rhs_fields, coef_t& coef, double start_time,
                   double end_time, const std::array<double, 3>& amplitudes,
                   std::string_view fringe_registry_name,
                   std::string_view baseflow_registry_prefix, bool dump_fields,
                   std::string_view dump_file_name);
  /// The base flow comes from user code (found at the first compute).
  void init_user(const field_list_t& rhs_fields, coef_t& coef, double start_time,
                 double end_time, const std::array<double, 3>& amplitudes,
                 std::string_view fringe_registry_name, std::string_view baseflow_registry_prefix,
                 bool dump_fields, std::string_view dump_file_name);
  /// Registers the base flow and fills it with value[0..2].
  void init_constant(const field_list_t& rhs_fields, coef_t& coef, double start_time,
                     double end_time, const std::array<double, 3>& amplitudes,
                     std::string_view fringe_registry_name,
                     std::string_view baseflow_registry_prefix, bool dump_fields,
                     std::string_view dump_file_name, const std::array<double, 3>& value);
  /// Registers the base flow and reads it from the velocity of an fld sample. Collective.
  void init_field(const field_list_t& rhs_fields, coef_t& coef, double start_time,
                  double end_time, const std::array<double, 3>& amplitudes,
                  std::string_view fringe_registry_name,
                  std::string_view baseflow_registry_prefix, bool dump_fields,
                  std::string_view dump_file_name, std::string_view file_name, bool interpolate,
                  std::string_view mesh_file_name, json_file& interpolation);
  /// The first call: "SPONGE: No baseflow set (searching for <prefix>_u)", "SPONGE: No fringe
  /// field set (<name> not found)". Borrows one scratch field.
  void compute(const time_state_t& time) override;
  void free() override;
  std::unique_ptr<source_term_t> clone() const override {
    return std::make_unique<sponge_source_term_t>(*this);
  }

  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
  field_t* u_bf = nullptr;
  field_t* v_bf = nullptr;
  field_t* w_bf = nullptr;
  std::string baseflow_registry_prefix;
  bool baseflow_set = false;
  field_t* fringe = nullptr;
  std::array<double, 3> amplitudes{0.0, 0.0, 0.0};
  std::string fringe_registry_name;
  bool dump_fields = false;
  std::string dump_file_name;
  bool first_compute = true;

 private:
  /// Registers the three base-flow fields (a name in use stops in the registry).
  void register_baseflow();
};

}  // namespace vork
