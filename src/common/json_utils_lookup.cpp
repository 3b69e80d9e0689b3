/*
 * Resolves settings that may be given either as a literal or as the name of a constant, and words
 * the refusals of settings that break a rule. A getter first asks for the kind at the key: a
 * literal goes to the plain getters of json_utils, a string is looked up in vork_const_registry,
 * and the number found is then tested against the key's domain. The checks further down take
 * values already read and stop through json_bad_value_text, which looks the key up again so that
 * the message shows what the document holds. The field helpers at the end work on the shared
 * vork_registry, where the outcome depends on which part registered a name first.
 */
#include "common/json_utils_lookup.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "common/name_text.hpp"
#include "math/math.hpp"
#include "math/vector.hpp"
#include "registries/registry.hpp"
#include "common/json_domains.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {

// Stops with `what` when the key is present with a kind that is neither `literal` nor string.
json_kind check_kind(const json_file& json, std::string_view key, json_kind literal,
                     std::string_view what) {
  // Going through json_find also marks the key as read. A null literal has a kind of its own, so
  // it stops below and is not taken for a missing key.
  const json_kind k = json_kind_of(json_find(json, key));
  // An absent key is let through on purpose: the caller's next getter either gives the missing-key
  // stop or takes the default.
  if (k != json_kind::absent && k != literal && k != json_kind::string)
    json_stop_kind(json, key, what);
  return k;
}

// The string at `key` (missing key -> the missing-key stop), which must name a constant that
// `exists` finds; otherwise the registry's not-found message for `kind`, followed by the key
// and what it must hold instead, since a string here is always taken as a constant's name.
std::string constant_name(const json_file& json, std::string_view key, const char* kind,
                          bool (registry_t::*exists)(std::string_view) const,
                          const char* noun, const char* literal) {
  // This is where a required key that is missing stops, for all the scalar and array lookups that
  // reach the registry.
  std::string name;
  json_get_string(json, key, name);
  // Tested before the registry's own getter is called, so that a wrong name is reported together
  // with the setting that holds it. The member pointer lets one message serve vectors, reals and
  // integers.
  if (!(vork_const_registry.*exists)(name)) {
    vork_error(std::string(kind) + " " + std::string(trim_trailing(name)) +
               " could not be found in the registry: " + json_key_path(json, key) +
               " holds the string \"" + name + "\", which names no " + noun +
               " constant of case.constants; write " + literal + " or the name of one");
  }
  return name;
}

// Returns the registry's own vector, not a copy. `name` hands the constant's name back for the
// caller's later messages.
const vector_t& lookup_vector(const json_file& json, std::string_view key, std::string& name) {
  name = constant_name(json, key, "Vector", &registry_t::vector_exists, "array", "an array");
  return vork_const_registry.get_vector_by_name(name);
}

double lookup_real(const json_file& json, std::string_view key) {
  return vork_const_registry.get_real_scalar_by_name(
      constant_name(json, key, "Scalar", &registry_t::real_scalar_exists, "real", "a real"));
}

int32_t lookup_integer(const json_file& json, std::string_view key) {
  return vork_const_registry.get_integer_scalar_by_name(
      constant_name(json, key, "Integer scalar", &registry_t::integer_scalar_exists, "integer",
                    "an integer"));
}

