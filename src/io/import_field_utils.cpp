#include "io/import_field_utils.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "field/field_list.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"

namespace vork {

namespace {

// File names are held in buffers of 1024 characters: longer ones are cut there.
constexpr std::size_t file_name_len = 1024;

std::string held_name(std::string_view name) {
  return std::string(trim_trailing(name.substr(0, std::min(name.size(), file_name_len))));
}

void to_device(vector_t& v, bool sync) {
  device_memcpy(v.x(), v.x_d(), v.size(), HOST_TO_DEVICE, sync);
}

// The scalar slots of a field file, with the index that reads each: "T (0) and S01 to S03
// (1 to 3)".
std::string scalar_slots(bool has_t, int32_t n_scalars) {
  std::string out = has_t ? "T (0)" : "";
  if (n_scalars > 0) {
    if (!out.empty()) out += " and ";
    out += n_scalars == 1 ? std::string("S01 (1)")
                          : strf("S01 to S%02d (1 to %d)", n_scalars, n_scalars);
  }
  return out.empty() ? "no scalar slot" : "the scalar slots " + out;
}

bool all_finite(const field_t* f) {
  if (f == nullptr) return true;
  const double* x = f->x();
  for (int32_t i = 0; i < f->size(); ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

// A NaN or Inf read from a field file would blow the run up at its first step, after the
// first output is written: refuse it at set-up, on every rank alike.
void refuse_non_finite(const std::string& fname, const field_t* u, const field_t* v,
                       const field_t* w, const field_t* p, const field_t* t,
                       const field_list_t* s_list) {
  int32_t bad[4] = {all_finite(u) && all_finite(v) && all_finite(w) ? 0 : 1,
                    all_finite(p) ? 0 : 1, all_finite(t) ? 0 : 1, 0};
  if (s_list != nullptr)
    for (int32_t i = 0; i < s_list->size(); ++i)
      if (!all_finite(s_list->get_by_index(i))) bad[3] = 1;
  MPI_Allreduce(MPI_IN_PLACE, bad, 4, MPI_INT32_T, MPI_MAX, vork_comm);
  const char* names[] = {"velocity", "pressure", "temperature", "scalar"};
  for (int k = 0; k < 4; ++k)
    if (bad[k] != 0)
      vork_error("The field file " + fname + " holds a value of the " + names[k] +
                 " that is not a finite number (NaN or Inf)");
}

}  // namespace

void import_fields_from_json(std::string_view file_name, json_file& settings,
                             std::optional<std::string_view> mesh_file_name, field_t* u,
                             field_t* v, field_t* w, field_t* p, field_t* t,
                             field_list_t* s_target_list,
                             const std::vector<int32_t>* s_index_list,
                             std::optional<bool> interpolate) {
  double tolerance = 0.0, padding = 0.0;
  json_get_or_default_double(settings, "tolerance", tolerance, 2.220446049250313e-13);
  global_interpolation_check_tolerance(settings, "tolerance", tolerance);
  json_get_or_default_double(settings, "padding", padding, 0.01);
  import_fields_from_params(file_name, mesh_file_name, u, v, w, p, t, s_target_list,
                            s_index_list, interpolate, tolerance, padding);
}

void import_note_interpolation_keys(const json_file& params, bool interpolate) {
  if (interpolate) return;
  json_note_unused(params, "mesh_file_name");
  json_note_unused(params, "interpolation");
}

void import_fields_from_params(std::string_view file_name,
                               std::optional<std::string_view> mesh_file_name, field_t* u,
                               field_t* v, field_t* w, field_t* p, field_t* t,
                               field_list_t* s_target_list,
                               const std::vector<int32_t>* s_index_list,
                               std::optional<bool> interpolate, std::optional<double> tolerance,
                               std::optional<double> padding) {
  const bool interp = interpolate.value_or(false);
  const std::string fname = held_name(file_name);
  const std::string mesh_name = mesh_file_name ? held_name(*mesh_file_name) : "none";

  vork_log.section("Import fields");
  vork_log.message("File name     : " + fname);
  vork_log.message(std::string("Interpolation : ") + (interp ? "T" : "F"));

  const int32_t sample = extract_fld_file_index(fname, -1);
  if (sample == -1)
    vork_error(
        "Invalid file name for the initial condition. The file format must be e.g. "
        "'mean0.f00001', not '" + fname + "'");
  file_t f;
  f.init(held_name(filename_chsuffix(fname, "fld")));
  fld_file_data_t data;

  if (interp) {
    int32_t mesh_sample = sample;
    if (mesh_name != "none") {
      mesh_sample = extract_fld_file_index(mesh_name, -1);
      if (mesh_sample == -1)
        vork_error(
            "Invalid file name for the initial condition.The file format must be e.g. "
            "'mean0.f00001', not '" + mesh_name + "'");
      vork_log.message("Mesh file     : " + mesh_name);
    }
    if (mesh_sample != sample) {
      f.set_counter(mesh_sample);
      f.read(data);
    }
  }
  f.set_counter(sample);
  f.read(data);

  // The vectors the import reads go to the device (nothing without a device backend); the
  // scalar routing is checked on the way.
  for (auto [target, vec] : {std::pair{u, &data.u}, {v, &data.v}, {w, &data.w}, {p, &data.p},
                             {t, &data.t}}) {
    if (target != nullptr) to_device(*vec, true);
  }
  if (s_target_list != nullptr) {
    const int32_t n_targets = s_target_list->size();
    if (s_index_list != nullptr) {
      if (static_cast<int32_t>(s_index_list->size()) != n_targets)
        vork_error("Scalar lists must have same size!");
      // Slot 0 is the temperature slot T, slot k the scalar slot S0k. Whether the file holds T
      // is agreed: a rank holding no element reads no value of it.
      int32_t has_t = data.t.size() > 0 ? 1 : 0;
      MPI_Allreduce(MPI_IN_PLACE, &has_t, 1, MPI_INT32_T, MPI_MAX, vork_comm);
      for (const int32_t k : *s_index_list) {
        const bool held = k == 0 ? has_t != 0 : (k >= 1 && k <= data.n_scalars);
        if (!held)
          vork_error("s_index_list entry out of bounds: slot " + std::to_string(k) + " of " +
                     fname + ", which holds " + scalar_slots(has_t != 0, data.n_scalars));
        to_device(k == 0 ? data.t : data.s[static_cast<std::size_t>(k - 1)], true);
      }
    } else {
      // Targets beyond the scalars held are rejected by the import itself.
      for (int32_t k = 0; k < std::min(n_targets, data.n_scalars); ++k)
        to_device(data.s[static_cast<std::size_t>(k)], true);
    }
  }
  if (interp) {
    to_device(data.x, false);
    to_device(data.y, false);
    to_device(data.z, true);
  }

  data.import_fields(u, v, w, p, t, s_target_list, s_index_list, interp, tolerance, padding);
  refuse_non_finite(fname, u, v, w, p, t, s_target_list);

  vork_log.end_section();
  data.free();
  f.free();
}

}  // namespace vork
