/*
 * Empties the record, both on destruction and before a session read refills it.
 */
#include "io/format/rea.hpp"

namespace vork {

void rea_t::free() {
  msh.free();
  params = {};
}

}  // namespace vork