// True when `key` holds an array whose every element is of `element` kind (integers also in
// the 4-byte range): the literal read of an array getter then succeeds.
bool literal_array(const json_file& json, std::string_view key, json_kind element) {
  // A missing key or a value that is not an array gives false, which leaves the choice of message
  // to the caller. An empty array gives true and reads as no elements.
  const json_file* n = json_find(json, key);
  if (n == nullptr || !n->is_array()) return false;
  for (const auto& e : *n) {
    // One element of another kind spoils the whole array: [1.0, 2] is no real array, because 2 is
    // an integer literal.
    if (json_kind_of(&e) != element) return false;
    if (element == json_kind::integer) {
      // Unsigned values are compared as unsigned. Read as int64_t, 18446744073709551615 would turn
      // into -1 and pass the range test.
      if (e.is_number_unsigned()) {
        if (e.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
          return false;
      } else {
        const int64_t v = e.get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
          return false;
      }
    }
  }
  return true;
}

// Releases `value`, then reads a literal array of `element` kind through `read` (null
// result), or stops with `what` when the key holds neither such an array nor a string, or
// returns the constant vector the string names (`name`).
template <class T>
const vector_t* literal_or_vector(const json_file& json, std::string_view key,
                                  std::vector<T>& value, json_kind element,
                                  void (*read)(const json_file&, std::string_view,
                                               std::vector<T>&),
                                  std::string_view what, std::string& name) {
  // The old elements go on both paths, so a caller that gets a vector back starts from an empty
  // `value`.
  value.clear();
  if (literal_array(json, key, element)) {
    read(json, key, value);
    return nullptr;
  }
  // With `string` as the literal kind, a key that holds anything else stops here, including an
  // array that literal_array turned down. An absent key passes and stops in lookup_vector with the
  // missing-key message.
  check_kind(json, key, json_kind::string, what);
  return &lookup_vector(json, key, name);
}

// Tails for json_stop_kind, which puts "Parameter <key>" in front, hence the leading blank.
constexpr std::string_view neither_integer = " is neither an integer nor a string.";
constexpr std::string_view neither_real = " is neither a real nor a string.";

}  // namespace

void json_get_or_lookup_integer(const json_file& json, std::string_view key, int32_t& value) {
  if (check_kind(json, key, json_kind::integer, neither_integer) == json_kind::integer) {
    json_get_integer(json, key, value);
    return;
  }
  // Reached for a string and for an absent key alike; the latter stops inside the lookup.
  value = lookup_integer(json, key);
  // A number that came from a constant is tested under the key that named the constant, so a
  // refusal points to the setting.
  json_check_domain(json, key, static_cast<double>(value));
}

void json_get_or_lookup_double(const json_file& json, std::string_view key, double& value) {
  if (check_kind(json, key, json_kind::real, neither_real) == json_kind::real) {
    json_get_double(json, key, value);
    return;
  }
  value = lookup_real(json, key);
  json_check_domain(json, key, value);
}

void json_get_or_lookup_real(const json_file& json, std::string_view key, float& value) {
  if (check_kind(json, key, json_kind::real, neither_real) == json_kind::real) {
    json_get_real(json, key, value);
    return;
  }
  // Narrowed before the domain test, so that the test sees the number the caller gets: a constant
  // of 1e-50 becomes 0 as a float and is tested as 0.
  value = static_cast<float>(lookup_real(json, key));
  json_check_domain(json, key, static_cast<double>(value));
}

void json_get_or_lookup_or_default_integer(json_file& json, std::string_view key,
                                           int32_t& value, int32_t default_value) {
  // Integer and absent both fall to the default branch, where the plain getter reads the literal
  // or writes the default back. A constant's name stays in the document as the string it is; the
  // number found is not written over it.
  switch (check_kind(json, key, json_kind::integer, neither_integer)) {
    case json_kind::string:
      value = lookup_integer(json, key);
      json_check_domain(json, key, static_cast<double>(value));
      return;
    default: json_get_or_default_integer(json, key, value, default_value); return;
  }
}

void json_get_or_lookup_or_default_double(json_file& json, std::string_view key, double& value,
                                          double default_value) {
  switch (check_kind(json, key, json_kind::real, neither_real)) {
    case json_kind::string:
      value = lookup_real(json, key);
      json_check_domain(json, key, value);
      return;
    default: json_get_or_default_double(json, key, value, default_value); return;
  }
}

void json_get_or_lookup_or_default_real(json_file& json, std::string_view key, float& value,
                                        float default_value) {
  switch (check_kind(json, key, json_kind::real, neither_real)) {
    case json_kind::string:
      value = static_cast<float>(lookup_real(json, key));
      json_check_domain(json, key, static_cast<double>(value));
      return;
    default: json_get_or_default_real(json, key, value, default_value); return;
  }
}

