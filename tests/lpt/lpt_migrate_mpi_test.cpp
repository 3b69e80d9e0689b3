// Particle migration over the ranks of a row of four unit elements along x (one element per
// rank under four ranks, two under two): owner migration with its order and carried data,
// the shortcut when nothing crosses, particles leaving the mesh, the even spread of strategy
// "none", and ranks that hold no particle taking part in every phase.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "registries/scratch_registry.hpp"
#include "support/scratch_dir.hpp"
#include "tracker_fixture.hpp"

using namespace vork;

namespace {

// The rank whose elements hold x in the block distribution of the four elements.
int32_t owner_of(double x) { return static_cast<int32_t>(std::floor(x)) * pe_size / 4; }

// The values of every carried array of particle `id`, distinct per array.
double carried_value(int32_t id, int32_t array) { return 100.0 * id + array; }

// All ranks' (id, x) in rank order, then local order.
std::vector<std::pair<int32_t, double>> gather_all(const particles_t& p) {
  std::vector<int> counts(static_cast<std::size_t>(pe_size)), displs(counts.size());
  int n = p.n;
  MPI_Allgather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
  int total = 0;
  for (std::size_t r = 0; r < counts.size(); ++r) {
    displs[r] = total;
    total += counts[r];
  }
  std::vector<int32_t> ids(static_cast<std::size_t>(total));
  std::vector<double> xs(static_cast<std::size_t>(total));
  MPI_Allgatherv(p.ids.data(), n, MPI_INT32_T, ids.data(), counts.data(), displs.data(),
                 MPI_INT32_T, vork_comm);
  MPI_Allgatherv(p.x.x(), n, MPI_DOUBLE, xs.data(), counts.data(), displs.data(), MPI_DOUBLE,
                 vork_comm);
  std::vector<std::pair<int32_t, double>> out;
  for (int i = 0; i < total; ++i) out.emplace_back(ids[i], xs[i]);
  return out;
}

}  // namespace

TEST(Migration, OwnerMovesParticlesWithTheirDataInRankOrder) {
  test::tracker_box b(4, true, 3, {0.0, 0.0, 0.0});
  std::vector<double> seeds;
  for (int k = 0; k < 8; ++k) seeds.insert(seeds.end(), {0.25 + 0.5 * k, 0.5, 0.5});
  b.seed(seeds, 0.01, 900.0);
  particles_t& p = b.lpt.particles;
  EXPECT_EQ(p.n_global, 8);
  // After the first migration every rank holds its particles in seeding order.
  for (int32_t i = 0; i < p.n; ++i) {
    EXPECT_EQ(owner_of(p.x.x()[i]), pe_rank);
    if (i > 0) EXPECT_LT(p.ids[i - 1], p.ids[i]);
  }
  // Every carried array but the positions gets a value naming its particle and itself.
  std::vector<vector_t*> arrays = lpt_carried_arrays(p, true);
  for (int32_t i = 0; i < p.n; ++i)
    for (std::size_t a = 3; a < arrays.size(); ++a)
      arrays[a]->x()[i] = carried_value(p.ids[i], static_cast<int32_t>(a));
  // Particle 3 (element 1) into element 2, particle 6 (element 2) into element 0.
  for (int32_t i = 0; i < p.n; ++i) {
    if (p.ids[i] == 3) p.x.x()[i] = 2.6;
    if (p.ids[i] == 6) p.x.x()[i] = 0.6;
  }
  const auto before = gather_all(p);
  b.lpt.migrate.migrate_particles(b.lpt.global_interp, b.lpt.periodic, true, p);
  EXPECT_EQ(p.n_global, 8);
  std::vector<int32_t> want;
  for (const auto& [id, x] : before)
    if (owner_of(x) == pe_rank) want.push_back(id);
  EXPECT_EQ(p.ids, want);
  arrays = lpt_carried_arrays(p, true);
  for (int32_t i = 0; i < p.n; ++i) {
    EXPECT_EQ(owner_of(p.x.x()[i]), pe_rank);
    EXPECT_EQ(p.y.x()[i], 0.5);
    EXPECT_EQ(p.z.x()[i], 0.5);
    for (std::size_t a = 3; a < arrays.size(); ++a) {
      ASSERT_EQ(arrays[a]->size(), p.n);
      EXPECT_EQ(arrays[a]->x()[i], carried_value(p.ids[i], static_cast<int32_t>(a))) << a;
    }
  }
  EXPECT_TRUE(b.lpt.global_interp.all_points_local);
  EXPECT_EQ(b.lpt.global_interp.n_points_local, p.n);

  // Nothing crosses now: no scratch vector is made and the order stays.
  const int32_t entries = vork_scratch_registry.get_n_entries();
  const std::vector<int32_t> ids = p.ids;
  b.lpt.migrate.migrate_particles(b.lpt.global_interp, b.lpt.periodic, true, p);
  EXPECT_EQ(vork_scratch_registry.get_n_entries(), entries);
  EXPECT_EQ(p.ids, ids);
  EXPECT_EQ(p.n_global, 8);

  // Particle 1 leaves the mesh (as through an outflow): no rank claims it.
  for (int32_t i = 0; i < p.n; ++i)
    if (p.ids[i] == 1) p.x.x()[i] = 40.0;
  b.lpt.migrate.migrate_particles(b.lpt.global_interp, b.lpt.periodic, true, p);
  EXPECT_EQ(p.n_global, 7);
  EXPECT_EQ(std::count(p.ids.begin(), p.ids.end(), 1), 0);
}

