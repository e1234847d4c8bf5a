// What the programs over generated census names share: their options, the
// names drawn, how well grouping by a code does, and the thread's CPU clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/name_gen.h"

struct name_pass_options {
  size_t n = 0;
  uint64_t seed = 1;
  bool by_name = true;  // --by name|index, where the program takes it
  int passes = 1;
  std::string kb = TARVEX_DEMO_KB;
  std::string data = std::string(TARVEX_SOURCE_KB) + "/data";
};

// Reads --n, --seed, --passes, --kb, --data and, when by is true, --by into
// o (o.n holds the default); false after printing the usage.
inline bool name_pass_options_read(int argc, char** argv, bool by, name_pass_options& o) {
  bool ok = argc % 2 == 1;
  for (int i = 1; ok && i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--n") o.n = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--seed") o.seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (by && a == "--by") o.by_name = std::string(argv[i + 1]) != "index";
    else if (a == "--passes") o.passes = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--kb") o.kb = argv[i + 1];
    else if (a == "--data") o.data = argv[i + 1];
    else ok = false;
  }
  if (!ok)
    std::fprintf(stderr, "usage: %s [--n N] [--seed S]%s [--passes P] [--kb DIR] [--data DIR]\n", argv[0],
                 by ? " [--by name|index]" : "");
  return ok;
}

// o.n names drawn from the census lists under o.data; false after saying why.
inline bool name_pass_draw(const name_pass_options& o, const char* program, std::vector<zxtest::GeneratedName>& out) {
  zxtest::NameLists lists;
  if (!lists.load(o.data)) {
    std::fprintf(stderr, "%s: cannot read the name lists in %s\n", program, o.data.c_str());
    return false;
  }
  zxtest::NameGenerator gen(lists, o.seed);
  out.resize(o.n);
  for (auto& g : out) g = gen.next();
  return true;
}

inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline uint64_t name_pairs(uint64_t n) { return n < 2 ? 0 : n * (n - 1) / 2; }

// Grouping the names by their codes, counted in pairs of names: those that
// share a code (candidate), those of them naming one person (found), and
// all pairs naming one person (truth).
struct grouping_counts {
  size_t groups = 0;   // distinct codes
  size_t persons = 0;
  uint64_t candidate = 0, found = 0, truth = 0;
  double precision() const { return candidate ? static_cast<double>(found) / static_cast<double>(candidate) : 1.0; }
  double recall() const { return truth ? static_cast<double>(found) / static_cast<double>(truth) : 1.0; }
  double f1() const {
    const double p = precision(), r = recall();
    return p + r > 0 ? 2 * p * r / (p + r) : 0.0;
  }
};

// codes[i] is the code of names[i].
inline grouping_counts grouping_count(const std::vector<std::string>& codes,
                                      const std::vector<zxtest::GeneratedName>& names) {
  std::unordered_map<std::string, uint64_t> by_code, by_code_and_person;
  std::unordered_map<uint32_t, uint64_t> by_person;
  for (size_t i = 0; i < codes.size(); ++i) {
    ++by_code[codes[i]];
    ++by_code_and_person[codes[i] + '\x01' + std::to_string(names[i].person)];
    ++by_person[names[i].person];
  }
  grouping_counts g;
  g.groups = by_code.size();
  g.persons = by_person.size();
  for (const auto& [k, c] : by_code) g.candidate += name_pairs(c);
  for (const auto& [k, c] : by_code_and_person) g.found += name_pairs(c);
  for (const auto& [k, c] : by_person) g.truth += name_pairs(c);
  return g;
}
