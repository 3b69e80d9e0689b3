/*
 * Slows the flow inside solid objects by a drag proportional to the velocity. init merges each
 * listed object into one indicator field by pointwise maximum, filters it if asked, and maps a
 * copy of it to the permeability; a file of these fields is queued for the end of the case set-up.
 * compute reads only the finished permeability and the registry's velocities, so nothing is
 * rebuilt during time stepping. The fields live in the registry and the term and its clones hold
 * plain pointers to them.
 */
#include "source_terms/brinkman_source_term.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "field/field_math.hpp"
#include "filter/pde_filter.hpp"
#include "fluid/fluid_scratch.hpp"
#include "global_interpolation/aabb.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/set_up_outputs.hpp"
#include "math/math.hpp"
#include "math/signed_distance.hpp"
#include "mesh/mesh.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "mesh/tri_mesh.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"
#include "source_terms/mappings.hpp"

namespace vork {

namespace {

// The indicator and permeability fields are every Brinkman term's.
constexpr std::string_view brinkman_owner = "the Brinkman terms";

// A zero-filled work field from the scratch pool for the length of one object.
struct zeroed_work {
  scratch_fields<1> s;
  // The merge takes a maximum over the whole field, so points that an object does not set must
  // hold 0.
  zeroed_work() { s[0] = 0.0; }
  field_t& operator*() const { return s[0]; }
};

// The fld sample of one field as pressure, with the mesh, in double precision: `name` then
// "0.f00000" and its series file.
void write_pressure_sample(const field_t& f, const std::string& name) {
  const mesh_t& msh = *f.dof()->msh;
  const dofmap_t& dof = *f.dof();
  const int32_t n = f.size();
  fld_file_data_t d;
  // nelv and offset_el describe this rank's share of the elements, glb_nelv the whole mesh; the
  // writer gets both.
  d.gdim = msh.gdim;
  d.glb_nelv = msh.glb_nelv;
  d.nelv = msh.nelv;
  d.offset_el = msh.offset_el;
  d.lx = dof.Xh->lx;
  d.ly = dof.Xh->ly;
  d.lz = dof.Xh->lz;
  for (int32_t e = 0; e < msh.nelv; ++e) d.idx.push_back(msh.elements[e].e->id());
  for (vector_t* v : {&d.x, &d.y, &d.z, &d.p}) v->init(n);
  copy(d.x.x(), dof.x.data(), n);
  copy(d.y.x(), dof.y.data(), n);
  copy(d.z.x(), dof.z.data(), n);
  // The values travel in the pressure slot, and the cache branch of add_boundary_mesh reads them
  // back from that slot. The two must change together.
  copy(d.p.x(), f.x(), n);
  file_t out;
  out.init(name + ".fld", std::nullopt, 8);
  out.write(d, 0.0);
}

// Reads sample `counter` of the fld file `name` into the fld data.
void read_fld(fld_file_data_t& d, const std::string& name, int32_t counter) {
  file_t f;
  f.init(name);
  f.set_counter(counter);
  f.read(d);
}

// The permeability divides by the indicator plus the penalty: where that sum is 0 it is not
// finite, and the solves would only diverge. Every rank stops alike, naming the smallest
// indicator value concerned.
void refuse_undefined_permeability(const json_file& json, const field_t& indicator,
                                   const field_t& permeability, double penalty) {
  // The largest double marks a rank with no undefined point; it loses any minimum against a real
  // indicator value.
  constexpr double none = std::numeric_limits<double>::max();
  double at = none;
  const int32_t n = permeability.size();
  // Only points with a finite indicator count, so a bad input value is not blamed on the penalty.
  // With a penalty of 0, an indicator of 0 gives 0/0 and is reported as 0.
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(permeability.x()[i]) && std::isfinite(indicator.x()[i]))
      at = std::min(at, indicator.x()[i]);
  // A collective call: each rank has to reach it before the early return, or the others would
  // wait.
  at = glmin(&at, 1);
  if (at == none) return;
  vork_error("Brinkman term: the permeability divides by the indicator plus the penalty, "
             "which is 0 where the indicator is " + json_file(at).dump() + ". " +
             json_bad_value_text(json, "penalty", penalty,
                                 "a number whose sum with the indicator is nowhere 0 (above "
                                 "0 for an indicator of 0 to 1)"));
}

std::string three_fixed(const std::array<double, 3>& v) {
  return fmt_fixed(v[0], 12, 6) + fmt_fixed(v[1], 12, 6) + fmt_fixed(v[2], 12, 6);
}

}  // namespace

