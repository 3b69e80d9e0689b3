#pragma once
// The stop of a "user" choice of the case file that no hook of user code serves.
#include <string_view>

#include "common/json_utils.hpp"

namespace vork {

/// Stops the set-up at a "user" choice, at `key` of `json`, that no hook of user code serves
/// (`hook` empty or `dummy`, its stand-in, which would stop at its first call), with the
/// stand-in's words, the key and the way on: "Dummy user defined initial condition set:
/// Parameter case.fluid.initial_condition.type is "user", but must be a built-in type
/// ("uniform", ...) when no user code gives an initial condition hook". `what` names the hook,
/// `types` lists the built-in ones (none: no list). Returns when user code gave the hook.
template <class F>
void user_hook_needed(F hook, F dummy, const json_file& json, std::string_view key,
                      std::string_view what, std::string_view types = "");
/// The stop of user_hook_needed.
[[noreturn]] void user_hook_missing(const json_file& json, std::string_view key,
                                    std::string_view what, std::string_view types);

template <class F>
void user_hook_needed(F hook, F dummy, const json_file& json, std::string_view key,
                      std::string_view what, std::string_view types) {
  if (hook == nullptr || hook == dummy) user_hook_missing(json, key, what, types);
}

}  // namespace vork
