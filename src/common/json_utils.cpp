#include "common/json_utils.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "common/format.hpp"
#include "common/json_domains.hpp"
#include "common/name_text.hpp"
#include "common/utils_error.hpp"

namespace vork {

bool json_no_defaults = false;

void json_read_record::note(std::string_view name) {
  for (entry& e : entries) {
    if (e.name == name) {
      e.read = true;
      return;
    }
  }
  entries.push_back({std::string(name), false, true});
}

namespace {

// Calls `f(name)` for every dot-separated name of `key`, in order; stops early when f returns
// false. Returns false when stopped early.
template <class F>
bool for_each_name(std::string_view key, F&& f) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    const std::string_view name =
        key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!f(name, dot == std::string_view::npos)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

[[noreturn]] void stop(std::string_view key, std::string_view what) {
  std::string msg = "Parameter ";
  msg += key;
  msg += what;
  vork_error(msg);
}

// How near a key of the file that nothing read, `given`, is to a name looked up in the same
// object that the object lacks (defined with the unread-key report): the smaller the nearer,
// not_near when it is no likely slip for it.
constexpr std::size_t not_near = std::numeric_limits<std::size_t>::max();
std::size_t key_nearness(std::string_view given, std::string_view looked_up);

// The record of the tracked object `node`, or null.
const json_read_record* record_of(const json_file& node) {
  if (!node.is_object()) return nullptr;
  return node.get_ref<const json_file::object_t&>().reads.get();
}

std::string joined(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

// For a key missing from a tracked document: its path and, when the object it is missing from
// holds an unread key close to the missing name or to another name looked up there in vain
// (an alternative to it: "Re" for "mu"), that key and the name (": case.time.end_time is
// missing; case.time.end_tme is not read: did you mean end_time?"; ": case.fluid.mu is
// missing; case.fluid.Reynolds is not read: did you mean Re?"). Empty when nothing adds to
// the key.
std::string missing_detail(const json_file& json, std::string_view key) {
  if (record_of(json) == nullptr) return {};
  // json_find has stopped already where a value on the path is not an object.
  const json_file* cur = &json;
  std::string_view missing;
  for_each_name(key, [&](std::string_view name, bool) {
    if (!cur->is_object()) return false;
    auto it = cur->find(std::string(name));
    if (it == cur->end()) {
      missing = name;
      return false;
    }
    cur = &*it;
    return true;
  });
  const std::string path = json_key_path(json, trim_trailing(key));
  std::string near, meant;
  if (const json_read_record* r = record_of(*cur); r != nullptr && !missing.empty()) {
    std::size_t best = not_near;
    // The missing name first: it keeps a tie.
    std::vector<std::string_view> sought{missing};
    for (const auto& e : r->entries)
      if (!e.in_file && e.read && e.name != missing) sought.push_back(e.name);
    for (const std::string_view name : sought) {
      for (const auto& e : r->entries) {
        if (!e.in_file || e.read) continue;
        const std::size_t d = key_nearness(e.name, name);
        if (d < best) {
          best = d;
          near = joined(r->path, e.name);
          meant = name;
        }
      }
    }
  }
  if (near.empty() && path == trim_trailing(key)) return {};
  std::string out = ": " + path + " is missing";
  if (!near.empty()) out += "; " + near + " is not read: did you mean " + meant + "?";
  return out;
}

[[noreturn]] void stop_missing(const json_file& json, std::string_view key) {
  vork_error("Parameter " + std::string(key) + " missing from the case file" +
             missing_detail(json, key));
}

// The value as the file holds it, cut after 60 characters.
std::string shown_value(const json_file& n) {
  std::string v = text_escaped(n.dump());
  if (v.size() > 60) v = v.substr(0, 57) + "...";
  return v;
}

// Stops for `value`, which the first `holder_length` characters of `key` name and which is not
// the object the rest of the key is read from.
[[noreturn]] void stop_not_object(const json_file& json, std::string_view key,
                                  std::size_t holder_length, const json_file& value) {
  vork_error("Parameter " + json_key_path(json, key.substr(0, holder_length)) + " is " +
             shown_value(value) + ", but must be an object: " + json_key_path(json, key) +
             " is read from it");
}

bool outside_int32(const json_file& n) {
  if (n.is_number_unsigned())
    return n.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  if (!n.is_number_integer()) return false;
  const int64_t v = n.get<int64_t>();
  return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max();
}

// Readers of one node into a value: false when the node's kind (or range) does not fit. They
// test the kind first; get<>() alone would convert between kinds.
bool read(const json_file& n, std::string& v) {
  if (!n.is_string()) return false;
  v = n.get_ref<const std::string&>();
  return true;
}
bool read(const json_file& n, bool& v) {
  if (!n.is_boolean()) return false;
  v = n.get<bool>();
  return true;
}
bool read(const json_file& n, int32_t& v) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  if (n.is_number_unsigned()) {
    const uint64_t u = n.get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  if (n.is_number_integer()) {
    const int64_t s = n.get<int64_t>();
    if (s < lo || s > hi) return false;
    v = static_cast<int32_t>(s);
    return true;
  }
  return false;
}
bool read(const json_file& n, double& v) {
  if (!n.is_number_float()) return false;
  v = n.get<double>();
  return true;
}
bool read(const json_file& n, float& v) {
  if (!n.is_number_float()) return false;
  v = static_cast<float>(n.get<double>());
  return true;
}

// Adds `value` at the dotted `key`, creating the missing objects on the path (an empty
// document becomes an object). A node on the path that exists but is not an object is never
// overwritten: that stops before anything is written.
void add(json_file& json, std::string_view key, json_file value) {
  const json_file* cur = &json;
  std::size_t at = 0;  // the length of the path walked so far
  for_each_name(key, [&](std::string_view name, bool last) {
    if (at == 0 ? !cur->is_null() && !cur->is_object() : !cur->is_object()) {
      // A value where the key needs an object on its way: name that value, and what is read.
      if (at == 0) stop(key, " cannot be added to the case file");
      stop_not_object(json, key, at - 1, *cur);
    }
    at += name.size() + 1;
    if (last || cur->is_null()) return false;
    auto it = cur->find(std::string(name));
    if (it == cur->end()) return false;
    cur = &*it;
    return true;
  });
  json_file* node = &json;
  for_each_name(key, [&](std::string_view name, bool last) {
    json_file& child = (*node)[std::string(name)];
    if (last) child = std::move(value);
    node = &child;
    return true;
  });
}

// The value read at `key` checked against the key's domain (json_domains).
void check_domain(const json_file& json, std::string_view key, const std::string& v) {
  json_check_domain(json, key, std::string_view(v));
}
void check_domain(const json_file&, std::string_view, bool) {}
void check_domain(const json_file& json, std::string_view key, int32_t v) {
  json_check_domain(json, key, static_cast<double>(v));
}
void check_domain(const json_file& json, std::string_view key, double v) {
  json_check_domain(json, key, v);
}
void check_domain(const json_file& json, std::string_view key, float v) {
  json_check_domain(json, key, static_cast<double>(v));
}

template <class T>
void get_required(const json_file& json, std::string_view key, T& value, std::string_view what) {
  const json_file* n = json_find(json, key);
  if (n == nullptr) stop_missing(json, key);
  if (!read(*n, value)) json_stop_kind(json, key, what);
  check_domain(json, key, value);
}

template <class T, class D>
void get_or_default(json_file& json, std::string_view key, T& value, const D& default_value,
                    std::string_view what) {
  const json_file* n = json_find(json, key);
  if (n != nullptr) {
    if (!read(*n, value)) json_stop_kind(json, key, what);
    check_domain(json, key, value);
    return;
  }
  json_check_required(json, key);
  if (json_no_defaults) stop_missing(json, key);
  T v(default_value);
  add(json, key, json_file(v));
  value = std::move(v);
}

// The node at `key` as an array, or a stop with the missing-key or not-an-array message.
const json_file& find_array(const json_file& json, std::string_view key,
                            std::string_view not_array) {
  const json_file* n = json_find(json, key);
  if (n == nullptr) stop_missing(json, key);
  if (!n->is_array()) json_stop_kind(json, key, not_array);
  return *n;
}

template <class T>
void get_array(const json_file& json, std::string_view key, std::vector<T>& value,
               const int32_t* expected_size, std::string_view not_array,
               std::string_view bad_element) {
  const json_file& a = find_array(json, key, not_array);
  if (expected_size != nullptr) {
    // A key of a case document by its path, with what it holds.
    if (record_of(json) != nullptr && static_cast<int64_t>(a.size()) != *expected_size)
      vork_error(strf("Parameter '%s' has incorrect size: got %lld, but expected %lld: it holds ",
                      json_key_path(json, key).c_str(), static_cast<long long>(a.size()),
                      static_cast<long long>(*expected_size)) +
                 shown_value(a));
    json_check_array_size(key, static_cast<int64_t>(a.size()), *expected_size);
  }
  std::vector<T> out(a.size());
  std::size_t i = 0;
  for (const auto& e : a) {
    T v{};
    if (!read(e, v)) stop(key, bad_element);
    out[i++] = v;
  }
  if constexpr (!std::is_same_v<T, bool>) {
    const std::vector<double> numbers(out.begin(), out.end());
    json_check_domain_array(json, key, numbers);
  }
  value = std::move(out);
}

void get_string_array(const json_file& json, std::string_view key,
                      std::vector<std::string>& value, const std::string_view* filler) {
  const json_file& a = find_array(json, key, " is not an array");
  if (value.size() < a.size()) {
    value.clear();
    value.resize(a.size());
  }
  std::vector<std::string> given;
  given.reserve(a.size());
  for (const auto& e : a) given.push_back(e.is_string() ? e.get<std::string>() : std::string());
  json_check_text_array(json, key, given);
  std::size_t i = 0;
  for (const auto& e : a) {
    std::string s = e.is_string() ? e.get<std::string>() : e.dump();
    if (!s.empty()) {
      value[i] = std::move(s);
    } else if (filler != nullptr) {
      value[i] = std::string(*filler);
    }
    ++i;
  }
}

void extract_item(const json_file& node, std::string_view what, int32_t i, json_file& output) {
  const bool has_children = node.is_array() || node.is_object();
  if (!has_children || i < 0 || static_cast<std::size_t>(i) >= node.size()) {
    vork_error(std::string(what) + ": Item " + std::to_string(i + 1) + " does not exist");
  }
  auto it = node.begin();
  std::advance(it, i);
  output = *it;
}

}  // namespace

const json_file* json_find(const json_file& json, std::string_view key) {
  const json_file* cur = &json;
  std::size_t at = 0;  // the length of the path walked so far
  const bool found = for_each_name(key, [&](std::string_view name, bool) {
    // A value where the path needs an object (null included) is never taken as absent:
    // the keys read from it would silently take their defaults.
    if (at > 0 && !cur->is_object()) stop_not_object(json, key, at - 1, *cur);
    at += name.size() + 1;
    if (!cur->is_object()) return false;
    const auto& reads = cur->get_ref<const json_file::object_t&>().reads;
    if (reads) reads->note(name);
    auto it = cur->find(std::string(name));
    if (it == cur->end()) return false;
    cur = &*it;
    return true;
  });
  return found ? cur : nullptr;
}

json_kind json_kind_of(const json_file* node) {
  if (node == nullptr) return json_kind::absent;
  if (node->is_null()) return json_kind::null;
  if (node->is_object()) return json_kind::object;
  if (node->is_array()) return json_kind::array;
  if (node->is_boolean()) return json_kind::logical;
  if (node->is_number_integer()) return json_kind::integer;
  if (node->is_number_float()) return json_kind::real;
  return json_kind::string;
}

void json_get_string(const json_file& json, std::string_view key, std::string& value) {
  get_required(json, key, value, " is not a string");
}
void json_get_logical(const json_file& json, std::string_view key, bool& value) {
  get_required(json, key, value, " is not a logical");
}
void json_get_integer(const json_file& json, std::string_view key, int32_t& value) {
  get_required(json, key, value, " is not an integer");
}
void json_get_double(const json_file& json, std::string_view key, double& value) {
  get_required(json, key, value, " is not a real");
}
void json_get_real(const json_file& json, std::string_view key, float& value) {
  get_required(json, key, value, " is not a real");
}

void json_get_or_default_string(json_file& json, std::string_view key, std::string& value,
                                std::string_view default_value) {
  get_or_default(json, key, value, default_value, " present, but is not a string");
}
void json_get_or_default_logical(json_file& json, std::string_view key, bool& value,
                                 bool default_value) {
  get_or_default(json, key, value, default_value, " present, but is not a logical");
}
void json_get_or_default_integer(json_file& json, std::string_view key, int32_t& value,
                                 int32_t default_value) {
  get_or_default(json, key, value, default_value, " present, but is not an integer");
}
void json_get_or_default_double(json_file& json, std::string_view key, double& value,
                                double default_value) {
  get_or_default(json, key, value, default_value, " present, but is not a real");
}
void json_get_or_default_real(json_file& json, std::string_view key, float& value,
                              float default_value) {
  // The document holds 8-byte reals; the 4-byte default is written as it reads back.
  get_or_default(json, key, value, default_value, " present, but is not a real");
}

void json_get_subdict(const json_file& json, std::string_view key, json_file& output) {
  const json_file* n = json_find(json, key);
  if (n == nullptr) stop_missing(json, trim_trailing(key));
  // Null matches no kind: it is not taken for an absent or an empty object.
  if (n->is_null())
    vork_error("Parameter " + json_key_path(json, trim_trailing(key)) +
               " is null, but must be an object");
  output = *n;
}

void json_get_subdict_or_empty(const json_file& json, std::string_view key, json_file& output) {
  const json_file* n = json_find(json, key);
  if (n == nullptr) {
    output = json_file();
  } else {
    // Its keys are read with defaults, which a value in its place cannot take.
    if (!n->is_object())
      vork_error("Parameter " + json_key_path(json, key) + " is " + shown_value(*n) +
                 ", but must be an object");
    output = *n;
  }
}

void json_extract_item_from_name(const json_file& json, std::string_view key, int32_t i,
                                 json_file& output) {
  output = json_file();
  const json_file* n = json_find(json, key);
  if (n == nullptr) stop_missing(json, key);
  extract_item(*n, std::string("json_extract_item_from_name: ") + std::string(key), i, output);
}

void json_extract_item_from_array(const json_file& array, int32_t i, json_file& output) {
  extract_item(array, "json_extract_item_from_array", i, output);
}

void json_get_logical_array(const json_file& json, std::string_view key,
                            std::vector<bool>& value) {
  get_array(json, key, value, nullptr, " is not a array", " is not a logical array");
}
void json_get_logical_array(const json_file& json, std::string_view key,
                            std::vector<bool>& value, int32_t expected_size) {
  get_array(json, key, value, &expected_size, " is not a array", " is not a logical array");
}

void json_get_integer_array(const json_file& json, std::string_view key,
                            std::vector<int32_t>& value) {
  get_array(json, key, value, nullptr, " is not an array", " is not an integer array");
}
void json_get_integer_array(const json_file& json, std::string_view key,
                            std::vector<int32_t>& value, int32_t expected_size) {
  get_array(json, key, value, &expected_size, " is not an array", " is not an integer array");
}
void json_get_double_array(const json_file& json, std::string_view key,
                           std::vector<double>& value) {
  get_array(json, key, value, nullptr, " is not an array", " is not a real array");
}
void json_get_double_array(const json_file& json, std::string_view key,
                           std::vector<double>& value, int32_t expected_size) {
  get_array(json, key, value, &expected_size, " is not an array", " is not a real array");
}
void json_get_real_array(const json_file& json, std::string_view key, std::vector<float>& value) {
  get_array(json, key, value, nullptr, " is not an array", " is not a real array");
}
void json_get_real_array(const json_file& json, std::string_view key, std::vector<float>& value,
                         int32_t expected_size) {
  get_array(json, key, value, &expected_size, " is not an array", " is not a real array");
}

void json_get_string_array(const json_file& json, std::string_view key,
                           std::vector<std::string>& value) {
  get_string_array(json, key, value, nullptr);
}
void json_get_string_array(const json_file& json, std::string_view key,
                           std::vector<std::string>& value, std::string_view filler) {
  get_string_array(json, key, value, &filler);
}

void json_check_array_size(std::string_view key, int64_t n, int64_t m) {
  if (n == m) return;
  vork_error(strf("Parameter '%.*s' has incorrect size: got %lld, but expected %lld",
                  static_cast<int>(trim_trailing(key).size()), trim_trailing(key).data(),
                  static_cast<long long>(n), static_cast<long long>(m)));
}

namespace {

void track(json_file& node, const std::string& path) {
  if (node.is_object()) {
    auto& obj = node.get_ref<json_file::object_t&>();
    obj.reads = std::make_shared<json_read_record>();
    obj.reads->path = path;
    obj.reads->entries.reserve(obj.size());
    for (auto& [k, v] : obj) {
      obj.reads->entries.push_back({k, true, false});
      track(v, joined(path, k));
    }
  } else if (node.is_array()) {
    std::size_t i = 0;
    for (auto& v : node) track(v, path + "[" + std::to_string(i++) + "]");
  }
}

// Edit distance with transpositions (optimal string alignment), letter case ignored.
std::size_t key_distance(std::string_view a, std::string_view b) {
  const auto low = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::size_t> d((n + 1) * (m + 1));
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * (m + 1) + j]; };
  for (std::size_t i = 0; i <= n; ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= m; ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = low(a[i - 1]) == low(b[j - 1]) ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      if (i > 1 && j > 1 && low(a[i - 1]) == low(b[j - 2]) && low(a[i - 2]) == low(b[j - 1]))
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
    }
  }
  return at(n, m);
}

