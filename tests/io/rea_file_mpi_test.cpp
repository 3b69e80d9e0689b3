// The rea reader on 1, 2 and 4 ranks (and 3 and 5): a mesh reads on any number of ranks with
// the ids of one rank; a session record stops on more than one, every rank alike.
#include <gtest/gtest.h>

#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../support/fatal.hpp"
#include "../support/log_capture.hpp"
#include "../support/re2_file_bytes.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/rea.hpp"
#include "io/rank_gather.hpp"
#include "io/rea_text.hpp"
#include "mesh/mesh.hpp"

using namespace vork;
using namespace vork::test;

TEST(ReaMpi, MeshOnAnyRankCountSessionOnOne) {
  SKIP_WITHOUT_NEK_DATA("kov.rea", "kov.map", "eddy_uv.rea", "eddy_uv.map");
  const std::string dir = nek_data_dir();
  ensure_mpi_types();
  struct case_t {
    const char* name;
    int32_t nelv, ids, periodic;
  };
  // The one-rank figures: distinct ids after the periodic joins, periodic facets.
  for (const case_t& c : {case_t{"kov.rea", 8, 12, 4}, case_t{"eddy_uv.rea", 256, 256, 64}}) {
    SCOPED_TRACE(c.name);
    file_t f;
    f.init(dir + c.name);
    mesh_t m;
    f.read(m);
    EXPECT_EQ(m.glb_nelv, c.nelv);
    EXPECT_EQ(sum_ranks(m.nelv), c.nelv);
    EXPECT_EQ(sum_ranks(m.periodic.size), c.periodic);
    std::vector<int64_t> ids;
    for (int32_t e = 0; e < m.nelv; ++e) {
      EXPECT_EQ(m.elements[e].e->id(), m.offset_el + e + 1);
      for (int k = 0; k < 4; ++k) ids.push_back(m.elements[e].e->point(k)->id());
    }
    const auto all = all_ranks(ids);
    EXPECT_EQ(static_cast<int32_t>(std::set<int64_t>(all.begin(), all.end()).size()), c.ids);
  }

  file_t f;
  f.init(dir + "kov.rea");
  rea_t rea;
  if (pe_size == 1) {
    f.read(rea);
    EXPECT_EQ(rea.params.size(), 118u);
  } else {
    EXPECT_FATAL(f.read(rea), "Reading NEKTON session data only implemented in serial");
  }
}

TEST(ReaMpi, KindsAndPartnersOfOtherRanks) {
  // A 2 x 2 x 1 box: only the last element has a W face, and x-min and x-max are periodic,
  // so on several ranks both reach across ranks. Rank 0 logs the zone however many ranks read.
  ensure_mpi_types();
  rea_spec_t s;
  s.els = box_elements(2, 2, 1);
  const rea_bc_t e, w{"W"};
  // x-min (file face 4) of elements 1 and 3 with x-max (face 2) of elements 2 and 4; element
  // 4's y-max (face 3) is W.
  s.bcs = {{e, e, e, {"P", {2, 2}}},
           {e, {"P", {1, 4}}},
           {e, e, e, {"P", {4, 2}}},
           {e, {"P", {3, 4}}, w}};
  int id = static_cast<int>(::getpid());
  MPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
  const std::string p = "/tmp/vork_rea_mpi_" + std::to_string(id) + ".rea";
  if (pe_rank == 0) std::ofstream(p) << rea_text(s);
  MPI_Barrier(vork_comm);
  mesh_t m;
  log_capture log;
  file_t f;
  f.init(p);
  f.read(m);
  const std::string text = log.finish();
  if (pe_rank == 0) EXPECT_NE(text.find("  W => Labeled index  1"), std::string::npos) << text;
  // Element 4's y-max face (mesh facet 3) is the zone.
  for (const tuple_i4_t& fe : zone(m, 1)) EXPECT_EQ(m.offset_el + fe.x[1] + 1, 4);
  EXPECT_EQ(sum_ranks(static_cast<int64_t>(zone(m, 1).size())), 1);
  // x = 0 and x = 2 are joined: 12 of the 18 vertices remain.
  std::vector<int64_t> ids;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int k = 0; k < 8; ++k) ids.push_back(m.elements[e].e->point(k)->id());
  const auto all = all_ranks(ids);
  EXPECT_EQ(std::set<int64_t>(all.begin(), all.end()).size(), 12u);
  EXPECT_EQ(sum_ranks(m.periodic.size), 4);
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) std::remove(p.c_str());
}

