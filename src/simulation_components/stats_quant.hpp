#pragma once
// A statistics quantity: anything that absorbs one more sample of what it averages, weighted
// by the simulation time since the previous sample. Every running mean and set of means of
// the statistics derives from it; their other operations belong to each concrete type.

namespace vork {

class stats_quant_t {
 public:
  stats_quant_t() = default;
  stats_quant_t(const stats_quant_t&) = delete;
  stats_quant_t& operator=(const stats_quant_t&) = delete;
  virtual ~stats_quant_t() = default;

  /// Absorbs the current sample with the time weight k.
  virtual void update(double k) = 0;
};

}  // namespace vork