// Edits allowed from a key of the file to a near name: none for one character (letter case
// only), one for two ("cs" for "c_s", "lo" for "log"), then one per six characters, plus one.
std::size_t allowed_edits(std::string_view given) {
  return given.size() < 2 ? 0 : given.size() < 3 ? 1 : 1 + given.size() / 6;
}

// Whether the looked-up name, of two or three characters, is the leading letters of the
// longer key of the file, letter case ignored: an abbreviation written out ("Reynolds" for
// "Re", "Prandtl" for "Pr").
bool abbreviation_of(std::string_view given, std::string_view looked_up) {
  return looked_up.size() >= 2 && looked_up.size() <= 3 && given.size() > looked_up.size() &&
         key_distance(given.substr(0, looked_up.size()), looked_up) == 0;
}

// Whether the shorter name, less a plural "s", is the longer one's leading words ("zone" and
// "zones" lead "zone_indices"), letter case ignored; stems under 3 characters never are.
bool leading_words(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (a.size() > 3 && (a.back() == 's' || a.back() == 'S')) a.remove_suffix(1);
  if (a.size() < 3 || b.size() <= a.size() || b[a.size()] != '_') return false;
  return key_distance(a, b.substr(0, a.size())) == 0;
}

// The edit distance when it is within allowed_edits; then, after every such one, a name that
// is the other's leading words, or that the key of the file writes out.
std::size_t key_nearness(std::string_view given, std::string_view looked_up) {
  const std::size_t d = key_distance(given, looked_up);
  if (d <= allowed_edits(given)) return d;
  return leading_words(given, looked_up) || abbreviation_of(given, looked_up) ? not_near - 1
                                                                              : not_near;
}

