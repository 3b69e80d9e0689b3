/*
 * Joins output file names from their parts and turns away configured names or formats that cannot
 * be used. Each refusal returns silently for an acceptable value and otherwise raises an error
 * built from the JSON key and its value. They keep no state, so a check protects an output only if
 * it runs before that output's first write.
 */
#include "io/output.hpp"

#include "common/json_utils_lookup.hpp"
#include "common/name_text.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "io/generic_file.hpp"

namespace vork {

std::string output_path(std::string_view directory, std::string_view name) {
  // The empty test must come first, since front() on an empty view is undefined.
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string p(directory);
  // No separator is inserted: "out/" and "a.csv" give "out/a.csv", but "out" would give
  // "outa.csv".
  p += name;
  return p;
}

namespace {
constexpr const char* kNotBlank = "a file name, not blank";
}  // namespace

void output_refuse_blank_name(const json_file& json, std::string_view key,
                              std::string_view fname, std::string_view directory) {
  if (!text_blank(fname)) return;
  vork_error("Unknown file format: \"" +
             filename_suffix(output_path(trim_trailing(directory), "")) + "\". " +
             json_bad_value_text(json, key, std::string(fname), kNotBlank));
}

void output_refuse_table_format(const json_file& json, std::string_view key,
                                std::string_view fname, std::string_view words,
                                std::string_view must) {
  const std::string suffix = file_format_suffix(trim_trailing(fname));
  if (suffix == "csv") return;
  // A suffix no format has would stop the file front end with its words alone.
  if (!file_format_known(suffix))
    vork_error("Unknown file format: \"" + suffix + "\". " +
               json_bad_value_text(json, key, std::string(fname), must));
  // Reached only by a known format other than csv, so the caller's words lead here.
  vork_error(std::string(words) + " " + json_bad_value_text(json, key, std::string(fname), must));
}

void output_refuse_blank_stem(const json_file& json, std::string_view key,
                              std::string_view fname) {
  if (!text_blank(fname)) return;
  json_stop_bad_value(json, key, std::string(fname), kNotBlank);
}

std::string output_file_name(std::optional<std::string_view> path,
                             std::optional<std::string_view> name, std::string_view default_name,
                             std::string_view suffix) {
  // Only an absent name takes the default; a blank one trims to nothing, so "out/" with suffix
  // ".csv" yields "out/.csv".
  std::string fname = output_path(path ? trim_trailing(*path) : std::string_view(),
                                  name ? trim_trailing(*name) : default_name);
  fname += suffix;
  return fname;
}

void refuse_unbuilt_field_format(const json_file& json, std::string_view key,
                                 std::string_view format) {
  const std::string f(trim_trailing(format));
  // The match is exact and case-sensitive after trimming; null marks a format that passes.
  const char* library = f == "adios2" ? "ADIOS2" : f == "vtkhdf" ? "HDF5" : nullptr;
  if (library == nullptr) return;
  vork_error("Vork needs to be built with " + std::string(library) + " support: " +
             json_bad_value_text(json, key, f, "\"fld\" or \"nek5000\" in this build"));
}

}  // namespace vork