void json_get_or_lookup_integer_array(const json_file& json, std::string_view key,
                                      std::vector<int32_t>& value) {
  std::string name;
  // A null result means that the literal array is already in `value`. Otherwise the vector holds
  // doubles, which must be turned into integers one by one.
  const vector_t* v =
      literal_or_vector(json, key, value, json_kind::integer, json_get_integer_array,
                        " is neither an integer array nor a string.", name);
  if (v == nullptr) return;
  // Filled apart from `value`, which receives the result only after every element and the domain
  // have passed.
  std::vector<int32_t> out(static_cast<std::size_t>(v->size()));
  for (int32_t i = 0; i < v->size(); ++i) {
    // The bounds used below are open and lie one beyond the int32_t limits. So 2147483647.5 still
    // converts, to 2147483647, and it is left to the comparison with the original to judge it.
    const double x = v->x()[i];
    // Values outside the 4-byte range (and NaN) are not integers of the array either; the
    // range test comes first so that the conversion is always defined.
    const bool in_range = x > -2147483649.0 && x < 2147483648.0;
    out[i] = in_range ? static_cast<int32_t>(x) : 0;  // truncation toward zero
    // Converting back shows whether a fraction was lost: 2.5 becomes 2, and 2.0 is compared with
    // 2.5. Nothing is rounded to the nearest integer.
    if (!in_range || !dabscmp(static_cast<double>(out[i]), x)) {
      // The setting that named the constant, with the values the constant holds.
      json_file held = json_file::array();
      // Held as JSON so that the message can show the name and its content side by side, as in
      // "sizes" (= [4.0,2.5]).
      for (int32_t j = 0; j < v->size(); ++j) held.push_back(v->x()[j]);
      vork_error("json_get_or_lookup_integer_array: Value retrieved from registry entry '" +
                 name + "' is not an integer array. " +
                 json_bad_value_text(json, key, held,
                                     "an array of integers, or the name of a constant whose "
                                     "values are all integers"));
    }
  }
  // The domain check takes doubles, and a double holds every int32_t exactly, so nothing changes
  // in this copy.
  json_check_domain_array(json, key, std::vector<double>(out.begin(), out.end()));
  value = std::move(out);
}

void json_get_or_lookup_double_array(const json_file& json, std::string_view key,
                                     std::vector<double>& value) {
  std::string name;
  const vector_t* v = literal_or_vector(json, key, value, json_kind::real, json_get_double_array,
                                        " is neither a real array nor a string.", name);
  if (v == nullptr) return;
  value.assign(v->x(), v->x() + v->size());
  json_check_domain_array(json, key, value);
}

void json_get_or_lookup_real_array(const json_file& json, std::string_view key,
                                   std::vector<float>& value) {
  // Separates two mistakes: a plain number stops here as no array at all, while an array with
  // wrong elements, such as [1, 2], passes and stops in literal_or_vector as no real array.
  check_kind(json, key, json_kind::array, " is neither an array nor a string.");
  std::string name;
  const vector_t* v = literal_or_vector(json, key, value, json_kind::real, json_get_real_array,
                                        " is neither a real array nor a string.", name);
  if (v == nullptr) return;
  value.resize(static_cast<std::size_t>(v->size()));
  for (int32_t i = 0; i < v->size(); ++i) value[i] = static_cast<float>(v->x()[i]);
  // The rounded floats are tested, not the constant's doubles, as in the scalar getter.
  json_check_domain_array(json, key, std::vector<double>(value.begin(), value.end()));
}

namespace {
// A number as the library prints it; the values it cannot print (a literal beyond the double
// range reads as infinite) spelled out.
std::string value_text(const json_file& v) {
  // The library's dump() writes null for a number that is not finite, and the message would then
  // show a null that the setting does not hold.
  if (v.is_number_float() && !std::isfinite(v.get<double>()))
    return std::isnan(v.get<double>()) ? "NaN" : (v.get<double>() < 0 ? "-Infinity" : "Infinity");
  // The library escapes the characters below U+0020; DEL and the C1 range alike.
  return text_escaped(v.dump());
}
}  // namespace

void json_get_field_names(const json_file& json, std::string_view key,
                          std::vector<std::string>& names) {
  // Stops on a missing key and on a value that is not an array, so the pointer found below can be
  // used without a null test.
  json_get_string_array(json, key, names);
  // The string getter renders other elements as their JSON text and skips empty strings,
  // which would name fields no one meant.
  const json_file* list = json_find(json, key);
  bool names_only = !names.empty();
  for (const json_file& e : *list)
    names_only = names_only && e.is_string() && !text_blank(e.get<std::string>());
  if (!names_only) json_stop_bad_value(json, key, *list, "a list of one or more field names");
  // Only the list's own names: a longer vector keeps elements beyond them.
  const auto listed = names.begin() + static_cast<std::ptrdiff_t>(list->size());
  // Names that differ just in trailing blanks count as the same name here.
  json_check_no_repeats(json, key, std::vector<std::string>(names.begin(), listed),
                        "a list of one or more field names");
}