// The name looked up in `record` (and absent from the object) nearest to `key`, or empty.
std::string closest_lookup(const json_read_record& record, std::string_view key) {
  std::string best;
  std::size_t best_d = not_near;
  for (const auto& e : record.entries) {
    if (e.in_file || !e.read) continue;
    const std::size_t dist = key_nearness(key, e.name);
    if (dist < best_d) {
      best_d = dist;
      best = e.name;
    }
  }
  return best;
}

void collect_unread(const json_file& node, const std::string& path,
                    const std::vector<std::string>& exempt, std::vector<json_unread_key>& out) {
  if (std::find(exempt.begin(), exempt.end(), path) != exempt.end()) return;
  if (node.is_object()) {
    const auto& obj = node.get_ref<const json_file::object_t&>();
    for (const auto& kv : obj) {
      // Named, not a structured binding: the lambda below captures it.
      const std::string& k = kv.first;
      const auto& v = kv.second;
      const std::string child = path.empty() ? k : path + "." + k;
      if (obj.reads) {
        const auto& es = obj.reads->entries;
        auto e = std::find_if(es.begin(), es.end(), [&](const auto& x) { return x.name == k; });
        if (e != es.end() && e->in_file && !e->read) {
          if (std::find(exempt.begin(), exempt.end(), child) != exempt.end()) continue;
          const std::string near = e->unused ? std::string() : closest_lookup(*obj.reads, k);
          out.push_back({child, near.empty() ? std::string()
                                             : (path.empty() ? near : path + "." + near)});
          continue;
        }
      }
      collect_unread(v, child, exempt, out);
    }
  } else if (node.is_array()) {
    std::size_t i = 0;
    for (const auto& v : node)
      collect_unread(v, path + "[" + std::to_string(i++) + "]", exempt, out);
  }
}

}  // namespace