// Strategy none: rank 0's 10 seeds in shares 3, 3, 2, 2 under four ranks (rank r gets seeds
// offsets(r)+1 ...), never moved again, sampled through the exchange wherever they lie.
TEST(Migration, NoneSpreadsOnceAndNeverMoves) {
  std::vector<int32_t> counts, offsets;
  int32_t n_local = 0;
  for (int32_t n : {10, 2}) {
    build_even_particle_distribution(pe_rank == 0 ? n : -5, counts, offsets, n_local);
    int32_t sum = 0;
    for (int32_t r = 0; r < pe_size; ++r) {
      EXPECT_EQ(counts[r], n / pe_size + (r < n % pe_size ? 1 : 0));
      EXPECT_EQ(offsets[r], sum);
      sum += counts[r];
    }
    if (pe_size == 4 && n == 10) EXPECT_EQ(counts, (std::vector<int32_t>{3, 3, 2, 2}));
    if (pe_size == 4 && n == 2) EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 0, 0}));
  }
  test::tracker_box b(4, false, 3, {1.5, 0.0, 0.0}, 1.0, 1.0, LPT_MIGRATE_NONE);
  std::vector<double> seeds;
  for (int k = 0; k < 10; ++k) seeds.insert(seeds.end(), {0.1 + 0.38 * k, 0.5, 0.5});
  b.seed(seeds);
  particles_t& p = b.lpt.particles;
  build_even_particle_distribution(10, counts, offsets, n_local);
  ASSERT_EQ(p.n, counts[pe_rank]);
  for (int32_t i = 0; i < p.n; ++i) EXPECT_EQ(p.ids[i], offsets[pe_rank] + i + 1);
  EXPECT_EQ(p.n_global, 10);
  // Every particle drifts into the next element; nothing changes rank.
  const std::vector<int32_t> ids = p.ids;
  for (int32_t i = 0; i < p.n; ++i) p.x.x()[i] = std::fmod(p.x.x()[i] + 1.0, 4.0);
  b.lpt.migrate_and_sample();
  EXPECT_EQ(p.ids, ids);
  EXPECT_EQ(p.n_global, 10);
  for (int32_t i = 0; i < p.n; ++i) EXPECT_NEAR(p.u.x()[i], 1.5, 1e-13);
}

