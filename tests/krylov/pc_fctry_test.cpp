// The preconditioner factory and release: names to types, the type error, what a second
// build and a release do to the object held.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/device/pc_jacobi_device.hpp"
#include "krylov/bcknd/sx/pc_jacobi_sx.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/pc_hsmg.hpp"
#include "krylov/precon_fctry.hpp"
#include "multigrid/phmg.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// A Jacobi preconditioner that records, at each release through its dynamic type, how many
// diagonal entries it still held.
class recording_jacobi_t final : public jacobi_t {
 public:
  explicit recording_jacobi_t(std::vector<size_t>& log) : log_(log) {}
  // The qualified call runs only the base release, so destruction adds no entry to the log; only
  // calls to free() through the dynamic type do.
  ~recording_jacobi_t() override { jacobi_t::free(); }
  void free() override {
    // The size has to be read before the base release, which empties d.
    log_.push_back(d.size());
    jacobi_t::free();
  }

 private:
  // Held by reference, so the vector must outlive this object; the test declares it first for that
  // reason.
  std::vector<size_t>& log_;
};

// The member order matters: coef is initialised from c.gs, so c is declared first and destroyed
// last.
struct small_level {
  test::coef_chain c;
  coef_t coef;
  small_level() {
    test::box_mesh(c.msh, 2, 1, 1);
    c.build(3);
    coef.init_all(c.gs);
  }
};

}  // namespace

TEST(PcFactory, NamesGiveTheirTypes) {
  std::unique_ptr<pc_t> pc;
  // The trailing blank does not stop the name from matching.
  precon_factory(pc, "jacobi ");
  EXPECT_NE(dynamic_cast<jacobi_t*>(pc.get()), nullptr);
  // The factory only constructs: the diagonal stays empty until init is called.
  EXPECT_TRUE(dynamic_cast<jacobi_t&>(*pc).d.empty());
  precon_factory(pc, "hsmg");
  EXPECT_NE(dynamic_cast<hsmg_t*>(pc.get()), nullptr);
  precon_factory(pc, "ident");
  EXPECT_NE(dynamic_cast<ident_t*>(pc.get()), nullptr);
  precon_factory(pc, "phmg");
  EXPECT_NE(dynamic_cast<phmg_t*>(pc.get()), nullptr);
}

TEST(PcFactory, UnknownNameListsTheValidOnes) {
  std::unique_ptr<pc_t> pc;
  // Matching is case-sensitive, so the capital J is enough to make the name unknown.
  EXPECT_FATAL_TEXT(precon_factory(pc, "Jacobi"),
                    " *** ERROR WHEN SELECTING TYPE ***\n"
                    " Type Jacobi does not exist for preconditioner\n"
                    " Valid types are:\n"
                    "     jacobi\n"
                    "     hsmg\n"
                    "     phmg\n"
                    "     ident\n");
}

TEST(PcFactory, ASecondBuildReleasesTheHeldDiagonalFirst) {
  small_level l;
  std::vector<size_t> released;
  auto held = std::make_unique<recording_jacobi_t>(released);
  held->init(l.coef, l.c.dof, l.c.gs);
  released.clear();  // init frees first
  // From here the factory sees only a pc_t, so the release can reach the log only by virtual
  // dispatch.
  std::unique_ptr<pc_t> pc = std::move(held);
  precon_factory(pc, "ident");
  ASSERT_FALSE(released.empty());
  // The first entry shows what was held when the release began: a full diagonal, one value per
  // dof. A release after d had been emptied would log 0.
  EXPECT_EQ(released.front(), static_cast<size_t>(l.c.dof.size()));
  EXPECT_NE(dynamic_cast<ident_t*>(pc.get()), nullptr);
}

TEST(PcFactory, DestroyByDynamicType) {
  std::unique_ptr<pc_t> empty;
  precon_destroy(empty);
  EXPECT_EQ(empty, nullptr);

  std::unique_ptr<pc_t> ident = std::make_unique<ident_t>();
  // The raw address is kept to show that precon_destroy releases the contents but leaves the
  // object itself in its pointer.
  pc_t* same = ident.get();
  precon_destroy(ident);
  EXPECT_EQ(ident.get(), same);

  small_level l;
  std::unique_ptr<pc_t> jac = std::make_unique<jacobi_t>();
  dynamic_cast<jacobi_t&>(*jac).init(l.coef, l.c.dof, l.c.gs);
  precon_destroy(jac);
  ASSERT_NE(jac, nullptr);
  EXPECT_TRUE(dynamic_cast<jacobi_t&>(*jac).d.empty());
  EXPECT_EQ(dynamic_cast<jacobi_t&>(*jac).coef, nullptr);

  std::unique_ptr<pc_t> sx = std::make_unique<sx_jacobi_t>();
  dynamic_cast<sx_jacobi_t&>(*sx).init(l.coef, l.c.dof, l.c.gs);
  precon_destroy(sx);
  EXPECT_TRUE(dynamic_cast<sx_jacobi_t&>(*sx).d.empty());

  // These two are released straight after construction, with no init in between.
  for (const char* name : {"hsmg", "phmg"}) {
    std::unique_ptr<pc_t> pc;
    precon_factory(pc, name);
    precon_destroy(pc);
    EXPECT_NE(pc, nullptr);
  }
  std::unique_ptr<pc_t> dev = std::make_unique<device_jacobi_t>();
  precon_destroy(dev);
  EXPECT_EQ(dynamic_cast<device_jacobi_t&>(*dev).dof, nullptr);
}

TEST(PcFactory, IdentityAttachesAndIsReplaceable) {
  cg_t cg;
  cg.init(10, 5);
  std::unique_ptr<pc_t> id;
  precon_factory(id, "ident");
  // The solver gets a raw pointer and id remains the owner, so attaching j below replaces the
  // pointer and leaves the identity object alive.
  cg.set_pc(id.get());
  EXPECT_EQ(cg.pc, id.get());
  jacobi_t j;
  cg.set_pc(&j);
  EXPECT_EQ(cg.pc, &j);
}