void json_track_reads(json_file& json) { track(json, ""); }

std::string json_key_path(const json_file& json, std::string_view key) {
  const json_read_record* r = record_of(json);
  return r == nullptr ? std::string(key) : joined(r->path, key);
}

void json_stop_kind(const json_file& json, std::string_view key, std::string_view what) {
  std::string msg = "Parameter " + std::string(key) + std::string(what);
  const json_file* n = json_find(json, key);
  const bool range = n != nullptr && outside_int32(*n);
  if (n != nullptr && (range || record_of(json) != nullptr)) {
    const std::string path = json_key_path(json, key);
    const bool sentence = !msg.empty() && msg.back() == '.';
    std::string subject = path != key ? path : (sentence ? "It" : "it");
    msg += sentence ? " " : ": ";
    msg += subject + " holds " + shown_value(*n);
    if (range) msg += ", outside the integer range -2147483648 to 2147483647";
    if (sentence) msg += ".";
  }
  vork_error(msg);
}

bool json_given(const json_file& json, std::string_view key) {
  if (!json.is_object()) return false;
  const json_read_record* r = record_of(json);
  if (r == nullptr) return false;  // no case file: defaults and given values look alike
  for (const json_read_record::entry& e : r->entries)
    if (e.name == key) return e.in_file;
  return false;
}

