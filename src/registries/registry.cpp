/*
 * Keeps named fields, vectors, matrices and scalars in one growing table whose first n_entries_
 * slots are in use. Adding an entry goes through refuse, which settles a name already taken, and
 * then next_slot, whose slot the caller fills at once. Lookups scan the used slots for kind and
 * name, and follow aliases, held in a separate map, until an entry is reached. Two further maps
 * hold a field's owner and refusal text under its name. Names are looked up with trailing blanks
 * removed, so padded names work too.
 */
#include "registries/registry.hpp"

#include <algorithm>
#include <array>

#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"

namespace vork {

registry_t vork_registry;
registry_t vork_const_registry;

namespace {
// These strings must match what the entries return from get_type and what the lookups below pass
// as kind. Their order is the order of the printed sections.
constexpr std::array<const char*, 5> kKinds = {"field", "vector", "matrix", "real_scalar",
                                               "integer_scalar"};
}  // namespace

void registry_t::init(std::optional<int32_t> size, std::optional<int32_t> expansion_size) {
  free();
  const int32_t n = size.value_or(25);
  // A negative size gives an empty table, which next_slot enlarges at the first registration.
  entries_.resize(static_cast<std::size_t>(std::max(n, 0)));
  // Set after free, which puts the expansion size back to 5.
  if (expansion_size.has_value()) expansion_size_ = *expansion_size;
}

void registry_t::free() {
  // Swapping with a temporary gives the memory back, which clear would not do.
  std::vector<registry_entry_t>().swap(entries_);
  aliases_.clear();
  owners_.clear();
  refusals_.clear();
  n_entries_ = 0;
  expansion_size_ = 5;
}

bool registry_t::exists(const char* kind, std::string_view name) const {
  const std::string_view key = trim_trailing(name);
  for (int32_t i = 0; i < n_entries_; ++i) {
    const registry_entry_t& e = entries_[i];
    // A null kind matches entries of every kind.
    if ((kind == nullptr || e.get_type() == kind) && e.get_name() == key) return true;
  }
  // An alias answers true whatever kind was asked for, since its target is not looked up here.
  return aliases_.find(key) != aliases_.end();
}

int32_t registry_t::count(const char* kind) const {
  int32_t c = 0;
  for (int32_t i = 0; i < n_entries_; ++i) c += entries_[i].get_type() == kind ? 1 : 0;
  return c;
}

// Hands out the next unused slot and counts it as used straight away, so the caller must
// initialise it before anything scans the table. With 25 slots all taken and an expansion of 5,
// the table grows to 30 and index 25 is returned. Growth moves the entries, so a reference to a
// slot must not be held across another registration.
registry_entry_t& registry_t::next_slot() {
  if (n_entries_ == get_size()) {
    // An expansion size below 1 still gives one slot. Entries move; their objects do not.
    const std::size_t grow = static_cast<std::size_t>(std::max(expansion_size_, 1));
    entries_.reserve(entries_.size() + grow);
    entries_.resize(entries_.size() + grow);
  }
  return entries_[n_entries_++];
}

// Returns false when the name is free and the caller may register. Returns true when it is taken
// and ignore_existing is set; the caller then leaves the existing entry as it is, even if the new
// arguments differ. A taken name without that flag is an error.
bool registry_t::refuse(bool found, const char* what, std::string_view name,
                        bool ignore_existing) const {
  if (!found) return false;
  if (!ignore_existing)
    vork_error(std::string(what) + " with name " + std::string(name) + " is already registered");
  return true;
}

void registry_t::add_field(dofmap_t& dof, std::string_view name, bool ignore_existing) {
  if (refuse(field_exists(name), "Field", name, ignore_existing)) return;
  next_slot().init_register_field(dof, name);
  vork_log.message("Field " + std::string(trim_trailing(name)) + " added to the registry",
                   LOG_LEVEL_DEBUG);
}

void registry_t::add_field(dofmap_t& dof, std::string_view name, bool ignore_existing,
                           std::string_view owner, std::string_view refusal) {
  // Must be read before the call below, after which the field exists either way. Only a field
  // created here gets the given owner; one that was already present keeps its records.
  const bool existed = field_exists(name);
  add_field(dof, name, ignore_existing);
  if (existed || owner.empty()) return;
  const std::string key(trim_trailing(name));
  owners_[key] = std::string(owner);
  if (!refusal.empty()) refusals_[key] = std::string(refusal);
}

// Registers a field for an owner, or checks the claim on an existing one; an empty result means
// the claim holds, otherwise the result names the present holder. If "a" adds a field, a later
// call by "b" returns "a" and changes nothing, while another call by "a" returns empty.
std::string registry_t::add_owned_field(dofmap_t& dof, std::string_view name,
                                        std::string_view owner, std::string_view refusal) {
  if (!field_exists(name)) {
    add_field(dof, name, false, owner, refusal);
    return {};
  }
  const std::string key(trim_trailing(name));
  // For a field without an owner this inserts an empty string, which the branch below replaces, so
  // the first to claim such a field gets it.
  std::string& held = owners_[key];
  if (held.empty() || held == owner) {
    held = std::string(owner);
    // The first refusal text stays; a later one from the same owner does not replace it.
    if (!refusal.empty() && !refusals_.contains(key)) refusals_[key] = std::string(refusal);
    return {};
  }
  return held;
}

std::string registry_t::field_refusal(std::string_view name) const {
  const auto it = refusals_.find(trim_trailing(name));
  return it == refusals_.end() ? std::string() : it->second;
}

std::string registry_t::field_owner(std::string_view name) const {
  const auto it = owners_.find(trim_trailing(name));
  return it == owners_.end() ? std::string() : it->second;
}

void registry_t::add_vector(int32_t n, std::string_view name, bool ignore_existing) {
  if (refuse(vector_exists(name), "Vector", name, ignore_existing)) return;
  next_slot().init_register_vector(n, name);
  vork_log.message("Vector " + std::string(trim_trailing(name)) + " added to the registry",
                   LOG_LEVEL_DEBUG);
}

void registry_t::add_matrix(int32_t nrows, int32_t ncols, std::string_view name,
                            bool ignore_existing) {
  if (refuse(matrix_exists(name), "Matrix", name, ignore_existing)) return;
  next_slot().init_register_matrix(nrows, ncols, name);
  vork_log.message("Matrix " + std::string(trim_trailing(name)) + " added to the registry",
                   LOG_LEVEL_DEBUG);
}

void registry_t::add_integer_scalar(int32_t value, std::string_view name, bool ignore_existing) {
  if (refuse(integer_scalar_exists(name), "Scalar", name, ignore_existing)) return;
  next_slot().init_register_integer_scalar(value, name);
}

void registry_t::add_real_scalar(double value, std::string_view name, bool ignore_existing) {
  if (refuse(real_scalar_exists(name), "Scalar", name, ignore_existing)) return;
  next_slot().init_register_real_scalar(value, name);
}

// Requires an unused alias name and a target that is already present. Together these checks keep
// alias chains finite, which the loop in find relies on.
void registry_t::add_alias(std::string_view alias, std::string_view target) {
  if (entry_exists(alias)) {
    vork_error("Cannot create alias. Entry " + std::string(alias) +
               " already exists in the registry");
  }
  if (!entry_exists(target)) {
    vork_error("Cannot create alias. Entry " + std::string(target) +
               " could not be found in the registry");
  }
  aliases_.emplace(std::string(trim_trailing(alias)), std::string(trim_trailing(target)));
}

// Looks for an entry of this kind under the name and, failing that, replaces the name by its alias
// target and scans again. With "w" an alias of "v" and "v" an alias of the field "u", asking for
// "w" takes three scans. An entry of another kind does not match.
const registry_entry_t& registry_t::find(const char* kind, const char* what,
                                         std::string_view name) const {
  std::string_view key = trim_trailing(name);
  for (;;) {
    for (int32_t i = 0; i < n_entries_; ++i) {
      const registry_entry_t& e = entries_[i];
      if (e.get_type() == kind && e.get_name() == key) return e;
    }
    const auto a = aliases_.find(key);
    if (a == aliases_.end()) break;
    // The view points into the alias map, which stays unchanged during the lookup. After a
    // followed alias, the error below therefore names the last target tried, not the name first
    // asked for.
    name = a->second;  // aliases form no cycles: each names an entry that existed before it
    key = name;
  }
  // The contents go to the log before the error, so that the names present can be compared with
  // the one sought.
  print_contents();
  vork_error(std::string(what) + " " + std::string(name) + " could not be found in the registry");
}

field_t& registry_t::get_field_by_name(std::string_view name) const {
  return find("field", "Field", name).get_field();
}
vector_t& registry_t::get_vector_by_name(std::string_view name) const {
  return find("vector", "Vector", name).get_vector();
}
matrix_t& registry_t::get_matrix_by_name(std::string_view name) const {
  return find("matrix", "Matrix", name).get_matrix();
}
double& registry_t::get_real_scalar_by_name(std::string_view name) const {
  return find("real_scalar", "Scalar", name).get_real_scalar();
}
int32_t& registry_t::get_integer_scalar_by_name(std::string_view name) const {
  return find("integer_scalar", "Integer scalar", name).get_integer_scalar();
}

void registry_t::print_contents(std::optional<std::string_view> kind) const {
  std::string_view only;
  if (kind.has_value()) {
    only = trim_trailing(*kind);
    if (std::find(kKinds.begin(), kKinds.end(), only) == kKinds.end()) {
      // An unknown kind is reported before the log section is opened.
      vork_error("registry::print_contents: Unsupported type " + std::string(only));
    }
  }
  vork_log.section("Registry Contents");
  for (const char* k : kKinds) {
    if (kind.has_value() && only != k) continue;
    vork_log.message("  " + std::string(k) + " entries:");
    bool any = false;
    for (int32_t i = 0; i < n_entries_; ++i) {
      if (entries_[i].get_type() != k) continue;
      any = true;
      // The number is the position in the whole table, not within the kind: with a field, a vector
      // and a field registered in that order, the fields are listed as 1 and 3.
      std::string line = "    [" + fmt_int(i + 1, 4) + "] " + entries_[i].get_name();
      if (line.size() > static_cast<std::size_t>(LOG_LINE_LENGTH)) line.resize(LOG_LINE_LENGTH);
      vork_log.message(trim_trailing(line));
    }
    if (!any) vork_log.message("    <none>");
  }
  vork_log.end_section();
}

}  // namespace vork
