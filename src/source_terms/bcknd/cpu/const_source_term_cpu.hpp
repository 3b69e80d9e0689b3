#pragma once
// CPU kernel of the constant source term.
#include "field/field_list.hpp"

namespace vork {

/// Adds values[i] to every point of field i of the list, over the first field's size.
void const_source_term_compute_cpu(field_list_t& fields, const double* values);

}  // namespace vork
