#include "bc/overset_interface.hpp"

#include <mpi.h>

#include <array>
#include <cmath>
#include <vector>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "time_schemes/iextm_time_scheme.hpp"

namespace vork {

namespace {

const char* const order_message = "The order of the IEXTm time scheme must be 1 to 3.";

// The interface error of one component: the field's values at the interface points against
// the interpolated ones, root of the sum of squares over the case over the root of the
// case's interface point count.
double interface_error(const field_t& f, const vector_t& interp, const mask_t& mask,
                       int32_t n_case) {
  const int32_t n = mask.size();
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = f.x()[mask.get_i(i)] - interp.x()[i];
    sum += d * d;
  }
  MPI_Allreduce(MPI_IN_PLACE, &sum, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  return n_case > 0 ? std::sqrt(sum) / std::sqrt(static_cast<double>(n_case)) : 0.0;
}

}  // namespace

overset_morph_t overset_morph_from_user(void (*hook)(void* data, const time_state_t& time)) {
  return [hook](vector_list_t& coords, vector_list_t& values, const mask_t& mask,
                const time_state_t& time, const std::string& name, bool& moved) {
    if (hook == nullptr) return;
    overset_morph_data_t data{coords, values, mask, name, moved};
    hook(&data, time);
  };
}

void overset_check_cases(const json_file& params) {
  // velocity, coupled pressure, scalar conditions, sum of orders
  std::array<int32_t, 4> sig{};
  auto scan = [&sig](const json_file* list, bool fluid) {
    if (list == nullptr || !list->is_array()) return;
    for (const json_file& bc : *list) {
      if (!bc.is_object() || !bc.contains("type") || !bc["type"].is_string()) continue;
      if (trim_trailing(bc["type"].get<std::string>()) != "overset_interface") continue;
      const int32_t order =
          bc.contains("order") && bc["order"].is_number_integer() ? bc["order"].get<int32_t>() : 1;
      const bool couple = bc.contains("couple_pressure") && bc["couple_pressure"].is_boolean() &&
                          bc["couple_pressure"].get<bool>();
      if (fluid) {
        sig[0] += 1;
        sig[3] += order;
        if (couple) {
          sig[1] += 1;
          sig[3] += order;
        }
      } else {
        sig[2] += 1;
        sig[3] += order;
      }
    }
  };
  scan(json_find(params, "case.fluid.boundary_conditions"), true);
  scan(json_find(params, "case.scalar.boundary_conditions"), false);
  if (const json_file* list = json_find(params, "case.scalars"); list && list->is_array())
    for (const json_file& sc : *list)
      if (sc.is_object() && sc.contains("boundary_conditions"))
        scan(&sc["boundary_conditions"], false);
  if (sig[0] + sig[2] == 0) return;
  std::array<int32_t, 4> lo{}, hi{};
  MPI_Allreduce(sig.data(), lo.data(), 4, MPI_INT32_T, MPI_MIN, vork_global_comm);
  MPI_Allreduce(sig.data(), hi.data(), 4, MPI_INT32_T, MPI_MAX, vork_global_comm);
  if (lo != hi)
    vork_error("The cases of this job hold different overset interfaces; every case must hold "
               "matching overset_interface conditions");
}

// ---- Shared part ------------------------------------------------------------------------

void overset_core_t::read_settings(json_file& json, double& tol, double& pad, bool& lg) {
  json_get_or_default_double(json, "interpolation.tolerance", tol, -1.0);
  json_get_or_default_double(json, "interpolation.padding", pad, -1.0);
  json_get_or_default_integer(json, "order", order, 1);
  json_get_or_default_logical(json, "log", lg, false);
  if (order < 1 || order > 3) vork_error(order_message);
}

void overset_core_t::take_settings(std::optional<double> tol, std::optional<double> pad,
                                   std::optional<bool> lg) {
  if (tol && *tol > 0.0) tolerance = *tol;
  if (pad && *pad > 0.0) padding = *pad;
  if (lg) log = *lg;
}

void overset_core_t::search() {
  ++searches;
  global_interp.find_coords1d(x_interface.x(), y_interface.x(), z_interface.x(),
                              x_interface.size());
}

void overset_core_t::finalize_core(bc_t& bc, std::initializer_list<vector_t*> values,
                                   std::initializer_list<vector_series_t*> lags) {
  const int32_t n = bc.mask_size();
  const int32_t n_dof = bc.dof->size();
  const int32_t lxyz = bc.Xh->lxyz;
  interface_mask.init_from_array(bc.msk.data() + 1, n);

  // Every element holding an interface point (also a copy of one at an edge or a vertex)
  // gives no donors: the donors are the complement of those whole elements.
  std::vector<char> flagged(static_cast<std::size_t>(bc.msh->nelv), 0);
  for (int32_t i = 0; i < n; ++i) flagged[static_cast<std::size_t>(bc.msk[i + 1] / lxyz)] = 1;
  std::vector<int32_t> touching;
  for (int32_t e = 0; e < bc.msh->nelv; ++e)
    if (flagged[static_cast<std::size_t>(e)])
      for (int32_t p = 0; p < lxyz; ++p) touching.push_back(e * lxyz + p);
  mask_t flagged_points;
  flagged_points.init_from_array(touching.data(), static_cast<int32_t>(touching.size()));
  donor_mask.invert_mask(flagged_points, n_dof);

  const char* names[] = {"x_interface", "y_interface", "z_interface"};
  vector_t* coords[] = {&x_interface, &y_interface, &z_interface};
  const std::vector<double>* from[] = {&bc.dof->x, &bc.dof->y, &bc.dof->z};
  for (int c = 0; c < 3; ++c) {
    coords[c]->init(n, names[c]);
    for (int32_t i = 0; i < n; ++i) coords[c]->x()[i] = (*from[c])[interface_mask.get_i(i)];
  }
  global_interp.init_dof(const_cast<dofmap_t&>(*bc.dof), vork_global_comm, tolerance, padding,
                         &donor_mask);
  search();

  coord_list.free();
  for (vector_t* c : coords) coord_list.append(*c);
  value_list.free();
  auto lag = lags.begin();
  for (vector_t* v : values) {
    const std::string nm = v->name();
    v->init(n, nm);
    value_list.append(*v);
    (*lag++)->init(*v, order);
  }
  MPI_Allreduce(&n, &n_global, 1, MPI_INT32_T, MPI_SUM, vork_global_comm);
}

void overset_core_t::update_core(bc_t& bc, const time_state_t* time,
                                 std::initializer_list<field_t*> fields,
                                 std::initializer_list<vector_t*> values,
                                 std::initializer_list<vector_series_t*> lags) {
  if (time == nullptr)
    vork_error("An overset interface update needs the time state of the step");
  if (morph) morph(coord_list, value_list, interface_mask, *time, bc.name.value_or(""), moved);
  // The search is collective over every case: a hook that moves the points of some ranks
  // only (those holding interface points) must not leave the others waiting.
  int32_t any_moved = moved ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &any_moved, 1, MPI_INT32_T, MPI_LOR, vork_global_comm);
  moved = any_moved != 0;
  if (moved) {
    search();
    moved = false;
  }
  auto v = values.begin();
  for (field_t* f : fields) global_interp.evaluate_masked((*v++)->x(), f->x(), donor_mask, false);

