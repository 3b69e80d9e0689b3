/*
 * Turns a type name into a source term and, through the factory, into one set up from its
 * case-file entry. The allocator trims the name, tries the built-in names and then the registered
 * user types, and leaves a default term in the caller's slot; the factory follows with init. User
 * types have to be registered before an entry that names them is read.
 */
#include "source_terms/source_term_fctry.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/utils_error.hpp"
#include "source_terms/boussinesq_source_term.hpp"
#include "source_terms/brinkman_source_term.hpp"
#include "source_terms/centrifugal_source_term.hpp"
#include "source_terms/const_source_term.hpp"
#include "source_terms/coriolis_source_term.hpp"
#include "source_terms/field_source_term.hpp"
#include "source_terms/gradient_jump_penalty.hpp"
#include "source_terms/hpfrt_source_term.hpp"
#include "source_terms/sponge_source_term.hpp"
#include "source_terms/translation_source_term.hpp"

namespace vork {

namespace {

struct source_term_allocator_entry {
  std::string type_name;  // at most 20 characters, no trailing blanks
  source_term_allocate_t allocator;
};

// The list is a local static, constructed on the first call, so a registration made during the
// static initialisation of another source file still finds it ready.
std::vector<source_term_allocator_entry>& source_term_registry() {
  static std::vector<source_term_allocator_entry> registry;
  return registry;
}

// Call only with a name that is_builtin accepts, since any name not matched above the last line
// yields a Brinkman term. A new built-in type therefore needs both an entry in source_known_types
// and a line here.
std::unique_ptr<source_term_t> make_builtin(std::string_view name) {
  if (name == "constant") return std::make_unique<const_source_term_t>();
  if (name == "boussinesq") return std::make_unique<boussinesq_source_term_t>();
  if (name == "coriolis") return std::make_unique<coriolis_source_term_t>();
  if (name == "centrifugal") return std::make_unique<centrifugal_source_term_t>();
  if (name == "field") return std::make_unique<field_source_term_t>();
  if (name == "translation") return std::make_unique<translation_source_term_t>();
  if (name == "gradient_jump_penalty") return std::make_unique<gradient_jump_penalty_t>();
  if (name == "hpfrt") return std::make_unique<hpfrt_source_term_t>();
  if (name == "sponge") return std::make_unique<sponge_source_term_t>();
  return std::make_unique<brinkman_source_term_t>();  // the last built-in name
}

bool is_builtin(std::string_view name) {
  return std::find(source_known_types.begin(), source_known_types.end(), name) !=
         source_known_types.end();
}

}  // namespace

void register_source_term(std::string_view type_name, source_term_allocate_t allocator) {
  const std::string_view name = trim_trailing(type_name);
  // Refusing built-in names keeps a user type from being registered where it could never be
  // reached, because the allocator looks at the built-in names first.
  if (is_builtin(name)) vork_type_registration_error("source term", name, true);
  for (const auto& entry : source_term_registry()) {
    if (entry.type_name == name) vork_type_registration_error("source term", name, false);
  }
  // Names are kept and looked up with at most this many characters: a longer one could never
  // be found again, and two sharing their first characters would clash unseen.
  if (name.size() > SOURCE_TERM_TYPE_LEN) {
    vork_error("Source term type name " + std::string(name) + " is longer than " +
               std::to_string(SOURCE_TERM_TYPE_LEN) + " characters");
  }
  // The name is stored trimmed and as an owned string: "mine" and "mine  " count as one type, and
  // the caller's text need not outlive the call.
  source_term_registry().push_back({std::string(name), std::move(allocator)});
}

int32_t source_term_registry_size() {
  return static_cast<int32_t>(source_term_registry().size());
}

void source_term_allocator(std::unique_ptr<source_term_t>& object, std::string_view type_name,
                           std::string_view key) {
  // The old term goes before the name is looked up, so the slot is already empty when an unknown
  // name stops the run, and a user allocator receives it empty.
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (is_builtin(name)) {
    object = make_builtin(name);
    return;
  }
  for (const auto& entry : source_term_registry()) {
    if (entry.type_name == name) {
      entry.allocator(object);
      // An empty slot would be dereferenced by the caller's init.
      if (!object) {
        vork_error("Source term allocator of type " + std::string(name) + " created no term");
      }
      return;
    }
  }
  // Reached only when neither the built-in names nor the registered ones match. The names are
  // copied into strings because the list is held as string views.
  const std::vector<std::string> known(source_known_types.begin(), source_known_types.end());
  vork_type_error("source term", name, known, key);
}

void source_term_factory(std::unique_ptr<source_term_t>& object, json_file& json,
                         const field_list_t& rhs_fields, coef_t& coef,
                         std::string_view variable_name) {
  std::string type_name;
  json_get_string(json, "type", type_name);
  source_term_allocator(object, type_name, json_key_path(json, "type"));
  // No null test is needed here: the allocator either leaves a term in the slot or stops.
  object->init(json, rhs_fields, coef, variable_name);
}

}  // namespace vork
