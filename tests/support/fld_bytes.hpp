#pragma once
// A reader of fld data files that knows only their documented bytes, as a user's script
// reads them: the 132-character header ("#std", word size, lx, ly, lz, element counts, time,
// counter, file numbers, field code), the test real 6.54321, one int32 id per element, then
// the value sections the code announces (X and U with gdim components, P, T, Snn one each),
// element record after element record, each component's lx*ly*lz values in turn. Fixed
// 4-byte reals only where the word size says 4.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vork::test {

struct fld_bytes {
  int32_t word = 0, lx = 0, ly = 0, lz = 0, nel = 0, counter = 0, gdim = 0;
  double time = 0.0;
  std::string code;
  float test_real = 0.0F;
  std::vector<int32_t> ids;
  // Sections in file order by name ("X", "U", "P", "T", "S01", ...), each component's values
  // gathered over the elements in file order: comp[c][e * lxyz + i].
  struct section {
    std::string name;
    std::vector<std::vector<double>> comp;
  };
  std::vector<section> sections;

  const section* find(const std::string& n) const {
    for (const auto& s : sections)
      if (s.name == n) return &s;
    return nullptr;
  }
};

inline fld_bytes read_fld_bytes(const std::string& path) {
  std::ifstream is(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
  fld_bytes f;
  if (bytes.size() < 136) return f;
  std::istringstream hs(bytes.substr(0, 132));
  std::string tag;
  int32_t nelt = 0, fid = 0, nfid = 0;
  hs >> tag >> f.word >> f.lx >> f.ly >> f.lz >> f.nel >> nelt >> f.time >> f.counter >> fid >>
      nfid >> f.code;
  f.gdim = f.lz > 1 ? 3 : 2;
  std::memcpy(&f.test_real, bytes.data() + 132, 4);
  size_t off = 136;
  f.ids.resize(static_cast<size_t>(f.nel));
  std::memcpy(f.ids.data(), bytes.data() + off, 4 * f.ids.size());
  off += 4 * f.ids.size();
  std::vector<std::pair<std::string, int32_t>> names;  // section, components
  for (size_t k = 0; k < f.code.size(); ++k) {
    const char c = f.code[k];
    if (c == 'X' || c == 'U') names.push_back({std::string(1, c), f.gdim});
    if (c == 'P' || c == 'T') names.push_back({std::string(1, c), 1});
    if (c == 'S') {
      const int32_t ns = std::stoi(f.code.substr(k + 1, 2));
      for (int32_t s = 1; s <= ns; ++s) {
        char nm[8];
        std::snprintf(nm, sizeof nm, "S%02d", s);
        names.push_back({nm, 1});
      }
      break;
    }
  }
  const size_t lxyz = static_cast<size_t>(f.lx) * f.ly * f.lz;
  for (const auto& [nm, nc] : names) {
    fld_bytes::section s{nm, std::vector<std::vector<double>>(static_cast<size_t>(nc))};
    for (auto& c : s.comp) c.resize(lxyz * f.nel);
    for (int32_t e = 0; e < f.nel; ++e)
      for (int32_t c = 0; c < nc; ++c)
        for (size_t i = 0; i < lxyz; ++i) {
          double v = 0.0;
          if (f.word == 4) {
            float x = 0.0F;
            std::memcpy(&x, bytes.data() + off, 4);
            v = x;
          } else {
            std::memcpy(&v, bytes.data() + off, 8);
          }
          off += static_cast<size_t>(f.word);
          s.comp[static_cast<size_t>(c)][e * lxyz + i] = v;
        }
    f.sections.push_back(std::move(s));
  }
  return f;
}

}  // namespace vork::test
