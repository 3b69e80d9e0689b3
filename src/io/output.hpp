#pragma once
// The base of every scheduled output: one file front end and the way to write its data. The
// output controller decides when an output writes; concrete outputs add their own init.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_utils.hpp"
#include "io/file.hpp"

namespace vork {

/// `name` in the output directory `directory` (empty or ending in "/"): directory + name for a
/// relative name, the name as it stands for an absolute one.
std::string output_path(std::string_view directory, std::string_view name);

/// output_path(path, name) + suffix, path and name without trailing blanks, `default_name` for
/// an absent name. The file layer cuts a name past FILE_NAME_LEN characters, which the
/// output's claim refuses.
std::string output_file_name(std::optional<std::string_view> path,
                             std::optional<std::string_view> name, std::string_view default_name,
                             std::string_view suffix);

/// Stops the set-up on a field-file format that this build cannot write (its file object
/// would stop at the first write), naming the library, the key and its value: "Vork needs to
/// be built with ADIOS2 support: Parameter case.fluid.output_format is "adios2", but must be
/// "fld" or "nek5000" in this build" ("vtkhdf" needs HDF5). Other formats pass.
void refuse_unbuilt_field_format(const json_file& json, std::string_view key,
                                 std::string_view format);

/// Stops when `fname`, the file name read at `key` of `json`, is blank: the file would be the
/// output directory `directory` alone, which names no format. The stop keeps the file front
/// end's words for it ("Unknown file format: "out/"") and names the key and its value.
void output_refuse_blank_name(const json_file& json, std::string_view key,
                              std::string_view fname, std::string_view directory);
/// Stops the set-up when `fname`, the file of a table output (CSV rows) read at `key` of
/// `json`, names another format of the file front end (a mesh, field or checkpoint file): that
/// format's writer would refuse the table only at the first output, after the step-0 files.
/// `words` lead the stop (the writer's own), `must` says what the name must be. A suffix the
/// front end does not know ("CSV", or a name with no dot) stops with the front end's words,
/// "Unknown file format: "<suffix>". ", followed by the refusal of the key.
void output_refuse_table_format(const json_file& json, std::string_view key,
                                std::string_view fname, std::string_view words,
                                std::string_view must);
/// Stops when `fname`, the stem of an output's files read at `key` of `json`, is blank: the
/// files would be named by their counter or suffix alone ("out/0.f00000", "out/.csv").
void output_refuse_blank_stem(const json_file& json, std::string_view key,
                              std::string_view fname);

class output_t {
 public:
  output_t() = default;
  output_t(const output_t&) = delete;
  output_t& operator=(const output_t&) = delete;
  virtual ~output_t() = default;

  /// Releases the output's own data and its file.
  virtual void free() = 0;
  /// Releases the file.
  virtual void free_base() { output_file.free(); }
  /// The index of the last file written of a numbered series (-1: none yet).
  virtual void set_counter(int32_t n) { output_file.set_counter(n); }
  /// The index the first file written takes.
  virtual void set_start_counter(int32_t n) { output_file.set_start_counter(n); }
  /// Writes the output's data labelled with simulation time t. Collective.
  virtual void sample(double t) = 0;
  /// Whether `sample(t)` writes a file: false for an output that has nothing to write yet.
  virtual bool writes_at(double /*t*/) const { return true; }
  /// The stem C of the fld series a restart continues this output in (C<N>0.f00000, ... and
  /// C<N>0.nek5000, N its first number), or empty: it goes on under its own name.
  virtual std::string continued_stem() const { return {}; }
  /// The file front end on `fname` (no header); the given options are passed on unchanged.
  virtual void init_base(std::string_view fname, std::optional<int32_t> precision = std::nullopt,
                         std::optional<int32_t> layout = std::nullopt,
                         std::optional<bool> overwrite = std::nullopt) {
    output_file.init(fname, std::nullopt, precision, layout, overwrite);
  }

  file_t output_file;
};

}  // namespace vork