  if (log) {
    int32_t n_case = interface_mask.size();
    MPI_Allreduce(MPI_IN_PLACE, &n_case, 1, MPI_INT32_T, MPI_SUM, vork_comm);
    std::string line = "Interface BC | L2 Error:  ";
    std::vector<std::string> errs;
    v = values.begin();
    for (field_t* f : fields)
      errs.push_back(fmt_exp(interface_error(*f, **v++, interface_mask, n_case), 15, 7));
    if (errs.size() == 1) {
      line += errs[0];
    } else {
      line += "(";
      for (std::size_t i = 0; i < errs.size(); ++i) line += (i ? "," : "") + errs[i];
      line += ")";
    }
    vork_log.message(line);
  }

  if (time->tstep != last_tstep) {
    last_tstep = time->tstep;
    // Step 0 (strong conditions on the initial fields) imposes the fresh interpolation.
    const int32_t k = std::max(1, std::min(order, time->tstep));
    std::array<double, 4> c{};
    iextm_time_scheme_compute_coeffs(c.data(), time->dtlag.data(), k);
    v = values.begin();
    for (vector_series_t* s : lags) {
      vector_t& val = **v++;
      s->update();
      const int32_t n = val.size();
      for (int32_t i = 0; i < n; ++i) {
        double sum = c[0] * s->lf(0).x()[i];
        for (int32_t l = 1; l < k; ++l) sum += c[static_cast<std::size_t>(l)] * s->lf(l).x()[i];
        val.x()[i] = sum;
      }
    }
  }
}

