#pragma once
// The checkpoint record: references to everything a restart needs, registered by the solvers
// during set-up. The record holds no copies: the checkpoint file writes what it points at and,
// on a restart, reads the stored values back into the same places. It owns only the previous
// mesh and function space of a restart from another mesh or order, the lists of a case with
// several scalars, and its time.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "field/field.hpp"
#include "field/field_series.hpp"
#include "mesh/mesh.hpp"
#include "sem/space.hpp"

namespace vork {

class time_state_t;
class chkp_t;

/// One part of a run's state that the checkpoint's layout has no place for (the running means of
/// a statistics component, the time-step controller's average), written with every checkpoint
/// into its companion file and read back on a restart. `reals` and `ints` are the same on every
/// rank; `fields` are distributed, stored in global element order. The owner registers it with
/// the checkpoint record (`chkp_t::carry`); it leaves the record when either goes.
class chkp_carried_t {
 public:
  chkp_carried_t() = default;
  chkp_carried_t(const chkp_carried_t&) = delete;
  chkp_carried_t& operator=(const chkp_carried_t&) = delete;
  ~chkp_carried_t() { leave(); }
  /// Out of its record's list, and emptied.
  void leave();

  std::string key;  // what the part is, unique in a case ("fluid_stats fluid_stats", ...)
  std::vector<double*> reals;
  std::vector<int32_t*> ints;
  std::vector<field_t*> fields;
  bool restored = false;  // the last restart found it in the companion file
  chkp_t* record = nullptr;
};

/// Default tolerance of the point search onto another mesh: 1000 * 2^-52.
inline constexpr double CHKP_MESH2MESH_TOL = 2.220446049250313e-13;

class chkp_t {
 public:
  chkp_t() = default;
  chkp_t(const chkp_t&) = delete;
  chkp_t& operator=(const chkp_t&) = delete;
  virtual ~chkp_t() { chkp_t::free(); }

  /// Registers velocity and pressure. Stops with "Different function spaces for each velocity
  /// component" when v or w has other point counts than u, and with "Velocity and pressure
  /// defined on different meshes" when p's mesh holds another local element count; nothing is
  /// stored then.
  virtual void add_fluid(field_t& u, field_t& v, field_t& w, field_t& p);
  /// Registers the one scalar with its lags; abs1 and abs2 only when given (an absent one
  /// keeps what was there).
  virtual void add_scalar(field_t& s, field_series_t& slag, field_t* abs1 = nullptr,
                          field_t* abs2 = nullptr);
  /// Registers the velocity lag series.
  virtual void add_lag(field_series_t& ulag, field_series_t& vlag, field_series_t& wlag);
  /// Registers the moving-mesh state: point coordinates, lagged mass matrices (with device
  /// addresses), mesh velocity with its lags and the per-body arrays. The arrays alias the
  /// owners' storage.
  virtual void add_ale(std::span<double> ale_x, std::span<double> ale_y, std::span<double> ale_z,
                       void* ale_x_d, void* ale_y_d, void* ale_z_d, std::span<double> ale_blag,
                       std::span<double> ale_blaglag, void* ale_blag_d, void* ale_blaglag_d,
                       field_t& ale_wx, field_t& ale_wy, field_t& ale_wz,
                       field_series_t& ale_wx_lag, field_series_t& ale_wy_lag,
                       field_series_t& ale_wz_lag, std::span<double> ale_pivot_pos,
                       std::span<double> ale_pivot_basis, std::span<double> ale_body_pos,
                       std::span<double> ale_body_basis);
  /// True when some rank holds a previous mesh: the checkpoint was written on another mesh
  /// and its values are interpolated onto the case's. Collective.
  bool previous_mesh_loaded() const;
  /// The time stored in, or read from, a checkpoint.
  virtual double restart_time() const { return t; }
  /// free() through the virtual slot.
  virtual void init() { free(); }
  /// t 0, every reference cleared, the scalar lists and the previous mesh and space released;
  /// mesh2mesh_tol keeps its value. The referenced objects are not touched.
  virtual void free();
  /// Device copies before a write and after a read; nothing on the CPU backend.
  virtual void sync_host() {}
  virtual void sync_device() {}
  /// The time state takes t and the ten stored times and step sizes (index 0 the newest).
  virtual void restore_time_state(time_state_t& time) const;
  /// Registers `part` (after leaving any record it was in) for the companion file.
  void carry(chkp_carried_t& part);

  field_t* u = nullptr;
  field_t* v = nullptr;
  field_t* w = nullptr;
  field_t* p = nullptr;
  field_series_t* ulag = nullptr;
  field_series_t* vlag = nullptr;
  field_series_t* wlag = nullptr;
  double* tlag = nullptr;   // 10 values: the time state's tlag
  double* dtlag = nullptr;  // 10 values: the time state's dtlag
  field_t* abx1 = nullptr;
  field_t* abx2 = nullptr;
  field_t* aby1 = nullptr;
  field_t* aby2 = nullptr;
  field_t* abz1 = nullptr;
  field_t* abz2 = nullptr;
  field_t* s = nullptr;
  field_series_t* slag = nullptr;
  field_t* abs1 = nullptr;
  field_t* abs2 = nullptr;
  field_series_list_t scalar_lags;  // several scalars: their lag series
  std::vector<field_t*> scalar_abx1;
  std::vector<field_t*> scalar_abx2;
  double t = 0.0;
  // The case's step count: with it set, every checkpoint written gets its companion file
  // (io/chkp_state), which holds the step count and every carried part.
  int32_t* tstep = nullptr;
  std::vector<chkp_carried_t*> carried;
  std::optional<int32_t> restored_tstep;  // the step count a restart read from the companion
  mesh_t previous_mesh;   // the checkpoint's mesh when it differs from the case's
  space_t previous_space; // the space of the checkpoint's values, rebuilt by every read
  double mesh2mesh_tol = CHKP_MESH2MESH_TOL;
  field_t* ale_wx = nullptr;
  field_t* ale_wy = nullptr;
  field_t* ale_wz = nullptr;
  field_series_t* ale_wx_lag = nullptr;
  field_series_t* ale_wy_lag = nullptr;
  field_series_t* ale_wz_lag = nullptr;
  std::span<double> ale_x;
  std::span<double> ale_y;
  std::span<double> ale_z;
  void* ale_x_d = nullptr;
  void* ale_y_d = nullptr;
  void* ale_z_d = nullptr;
  // The per-body arrays of the moving mesh, each written whole (nb bodies; c component,
  // l history level, t tracker of the body, all from 0): pivot positions [3*ib + c], pivot
  // velocity histories [(3*ib + c) + 3*nb*l], tracker positions [6*ib + 3*t + c], tracker
  // velocity histories [(6*ib + 3*t + c) + 6*nb*l].
  std::span<double> ale_pivot_pos;    // 3 nb
  std::span<double> ale_pivot_basis;  // 9 nb
  std::span<double> ale_blag;
  std::span<double> ale_blaglag;
  void* ale_blag_d = nullptr;
  void* ale_blaglag_d = nullptr;
  std::span<double> ale_body_pos;    // 6 nb
  std::span<double> ale_body_basis;  // 18 nb
};

}  // namespace vork
