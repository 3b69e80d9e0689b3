#pragma once
// Running means of an incompressible flow's velocity and pressure products: the "basic" set
// of 11 (means, second moments) or the full set of 44 (adding third and fourth moments,
// pressure-velocity correlations, pressure times velocity gradient and the products of
// velocity gradients). The means are registered in vork_registry as the prefix ("<name>/",
// default "fluid_stats/") followed by the quantity's name, and stat_fields lists them in
// output order.
//
// Gradient means (slots 29 to 43) accumulate the mass-weighted gradient of opgrad: they hold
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

/// Number of means of the full and of the basic set.
inline constexpr int32_t FLUID_STATS_FULL = 44;
inline constexpr int32_t FLUID_STATS_BASIC = 11;

class fluid_stats_t : public stats_quant_t {
 public:
  fluid_stats_t() = default;
  ~fluid_stats_t() override { free(); }

  /// Absorbs one sample of u, v, w, p with the time weight k; allocates nothing.
  void update(double k) override;
  /// free(), then the set (a name cut to 5 characters: "basic" gives 11 means, another keeps
  /// n_stats; none gives "full" and 44), the work fields on u's dofmap and the registered
  /// means. A mean name already registered stops the run.
  virtual void init(coef_t& coef, field_t& u, field_t& v, field_t& w, field_t& p,
                    std::optional<std::string_view> set = std::nullopt,
                    std::optional<std::string_view> name = std::nullopt);
  /// Releases the work fields and forgets every reference; n_stats, stat_set and the
  /// registered means stay.
  virtual void free();
  /// Fills the given lists from the current means: copies of the mean velocity and pressure
  /// (4 entries), Reynolds stresses (7), the pointwise mean velocity gradient (9); the other
  /// four are reported as not available. A list too short, or a mean velocity gradient of
  /// the basic set, stops with "fluid_stats: post_process list too short or set basic".
  virtual void post_process(field_list_t* mean = nullptr, field_list_t* reynolds = nullptr,
                            field_list_t* pressure_flatness = nullptr,
                            field_list_t* pressure_skewness = nullptr,
                            field_list_t* skewness_tensor = nullptr,
                            field_list_t* mean_vel_grad = nullptr,
                            field_list_t* dissipation_tensor = nullptr);
  /// Zeroes every active mean and its time.
  virtual void reset();
  /// Divides the gradient means by B (slots 29-37) and by B squared (38-43), in place.
  virtual void make_strong_grad();

  /// The quantity of slot i (from 0) of stat_fields: "mean_p", "mean_u", ...
  static const char* quantity_name(int32_t i);

  field_t u_tmp, v_tmp, w_tmp, p_tmp;  // u*u, v*v, w*w, p*p of the current sample
  field_t stats_work;                  // the product being averaged
  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
  field_t* p = nullptr;
  /// The means by slot of stat_fields.
  std::array<mean_field_t, FLUID_STATS_FULL> means;
  /// Mass-weighted velocity gradient of the current sample (full set only).
  field_t dudx, dudy, dudz, dvdx, dvdy, dvdz, dwdx, dwdy, dwdz;
  coef_t* coef = nullptr;
  int32_t n_stats = FLUID_STATS_FULL;
  std::string stat_set;
  field_list_t stat_fields;

 private:
  void update_mean(int32_t slot, double k) { means[slot].update(k); }
};

}  // namespace vork
