#pragma once
// The registry of user-registered types of a factory (source terms, scalar schemes, wall
// models, ...): appended to only, searched in registration order. Names are compared without
// trailing blanks, case-sensitively, and hold at most `max_len` characters: a longer one could
// never be found again, and two sharing their first characters would clash unseen.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/utils_error.hpp"

namespace vork {

template <class T>
class user_type_registry_t {
 public:
  /// Receives an empty holder and leaves a new, not yet initialised object of the user's type.
  using allocate_t = std::function<void(std::unique_ptr<T>&)>;

  /// `base`: the kind in the type errors ("wall model"); `title`: the same, capitalised, for
  /// this registry's own messages; `noun`: what an allocator creates ("model").
  user_type_registry_t(std::string_view base, std::string_view title, std::string_view noun,
                       std::size_t max_len = 20)
      : base_(base), title_(title), noun_(noun), max_len_(max_len) {}

  /// A built-in name or one registered before stops through vork_type_registration_error; a
  /// name longer than max_len stops with "<Title> type name <name> is longer than <max_len>
  /// characters".
  void add(std::string_view type_name, std::span<const std::string_view> builtin,
           allocate_t allocator) {
    const std::string_view name = trim_trailing(type_name);
    if (std::find(builtin.begin(), builtin.end(), name) != builtin.end())
      vork_type_registration_error(base_, name, true);
    for (const auto& entry : entries_)
      if (entry.type_name == name) vork_type_registration_error(base_, name, false);
    if (name.size() > max_len_) {
      vork_error(title_ + " type name " + std::string(name) + " is longer than " +
                 std::to_string(max_len_) + " characters");
    }
    entries_.push_back({std::string(name), std::move(allocator)});
  }

  /// Allocates `object` as the registered type `type_name`; false when none has that name.
  /// An allocator that leaves the holder empty stops with "<Title> allocator of type <name>
  /// created no <noun>".
  bool allocate(std::unique_ptr<T>& object, std::string_view type_name) const {
    const std::string_view name = trim_trailing(type_name);
    for (const auto& entry : entries_) {
      if (entry.type_name != name) continue;
      entry.allocator(object);
      if (!object) {
        vork_error(title_ + " allocator of type " + std::string(name) + " created no " + noun_);
      }
      return true;
    }
    return false;
  }

  int32_t size() const { return static_cast<int32_t>(entries_.size()); }

 private:
  struct entry_t {
    std::string type_name;  // at most max_len characters, no trailing blanks
    allocate_t allocator;
  };
  std::string base_, title_, noun_;
  std::size_t max_len_;
  std::vector<entry_t> entries_;
};

}  // namespace vork
