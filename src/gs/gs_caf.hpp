#pragma once
// The coarray exchange of gather-scatter (VORK_GS_COMM "CAF"). This build has no coarray
// support: init stops, so selecting it ends the run before any exchange; a send or wait
// stops with the short text.
#include "gs/gs_comm_absent.hpp"

namespace vork {

inline constexpr const char* gs_caf_init_text =
    "Vork was not built with coarray support; rebuild with a coarray-capable compiler";
inline constexpr const char* gs_caf_use_text = "Vork was not built with coarray support";

class gs_caf_t final : public gs_comm_absent_t {
public:
  gs_caf_t() : gs_comm_absent_t(gs_caf_init_text, gs_caf_use_text) {}
};

}  // namespace vork
