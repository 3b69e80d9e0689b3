#pragma once
// The running time-weighted mean of one field. The mean lives in vork_registry under its
// name for the rest of the run (free() does not remove it); the record points at it and at
// the sampled field, and keeps the averaging time accumulated since init or reset.
#include <optional>
#include <string_view>

#include "simulation_components/stats_quant.hpp"

namespace vork {

class field_t;

class mean_field_t : public stats_quant_t {
 public:
  mean_field_t() = default;
  ~mean_field_t() override { free(); }

  /// mf = (mf*time + k*f) / (time + k). A sample that would leave the time at 0 (a first
  /// sample of weight 0) changes nothing.
  void update(double k) override;
  /// Time 0 and a zero mean; the references and the registry entry stay.
  virtual void reset();
  /// free(), then averages `f` into a new registry field named `name` (cut to 256
  /// characters, trailing blanks removed), or "mean_" and the field's name. A name the
  /// registry holds stops with "Field with name <name> is already registered".
  virtual void init(field_t& f, std::optional<std::string_view> name = std::nullopt);
  /// Forgets both fields; the time and the registered mean stay.
  virtual void free();

  field_t* f = nullptr;   // the sampled field, not owned
  field_t* mf = nullptr;  // the mean, owned by vork_registry
  double time = 0.0;
};

}  // namespace vork
