#pragma once
// Reads a probes CSV file the way a user's script does: N from the header line, N coordinate
// rows "x,y,z", then blocks of N rows "t,v1,...,vF". Anything such a script would choke on
// (an empty cell, a quote, a cell that is not a number, a row of the wrong length, a last
// block cut short) throws std::runtime_error naming the line.
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vork::test {

inline std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

inline std::vector<std::string> csv_cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream ss(line);
  for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

struct probes_table {
  int32_t n = 0;
  std::vector<std::string> names;
  std::vector<std::array<double, 3>> coords;
  std::vector<std::vector<std::vector<double>>> blocks;  // block, row, (t, values...)
};

inline std::vector<double> numeric_row(const std::string& line, std::size_t ncols,
                                       std::size_t lineno) {
  const std::vector<std::string> cells = csv_cells(line);
  const std::string where = "line " + std::to_string(lineno + 1) + ": " + line;
  if (cells.size() != ncols) throw std::runtime_error("ragged row, " + where);
  std::vector<double> v;
  for (const std::string& c : cells) {
    if (c.empty() || c.find('"') != std::string::npos)
      throw std::runtime_error("empty or quoted cell, " + where);
    char* end = nullptr;
    v.push_back(std::strtod(c.c_str(), &end));
    if (end != c.c_str() + c.size()) throw std::runtime_error("not a number, " + where);
  }
  return v;
}

inline probes_table read_probes_csv(const std::string& path) {
  const std::vector<std::string> lines = file_lines(path);
  if (lines.empty()) throw std::runtime_error("no header in " + path);
  const std::vector<std::string> head = csv_cells(lines[0]);
  if (head.size() < 2) throw std::runtime_error("short header: " + lines[0]);
  probes_table t;
  t.n = std::stoi(head[0]);
  const std::size_t nf = static_cast<std::size_t>(std::stoi(head[1]));
  t.names.assign(head.begin() + 2, head.end());
  if (t.names.size() != nf) throw std::runtime_error("header names: " + lines[0]);
  const std::size_t n = static_cast<std::size_t>(t.n);
  if (lines.size() < 1 + n) throw std::runtime_error("coordinates cut short in " + path);
  for (std::size_t j = 0; j < n; ++j) {
    const std::vector<double> c = numeric_row(lines[1 + j], 3, 1 + j);
    t.coords.push_back({c[0], c[1], c[2]});
  }
  const std::size_t rows = lines.size() - 1 - n;
  if (n == 0) {
    if (rows != 0) throw std::runtime_error("data rows without points in " + path);
    return t;
  }
  if (rows % n != 0) throw std::runtime_error("last block cut short in " + path);
  for (std::size_t k = 0; k < rows / n; ++k) {
    std::vector<std::vector<double>> block;
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t l = 1 + n + k * n + j;
      block.push_back(numeric_row(lines[l], 1 + nf, l));
    }
    t.blocks.push_back(std::move(block));
  }
  return t;
}

}  // namespace vork::test
