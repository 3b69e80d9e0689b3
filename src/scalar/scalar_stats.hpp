#pragma once
// Running means for the statistics of a passive scalar s in the flow: the "basic" set of 5
// (mean, turbulent fluxes, second moment) or the full set of 42 (adding higher moments,
// triple velocity-scalar and pressure-scalar correlations, products of velocity and scalar
// with each other's gradients and the dissipation terms). Registered in vork_registry as the
// prefix ("<name>/", default "scalar_stats/") followed by the quantity's name; stat_fields
// lists them in output order.
//
// Gradient means (slots 17 to 41) accumulate the mass-weighted gradient of opgrad: they hold
// B, resp. B squared, times the pointwise products until make_strong_grad divides B out in
// place, so an output writes right after that call and then resets.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "field/mean_field.hpp"
#include "simulation_components/stats_quant.hpp"

namespace vork {

class coef_t;

inline constexpr int32_t SCALAR_STATS_FULL = 42;
inline constexpr int32_t SCALAR_STATS_BASIC = 5;

class scalar_stats_t : public stats_quant_t {
 public:
  scalar_stats_t() = default;
  ~scalar_stats_t() override { free(); }

  /// Absorbs one sample of s, u, v, w, p with the time weight k; allocates nothing.
  void update(double k) override;
  /// free(), then the set (a name cut to 5 characters: "basic" gives 5 means, another keeps
  /// n_stats; none gives "full" and 42), the work fields on u's dofmap and the registered
  /// means. A mean name already registered stops the run.
  virtual void init(coef_t& coef, field_t& s, field_t& u, field_t& v, field_t& w, field_t& p,
                    std::optional<std::string_view> set = std::nullopt,
                    std::optional<std::string_view> name = std::nullopt);
  /// Zeroes every active mean and its time.
  virtual void reset();
  /// Divides the gradient means by B (slots 17-37) and by B squared (38-41), in place.
  virtual void make_strong_grad();
  /// Releases the work fields and forgets every reference; n_stats, stat_set and the
  /// registered means stay.
  virtual void free();

  /// The quantity of slot i (from 0) of stat_fields: "mean_s", "us", ...
  static const char* quantity_name(int32_t i);

  field_t ss_tmp;      // s*s of the current sample
  field_t uiuj_tmp;    // the velocity product of the current triple (full set)
  field_t stats_work;  // the product being averaged
  field_t* s = nullptr;
  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
  field_t* p = nullptr;
  std::array<mean_field_t, SCALAR_STATS_FULL> means;
  /// Mass-weighted gradients of s, u, v, w of the current sample (full set only).
  field_t dsdx, dsdy, dsdz, dudx, dudy, dudz, dvdx, dvdy, dvdz, dwdx, dwdy, dwdz;
  coef_t* coef = nullptr;
  int32_t n_stats = SCALAR_STATS_FULL;
  std::string stat_set;
  field_list_t stat_fields;
};

}  // namespace vork