namespace {
// The first item of `items` that an earlier one equals, or null.
template <class T, class Same>
const T* first_repeat(const std::vector<T>& items, Same same) {
  // Compares each item with all earlier ones, so `same` needs no ordering and the items stay in
  // place. It returns the later item of the first pair met: {3, 5, 7, 5, 3} gives the second 5,
  // not the 3. The pointer leads into `items` and lives no longer than that vector.
  for (std::size_t i = 1; i < items.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (same(items[j], items[i])) return &items[i];
  return nullptr;
}

[[noreturn]] void stop_repeat(const json_file& json, std::string_view key,
                              std::string_view item, std::string_view what) {
  // A caller may check items whose key is not in the document; an empty value then stands in for
  // the list.
  const json_file* list = json_find(json, key);
  json_stop_bad_value(json, key, list != nullptr ? *list : json_file(),
                      std::string(what) + ", each listed once (" + std::string(item) +
                          " is listed twice)");
}
}  // namespace

void json_check_no_repeats(const json_file& json, std::string_view key,
                           const std::vector<std::string>& items, std::string_view what) {
  // Registry names are used without trailing blanks in this code, so "u" and "u " would mean one
  // field. Leading blanks still make a difference.
  const auto same = [](const std::string& a, const std::string& b) {
    return trim_trailing(a) == trim_trailing(b);
  };
  if (const std::string* r = first_repeat(items, same))
    stop_repeat(json, key, trim_trailing(*r), what);
}

void json_check_no_repeats(const json_file& json, std::string_view key,
                           const std::vector<int32_t>& items, std::string_view what) {
  if (const int32_t* r = first_repeat(items, std::equal_to<int32_t>()))
    stop_repeat(json, key, std::to_string(*r), what);
}

void json_stop_bad_value(const json_file& json, std::string_view key, const json_file& value,
                         std::string_view rule, std::string_view shown) {
  vork_error(json_bad_value_text(json, key, value, rule, shown));
}

std::string json_bad_value_text(const json_file& json, std::string_view key,
                                const json_file& value, std::string_view rule,
                                std::string_view shown) {
  // What the document holds at the key takes precedence over `value`, which is shown by itself
  // only when the key is absent. When the document holds a string and `value` is something else,
  // the string named a constant and both appear. A key dt holding "dt0", with the constant at
  // -0.5, gives: Parameter dt is "dt0" (= -0.5), but must be positive.
  const json_file* node = json_find(json, key);
  std::string text = node != nullptr ? value_text(*node) : value_text(value);
  if (node != nullptr && node->is_string() && !value.is_string())
    text += " (= " + value_text(value) + ")";
  std::string msg = "Parameter ";
  // `shown` replaces the tracked path by a prefix of the caller's choice and is joined to the key
  // as it stands, so it must bring its own dot: "case.fluid." and "rho" give "case.fluid.rho".
  msg += shown.empty() ? json_key_path(json, key) : std::string(shown) + std::string(key);
  msg += " is " + text + ", but must be ";
  msg += rule;
  return msg;
}

void json_check_positive(const json_file& json, std::string_view key, double value,
                         std::string_view lead) {
  // Written as a test for what passes, so that NaN, which compares false with everything, stops
  // like zero and the negative numbers.
  if (value > 0.0) return;
  vork_error(std::string(lead) + json_bad_value_text(json, key, value, "positive"));
}

void json_check_three(const json_file& json, std::string_view key,
                      const std::vector<double>& values, std::string_view words,
                      std::string_view rule) {
  if (values.size() == 3) return;
  // Rebuilt as JSON for the message, where it shows if the key is absent or names a constant.
  json_file read = json_file::array();
  for (const double x : values) read.push_back(x);
  // Words that end in a full stop are followed by the refusal, others lead into it.
  const bool stop = !words.empty() && words.back() == '.';
  vork_error(std::string(words) + (stop ? " " : ": ") +
             json_bad_value_text(json, key, read, rule));
}

void json_check_registry_fields(const json_file& json, std::string_view key,
                                const std::vector<std::string>& names) {
  // Every element of `names` is tested, and the first one without a field ends the run.
  for (const std::string& n : names) {
    const std::string_view name = trim_trailing(n);
    if (vork_registry.field_exists(name)) continue;
    const json_file* node = json_find(json, key);
    const bool list = node != nullptr && node->is_array();
    // Must come before vork_error, which does not return.
    vork_registry.print_contents();
    vork_error("Field " + std::string(name) + " could not be found in the registry. " +
               json_bad_value_text(json, key, node != nullptr ? *node : json_file(n),
                                   list ? "names of fields in the registry"
                                        : "the name of a field in the registry"));
  }
}

void json_check_registry_field(const json_file& json, std::string_view key,
                               std::string_view name) {
  json_check_registry_fields(json, key, {std::string(name)});
}

void json_check_object(const json_file& json, std::string_view key) {
  // A missing key passes, since the object is optional here; a null does not, because it is
  // present and is no object.
  const json_file* node = json_find(json, key);
  if (node != nullptr && !node->is_object()) json_stop_bad_value(json, key, *node, "an object");
}

// Returns null for a missing key, so the caller can tell "not given" from an empty list. On any
// other return each entry is an object. The pointer leads into `json` and must not outlive it or a
// change to the list.
const json_file* json_find_object_list(const json_file& json, std::string_view key,
                                       std::string_view what, std::string_view one) {
  const json_file* list = json_find(json, key);
  if (list == nullptr) return nullptr;
  if (!list->is_array())
    json_stop_bad_value(json, key, *list, "a list of " + std::string(what));
  json_check_object_entries(json, key, one);
  return list;
}

void json_check_object_entries(const json_file& json, std::string_view key,
                               std::string_view one) {
  const json_file* list = json_find(json, key);
  // A missing key or a value of another kind is no error at this point; json_find_object_list
  // refuses the latter before it calls here.
  if (list == nullptr || !list->is_array()) return;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json_file& e = (*list)[i];
    if (!e.is_object())
      vork_error("Parameter " + json_key_path(json, key) + "[" + std::to_string(i) + "] is " +
                 value_text(e) + ", but must be an object: " + std::string(one));
  }
}

