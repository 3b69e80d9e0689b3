#include "krylov/precon_fctry.hpp"

#include <string>
#include <vector>

#include "common/utils_error.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"

namespace vork {

void precon_factory(std::unique_ptr<pc_t>& pc, std::string_view type_name) {
  if (pc) {
    precon_destroy(pc);
    pc.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (name == "ident") {
    pc = std::make_unique<ident_t>();
  } else if (name == "jacobi") {
    pc = std::make_unique<jacobi_t>();
  } else if (name == "hsmg" || name == "phmg") {
    vork_error("The " + std::string(name) + " preconditioner is not available in this build");
  } else {
    vork_type_error("preconditioner", type_name,
                    std::vector<std::string>(pc_known_types.begin(), pc_known_types.end()));
  }
}

void precon_destroy(std::unique_ptr<pc_t>& pc) {
  if (auto* j = dynamic_cast<jacobi_t*>(pc.get())) j->free();
}

}  // namespace vork
