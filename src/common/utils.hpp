#pragma once
// Small stateless routines shared across the framework: durations, point indices, field-file
// numbers, directories, file-name pieces and string splitting.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vork {

// ---- Durations: S, M:S, H:M:S or D-H:M:S, in seconds -------------------------------------
// Where a status is given, errors set it to 1 and the caller goes on; without one they stop
// through vork_error.

/// Parses `s` into seconds (0 after an error reported through `status`).
double parse_duration(std::string_view s, int32_t* status = nullptr);
/// Stores the seconds of `s` in `out`; a blank string or an error leaves `out` untouched.
void read_duration_scalar(std::string_view s, double& out, int32_t* status = nullptr);
/// Splits the duration of `s` into `out` (1 to 4 elements): seconds; minutes, seconds;
/// hours, minutes, seconds; or days, hours, minutes, seconds.
void read_duration_vector(std::string_view s, std::span<double> out, int32_t* status = nullptr);
/// Reports a duration error: status 1 when given, else fatal.
void duration_error(std::string_view msg, int32_t* status = nullptr);

/// Free-form read of a real: leading blanks, an optional sign, digits with an optional point
/// and an optional exponent (E or D), then the end or a separator (blank, comma, slash).
bool read_real_free(std::string_view text, double& out);

// ---- Point indices, all counted from 0 -----------------------------------------------------

/// Field index of point (i, j, k) of element e: i + lx*(j + ly*(k + lz*e)).
inline int32_t linear_index(int32_t i, int32_t j, int32_t k, int32_t e, int32_t lx, int32_t ly,
                            int32_t lz) {
  return i + lx * (j + ly * (k + lz * e));
}
/// (i, j, k, e) of a field index; the inverse of linear_index.
std::array<int32_t, 4> nonlinear_index(int32_t n, int32_t lx, int32_t ly, int32_t lz);
/// True when point (i, j, k) lies on `facet` (0: i = 0, 1: i = lx-1, 2: j = 0, 3: j = ly-1,
/// 4: k = 0, 5: k = lz-1); false for any other facet number.
bool index_is_on_facet(int32_t i, int32_t j, int32_t k, int32_t lx, int32_t ly, int32_t lz,
                       int32_t facet);

// ---- Files ---------------------------------------------------------------------------------

/// Output number of a field file named with the suffix f00000..f99999, else `default_index`.
int32_t extract_fld_file_index(std::string_view fname, int32_t default_index);
/// Creates `path` and its missing parents; failures are silent (found when the path is used).
void create_directory(std::string_view path, int32_t mode = 0777);

// File-name pieces. All work on the name without trailing blanks. The suffix separator is the
// last '.' after the last '/': a '.' inside a directory part does not start a suffix.

/// Offset of the suffix '.', npos when the name has none.
std::size_t filename_suffix_pos(std::string_view fname);
/// Offset of the last '/', npos when there is none.
std::size_t filename_tslash_pos(std::string_view fname);
/// The characters after the suffix '.'; the whole name when there is none.
std::string filename_suffix(std::string_view fname);
/// The characters after the last '/' up to before the suffix '.'.
std::string filename_name(std::string_view fname);
/// The characters up to and including the last '/'; "./" when there is none.
std::string filename_path(std::string_view fname);
/// Path as filename_path, name as filename_name, suffix from the '.' inclusive (empty when
/// there is none).
void filename_split(std::string_view fname, std::string& path, std::string& name,
                    std::string& suffix);
/// The name up to and including the suffix '.', then `new_suffix` as given; a name without
/// a suffix gets '.' and `new_suffix` appended.
std::string filename_chsuffix(std::string_view fname, std::string_view new_suffix);

// ---- Strings -------------------------------------------------------------------------------

/// Pieces of `s` between characters of `delims`, trailing blanks removed, each cut at 100
/// characters; one empty piece for a blank string.
std::vector<std::string> split_string(std::string_view s, std::string_view delims);
/// The trimmed elements joined by `sep` (used whole); with `sep_first` `sep` leads too.
std::string concat_string_array(const std::vector<std::string>& parts, std::string_view sep,
                                bool sep_first);

}  // namespace vork
