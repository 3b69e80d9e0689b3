/*
 * Couples overlapping cases by imposing, on an interface, values interpolated from the meshes of
 * the other cases. finalize builds the interface and donor masks, finds the interface points among
 * the donors and records how many were missed. In a strong pass with `updated` cleared, update may
 * move and search the points again, interpolates the registry fields, extrapolates in time and
 * scatters the result into Dirichlet parts, from which the masked copy is made. The scalar and
 * vector conditions share this work through overset_core_t. Searches and reductions are
 * collective, so ranks without interface points take part too.
 */
#include "bc/overset_interface.hpp"

#include <mpi.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "comm/comm.hpp"
#include "comm/job_agreement.hpp"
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

// The searches of conditions finalized since the case set-up last read them.
std::vector<overset_search_t> finalized_searches;

const char* const order_message = "The order of the IEXTm time scheme must be 1 to 3.";

// The interface error of one component: the field's values at the interface points against
// the interpolated ones, root of the sum of squares over the case over the root of the
// interface point count of all coupled cases.
double interface_error(const field_t& f, const vector_t& interp, const mask_t& mask,
                       int32_t n_all) {
  // The mask and interp share one order: interp entry i belongs to the i-th interface point.
  const int32_t n = mask.size();
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = f.x()[mask.get_i(i)] - interp.x()[i];
    sum += d * d;
  }
  // Collective over the ranks of the case, so a rank with no points still has to get here, with a
  // sum of 0.
  MPI_Allreduce(MPI_IN_PLACE, &sum, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  // Differences 3 and 4 with n_all = 4 give 5 / 2 = 2.5. The test on n_all avoids a division by
  // zero when there is no interface.
  return n_all > 0 ? std::sqrt(sum) / std::sqrt(static_cast<double>(n_all)) : 0.0;
}

}  // namespace

overset_morph_t overset_morph_from_user(void (*hook)(void* data, const time_state_t& time)) {
  return [hook](vector_list_t& coords, vector_list_t& values, const mask_t& mask,
                const time_state_t& time, const std::string& name, bool& moved) {
    // A null hook still gives a callable that can be invoked; it leaves the points and `moved` as
    // they were.
    if (hook == nullptr) return;
    // The bundle lives on the stack, so the hook must not keep the pointer after it returns.
    overset_morph_data_t data{coords, values, mask, name, moved};
    hook(&data, time);
  };
}

std::vector<overset_search_t> overset_take_searches() {
  std::vector<overset_search_t> out;
  // The swap leaves the shared list empty, so each recorded search is handed out once.
  out.swap(finalized_searches);
  return out;
}

void overset_stop_on_missed(const std::vector<overset_search_t>& searches) {
  // Each rank describes its own counts as JSON text. The first rank identifies the case, since
  // labels of different cases could be equal.
  json_file mine;
  mine["first_rank"] = case_first_global_rank();
  mine["case"] = case_label();
  mine["fields"] = json_file::array();
  mine["missed"] = json_file::array();
  for (const overset_search_t& s : searches) {
    mine["fields"].push_back(s.fields);
    mine["missed"].push_back(s.missed);
  }
  // The replace handler keeps dump from throwing when a label or field name is not valid UTF-8.
  const std::string verdict = job_agree(
      mine.dump(-1, ' ', false, json_file::error_handler_t::replace),
      [](const std::vector<std::string>& texts) {
        // Per case (by its first rank) and search: the count over the case's ranks.
        struct tally_t {
          std::string label;
          std::vector<std::string> fields;
          std::vector<int64_t> missed;
        };
        // The map is ordered by first rank, so the message lists the cases in a fixed order.
        std::map<int32_t, tally_t> cases;
        for (const std::string& t : texts) {
          const json_file s = json_file::parse(t);
          tally_t& c = cases[s["first_rank"].get<int32_t>()];
          if (c.label.empty()) c.label = s["case"].get<std::string>();
          const std::size_t n = s["missed"].size();
          // Grows to the longest list seen, so a rank that reports fewer searches does not cut off
          // the others.
          if (c.missed.size() < n) {
            c.missed.resize(n, 0);
            c.fields.resize(n);
          }
          for (std::size_t i = 0; i < n; ++i) {
            // Searches are matched by position, so the ranks of a case must list them in the same
            // order. If two ranks miss 2 and 3 points in search 0, the message reports 5.
            c.missed[i] += s["missed"][i].get<int64_t>();
            c.fields[i] = s["fields"][i].get<std::string>();
          }
        }
        std::string out;
        for (const auto& [r, c] : cases)
          for (std::size_t i = 0; i < c.missed.size(); ++i)
            if (c.missed[i] > 0)
              out += (out.empty() ? "" : "; ") + std::to_string(c.missed[i]) +
                     " points of the overset interface for " + c.fields[i] + " of case " +
                     c.label + " not found in the meshes of the other cases within "
                     "interpolation.tolerance";
        return out;
      });
  // The verdict is formed from the texts of the ranks together, so a rank that missed nothing
  // itself also stops when another one did.
  if (!verdict.empty()) vork_error(verdict);
}

