#pragma once
// A minimal reader of fld data files for tests: the 132-character header, the test pattern,
// the element ids and the value sections X, U, P, T, S01.. in field-code order, each element
// record as the file stores it. It knows the byte layout only, none of the library's readers,
// so a test of a writer does not read the file back with the writer's own code.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace vork::test {

struct fld_contents {
  std::string header;  // the 132 characters
  int word = 0;        // 4 or 8
  int lx = 0, ly = 0, lz = 0;
  int64_t nelv = 0;
  double time = 0.0;
  int64_t counter = 0;
  std::string code;  // the field code, trailing blanks removed
  bool has_x = false, has_u = false, has_p = false, has_t = false;
  int ns = 0;
  std::vector<int32_t> ids;
  // Per section: N records; vector sections hold D components of L values per record.
  std::vector<double> x, u, p, t;
  std::vector<std::vector<double>> s;

  int64_t points() const { return int64_t{lx} * ly * lz; }
};

inline fld_contents read_fld(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 136) throw std::runtime_error("short fld file " + path);
  fld_contents f;
  f.header = bytes.substr(0, 132);
  auto col = [&](int from, int to) { return f.header.substr(from - 1, to - from + 1); };
  if (col(1, 4) != "#std") throw std::runtime_error("not an fld file " + path);
  f.word = std::stoi(col(6, 6));
  f.lx = std::stoi(col(8, 9));
  f.ly = std::stoi(col(11, 12));
  f.lz = std::stoi(col(14, 15));
  f.nelv = std::stoll(col(17, 26));
  f.time = std::stod(col(39, 58));
  f.counter = std::stoll(col(60, 68));
  f.code = col(84, 93);
  f.code.erase(f.code.find_last_not_of(' ') + 1);
  size_t k = 0;
  auto take = [&](char c) {
    if (k < f.code.size() && f.code[k] == c) {
      ++k;
      return true;
    }
    return false;
  };
  f.has_x = take('X');
  f.has_u = take('U');
  f.has_p = take('P');
  f.has_t = take('T');
  if (take('S')) f.ns = std::stoi(f.code.substr(k, 2));
  const int dim = f.lz == 1 ? 2 : 3;
  size_t at = 136;
  auto need = [&](size_t n) {
    if (at + n > bytes.size()) throw std::runtime_error("truncated fld file " + path);
  };
  need(4 * static_cast<size_t>(f.nelv));
  f.ids.resize(static_cast<size_t>(f.nelv));
  std::memcpy(f.ids.data(), bytes.data() + at, 4 * f.ids.size());
  at += 4 * f.ids.size();
  auto section = [&](std::vector<double>& out, int components) {
    const size_t n = static_cast<size_t>(f.nelv * f.points() * components);
    need(n * f.word);
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
      if (f.word == 8) {
        std::memcpy(&out[i], bytes.data() + at + 8 * i, 8);
      } else {
        float v = 0.0f;
        std::memcpy(&v, bytes.data() + at + 4 * i, 4);
        out[i] = v;
      }
    }
    at += n * f.word;
  };
  if (f.has_x) section(f.x, dim);
  if (f.has_u) section(f.u, dim);
  if (f.has_p) section(f.p, 1);
  if (f.has_t) section(f.t, 1);
  f.s.resize(static_cast<size_t>(f.ns));
  for (auto& si : f.s) section(si, 1);
  return f;
}

/// The lines of the fld series file.
inline std::vector<std::string> read_series(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace vork::test
