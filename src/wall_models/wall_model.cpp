/*
 * Provides the geometry and field access that the wall models build on. Set-up attaches the
 * coefficients, checks h_index, looks up the registry fields, then refers to the mask and facets
 * and finds a sampling point, normal and height for each wall point. Derived models use sample and
 * the gather helpers to feed their kernels, and compute_mag_field afterwards writes the stress
 * magnitude into the shared field. The order matters: attach and h_index come before bind_fields,
 * and the mask before anything that calls n_points().
 */
#include "wall_models/wall_model.hpp"

#include <cmath>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/field_math.hpp"
#include "io/file.hpp"
#include "io/set_up_outputs.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

void wall_model_t::attach(coef_t& c) {
  coef = &c;
  dof = c.dof;
}

// The sampling point must stay inside the wall point's element and off the wall, and the
// kernels address the velocity as lx^3 points per element.
void wall_model_t::check_setup() const {
  if (coef->msh->gdim != 3) vork_error("Wall models need a three-dimensional mesh");
  const int32_t lx = coef->Xh->lx;
  // With lx = 8 the range is 1 to 7: 0 would sample the wall point itself, and 7 lands on the
  // opposite face of the element.
  if (h_index < 1 || h_index > lx - 1) {
    vork_error("Wall model h_index " + std::to_string(h_index) + " must be in 1 to " +
               std::to_string(lx - 1));
  }
}

// After the set-up's settings: the checks, then the scheme's properties and the stress field.
void wall_model_t::bind_fields() {
  // Needs coef and h_index set by the caller, and runs first so that a bad set-up stops before the
  // registry is touched.
  check_setup();
  mu_field = &vork_registry.get_field_by_name(scheme_name + "_mu");
  rho_field = &vork_registry.get_field_by_name(scheme_name + "_rho");
  // Shared by every wall model of the case, each at its own wall points.
  json_add_owned_field({}, "", "tau", const_cast<dofmap_t&>(*dof), "the wall models");
  tau_field = &vork_registry.get_field_by_name("tau");
}

void wall_model_t::init_base(std::string_view name, coef_t& c, const std::vector<int32_t>& m,
                             const std::vector<int32_t>& f, int32_t hi) {
  free_base();
  attach(c);
  h_index = hi;
  scheme_name = std::string(trim_trailing(name));
  bind_fields();
  finalize_base(m, f);
}

void wall_model_t::partial_init_base(coef_t& c, json_file& json) {
  free_base();
  attach(c);
  // Must be read before bind_fields, whose check tests it.
  json_get_or_lookup_integer(json, "h_index", h_index);
  std::string name;
  json_get_string(json, "scheme_name", name);
  scheme_name = std::string(trim_trailing(name));
  bind_fields();
}

void wall_model_t::finalize_base(const std::vector<int32_t>& m, const std::vector<int32_t>& f) {
  // Keeps the addresses of the caller's vectors, so a temporary must not be passed.
  msk = &m;
  facet = &f;
  const int32_t n = m[0];
  for (vector_t* v : {&tau_x, &tau_y, &tau_z, &n_x, &n_y, &n_z, &h}) v->init(n);
  for (std::vector<int32_t>* a : {&ind_r, &ind_s, &ind_t, &ind_e}) a->assign(n, 0);
  // Writes into the arrays by index, so they must have been sized above.
  find_points();
}