json_entry_context_t::json_entry_context_t(const json_file& entry) {
  // With an empty name, json_key_path gives the entry's own path, or nothing when the entry is not
  // tracked. In that case no context is set, as there is no place in the case file to name.
  std::string path = json_key_path(entry, "");
  if (path.empty()) return;
  // Joining a path with an empty name can leave a dot at its end.
  if (path.back() == '.') path.pop_back();
  // Looked at, not read: a "type" no reader takes is still reported as unread.
  if (const auto type = entry.find("type"); type != entry.end() && type->is_string())
    path += ", of type " + type->dump();
  // The text reads like: case.simulation_components[1], of type "probes".
  where_.emplace(path);
}

namespace {
// What a zone list that gives zone `z` twice must be instead.
std::string zone_once_rule(int32_t z) {
  return "each zone once: zone " + std::to_string(z) + " is listed twice";
}
}  // namespace

void json_check_zones_once(const json_file& json, std::string_view key,
                           const std::vector<int32_t>& zones) {
  const int32_t* r = first_repeat(zones, std::equal_to<int32_t>());
  if (r == nullptr) return;
  // The list as read is needed for a setting that names a constant: the message then shows the
  // name and the zones it stands for, say (= [1,2,1]), with zone 1 listed twice.
  json_file shown = json_file::array();
  for (const int32_t z : zones) shown.push_back(z);
  json_stop_bad_value(json, key, shown, zone_once_rule(*r));
}

// Returns a sentence with a blank in front, ready to be appended to the caller's own message, or
// nothing for an entry that is not tracked and so has no path to name.
std::string json_zone_again_text(const json_file& list, const json_file& entry, int32_t i,
                                 int32_t earlier, int32_t z) {
  if (json_key_path(entry, "").empty()) return {};
  const json_file* zones = json_find(entry, "zone_indices");
  const std::string zone = "zone " + std::to_string(z);
  std::string must = zone_once_rule(z);
  // When both finds lie in the same entry, the rule is about a repeat within its list. Otherwise
  // the message also names the earlier condition.
  if (earlier != i) {
    json_file first;
    // The extracted copy shares the read record of its source, so json_key_path still gives the
    // place of the earlier entry in the case file.
    json_extract_item_from_array(list, earlier, first);
    must = "zones no other condition has: " + zone + " is given in " +
           json_key_path(first, "zone_indices") + " already";
  }
  return std::string(" ").append(json_bad_value_text(
      entry, "zone_indices", zones != nullptr ? *zones : json_file(), must));
}

