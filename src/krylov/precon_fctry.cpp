/*
 * Turns a preconditioner name into an object and later steers that object by its dynamic type,
 * because pc_t itself declares neither an init nor a free. An owner calls precon_factory, then
 * precon_init_by_type, and may solve only after that. A new type needs a case in the factory, in
 * precon_destroy and in precon_init_by_type.
 */
#include "krylov/precon_fctry.hpp"

#include <string>
#include <vector>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/device/pc_jacobi_device.hpp"
#include "krylov/bcknd/sx/pc_jacobi_sx.hpp"
#include "krylov/pc_hsmg.hpp"
#include "multigrid/phmg.hpp"

namespace vork {

void precon_factory(std::unique_ptr<pc_t>& pc, std::string_view type_name) {
  // The old object goes before the name is looked at, so an unknown name leaves the slot empty.
  if (pc) {
    precon_destroy(pc);
    pc.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (name == "hsmg") {
    pc = std::make_unique<hsmg_t>();
  } else if (name == "ident") {
    pc = std::make_unique<ident_t>();
  } else if (name == "jacobi") {
    pc = std::make_unique<jacobi_t>();
  } else if (name == "phmg") {
    pc = std::make_unique<phmg_t>();
  } else {
    std::vector<std::string> known;
    for (const auto k : pc_known_types) known.emplace_back(k);
    vork_type_error("preconditioner", type_name, known);
  }
}

void precon_destroy(std::unique_ptr<pc_t>& pc) {
  if (!pc) return;
  if (auto* p = dynamic_cast<jacobi_t*>(pc.get()))
    p->free();
  else if (auto* p = dynamic_cast<sx_jacobi_t*>(pc.get()))
    p->free();
  else if (auto* p = dynamic_cast<device_jacobi_t*>(pc.get()))
    p->free();
  else if (auto* p = dynamic_cast<hsmg_t*>(pc.get()))
    p->free();
  else if (auto* p = dynamic_cast<phmg_t*>(pc.get()))
    p->free();
}

void precon_init_by_type(pc_t& pc, coef_t& coef, dofmap_t& dof, gs_t& gs, bc_list_t& bcs,
                         json_file& params) {
  // A type that matches no case, such as ident_t, passes through untouched and without a message.
  if (auto* jacobi = dynamic_cast<jacobi_t*>(&pc)) {
    jacobi->init(coef, dof, gs);
  } else if (auto* sx = dynamic_cast<sx_jacobi_t*>(&pc)) {
    sx->init(coef, dof, gs);
  } else if (auto* dev = dynamic_cast<device_jacobi_t*>(&pc)) {
    dev->init(coef, dof, gs);
  } else if (auto* hsmg = dynamic_cast<hsmg_t*>(&pc)) {
    hsmg->init(coef, bcs, params);
  } else if (auto* phmg = dynamic_cast<phmg_t*>(&pc)) {
    phmg->init(coef, bcs, params);
  }
}

void precon_check_word(const json_file& params, std::string_view key, std::string_view value,
                       std::initializer_list<std::string_view> words, std::string_view shown) {
  const std::string_view v = trim_trailing(value);
  std::string rule;
  std::size_t i = 0;
  for (const std::string_view w : words) {
    if (v == w) return;
    // The first word gets no separator and the last one " or ", so three words a, b, c read "a",
    // "b" or "c".
    rule.append(i == 0 ? "" : i + 1 == words.size() ? " or " : ", ");
    rule.append("\"").append(w).append("\"");
    ++i;
  }
  json_stop_bad_value(params, key, json_file(std::string(value)), rule, shown);
}

}  // namespace vork
