// The search-and-replace rule engine: rule syntax and its error texts, the
// prepare (sort, numbering, trie), the choice among competing matches, and
// no heap use per run once the work area is warm.  Runs through the
// phonetics exports are in phx_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/library/phonetics/rulesub.h"
#include "support/rulesub_reference.h"

// The heap allocations counted while armed (this program's operator new).
#include "support/alloc_count.h"

namespace {
std::atomic<bool>& counting = zxtest::alloc_counting;
std::atomic<long>& allocations = zxtest::alloc_count;
}  // namespace

namespace {

struct rule {
  const char* search;
  const char* replacement;
  int priority;
  int flags;
};

std::unique_ptr<rulesub> make(const std::vector<rule>& rules) {
  std::unique_ptr<rulesub> r = zx::rulesub_create();
  for (const rule& x : rules) EXPECT_EQ(zx::rulesub_rule_add(*r, x.search, x.replacement, x.priority, x.flags), 0) << x.search;
  return r;
}

// The text of a rule's search, as stored.
std::string search_of(const rulesub& r, size_t i) { return zx::codepoints_text(r.rules[i].search); }

std::string run(const rulesub& r, const std::string& in, int* result = nullptr, size_t limit = 1024) {
  static std::unique_ptr<zx::phonetics_work> w = zx::phonetics_work_create();
  char out[1025];
  int rc = zx::rulesub_run(r, *w, in, out, limit);
  if (result) *result = rc;
  return out;
}

}  // namespace

// ---- syntax ----

