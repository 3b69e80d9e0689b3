/*
 * Builds the host right-hand side behind the abstract interface and hands gamma to both object and
 * host module.
 */
#include "fluid/compressible_res_fctry.hpp"

#include "fluid/bcknd/cpu/compressible_res_cpu.hpp"

namespace vork {

void compressible_rhs_factory(std::unique_ptr<compressible_rhs_t>& object, double gamma) {
  object.reset();
  object = std::make_unique<compressible_res_cpu_t>();
  object->gamma = gamma;
  compressible_res_cpu_gamma = gamma;
}

}  // namespace vork
