// The search-and-replace rule engine of phonetics libraries.
//
// A rulesub holds prioritised rules (search text, replacement, priority,
// flags).  Rules are added while it is new; a prepare sorts them (higher
// priority first, then in the order added) and compiles every search into one
// trie; only then can it run.  A run rewrites a text in one pass: each word
// is wrapped in a word-start and a word-end marker, every rule is searched at
// once through the trie, and where matches compete the higher priority wins
// (rulesub_match_select).  A match is applied as soon as no search under way
// can change that choice; the scan goes on from what it found after the
// replaced text, unless the rule puts text or a word start back there
// (REWIND, flag 1), which is then scanned again.
//
// Search syntax: "^" word start (first character only), "$" word end (last
// character only), "." any element, "[...]" a set ("[^...]" negated; inside,
// "$" is the word end, a "^" after the first position the word start, "\"
// takes the next character literally), "/" ends what is replaced (what
// follows must match but stays), "\" takes the next character literally (a
// "\" at the very end is itself).  A search beginning "^ $" or "^\ $" stands
// for one space.  Replacements are literal.  Searches and replacements hold
// at most 256 characters.
//
// Flags: 1 the text after an applied rule starts a new word, 2 REWIND (the
// replacement and what follows are scanned again, within a budget of
// elements x rules x 2 rewinds), 4 IGNORE (the matched text is kept and no
// other rule applies inside it).
//
// Work: a run also spends the caller's trie steps (each element scanned,
// each node tried, each match found, each match applied, and the searches
// under way and matches kept when one is applied), whatever the rules; when
// they run out the run stops as circular rewinding does (result 20), the
// text not yet rewritten going out as it stands.
//
// Results (rulesub_result): 0, 1 memory, 2 output cut at the limit, 10 bad
// argument or state, 11 rule syntax or duplicate rule, 20 rewinding stopped
// as circular or the steps ran out; the error text says which.
//
// A prepared rulesub is read only by runs, so a session and its clones may
// share it: every run works in the caller's phonetics_work, which holds the
// stacks, the active set and the run's error text.  A warm work area runs
// without heap allocations for texts of up to 1024 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/call_budget.h"
#include "engine/library/head.h"

namespace zx {

enum rulesub_result : int {
  RS_OK = 0,
  RS_MEMORY = 1,
  RS_TRUNCATED = 2,
  RS_STATE = 10,
  RS_SYNTAX = 11,
  RS_CIRCULAR = 20,
};

enum rulesub_flag : int32_t {
  RULE_NEW_WORD = 1,
  RULE_REWIND = 2,
  RULE_IGNORE = 4,
};

constexpr uint32_t RULESUB_NEW = 0xFEED;
constexpr uint32_t RULESUB_PREPARED = 0xE8B4;
// Characters a search or a replacement may hold.
constexpr size_t RULE_TEXT_MAX = 256;
// Bytes of the largest internal text (the size work areas are made for).
constexpr size_t RULESUB_TEXT_MAX = 1024;
constexpr size_t RULESUB_ERROR_SIZE = 256;

// Markers around each word in the element stream; never written out.
constexpr uint32_t MARK_WORD_START = 0x8000005E;
constexpr uint32_t MARK_WORD_END = 0x80000024;

struct rulesub_rule {
  std::vector<uint32_t> search;       // code points as written
  std::vector<uint32_t> replacement;  // code points
  std::vector<uint32_t> anchored;     // the replacement, with the markers the search consumes
  int32_t priority = 0;
  int32_t number = 0;  // 1, 2, ... as added; after prepare the sorted position 0, 1, ...
  int32_t flags = 0;
  int32_t search_length = 0;    // elements matched (after prepare)
  int32_t consumed_length = 0;  // elements replaced: those before "/" (after prepare)
};

struct rulesub_node;
struct rulesub_node_free {
  void operator()(rulesub_node* n) const noexcept;
};
using rulesub_trie = std::unique_ptr<rulesub_node, rulesub_node_free>;

}  // namespace zx

// A phonetics library: the library head, the rules and, once prepared, the trie.
struct rulesub {
  zx::library_head head;
  uint32_t state = zx::RULESUB_NEW;
  std::vector<zx::rulesub_rule> rules;
  zx::rulesub_trie trie;
  char error[zx::RULESUB_ERROR_SIZE] = {0};
};

namespace zx {

// What one run works in: kept per session, reused by every run.
struct phonetics_work {
  std::vector<uint32_t> input;    // pops from the back, in text order
  std::vector<uint32_t> scanned;
  std::vector<uint32_t> output;
  std::vector<int32_t> matches;   // rule positions, in the order found
  std::vector<int32_t> match_ends;
  std::vector<uint32_t> choices;  // the choice among matches[0 .. i], for each i
  std::vector<const rulesub_node*> active;  // nodes to try on the next element
  std::vector<const rulesub_node*> added;   // nodes added on this element
  char error[RULESUB_ERROR_SIZE] = {0};
};

// A work area sized for the largest internal text; null when memory ran out.
std::unique_ptr<phonetics_work> phonetics_work_create();

// A new rulesub (state RULESUB_NEW, no rules); null when memory ran out.
std::unique_ptr<rulesub> rulesub_create();

// Appends a rule: 0, 1, 10 (REWIND with IGNORE, empty search, already
// prepared) or 11 (search or replacement over 256 characters).  Texts are
// internal text.  A search beginning "^ $" or "^\ $" is kept as " ".
int rulesub_rule_add(rulesub& r, std::string_view search, std::string_view replacement, int32_t priority,
                     int32_t flags);

// Sorts and numbers the rules and compiles the trie: 0, 1, 10 (not new) or
// 11 (the error text names the fault).  A failure keeps no trie and leaves
// the rulesub new.
int rulesub_prepare(rulesub& r);

// Rewrites input (internal text, not cut) into out, at most limit bytes and
// a terminator (out holds limit + 1), taking trie steps from steps: 0, 2
// (out holds what fitted), 10 (not prepared) or 20 (rewinding or the steps
// ran out; out is complete).  w.error holds the text of a non-zero result.
int rulesub_run(const rulesub& r, phonetics_work& w, std::string_view input, char* out, size_t limit,
                uint64_t& steps);
// The same with the steps of one engine call of its own.
inline int rulesub_run(const rulesub& r, phonetics_work& w, std::string_view input, char* out, size_t limit) {
  uint64_t steps = CALL_PHONETICS_STEPS;
  return rulesub_run(r, w, input, out, limit, steps);
}

// The choice among competing matches (rule positions in the order found,
// so that their end positions never fall): the index of the match to
// apply.  The first match of the highest rank (lowest rule number), unless
// matches end before it begins: then the choice among those.  rules gives
// each match's rule number and search length; choices is room the choice
// works in.
size_t rulesub_match_select(const std::vector<rulesub_rule>& rules, const int32_t* matches, const int32_t* ends,
                            size_t count, std::vector<uint32_t>& choices);
size_t rulesub_match_select(const std::vector<rulesub_rule>& rules, const int32_t* matches, const int32_t* ends,
                            size_t count);

// The code points of text as internal text (at most 1025 bytes for 256).
std::string codepoints_text(const std::vector<uint32_t>& cps);

}  // namespace zx
