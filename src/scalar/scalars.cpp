/*
 * Builds the scalar schemes of a case, steps them as one group and hands their histories to the
 * checkpoint record. Both init paths free the old schemes first, settle the name inside the JSON
 * entry, set up the scheme and then register it, in that order. The checkpoint record receives
 * addresses of fields that live inside the schemes, so those entries are good only until free or
 * the next init. Stepping separates the solves from the printed table, with one monitor record per
 * scalar carrying the results between the two.
 */
#include "scalar/scalars.hpp"

#include <string>

#include "common/checkpoint.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/name_text.hpp"
#include "common/utils_error.hpp"
#include "scalar/scalar_pnpn.hpp"
#include "scalar/scalar_residual.hpp"

namespace vork {

void scalars_t::init(int32_t n, mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params,
                     json_file& numerics_params, user_t& user, chkp_t& chkp,
                     field_series_t& ulag, field_series_t& vlag, field_series_t& wlag,
                     time_scheme_controller_t& time_scheme, field_t& rho) {
  free();
  schemes = std::vector<scalar_scheme_wrapper_t>(static_cast<std::size_t>(n));
  std::vector<std::string> names(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    json_file entry;
    json_extract_item_from_array(params, i, entry);
    std::string name;
    json_get_or_default_string(entry, "name", name, "");
    // Trailing blanks go before the comparison below, so "T" and "T " count as the same name.
    name = std::string(trim_trailing(name));
    // With three entries a nameless second one becomes "s_2". Another entry may have been given
    // that very name, so defaults go through the duplicate check as well.
    if (text_blank(name)) name = n == 1 ? "s" : "s_" + std::to_string(i + 1);
    for (int32_t j = 0; j < i && n > 1; ++j) {
      if (names[j] != name) continue;
      const std::string lead = "Duplicate scalar field name detected: " + name +
                               ". Please provide unique names for each scalar field.";
      // Entries of no case document have no keys to name.
      if (json_key_path(entry, "").empty()) vork_error(lead);
      // The refusal names the entry that gave the name; a name taken by default (an entry
      // without one) is the other's to change.
      json_file earlier;
      // The entries are still as the case gave them, because final names are written back only in
      // the second loop. That lets named tell a given name from a default one.
      json_extract_item_from_array(params, j, earlier);
      const auto named = [](const json_file& e) {
        const json_file* v = json_find(e, "name");
        return v != nullptr && v->is_string() && !text_blank(v->get<std::string>());
      };
      // Two defaults differ by their index, so at least one of the pair was given. For {"name":
      // "s_2"} followed by a nameless entry, the second takes "s_2" by default and the first is
      // blamed.
      const bool given = named(entry);
      const json_file& blamed = given ? entry : earlier;
      const json_file& other = given ? earlier : entry;
      const std::string rule =
          "a name no other scalar has: " +
          (given && named(earlier)
               ? json_key_path(other, "name") + " is \"" + name + "\" already"
               : json_key_path(other, "name") + " takes \"" + name + "\" when none is given");
      vork_error(lead + " " +
                 json_bad_value_text(blamed, "name", named(blamed) ? *json_find(blamed, "name")
                                                                   : json_file(name),
                                     rule));
    }
    names[i] = name;
  }
  // Schemes are set up only after all names have passed, so a duplicate stops the run before any
  // scheme exists. The reference writes the final name into the caller's params.
  for (int32_t i = 0; i < n; ++i) {
    json_file& entry = params[static_cast<std::size_t>(i)];
    entry["name"] = names[i];
    schemes[i].init(msh, coef, gs, entry, numerics_params, user, chkp, ulag, vlag, wlag,
                    time_scheme, rho);
  }
  // With n == 0 this also takes the single path, which returns at once on an empty list.
  if (n < 2) {
    register_single(chkp);
  } else {
    register_lags_with_checkpoint(chkp);
  }
}

void scalars_t::init_single(mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params,
                            json_file& numerics_params, user_t& user, chkp_t& chkp,
                            field_series_t& ulag, field_series_t& vlag, field_series_t& wlag,
                            time_scheme_controller_t& time_scheme, field_t& rho) {
  free();
  schemes = std::vector<scalar_scheme_wrapper_t>(1);
  // Only a missing key is filled in; a name that is present stays exactly as given, without the
  // trimming that init does.
  if (!params.contains("name")) params["name"] = "s";
  schemes[0].init(msh, coef, gs, params, numerics_params, user, chkp, ulag, vlag, wlag,
                  time_scheme, rho);
  register_single(chkp);
}

void scalars_t::register_single(chkp_t& chkp) {
  if (schemes.empty()) return;
  // A scheme of another type fails the cast and leaves the checkpoint record untouched.
  if (auto* pnpn = dynamic_cast<scalar_pnpn_t*>(schemes[0].scheme.get()))
    chkp.add_scalar(*pnpn->s, pnpn->slag, &pnpn->abx1, &pnpn->abx2);
}

void scalars_t::register_lags_with_checkpoint(chkp_t& chkp) {
  const auto n = static_cast<int32_t>(schemes.size());
  // The lists are reset to null at full length so that index i means scalar i in both. A scheme
  // that is not Pn/Pn keeps its null entries, yet its lag series is still appended.
  chkp.scalar_abx1.assign(static_cast<std::size_t>(n), nullptr);
  chkp.scalar_abx2.assign(static_cast<std::size_t>(n), nullptr);
  chkp.scalar_lags.init(n);
  for (int32_t i = 0; i < n; ++i) {
    scalar_scheme_t& s = *schemes[i].scheme;
    chkp.scalar_lags.append(s.slag);
    if (auto* pnpn = dynamic_cast<scalar_pnpn_t*>(&s)) {
      chkp.scalar_abx1[i] = &pnpn->abx1;
      chkp.scalar_abx2[i] = &pnpn->abx2;
    }
  }
}

void scalars_t::step(time_state_t& time, time_scheme_controller_t& time_scheme,
                     time_step_controller_t& dt_controller,
                     const std::array<const field_t*, 3>& velocity) {
  const auto n = static_cast<int32_t>(schemes.size());
  // Fixed-size records, one per scalar: the step allocates nothing for them beyond this.
  std::vector<ksp_monitor_t> records(static_cast<std::size_t>(n));
  bool all_frozen = true;
  for (int32_t i = 0; i < n; ++i) {
    scalar_scheme_t& s = *schemes[i].scheme;
    all_frozen = all_frozen && s.freeze;
    // Set on every call, so pointers from an earlier step do not linger when the caller passes
    // none.
    s.velocity = velocity;
    // Frozen schemes are stepped too; freeze decides here only whether a row is printed.
    s.step(time, time_scheme, dt_controller, records[i]);
  }
  if (!all_frozen && n > 0) records[0].print_header();
  for (int32_t i = 0; i < n; ++i) {
    if (!schemes[i].scheme->freeze) scalar_step_info(time, records[i]);
  }
}

void scalars_t::restart(chkp_t& chkp) {
  for (auto& w : schemes) w.scheme->restart(chkp);
}

void scalars_t::validate() {
  for (auto& w : schemes) {
    w.scheme->slag.set(*w.scheme->s);
    w.scheme->validate();
  }
}

void scalars_t::free() {
  for (auto& w : schemes) w.free();
  schemes.clear();
}

}  // namespace vork
