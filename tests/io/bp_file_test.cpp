/*
 * Drives bp_file_t through the file_t front end: each test passes a name and options to init, then
 * checks what the format object stored, which numbered name it would write next, or the message it
 * stops with. Only the last test attempts a transfer, and it expects both directions to stop.
 */
#include "io/format/bp_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "io/file.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {
// The cast is unchecked, so f must already be initialised with a name that selects bp_file_t.
bp_file_t& bp(file_t& f) { return *static_cast<bp_file_t*>(f.file_type()); }
}  // namespace

TEST(BpFile, OptionsAreCheckedAndStored) {
  file_t f;
  f.init("out.bp");
  EXPECT_FALSE(bp(f).dp_precision);
  EXPECT_EQ(bp(f).layout, 1);
  f.init("out.bp", std::nullopt, 8, 2);
  EXPECT_EQ(bp(f).layout, 2);
  EXPECT_TRUE(bp(f).dp_precision);
  f.set_precision(4);
  EXPECT_FALSE(bp(f).dp_precision);
  EXPECT_FATAL(f.init("out.bp", std::nullopt, std::nullopt, 0), "Invalid data layout");
  EXPECT_FATAL(f.init("out.bp", std::nullopt, std::nullopt, 4), "Invalid data layout");
  EXPECT_FATAL(f.init("out.bp", std::nullopt, 16), "Invalid precision");
}

TEST(BpFile, SeriesNames) {
  file_t f;
  f.init("out.bp");
  const generic_file_t& g = *f.file_type();
  EXPECT_EQ(g.get_next_output_fname(), "out0.00000.bp");
  f.set_counter(5);
  EXPECT_EQ(g.get_next_output_fname(), "out0.00006.bp");
  EXPECT_EQ(g.get_next_output_fname(), "out0.00006.bp");
  EXPECT_EQ(f.get_counter(), 5) << "asking does not advance the counter";
  EXPECT_EQ(bp_file_format_fname(bp(f), 3), "out0.00003.bp");
  // At counter -1 the name takes the start counter 7 itself; from 5 above it took 5 + 1 = 6.
  f.set_counter(-1);
  f.set_start_counter(7);
  EXPECT_EQ(g.get_next_output_fname(), "out0.00007.bp");
  f.set_counter(99999);
  EXPECT_FATAL(g.get_next_output_fname(),
               "File counter 100000 does not fit the five-digit name of out.bp");

  f.init("bp");  // no '.': the stem is empty
  EXPECT_EQ(f.file_type()->get_next_output_fname(), "0.00000.bp");
  // Only the last dot splits off the suffix; the one in the folder name stays in the stem.
  f.init("run.d/data.bp");
  EXPECT_EQ(f.file_type()->get_next_output_fname(), "run.d/data0.00000.bp");
}

TEST(BpFile, ReadAndWriteNeedAdios2) {
  file_t f;
  f.init("out.bp", std::nullopt, 8, 2);
  double x = 0.0;
  EXPECT_FATAL(f.write(x, 1.0), "Vork needs to be built with ADIOS2 support");
  EXPECT_FATAL(f.read(x), "Vork needs to be built with ADIOS2 support");
}
