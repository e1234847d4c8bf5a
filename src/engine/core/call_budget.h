// What one call into the engine may spend, whatever a knowledge base holds
// and whatever text it is given.  A knowledge base is data users hand each
// other: its expressions, phonetics rules and keyed schemes must not make
// one call run without end.  Each bound is far above what ordinary content
// takes on the largest text (1024 bytes), so such content never meets it.
//
// A call begins at an export's entry checks (exports that call exports are
// forwards, which begin before any work), so the bounds hold for the
// outermost call; work that is made of independent calls (the codes of a
// keyed scheme's entries, made when it is loaded) gives each its own.  Code
// that runs the engine's internals outside an export (tests, benchmarks,
// fuzz targets) begins a call per unit of work as an export would;
// otherwise the work of all its runs counts as one call.
#pragma once

#include <cstdint>

#include "platform/pcre_adapter.h"

struct zx_session_info_;

namespace zx {

// Trie steps of phonetics rewriting: each element scanned, each node and
// child tried, each match weighed when one is chosen.  Past it rewriting
// stops (warning 8002) and the rest of the text is left as it stands.
constexpr uint64_t CALL_PHONETICS_STEPS = 1000000;
// Matcher steps of every expression match, and the byte scans that stand
// for matches (rx::step_budget): about 120 ms of work spent whole, a step
// weighed by what the matcher does for it.  Past it every further match
// counts as not matching (warning 4101).
constexpr uint64_t CALL_EXPRESSION_STEPS = 28000000;
// Parse steps of grammar patterns: each chart item made or passed over,
// each rule tried and word entry read; each node, move, completed item and
// derivation an LR parse reads, and the memory it takes; each node of a
// solution's tree scored; the shape of a root's derivations for each call
// that uses it; each word of a range parsed, and a few for each parse
// answered from another pattern's.  (LR automata are built outside calls,
// under a bound of what each may take.)
// Steps are weighed to stand for about the same time each, so that the
// budget is spent in about 60 ms whatever spends it.  Past it every further
// parse gives no solution (warning 4102).
constexpr uint64_t CALL_PARSE_STEPS = 12000000;
// Match runs started from inside a run (schemes keyed by match codes).
// Past it a keyed lookup counts as not found, with one warning.
constexpr int32_t CALL_KEYED_RUNS = 16384;
// Work of similar-word searches, weighed so that a step costs about the
// same whatever spends it: each node of a vocabulary's form tree taken or
// kept, each block of words bounded and place counted there, each word and
// code point compared, and each unit of the index a search makes for a
// changed vocabulary (vocb_similar.cpp).  Past it a similar-word lookup
// counts as not found, with one warning (W_SIMILAR_SPENT).
constexpr uint64_t CALL_SIMILAR_STEPS = 16000000;

// The time backstop, for work the counters above did not foresee: a call
// that has taken this much of its thread's CPU time stops, every counter
// spent and its loops left, with a warning of its own (W_CALL_STOPPED).  The
// counters decide for all the work they count, the same on every machine;
// the backstop decides only where they missed, and by the machine's clock.
// Ordinary calls take a few ms and never come near it.
// Builds made to check rather than to run (sanitizers, no optimisation) do
// the same work several times slower: their backstop stands for the same
// work, so that their counters still decide first.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr uint64_t CALL_CPU_BUILD_FACTOR = 10;
#else
constexpr uint64_t CALL_CPU_BUILD_FACTOR = 1;
#endif
constexpr uint64_t CALL_CPU_NS = 200000000 * CALL_CPU_BUILD_FACTOR;
// Its clock is looked at every this many rounds of a loop over members or
// entries (rules, elements, entries, patterns, categories, words); a call
// into a library counts as CALL_LIBRARY_ROUNDS of them, and a charge of
// expression steps as one and one more per CALL_STEPS_PER_ROUND steps (a
// look costs some ns: the main road's many small matches look seldom, a
// dear search position soon; parse charges, pars.h, likewise).  A look reads the wall clock; the
// thread's CPU clock, dearer by far, is read only once the wall clock says
// the call could have taken the CPU time it stands for.
constexpr uint32_t CALL_CLOCK_ROUNDS = 4096;
constexpr uint32_t CALL_LIBRARY_ROUNDS = 16;
constexpr uint64_t CALL_STEPS_PER_ROUND = 1024;
// A call's first look at its CPU clock, this long (wall) after its first
// look at the wall clock: calls shorter than that never read it.
constexpr int64_t CALL_CPU_FIRST_NS = 1000000;

// What the backstop has seen of the call's clocks (ns).
struct call_clock {
  bool looked = false;    // the wall clock was looked at in this call
  int64_t wall_first = 0;  // at the first look
  int64_t wall_next = 0;   // the CPU clock is read at the first look past it
  bool cpu_read = false;
  int64_t cpu_first = 0;   // the CPU clock's first reading
  int64_t before = 0;      // wall time from the first look to that reading (at most the first window), taken as CPU time
};

struct call_budget {
  uint64_t phonetics_steps = CALL_PHONETICS_STEPS;
  rx::step_budget expressions{CALL_EXPRESSION_STEPS, false};
  uint64_t parse_steps = CALL_PARSE_STEPS;
  bool parse_reported = false;  // the warning of the spent parse-step budget was given
  int32_t keyed_runs = CALL_KEYED_RUNS;
  bool keyed_reported = false;  // the warning of the spent keyed-run budget was given
  uint64_t similar_steps = CALL_SIMILAR_STEPS;
  bool similar_reported = false;
  // Names the call among the session's calls, so that answers kept for one
  // call are never taken in another; last is the latest name given.
  uint64_t serial = 0;
  uint64_t last = 0;
  // Rounds until the backstop's next look; 0 once the call stopped, so that
  // every round asks call_clock_look, which answers false.
  uint32_t rounds_left = CALL_CLOCK_ROUNDS;
  bool stopped = false;  // the call stopped at its time backstop
  call_clock clock;
};

// The backstop's look at the clock (call_going, sess.h, asks it every
// CALL_CLOCK_ROUNDS rounds): false once the call has stopped.  The call
// that passes CALL_CPU_NS stops here: every counter is spent (further
// matches, parses, similar-word and keyed lookups find nothing, with no
// warning of their own) and W_CALL_STOPPED is reported.
bool call_clock_look(zx_session_info_& s);

// The expression matcher's charges of s's call made to count toward its
// backstop (a charge before each call into the library).
void call_backstop_wire(zx_session_info_& s);

// Every counter of c k times whole (the test build's under-charge,
// fault_budget_scale_set).
void call_budget_scale(call_budget& c, uint32_t k);

// Begins a call: every bound whole again, and a new serial.
void call_begin(zx_session_info_& s);

// A call of its own inside another (one of many independent results), with
// the outer call's budget back when it ends (its backstop's clock begun
// again: the time of the calls inside is theirs).
class call_apart {
 public:
  explicit call_apart(zx_session_info_& s);
  ~call_apart();
  call_apart(const call_apart&) = delete;
  call_apart& operator=(const call_apart&) = delete;

 private:
  zx_session_info_& s_;
  call_budget outer_;
};

}  // namespace zx