void json_note_ignored(const json_file& json, std::string_view key) {
  const json_file* n = json_find(json, key);
  if (n == nullptr) return;
  // Every object below counts as wholly read.
  const auto mark = [](const json_file& node, const auto& self) -> void {
    if (node.is_object()) {
      const auto& obj = node.get_ref<const json_file::object_t&>();
      for (const auto& [k, v] : obj) {
        if (obj.reads) obj.reads->note(k);
        self(v, self);
      }
    } else if (node.is_array()) {
      for (const auto& v : node) self(v, self);
    }
  };
  mark(*n, mark);
}

void json_note_unused(const json_file& json, std::string_view key) {
  // A dotted key lies in the object its path before the last dot names.
  const std::size_t dot = key.rfind('.');
  const json_file* owner =
      dot == std::string_view::npos ? &json : json_find(json, key.substr(0, dot));
  if (owner == nullptr || !owner->is_object()) return;
  json_read_record* r = owner->get_ref<const json_file::object_t&>().reads.get();
  if (r == nullptr) return;
  const std::string_view name = dot == std::string_view::npos ? key : key.substr(dot + 1);
  // A default the getter added stays a name looked up: it still serves "did you mean".
  for (json_read_record::entry& e : r->entries)
    if (e.name == name && e.in_file) {
      e.read = false;
      e.unused = true;  // spelt right: no other name is offered for it
    }
}

std::vector<json_unread_key> json_unread_keys(const json_file& json,
                                              const std::vector<std::string>& exempt) {
  std::vector<json_unread_key> out;
  collect_unread(json, "", exempt, out);
  return out;
}

}  // namespace vork
