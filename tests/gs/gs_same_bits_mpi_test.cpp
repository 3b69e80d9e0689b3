// The one-pass local combination gives, bit for bit, what the list gather and scatter gave:
// the reference below is the operation as it stood before, with the list kernels of that
// time, run on deformed and periodic boxes, lx 2, 5 and 8, every operation, on any number of
// ranks. Sums across ranks are combined in a fixed order: repeated runs agree bit for bit.
#include <gtest/gtest.h>
#include <mpi.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"

namespace vork {
namespace {

using vec = std::vector<double>;

// ---- The list kernels as they were, kept as the reference ----

template <int32_t OP>
void ref_gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
                const int32_t* points, const double* u, const int32_t* indices, int32_t run_count,
                const int32_t* run_len, const int32_t* run_off) {
  for (int32_t r = 0; r < run_count; ++r) {
    const int32_t k = run_off[r];
    const int32_t len = run_len[r];
    double acc = u[indices[k]];
    for (int32_t j = 1; j < len; ++j) acc = gs_combine<OP>(u[indices[k + j]], acc);
    values[points[k]] = acc;
  }
  if (tail == gs_tail_t::singles) {
    for (int32_t i = tail_start; i < count; ++i) values[points[i]] = u[indices[i]];
  } else {
    for (int32_t i = tail_start; i + 1 < count; i += 2)
      values[points[i]] = gs_combine<OP>(u[indices[i]], u[indices[i + 1]]);
  }
}

void ref_scatter(const double* values, int32_t count, const int32_t* points, double* u,
                 const int32_t* indices, int32_t run_count, const int32_t* run_len,
                 const int32_t* run_off) {
  for (int32_t r = 0; r < run_count; ++r) {
    const int32_t k = run_off[r];
    const double w = values[points[k]];
    for (int32_t j = 0; j < run_len[r]; ++j) u[indices[k + j]] = w;
  }
  const int32_t s = run_count > 0 ? run_off[run_count - 1] + run_len[run_count - 1] : 0;
  for (int32_t i = s; i < count; ++i) u[indices[i]] = values[points[i]];
}

// The operation as it was: shared gather, exchange started, local gather and scatter through
// the point values, exchange completed, shared scatter.
void ref_op(gs_t& gs, double* u, int32_t n, int32_t op) {
  vec local(gs.local_values.size());
  gs_with_op(op, [&](auto o) {
    constexpr int32_t OP = o.value;
    const bool exchange = pe_size > 1;
    if (exchange) {
      gs.comm->nbrecv(0);
      ref_gather<OP>(gs.shared_values.data(), gs.shared_count, gs.shared_tail_start,
                     gs_tail_t::singles, gs.shared_points.data(), u, gs.shared_indices.data(),
                     gs.shared_run_count, gs.shared_run_len.data(), gs.shared_run_off.data());
      gs.comm->nbsend(gs.shared_values.data(), gs.shared_count, 0, nullptr, nullptr);
    }
    ref_gather<OP>(local.data(), gs.local_count, gs.local_tail_start, gs_tail_t::pairs,
                   gs.local_points.data(), u, gs.local_indices.data(), gs.local_run_count,
                   gs.local_run_len.data(), gs.local_run_off.data());
    ref_scatter(local.data(), gs.local_count, gs.local_points.data(), u, gs.local_indices.data(),
                gs.local_run_count, gs.local_run_len.data(), gs.local_run_off.data());
    if (exchange) {
      gs.comm->nbwait(gs.shared_values.data(), gs.shared_count, op, nullptr);
      ref_scatter(gs.shared_values.data(), gs.shared_count, gs.shared_points.data(), u,
                  gs.shared_indices.data(), gs.shared_run_count, gs.shared_run_len.data(),
                  gs.shared_run_off.data());
    }
  });
  (void)n;
}

// ---- Fixtures ----

bool same_bits(const vec& a, const vec& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return false;
  return true;
}

// Values whose combination depends on its order: for the sum, magnitudes far apart; for the
// product, factors near 1; for minimum and maximum, signed zeros and NaNs among a few values.
vec values_for(int32_t op, int64_t n, unsigned seed) {
  std::mt19937_64 gen(seed + 7919u * unsigned(pe_rank));
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 5), expo(-30, 30);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double few[6] = {-0.0, 0.0, nan, 1.0, -1.0, 0.5};
  vec u(static_cast<size_t>(n));
  for (auto& x : u) {
    if (op == GS_OP_ADD)
      x = std::ldexp(d(gen), expo(gen));
    else if (op == GS_OP_MUL)
      x = 1.0 + 1e-3 * d(gen);
    else
      x = few[pick(gen)];
  }
  return u;
}

