#include "krylov/krylov_fctry.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/utils_error.hpp"

namespace vork {

namespace {
// Until the solvers come with the Krylov module: a solver that keeps its settings.
class settings_only_ksp_t final : public ksp_t {
 public:
  void init(int32_t, int32_t max_it, pc_t* p, std::optional<double> rtol,
            std::optional<double> atol, std::optional<bool>) override {
    max_iter = max_it;
    pc = p;
    rel_tol = rtol.value_or(1.0e-9);
    abs_tol = atol.value_or(1.0e-9);
  }
  void free() override { pc = nullptr; }
};
}  // namespace

void krylov_solver_factory(std::unique_ptr<ksp_t>& object, int32_t n, std::string_view type_name,
                           int32_t max_iter, std::optional<double> abstol, pc_t* M,
                           std::optional<bool> monitor) {
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (std::find(ksp_known_types.begin(), ksp_known_types.end(), name) == ksp_known_types.end()) {
    std::vector<std::string> known(ksp_known_types.begin(), ksp_known_types.end());
    vork_type_error("Krylov solver", type_name, known);
  }
  object = std::make_unique<settings_only_ksp_t>();
  object->init(n, max_iter, M, std::nullopt, abstol, monitor);
}

}  // namespace vork
