#pragma once
// The uTofu exchange of gather-scatter (VORK_GS_COMM "UTOFU"), for the Tofu interconnect.
// This build has no uTofu: init stops, so selecting it ends the run before any exchange; a
// send or wait stops with the short text.
#include "gs/gs_comm_absent.hpp"

namespace vork {

inline constexpr const char* gs_utofu_init_text =
    "uTofu support not built; reconfigure with --with-utofu";
inline constexpr const char* gs_utofu_use_text = "uTofu support not built";

class gs_utofu_t final : public gs_comm_absent_t {
public:
  gs_utofu_t() : gs_comm_absent_t(gs_utofu_init_text, gs_utofu_use_text) {}
};

}  // namespace vork
