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
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vork {

/// What the getters noted of one object of a tracked document: the keys it held when tracking
/// began, each with whether something read it, and every other name looked up in it.
struct json_read_record {
  struct entry {
    std::string name;
    bool in_file = false;  // held by the object when tracking began
    bool read = false;     // read, or looked up, by a getter
    bool unused = false;   // read, but left unused by a switch: named with no near name
  };
  std::vector<entry> entries;  // the object's keys in order, then the names looked up
  std::string path;             // the object's path in the document ("case.time"; "" at the root)
  /// Notes that `name` was read or looked up.
  void note(std::string_view name);
};

/// The object type of `json_file`: the library's insertion-ordered map plus the record of its
/// reads. Copies share the record, so whatever reads a sub-object handed on as a copy counts
/// for the object of the case file it came from.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct json_tracked_map : nlohmann::ordered_map<Key, T, IgnoredLess, Allocator> {
  using nlohmann::ordered_map<Key, T, IgnoredLess, Allocator>::ordered_map;
  std::shared_ptr<json_read_record> reads;  // null: the object is not tracked
};

/// The case-file document and every sub-object handed to an init. Keeps the members in the
/// order of the file; defaults written back are appended.
using json_file = nlohmann::basic_json<json_tracked_map>;

/// When true, getters with a default treat a missing key as an error. False at program start;
/// the case set-up sets it from "case.no_defaults"; nothing in the framework resets it.
extern bool json_no_defaults;

/// JSON kinds the getters distinguish. `integer` covers signed and unsigned integer literals.
enum class json_kind { absent, null, object, array, logical, integer, real, string };

/// The node at the dotted path `key`, or null when some name on the path is missing. A value on
/// the way that is not an object (null included) stops with "Parameter <path> is <value>, but
/// must be an object: <key's path> is read from it": a key read through it is never taken as
/// absent. (The document itself may be a value: nothing is found in it.)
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
/// The value at `key` (of any kind but null); missing key -> missing-key message (key without
/// trailing blanks); null -> "Parameter <path> is null, but must be an object".
void json_get_subdict(const json_file& json, std::string_view key, json_file& output);
/// The same, or an empty document when `key` is absent; a value other than an object (null
/// included) stops, naming the key and the value.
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

// Unread keys. The case set-up tracks its document: from then on json_find (and every getter,
// which goes through it) notes each name it reads or looks up, also through copies of the
// document's sub-objects.

/// Starts tracking every object of `json` afresh: its keys count as unread.
void json_track_reads(json_file& json);
/// The path of `key` in the tracked document that `json` is (a copy of) an object of:
/// "case.time.end_time" for "end_time" of a copy of "case.time". `key` as it stands when
/// `json` is not tracked.
std::string json_key_path(const json_file& json, std::string_view key);
/// Stops with "Parameter <key><what>", followed, when the value cannot be held or `json` is
/// tracked, by what the key holds (": case.time.timestep holds 1"), so that the message names
/// the setting to change and its value.
[[noreturn]] void json_stop_kind(const json_file& json, std::string_view key,
                                 std::string_view what);
/// A key that the settings make unused (an initial condition on a restart, checkpoint settings
/// with checkpoints off): it counts as read, with everything under it.
void json_note_ignored(const json_file& json, std::string_view key);

/// A key that its getter read (its default written back) but the settings leave unused, a
/// switch of its section being off: given in the case file, it is reported as any unread key
/// is, until something reads it again.
void json_note_unused(const json_file& json, std::string_view key);

/// Whether the name `key` of the object `json` was written in the case file, not added by a
/// getter as its default; false for an object that is not part of a tracked case file.
bool json_given(const json_file& json, std::string_view key);

/// A key of a tracked document that nothing read: its full path ("case.fluid.typo",
/// "case.simulation_components[1].typo", list elements counted from 0) and, when one is close,
/// the path of a name looked up at the same place that the document does not hold.
struct json_unread_key {
  std::string path;
  std::string suggestion;  // empty when no looked-up name is close
};

/// Every unread key of `json` in document order; what lies under an unread key, or under a
/// path of `exempt` ("case.user"), is not reported. Untracked objects report nothing.
std::vector<json_unread_key> json_unread_keys(const json_file& json,
                                              const std::vector<std::string>& exempt);

}  // namespace vork
