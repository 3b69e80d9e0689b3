/*
 * Copies registry fields onto a smaller set of points, by interpolating each element to another
 * order, by keeping the elements of a point zone, or by both. Three entry points set up the base
 * and then share init_common, which picks the target space and mesh, lays out and registers the
 * new fields, and stores one compute variant in compute_impl. Only the JSON entry point also sets
 * up the embedded writer, and it does so after init_common because the writer needs the new fields
 * to exist. compute_ runs the consistency check until it has passed once, then calls the stored
 * variant.
 */
#include "simulation_components/field_subsampler.hpp"

#include <mpi.h>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/name_text.hpp"
#include "common/names.hpp"
#include "common/utils_error.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/speclib.hpp"

namespace vork {

namespace {

// A source name as held: cut or blank-padded to SUBSAMPLER_NAME_LEN characters.
std::string held_name(std::string_view s) { return fixed_length(s, SUBSAMPLER_NAME_LEN); }

// dst[j] = src[mask[j]] for the m entries of the mask.
void gather_masked(double* dst, const double* src, const int32_t* mask, int32_t m) {
  // The mask holds zero-based point indices: with a mask of 8, 9, 10, dst[0] to dst[2] receive
  // src[8] to src[10]. dst is packed and needs room for m values.
  for (int32_t j = 0; j < m; ++j) dst[j] = src[mask[j]];
}

}  // namespace

void field_subsampler_t::init(json_file& json, case_t& c) {
  // The base comes first because init_common reads the case through case_.
  init_base(json, c);
  std::string name_in;
  json_get_or_default_string(json, "name", name_in, "field_subsampler");
  std::vector<std::string> sources;
  json_get_field_names(json, "source_fields", sources);
  {
    std::vector<std::string> held;  // as the registry holds them
    for (const auto& src : sources) held.push_back(held_name(src));
    json_check_registry_fields(json, "source_fields", held);
  }
  json_check_registry_names(json, "source_fields", sources);
  {
    // Its new fields are <name>/<source>, registry names.
    const std::string n(trim_trailing(name_in));
    // With the name "sub" and the source "p" the name checked here is "sub/p", the same one
    // init_common registers later.
    std::vector<std::string> made;
    for (const auto& src : sources) made.push_back(n + "/" + std::string(trim_trailing(src)));
    json_check_registry_name(json, "name", name_in, made);
  }
  // Stays empty when the key is absent, which means the fluid's own order is kept. That is
  // distinct from giving the fluid's order explicitly, which is an error without a zone.
  std::optional<int32_t> lx_in;
  if (json_find(json, "polynomial_order") != nullptr) {
    int32_t o = 0;
    json_get_integer(json, "polynomial_order", o);
    // The point rules hold 2 to speclib_max_points points per direction.
    if (o < 1 || o > speclib_max_points - 1)
      json_stop_bad_value(json, "polynomial_order", o,
                          "an order of 1 to " + std::to_string(speclib_max_points - 1));
    // From here on the count is in points per direction, one more than the order: order 7 gives 8
    // points.
    lx_in = o + 1;
  }
  // Points into the zone registry, which keeps ownership; free only clears the pointer.
  const point_zone_t* zone = nullptr;
  if (json_find(json, "point_zone") != nullptr) {
    zone = &vork_point_zone_registry.get_point_zone_named_at(json, "point_zone");
  }
  if (!lx_in && zone == nullptr) {
    vork_error(
        "Invalid configuration: please pass either a point zone or a valid polynomial order.");
  }
  // With a zone the same order is accepted, since the restriction alone already reduces the data.
  // init_common tests this again, but only here can the message name the key and its value.
  if (lx_in && zone == nullptr && *lx_in == c.fluid->space.lx)
    vork_error("Invalid configuration: no change in polynomial order and no point zone "
               "provided. " +
               json_bad_value_text(json, "polynomial_order", *lx_in - 1,
                                   "an order other than the fluid's (" +
                                       std::to_string(*lx_in - 1) +
                                       "), or come with a point_zone"));
  // Must run before writer.init. The writer registers names it cannot find on the fluid's dofmap,
  // so in the other order the new fields would get the fluid's layout instead of the reduced one.
  // The steps below also need the name and the field list set here.
  init_common(name_in, sources, lx_in, zone);

  // The writer reads this object: it writes exactly the new fields, to a file of its own,
  // without a zone of its own (the new fields are restricted already).
  json_file names = json_file::array();
  for (int32_t i = 0; i < fields.size(); ++i)
    names.push_back(std::string(trim_trailing(held_name(fields.get_by_index(i)->name()))));
  // Replaces whatever the object held under "fields", so the writer sees the new names and not the
  // sources.
  json["fields"] = names;
  if (json.contains("point_zone")) json.erase("point_zone");
  // A file name given in the case keeps "output_filename" as the key reported in a clash; file_key
  // is set only when the name is borrowed.
  if (!json.contains("output_filename")) {
    json["output_filename"] = name;
    // The file is named for the subsampler: its name is the key to change.
    writer.file_key = key_path("name");
  }
  // A blank name would send the new fields, on their own points, into the fluid's files.
  if (const json_file& given = json["output_filename"];
      given.is_string() && text_blank(given.get<std::string>()))
    json_stop_bad_value(json, "output_filename", given,
                        "a file name, not blank: the subsampled fields are written to files of "
                        "their own");
  // The writer reads the same object as this component, so both take their schedules from the same
  // keys.
  writer.init(json, c);
  // Puts back the key removed for the writer, so that the object describes the subsampler's zone
  // again after set-up.
  if (point_zone != nullptr) json["point_zone"] = point_zone->name;
}

void field_subsampler_t::init_from_controllers(
    std::string_view name_in, case_t& c, int32_t order_in,
    const time_based_controller_t& preprocess, const time_based_controller_t& compute,
    const time_based_controller_t& output, const std::vector<std::string>& sources,
    std::optional<int32_t> lx_in, const point_zone_t* zone) {
  init_base_from_controllers(c, order_in, preprocess, compute, output);
  init_common(name_in, sources, lx_in, zone);
}

void field_subsampler_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value,
    const std::vector<std::string>& sources, std::optional<int32_t> lx_in,
    const point_zone_t* zone) {
  init_base_from_controllers_properties(c, order_in, preprocess_control, preprocess_value,
                                        compute_control, compute_value, output_control,
                                        output_value);
  init_common(name_in, sources, lx_in, zone);
}

