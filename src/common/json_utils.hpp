#pragma once
// Typed getters for the JSON case file. They turn the library's permissive access into the
// framework's rules: a missing required key or a key of the wrong JSON kind stops the run with a
// message naming the key, and a key with a default takes it and writes it back into the document
// it was read from, so that the document shows every setting in effect.
//
// Keys are dotted paths ("case.fluid.scheme") relative to the document passed. Kinds are never
// converted: an integer literal (1) is not a real, a real literal (1.0) is not an integer, and
// null matches no getter. The library's own get<>() converts silently, so every read here tests
// the kind first.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vork {

/// The case-file document and every sub-object handed to an init. Keeps the members in the
/// order of the file; defaults written back are appended.
using json_file = nlohmann::ordered_json;

/// When true, getters with a default treat a missing key as an error. False at program start;
/// the case set-up sets it from "case.no_defaults"; nothing in the framework resets it.
extern bool json_no_defaults;

/// JSON kinds the getters distinguish. `integer` covers signed and unsigned integer literals.
enum class json_kind { absent, null, object, array, logical, integer, real, string };

/// The node at the dotted path `key`, or null when some name on the path is missing or a node
/// on the way is not an object.
const json_file* json_find(const json_file& json, std::string_view key);
/// The kind of `node`; `absent` for a null pointer.
json_kind json_kind_of(const json_file* node);

// Required scalars: missing key -> "Parameter <key> missing from the case file"; another kind
// -> "Parameter <key> is not a string" / "... is not a logical" / "... is not an integer" /
// "... is not a real". An integer outside the 4-byte range is "not an integer".
void json_get_string(const json_file& json, std::string_view key, std::string& value);
void json_get_logical(const json_file& json, std::string_view key, bool& value);
void json_get_integer(const json_file& json, std::string_view key, int32_t& value);
void json_get_double(const json_file& json, std::string_view key, double& value);
/// Reads the real and rounds it to 4 bytes.
void json_get_real(const json_file& json, std::string_view key, float& value);

// Scalars with a default: another kind -> "Parameter <key> present, but is not a ...". An
// absent key takes the default and writes it into `json` at the key (creating the missing
// objects on the path), or, with `json_no_defaults`, stops with the missing-key message and
// writes nothing.
void json_get_or_default_string(json_file& json, std::string_view key, std::string& value,
                                std::string_view default_value);
void json_get_or_default_logical(json_file& json, std::string_view key, bool& value,
                                 bool default_value);
void json_get_or_default_integer(json_file& json, std::string_view key, int32_t& value,
                                 int32_t default_value);
void json_get_or_default_double(json_file& json, std::string_view key, double& value,
                                double default_value);
void json_get_or_default_real(json_file& json, std::string_view key, float& value,
                              float default_value);

// Sub-objects, each a deep and independent copy: defaults later written into the copy do not
// reach the source.
/// The value at `key` (of any kind); missing key -> missing-key message (key without trailing
/// blanks).
void json_get_subdict(const json_file& json, std::string_view key, json_file& output);
/// The same, or an empty document when `key` is absent.
void json_get_subdict_or_empty(const json_file& json, std::string_view key, json_file& output);
/// Element `i` (from 0) of the array at `key`; `output` is emptied first.
void json_extract_item_from_name(const json_file& json, std::string_view key, int32_t i,
                                 json_file& output);
/// Element `i` (from 0) of an array node the caller already holds.
void json_extract_item_from_array(const json_file& array, int32_t i, json_file& output);

// Arrays. Missing key -> missing-key message; not an array -> "Parameter <key> is not an array"
// ("is not a array" for logicals); with `expected_size`, another element count stops through
// json_check_array_size. An element of another kind stops with "Parameter <key> is not a
// logical array" / "... an integer array" / "... a real array". The caller's array is
// replaced by one element per child.
void json_get_logical_array(const json_file& json, std::string_view key,
                            std::vector<bool>& value);
void json_get_logical_array(const json_file& json, std::string_view key,
                            std::vector<bool>& value, int32_t expected_size);
void json_get_integer_array(const json_file& json, std::string_view key,
                            std::vector<int32_t>& value);
void json_get_integer_array(const json_file& json, std::string_view key,
                            std::vector<int32_t>& value, int32_t expected_size);
void json_get_double_array(const json_file& json, std::string_view key,
                           std::vector<double>& value);
void json_get_double_array(const json_file& json, std::string_view key,
                           std::vector<double>& value, int32_t expected_size);
void json_get_real_array(const json_file& json, std::string_view key, std::vector<float>& value);
void json_get_real_array(const json_file& json, std::string_view key, std::vector<float>& value,
                         int32_t expected_size);

/// Strings of the array at `key` into `value`: grown to the child count when shorter, reused
/// otherwise (elements beyond the count keep their content). A non-string child is stored as
/// its JSON text. An empty string stores `filler` when given and leaves the element as it was
/// otherwise.
void json_get_string_array(const json_file& json, std::string_view key,
                           std::vector<std::string>& value);
void json_get_string_array(const json_file& json, std::string_view key,
                           std::vector<std::string>& value, std::string_view filler);

/// Stops with "Parameter '<key>' has incorrect size: got <n>, but expected <m>" when n != m.
void json_check_array_size(std::string_view key, int64_t n, int64_t m);

}  // namespace vork