TEST(RuleSyntax, EachFaultHasItsResultAndText) {
  const struct {
    const char* search;
    int flags;
    int at_add;     // result of the add
    int at_prepare; // result of the prepare (after a good add)
    const char* text;
  } cases[] = {
      {"A^B", 0, 0, 11, "'^' must be first char of rule"},
      {"A$B", 0, 0, 11, "'$' must be last char of rule"},
      {"$A", 0, 0, 11, "'$' must be last char of rule"},
      {"[AB", 0, 0, 11, "No closing ']' in rule"},
      {"A[\\]", 0, 0, 11, "No closing ']' in rule"},  // the escaped "]" closes nothing
      {"/AB", 0, 0, 11, "'/' cannot be first char of rule"},
      {"A/B/C", 0, 0, 11, "Extraneous '/' in rule"},
      {"", 0, 10, 0, "Search or replace string not specified"},
      {"AB", 6, 10, 0, "Can't use REWIND and IGNORE flag together"},
      {"^A$", 0, 0, 0, ""},
      {"A\\^B\\$C", 0, 0, 0, ""},  // escaped anchors are literals
      {"A\\", 0, 0, 0, ""},        // a final "\" is itself
      {"[^^$]/.", 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    std::unique_ptr<rulesub> r = zx::rulesub_create();
    int added = zx::rulesub_rule_add(*r, c.search, "X", 50, c.flags);
    EXPECT_EQ(added, c.at_add) << c.search;
    int prepared = added ? -1 : zx::rulesub_prepare(*r);
    if (!added) {
      EXPECT_EQ(prepared, c.at_prepare) << c.search;
    }
    EXPECT_STREQ(r->error, c.text) << c.search;
    if (prepared > 0) {  // a failed prepare keeps no trie and leaves the rules addable
      EXPECT_EQ(r->state, zx::RULESUB_NEW);
      EXPECT_FALSE(r->trie);
    }
  }
}

TEST(RuleSyntax, DuplicatesAndLengthLimits) {
  // The same search elements twice, whatever the priorities; equal sets too.
  for (auto pair : {std::vector<rule>{{"AB", "X", 50, 0}, {"AB", "Y", 60, 0}},
                    std::vector<rule>{{"[BA]C", "X", 50, 0}, {"[AB]C", "Y", 50, 2}},
                    std::vector<rule>{{"^ $", "X", 50, 0}, {"^\\ $", "Y", 50, 0}}}) {
    std::unique_ptr<rulesub> r = make(pair);
    EXPECT_EQ(zx::rulesub_prepare(*r), 11) << pair[0].search;
    EXPECT_STREQ(r->error, "Duplicate rule found");
  }
  // A set and its negation, or a literal and a set of it, are different elements.
  std::unique_ptr<rulesub> r = make({{"[AB]", "X", 50, 0}, {"[^AB]", "Y", 50, 0}, {"A", "Z", 50, 0}, {"[A]", "W", 50, 0}});
  EXPECT_EQ(zx::rulesub_prepare(*r), 0) << r->error;

  // 256 characters are a rule; 257 are refused, never cut, with the rule named.
  std::unique_ptr<rulesub> l = zx::rulesub_create();
  std::string at_most(256, 'A'), over(257, 'A');
  std::string wide;
  for (int i = 0; i < 256; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(zx::rulesub_rule_add(*l, at_most, at_most, 50, 0), 0);
  EXPECT_EQ(zx::rulesub_rule_add(*l, wide, "x", 50, 0), 0);
  EXPECT_EQ(zx::rulesub_rule_add(*l, over, "B", 50, 0), 11);
  EXPECT_STREQ(l->error, "Rule 3: a search or replacement longer than 256 characters");
  EXPECT_EQ(zx::rulesub_rule_add(*l, "B", over, 50, 0), 11);
  EXPECT_EQ(l->rules.size(), 2u);
  EXPECT_EQ(zx::rulesub_rule_add(*l, "B", "C", 50, 0), 0);
  EXPECT_STREQ(l->error, "");  // a good add clears the text
}

TEST(RuleSyntax, SpaceSearchesAreStoredAsOneSpace) {
  std::unique_ptr<rulesub> r = make({{"^ $", "", 50, 0}, {"^\\ $X", "-", 40, 0}, {"^ A$", "B", 30, 0}});
  EXPECT_EQ(search_of(*r, 0), " ");
  EXPECT_EQ(search_of(*r, 1), " ");
  EXPECT_EQ(search_of(*r, 2), "^ A$");  // only the table's texts stand for a space
  // No markers around the space's replacement.
  EXPECT_EQ(r->rules[0].anchored.size(), 0u);
  EXPECT_EQ(r->rules[2].anchored.front(), zx::MARK_WORD_START);
  EXPECT_EQ(r->rules[2].anchored.back(), zx::MARK_WORD_END);
}

// ---- prepare ----

TEST(RulePrepare, SortsByPriorityThenInsertionAndRunsOnlyOnce) {
  std::unique_ptr<rulesub> r =
      make({{"A", "1", 50, 0}, {"B", "2", 90, 0}, {"C", "3", 50, 0}, {"D", "4", 90, 0}, {"E", "5", 10, 0}});
  EXPECT_EQ(r->rules[2].number, 3);  // numbers count from 1 as added
  ASSERT_EQ(zx::rulesub_prepare(*r), 0);
  const char* order[] = {"B", "D", "A", "C", "E"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(search_of(*r, i), order[i]);
    EXPECT_EQ(r->rules[i].number, static_cast<int>(i));
  }
  EXPECT_EQ(r->state, zx::RULESUB_PREPARED);
  EXPECT_EQ(zx::rulesub_prepare(*r), 10);
  EXPECT_STREQ(r->error, "Invalid state for prepare");
  EXPECT_EQ(zx::rulesub_rule_add(*r, "F", "6", 50, 0), 10);
  EXPECT_STREQ(r->error, "Rules cannot be added after prepare");
  EXPECT_EQ(r->rules.size(), 5u);
}

TEST(RulePrepare, LengthsCountElementsAndStopAtTheSlash) {
  std::unique_ptr<rulesub> r = make({{"^A[BC]/D$", "X", 50, 0}, {"\\/\\[.", "Y", 40, 0}});
  ASSERT_EQ(zx::rulesub_prepare(*r), 0) << r->error;
  EXPECT_EQ(r->rules[0].search_length, 5);
  EXPECT_EQ(r->rules[0].consumed_length, 3);
  EXPECT_EQ(r->rules[1].search_length, 3);
  EXPECT_EQ(r->rules[1].consumed_length, 3);
}

// ---- the run, at the level of results and texts ----

TEST(RuleRun, ResultsAndTexts) {
  std::unique_ptr<rulesub> fresh = make({{"A", "B", 50, 0}});
  int rc = -5;
  EXPECT_EQ(run(*fresh, "A", &rc), "");
  EXPECT_EQ(rc, 10);
  EXPECT_EQ(run(*fresh, "", &rc), "");  // empty input comes first
  EXPECT_EQ(rc, 0);

  std::unique_ptr<rulesub> same = make({{"A", "A", 50, 2}});
  ASSERT_EQ(zx::rulesub_prepare(*same), 0);
  EXPECT_EQ(run(*same, "A", &rc), "A");
  EXPECT_EQ(rc, 20);
  EXPECT_EQ(run(*same, "A", &rc, 0), "");  // a cut output says so first
  EXPECT_EQ(rc, 2);

  // An output cut at the limit keeps what fitted, whole characters only,
  // replacements and words after the cut included.
  std::unique_ptr<rulesub> wide = make({{"E", "\xc3\x89", 50, 0}});
  ASSERT_EQ(zx::rulesub_prepare(*wide), 0);
  const struct {
    const char* in;
    size_t limit;
    const char* out;
    int result;
  } cuts[] = {
      {"ABED", 3, "AB", 2},           {"ABED", 4, "AB\xc3\x89", 2}, {"ABED", 5, "AB\xc3\x89" "D", 0},
      {"AB \xc3\xa9" "D", 2, "AB", 2}, {"AB \xc3\xa9" "D", 3, "AB ", 2}, {"AB CD", 4, "AB C", 2},
      {"AB CD", 5, "AB CD", 0},
  };
  for (const auto& c : cuts) {
    EXPECT_EQ(run(*wide, c.in, &rc, c.limit), c.out) << c.in << " " << c.limit;
    EXPECT_EQ(rc, c.result) << c.in << " " << c.limit;
  }

  // A rule that takes only a marker and starts a new word puts none back.
  std::unique_ptr<rulesub> start = make({{"^", "X", 50, 1}});
  ASSERT_EQ(zx::rulesub_prepare(*start), 0);
  EXPECT_EQ(run(*start, "AB CD", &rc), "XAB XCD");
  EXPECT_EQ(rc, 0);
}

TEST(RuleRun, GrowingRewindsStopBeforeTheTextRunsAway) {
  // Each rewind gives more text to rewind, and many rules make a large
  // budget: rewinding stops once the pending text is far past any real one.
  std::vector<rule> rules = {{"A", "", 50, 2}};
  std::vector<std::string> fillers;
  for (int i = 0; i < 60; ++i) fillers.push_back("Q" + std::to_string(i));
  for (const std::string& f : fillers) rules.push_back({f.c_str(), "", 40, 0});
  const std::string many(256, 'A');
  rules[0].replacement = many.c_str();
  std::unique_ptr<rulesub> r = make(rules);
  ASSERT_EQ(zx::rulesub_prepare(*r), 0);
  std::unique_ptr<zx::phonetics_work> w = zx::phonetics_work_create();
  char out[1025];
  EXPECT_EQ(zx::rulesub_run(*r, *w, std::string(1000, 'A'), out, 1024), 2);  // far more than fits
  EXPECT_EQ(std::strlen(out), 1024u);
  EXPECT_LT(w->input.capacity(), 140000u);
}

// ---- the choice among competing matches (a golden corpus) ----

// Each case pins the order in which matches are found (the root first, then
// the nodes the last element reached, the latest first) and the choice among
// them.
TEST(RuleMatchSelect, GoldenCorpus) {
  const struct {
    std::vector<rule> rules;
    const char* in;
    const char* out;
  } cases[] = {
      // The higher priority takes the overlap.
      {{{"AB", "x", 50, 0}, {"BCD", "y", 90, 0}}, "ABCD", "Ay"},
      {{{"ABC", "x", 50, 0}, {"B", "y", 90, 0}}, "ABC", "AyC"},
      // A match that ends before the chosen one begins is applied first ...
      {{{"A", "x", 10, 0}, {"BC", "y", 90, 0}}, "ABC", "xy"},
      // ... and the choice among those is made the same way: A (ending before
      // B begins) goes first, then B, then CDE, though CDE ranks highest.
      {{{"ABCDF", "9", 10, 0}, {"A", "1", 20, 0}, {"B", "2", 30, 0}, {"CDE", "3", 90, 0}}, "ABCDE", "123"},
      // AB and B end together; B outranks AB.
      {{{"ABCDF", "9", 10, 0}, {"AB", "1", 20, 0}, {"B", "2", 30, 0}, {"CDE", "3", 90, 0}}, "ABCDE", "A23"},
      // BC overlaps AB and outranks it; EFG comes after.
      {{{"ABCDEFX", "9", 10, 0}, {"AB", "1", 20, 0}, {"BC", "2", 60, 0}, {"EFG", "3", 90, 0}}, "ABCDEFG", "A2D3"},
      // The same rule at two positions: the first.
      {{{"AA", "x", 50, 0}}, "AAA", "xA"},
      // A node reached by an element waits for the next one.
      {{{"AA", "x", 50, 0}}, "A", "A"},
      // Right context: tested, not replaced, scanned again.
      {{{"AB/D", "X", 50, 0}}, "ABD ABE", "XD ABE"},
      {{{"C/[EIY]", "S", 60, 0}, {"C", "K", 40, 0}}, "CICA", "SIKA"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<rulesub> r = make(c.rules);
    ASSERT_EQ(zx::rulesub_prepare(*r), 0) << r->error;
    int rc = -1;
    EXPECT_EQ(run(*r, c.in, &rc), c.out) << c.in << " with " << c.rules.size() << " rules";
    EXPECT_EQ(rc, 0);
  }
}

// A run spends the caller's trie steps whatever its rules; when they run
// out it stops as circular rewinding does, the text not yet rewritten going
// out as it stands.  Steps enough give the result a whole budget gives.
TEST(RuleRun, StepsRunOutAsCircularRewinding) {
  std::unique_ptr<rulesub> r = make({{"PH", "F", 80, 0}, {"^KN", "N", 90, 0}});
  ASSERT_EQ(zx::rulesub_prepare(*r), 0);
  std::unique_ptr<zx::phonetics_work> w = zx::phonetics_work_create();
  const std::string in = "KNIGHT PHILLIPS PHELPS";
  char out[1025];
  uint64_t steps = 1000000;
  ASSERT_EQ(zx::rulesub_run(*r, *w, in, out, 1024, steps), 0);
  EXPECT_STREQ(out, "NIGHT FILLIPS FELPS");
  const uint64_t used = 1000000 - steps;
  steps = used;
  EXPECT_EQ(zx::rulesub_run(*r, *w, in, out, 1024, steps), 0);  // exactly enough
  steps = used / 2;
  EXPECT_EQ(zx::rulesub_run(*r, *w, in, out, 1024, steps), 20);
  EXPECT_EQ(steps, 0u);
  EXPECT_STREQ(w->error, "Rewriting spent the steps one call may take; the rest of the text was left as it stands.");
  // What was rewritten, then the rest as it stands.
  const std::string half = out;
  EXPECT_EQ(half.substr(0, 6), "NIGHT ");
  EXPECT_EQ(in.substr(in.size() - 4), half.substr(half.size() - 4));
}

// Past ASCII, a node of many children finds its literal child by a search
// and keeps it in its place among the sets: the same rewriting as a node
// whose few children are tried one by one.
TEST(RuleRun, WideLiteralsOfANodeOfManyChildrenMatchAsFewDo) {
  const std::vector<rule> few = {{"\xC3\x89", "E", 50, 0},           // É
                                 {"[\xC3\x89\xC3\x88]X", "F", 60, 0},  // [ÉÈ]X, higher: its match wins
                                 {"\xC3\x96", "O", 50, 0},           // Ö
                                 {"\xE2\x82\xAC", "EUR", 50, 0}};   // €
  std::vector<rule> many = few;
  for (const char* filler : {"Q1", "Q2", "Q3", "Q4", "Q5", "Q6", "Q7", "Q8"}) many.push_back({filler, "", 10, 0});
  std::unique_ptr<rulesub> a = make(few), b = make(many);
  ASSERT_EQ(zx::rulesub_prepare(*a), 0);
  ASSERT_EQ(zx::rulesub_prepare(*b), 0);
  for (const char* text : {"\xC3\x89T\xC3\x89", "\xC3\x89X \xC3\x88X", "\xC3\x96L \xE2\x82\xAC" "5", "\xC3\xA9"}) {
    int ra = -1, rb = -1;
    EXPECT_EQ(run(*a, text, &ra), run(*b, text, &rb)) << text;
    EXPECT_EQ(ra, rb) << text;
  }
}

TEST(RuleMatchSelect, ChoiceOverMatchLists) {
  // Rules by sorted position: 0 "EFG" (3 long), 1 "BC" (2), 2 "AB" (2), 3 "B" (1).
  std::vector<zx::rulesub_rule> rules(4);
  const int lengths[] = {3, 2, 2, 1};
  for (int i = 0; i < 4; ++i) {
    rules[i].number = i;
    rules[i].search_length = lengths[i];
  }
  const struct {
    std::vector<int32_t> matches, ends;
    size_t chosen;
  } cases[] = {
      {{2}, {1}, 0},
      {{2, 1, 0}, {1, 2, 6}, 1},     // BC: it ends before EFG and outranks the overlapping AB
      {{3, 2, 0}, {1, 1, 6}, 1},     // AB outranks B; both end before EFG begins
      {{0, 3}, {2, 3}, 0},           // EFG ranks highest and comes first
      {{3, 0}, {0, 3}, 0},           // B ends at 0, before EFG (1..3) begins
      {{1, 1, 0}, {2, 4, 7}, 0},     // the same rule twice: the first
  };
  for (const auto& c : cases)
    EXPECT_EQ(zx::rulesub_match_select(rules, c.matches.data(), c.ends.data(), c.matches.size()), c.chosen)
        << c.matches.size() << " matches";
}

// The choice over many matches (a table and a halving search) agrees with
// the selection as the rule engine states it, written here by scanning.
size_t select_by_scanning(const std::vector<zx::rulesub_rule>& rules, const std::vector<int32_t>& m,
                          const std::vector<int32_t>& e) {
  auto lowest = [&](size_t end) {
    size_t best = 0;
    for (size_t i = 1; i <= end; ++i)
      if (rules[m[i]].number < rules[m[best]].number) best = i;
    return best;
  };
  size_t depth = 0, k = lowest(m.size() - 1);
  for (;;) {
    if (k > 0) {
      size_t j = k;
      while (j > 0 && e[j - 1] > e[k] - rules[m[k]].search_length) --j;
      if (j > 0) {
        ++depth;
        k = lowest(j - 1);
        continue;
      }
    }
    if (depth == 0) return k;
    --depth;
    if (k > 0 && rules[m[lowest(k - 1)]].number < rules[m[k]].number) k = lowest(k - 1);
  }
}

TEST(RuleMatchSelect, ManyMatchesChooseAsTheStatedSelection) {
  std::vector<zx::rulesub_rule> rules(12);
  for (int i = 0; i < 12; ++i) {
    rules[i].number = i;
    rules[i].search_length = 1 + (i * 7) % 5;
  }
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 500; ++round) {
    const size_t count = 2 + next(60);
    std::vector<int32_t> m(count), e(count);
    int32_t end = 0;
    for (size_t i = 0; i < count; ++i) {
      m[i] = static_cast<int32_t>(next(12));
      end += static_cast<int32_t>(next(3));  // ends never fall
      e[i] = end;
    }
    EXPECT_EQ(zx::rulesub_match_select(rules, m.data(), e.data(), count), select_by_scanning(rules, m, e))
        << "round " << round << ", " << count << " matches";
  }
}

// ---- no heap once warm ----

TEST(RuleRun, WarmWorkAreaRunsWithoutHeap) {
  std::unique_ptr<rulesub> r = make({{"^KN", "N", 90, 0},
                                      {"PH", "F", 80, 0},
                                      {"C/[EIY]", "S", 60, 0},
                                      {"C", "K", 40, 0},
                                      {"E$", "", 40, 0},
                                      {"AA", "A", 50, 2},
                                      {"-", " ", 90, 1}});
  ASSERT_EQ(zx::rulesub_prepare(*r), 0);
  std::string longest;
  while (longest.size() < 1000) longest += "A C ";
  std::string rewinding(300, 'A');
  const std::string texts[] = {"KNIGHT PHILLIPS", "CICERO-ACE", longest, rewinding};
  std::unique_ptr<zx::phonetics_work> w = zx::phonetics_work_create();
  char out[1025];
  for (const std::string& t : texts) zx::rulesub_run(*r, *w, t, out, 1024);
  allocations = 0;
  counting = true;
  for (int i = 0; i < 3; ++i)
    for (const std::string& t : texts) zx::rulesub_run(*r, *w, t, out, 1024);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(zx::rulesub_run(*r, *w, "KNIGHT", out, 1024), 0);
  EXPECT_STREQ(out, "NIGHT");
}

// ---- the run against its statement ----

// Libraries made at random of a few letters, sets, ".", "^", "$", "/",
// priorities and every flag, on texts of the same letters: the run gives
// what the stated run gives (steps without end), and the result of one
// call's steps wherever rewinding is not involved.
TEST(RuleRun, RandomLibrariesRewriteAsStated) {
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const char* const pieces[] = {"A", "B", "C", "A", "B", ".", "[AB]", "[^A]", "[^B$]", "[C^]", "\\."};
  auto search = [&] {
    std::string s = next(4) == 0 ? "^" : "";
    const uint32_t n = 1 + next(4);
    for (uint32_t i = 0; i < n; ++i) {
      if (i > 0 && next(6) == 0 && s.find('/') == std::string::npos) s += "/";
      s += pieces[next(sizeof pieces / sizeof *pieces)];
    }
    if (next(4) == 0) s += "$";
    return s;
  };
  const char* const replacements[] = {"", "X", "A", "BA", "AA", "C C"};
  // Rewinding in one rule of eight: it runs on through its whole budget.
  const int flag_values[] = {0, 0, 0, 0, 0, 1, 1, 4, 4, 5, 0, 0, 0, 2, 3, 0};
  std::unique_ptr<zx::phonetics_work> w = zx::phonetics_work_create();
  char out[1025];
  int compared = 0;
  for (int round = 0; round < 2000; ++round) {
    std::unique_ptr<rulesub> r = zx::rulesub_create();
    std::string listing;
    bool rewinds = false;
    for (uint32_t i = 0, n = 1 + next(10); i < n; ++i) {
      const std::string s = search();
      const char* rep = replacements[next(6)];
      const int priority = 10 + 10 * static_cast<int>(next(9)), flags = flag_values[next(16)];
      rewinds = rewinds || (flags & zx::RULE_REWIND);
      zx::rulesub_rule_add(*r, s, rep, priority, flags);
      listing += s + ">" + rep + ":" + std::to_string(priority) + ":" + std::to_string(flags) + " ";
    }
    if (zx::rulesub_prepare(*r) != 0) continue;  // a duplicate search
    for (int t = 0; t < 4; ++t) {
      std::string text;
      // Rewinding may run through its whole budget (elements x rules x 2):
      // short texts then.
      for (uint32_t i = 0, n = next(rewinds ? 10 : t == 3 ? 100 : 30); i < n; ++i) text += "ABC  AB"[next(7)];
      const size_t limit = next(8) == 0 ? next(20) : 1024;
      const zxtest::rulesub_answer expected = zxtest::rulesub_reference(*r, text, limit);
      uint64_t steps = UINT64_MAX;
      zxtest::rulesub_answer got;
      got.result = zx::rulesub_run(*r, *w, text, out, limit, steps);
      got.out = out;
      EXPECT_EQ(got, expected) << listing << "on \"" << text << "\" limit " << limit;
      if (!rewinds) {
        got.result = zx::rulesub_run(*r, *w, text, out, limit);
        got.out = out;
        EXPECT_EQ(got, expected) << listing << "on \"" << text << "\" with one call's steps";
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 3000);  // most libraries prepare
}