void wall_model_t::find_points() {
  n_nodes = (*msk)[0];
  json_add_owned_field({}, "", "sampling_height", const_cast<dofmap_t&>(*dof), "the wall models");
  field_t& sh = vork_registry.get_field_by_name("sampling_height");
  const space_t& Xh = *coef->Xh;
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  // Compared in single precision as the check has always been.
  const double misalignment = double(0.1f);
  for (int32_t i = 0; i < n_nodes; ++i) {
    const int32_t p = (*msk)[i + 1];
    const auto [iw, jw, kw, e] = nonlinear_index(p, lx, ly, lz);
    const int32_t fc = (*facet)[i + 1];
    const auto nrm = coef->get_normal(iw, jw, kw, e, fc);
    n_x.x()[i] = nrm[0];
    n_y.x()[i] = nrm[1];
    n_z.x()[i] = nrm[2];
    // Steps h_index nodes from the wall into the element along the facet's own direction. On facet
    // 1 at iw = 7 with h_index = 2, r becomes 5 while s and t stay.
    int32_t r = iw, s = jw, t = kw;
    switch (fc) {
      case 0: r += h_index; break;
      case 1: r -= h_index; break;
      case 2: s += h_index; break;
      case 3: s -= h_index; break;
      case 4: t += h_index; break;
      case 5: t -= h_index; break;
      default: vork_error("The face index is not correct");
    }
    ind_r[i] = r;
    ind_s[i] = s;
    ind_t[i] = t;
    ind_e[i] = e;
    const int32_t q = linear_index(r, s, t, e, lx, ly, lz);
    const double dx = dof->x[q] - dof->x[p];
    const double dy = dof->y[q] - dof->y[p];
    const double dz = dof->z[q] - dof->z[p];
    const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The normal points outward and the step goes inward, hence the minus sign. A floor at z = 0
    // with normal (0, 0, -1) and a sample at z = 0.1 gives h = 0.1.
    h.x()[i] = -(n_x.x()[i] * dx + n_y.x()[i] * dy + n_z.x()[i] * dz);
    sh.x()[p] = h.x()[i];
    // The ratio equals 1 - cos(angle) between the inward normal and the sampling direction, so
    // above 0.1 means more than about 26 degrees. This logs a message and set-up goes on.
    if ((dist - h.x()[i]) / dist > misalignment) {
      vork_log.message("Significant misalignment between wall normal and", 10);
      vork_log.message("sampling point direction at wall node" + fmt_exp(dof->x[p], 15, 7) +
                           fmt_exp(dof->y[p], 15, 7) + fmt_exp(dof->z[p], 15, 7),
                       10);
    }
  }
  // One file for all wall models, with what the shared field holds when it is written.
  vork_set_up_outputs.name_file("sampling_height.fld",
                                "case.fluid.boundary_conditions (the wall models' sampling heights)",
                                false);
  // Captures nothing and looks the field up when it runs, so it does not depend on this model
  // still existing by then.
  vork_set_up_outputs.write("sampling_height.fld", [] {
    file_t out;
    out.init("sampling_height.fld");
    out.write(vork_registry.get_field_by_name("sampling_height"));
    out.free();
  });
}

void wall_model_t::compute_mag_field() {
  double* tau = tau_field->x();
  for (int32_t i = 0; i < n_points(); ++i) {
    // A field point listed twice in the mask, for instance on an edge between two facets, keeps
    // the magnitude of its last entry.
    tau[(*msk)[i + 1]] =
        std::sqrt(tau_x.x()[i] * tau_x.x()[i] + tau_y.x()[i] * tau_y.x()[i] + tau_z.x()[i] * tau_z.x()[i]);
  }
}

// Drops the pointers without freeing what they point to, since the registry and the condition own
// it. With msk null, n_points() is 0 again. h_index keeps its value.
void wall_model_t::free_base() {
  coef = nullptr;
  msk = nullptr;
  facet = nullptr;
  tau_field = nullptr;
  mu_field = nullptr;
  rho_field = nullptr;
  for (vector_t* v : {&tau_x, &tau_y, &tau_z, &h, &n_x, &n_y, &n_z}) v->free();
  for (std::vector<int32_t>* a : {&ind_r, &ind_s, &ind_t, &ind_e}) {
    a->clear();
    a->shrink_to_fit();
  }
  scheme_name.clear();
  n_nodes = 0;
  dof = nullptr;
}

// dst must already hold n_points() entries; nothing is resized here.
void wall_model_t::gather_at_wall(vector_t& dst, const field_t& values) const {
  const double* v = values.x();
  for (int32_t i = 0; i < n_points(); ++i) dst.x()[i] = v[(*msk)[i + 1]];
}

wall_sample_t wall_model_t::sample() const {
  const field_t& u = vork_registry.get_field_by_name("u");
  const field_t& v = vork_registry.get_field_by_name("v");
  const field_t& w = vork_registry.get_field_by_name("w");
  // lx comes from the space of u, while the sampling indices were built with that of coef, so the
  // two must have the same size.
  return {u.x(),        v.x(),        w.x(),        ind_r.data(), ind_s.data(), ind_t.data(),
          ind_e.data(), n_x.x(),      n_y.x(),      n_z.x(),      u.dof()->Xh->lx};
}

void wall_model_t::log_settings(
    std::string_view model, std::initializer_list<std::pair<std::string_view, double>> values) {
  vork_log.section("Wall model");
  vork_log.message("Model : " + std::string(model));
  for (const auto& [name, value] : values)
    vork_log.message(std::string(name) + " : " + fmt_exp(value, 15, 7));
  vork_log.end_section();
}

void wall_model_t::wall_nu_and_rho(vector_t& nu, vector_t& rho) const {
  int32_t slot = 0;
  field_t& work = vork_scratch_registry.request_field(slot, false);
  // Divides over the whole field first and then picks the wall points: mu = 0.002 and rho = 2 give
  // nu = 0.001.
  field_invcol3(work, *mu_field, *rho_field);
  gather_at_wall(nu, work);
  gather_at_wall(rho, *rho_field);
  // Returns the scratch field once both gathers are done; nu and rho hold their own values by
  // then.
  vork_scratch_registry.relinquish_field_single(slot);
}

}  // namespace vork
