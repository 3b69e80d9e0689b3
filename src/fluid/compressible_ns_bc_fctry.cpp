/*
 * Creates the boundary condition that a JSON entry asks for, separately for velocity, pressure and
 * density. A shared template reads the keyword, lets the caller's lambda map it to a type, and
 * configures the object before handing it over. The same entry can be offered to all three
 * factories, and a null object then means that the entry sets nothing for that variable.
 */
#include "fluid/compressible_ns_bc_fctry.hpp"

#include <string>
#include <vector>

#include "bc/dirichlet.hpp"
#include "bc/inflow.hpp"
#include "bc/symmetry.hpp"
#include "bc/zero_dirichlet.hpp"
#include "common/utils_error.hpp"
#include "fluid/fluid_pnpn_bc_fctry.hpp"
#include "fluid/fluid_scheme_compressible_ns.hpp"

namespace vork {

namespace {

// The condition of the factory's keyword, or null: a keyword of another list returns
// quietly, anything else is not a compressible condition.
template <typename Pick>
void make(std::unique_ptr<bc_t>& object, json_file& json, coef_t& coef, std::string_view prefix,
          Pick pick) {
  // Cleared before anything can fail, so a condition from an earlier call does not survive a
  // skipped keyword or a stop.
  object.reset();
  std::string type;
  json_get_string(json, "type", type);
  const std::string_view kw = trim_trailing(type);
  std::unique_ptr<bc_t> bc = pick(kw);
  if (!bc) {
    for (const std::string_view known : compressible_known_bcs)
      if (trim_trailing(known) == kw) return;
    // This call must not return: bc is null here and is dereferenced right after the block.
    vork_type_error(
        "compressible boundary conditions", type,
        std::vector<std::string>(compressible_known_bcs.begin(), compressible_known_bcs.end()),
        json_key_path(json, "type"));
  }
  fluid_bc_configure(*bc, json, coef, prefix);
  // Ownership passes on only once configuration has succeeded; if that throws, bc is freed and
  // object stays null.
  object = std::move(bc);
}

}  // namespace

void velocity_bc_factory(std::unique_ptr<bc_t>& object, fluid_scheme_compressible_ns_t&,
                         json_file& json, coef_t& coef, user_t&) {
  make(object, json, coef, "velocity_bc_", [](std::string_view kw) -> std::unique_ptr<bc_t> {
    if (kw == "no_slip") return std::make_unique<zero_dirichlet_t>();
    if (kw == "symmetry") return std::make_unique<symmetry_t>();
    if (kw == "velocity_value") return std::make_unique<inflow_t>();
    return nullptr;
  });
}

void pressure_bc_factory(std::unique_ptr<bc_t>& object, fluid_scheme_compressible_ns_t&,
                         json_file& json, coef_t& coef, user_t&) {
  make(object, json, coef, "pressure_bc_", [](std::string_view kw) -> std::unique_ptr<bc_t> {
    // Both outflow keywords produce the same condition, a zero pressure value.
    if (kw == "outflow" || kw == "normal_outflow") return std::make_unique<zero_dirichlet_t>();
    if (kw == "pressure_value") return std::make_unique<dirichlet_t>();
    return nullptr;
  });
}

void density_bc_factory(std::unique_ptr<bc_t>& object, fluid_scheme_compressible_ns_t&,
                        json_file& json, coef_t& coef, user_t&) {
  make(object, json, coef, "density_bc_", [](std::string_view kw) -> std::unique_ptr<bc_t> {
    if (kw == "density_value") return std::make_unique<dirichlet_t>();
    return nullptr;
  });
}

}  // namespace vork