// ---- Shared part ------------------------------------------------------------------------

void overset_core_t::read_settings(json_file& json, double& tol, double& pad, bool& lg) {
  // The default -1 means "not given": take_settings accepts only positive values and otherwise
  // keeps the member as it is.
  json_get_or_default_double(json, "interpolation.tolerance", tol, -1.0);
  json_get_or_default_double(json, "interpolation.padding", pad, -1.0);
  json_get_or_default_integer(json, "order", order, 1);
  json_get_or_default_logical(json, "log", lg, false);
  // update_core keeps its coefficients in an array of four and uses `order` of them at most, so
  // the range is checked before anything is built.
  if (order < 1 || order > 3) vork_error(order_message);
}

void overset_core_t::take_settings(std::optional<double> tol, std::optional<double> pad,
                                   std::optional<bool> lg) {
  // Absent, zero and negative values all leave the present setting in place. `log` has no such
  // reserved value and is taken whenever it is given.
  if (tol && *tol > 0.0) tolerance = *tol;
  if (pad && *pad > 0.0) padding = *pad;
  if (lg) log = *lg;
}

int64_t overset_core_t::search() {
  // Counts the searches made, both the one in finalize and those after a move.
  ++searches;
  global_interp.find_coords1d(x_interface.x(), y_interface.x(), z_interface.x(),
                              x_interface.size());
  // The count covers this rank's points only; overset_stop_on_missed adds up the ranks.
  return static_cast<int64_t>(global_interp.points_missed.size());
}

void overset_core_t::finalize_core(bc_t& bc, std::string fields,
                                   std::initializer_list<vector_t*> values,
                                   std::initializer_list<vector_series_t*> lags) {
  const int32_t n = bc.mask_size();
  const int32_t n_dof = bc.dof->size();
  const int32_t lxyz = bc.Xh->lxyz;
  // Skips the count in entry 0, so interface_mask entry i is msk[i + 1].
  interface_mask.init_from_array(bc.msk.data() + 1, n);

  // Every element holding an interface point (also a copy of one at an edge or a vertex)
  // gives no donors: the donors are the complement of those whole elements.
  std::vector<char> flagged(static_cast<std::size_t>(bc.msh->nelv), 0);
  // Points are numbered element by element. With lxyz = 8, point 19 lies in element 19 / 8 = 2,
  // and the loop below then flags all of its points, 16 to 23.
  for (int32_t i = 0; i < n; ++i) flagged[static_cast<std::size_t>(bc.msk[i + 1] / lxyz)] = 1;
  std::vector<int32_t> touching;
  for (int32_t e = 0; e < bc.msh->nelv; ++e)
    if (flagged[static_cast<std::size_t>(e)])
      for (int32_t p = 0; p < lxyz; ++p) touching.push_back(e * lxyz + p);
  mask_t flagged_points;
  flagged_points.init_from_array(touching.data(), static_cast<int32_t>(touching.size()));
  // A rank without interface points has flagged nothing, so all of its n_dof points may serve as
  // donors.
  donor_mask.invert_mask(flagged_points, n_dof);

  const char* names[] = {"x_interface", "y_interface", "z_interface"};
  vector_t* coords[] = {&x_interface, &y_interface, &z_interface};
  const std::vector<double>* from[] = {&bc.dof->x, &bc.dof->y, &bc.dof->z};
  for (int c = 0; c < 3; ++c) {
    coords[c]->init(n, names[c]);
    // These are copies in mask order. A morph hook moves the copies, and the dofmap keeps its
    // coordinates.
    for (int32_t i = 0; i < n; ++i) coords[c]->x()[i] = (*from[c])[interface_mask.get_i(i)];
  }
  // Uses the communicator of all cases, because the donors lie in the other cases' meshes. The
  // donor mask must be complete by now, or a point could be interpolated from the interface
  // elements themselves.
  global_interp.init_dof(const_cast<dofmap_t&>(*bc.dof), vork_global_comm, tolerance, padding,
                         &donor_mask);
  fields_ = std::move(fields);
  // Missed points are only recorded here. Whoever takes the list with overset_take_searches can
  // then judge all conditions together.
  finalized_searches.push_back({fields_, search()});

  // Emptied first, so that a repeated finalize does not append the same vectors twice.
  coord_list.free();
  for (vector_t* c : coords) coord_list.append(*c);
  value_list.free();
  // Walks in step with `values`, so both lists need the same length and component order.
  auto lag = lags.begin();
  for (vector_t* v : values) {
    // The caller has already named the vector; the name is copied out and given back as the vector
    // is resized.
    const std::string nm = v->name();
    v->init(n, nm);
    value_list.append(*v);
    (*lag++)->init(*v, order);
  }
  // Sums over all coupled cases. interface_error divides by this count.
  MPI_Allreduce(&n, &n_global, 1, MPI_INT32_T, MPI_SUM, vork_global_comm);
}