namespace {
// The stop of json_add_owned_field for a name `owner` always makes, after `head`.
[[noreturn]] void stop_name_always_made(std::string_view name, std::string_view owner,
                                        std::string_view head) {
  const std::string n(trim_trailing(name));
  // The refusal stored with the field when a setting chose its name. If there is one, that setting
  // is what the user can change, so it is quoted; an empty text means that no setting is known to
  // blame.
  const std::string chosen = vork_registry.field_refusal(n);
  if (chosen.empty())
    vork_error(std::string(head) + ": " + std::string(owner) + " cannot have a field of that name");
  vork_error(std::string(head) + ". " + chosen + ": \"" + n + "\" is always a field of " +
             std::string(owner));
}
}  // namespace

void json_add_owned_field(const json_file& json, std::string_view key, std::string_view name,
                          dofmap_t& dof, std::string_view owner, std::string_view rule) {
  const std::string_view n = trim_trailing(name);
  // An empty key means that no setting chose the name.
  const json_file* node = key.empty() ? nullptr : json_find(json, key);
  // The length is checked on the field's name, which may be longer than the setting it was built
  // from. The setting's text goes along so that the message can tell how much room the additions
  // leave.
  if (node != nullptr && node->is_string() && n.size() > REGISTRY_NAME_LEN)
    json_check_registry_name(json, key, node->get<std::string>(),
                             std::vector<std::string>{std::string(n)});
  // A name a setting chose: its refusal goes with the field, for a part that comes later and
  // always makes a field of that name.
  const std::string refusal = node != nullptr ? json_bad_value_text(json, key, *node, rule) : "";
  // Gives the name of the owner already holding the field, or an empty string once the field is
  // added.
  const std::string other = vork_registry.add_owned_field(dof, n, owner, refusal);
  if (other.empty()) return;
  const std::string head = "Field " + std::string(n) + " is already registered by " + other;
  // A setting chosen for this field is refused first. Without one, the name is fixed here, and the
  // blame goes to the setting that chose it for the earlier field, if any.
  if (node != nullptr) vork_error(head + ". " + refusal);
  stop_name_always_made(n, owner, head);
}

void json_add_new_field(std::string_view name, dofmap_t& dof, std::string_view owner) {
  const std::string_view n = trim_trailing(name);
  // Empty both for a name not registered and for a field that nobody owns; field_exists tells the
  // two apart below.
  const std::string other = vork_registry.field_owner(n);
  if (!other.empty() && other != owner)
    stop_name_always_made(n, owner, "Field " + std::string(n) + " is already registered by " + other);
  if (other.empty() && vork_registry.field_exists(n)) {
    // A reader registered it ahead of its maker (a field_writer listing "sub/u" before the
    // subsampler): the field becomes the maker's, on the maker's points. Readers hold the
    // field itself, which stays where it is.
    vork_registry.add_owned_field(dof, n, owner);
    field_t& f = vork_registry.get_field_by_name(n);
    // Compares addresses: a field already on this very dofmap is left alone, any other is set up
    // again on the maker's.
    if (f.dof() != &dof) f.init_external_dof(dof, n);
    return;
  }
  // Reached for a new name and also for one that `owner` itself holds already.
  vork_registry.add_field(dof, n, false, owner);
}

