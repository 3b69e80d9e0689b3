// The verdict on what the cases of a job state at set-up: which jobs may go on and the one
// message every case stops with otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_coupling.hpp"
#include "common/json_utils.hpp"

using namespace vork;

namespace {

// A rank of the case whose first rank is `first`, of file `file` and colour = first.
case_statement_t rank_of(int32_t first, const std::string& file) {
  case_statement_t s;
  // Ranks with the same first rank form one case. The struct holds no world rank: a statement's
  // position in the vector stands for it, so the order in which a row lists its ranks matters.
  s.first_rank = first;
  s.file = file;
  // This path, not the name in file, decides whether two ranks were given the same case file.
  s.source = "/run/" + file;
  // The verdict prints the colour as the number after VORK_COMM_ID, so rank_of(4, "c.json") is
  // reported as "c.json (VORK_COMM_ID 4)".
  s.colour = std::to_string(first);
  // Both cases of a pair start with equal times and steps, so a row's verdict comes only from what
  // its edits change.
  s.start_time = 0.0;
  s.end_time = 0.1;
  s.timestep = 0.01;
  return s;
}

// The slots are the velocity, pressure and scalar interface counts, then the sum of their orders:
// one velocity interface of order 2 and nothing else.
const std::array<int32_t, 4> velocity_order2{1, 0, 0, 2};

}  // namespace