void overset_core_t::update_core(bc_t& bc, const time_state_t* time,
                                 std::initializer_list<field_t*> fields,
                                 std::initializer_list<vector_t*> values,
                                 std::initializer_list<vector_series_t*> lags) {
  if (time == nullptr)
    vork_error("An overset interface update needs the time state of the step");
  // The hook gets the coordinates and values to work on, and reports through `moved` whether a new
  // search is needed.
  if (morph) morph(coord_list, value_list, interface_mask, *time, bc.name.value_or(""), moved);
  // The search is collective over every case: a hook that moves the points of some ranks
  // only (those holding interface points) must not leave the others waiting.
  int32_t any_moved = moved ? 1 : 0;
  // A logical or: one rank that moved its points makes every rank search again.
  MPI_Allreduce(MPI_IN_PLACE, &any_moved, 1, MPI_INT32_T, MPI_LOR, vork_global_comm);
  moved = any_moved != 0;
  if (moved) {
    const int64_t missed = search();
    // Cleared before the check, so the next update searches only if the points move again.
    moved = false;
    overset_stop_on_missed({{fields_, missed}});
  }
  auto v = values.begin();
  // Runs in each update, with or without a move. It reads the present registry fields at donor
  // points and overwrites the interface vectors with the fresh interpolation.
  for (field_t* f : fields) global_interp.evaluate_masked((*v++)->x(), f->x(), donor_mask, false);

  // Measured before the extrapolation below, so it compares the field on the interface with the
  // plain interpolation. `log` must agree on all ranks of a case, since interface_error reduces
  // over them.
  if (log) {
    std::string line = "Interface BC | L2 Error:  ";
    std::vector<std::string> errs;
    v = values.begin();
    for (field_t* f : fields)
      errs.push_back(fmt_exp(interface_error(*f, **v++, interface_mask, n_global), 15, 7));
    // One component is printed bare, several as "(a,b,c)".
    if (errs.size() == 1) {
      line += errs[0];
    } else {
      line += "(";
      for (std::size_t i = 0; i < errs.size(); ++i) line += (i ? "," : "") + errs[i];
      line += ")";
    }
    vork_log.message(line);
  }

  // The history advances once per time step. A further update in the same step skips this block
  // and so leaves the fresh interpolation in the vectors, without extrapolation.
  if (time->tstep != last_tstep) {
    last_tstep = time->tstep;
    // Step 0 (strong conditions on the initial fields) imposes the fresh interpolation.
    const int32_t k = std::max(1, std::min(order, time->tstep));
    std::array<double, 4> c{};
    iextm_time_scheme_compute_coeffs(c.data(), time->dtlag.data(), k);
    v = values.begin();
    for (vector_series_t* s : lags) {
      vector_t& val = **v++;
      // The series must take in the fresh interpolation before the loop overwrites `val`;
      // otherwise the history would hold extrapolated values.
      s->update();
      const int32_t n = val.size();
      for (int32_t i = 0; i < n; ++i) {
        // The new value is c[0] times the latest level plus c[l] times the level l steps back, for
        // l below k.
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
  // No real step has the number -1, so the first update after a new finalize enters the
  // extrapolation block even at step 0.
  last_tstep = -1;
}

// Writes the interface values into the Dirichlet part's field at the interface points.
static void scatter(field_dirichlet_t& part, const vector_t& values, const mask_t& mask) {
  // Only interface points are written; other entries of the part's field keep their values. The
  // masked copies read back just these points.
  for (int32_t i = 0; i < mask.size(); ++i) part.field_bc.x()[mask.get_i(i)] = values.x()[i];
}

// ---- Scalar -----------------------------------------------------------------------------

void overset_interface_t::init(coef_t& coef, json_file& json) {
  std::string fname;
  json_get_string(json, "field_name", fname);
  // read_settings stores the order directly in the object, while these three travel through
  // init_from_components, so that callers without a case file can give them too.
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
  // The name may carry trailing blanks, so it is trimmed for the log here and for the registry
  // lookup in update.
  vork_log.message("Coupling overset interface for: " + std::string(trim_trailing(field_name)));
  // The part holds the values to impose in a field of its own, apart from the registry field that
  // supplies the donors.
  bc_s.init_from_components(coef, field_name);
}

void overset_interface_t::finalize(std::optional<bool> only_facets) {
  finalize_base(only_facets.value_or(false));
  // The part gets the same facets and the same facet choice, so its mask agrees with msk and its
  // device mask can stand in for it.
  bc_s.mark_facets(marked_facet);
  bc_s.finalize(only_facets.value_or(false));
  // Size 0 serves only to set the name; finalize_core reads it back and resizes the vector to the
  // mask.
  s_interface.init(0, "s_interface");
  finalize_core(*this, field_name, {&s_interface}, {&s_lag});
}

void overset_interface_t::update(const time_state_t* time) {
  // Looked up by name on each update, so no reference to a registry field is held between updates.
  field_t& s = vork_registry.get_field_by_name(trim_trailing(field_name));
  update_core(*this, time, {&s}, {&s_interface}, {&s_lag});
  // Comes last, because update_core leaves the final values only in s_interface.
  scatter(bc_s, s_interface, interface_mask);
}

void overset_interface_t::apply_scalar(double* x, int32_t n, const time_state_t* time,
                                       std::optional<bool> s) {
  if (!strong_pass(s)) return;
  // The first strong pass after the flag is cleared does the coupling, and later ones reuse the
  // stored field. Since update is collective, the ranks must clear the flag and apply the
  // condition in step.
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
  // Tested only after the update: a rank without interface points must still join the collective
  // search and interpolation, or the others would wait for it.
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
  // The part, values and history belong to this class and are released here; free_core handles
  // only the shared members.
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
  // There is no field name to read, as the vector form works on "u", "v" and "w".
  read_settings(json, tol, pad, lg);
  init_from_components(coef, tol, pad, lg);
}

void overset_interface_vector_t::init_from_components(coef_t& coef, std::optional<double> tol,
                                                      std::optional<double> pad,
                                                      std::optional<bool> lg) {
  init_base(coef);
  take_settings(tol, pad, lg);
  // Each component gets its own part with its own field, filled by scatter.
  bc_u.init_from_components(coef, "u");
  bc_v.init_from_components(coef, "v");
  bc_w.init_from_components(coef, "w");
}

void overset_interface_vector_t::finalize(std::optional<bool> only_facets) {
  finalize_base(only_facets.value_or(false));
  for (field_dirichlet_t* b : {&bc_u, &bc_v, &bc_w}) {
    // Facets go in before finalize, which needs them to build the part's mask.
    b->mark_facets(marked_facet);
    b->finalize(only_facets.value_or(false));
  }
  u_interface.init(0, "u_interface");
  v_interface.init(0, "v_interface");
  w_interface.init(0, "w_interface");
  // update_core pairs fields, values and histories by position, so the order u, v, w has to be the
  // same in all the lists here and in update.
  finalize_core(*this, "u, v, w", {&u_interface, &v_interface, &w_interface}, {&u_lag, &v_lag, &w_lag});
}

void overset_interface_vector_t::update(const time_state_t* time) {
  // The registry velocity is the donor side: these fields are read for interpolation and the
  // results go to the parts.
  field_t& u = vork_registry.get_field_by_name("u");
  field_t& v = vork_registry.get_field_by_name("v");
  field_t& w = vork_registry.get_field_by_name("w");
  // One call handles the three components, so they share one morph, one search and one step of the
  // history.
  update_core(*this, time, {&u, &v, &w}, {&u_interface, &v_interface, &w_interface},
              {&u_lag, &v_lag, &w_lag});
  scatter(bc_u, u_interface, interface_mask);
  scatter(bc_v, v_interface, interface_mask);
  scatter(bc_w, w_interface, interface_mask);
}

void overset_interface_vector_t::apply_vector(double* x, double* y, double* z, int32_t n,
                                              const time_state_t* time, std::optional<bool> s) {
  if (!strong_pass(s)) return;
  // The host and device passes share this flag, so whichever comes first does the coupling for
  // both.
  if (!updated) {
    update(time);
    updated = true;
  }
  // Reads the parts' fields through this condition's mask, which selects the points that scatter
  // filled.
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
  // As in the scalar form, an empty mask skips only the copies and not the collective update
  // above.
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
  // Releases the masks, coordinates and interpolation, and resets the step marker so that the
  // object can be initialised again.
  free_core();
  free_base();
}

}  // namespace vork