void field_subsampler_t::init_common(std::string_view name_in,
                                     const std::vector<std::string>& sources,
                                     std::optional<int32_t> lx_in, const point_zone_t* zone) {
  // Requires case_ to be set, so every caller initializes the base before coming here.
  case_t& c = *case_;
  space_t& fluid_space = c.fluid->space;
  mesh_t& fluid_mesh = *c.fluid->dofmap.msh;

  name = std::string(name_in);
  // A new name cut to the held length would leave the writer looking for another field.
  for (const auto& s : sources) {
    const std::string full = std::string(trim_trailing(name)) + "/" +
                             std::string(trim_trailing(s));
    // The slash counts too: a name of 40 characters leaves 39 for the source, 40 + 1 + 39 = 80.
    // Trailing blanks are left out of the count.
    if (full.size() > SUBSAMPLER_NAME_LEN)
      vork_error("field_subsampler: field name longer than 80 characters: " + full);
  }
  source_fields.clear();
  for (const auto& s : sources) source_fields.push_back(held_name(s));
  n_fields = static_cast<int32_t>(source_fields.size());

  // Repeats the tests of init, because the two controller entry points arrive here without passing
  // through them.
  if (!lx_in && zone == nullptr)
    vork_error("Invalid configuration: please pass either a point zone or a polynomial order.");
  // Fewer than two points per direction is no polynomial space to interpolate to.
  if (lx_in && *lx_in < 2) vork_error("field_subsampler: polynomial_order must be at least 1");
  // The point rules hold at most speclib_max_points points per direction.
  if (lx_in && *lx_in > speclib_max_points)
    vork_error("field_subsampler: polynomial_order is " + std::to_string(*lx_in - 1) +
               ", but must be at most " + std::to_string(speclib_max_points - 1));
  if (lx_in && zone == nullptr && *lx_in == fluid_space.lx) {
    vork_error("Invalid configuration: no change in polynomial order and no point zone provided.");
  }

  owns_space = false;
  if (lx_in) {
    lx = *lx_in;
    // Reached only together with a zone, as the same order without one was refused above.
    // owns_space stays false, so the fluid's space is used and only the restriction takes place.
    if (lx == fluid_space.lx) {
      vork_warning("No change in polynomial order Space-to-space interpolation disabled.");
    } else {
      // The new space has three directions; a quadrilateral mesh has no third one to fill.
      if (fluid_mesh.gdim != 3) vork_error("field_subsampler: interpolation needs a 3-D mesh");
      owned_space_ = std::make_unique<space_t>();
      owned_space_->init(GLL, lx, lx, lx);
      Xh = owned_space_.get();
      owns_space = true;
      // The new space is the first argument and the fluid's the second; the compute variants then
      // name *Xh as the space to map to.
      interp.init(*Xh, fluid_space);
    }
  }
  // Covers both an absent order and one equal to the fluid's.
  if (!owns_space) {
    lx = fluid_space.lx;
    Xh = &fluid_space;
  }

  if (zone == nullptr) {
    msh = &fluid_mesh;
    owns_mesh = false;
  } else {
    point_zone = zone;
    // The sub-mesh is made of elements and the new layout has all points of each, so a zone
    // holding part of an element would not match it.
    if (!zone->full_elements)
      vork_error("full_elementsmust be enabled when sampling a point zone");
    owned_mesh_ = std::make_unique<mesh_t>();
    // The dimensions are the fluid's, even when a new order is set, because the mask indexes
    // points of the fluid's layout.
    fluid_mesh.subset_by_mask(*owned_mesh_, zone->mask, fluid_space.lx, fluid_space.ly,
                              fluid_space.lz);
    msh = owned_mesh_.get();
    owns_mesh = true;
  }

  // Needs msh and Xh, which are final only at this point; the fields registered below are laid out
  // on it.
  dof.init(*msh, *Xh);
  fields.init(n_fields);
  source_list.init(n_fields);
  for (int32_t i = 0; i < n_fields; ++i) {
    const std::string source(trim_trailing(source_fields[static_cast<size_t>(i)]));
    const std::string new_name = name + "/" + source;
    json_add_new_field(new_name, dof, owner_name());
    // Both lists use the same index i, and the compute variants rely on that pairing.
    fields.assign_to_field(i, vork_registry.get_field_by_name(new_name));
    source_list.assign_to_field(i, vork_registry.get_field_by_name(source));
  }

  // One of the three cases applies: without a zone the order must differ from the fluid's, so a
  // set-up that owns neither a space nor a mesh has been refused above.
  if (owns_space && !owns_mesh) {
    compute_impl = &field_subsampler_t::compute_xh;
  } else if (owns_mesh && !owns_space) {
    compute_impl = &field_subsampler_t::compute_pz;
  } else if (owns_mesh && owns_space) {
    compute_impl = &field_subsampler_t::compute_pz_xh;
  }
}

