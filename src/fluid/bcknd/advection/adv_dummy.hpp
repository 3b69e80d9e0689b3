/*
 * Gives callers a valid advection object when advection is not wanted, so they can call through
 * the base pointer without testing for an absent term.
 */
#pragma once
// The advection term switched off: every operation leaves its arguments unchanged.
#include "fluid/advection.hpp"

namespace vork {

// No data members are declared, so the calls can come in any order and the arguments are never
// read.
class adv_dummy_t : public advection_t {
 public:
  void compute(const field_t& vx, const field_t& vy, const field_t& vz, field_t& fx,
               field_t& fy, field_t& fz, const space_t& Xh, const coef_t& coef, int32_t n,
               std::optional<double> dt = std::nullopt) override;
  void compute_scalar(const field_t& vx, const field_t& vy, const field_t& vz, const field_t& s,
                      field_t& fs, const space_t& Xh, const coef_t& coef, int32_t n,
                      std::optional<double> dt = std::nullopt) override;
  void compute_ale(const field_t& vx, const field_t& vy, const field_t& vz, const field_t& wx,
                   const field_t& wy, const field_t& wz, field_t& fx, field_t& fy, field_t& fz,
                   const space_t& Xh, const coef_t& coef, int32_t n,
                   std::optional<double> dt = std::nullopt) override;
  void recompute_metrics(const coef_t& coef, bool moving) override;
  // The factory calls this on whatever term fills the slot before replacing it.
  void free() override;
  /// Does nothing (the factory does not call it).
  void init(const coef_t& coef);
};

}  // namespace vork
