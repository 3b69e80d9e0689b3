/*
 * Registers a list of fields where needed and attaches them to an output. init turns the case-file
 * object into plain arguments, the two controller entry points take them directly, and all three
 * set up the base before init_common. There a file name decides the route: with one, the fields
 * fill an output of the writer's own that is handed to the case's output controller; without one,
 * they join the fluid's output list. A point zone is accepted only with a file name, in fld format
 * and made of whole elements.
 */
#include "simulation_components/field_writer.hpp"

#include "case.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/name_text.hpp"
#include "common/utils_error.hpp"
#include "io/format/fld_file.hpp"
#include "math/math.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "registries/registry.hpp"

namespace vork {

namespace {

// Field names are read as texts of this many characters.
constexpr size_t FIELD_NAME_LEN = 256;

// An absent name and one made of blanks mean the same thing, no file of its own. That is why the
// default file name can be a run of blanks.
bool blank(std::optional<std::string_view> s) {
  return !s || text_blank(*s);
}

}  // namespace

void field_writer_t::init(json_file& json, case_t& c) {
  init_base(json, c);
  std::vector<std::string> fields;
  json_get_field_names(json, "fields", fields);
  json_check_registry_names(json, "fields", fields);
  for (auto& f : fields) {
    // Only shortens; shorter names are left unpadded, and the lookups below trim trailing blanks
    // anyway.
    if (f.size() > FIELD_NAME_LEN) f.resize(FIELD_NAME_LEN);
  }
  std::string name_in, fname, precision_text, format;
  json_get_or_default_string(json, "name", name_in, default_name);
  json_get_or_default_string(json, "output_filename", fname, default_fname);
  json_get_or_default_string(json, "output_precision", precision_text, default_precision);
  json_get_or_default_string(json, "output_format", format, default_format);
  refuse_unbuilt_field_format(json, "output_format", format);
  // The precision is passed on as the size of a value in bytes, 4 or 8.
  int32_t precision = 4;
  const std::string_view p = trim_trailing(precision_text);
  if (p == "single") {
    precision = 4;
  } else if (p == "double") {
    precision = 8;
  } else {
    vork_error("Invalid precision specified for field_writer: " + std::string(p));
  }
  bool subdivide = default_subdivide;
  json_get_or_default_logical(json, "output_subdivide", subdivide, default_subdivide);
  const point_zone_t* zone = nullptr;
  // Without the key the pointer stays null and init_common skips the zone's tests.
  if (json_find(json, "point_zone") != nullptr) {
    zone = &vork_point_zone_registry.get_point_zone_named_at(json, "point_zone");
  }
  // Without a file the fields go out with the fluid's, on the fluid's schedule: the entry's
  // own output schedule is not used ("global", which names the fluid's, says so itself).
  const json_file* control = json_find(json, "output_control");
  // The type is tested before the text is read, since get would throw on a value that is not a
  // string.
  const bool global = control != nullptr && control->is_string() &&
                      trim_trailing(control->get<std::string>()) == "global";
  // A zone without a file name is left out here because init_common stops on it, which makes a
  // warning about the schedule pointless.
  if (blank(fname) && zone == nullptr && !global) {
    for (const char* key : {"output_control", "output_value"}) {
      // Warns only about keys the case really gave.
      if (!json_given(json, key)) continue;
      vork_log.warning(json_key_path(json, key) +
                       " is not read: without output_filename the fields are written with the "
                       "fluid's files, on its schedule (case.fluid.output_control)");
      json_note_ignored(json, key);
    }
  }
  init_common(name_in, fields, fname, precision, format, subdivide, zone);
}

void field_writer_t::init_from_controllers(
    std::string_view name_in, case_t& c, int32_t order_in,
    const time_based_controller_t& preprocess, const time_based_controller_t& compute,
    const time_based_controller_t& output_schedule, const std::vector<std::string>& fields,
    std::optional<std::string_view> filename, std::optional<int32_t> precision,
    std::optional<std::string_view> format, std::optional<bool> subdivide,
    const point_zone_t* zone) {
  init_base_from_controllers(c, order_in, preprocess, compute, output_schedule);
  init_common(name_in, fields, filename, precision, format, subdivide, zone);
}

void field_writer_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value, const std::vector<std::string>& fields,
    std::optional<std::string_view> filename, std::optional<int32_t> precision,
    std::optional<std::string_view> format, std::optional<bool> subdivide,
    const point_zone_t* zone) {
  init_base_from_controllers_properties(c, order_in, preprocess_control, preprocess_value,
                                        compute_control, compute_value, output_control,
                                        output_value);
  init_common(name_in, fields, filename, precision, format, subdivide, zone);
}