void overset_core_t::free_core() {
  global_interp.free();
  interface_mask.free();
  donor_mask.free();
  coord_list.free();
  value_list.free();
  for (vector_t* c : {&x_interface, &y_interface, &z_interface}) c->free();
  last_tstep = -1;
}

// Writes the interface values into the Dirichlet part's field at the interface points.
static void scatter(field_dirichlet_t& part, const vector_t& values, const mask_t& mask) {
  for (int32_t i = 0; i < mask.size(); ++i) part.field_bc.x()[mask.get_i(i)] = values.x()[i];
}

// ---- Scalar -----------------------------------------------------------------------------

void overset_interface_t::init(coef_t& coef, json_file& json) {
  std::string fname;
  json_get_string(json, "field_name", fname);
  double tol = -1.0, pad = -1.0;
  bool lg = false;
  read_settings(json, tol, pad, lg);
  init_from_components(coef, fname, tol, pad, lg);
}

void overset_interface_t::init_from_components(coef_t& coef, std::string_view fname,
                                               std::optional<double> tol,
                                               std::optional<double> pad,
                                               std::optional<bool> lg) {
  init_base(coef);
  take_settings(tol, pad, lg);
  field_name = std::string(fname);
  vork_log.message("Coupling overset interface for: " + std::string(trim_trailing(field_name)));
  bc_s.init_from_components(coef, field_name);
}

void overset_interface_t::finalize(std::optional<bool> only_facets) {
  finalize_base(only_facets.value_or(false));
  bc_s.mark_facets(marked_facet);
  bc_s.finalize(only_facets.value_or(false));
  s_interface.init(0, "s_interface");
  finalize_core(*this, {&s_interface}, {&s_lag});
}

void overset_interface_t::update(const time_state_t* time) {
  field_t& s = vork_registry.get_field_by_name(trim_trailing(field_name));
  update_core(*this, time, {&s}, {&s_interface}, {&s_lag});
  scatter(bc_s, s_interface, interface_mask);
}

void overset_interface_t::apply_scalar(double* x, int32_t n, const time_state_t* time,
                                       std::optional<bool> s) {
  if (!strong_pass(s)) return;
  if (!updated) {
    update(time);
    updated = true;
  }
  masked_copy_0(x, bc_s.field_bc.x(), msk.data(), n, msk[0]);
}

void overset_interface_t::apply_scalar_dev(void* x_d, const time_state_t* time,
                                           std::optional<bool> s, void* strm) {
  if (!strong_pass(s)) return;
  if (!updated) {
    update(time);
    updated = true;
  }
  if (msk[0] > 0)
    device_masked_copy_0(x_d, bc_s.field_bc.x_d(), bc_s.msk_d, bc_s.field_bc.size(), msk[0],
                         strm);
}

void overset_interface_t::apply_vector(double*, double*, double*, int32_t, const time_state_t*,
                                       std::optional<bool>) {
  vork_error("overset_interface cannot apply vector BCs. Use overset_interface_vector instead!");
}

void overset_interface_t::apply_vector_dev(void*, void*, void*, const time_state_t*,
                                           std::optional<bool>, void*) {
  vork_error("overset_interface cannot apply vector BCs. Use overset_interface_vector instead!");
}

void overset_interface_t::free() {
  bc_s.free();
  s_interface.free();
  s_lag.free();
  field_name.clear();
  free_core();
  free_base();
}