void json_check_own_fields(const json_file& json, std::initializer_list<json_own_field> fields) {
  // An initializer_list has no index operator, so its elements are reached through the pointer to
  // the first.
  const json_own_field* all = fields.begin();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const json_own_field& f = all[i];
    const std::string_view name = trim_trailing(f.name);
    // A field without a key is one the part always makes, so there is nothing to look up and its
    // own name is shown instead.
    const json_file* given = f.key.empty() ? nullptr : json_find(json, f.key);
    const json_file shown = given != nullptr ? *given : json_file(std::string(f.name));
    // A blank name would reach the registry and the writers as a field of no name.
    if (text_blank(name)) json_stop_bad_value(json, f.key, shown, "a field name, not blank");
    // Looks at earlier fields only, so of two equal names the later one is refused. Listing the
    // fields that are always made ahead of the chosen ones therefore lets the refusal name a
    // setting.
    for (std::size_t j = 0; j < i; ++j) {
      const json_own_field& e = all[j];
      if (trim_trailing(e.name) != name) continue;
      std::string rule = "a name no other field of its part has: ";
      if (e.key.empty()) rule += "the part always makes a field ";
      rule.append("\"").append(name).append("\"");
      if (!e.key.empty()) rule += " is given in " + json_key_path(json, e.key) + " already";
      json_stop_bad_value(json, f.key, shown, rule);
    }
  }
}

// Finds how long a name may be when the part also registers fields built from it. For "u" with
// made names "u_mean" and "u_rms" the additions are 5 and 4 characters, so `longest` is
// "<name>_mean" and `limit` is REGISTRY_NAME_LEN - 5.
registry_name_room_t registry_name_room(std::string_view name, std::span<const std::string> made) {
  const std::string_view n = trim_trailing(name);
  registry_name_room_t room{REGISTRY_NAME_LEN, "<name>"};
  std::size_t most = 0;
  for (const std::string& m : made) {
    // Where the name stands in it: in front, at the end, or anywhere.
    std::size_t at = std::string::npos;
    // The front is tried before the end and the end before the middle, so "s" in "s_stress" is
    // shown as "<name>_stress". An empty name is never searched for, as it would match everywhere.
    if (!n.empty() && m.size() >= n.size()) {
      if (m.compare(0, n.size(), n) == 0)
        at = 0;
      else if (m.compare(m.size() - n.size(), n.size(), n) == 0)
        at = m.size() - n.size();
      else
        at = m.find(n);
    }
    // What the part adds to the name: all of a made name that does not hold it.
    const std::size_t added = at == std::string::npos ? m.size() : m.size() - n.size();
    // Of equally long additions the first is kept.
    if (added < most || (added == most && most > 0)) continue;
    most = added;
    room.longest = at == std::string::npos
                       ? m
                       : m.substr(0, at) + "<name>" + m.substr(at + n.size());
  }
  // The sizes are unsigned, so the subtraction would wrap round to a huge limit when the additions
  // alone fill the registry name. Zero then means that no name fits.
  room.limit = most >= REGISTRY_NAME_LEN ? 0 : REGISTRY_NAME_LEN - most;
  return room;
}

void json_check_registry_name(const json_file& json, std::string_view key, std::string_view name,
                              std::span<const std::string> made, std::string_view what) {
  const std::string_view n = trim_trailing(name);
  const registry_name_room_t room = registry_name_room(n, made);
  // Testing the bare name is enough, because the limit already has the longest addition taken off.
  if (n.size() <= room.limit) return;
  const std::string holds =
      std::string(what) + ", which holds " + std::to_string(REGISTRY_NAME_LEN);
  // An unchanged "<name>" means that the name itself is too long, without any addition; otherwise
  // the message names the made field that overflows.
  const std::string why =
      room.longest == "<name>" ? "it is " + holds : "its field " + room.longest + " is " + holds;
  const json_file* given = json_find(json, key);
  json_stop_bad_value(json, key, given != nullptr ? *given : json_file(std::string(name)),
                      "a name of at most " + std::to_string(room.limit) + " characters: " + why);
}

void json_check_registry_names(const json_file& json, std::string_view key,
                               std::span<const std::string> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Trailing blanks do not count towards the length. The index in the message counts from 0,
    // like the list elements in key paths.
    const std::size_t size = trim_trailing(names[i]).size();
    if (size <= REGISTRY_NAME_LEN) continue;
    const json_file* list = json_find(json, key);
    json_stop_bad_value(json, key, list != nullptr ? *list : json_file(names[i]),
                        "names of at most " + std::to_string(REGISTRY_NAME_LEN) +
                            " characters, which a registry name holds (entry " +
                            std::to_string(i) + " has " + std::to_string(size) + ")");
  }
}

}  // namespace vork