// Keys are read first, then the old state is dropped and the fields are set up. The order after
// that is fixed: all objects, then the filter, then the permeability, since each stage works on
// the finished result of the one before.
void brinkman_source_term_t::init(json_file& json, const field_list_t& rhs_fields, coef_t& c,
                                  std::string_view) {
  vork_log.section("Brinkman source term");
  std::vector<double> limits;
  double penalty = 0.0;
  json_get_or_lookup_double_array(json, "limits", limits);
  json_get_or_lookup_double(json, "penalty", penalty);
  const auto [start, end] = source_term_json_window_or_lookup(json);
  bool output = false;
  std::string precision, path, format;
  json_get_or_default_logical(json, "output.enable", output, false);
  json_get_or_default_string(json, "output.precision", precision, "sp");
  json_get_or_default_string(json, "output.path", path, "./");
  json_get_or_default_string(json, "output.format", format, "fld");
  if (!output)  // no file to write: a given setting of it is reported as unread
    for (const char* k : {"output.precision", "output.path", "output.format"})
      json_note_unused(json, k);
  if (limits.size() != 2) {
    json_file shown = json_file::array();
    for (const double v : limits) shown.push_back(v);
    vork_error("brinkman_limits must be a 2 element array of reals: " +
               json_bad_value_text(json, "limits", shown, "2 numbers (the permeability in the fluid, in the solid)"));
  }
  // An empty path has no last character: it is the current folder.
  path = std::string(trim_trailing(path));
  if (path.empty()) path = "./";
  // The file name is appended directly, so "results" becomes "results/" and the file
  // "results/brinkman.fld".
  if (path.back() != '/') path += '/';

  free();
  init_base(rhs_fields, c, start, end);
  if (rhs_fields.size() != 3)
    vork_error("Number of fields for the Brinkman source term must be 3.");
  dofmap_t& dof = const_cast<dofmap_t&>(*c.dof);
  // Both fields are registered with a shared owner name and are then fetched by name, so the term
  // keeps no storage of its own.
  json_add_owned_field({}, "", "brinkman_indicator", dof, brinkman_owner);
  json_add_owned_field({}, "", "brinkman_permeability", dof, brinkman_owner);
  indicator = &vork_registry.get_field_by_name("brinkman_indicator");
  brinkman = &vork_registry.get_field_by_name("brinkman_permeability");

  if (const json_file* objects =
          json_find_object_list(json, "objects", "objects", "a solid object, with its type");
      objects != nullptr) {
    const int32_t n = static_cast<int32_t>(objects->size());
    // The order of the objects does not matter to the result, as a maximum is the same in any
    // order.
    for (int32_t i = 0; i < n; ++i) {
      json_file& object = json["objects"][static_cast<std::size_t>(i)];
      std::string type;
      json_get_string(object, "type", type);
      const std::string_view t = trim_trailing(type);
      if (t == "boundary_mesh") {
        add_boundary_mesh(object);
      } else if (t == "field") {
        add_field(object);
      } else if (t == "file") {
        add_file(object);
      } else if (t == "point_zone") {
        add_point_zone(object);
      } else {
        // Only the first part of the message is cut to 79 characters; the text with the key and
        // the allowed values follows in full.
        vork_error(("Brinkman object: " + std::to_string(i) + " unknown type: " +
                    std::string(t)).substr(0, 79) + ". " +
                   json_bad_value_text(object, "type", type,
                                       "\"boundary_mesh\", \"field\", \"file\" or "
                                       "\"point_zone\"",
                                       json_key_path(json, "objects") + "[" +
                                           std::to_string(i) + "]."));
      }
    }
  }

  std::string filter_type;
  json_get_or_default_string(json, "filter.type", filter_type, "none");
  const std::string_view ft = trim_trailing(filter_type);
  if (ft == "PDE") {
    // The raw indicator is copied before filtering because the filter reads the copy and writes
    // its result over the indicator. The copy also becomes the third field of the output.
    json_add_owned_field({}, "", "brinkman_unfiltered", dof, brinkman_owner);
    indicator_unfiltered = &vork_registry.get_field_by_name("brinkman_unfiltered");
    *indicator_unfiltered = *indicator;
    auto pde = std::make_unique<pde_filter_t>();
    pde->init(json["filter"], c);
    pde->apply(*indicator, *indicator_unfiltered);
    filter = std::move(pde);
  } else if (ft != "none") {
    vork_error("Brinkman source term unknown filter type: " +
               json_bad_value_text(json, "filter.type", filter_type, "\"none\" or \"PDE\""));
  }

  *brinkman = *indicator;
  // The copy is mapped in place, so the indicator itself stays available for output. An indicator
  // of 0 gives limits[0] and 1 gives limits[1]; with limits 0 and 100 and a penalty of 1, an
  // indicator of 0.5 gives about 66.7.
  permeability_field(*brinkman, limits[0], limits[1], penalty);
  refuse_undefined_permeability(json, *indicator, *brinkman, penalty);

  if (output) {
    const std::string fmt(trim_trailing(format));
    // Three format names have a suffix of their own; any other is used as the suffix itself, so
    // "fld" gives ".fld".
    const std::string suffix = fmt == "adios2"    ? ".bp"
                               : fmt == "hdf5"    ? ".h5"
                               : fmt == "nek5000" ? ".fld"
                                                  : "." + fmt;
    const std::string_view prec = trim_trailing(precision);
    int32_t word = 0;
    if (prec == "double" || prec == "dp") {
      // The word is the number of bytes per written value.
      word = 8;
    } else if (prec == "single" || prec == "sp") {
      word = 4;
    } else {
      vork_error("Unknown output precision: " +
                 json_bad_value_text(json, "output.precision", precision,
                                     "\"sp\", \"single\", \"dp\" or \"double\""));
    }
    const std::string name = path + "brinkman" + suffix;
    {
      // The suffix names the file's format: a stop for it names the key it came from.
      const fatal_context_t where(json_key_path(json, "output.format") + " = \"" + fmt + "\"");
      // This object is only set up and dropped, so an unusable suffix stops here, while the
      // context is active, and not later in the queued write.
      file_t out;
      out.init(name, std::nullopt, word);
    }
    vork_log.message("Brinkman output");
    vork_log.message("  1: Indicator");
    vork_log.message("  2: Permeability");
    const bool unfiltered = indicator_unfiltered != nullptr;
    if (unfiltered) vork_log.message("  3: Unfiltered Indicator");
    // Written once the case set-up has passed, from the registry's fields, which outlive it.
    vork_set_up_outputs.name_file(name, json_key_path(json, "output.path"), false);
    // The lambda captures plain values and looks the fields up by name. It must not capture this,
    // as the term may be gone when it runs.
    vork_set_up_outputs.write(name, [name, word, unfiltered] {
      file_t out;
      out.init(name, std::nullopt, word);
      field_list_t list;
      list.init(unfiltered ? 3 : 2);
      list.assign_to_field(0, vork_registry.get_field_by_name("brinkman_indicator"));
      list.assign_to_field(1, vork_registry.get_field_by_name("brinkman_permeability"));
      if (unfiltered) list.assign_to_field(2, vork_registry.get_field_by_name("brinkman_unfiltered"));
      out.write(list);
      out.free();
    });
  }
  vork_log.end_section();
}

