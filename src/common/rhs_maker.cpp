/*
 * Binds each abstract right-hand-side maker to its CPU implementation, so callers hold only the
 * base type and this file alone names the concrete classes.
 */
#include "common/rhs_maker.hpp"

#include "fluid/bcknd/cpu/rhs_maker_cpu.hpp"

namespace vork {

namespace {
template <class Base, class Cpu>
void fill_slot(std::unique_ptr<Base>& object) {
  // The old maker is destroyed before the new one is built, so the two never coexist.
  object.reset();
  object = std::make_unique<Cpu>();
}
}  // namespace

void rhs_maker_sumab_fctry(std::unique_ptr<rhs_maker_sumab_t>& object) {
  fill_slot<rhs_maker_sumab_t, rhs_maker_sumab_cpu_t>(object);
}
void rhs_maker_ext_fctry(std::unique_ptr<rhs_maker_ext_t>& object) {
  fill_slot<rhs_maker_ext_t, rhs_maker_ext_cpu_t>(object);
}
void rhs_maker_bdf_fctry(std::unique_ptr<rhs_maker_bdf_t>& object) {
  fill_slot<rhs_maker_bdf_t, rhs_maker_bdf_cpu_t>(object);
}
void rhs_maker_oifs_fctry(std::unique_ptr<rhs_maker_oifs_t>& object) {
  fill_slot<rhs_maker_oifs_t, rhs_maker_oifs_cpu_t>(object);
}

}  // namespace vork
