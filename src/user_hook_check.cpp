/*
 * Words the stop for a "user" choice without a hook; the header's template makes the test and
 * calls in here only when it fails.
 */
#include "user_hook_check.hpp"

#include <string>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"

namespace vork {

void user_hook_missing(const json_file& json, std::string_view key, std::string_view what,
                       std::string_view types) {
  const std::string built_in = types.empty() ? "" : " (" + std::string(types) + ")";
  // "initial condition" takes "an", "source term" takes "a"; emptiness is tested first because
  // front() needs a character.
  const bool vowel =
      !what.empty() && std::string_view("aeiou").find(what.front()) != std::string_view::npos;
  vork_error("Dummy user defined " + std::string(what) + " set: " +
             json_bad_value_text(json, key, "user",
                                 "a built-in type" + built_in + " when no user code gives " +
                                     (vowel ? "an " : "a ") + std::string(what) + " hook"));
}

}  // namespace vork