// A row of three cubes whose boundary faces are walls but for x-max of element 3 (file face 2):
// a code that makes no zone is counted once per code and read, and the facet is left in no
// zone, so the flow's set-up stops on it; "E" there stops the read; no record at all (re2)
// leaves the facet in no zone without a warning. rea and re2 alike, on any number of ranks.
TEST(ReaMpi, BoundaryCodesOutsideTheZonesAreCountedAndLeftInNone) {
  ensure_mpi_types();
  int id = static_cast<int>(::getpid());
  MPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
  const std::string base = "/tmp/vork_codes_" + std::to_string(id);
  const std::string unzoned =
      "1 boundary facets that belong to no zone (the first: element 3, facet 2, centre (3, 0.5, "
      "0.5))";
  struct row_t {
    const char* code;  // nullptr: the re2 file has no record for the face
    bool re2;
  };
  std::vector<row_t> rows;
  for (bool re2 : {false, true})
    for (const char* code : {"mv", "mm", " ", "E"}) rows.push_back({code, re2});
  rows.push_back({nullptr, true});
  for (const row_t& r : rows) {
    const std::string code = r.code == nullptr ? "" : r.code;
    const std::string shown = code == " " ? "" : code;  // the code as read, trailing blanks cut
    SCOPED_TRACE((r.re2 ? "re2 '" : "rea '") + code + "'");
    const std::string p = base + (r.re2 ? ".re2" : ".rea");
    const auto els = box_elements(3, 1, 1);
    if (pe_rank == 0) {
      if (r.re2) {
        re2_spec_t s;
        s.els = els;
        std::vector<re2_rec_t> bcs;
        for (int e = 1; e <= 3; ++e)
          for (int face = 1; face <= 6; ++face) {
            if ((face == 2 && e < 3) || (face == 4 && e > 1)) continue;  // shared faces
            if (e == 3 && face == 2) {
              if (r.code != nullptr) bcs.push_back({double(e), double(face), {}, code});
            } else {
              bcs.push_back({double(e), double(face), {}, "W"});
            }
          }
        s.bcs = bcs;
        write_file_bytes(p, re2_bytes(s));
      } else {
        rea_spec_t s;
        s.els = els;
        const rea_bc_t d, w{"W"};
        s.bcs = {{w, d, w, w, w, w}, {w, d, w, d, w, w}, {w, {code}, w, d, w, w}};
        std::ofstream(p) << rea_text(s);
      }
    }
    MPI_Barrier(vork_comm);
    file_t f;
    f.init(p);
    mesh_t m;
    if (code == "E") {
      EXPECT_FATAL(f.read(m), "1 facets marked internal (E) in " + p +
                                  " have no neighbouring element; the first is face 2 of "
                                  "element 3, whose nearest vertex of another element is "
                                  "vertex 2 of element 2, 1 away");
    } else {
      log_capture log;
      f.read(m);
      const std::string text = log.finish();
      const std::string warning = "1 boundary facets of " + p + " carry the code '" + shown +
                                  "', which vork does not read; they belong to no zone";
      if (pe_rank == 0) {
        EXPECT_EQ(text.find(warning) != std::string::npos, r.code != nullptr) << text;
        EXPECT_EQ(text.find(warning), text.rfind(warning)) << "once per read";
      }
      EXPECT_EQ(m.glb_nelv, 3);
      EXPECT_EQ(sum_ranks(static_cast<int64_t>(zone(m, 1).size())), 4 * 3 + 1);
      EXPECT_EQ(unzoned_facets_text(m), unzoned);  // on every rank
      // The stop on it names the code the read left out and the way on; nothing without one.
      EXPECT_EQ(unread_codes_text(m, "case.fluid.boundary_conditions"),
                r.code == nullptr
                    ? ""
                    : ": they carry the code '" + shown + "' of " + p +
                          ", which vork does not read; give them a code that vork reads (W, v, "
                          "O, ...: the codes of docs/meshes.md), so that they make a zone, and "
                          "that zone a condition in case.fluid.boundary_conditions");
    }
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) std::remove(p.c_str());
  }
}