void field_writer_t::init_common(std::string_view name_in,
                                 const std::vector<std::string>& fields,
                                 std::optional<std::string_view> filename,
                                 std::optional<int32_t> precision,
                                 std::optional<std::string_view> format,
                                 std::optional<bool> subdivide, const point_zone_t* zone) {
  // case_ comes from the base, so the base must be initialized before this call.
  case_t& c = *case_;
  name = std::string(name_in);
  // A field that an owner has already registered keeps its own layout, which is how the
  // subsampler's reduced fields pass through here. The names must all be registered before the
  // lookups below.
  for (const auto& f : fields) vork_registry.add_field(c.fluid->dofmap, trim_trailing(f), true);
  if (zone != nullptr && blank(filename)) {
    vork_error(
        "Please provide a filename for the field_writer when using a point_zone with the key "
        "'output_filename'.");
  }
  if (!blank(filename)) {
    output.init(trim_trailing(*filename), static_cast<int32_t>(fields.size()), precision,
                c.output_directory, format);
    // Left at the output's own setting when the caller gave no value.
    if (subdivide) output.output_file.set_subdivide(*subdivide);
    for (size_t i = 0; i < fields.size(); ++i) {
      output.fields.assign_to_field(static_cast<int32_t>(i),
                                    vork_registry.get_field_by_name(trim_trailing(fields[i])));
    }
    // The schedule is the writer's own, taken from the base's output controller, although the
    // case's controller runs the output.
    c.output_controller.add(output, output_controller.value, output_controller.mode);
    c.output_controller.claim(output.output_file,
                              file_key.empty() ? key_path("output_filename") : file_key);
  } else {
    // These fields follow the fluid's schedule from now on, and the writer's own output member
    // stays unused.
    for (const auto& f : fields)
      c.fluid_output.fluid_fields.append(vork_registry.get_field_by_name(trim_trailing(f)));
  }
  if (zone != nullptr) {
    // A zone implies a file name, as tested above, so the output has been set up by now. The cast
    // gives null for any format other than fld.
    auto* fld = dynamic_cast<fld_file_t*>(output.output_file.file_type());
    if (fld == nullptr) vork_error("point_zone can only be used with nek5000/fld files");
    // An fld file holds whole elements: a zone that takes part of one cannot be written.
    const int32_t lxyz = c.fluid->dofmap.Xh->lx * c.fluid->dofmap.Xh->ly * c.fluid->dofmap.Xh->lz;
    const int32_t n = zone->mask.size();
    // A rank without points of the zone does not ask for the mask's data; it counts as whole,
    // since 0 % lxyz is 0.
    const int32_t* m = n > 0 ? zone->mask.get() : nullptr;
    int32_t partial = n % lxyz != 0 ? 1 : 0;
    // Each block of lxyz entries must list one element's points in order, starting at its first.
    // With lxyz = 8 and m[8] = 24 the block belongs to element 3, so m[10] must be 3 * 8 + 2 = 26.
    // A block starting at 25 fails at once, because its first entry should be 24.
    for (int32_t i = 0; i < n && partial == 0; ++i)
      partial = m[i] != (m[i - i % lxyz] / lxyz) * lxyz + i % lxyz ? 1 : 0;
    // The maximum is taken over all ranks, so one rank with a partial element makes every rank
    // stop. Each rank has to reach this call, even one with an empty mask.
    if (glimax(&partial, 1) != 0) {
      vork_error("A field_writer writes whole elements of a point zone: Parameter " +
                 key_path("point_zone") + " is \"" + zone->name +
                 "\", but must be a point zone of whole elements (\"full_elements\": true)");
    }
    fld->set_mask(&zone->mask);
  }
}

// The defaults and file_key are kept, so a later init starts from the values an owner has set.
void field_writer_t::free() {
  free_base();
  output.free();
}

}  // namespace vork
