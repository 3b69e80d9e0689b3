// The program with the field subsampler, the spectral error indicator and the data streamer:
// `vork case.json` on one and two ranks of a frozen uniform flow writes the subsampled fields
// at order 3 and zero error estimates; a data streamer stops the job during set-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/json_utils.hpp"
#include "driver_case.hpp"
#include "support/fld_reader.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// Two steps of the uniform flow [1, 2, 0] on the labeled 2 x 2 x 2 box at lx 8, frozen.
json_file frozen_case(const std::string& out, const json_file& components) {
  return test::uniform_flow_case(out, components, 7, 0.02, json_file::parse("[1.0, 2.0, 0.0]"),
                                 true);
}

test::run_result run(const test::scratch_dir& dir, const std::string& name, int ranks,
                     const json_file& doc) {
  return test::run_vork(dir, name, ranks, doc);
}

// The highest counter of the data files <stem>0.f<c> in `dir`.
std::string last_file(const std::string& dir, const std::string& stem) {
  std::string last;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(stem + "0.f", 0) == 0 && n > last) last = n;
  }
  return last.empty() ? last : dir + "/" + last;
}

}  // namespace

TEST(SubsamplerDriver, SubsampledFieldsAndErrorEstimatesOnOneAndTwoRanks) {
  const test::scratch_dir dir("subsampler_driver");
  test::vmsh_box_write(dir / "box.vmsh", 2, 2, 2);
  const json_file components = json_file::parse(R"([
      {"type": "field_subsampler", "source_fields": ["u", "v"], "polynomial_order": 3},
      {"type": "spectral_error", "output_filename": "speri"}])");
  for (int ranks : {1, 2}) {
    SCOPED_TRACE(ranks);
    const std::string name = "np" + std::to_string(ranks);
    const test::run_result r = run(dir, name, ranks, frozen_case(name, components));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Normal end."), std::string::npos) << r.out;
    const std::string out = dir / name;
    const test::fld_contents first = test::read_fld(out + "/field_subsampler0.f00000");
    EXPECT_EQ(first.code, "XS02");
    const std::string last = last_file(out, "field_subsampler");
    const test::fld_contents sub = test::read_fld(last);
    EXPECT_EQ(sub.lx, 4);
    EXPECT_EQ(sub.lz, 4);
    EXPECT_EQ(sub.nelv, 8);
    EXPECT_EQ(sub.word, 4);
    ASSERT_EQ(sub.ns, 2);
    for (size_t i = 0; i < sub.s[0].size(); ++i) {
      ASSERT_NEAR(sub.s[0][i], 1.0, 1e-6) << i;
      ASSERT_NEAR(sub.s[1][i], 2.0, 1e-6) << i;
    }
    const test::fld_contents speri = test::read_fld(last_file(out, "speri"));
    EXPECT_EQ(speri.lx, 8);
    ASSERT_EQ(speri.ns, 3);
    for (const auto& s : speri.s)
      for (double x : s) ASSERT_EQ(x, 0.0);
  }
}

TEST(SubsamplerDriver, DataStreamerStopsTheJob) {
  const test::scratch_dir dir("streamer_driver");
  test::vmsh_box_write(dir / "box.vmsh", 2, 2, 2);
  const json_file components =
      json_file::parse(R"([{"type": "data_streamer", "fields": ["u", "v"]}])");
  for (int ranks : {1, 2}) {
    SCOPED_TRACE(ranks);
    const std::string name = "ds" + std::to_string(ranks);
    const test::run_result r = run(dir, name, ranks, frozen_case(name, components));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Vork has not been configured with ADIOS2 support! Use "
                         "--with-adios2=your/adios2/installation"),
              std::string::npos)
        << r.out << r.err;
  }
}
