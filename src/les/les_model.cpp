/*
 * Prepares what the eddy-viscosity models share and creates models by name. init_base registers
 * the fields, fills the filter width through compute_delta and, for the Pn/Pn scheme, keeps the
 * lagged velocities from which velocity later extrapolates. The factory allocates first and
 * initialises second, and built-in names are tried before the process-wide table that
 * register_les_model extends. The pointers a model keeps are borrowed from the registry and the
 * flow scheme, so both must outlive their use.
 */
#include "les/les_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/field_series.hpp"
#include "fluid/fluid_pnpn.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "les/deardorff.hpp"
#include "les/dynamic_smagorinsky.hpp"
#include "les/sigma.hpp"
#include "les/smagorinsky.hpp"
#include "les/vreman.hpp"
#include "les/wale.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "common/json_utils_lookup.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"
#include "time_schemes/time_scheme_controller.hpp"

namespace vork {

namespace {

constexpr std::array<std::string_view, 3> delta_known_types = {"pointwise", "elementwise_average",
                                                               "elementwise_max"};
constexpr std::array<std::string_view, 6> les_known_types = {
    "vreman", "smagorinsky", "dynamic_smagorinsky", "sigma", "wale", "deardorff"};

// Blank-pads each name to 20 characters for the type error's list. resize would also cut a longer
// name; the longest ones here, such as "dynamic_smagorinsky", have 19.
std::vector<std::string> padded(const std::string_view* names, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string p(names[i]);
    p.resize(20, ' ');
    out.push_back(p);
  }
  return out;
}

struct allocator_entry {
  std::string type_name;  // at most LES_MODEL_TYPE_LEN characters, no trailing blanks
  les_model_allocate_t allocator;
};

// The table is a local static, built at the first call, so a registration made during static
// initialisation of another source file still finds it constructed.
std::vector<allocator_entry>& les_model_registry() {
  static std::vector<allocator_entry> registry;
  return registry;
}

double distance(const dofmap_t& d, int64_t a, int64_t b) {
  const double dx = d.x[a] - d.x[b], dy = d.y[a] - d.y[b], dz = d.z[a] - d.z[b];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void les_model_t::init_base(fluid_scheme_base_t& fluid, std::string_view nut_name,
                            std::string_view delta_type_in, bool if_ext_in) {
  // Every filter width measures three directions; a flat element has none in the third.
  if (fluid.space.lz < 2) vork_error("LES models need three-dimensional elements");
  vork_registry.add_field(fluid.dofmap, trim_trailing(nut_name), true);
  // The filter width is every LES model's, whatever name the other parts chose.
  json_add_owned_field({}, "", "les_delta", fluid.dofmap, "the LES models");
  nut = &vork_registry.get_field_by_name(trim_trailing(nut_name));
  delta = &vork_registry.get_field_by_name("les_delta");
  coef = &fluid.coef;
  delta_type = std::string(delta_type_in);
  if_ext = if_ext_in;
  if (pe_rank == 0) {
    vork_warning(if_ext ? "Extrapolation of the velocity in eddy viscosity estimation might be "
                          "unstable."
                        : "The time integration for eddy viscosity estimation is only "
                          "first-order accurate");
  }
  // Needs coef, delta and delta_type, so it has to stay below their assignments.
  compute_delta();
  // typeid compares the exact dynamic type: a class derived from fluid_pnpn_t takes the other
  // branch and stops if if_ext is set. The extrapolation is prepared here even when if_ext is
  // false, though velocity then leaves it unused.
  if (typeid(fluid) == typeid(fluid_pnpn_t)) {
    ulag = &fluid.u_lag;
    vlag = &fluid.v_lag;
    wlag = &fluid.w_lag;
    ext_bdf = fluid.time_coeffs.get();
    rhs_maker_sumab_fctry(sumab);
  } else if (if_ext) {
    vork_error("Fluid scheme does not support velocity extrapolation");
  }
}

void les_model_t::compute_delta() {
  const dofmap_t& d = *coef->dof;
  const int32_t lx = coef->Xh->lx, ly = coef->Xh->ly, lz = coef->Xh->lz;
  const int32_t nelv = coef->msh->nelv;
  const int64_t npe = static_cast<int64_t>(lx) * ly * lz;
  double* D = delta->x();
  // Linear index with i running fastest, then j, k and the element. With lx = ly = lz = 8, the
  // point (1, 2, 3) of element 1 is 1 + 8 (2 + 8 (3 + 8)) = 721.
  auto at = [&](int32_t i, int32_t j, int32_t k, int32_t e) {
    return i + static_cast<int64_t>(lx) * (j + static_cast<int64_t>(ly) * (k + lz * e));
  };
  const double third = 1.0 / 3.0;
  const std::string_view type = trim_trailing(delta_type);
  if (type == "elementwise_max") {
    // The widest gaps, at the middle of each direction, along the edges through point 0.
    const int32_t i0 = lx / 2 - 1, j0 = ly / 2 - 1, k0 = lz / 2 - 1;
    for (int32_t e = 0; e < nelv; ++e) {
      // With lx = 8, i0 is 3 and the gap lies between points 3 and 4; with lx = 2 it is the single
      // gap from 0 to 1.
      const double dr = distance(d, at(i0, 0, 0, e), at(i0 + 1, 0, 0, e));
      const double ds = distance(d, at(0, j0, 0, e), at(0, j0 + 1, 0, e));
      const double dt = distance(d, at(0, 0, k0, e), at(0, 0, k0 + 1, e));
      const double v = std::pow(dr * ds * dt, third);
      std::fill(D + e * npe, D + (e + 1) * npe, v);
    }
  } else if (type == "elementwise_average") {
    for (int32_t e = 0; e < nelv; ++e) {
      double vol = 0.0;
      for (int64_t p = 0; p < npe; ++p) vol += coef->B[e * npe + p];
      // The mass matrix entries of an element add up to its volume, here shared among the cells
      // between its points. A unit volume with 8 points each way gives 1 / 343, whose cube root is
      // 1 / 7.
      const double v = std::pow(vol / static_cast<double>(lx - 1) / static_cast<double>(ly - 1) /
                                    static_cast<double>(lz - 1),
                                third);
      std::fill(D + e * npe, D + (e + 1) * npe, v);
    }
  } else if (type == "pointwise") {
    for (int32_t e = 0; e < nelv; ++e)
      for (int32_t k = 0; k < lz; ++k)
        for (int32_t j = 0; j < ly; ++j)
          for (int32_t i = 0; i < lx; ++i) {
            // The stencil is clamped at the element's faces, and the distance is divided by the
            // number of gaps it spans. With lx = 8, i = 3 uses points 2 and 4 and divides by 2,
            // while i = 0 uses points 0 and 1 and divides by 1. A direction with a single point
            // would give 0 / 0, which is why init_base refuses lz below 2.
            const int32_t im = std::max(i - 1, 0), ip = std::min(i + 1, lx - 1);
            const int32_t jm = std::max(j - 1, 0), jp = std::min(j + 1, ly - 1);
            const int32_t km = std::max(k - 1, 0), kp = std::min(k + 1, lz - 1);
            const double dr = distance(d, at(ip, j, k, e), at(im, j, k, e)) / (ip - im);
            const double ds = distance(d, at(i, jp, k, e), at(i, jm, k, e)) / (jp - jm);
            const double dt = distance(d, at(i, j, kp, e), at(i, j, km, e)) / (kp - km);
            D[at(i, j, k, e)] = std::pow(dr * ds * dt, third);
          }
  } else {
    vork_type_error("delta_type for LES model", delta_type,
                    padded(delta_known_types.data(), delta_known_types.size()), delta_key);
  }
  // Neighbouring elements of different size give different widths at their common points. The mean
  // makes delta single-valued: 0.1 and 0.3 from two elements become 0.4, then 0.2.
  coef->gs_h->op_fld(*delta, GS_OP_ADD);
  col2(D, coef->mult.data(), delta->size());
}

// delta_key is left as it is: the factory sets it before init, and an init that frees the model
// first still needs it for the type error in compute_delta.
void les_model_t::free_base() {
  nut = nullptr;
  delta = nullptr;
  coef = nullptr;
  ulag = vlag = wlag = nullptr;
  ext_bdf = nullptr;
  delta_type.clear();
  sumab.reset();
}

les_model_t::velocity_t les_model_t::velocity() {
  velocity_t u{&vork_registry.get_field_by_name("u"), &vork_registry.get_field_by_name("v"),
               &vork_registry.get_field_by_name("w")};
  if (!if_ext) return u;
  velocity_t e{&vork_registry.get_field_by_name("u_e"), &vork_registry.get_field_by_name("v_e"),
               &vork_registry.get_field_by_name("w_e")};
  // sumab and the lag pointers are set here because init_base stops for if_ext with any other
  // scheme. Each call overwrites the registered "_e" fields, which must exist beforehand.
  sumab->compute_fluid(*e.u, *e.v, *e.w, *u.u, *u.v, *u.w, *ulag, *vlag, *wlag,
                       ext_bdf->extrapolation_coeffs.x(), ext_bdf->extrapolation_order);
  return e;
}

void les_velocity_gradient(field_t* const a[9], const field_t& u, const field_t& v,
                           const field_t& w, coef_t& coef) {
  const field_t* vel[3] = {&u, &v, &w};
  const double* metric[3][3] = {{coef.drdx.data(), coef.dsdx.data(), coef.dtdx.data()},
                                {coef.drdy.data(), coef.dsdy.data(), coef.dtdy.data()},
                                {coef.drdz.data(), coef.dsdz.data(), coef.dtdz.data()}};
  // Row j of metric holds the derivatives of r, s and t along direction j, as the chain rule
  // needs. For example i = 1, j = 2 fills a[5] with dv/dz.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      dudxyz_f(*a[3 * i + j], *vel[i], metric[j][0], metric[j][1], metric[j][2], coef);
  // These are sums, not means: a point shared by two elements holds twice the mean gradient until
  // the caller applies the multiplicity.
  for (int k = 0; k < 9; ++k) coef.gs_h->op_fld(*a[k], GS_OP_ADD);
}

void les_model_factory(std::unique_ptr<les_model_t>& object, std::string_view type_name,
                       fluid_scheme_base_t& fluid, json_file& json) {
  les_model_allocator(object, type_name, json_key_path(json, "model"));
  // Set between allocation and init, since init may reach compute_delta, which names this key when
  // delta_type is unknown.
  object->delta_key = json_key_path(json, "delta_type");
  object->init(fluid, json);
}

void les_model_allocator(std::unique_ptr<les_model_t>& object, std::string_view type_name,
                         std::string_view key) {
  // The old model is released before the name is checked, so an unknown name does not leave the
  // previous model in the holder.
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (name == "vreman") {
    object = std::make_unique<vreman_t>();
    return;
  }
  if (name == "smagorinsky") {
    object = std::make_unique<smagorinsky_t>();
    return;
  }
  if (name == "dynamic_smagorinsky") {
    object = std::make_unique<dynamic_smagorinsky_t>();
    return;
  }
  if (name == "deardorff") {
    object = std::make_unique<deardorff_t>();
    return;
  }
  if (name == "sigma") {
    object = std::make_unique<sigma_t>();
    return;
  }
  if (name == "wale") {
    object = std::make_unique<wale_t>();
    return;
  }
  for (const auto& entry : les_model_registry()) {
    if (entry.type_name == name) {
      // The holder is empty at this point, and the user's allocator is responsible for filling it;
      // the factory calls init on the result straight away.
      entry.allocator(object);
      return;
    }
  }
  vork_type_error("LES model", name, padded(les_known_types.data(), les_known_types.size()),
                  key);
}

void register_les_model(std::string_view type_name, les_model_allocate_t allocator) {
  const std::string_view name = trim_trailing(type_name);
  // Both name checks compare the trimmed name, the form the allocator also looks up, so trailing
  // blanks cannot create a duplicate entry. The flag tells a clash with a built-in name (true)
  // from one with a registered name (false).
  for (const auto k : les_known_types) {
    if (k == name) vork_type_registration_error("LES model", name, true);
  }
  for (const auto& entry : les_model_registry()) {
    if (entry.type_name == name) vork_type_registration_error("LES model", name, false);
  }
  // A longer name could never be selected by its full text: refused rather than cut.
  if (name.size() > LES_MODEL_TYPE_LEN) {
    vork_error("LES model type name " + std::string(name) + " is longer than " +
               std::to_string(LES_MODEL_TYPE_LEN) + " characters");
  }
  les_model_registry().push_back({std::string(name), std::move(allocator)});
}

}  // namespace vork
