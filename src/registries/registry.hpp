#pragma once
// A table of named fields, vectors, matrices and integer and real scalars, each created and
// owned by the registry in one of its entries and handed out by name as a reference. Names
// may also be reached through aliases. References stay valid until free(), also across
// growth. Slots count from 0; listings show them from 1.
//
// vork_registry holds the shared objects of a run; vork_const_registry the named constants
// of a case.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registries/registry_entry.hpp"

namespace vork {

class registry_t {
 public:
  registry_t() = default;
  registry_t(const registry_t&) = delete;
  registry_t& operator=(const registry_t&) = delete;
  ~registry_t() { free(); }

  /// free(), then `size` empty slots (25 by default, none when negative); growth by
  /// `expansion_size` slots when given (otherwise 5).
  void init(std::optional<int32_t> size = std::nullopt,
            std::optional<int32_t> expansion_size = std::nullopt);
  /// Releases every object and alias; expansion size 5. Harmless when never initialised.
  void free();

  // Additions: a name already used by the kind (or an alias) stops with "<Kind> with name
  // <name> is already registered", or with ignore_existing leaves everything as it was.
  void add_field(dofmap_t& dof, std::string_view name, bool ignore_existing = false);
  /// add_field for `owner`, the part of the case that makes the field and writes it: a new
  /// field records its owner, whom later makers of a field of that name are told of.
  /// `refusal`, when given, is how the owner's setting that chose the name is refused (see
  /// add_owned_field).
  void add_field(dofmap_t& dof, std::string_view name, bool ignore_existing,
                 std::string_view owner, std::string_view refusal = {});
  /// The field `name` for `owner`: created when absent; taken as it is when it has no owner (a
  /// reader registered it ahead of its maker) or is `owner`'s already. A field of that name
  /// made for another owner is left as it is and that owner is returned; "" otherwise.
  /// `refusal` is kept with the owner of a name a setting of the case chose ("Parameter <path>
  /// is <value>, but must be <rule>"), so that a part made later that always makes a field of
  /// that name can name the setting to change.
  std::string add_owned_field(dofmap_t& dof, std::string_view name, std::string_view owner,
                              std::string_view refusal = {});
  /// Who the field `name` was made for; "" when no owner was given.
  std::string field_owner(std::string_view name) const;
  /// The refusal kept with the owner of the field `name`; "" for a name no setting chose.
  std::string field_refusal(std::string_view name) const;
  void add_vector(int32_t n, std::string_view name, bool ignore_existing = false);
  void add_matrix(int32_t nrows, int32_t ncols, std::string_view name,
                  bool ignore_existing = false);
  void add_integer_scalar(int32_t value, std::string_view name, bool ignore_existing = false);
  void add_real_scalar(double value, std::string_view name, bool ignore_existing = false);
  /// `alias` stands for `target` (an entry of any kind or another alias).
  void add_alias(std::string_view alias, std::string_view target);

  // Lookups (aliases resolved): a missing name logs the listing, then stops with
  // "<Kind> <name> could not be found in the registry".
  field_t& get_field_by_name(std::string_view name) const;
  vector_t& get_vector_by_name(std::string_view name) const;
  matrix_t& get_matrix_by_name(std::string_view name) const;
  double& get_real_scalar_by_name(std::string_view name) const;
  int32_t& get_integer_scalar_by_name(std::string_view name) const;

  // Existence: an entry of the kind with that name, or any alias of that name.
  bool field_exists(std::string_view name) const { return exists("field", name); }
  bool vector_exists(std::string_view name) const { return exists("vector", name); }
  bool matrix_exists(std::string_view name) const { return exists("matrix", name); }
  bool real_scalar_exists(std::string_view name) const { return exists("real_scalar", name); }
  bool integer_scalar_exists(std::string_view name) const { return exists("integer_scalar", name); }
  /// An entry of any kind with that name, or an alias.
  bool entry_exists(std::string_view name) const { return exists(nullptr, name); }

  int32_t n_entries() const { return n_entries_; }
  int32_t n_aliases() const { return static_cast<int32_t>(aliases_.size()); }
  int32_t get_size() const { return static_cast<int32_t>(entries_.size()); }
  int32_t get_expansion_size() const { return expansion_size_; }
  int32_t n_fields() const { return count("field"); }
  int32_t n_vectors() const { return count("vector"); }
  int32_t n_matrices() const { return count("matrix"); }
  int32_t n_real_scalars() const { return count("real_scalar"); }
  int32_t n_integer_scalars() const { return count("integer_scalar"); }

  /// Logs the section "Registry Contents" with the entries of one kind, or of all five.
  /// Another kind stops with "registry::print_contents: Unsupported type <kind>".
  void print_contents(std::optional<std::string_view> kind = std::nullopt) const;

 private:
  std::vector<registry_entry_t> entries_;
  std::map<std::string, std::string, std::less<>> aliases_;  // alias -> target
  std::map<std::string, std::string, std::less<>> owners_;   // field name -> its owner
  std::map<std::string, std::string, std::less<>> refusals_; // field name -> its chooser's refusal
  int32_t n_entries_ = 0;
  int32_t expansion_size_ = 5;

  bool exists(const char* kind, std::string_view name) const;
  int32_t count(const char* kind) const;
  /// The entry of `kind` named `name`, aliases resolved; the listing and the stop when none.
  const registry_entry_t& find(const char* kind, const char* what, std::string_view name) const;
  /// The next free slot, growing the table when every slot is used.
  registry_entry_t& next_slot();
  bool refuse(bool found, const char* what, std::string_view name, bool ignore_existing) const;
};

extern registry_t vork_registry;
extern registry_t vork_const_registry;

}  // namespace vork