struct mesh_case {
  const char* name;
  std::function<void(mesh_t&)> build;
};

// Element b of the box on rank b % pe_size: corners and edges on three and four ranks.
std::vector<std::vector<int32_t>> round_robin(int32_t elements) {
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(pe_size));
  for (int32_t b = 0; b < elements; ++b) lists[b % pe_size].push_back(b);
  return lists;
}

const mesh_case meshes[] = {
    {"deformed box",
     [](mesh_t& m) { test::box_mesh(m, 3, 3, 2, test::box_options{.deformed = true}); }},
    {"periodic box",
     [](mesh_t& m) {
       test::box_mesh_split(m, 4, 3, 2, round_robin(24),
                            test::box_split_options{.periodic_x = true});
     }},
};

void build(test::coef_chain& ch, const mesh_case& mc, int32_t lx) {
  {
    test::stdio_capture quiet;
    mc.build(ch.msh);
    quiet.finish();
  }
  ch.build(lx);
}

}  // namespace

TEST(GsSameBits, EveryOperationEqualsTheListKernels) {
  for (const mesh_case& mc : meshes) {
    for (int32_t lx : {2, 5, 8}) {
      test::coef_chain ch;
      build(ch, mc, lx);
      gs_t& gs = ch.gs;
      const int32_t n = ch.dof.size();
      // The regrouped list holds at most one index per local entry.
      EXPECT_LE(gs.local_order.entries.size(), static_cast<size_t>(gs.local_count));
      for (int32_t op = GS_OP_ADD; op <= GS_OP_MAX; ++op) {
        SCOPED_TRACE(std::string(mc.name) + ", lx " + std::to_string(lx) + ", op " +
                     std::to_string(op));
        vec u = values_for(op, n, 1), ref = u;
        gs.op_vector(u.data(), n, op);
        ref_op(gs, ref.data(), n, op);
        EXPECT_TRUE(same_bits(u, ref));
        // Three components in one exchange, each as one operation.
        vec x[3], r[3];
        for (int c = 0; c < 3; ++c) r[c] = x[c] = values_for(op, n, 10 + c);
        gs.op_vector3(x[0].data(), x[1].data(), x[2].data(), n, op);
        for (int c = 0; c < 3; ++c) {
          ref_op(gs, r[c].data(), n, op);
          EXPECT_TRUE(same_bits(x[c], r[c])) << "component " << c;
        }
      }
    }
  }
}

// A sum whose last bits depend on the order of its terms, repeated: one result, also for
// points held by three and four ranks.
TEST(GsSameBits, RepeatedSumsAgree) {
  test::coef_chain ch;
  build(ch, meshes[1], 4);
  const int32_t n = ch.dof.size();
  const vec u0 = values_for(GS_OP_ADD, n, 3);
  vec first = u0;
  ch.gs.op_vector(first.data(), n, GS_OP_ADD);
  for (int rep = 1; rep < 5; ++rep) {
    vec u = u0;
    ch.gs.op_vector(u.data(), n, GS_OP_ADD);
    EXPECT_TRUE(same_bits(u, first)) << "repetition " << rep;
  }
  vec x = u0, y = u0, z = u0;
  ch.gs.op_vector3(x.data(), y.data(), z.data(), n, GS_OP_ADD);
  EXPECT_TRUE(same_bits(x, first) && same_bits(y, first) && same_bits(z, first));
}

}  // namespace vork
