#pragma once
// nek5000 map files: a header line, then per element its partition number and vertex ids.
// Every rank reads the whole file on its own; writing is not supported.
#include <memory>
#include <optional>

#include "io/generic_file.hpp"

namespace vork {

class map_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<map_file_t>(*this);
  }
  /// Fills a `map_t` that holds `nel` and `nlv` with its arrays sized for them. Collective
  /// over vork_comm through the existence check.
  void read(data_ref_t data) override;
  /// Stops with "Not implemented yet!".
  void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
};

}  // namespace vork