// ---- Vector -----------------------------------------------------------------------------

void overset_interface_vector_t::init(coef_t& coef, json_file& json) {
  double tol = -1.0, pad = -1.0;
  bool lg = false;
  read_settings(json, tol, pad, lg);
  init_from_components(coef, tol, pad, lg);
}

void overset_interface_vector_t::init_from_components(coef_t& coef, std::optional<double> tol,
                                                      std::optional<double> pad,
                                                      std::optional<bool> lg) {
  init_base(coef);
  take_settings(tol, pad, lg);
  bc_u.init_from_components(coef, "u");
  bc_v.init_from_components(coef, "v");
  bc_w.init_from_components(coef, "w");
}

void overset_interface_vector_t::finalize(std::optional<bool> only_facets) {
  finalize_base(only_facets.value_or(false));
  for (field_dirichlet_t* b : {&bc_u, &bc_v, &bc_w}) {
    b->mark_facets(marked_facet);
    b->finalize(only_facets.value_or(false));
  }
  u_interface.init(0, "u_interface");
  v_interface.init(0, "v_interface");
  w_interface.init(0, "w_interface");
  finalize_core(*this, {&u_interface, &v_interface, &w_interface}, {&u_lag, &v_lag, &w_lag});
}

void overset_interface_vector_t::update(const time_state_t* time) {
  field_t& u = vork_registry.get_field_by_name("u");
  field_t& v = vork_registry.get_field_by_name("v");
  field_t& w = vork_registry.get_field_by_name("w");
  update_core(*this, time, {&u, &v, &w}, {&u_interface, &v_interface, &w_interface},
              {&u_lag, &v_lag, &w_lag});
  scatter(bc_u, u_interface, interface_mask);
  scatter(bc_v, v_interface, interface_mask);
  scatter(bc_w, w_interface, interface_mask);
}

void overset_interface_vector_t::apply_vector(double* x, double* y, double* z, int32_t n,
                                              const time_state_t* time, std::optional<bool> s) {
  if (!strong_pass(s)) return;
  if (!updated) {
    update(time);
    updated = true;
  }
  masked_copy_0(x, bc_u.field_bc.x(), msk.data(), n, msk[0]);
  masked_copy_0(y, bc_v.field_bc.x(), msk.data(), n, msk[0]);
  masked_copy_0(z, bc_w.field_bc.x(), msk.data(), n, msk[0]);
}

void overset_interface_vector_t::apply_vector_dev(void* x_d, void* y_d, void* z_d,
                                                  const time_state_t* time,
                                                  std::optional<bool> s, void* strm) {
  if (!strong_pass(s)) return;
  if (!updated) {
    update(time);
    updated = true;
  }
  if (msk[0] > 0) {
    device_masked_copy_0(x_d, bc_u.field_bc.x_d(), bc_u.msk_d, bc_u.field_bc.size(), msk[0], strm);
    device_masked_copy_0(y_d, bc_v.field_bc.x_d(), bc_v.msk_d, bc_v.field_bc.size(), msk[0], strm);
    device_masked_copy_0(z_d, bc_w.field_bc.x_d(), bc_w.msk_d, bc_w.field_bc.size(), msk[0], strm);
  }
}

void overset_interface_vector_t::apply_scalar(double*, int32_t, const time_state_t*,
                                              std::optional<bool>) {
  vork_error(
      "overset_interface_vector cannot apply scalar BCs. Use "
      "overset_interface_vector::apply_vector instead!");
}

void overset_interface_vector_t::apply_scalar_dev(void*, const time_state_t*,
                                                  std::optional<bool>, void*) {
  vork_error(
      "overset_interface_vector cannot apply scalar BCs. Use "
      "overset_interface_vector::apply_vector instead!");
}

void overset_interface_vector_t::free() {
  for (field_dirichlet_t* b : {&bc_u, &bc_v, &bc_w}) b->free();
  for (vector_t* v : {&u_interface, &v_interface, &w_interface}) v->free();
  for (vector_series_t* s : {&u_lag, &v_lag, &w_lag}) s->free();
  free_core();
  free_base();
}

}  // namespace vork
