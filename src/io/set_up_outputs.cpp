#include "io/set_up_outputs.hpp"

#include <algorithm>
#include <utility>

namespace vork {

set_up_outputs_t vork_set_up_outputs;

void set_up_outputs_t::hold() { holding_ = true; }

void set_up_outputs_t::write(const std::string& key, std::function<void()> write) {
  if (!holding_) {
    write();
    return;
  }
  for (held_t& h : held_) {
    if (h.key == key) {
      h.write = std::move(write);
      return;
    }
  }
  held_.push_back({key, std::move(write)});
}

void set_up_outputs_t::drop(const std::string& key) {
  std::erase_if(held_, [&key](const held_t& h) { return h.key == key; });
}

void set_up_outputs_t::release() {
  // Taken out first: a write may itself ask to write (it then writes at once).
  std::vector<held_t> writes = std::move(held_);
  clear();
  for (held_t& h : writes) h.write();
}

void set_up_outputs_t::name_file(const std::string& name, const std::string& key,
                                 bool in_output_directory) {
  if (!holding_) return;
  // A shared file named again by the same setting (two wall models' sampling heights) is one.
  for (const named_file_t& f : named_)
    if (f.name == name && f.key == key && f.in_output_directory == in_output_directory) return;
  named_.push_back({name, key, in_output_directory});
}

void set_up_outputs_t::clear() {
  held_.clear();
  named_.clear();
  holding_ = false;
}

}  // namespace vork
