/*
 * Every operation funnels into no_streaming, which warns and moves no data. init_coef calls
 * init_msh_xh, which calls init_params, so a set-up through any of the three warns once.
 */
#include "simulation_components/data_streamer.hpp"

#include "common/utils_error.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

void no_streaming() {
  vork_warning("Is not being built with ADIOS2 support.");
  vork_warning("Not able to use stream/compression functionality");
}

}  // namespace

void data_streamer_t::free() { no_streaming(); }

void data_streamer_t::init_coef(const coef_t& coef, std::optional<bool> if_asynch) {
  // Both links of coef are dereferenced, so its mesh and space must be set.
  init_msh_xh(*coef.msh, *coef.Xh, if_asynch);
}

void data_streamer_t::stream(const double*, int32_t) { no_streaming(); }

// The buffer is not touched: the caller finds in it what was there before.
void data_streamer_t::recieve(double*, int32_t) { no_streaming(); }

void data_streamer_t::init_params(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  std::optional<bool>) {
  no_streaming();
}

void data_streamer_t::init_msh_xh(const mesh_t& msh, const space_t& Xh,
                                  std::optional<bool> if_asynch) {
  init_params(msh.nelv, Xh.lx, Xh.ly, Xh.lz, msh.glb_nelv, msh.offset_el, msh.gdim, if_asynch);
}

}  // namespace vork
