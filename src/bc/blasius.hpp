#pragma once
// A boundary-layer inflow: at every facet point of its mask one velocity component takes a
// Blasius-like profile of one coordinate, scaled by that component of the free-stream
// velocity, and the other two become 0. The row is chosen by the facet's normal axis (the
// axis of largest mean |n| over its points): normal along x -> u = profile(z), along y ->
// v = profile(x), along z -> w = profile(y). Where facets of several axes meet, the last mask
// entry decides. A scalar apply does nothing. Case-file keys: "delta" (real or constant
// name), "approximation" (linear, quadratic, cubic, quartic, sin, tanh; trailing blanks
// ignored, case kept), "freestream_velocity" (three reals or a constant name).
//
// The device path builds its per-point values once, on its first call, and never rebuilds
// them: set_params does not reach a device application.
#include <array>
#include <string_view>
#include <vector>

#include "bc/bc.hpp"
#include "fluid/flow_profile.hpp"

namespace vork {

class blasius_t : public bc_t {
 public:
  blasius_t() = default;
  ~blasius_t() override { blasius_t::free(); }

  /// Nothing: the profile is a velocity.
  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Facet points only (absent or true; false stops with "For blasius_t, only_facets has to
  /// be true."); the normal axis of every marked facet.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  /// init_base, then set_params.
  virtual void init_from_components(coef_t& coef, double delta, const std::array<double, 3>& uinf,
                                    std::string_view approximation);
  /// New free-stream velocity, thickness and profile; an unknown approximation stops with
  /// "Invalid Blasius approximation".
  void set_params(const std::array<double, 3>& uinf, double delta,
                  std::string_view approximation);

  std::array<double, 3> uinf{};
  double delta = 0.0;
  blasius_profile_t bla = nullptr;
  void* bla_x_d = nullptr;  // per-point device values; null in this build
  void* bla_y_d = nullptr;
  void* bla_z_d = nullptr;

 private:
  /// The three component values at mask entry m.
  std::array<double, 3> entry_values(int32_t m) const;
  std::vector<int8_t> axis_;  // normal axis (0 x, 1 y, 2 z) of the facet of each mask entry
};

}  // namespace vork
