// What an expression's text tells, read as the library reads it: the work
// the matcher may do between two of its counted steps, the bytes its far
// reads go over, whether the machine code counts its choices closely
// enough to be trusted, and the literal bytes its matches start with or
// hold.  The adapter (pcre_adapter.h) charges matches by it.
#pragma once

#include <cstdint>
#include <string_view>

namespace zx {
namespace rx {

// A bound on work, in sixty-fourths of a step: a fixed part, a part for
// each character of the longest run (of the subject, from where a match
// starts) of each reach set's bytes, and a part for each character of
// such a run times the run again (a read that goes back over the run
// before each character it takes).
constexpr int reach_sets_max = 4;
struct work_bound {
  uint64_t fixed = 0;
  uint64_t per_char[reach_sets_max] = {};
  uint64_t per_square[reach_sets_max] = {};
};

// The library counts a step where it goes back: the interpreter at every
// choice it makes, the machine code only as it leaves a repeat of one item
// (a character, class, cluster or back reference), gives back a round of a
// repeated group, or calls a group, so that between two of its counted
// steps it may try every way through the alternatives of groups that do
// not repeat.  A step can also read far: a repeat of one character or class
// reads a run at once, a class of properties or wide characters tests
// its items one by one for every character, a back reference compares as
// much as its group took, a look-around rereads what other items read.
struct expression_traits {
  // What the machine code may do between two of its counted steps, every
  // way through the choices it does not count; what the interpreter may do
  // between two of its steps (one way through, every item at most once),
  // each as that matcher tests class lists (the interpreter a property
  // item a dozen times as slowly).
  work_bound machine;
  work_bound interpreted;
  // What the reads of repeats entered at most a known number of times at a
  // start position take there, all told, for each matcher (not in the
  // work between two counted steps above): a repeat of one character or
  // class before which the match can go on only as often as the ways
  // through what stands before it, none of them taken again, reads its
  // run once forward and once back each time.
  work_bound machine_entries;
  work_bound interpreted_entries;
  // What a match that succeeds may do past the machine code's counted
  // steps: it goes round a repeat of a group without counting, and counts
  // only the rounds it gives back.
  work_bound machine_success;
  // The machine code may run it: its uncounted ways through stay within a
  // small multiple of one way through (else the interpreter runs it).
  bool machine_counts = true;
  // The bytes of each reach set (one bit a byte value); sets in use.
  uint64_t reach[reach_sets_max][4] = {};
  uint8_t sets = 0;
  // Sets whose runs are read only from right after one of their guard's
  // bytes (the character before it is read by an item that must take it):
  // a run elsewhere is not read.
  uint8_t guarded = 0;
  uint64_t guard[reach_sets_max][4] = {};
  // A search is a match at each start position in turn: no search-start
  // assertion (\G), no backtracking verb, no (*NOTEMPTY_ATSTART).
  bool by_position = true;
  // A match may report a start after the position tried (\K).
  bool moves_start = false;
  bool no_machine_code = false;  // (*NO_JIT)
  // How many characters a look-behind reads before where a match starts
  // at most (every other read lies between the start and the end of the
  // subject).
  uint32_t behind = 0;
  // A read may go back to the start of the subject: \X goes back over the
  // regional indicators before each one it takes.
  bool reads_to_start = false;
  // A match may start over from its position, as often as it took steps:
  // a skip to a name that no mark has is passed by when the match starts
  // over (*SKIP:name).
  bool restarts = false;
  // A skip (*SKIP) in it: a match held to one start by an offset limit
  // may still, under the machine code, go on to try the starts after it,
  // each without a count, to the end of the subject.
  bool skips = false;
  // A group may call itself (directly or through others): the interpreter
  // walks back over the frames of the calls open (one a step at most) at
  // each call and return.
  bool recurses = false;
  // How deep groups stand inside one another as compiled (a counted
  // repeat of a group is copied out, each copy inside the one before):
  // the interpreter walks its frames of open groups at each step.
  uint32_t nesting = 0;
  // Bytes every match starts with (caseless: ASCII letters either case).
  char prefix[8] = {};
  uint8_t prefix_length = 0;
  bool prefix_caseless = false;
  // Bytes every match holds as they stand, at or after its start.
  char required[16] = {};
  uint8_t required_length = 0;
};
// What cannot be read (an extended-mode expression, nesting deeper than
// the library takes) is taken at its dearest.
expression_traits expression_traits_of(std::string_view expr);

// The ASCII bytes one class item matches on its own, asked of the library
// (pcre_adapter.cpp): item is the text of a class member as it stands in
// the expression ("\\p{Lu}", "[:alpha:]", "\\x{100}-\\x{2000}"), read
// caseless and under (*UCP) as given.  Each item is compiled once.  False
// when the library does not take it.
bool class_item_ascii(std::string_view item, bool caseless, bool ucp, uint64_t out[2]);

}  // namespace rx
}  // namespace zx
