// Exact expression steps charged by a few generated calls of each kind
// (machine code and interpreter, far reads, frames of backtracking grown,
// a match's charge paid after it, the budget spent), for every build to
// check alike: a charge is a function of the expression, the text and the
// settings only, never of the compiler, the allocator or the sanitizers.
// A change of the charging on purpose writes the new rows here: a failure
// prints the rows as they now are.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <string>

#include "support/rx_trial.h"

namespace rxgen {

struct charge_row {
  uint64_t seed, index;
  subject_kind kind;
  way w;
  uint64_t steps;
  bool warned;
};

// clang-format off
constexpr charge_row charge_rows[] = {
    {2, 400, subject_kind::near, way::chop, 28000000, true},
    {2, 400, subject_kind::near, way::regexlib, 2861531, true},
    {1, 160, subject_kind::near, way::regexlib, 2795997, true},
    {1, 160, subject_kind::near, way::chop, 28000000, true},
    {1, 808, subject_kind::prose, way::chop, 462151, false},
    {1, 808, subject_kind::prose, way::regexlib, 462151, false},
    {1, 808, subject_kind::near, way::regexlib, 2665058, true},
    {1, 2736, subject_kind::worst, way::chop, 28000000, true},
    {1, 1061, subject_kind::run, way::chop, 28000000, true},
    {1, 7132, subject_kind::near, way::regexlib, 28000000, true},
    {5, 6928, subject_kind::run, way::chop, 28000000, true},
    {3, 7094, subject_kind::run, way::regexlib, 28000000, true},
    {1, 4637, subject_kind::worst, way::regexlib, 5200, false},
    {1, 9778, subject_kind::near, way::chop, 8745945, false},
    {1, 0, subject_kind::prose, way::chop, 359, false},
    {1, 1, subject_kind::prose, way::regexlib, 28000000, true},
    {1, 2, subject_kind::near, way::chop, 393, false},
    {1, 3, subject_kind::run, way::regexlib, 28000000, true},
    {3, 7380, subject_kind::run, way::regexlib, 28000000, true},
    {9, 6194, subject_kind::prose, way::regexlib, 28000000, true},
    {10, 9452, subject_kind::near, way::chop, 28000000, true},
    {1, 8988, subject_kind::near, way::chop, 859, false},
    {1, 681, subject_kind::run, way::regexlib, 7419168, false},
};
// clang-format on

// A digest of the first expressions of seeds 1 and 2 with their texts, and
// what it is: the generator makes the same in every build.
inline uint64_t generator_digest() {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](const std::string& x) {
    for (unsigned char c : x) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  };
  for (uint64_t seed : {1, 2})
    for (uint64_t i = 0; i < 400; ++i) {
      const generated g = expression_at(seed, i);
      add(g.text);
      add(g.near);
      add(g.letters);
      for (subject_kind k : subject_kinds) add(subject(g, k, i));
    }
  return h;
}
constexpr uint64_t generator_digest_made = 10291204697369912523u;

// Each row's call made afresh in t: the rows whose charge or warning
// differs, written as rows of the table (empty when all agree).
inline std::string charge_differences(trial& t) {
  std::string out;
  for (const charge_row& r : charge_rows) {
    const generated g = expression_at(r.seed, r.index);
    const trial::taken taken = t.set(g.text);
    if ((r.w == way::chop ? taken.chop : taken.regexlib) != 0) {
      out += "not taken: " + std::to_string(r.seed) + ":" + std::to_string(r.index) + "\n";
      continue;
    }
    const call_outcome o = t.run(r.w, subject(g, r.kind, r.index));
    if (o.steps == r.steps && o.warned == r.warned) continue;
    char line[200];
    std::snprintf(line, sizeof line,
                  "    {%" PRIu64 ", %" PRIu64 ", subject_kind::%s, way::%s, %" PRIu64 ", %s},  // was %" PRIu64 "%s\n",
                  r.seed, r.index, subject_name(r.kind), way_name(r.w), o.steps, o.warned ? "true" : "false",
                  r.steps, r.warned ? " warned" : "");
    out += line;
  }
  return out;
}

}  // namespace rxgen
