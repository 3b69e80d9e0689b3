#pragma once
// Case-file getters for numeric settings that may name a case constant. A setting of the
// getter's numeric kind (integer, real, array) is taken literally; a string is the name of an
// entry of vork_const_registry, used unchanged, and the entry's value is returned. The
// conventions of the plain getters hold: dotted keys, no conversion between integer and real,
// every failure stops through vork_error naming the key. Call them only once the case set-up
// has filled vork_const_registry.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_utils.hpp"
#include "common/utils_error.hpp"

namespace vork {

class dofmap_t;

// Scalars: another kind stops with "Parameter <key> is neither an integer nor a string." /
// "... is neither a real nor a string."; an absent key with the missing-key message; a name
// that no constant of the kind has with the registry's not-found message.
void json_get_or_lookup_integer(const json_file& json, std::string_view key, int32_t& value);
void json_get_or_lookup_double(const json_file& json, std::string_view key, double& value);
/// The real constant rounded to 4 bytes.
void json_get_or_lookup_real(const json_file& json, std::string_view key, float& value);

// The same with a default: an absent key takes the default and writes it into `json` (or stops
// with `json_no_defaults`); a constant's name writes nothing.
void json_get_or_lookup_or_default_integer(json_file& json, std::string_view key,
                                           int32_t& value, int32_t default_value);
void json_get_or_lookup_or_default_double(json_file& json, std::string_view key, double& value,
                                          double default_value);
void json_get_or_lookup_or_default_real(json_file& json, std::string_view key, float& value,
                                        float default_value);

// Arrays: a literal array of the element kind, or the name of a constant vector. Present but
// neither -> "Parameter <key> is neither an integer array nor a string." / "... a real array
// nor a string."; the real-array getter says "... is neither an array nor a string." for a
// value that is not an array at all. The caller's array is replaced.
/// A vector's values truncated toward zero; a value that is not integral stops with
/// "json_get_or_lookup_integer_array: Value retrieved from registry entry '<name>' is not an
/// integer array." followed by the refusal of `key`, its name and the constant's values.
void json_get_or_lookup_integer_array(const json_file& json, std::string_view key,
                                      std::vector<int32_t>& value);
void json_get_or_lookup_double_array(const json_file& json, std::string_view key,
                                     std::vector<double>& value);
/// A vector's values rounded to 4 bytes.
void json_get_or_lookup_real_array(const json_file& json, std::string_view key,
                                   std::vector<float>& value);

// Values the getters read but the run cannot use.
/// Stops with "Parameter <shown><key> is <value>, but must be <rule>". The value is shown as
/// the case file holds it at `key` (a literal, or a constant's name followed by
/// " (= <value>)"); `value` is the number or string that was read. `shown` puts the path of
/// `json` in the document in front of the key when `json` is a sub-object.
/// Without `shown`, the key is shown by its path in the case file when `json` is a tracked
/// copy of one of its objects.
[[noreturn]] void json_stop_bad_value(const json_file& json, std::string_view key,
                                      const json_file& value, std::string_view rule,
                                      std::string_view shown = "");
/// The text json_stop_bad_value stops with, for messages that lead with words of their own.
std::string json_bad_value_text(const json_file& json, std::string_view key,
                                const json_file& value, std::string_view rule,
                                std::string_view shown = "");
/// Stops unless `value`, read at `key`, is above 0 (a thickness, a scale, a temperature the
/// run divides by): `lead` followed by "Parameter <path> is <value>, but must be positive".
void json_check_positive(const json_file& json, std::string_view key, double value,
                         std::string_view lead);

/// json_get_string_array of `key`, then a stop for an empty list, which leaves a component
/// nothing to work on, and for an element that is not a non-blank string: "Parameter <path> is
/// [], but must be a list of one or more field names"; a name listed twice stops through
/// json_check_no_repeats.
void json_get_field_names(const json_file& json, std::string_view key,
                          std::vector<std::string>& names);

/// Stops when an entry of `items`, read at `key` of `json`, equals an earlier one (strings
/// with trailing blanks ignored), as a list that sums or writes per entry would count it
/// twice: "Parameter <path> is [3,4,4], but must be <what>, each listed once (4 is listed
/// twice)".
void json_check_no_repeats(const json_file& json, std::string_view key,
                           const std::vector<std::string>& items, std::string_view what);
void json_check_no_repeats(const json_file& json, std::string_view key,
                           const std::vector<int32_t>& items, std::string_view what);

/// Stops, unless `values` (read at `key` of `json`) holds exactly 3 numbers, with `words`
/// followed by the refusal of `key`, its value and `rule`.
void json_check_three(const json_file& json, std::string_view key,
                      const std::vector<double>& values, std::string_view words,
                      std::string_view rule = "3 numbers (x, y, z)");

/// Stops, unless every name of `names` (trailing blanks ignored) is a field of the registry,
/// with "Field <name> could not be found in the registry. " followed by the refusal of `key`,
/// the case-file key that gave the names (a string, or a list of them), and its value.
void json_check_registry_fields(const json_file& json, std::string_view key,
                                const std::vector<std::string>& names);
void json_check_registry_field(const json_file& json, std::string_view key,
                               std::string_view name);

/// Stops, when `key` of `json` holds something other than an object, with "Parameter <path> is
/// <value>, but must be an object": a copy of it would hold none of the keys read from it.
void json_check_object(const json_file& json, std::string_view key);

/// The list of objects at `key` of `json`, or null when the key is absent. Another value stops
/// with "Parameter <path> is <value>, but must be a list of <what>" (null and {} included), an
/// element that is not an object with "Parameter <path>[i] is <value>, but must be an object:
/// <one>".
const json_file* json_find_object_list(const json_file& json, std::string_view key,
                                       std::string_view what, std::string_view one);
/// The second check of json_find_object_list alone, for a list whose own kind its reader
/// checks: an element of the list at `key` that is not an object stops with "Parameter
/// <path>[i] is <value>, but must be an object: <one>" (the entry has none of the keys read
/// from it, which would be reported missing without their path).
void json_check_object_entries(const json_file& json, std::string_view key,
                               std::string_view one);

/// While alive, a stop is preceded by the line " *** In <path>, of type <type> ***" naming
/// `entry`, an entry of a list of the case file (a condition, a source term, a body, a zone),
/// so that words of a reader's own say whose setting they concern; nothing for an entry of no
/// case document.
class json_entry_context_t {
 public:
  explicit json_entry_context_t(const json_file& entry);