// Merges a registered field as it stands, without clamping or scaling.
void brinkman_source_term_t::add_field(json_file& json) {
  std::string name;
  json_get_string(json, "name", name);
  json_check_registry_field(json, "name", name);
  // Overlapping objects do not add up: 0.3 and 0.8 at a point give 0.8, not 1.1.
  field_pwmax2(*indicator, vork_registry.get_field_by_name(name));
}

// Marks the zone's points with 1 in a work field and merges that. A rank that holds none of the
// zone merges zeros.
void brinkman_source_term_t::add_point_zone(json_file& json) {
  point_zone_t& zone = vork_point_zone_registry.get_point_zone_named_at(json, "name");
  zeroed_work work;
  if (zone.size > 0) cfill_mask((*work).x(), 1.0, (*work).size(), zone.mask.get(), zone.size);
  field_pwmax2(*indicator, *work);
}

// Reads one field of one sample into a work field, with the reader chosen by the file's suffix,
// and merges it.
void brinkman_source_term_t::add_file(json_file& json) {
  std::string file_name, field_name;
  int32_t file_index = 0;
  json_get_string(json, "file_name", file_name);
  json_get_or_default_string(json, "field_name", field_name, "brinkman_indicator");
  json_get_or_default_integer(json, "file_index", file_index, 0);
  const std::string fname(trim_trailing(file_name));
  const fatal_context_t where(json_key_path(json, "file_name") + " = " + fname);
  const std::string suffix = filename_suffix(fname);
  zeroed_work work;
  if (suffix == "fld") {
    // The field of the file: u, v, w, p, t, or scalar XX as sX or sXX.
    const std::string fn(trim_trailing(field_name));
    field_t* targets[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    field_list_t scalars;
    std::vector<int32_t> index;
    const char first = fn.empty() ? '\0' : fn[0];
    const std::string kinds = "uvwpt";
    // The position of the letter in "uvwpt" is also the slot in targets, so 'p' fills slot 3. Only
    // the first letter is looked at: "temperature" selects t.
    if (const auto k = kinds.find(first); first != '\0' && k != std::string::npos) {
      targets[k] = &*work;
    } else if (first == 's') {
      // One or two digits must follow the s. Checking this first means std::stoi cannot fail, and
      // "s3" and "s03" both give index 3.
      if ((fn.size() != 2 && fn.size() != 3) ||
          fn.find_first_not_of("0123456789", 1) != std::string::npos)
        vork_error(
            "For fields with prefix s, the field name must be in the format sXX, where XX is "
            "the index of the field in the fld file");
      scalars.init(1);
      scalars.assign_to_field(0, *work);
      index.push_back(std::stoi(fn.substr(1)));
    } else {
      vork_error("Unknown field prefix in field name: " + fn);
    }
    fld_file_data_t d;
    read_fld(d, fname, file_index);
    // Slots left null are not asked for, so the file's other fields have no place to go.
    d.import_fields(targets[0], targets[1], targets[2], targets[3], targets[4],
                    first == 's' ? &scalars : nullptr, first == 's' ? &index : nullptr, false);
  } else if (suffix == "vtkhdf") {
    file_t f;
    f.init(fname);
    f.set_counter(file_index);
    f.read(*work);
  } else {
    vork_error("Brinkman cannot read file: " + fname);
  }
  field_pwmax2(*indicator, *work);
}

// Turns a closed surface into an indicator in stages: read the triangles, move them if asked,
// compute the signed distance at the mesh points, and map the distance to values from 0 to 1. With
// the cache on, a stored result replaces all of these stages.
void brinkman_source_term_t::add_boundary_mesh(json_file& json) {
  std::string name, dt_type, cache_file;
  bool cache = false;
  json_get_string(json, "name", name);
  json_get_or_default_logical(json, "cache", cache, false);
  json_get_string(json, "distance_transform.type", dt_type);
  zeroed_work work;
  if (cache) {
    json_get_string(json, "cache_file", cache_file);
    cache_file = std::string(trim_trailing(cache_file));
    vork_log.message("Checking for Brinkman source term cache.", LOG_LEVEL_DEBUG);
    // One answer for all ranks: they take the same collective path.
    int found = pe_rank == 0 && std::filesystem::exists(cache_file + "0.nek5000") ? 1 : 0;
    // Rank 0 alone looks at the disk. If ranks looked for themselves and disagreed, some would
    // enter the collective read and others the distance computation.
    MPI_Bcast(&found, 1, MPI_INT, 0, vork_comm);
    if (found != 0) {
      vork_log.message("Loading Brinkman source term from cache.", LOG_LEVEL_DEBUG);
      fld_file_data_t d;
      read_fld(d, cache_file + "0.fld", 0);
      d.import_fields(nullptr, nullptr, nullptr, &*work, nullptr, nullptr, nullptr, false);
      // A hit returns here, before the surface and the transform keys are read; the stored values
      // are used whatever those keys say.
      field_pwmax2(*indicator, *work);
      return;
    }
  }
  tri_mesh_t surface;
  {
    const fatal_context_t where(json_key_path(json, "name") + " = " +
                                std::string(trim_trailing(name)));
    file_t f;
    f.init(std::string(trim_trailing(name)));
    f.read(surface);
  }
  if (surface.nelv() == 0) vork_error("No elements in the boundary mesh");

  std::string mt_type;
  json_get_or_default_string(json, "mesh_transform.type", mt_type, "none");
  const std::string_view mt = trim_trailing(mt_type);
  if (mt == "bounding_box") {
    std::vector<double> box_min, box_max;
    bool keep = true;
    json_get_or_lookup_double_array(json, "mesh_transform.box_min", box_min);
    json_get_or_lookup_double_array(json, "mesh_transform.box_max", box_max);
    json_get_or_default_logical(json, "mesh_transform.keep_aspect_ratio", keep, true);
    if (box_min.size() != 3 || box_max.size() != 3)
      vork_error(
          "Case file: mesh_transform. box_min and box_max must be 3 element arrays of reals");
    const aabb_t M = get_aabb(surface);
    const auto dM = M.get_diagonal();
    const auto& mM = M.get_min();
    std::array<double, 3> scaling{}, translation{};
    // The scale on an axis is the box length over the surface's extent: a box from 0 to 2 and an
    // extent of 4 give 0.5.
    for (int j = 0; j < 3; ++j) scaling[j] = (box_max[j] - box_min[j]) / dM[j];
    if (keep) {
      // One scale for all axes keeps the shape, and the smallest makes it fit the box on each
      // axis. An axis with no extent divides by 0: an infinite ratio loses to a finite one, and
      // the NaN of 0/0 is passed over.
      double s = std::numeric_limits<double>::max();
      for (const double r : scaling)
        if (!std::isnan(r)) s = std::min(s, r);
      scaling = {s, s, s};
    }
    // Must follow the choice of the common scale, which it uses. It puts the surface's lowest
    // corner on box_min: box_min 1, scale 0.5 and lowest coordinate 4 give a translation of -1,
    // and 4 maps to -1 + 2 = 1.
    for (int j = 0; j < 3; ++j) translation[j] = box_min[j] - scaling[j] * mM[j];
    for (int32_t i = 0; i < surface.mpts(); ++i) {
      // The points are changed in place, so the distance below is measured to the moved surface.
      point_t& p = surface.points(i);
      for (int j = 0; j < 3; ++j) p.x[j] = translation[j] + scaling[j] * p.x[j];
    }
    vork_log.message("The following transformation was applied:");
    vork_log.message("Scaling: " + three_fixed(scaling));
    vork_log.message("Translation: " + three_fixed(translation));
  } else if (mt != "none") {
    vork_error("Unknown mesh transform");
  }

  const std::string_view dt = trim_trailing(dt_type);
  if (dt == "smooth_step" || dt == "step") {
    double d_max = 0.0;
    json_get_or_lookup_double(json, "distance_transform.value", d_max);
    signed_distance_field(*work, surface, d_max);
    if (dt == "smooth_step") {
      // The edges run downwards, from d_max to 0, so the value is 1 at the surface and inside, and
      // 0 from d_max outwards. With d_max = 0.2, a point at distance 0.1 gets 0.5.
      smooth_step_field(*work, d_max, 0.0);
    } else {
      // A sharp edge at the surface: 1 on it and inside, 0 outside.
      step_function_field(*work, 0.0, 0.0, 1.0);
    }
  } else {
    vork_error("Unknown distance transform");
  }
  if (cache) {
    vork_log.message("Writing Brinkman source term to cache.", LOG_LEVEL_DEBUG);
    // Written before the merge, so the cache holds this object alone and not the objects merged
    // earlier.
    write_pressure_sample(*work, cache_file);
  }
  field_pwmax2(*indicator, *work);
}

// Subtracts permeability times velocity from each force component, using the velocity held in the
// registry at the time of the call. A velocity of 2 and a permeability of 50 lower the force by
// 100.
void brinkman_source_term_t::compute(const time_state_t&) {
  const field_t* vel[3] = {&vork_registry.get_field_by_name("u"),
                           &vork_registry.get_field_by_name("v"),
                           &vork_registry.get_field_by_name("w")};
  const int32_t n = fields.item_size(0);
  for (int k = 0; k < 3; ++k) subcol3(fields.x(k), vel[k]->x(), brinkman->x(), n);
}

// Clears the pointers and leaves the fields to the registry; only the filter is owned here and is
// released.
void brinkman_source_term_t::free() {
  indicator_unfiltered = nullptr;
  indicator = nullptr;
  brinkman = nullptr;
  if (filter) {
    filter->free();
    filter.reset();
  }
  free_base();
}

// The clone points to the same indicator and permeability fields and gets no filter, which only
// init uses.
std::unique_ptr<source_term_t> brinkman_source_term_t::clone() const {
  auto t = std::make_unique<brinkman_source_term_t>();
  // A term that was not set up has no coef to pass on, so its clone is an empty term.
  if (coef == nullptr) return t;
  t->init_base(fields, *coef, start_time, end_time);
  t->indicator_unfiltered = indicator_unfiltered;
  t->indicator = indicator;
  t->brinkman = brinkman;
  return t;
}

}  // namespace vork
