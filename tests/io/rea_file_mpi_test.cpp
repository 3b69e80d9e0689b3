// The rea reader on 1, 2 and 4 ranks: one rank reads; more stop clearly, every rank alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../support/fatal.hpp"
#include "../support/re2_file_bytes.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/rea.hpp"
#include "mesh/mesh.hpp"

using namespace vork;
using namespace vork::test;

TEST(ReaMpi, ReaderNeedsOneRank) {
  const char* data = std::getenv("VORK_TEST_DATA");
  if (data == nullptr) GTEST_SKIP() << "VORK_TEST_DATA not set";
  ensure_mpi_types();
  const std::string p = std::string(data) + "/nek5000/kov.rea";
  file_t f;
  f.init(p);
  mesh_t m;
  rea_t rea;
  if (pe_size == 1) {
    f.read(m);
    EXPECT_EQ(m.nelv, 8);
    f.read(rea);
    EXPECT_EQ(rea.params.size(), 118u);
  } else {
    EXPECT_FATAL(f.read(m), "rea mesh " + p +
                                " can only be read on one rank: convert it to vmsh on one rank "
                                "first");
    EXPECT_FATAL(f.read(rea), "Reading NEKTON session data only implemented in serial");
  }
}
