#pragma once
// Running means of the modelled subgrid-scale quantities of the flow: the eddy viscosity
// ("mean_" and its field's name) and the six modelled stresses nut*(2*Sij), registered in
// vork_registry as "uu_sgs", "vv_sgs", "ww_sgs", "uv_sgs", "uw_sgs", "vw_sgs", each behind
// "<name>/" when the record has a name (so that records of several components coexist). The
// strain rate is pointwise; its fields are borrowed from the scratch pool for one update only.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "field/mean_field.hpp"
#include "simulation_components/stats_quant.hpp"

namespace vork {

class coef_t;

class fluid_sgs_stats_t : public stats_quant_t {
 public:
  fluid_sgs_stats_t() = default;
  ~fluid_sgs_stats_t() override { free(); }

  /// Absorbs one sample of the eddy viscosity and the stresses with the time weight k.
  void update(double k) override;
  /// Releases the work field and forgets every reference; the means stay registered.
  virtual void free();
  /// Zeroes the seven means and their times.
  virtual void reset();
  /// free(), then the eddy viscosity found in vork_registry by `nut_name` (default "nut"),
  /// the work field on u's dofmap and the seven means, registered behind "<name>/" when a
  /// name is given.
  virtual void init(coef_t& coef, field_t& u, field_t& v, field_t& w,
                    std::optional<std::string_view> nut_name = std::nullopt,
                    std::optional<std::string_view> name = std::nullopt);

  field_t stats_work;  // the product being averaged
  field_t* nut = nullptr;
  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
  std::array<mean_field_t, 7> means;  // nut, uu, vv, ww, uv, uw, vw
  coef_t* coef = nullptr;
  int32_t n_stats = 7;
  field_list_t stat_fields;
};

}  // namespace vork
