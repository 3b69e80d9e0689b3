#pragma once
// The streaming channel that hands arrays of field values to an outside program. It needs the
// ADIOS2 library, which this build does not have: every operation writes two warnings and does
// nothing else.
#include <cstdint>
#include <optional>
#include <vector>

namespace vork {

class coef_t;
class mesh_t;
class space_t;

class data_streamer_t {
 public:
  data_streamer_t() = default;
  data_streamer_t(const data_streamer_t&) = delete;
  data_streamer_t& operator=(const data_streamer_t&) = delete;
  ~data_streamer_t() = default;

  /// The two warnings.
  void free();
  /// init_msh_xh with the coefficients' mesh and space.
  void init_coef(const coef_t& coef, std::optional<bool> if_asynch = std::nullopt);
  /// The two warnings.
  void stream(const double* values, int32_t n);
  /// The two warnings.
  void recieve(double* values, int32_t n);
  /// The two warnings.
  void init_params(int32_t nelv, int32_t lx, int32_t ly, int32_t lz, int32_t glb_nelv,
                   int32_t offset_el, int32_t gdim, std::optional<bool> if_asynch = std::nullopt);
  /// init_params with the mesh's element counts, offset and dimension and the space's lx,
  /// ly, lz.
  void init_msh_xh(const mesh_t& msh, const space_t& Xh,
                   std::optional<bool> if_asynch = std::nullopt);

  int64_t channel = 0;           // the transport's handle; unused in this build
  std::vector<int32_t> lglel;    // global element ids for the transport; unused in this build
};

}  // namespace vork