// All particles in element 0: the ranks without particles still take part in the migration,
// the sampling with drag, the snapshot and the advance.
TEST(Migration, EmptyRanksFinishEveryPhase) {
  const test::scratch_dir dir("lpt_migrate_empty");
  test::tracker_box b(4, true, 3, {1.0, 0.0, 0.0});
  b.lpt.nonlinear_coefficient = 0.15;
  b.lpt.nonlinear_exponent = 0.687;
  b.seed({0.2, 0.5, 0.5, 0.3, 0.4, 0.5, 0.25, 0.6, 0.4}, 0.1, 180.0);
  b.lpt.output.init(dir / "e.csv", true, 0);
  b.lpt.output_enabled = true;
  time_state_t ts;
  b.lpt.update_time_history(ts);
  for (int s = 1; s <= 3; ++s) {
    ts.t = 0.01 * s;
    ts.tstep = s;
    b.lpt.preprocess(ts);
    b.lpt.migrate_and_sample();
    b.lpt.write_snapshot(ts);
  }
  EXPECT_EQ(b.lpt.particles.n_global, 3);
  EXPECT_EQ(b.lpt.particles.n, pe_rank == 0 ? 3 : 0);
  for (int32_t i = 0; i < b.lpt.particles.n; ++i) EXPECT_GT(b.lpt.particles.u.x()[i], 0.0);
}

// Particles that leave the mesh, some just beyond a side (found by the search in an element
// but outside it), some far: under both strategies every rank removes its own, the same
// particles are left on every rank count, and every rank holds the same counts by reason
// (under strategy none a particle's last element may lie on another rank: no reason).
TEST(Migration, LostParticlesLeaveAlikeOnEveryRank) {
  for (int32_t strategy : {LPT_MIGRATE_OWNER, LPT_MIGRATE_NONE}) {
    SCOPED_TRACE(strategy);
    test::tracker_box b(4, true, 1, {0.0, 0.0, 0.0}, 1e-12, 1.0, strategy, true);
    b.lpt.zone_kind[0] = LPT_ZONE_OUTFLOW;
    b.lpt.zone_kind[2] = LPT_ZONE_WALL;
    b.lpt.global_interp.quiet = true;
    std::vector<double> seeds;
    for (int k = 0; k < 8; ++k) seeds.insert(seeds.end(), {0.25 + 0.5 * k, 0.5, 0.5});
    EXPECT_EQ(b.seed(seeds, 0.01, 900.0), 0);
    particles_t& p = b.lpt.particles;
    // Over one step of 0.1: 1 to x = -0.05 (outflow), 4 to y = -0.1 (wall), 5 to z = 3 and
    // 8 to x = 4.05 (zones of no known kind).
    for (int32_t i = 0; i < p.n; ++i) {
      const int32_t id = p.ids[i];
      p.u.x()[i] = id == 1 ? -3.0 : id == 8 ? 3.0 : 0.0;
      p.v.x()[i] = id == 4 ? -6.0 : 0.0;
      p.w.x()[i] = id == 5 ? 25.0 : 0.0;
    }
    time_state_t ts;
    b.lpt.update_time_history(ts);
    b.lpt.migrate_and_sample();
    ts.t = 0.1;
    ts.tstep = 1;
    b.lpt.preprocess(ts);
    b.lpt.migrate_and_sample();
    EXPECT_EQ(p.n_global, 4);
    std::vector<int32_t> ids;
    for (const auto& [id, x] : gather_all(p)) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 6, 7}));
    const std::array<int32_t, 3> want = strategy == LPT_MIGRATE_OWNER
                                            ? std::array<int32_t, 3>{1, 1, 2}
                                            : std::array<int32_t, 3>{0, 0, 4};
    EXPECT_EQ(b.lpt.lost_total, want);
    for (int32_t i = 0; i < p.n; ++i) EXPECT_EQ(p.x.x()[i], 0.25 + 0.5 * (p.ids[i] - 1));
  }
}