 private:
  std::optional<fatal_context_t> where_;
};

/// The refusal of the `zone_indices` of `entry`, entry `i` of the list of boundary conditions
/// `list`, that gives zone `z` again after entry `earlier` of it, after a blank: " Parameter
/// <path> is <value>, but must be zones no other condition has: zone <z> is given in
/// <earlier's zone_indices> already" (`earlier` == `i`: "... but must be each zone once: zone
/// <z> is listed twice"). Empty for an entry of no case document, whose keys have no path to
/// name.
std::string json_zone_again_text(const json_file& list, const json_file& entry, int32_t i,
                                 int32_t earlier, int32_t z);

/// Stops, when `zones` (read at `key` of `json`) lists a zone twice, with the refusal the
/// conditions' zone lists give: "Parameter <path> is <value>, but must be each zone once: zone
/// <z> is listed twice".
void json_check_zones_once(const json_file& json, std::string_view key,
                           const std::vector<int32_t>& zones);

/// The field `name`, read at `key` of `json`, made for `owner` (registry_t::add_owned_field):
/// when a field of that name was made for another owner, stops with "Field <name> is already
/// registered by <other>. " followed by the refusal of `key` and its value. With a `key` that
/// `json` does not hold (a name the part always makes, whatever the order the parts are set
/// up in) the stop names the setting that chose the name for the other owner: "... Parameter
/// case.scalar.name is "les_delta", but must be a name no other field has: "les_delta" is
/// always a field of <owner>"; when no setting chose it, it ends ": <owner> cannot have a
/// field of that name". `rule` is what the key must be instead.
void json_add_owned_field(const json_file& json, std::string_view key, std::string_view name,
                          dofmap_t& dof, std::string_view owner,
                          std::string_view rule = "a name no other field has");

/// A field `owner` makes anew, of a name it always gives it: a field of that name made for
/// another owner stops as json_add_owned_field does for a name of the program's own; any
/// other field of that name with the registry's refusal ("Field with name <name> is already
/// registered").
void json_add_new_field(std::string_view name, dofmap_t& dof, std::string_view owner);

/// The most characters a name may have when the registry (which keeps REGISTRY_NAME_LEN of a
/// name, 80) must hold every name in `made` that a part makes of it, `name` followed or
/// led by what the part adds ("<name>_lambda_tot", "<name>/mean_u", "phi_<name>"), and the
/// longest of those made names with the name written "<name>"; 80 and "<name>" when `made`
/// adds nothing. A made name that does not hold `name` counts as it stands.
struct registry_name_room_t {
  std::size_t limit;
  std::string longest;
};
registry_name_room_t registry_name_room(std::string_view name, std::span<const std::string> made);

/// Stops when a name read at `key` of `json` (`name`, trailing blanks ignored) is too long for
/// the registry names the part makes of it (`made`; the name alone when empty), as a name past
/// the registry's length would be kept cut, and found by no look-up: "Parameter
/// case.scalar.name is "ss...", but must be a name of at most 69 characters: its field
/// <name>_lambda_tot is a registry name, which holds 80" (the name alone: "... at most 80
/// characters: it is a registry name, which holds 80"). `what` words the registry for a name
/// kept by another ("the point zones' names").
void json_check_registry_name(const json_file& json, std::string_view key, std::string_view name,
                              std::span<const std::string> made = {},
                              std::string_view what = "a registry name");
/// The same for every entry of a list of names read at `key`: the refusal shows the list and
/// names the entry, counted from 0.
void json_check_registry_names(const json_file& json, std::string_view key,
                               std::span<const std::string> names);

/// A field one part of the case makes for itself: its name, and the key of the part's object
/// that gave it ("" for a name the part always gives its field).
struct json_own_field {
  std::string_view key;
  std::string_view name;
};
/// Stops unless the names of one part's own fields (trailing blanks ignored) are distinct and
/// not blank, as two of them would be one field: "Parameter <path> is "", but must be a field
/// name, not blank", or "Parameter <path> is "nut", but must be a name no other field of its
/// part has: "nut" is given in <earlier key's path> already" (a name of the part's own: "...
/// the part always makes a field "les_delta"").
void json_check_own_fields(const json_file& json, std::initializer_list<json_own_field> fields);

/// Largest count of points a case may ask a component to place (a probes line, a circle, a
/// set of particle seeds): 10^8 points already take gigabytes on the rank that holds them.
inline constexpr int32_t json_max_points = 100000000;

}  // namespace vork