// The same row of cubes with two faces out of the zones: both carry codes vork does not read
// (rea: "mm" at x-min, met first, "mv" at x-max), or one of them no record at all (re2): the
// stop's way on counts each code, or says how many of the facets carry one.
TEST(ReaMpi, TheWayOnCountsEveryCodeLeftOut) {
  ensure_mpi_types();
  int id = static_cast<int>(::getpid());
  MPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
  for (bool re2 : {false, true}) {
    SCOPED_TRACE(re2 ? "re2" : "rea");
    const std::string p = "/tmp/vork_two_codes_" + std::to_string(id) + (re2 ? ".re2" : ".rea");
    if (pe_rank == 0) {
      if (re2) {
        re2_spec_t s;
        s.els = box_elements(3, 1, 1);
        std::vector<re2_rec_t> bcs;
        for (int e = 1; e <= 3; ++e)
          for (int face = 1; face <= 6; ++face) {
            if ((face == 2 && e < 3) || (face == 4 && e > 1)) continue;  // shared faces
            if (face == 4) continue;                                    // x-min: no record
            bcs.push_back({double(e), double(face), {}, face == 2 ? "mv" : "W"});
          }
        s.bcs = bcs;
        write_file_bytes(p, re2_bytes(s));
      } else {
        rea_spec_t s;
        s.els = box_elements(3, 1, 1);
        const rea_bc_t d, w{"W"}, mm{"mm"}, mv{"mv"};
        s.bcs = {{w, d, w, mm, w, w}, {w, d, w, d, w, w}, {w, mv, w, d, w, w}};
        std::ofstream(p) << rea_text(s);
      }
    }
    MPI_Barrier(vork_comm);
    file_t f;
    f.init(p);
    mesh_t m;
    {
      log_capture log;
      f.read(m);
    }
    EXPECT_EQ(find_unzoned_facets(m).count, 2);
    const std::string way = ", which vork does not read; give them a code that vork reads (W, "
                            "v, O, ...: the codes of docs/meshes.md), so that they make a zone, "
                            "and that zone a condition in L";
    EXPECT_EQ(unread_codes_text(m, "L"),
              re2 ? ": 1 of them carry the code 'mv' of " + p + way
                  : ": they carry the codes 'mm' (1) and 'mv' (1) of " + p + way);
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) std::remove(p.c_str());
  }
}

// Damaged copies of a real nek5000 file (with and without its map file): a mesh line counting
// more or fewer elements than the file holds names that count against the elements held,
// whatever the map says; a file cut in its boundary section says that it ends there. Every
// rank stops alike.
TEST(ReaMpi, DamagedRealFilesSayWhatIsWrong) {
  SKIP_WITHOUT_NEK_DATA("cyclic.rea", "cyclic.map");
  const std::string dir = nek_data_dir();
  ensure_mpi_types();
  const std::string rea = read_file(dir + "cyclic.rea");  // 240 hexahedra, curves at line 1811
  const std::string map = read_file(dir + "cyclic.map");
  const std::string mesh_line = "   240     3   240           NEL,NDIM,NELV";
  ASSERT_NE(rea.find(mesh_line), std::string::npos);
  // NEL and NELV set to n (NELV kept at 240 when `fluid` is false: solid elements follow).
  const auto count = [&](const std::string& n, bool fluid = true) {
    std::string t = rea;
    const std::string nelv = fluid ? n : "240";
    t.replace(t.find(mesh_line), mesh_line.size(),
              std::string(6 - n.size(), ' ') + n + "     3" + std::string(6 - nelv.size(), ' ') +
                  nelv + "           NEL,NDIM,NELV");
    return t;
  };
  // The text up to line `n` whole, and then `more` of the next line.
  const auto cut = [&](int n, size_t more) {
    size_t at = 0;
    for (int l = 0; l < n; ++l) at = rea.find('\n', at) + 1;
    return rea.substr(0, at + more);
  };
  const std::string line_2427 = cut(2427, 0).substr(cut(2426, 0).size());
  ASSERT_EQ(line_2427.substr(0, 12), " E    7  1  ");
  const std::string holds = "its curved side data follow element 240 at line 1811";
  struct row_t {
    const char* what;
    std::string text;
    std::string msg;  // "@" stands for the file name
  };
  const row_t rows[] = {
      {"count raised", count("300"),
       "The header of @ counts 300 elements, but the file holds 240: " + holds},
      {"count raised, NELV kept", count("300", false),
       "The header of @ counts 300 elements, but the file holds 240: " + holds},
      {"count one below", count("239"),
       "The header of @ counts 239 elements, but the file holds 240: " + holds},
      {"cut after a boundary line", cut(2426, 0),
       "Error while reading @: the file ends after line 2426"},
      {"cut inside a boundary number", cut(2426, line_2427.find("E+") + 2),
       "Error while reading @: the file ends inside line 2427"},
      {"cut inside a boundary line", cut(2426, 20),
       "Error while reading @: the file ends after line 2427"},
  };
  int id = static_cast<int>(::getpid());
  MPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
  const std::string base = "/tmp/vork_rea_damaged_" + std::to_string(id);
  for (const bool with_map : {true, false}) {
    for (const row_t& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (with_map ? ", with the map" : ", without a map"));
      if (pe_rank == 0) {
        std::ofstream(base + ".rea") << r.text;
        if (with_map) std::ofstream(base + ".map") << map;
        else std::remove((base + ".map").c_str());
      }
      MPI_Barrier(vork_comm);
      std::string msg = r.msg;
      msg.replace(msg.find('@'), 1, base + ".rea");
      file_t f;
      f.init(base + ".rea");
      mesh_t m;
      stdio_capture out;
      EXPECT_FATAL(f.read(m), msg);
      out.finish();
      MPI_Barrier(vork_comm);
    }
  }
  if (pe_rank == 0) {
    std::remove((base + ".rea").c_str());
    std::remove((base + ".map").c_str());
  }
}