void field_subsampler_t::compute_(const time_state_t& time) {
  if (!check_done) check();
  (this->*compute_impl)(time);
}

void field_subsampler_t::check() {
  if (owns_mesh) {
    // One sum decides on every rank: the zone's points and the ranks whose zone is unusable,
    // so that no rank stops while the others wait in the sum.
    int32_t local[2] = {0, 0};
    // A rank that holds no points of the zone is fine, as only the sum matters: counts of 512, 0
    // and 1024 give 1536. An unusable zone on a single rank makes the second sum positive and
    // stops all of them.
    if (point_zone == nullptr || !point_zone->mask.is_set())
      local[1] = 1;
    else
      local[0] = point_zone->size;
    int32_t global[2] = {0, 0};
    MPI_Allreduce(local, global, 2, MPI_INT32_T, MPI_SUM, vork_comm);
    if (global[1] > 0) vork_error("The point zone is missing  or has not been set up properly");
    if (global[0] <= 0) vork_warning("Point zone is empty");
  }
  if (owns_space) {
    if (lx <= 0) vork_error("lx has not been set up properly");
    if (interp.Yh_to_Xh.empty()) vork_error("The interpolator has not been initialized properly");
  }
  if (dof.msh == nullptr || dof.global_size() <= 0) vork_error("Dofmap not initialized or empty");
  if (fields.size() <= 0) vork_error("Internal field_list not initialized");
  if (compute_impl == nullptr) vork_error("compute_impl not associated");
  // Set last, after the tests above have passed, so later computes skip the check and its
  // collective sum.
  check_done = true;
}

