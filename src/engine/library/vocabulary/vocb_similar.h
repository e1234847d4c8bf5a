// The similar-word search's own part: the upper-cased form of every word,
// kept sorted within each run of words with equal first code points, and
// the search of one run for the word most like a query.
//
// Sorted forms are a trie without nodes: the words under a prefix are one
// range of sorted places.  The prefixes that many words share keep their
// next code points in a table (hubs); the search takes them best first, by
// the bound of what any word below a prefix can still reach
// (vocb_similar.cpp), so that it reads the prefixes near the query and few
// others, and bounds the words of the rest sixteen at a time from their
// first code points kept by columns before it compares any.  A word costs
// its form's code points (one, two or four bytes each, as the widest
// needs), two 32-bit numbers and 18 bytes of columns; the hubs a little
// more.
//
// Work is counted in similar-word steps: a build that runs inside a call
// (a changed word table, or the forms of another set of casing rules) and
// every search spend the call's steps (call_budget.h); a build at load or
// after a sort spends none.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/sess.h"

struct vocabulary;

namespace zx {

// What the similar-word work of a call may still spend.
struct step_meter {
  uint64_t& left;
  zx_session_info_* call = nullptr;  // whose time backstop each take counts toward
  bool take(uint64_t n) {
    if (n > left || (call && !call_going(*call))) {
      left = 0;
      return false;
    }
    left -= n;
    return true;
  }
};

// [begin, end) of each run of words with equal first code points as
// stored, in word order.
using similar_runs = std::vector<std::pair<uint32_t, uint32_t>>;

struct similar_forms;
using similar_forms_ptr = std::shared_ptr<const similar_forms>;

// The forms of v's words by the casing rules of tag (null: the general
// rules), each run of runs sorted by form.  Throws std::bad_alloc.  With a
// meter every unit of work is charged, and when it runs out the build is
// dropped: null.
similar_forms_ptr similar_forms_build(const vocabulary& v, const char* tag, const similar_runs& runs,
                                      step_meter* meter);

// Which sets of casing rules give these same forms: every word compared is
// ASCII (the Lithuanian rules case it as the general ones do) and, beyond
// that, holds no "i" (so do the Turkish and Azeri ones).
struct similar_forms_sameness {
  bool ascii = false;
  bool dotless = false;
};
similar_forms_sameness similar_forms_same(const similar_forms& f);

// Room of the searches, kept between them.
struct similar_scratch {
  struct node {
    double bound;
    uint32_t lo, hi;  // sorted places
    uint32_t hub;     // its hub, if any
    uint16_t depth, miss1, miss2;
  };
  std::vector<node> heap;
};

// The best word of run r, [b, e), for the query form a (na > 0) as the full
// scan down from at and then up from at picks it: the greatest similarity,
// among equals the first scanned; before the scan the best is at with
// similarity 0.  best_at and best are in and out.  False when the steps ran
// out before the answer was certain.
bool similar_best(const similar_forms& f, similar_scratch& room, size_t r, uint32_t b, uint32_t e, uint32_t at,
                  const int32_t* a, uint32_t na, int threshold, uint32_t& best_at, double& best, step_meter& steps);

}  // namespace zx
