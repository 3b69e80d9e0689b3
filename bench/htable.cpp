// Inserts and lookups per second of the 8-byte integer hash table for 10^6 keys: a table
// sized for the keys up front, and one that starts at 4 slots and grows; sequential ids (as
// global point ids come) and scattered ones. The best of the repetitions is printed.
// Run by hand: ./htable [repetitions]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "adt/htable.hpp"

namespace {

constexpr int32_t n = 1000000;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// splitmix64: scattered keys without a library generator.
uint64_t splitmix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

struct result {
  double insert_s = 1e300;
  double lookup_s = 1e300;
  int32_t slots = 0;
};

result run(const std::vector<int64_t>& keys, int32_t initial, int reps) {
  result r;
  int64_t found = 0;
  for (int rep = 0; rep < reps; ++rep) {
    vork::htable_i8_t<> t;
    auto t0 = std::chrono::steady_clock::now();
    t.init(initial);
    for (int32_t i = 0; i < n; ++i) t.set(keys[i], i);
    const double ins = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    int64_t v = 0;
    for (int32_t i = 0; i < n; ++i) found += t.get(keys[i], v) == 0;
    const double look = seconds_since(t0);
    if (ins < r.insert_s) r.insert_s = ins;
    if (look < r.lookup_s) r.lookup_s = look;
    r.slots = t.size();
  }
  if (found != static_cast<int64_t>(n) * reps) std::printf("lookup missed keys\n");
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 5;
  std::vector<int64_t> sequential(n), scattered(n);
  uint64_t seed = 12345;
  for (int32_t i = 0; i < n; ++i) {
    sequential[i] = i + 1;
    scattered[i] = static_cast<int64_t>(splitmix(seed) >> 1);
  }
  std::printf("%-22s %10s %14s %14s   (%d keys, best of %d)\n", "i8 keys", "slots",
              "inserts/s", "lookups/s", n, reps);
  struct row {
    const char* name;
    const std::vector<int64_t>* keys;
    int32_t initial;
  };
  const row rows[] = {{"sequential, sized", &sequential, n},
                      {"sequential, grown", &sequential, 4},
                      {"scattered, sized", &scattered, n},
                      {"scattered, grown", &scattered, 4}};
  for (const auto& r : rows) {
    const result res = run(*r.keys, r.initial, reps);
    std::printf("%-22s %10d %14.4g %14.4g\n", r.name, res.slots, n / res.insert_s,
                n / res.lookup_s);
  }
  return 0;
}
