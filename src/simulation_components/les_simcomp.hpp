#pragma once
// The LES component: one subgrid-scale model, evaluated in the preprocessing stage of a step
// (before the flow step) on its preprocess schedule, and once with step 0 after a restart;
// its eddy viscosity and "les_delta" are written by an embedded field writer.
#include <memory>

#include "les/les_model.hpp"
#include "simulation_components/field_writer.hpp"

namespace vork {

class les_simcomp_t final : public simulation_component_t {
 public:
  ~les_simcomp_t() override { les_simcomp_t::free(); }
  /// "name" ("les_model"), "nut_field" ("nut"); "fields" becomes ["les_delta", nut_field];
  /// the base, the writer, then the required "model" through the model factory.
  void init(json_file& json, case_t& c) override;
  /// The base's part, the writer, then the model.
  void free() override;

  std::unique_ptr<les_model_t> model;
  field_writer_t writer;

 protected:
  void preprocess_(const time_state_t& time) override;
  void restart_(const time_state_t& time) override;
};

}  // namespace vork