// The mesh is the fluid's here, so elements match one to one and only the points inside them
// change: from 8 to 4 points per direction, 512 values become 64.
void field_subsampler_t::compute_xh(const time_state_t&) {
  for (int32_t i = 0; i < n_fields; ++i)
    interp.map(fields.x(i), source_list.x(i), msh->nelv, *Xh);
}

// The order is unchanged, so the gathered values are already the new field: point j of the copy is
// the fluid point mask[j].
void field_subsampler_t::compute_pz(const time_state_t&) {
  const mask_t& mask = point_zone->mask;
  for (int32_t i = 0; i < n_fields; ++i)
    gather_masked(fields.x(i), source_list.x(i), mask.get(), mask.size());
}

void field_subsampler_t::compute_pz_xh(const time_state_t&) {
  const mask_t& mask = point_zone->mask;
  int32_t tmp_index = -1;
  field_t& tmp = vork_scratch_registry.request_field(tmp_index, false);
  for (int32_t i = 0; i < n_fields; ++i) {
    // Gathering comes first because the interpolation runs over msh->nelv consecutive elements,
    // and the zone's elements are consecutive only once packed. For 2 elements going from 8 to 4
    // points per direction, 1024 values are gathered and 128 written.
    gather_masked(tmp.x(), source_list.x(i), mask.get(), mask.size());
    interp.map(fields.x(i), tmp.x(), msh->nelv, *Xh);
  }
  // Gives the borrowed field back; without this each compute would hold one more scratch field.
  vork_scratch_registry.relinquish_field_single(tmp_index);
}

// The value of compute_impl before set-up and after free, so that the pointer always refers to a
// function.
void field_subsampler_t::dummy_compute(const time_state_t&) {
  vork_error("field_subsampler must be initialized first!");
}

void field_subsampler_t::free() {
  lx = -1;
  n_fields = 0;
  source_fields.clear();
  point_zone = nullptr;
  // The layout and the interpolator refer to the space and the mesh: released first.
  dof.free();
  interp.free();
  // The flag decides, not the pointer: without an owned space Xh refers to the fluid's, which must
  // survive this call. The same holds for msh below.
  if (owns_space) {
    owned_space_.reset();
    owns_space = false;
  }
  if (owns_mesh) {
    owned_mesh_->free();
    owned_mesh_.reset();
    owns_mesh = false;
  }
  Xh = nullptr;
  msh = nullptr;
  source_list.free();
  fields.free();
  writer.free();
  free_base();
  compute_impl = &field_subsampler_t::dummy_compute;
}

}  // namespace vork
