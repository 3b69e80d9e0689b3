#pragma once
// A prescribed flux added weakly: in a weak pass (strong false) every mask entry adds the
// flux times the area weight of its facet point to the right-hand side; a strong pass changes
// nothing. One component (scalar equations) or three (velocity). Always built on facet points
// only, so mask entry m carries its own facet: a point on two marked facets of one element
// receives one contribution per facet. Case-file key "flux": one real (or a constant's name)
// or an array of three.
#include <vector>

#include "bc/bc.hpp"
#include "math/vector.hpp"

namespace vork {

class neumann_t : public bc_t {
 public:
  neumann_t() = default;
  ~neumann_t() override { neumann_t::free(); }

  void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  /// Needs three components, else stops.
  void apply_vector(double* x, double* y, double* z, int32_t n,
                    const time_state_t* time = nullptr,
                    std::optional<bool> strong = std::nullopt) override;
  void apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                        std::optional<bool> strong = std::nullopt,
                        void* strm = glb_cmd_queue) override;
  /// Facet points only: absent or true; false stops. Sizes the fluxes to the mask and fills
  /// them with the initial values.
  void finalize(std::optional<bool> only_facets = std::nullopt) override;
  /// From the case file; the condition becomes weak (strong = false).
  void init(coef_t& coef, json_file& json) override;
  void free() override;

  /// Three components with initial values flux[0..2].
  void init_from_components_array(coef_t& coef, const std::array<double, 3>& flux);
  /// One component with initial value flux.
  void init_from_components_single(coef_t& coef, double flux);
  /// Component comp (from 0) takes `flux` at every entry.
  void set_flux_scalar(double flux, int32_t comp);
  /// Component comp (from 0) takes the values of `flux`, one per mask entry (checked once
  /// finalized).
  void set_flux_array(const vector_t& flux, int32_t comp);

  std::vector<vector_t> flux;      // per component: msk[0] values after finalize
  std::vector<double> init_flux;   // per component: the initial value
  bool zero_flux = false;          // every flux value is 0: the device passes skip work

 private:
  void start_flux(coef_t& coef, std::vector<double> values);
};

}  // namespace vork