TEST(CaseCoupling, Verdicts) {
  const std::string a = "a.json (VORK_COMM_ID 0)", b = "b.json (VORK_COMM_ID 1)";
  struct row {
    const char* what;
    std::vector<case_statement_t> ranks;
    std::string verdict;
  };
  std::vector<row> rows;
  // Interleaves two cases over four world ranks: a.json has 0 and 2, b.json has 1 and 3, so the
  // verdict must group ranks by case and not by neighbourhood. An edit reaches both ranks of its
  // case, which therefore never disagree among themselves.
  auto pair = [&](auto edit_a, auto edit_b) {
    std::vector<case_statement_t> r{rank_of(0, "a.json"), rank_of(1, "b.json"),
                                    rank_of(0, "a.json"), rank_of(1, "b.json")};
    // The two edits are usually lambdas of different types, and the conditional finds a common
    // type only by converting both to a function pointer. An edit that captures has no such
    // conversion and would not compile here, which is why the overset lambda reads a namespace
    // constant.
    for (case_statement_t& s : r) (s.first_rank == 0 ? edit_a : edit_b)(s);
    return r;
  };
  auto overset = [](case_statement_t& s) { s.overset = velocity_order2; };
  auto none = [](case_statement_t&) {};
  rows.push_back({"coupled, agreeing", pair(overset, overset), ""});
  rows.push_back({"side by side, never talking: other end times are fine",
                  pair(none, [](case_statement_t& s) { s.end_time = 0.2; }), ""});
  rows.push_back({"one case without overset", {rank_of(0, "a.json"), rank_of(0, "a.json")}, ""});
  rows.push_back({"one file under two names", [] {
                    std::vector<case_statement_t> r{rank_of(0, "a.json"), rank_of(0, "./a.json")};
                    // Without this the sources would be "/run/a.json" and "/run/./a.json", and the
                    // row would count as two files.
                    r[1].source = r[0].source;
                    return r;
                  }(),
                  ""});
  // Neither case holds an overset interface; the shared variable step alone makes the differing
  // end times, 0.1 and 0.3, an error. The fixed timestep of 0.01 is left out of the message.
  rows.push_back({"a variable step is shared: end times must agree",
                  pair([](case_statement_t& s) { s.variable_timestep = true; s.max_timestep = 1.0; },
                       [](case_statement_t& s) {
                         s.variable_timestep = true;
                         s.max_timestep = 1.0;
                         s.end_time = 0.3;
                       }),
                  "Coupled cases must share start_time, end_time and the time step (they share "
                  "a variable time step): " + a + ": start_time 0.0, end_time 0.1, "
                  "variable_timestep with min_timestep 0.0 and max_timestep 1.0; " + b +
                      ": start_time 0.0, end_time 0.3, variable_timestep with min_timestep 0.0 "
                      "and max_timestep 1.0"});
  // Here both reasons for coupling apply, and the message gives the overset interfaces rather than
  // the variable step. Only the lower bounds differ, 0.001 against an untouched 0.0.
  rows.push_back({"variable steps of other bounds",
                  pair([](case_statement_t& s) {
                         s.overset = velocity_order2;
                         s.variable_timestep = true; s.min_timestep = 1e-3; s.max_timestep = 1.0; },
                       [](case_statement_t& s) {
                         s.overset = velocity_order2;
                         s.variable_timestep = true;
                         s.max_timestep = 1.0;
                       }),
                  "Coupled cases must share start_time, end_time and the time step (they hold "
                  "overset interfaces): " + a + ": start_time 0.0, end_time 0.1, "
                  "variable_timestep with min_timestep 0.001 and max_timestep 1.0; " + b +
                      ": start_time 0.0, end_time 0.1, variable_timestep with min_timestep 0.0 "
                      "and max_timestep 1.0"});
  // Both cases do hold interfaces, so this is a mismatch between signatures and not the
  // all-or-none message of the last row.
  rows.push_back({"other conditions",
                  pair(overset, [](case_statement_t& s) { s.overset = {1, 1, 0, 4}; }),
                  "The cases of this job hold different overset interfaces; every case must "
                  "hold matching overset_interface conditions: " + a +
                      ": 1 velocity, 0 pressure, 0 scalar overset interfaces of orders summing "
                      "to 2; " + b + ": 1 velocity, 1 pressure, 0 scalar overset interfaces of "
                      "orders summing to 4"});
  // A file mismatch is named first, before anything the other ranks' file would say.
  rows.push_back({"two files on one communicator", [] {
                    std::vector<case_statement_t> r{rank_of(0, "a.json"), rank_of(0, "b.json"),
                                                    rank_of(0, "b.json")};
                    // Rank 1 now also differs from rank 0 in its interfaces, yet the verdict
                    // speaks of the files alone. It names the first rank that differs, so world
                    // rank 2, which has b.json too, is not listed.
                    r[1].overset = velocity_order2;
                    return r;
                  }(),
                  "The ranks of case " + a + " were given different case files: a.json on "
                  "world rank 0, b.json on world rank 1; every case needs its own VORK_COMM_ID"});
  // A rank given no file name appears as "the case document", both as the label of the case and in
  // the list of files.
  rows.push_back({"a document beside a file", [] {
                    std::vector<case_statement_t> r{rank_of(0, ""), rank_of(0, "a.json")};
                    r[0].source = "";
                    return r;
                  }(),
                  "The ranks of case the case document (VORK_COMM_ID 0) were given different "
                  "case files: the case document on world rank 0, a.json on world rank 1; "
                  "every case needs its own VORK_COMM_ID"});
  rows.push_back({"three cases, the last without a partner",
                  [&] {
                    std::vector<case_statement_t> r = pair(overset, overset);
                    // First rank 4 matches the position this statement gets after the four of the
                    // pair. The message lists the two agreeing cases as well as the one without
                    // interfaces.
                    r.push_back(rank_of(4, "c.json"));
                    return r;
                  }(),
                  "Either every case of this job holds overset interfaces or none does: " + a +
                      ": 1 velocity, 0 pressure, 0 scalar overset interfaces of orders summing "
                      "to 2; " + b + ": 1 velocity, 0 pressure, 0 scalar overset interfaces of "
                      "orders summing to 2; c.json (VORK_COMM_ID 4): no overset interfaces"});
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Compares the whole text, so a change to the wording, the number format or the order of the
    // cases fails a row.
    EXPECT_EQ(case_coupling_verdict(r.ranks), r.verdict);
  }
}

// The signature counts the overset entries of the fluid, the scalar and the scalars, a
// coupled pressure with its own order; other types and malformed entries count nothing.
TEST(CaseCoupling, OversetSignature) {
  const struct {
    const char* json;
    // Same slots as velocity_order2. An interface without an "order" adds 1 to the sum; in the
    // third row velocity and coupled pressure add 3 each and the scalar 2, which gives 8.
    std::array<int32_t, 4> sig;
  } rows[] = {
      {R"({"case": {}})", {0, 0, 0, 0}},
      {R"({"case": {"fluid": {"boundary_conditions": [{"type": "no_slip"}, 3,
          {"type": "overset_interface"}]}}})", {1, 0, 0, 1}},
      {R"({"case": {"fluid": {"boundary_conditions": [{"type": "overset_interface", "order": 3,
          "couple_pressure": true}]}, "scalar": {"boundary_conditions": [
          {"type": "overset_interface", "order": 2}]}}})", {1, 1, 1, 8}},
      {R"({"case": {"scalars": [{"boundary_conditions": [{"type": "overset_interface"}]},
          {"boundary_conditions": [{"type": "overset_interface"}]}]}})", {0, 0, 2, 2}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.json);
    EXPECT_EQ(overset_signature(json_file::parse(r.json)), r.sig);
  }
}
