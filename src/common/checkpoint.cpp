/*
 * Keeps the register of what a checkpoint has to cover, as pointers and spans into storage owned
 * elsewhere. The add methods fill it during set-up, and whatever they registered must outlive its
 * use here or be dropped by free. Carried parts are linked both ways, part to record and record to
 * part, and both ends are kept in step whichever of the two goes first.
 */
#include "common/checkpoint.hpp"

#include <algorithm>

#include <mpi.h>

#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"

namespace vork {

bool chkp_t::previous_mesh_loaded() const {
  // A rank may hold no element of the previous mesh: decided together, so that every rank
  // takes the same branch before the collectives that follow.
  int loaded = previous_mesh.elements.empty() ? 0 : 1;
  // A logical or: one rank with elements is enough to make the answer true everywhere.
  MPI_Allreduce(MPI_IN_PLACE, &loaded, 1, MPI_INT, MPI_LOR, vork_comm);
  return loaded != 0;
}

void chkp_t::add_fluid(field_t& u_, field_t& v_, field_t& w_, field_t& p_) {
  // Both checks come before the first assignment, so a refused call leaves the record as it was.
  // Pressure may have a function space of its own; just its element count is compared.
  if (!(*v_.Xh() == *u_.Xh()) || !(*w_.Xh() == *u_.Xh()))
    vork_error("Different function spaces for each velocity component");
  if (u_.msh()->nelv != p_.msh()->nelv)
    vork_error("Velocity and pressure defined on different meshes");
  u = &u_;
  v = &v_;
  w = &w_;
  p = &p_;
}

void chkp_t::add_scalar(field_t& s_, field_series_t& slag_, field_t* abs1_, field_t* abs2_) {
  s = &s_;
  slag = &slag_;
  if (abs1_ != nullptr) abs1 = abs1_;
  if (abs2_ != nullptr) abs2 = abs2_;
}

void chkp_t::add_lag(field_series_t& ulag_, field_series_t& vlag_, field_series_t& wlag_) {
  ulag = &ulag_;
  vlag = &vlag_;
  wlag = &wlag_;
}

void chkp_t::add_ale(std::span<double> x, std::span<double> y, std::span<double> z, void* x_d,
                     void* y_d, void* z_d, std::span<double> blag, std::span<double> blaglag,
                     void* blag_d, void* blaglag_d, field_t& wx, field_t& wy, field_t& wz,
                     field_series_t& wx_lag, field_series_t& wy_lag, field_series_t& wz_lag,
                     std::span<double> pivot_pos, std::span<double> pivot_basis,
                     std::span<double> body_pos, std::span<double> body_basis) {
  ale_x = x;
  ale_y = y;
  ale_z = z;
  ale_x_d = x_d;
  ale_y_d = y_d;
  ale_z_d = z_d;
  ale_blag = blag;
  ale_blaglag = blaglag;
  ale_blag_d = blag_d;
  ale_blaglag_d = blaglag_d;
  ale_wx = &wx;
  ale_wy = &wy;
  ale_wz = &wz;
  ale_wx_lag = &wx_lag;
  ale_wy_lag = &wy_lag;
  ale_wz_lag = &wz_lag;
  ale_pivot_pos = pivot_pos;
  ale_pivot_basis = pivot_basis;
  ale_body_pos = body_pos;
  ale_body_basis = body_basis;
}

void chkp_carried_t::leave() {
  // Does nothing for a part in no record, so the destructor can call it unconditionally.
  if (record != nullptr) std::erase(record->carried, this);
  record = nullptr;
}

void chkp_t::carry(chkp_carried_t& part) {
  // Leaving first keeps a part in one list at most and listed once; carrying it again into the
  // same record moves it to the end.
  part.leave();
  part.record = this;
  carried.push_back(&part);
}

void chkp_t::free() {
  t = 0.0;
  tstep = nullptr;
  restored_tstep.reset();
  // The back pointers go before the list does. This also runs from the record's destructor, and a
  // part that outlives the record would otherwise reach into it when leaving.
  for (chkp_carried_t* part : carried) part->record = nullptr;
  carried.clear();
  u = v = w = p = nullptr;
  ulag = vlag = wlag = nullptr;
  tlag = dtlag = nullptr;
  abx1 = abx2 = aby1 = aby2 = abz1 = abz2 = nullptr;
  s = nullptr;
  slag = nullptr;
  abs1 = abs2 = nullptr;
  ale_wx = ale_wy = ale_wz = nullptr;
  ale_wx_lag = ale_wy_lag = ale_wz_lag = nullptr;
  ale_x = ale_y = ale_z = {};
  ale_x_d = ale_y_d = ale_z_d = nullptr;
  ale_pivot_pos = ale_pivot_basis = ale_blag = ale_blaglag = {};
  ale_blag_d = ale_blaglag_d = nullptr;
  ale_body_pos = ale_body_basis = {};
  scalar_lags.free();
  scalar_abx1 = {};
  scalar_abx2 = {};
  previous_mesh.free();
  previous_space.free();
}

void chkp_t::restore_time_state(time_state_t& time) const {
  // The time is taken even without lags. Each lag array is tested on its own and, when set, must
  // hold at least n_lags values.
  time.t = t;
  // A record without time lags has nothing more to give.
  if (dtlag != nullptr) std::copy_n(dtlag, time_state_t::n_lags, time.dtlag.begin());
  if (tlag != nullptr) std::copy_n(tlag, time_state_t::n_lags, time.tlag.begin());
}

}  // namespace vork
