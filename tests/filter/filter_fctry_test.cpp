// The filter factory: the names it accepts and refuses, the JSON it hands on, and the filter it
// replaces.
#include "filter/filter_fctry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filter/elementwise_filter.hpp"
#include "filter/pde_filter.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// Counts the calls of free made through the base type.
class counting_filter_t final : public elementwise_filter_t {
 public:
  // The counter belongs to the test and is held by pointer because the factory destroys this
  // object; the count must still be readable afterwards.
  explicit counting_filter_t(int* frees) : frees_(frees) {}
  // A free called from a base class destructor would not dispatch here, so destroying the filter
  // through the holder adds nothing to the count.
  void free() override {
    ++*frees_;
    elementwise_filter_t::free();
  }

 private:
  int* frees_;
};

}  // namespace

TEST(FilterFactory, NamesBuildOrStop) {
  test::source_box b(3);
  struct factory_case {
    std::string name;
    std::string json;
    int kind;  // 0: elementwise, 1: PDE, -1: refused
  };
  // Trailing blanks in a name are dropped, as "PDE  " shows, but case and leading blanks count, so
  // "pde" and " PDE" are refused.
  const std::vector<factory_case> cases = {
      {"elementwise", R"({"elementwise_filter_type": "Boyd", "transfer_function": [1.0, 1.0, 0.5]})",
       0},
      {"PDE  ", R"({"radius": 0.3, "max_iter": 7, "preconditioner": "ident"})", 1},
      {"Elementwise", "{}", -1},
      {"pde", "{}", -1},
      {" PDE", "{}", -1},
  };
  for (const factory_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<filter_t> f;
    json_file j = json_file::parse(c.json);
    if (c.kind < 0) {
      EXPECT_FATAL(filter_factory(f, c.name, j, b.coef),
                   " *** ERROR WHEN SELECTING TYPE ***\n Type " + c.name +
                       " does not exist for filter type: \n Valid types are:\n     elementwise\n"
                       "     PDE\n");
      EXPECT_EQ(f, nullptr);
      continue;
    }
    filter_factory(f, c.name, j, b.coef);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->coef, &b.coef);
    if (c.kind == 0) {
      auto* e = dynamic_cast<elementwise_filter_t*>(f.get());
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->elementwise_filter_type, "Boyd");
      // Three entries because the space has three points per direction; another length would stop
      // the set-up.
      EXPECT_EQ(e->trnsfr, (std::vector<double>{1.0, 1.0, 0.5}));
      EXPECT_EQ(e->nx, 3);
    } else {
      auto* p = dynamic_cast<pde_filter_t*>(f.get());
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->radius, 0.3);
      EXPECT_EQ(p->max_iter, 7);
      EXPECT_EQ(p->precon_type, "ident");
      EXPECT_EQ(j["tolerance"], 1e-10);  // the filter's defaults are written back
    }
  }
}

TEST(FilterFactory, FreesTheHeldFilterFirst) {
  test::source_box b(3);
  for (const char* name : {"elementwise", "PDE"}) {
    SCOPED_TRACE(name);
    int frees = 0;
    std::unique_ptr<filter_t> f = std::make_unique<counting_filter_t>(&frees);
    json_file none = json_file::object();
    f->init(none, b.coef);
    EXPECT_EQ(frees, 1);  // init starts with free
    // One JSON serves both names: the PDE filter cannot be set up without a radius, and the
    // elementwise filter accepts the extra key.
    json_file j = json_file::parse(R"({"radius": 0.2})");
    filter_factory(f, name, j, b.coef);
    EXPECT_EQ(frees, 2);
    ASSERT_NE(f, nullptr);
    // For "elementwise" the new filter has the base type of the counting one, so a cast to the
    // derived type has to fail to show that the object was replaced.
    EXPECT_EQ(dynamic_cast<counting_filter_t*>(f.get()), nullptr);

    // A refused name leaves the holder empty, its filter freed.
    int frees2 = 0;
    // This filter was never initialised, so its count starts at 0 and the single call seen below
    // comes from the factory.
    f = std::make_unique<counting_filter_t>(&frees2);
    EXPECT_THROW(filter_factory(f, "box", j, b.coef), fatal_error);
    EXPECT_EQ(frees2, 1);
    EXPECT_EQ(f, nullptr);
  }
}
