#pragma once
// Makes the compressible right-hand side: always the host implementation.
#include <memory>

#include "fluid/compressible_residual.hpp"

namespace vork {

/// Releases what `object` held, then a new host right-hand side whose gamma, and the host
/// module's compressible_res_cpu_gamma, are `gamma` (the last call decides for all objects).
void compressible_rhs_factory(std::unique_ptr<compressible_rhs_t>& object, double gamma);

}  // namespace vork
