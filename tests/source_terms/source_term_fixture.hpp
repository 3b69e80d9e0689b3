#pragma once
// A box with its geometric factors, fresh registries (the scratch pool on the box's dofmap),
// three right-hand-side fields and a handler for any number of them, for the source-term
// tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/time_state.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/fld_file_data.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "source_terms/source_term_fctry.hpp"
#include "source_terms/source_term_handler.hpp"
#include "source_terms/user_source_term.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"

namespace vork::test {

/// A handler bound to any list of forcing fields; "user" entries call the user's hook.
class list_handler_t final : public source_term_handler_t {
 public:
  void init(const field_list_t& rhs, coef_t& c, user_t& u, std::string_view name) {
    init_base(rhs, c, u, name);
  }
};

struct source_box {
  coef_chain ch;
  coef_t coef;
  field_t f[3];
  field_list_t rhs1, rhs3;  // (f[0]) and (f[0], f[1], f[2])
  int32_t n = 0;

  explicit source_box(int32_t lx = 3, int32_t nx = 2, int32_t ny = 2, int32_t nz = 2,
                      bool deformed = false) {
    box_options opt;
    opt.deformed = deformed;
    box_mesh(ch.msh, nx, ny, nz, opt);
    ch.build(lx);
    coef.init_all(ch.gs);
    n = ch.dof.size();
    vork_registry.init();
    vork_const_registry.init();
    vork_scratch_registry.init(std::nullopt, std::nullopt, &ch.dof);
    rhs3.init(3);
    for (int i = 0; i < 3; ++i) {
      f[i].init_external_dof(ch.dof);
      rhs3.assign_to_field(i, f[i]);
    }
    rhs1.init(1);
    rhs1.assign_to_field(0, f[0]);
  }
  ~source_box() {
    vork_scratch_registry.free();
    vork_const_registry.free();
    vork_registry.free();
  }

  /// Registers "u", "v", "w" with the values of (u, v, w)(x, y, z) at every point.
  void velocity(const std::function<double(double, double, double)>& u,
                const std::function<double(double, double, double)>& v,
                const std::function<double(double, double, double)>& w) {
    const std::function<double(double, double, double)>* fn[3] = {&u, &v, &w};
    const char* names[3] = {"u", "v", "w"};
    for (int c = 0; c < 3; ++c) {
      vork_registry.add_field(ch.dof, names[c], true);
      fill(vork_registry.get_field_by_name(names[c]), *fn[c]);
    }
  }
  void fill(field_t& g, const std::function<double(double, double, double)>& fn) const {
    for (int32_t i = 0; i < n; ++i) g.x()[i] = fn(ch.dof.x[i], ch.dof.y[i], ch.dof.z[i]);
  }
  void set_rhs(double v) {
    for (auto& g : f) g = v;
  }
};

/// The mesh part of an fld sample of the box: sizes, element ids and coordinates.
inline void fld_mesh_of(const source_box& b, fld_file_data_t& d) {
  const int32_t n = b.n;
  d.gdim = 3;
  d.glb_nelv = b.ch.msh.glb_nelv;
  d.nelv = b.ch.msh.nelv;
  d.offset_el = b.ch.msh.offset_el;
  d.lx = d.ly = d.lz = b.ch.Xh.lx;
  for (int32_t e = 0; e < b.ch.msh.nelv; ++e) d.idx.push_back(b.ch.msh.elements[e].e->id());
  for (vector_t* v : {&d.x, &d.y, &d.z}) v->init(n);
  for (int32_t i = 0; i < n; ++i) {
    d.x.x()[i] = b.ch.dof.x[i];
    d.y.x()[i] = b.ch.dof.y[i];
    d.z.x()[i] = b.ch.dof.z[i];
  }
}

/// A time state at time t.
inline time_state_t at_time(double t) {
  time_state_t ts;
  ts.t = t;
  return ts;
}

/// A case-file entry for a term on 1 or 3 fields, and the message its set-up stops with.
struct setup_error_case {
  const char* entry;
  int nfields;
  const char* message;
};

/// Each entry through source_term_factory on a fresh box holding the real constant "t0".
inline void expect_setup_errors(const std::vector<setup_error_case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    source_box b;
    vork_const_registry.add_real_scalar(1.0, "t0");
    std::unique_ptr<source_term_t> slot;
    json_file entry = json_file::parse(c.entry);
    EXPECT_FATAL(source_term_factory(slot, entry, c.nfields == 1 ? b.rhs1 : b.rhs3, b.coef, "s"),
                 c.message);
  }
}

}  // namespace vork::test
