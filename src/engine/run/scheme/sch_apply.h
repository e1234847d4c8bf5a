// Applying a usable scheme to a text.  A phrase scheme looks the whole text
// up; an element scheme chops the text with the built-in whitespace chopper
// and looks up runs of words, longest first, joining the standards.  A key
// with several standards (schemes that keep duplicate keys) gives several
// outputs, so an application fills up to 32 output texts.
//
// Result arrays come from output stacks: the session's scheme work area
// holds one for the lookups of element schemes and one for each
// application's results, and the casing, match-code and standardization
// work areas hold their own.  Arrays are taken and given back in stack order
// and kept, so nested applications (a scheme keyed by match codes runs a
// match-code run, which applies schemes) each keep their own, and a warm
// session applies without touching the heap: the phrase, key and lookup
// buffers live in the work area too.
//
// No application writes the shared scheme record: the flag word of one
// application is an argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/library/scheme/sch.h"
#include "engine/run/chop/chop_run.h"

struct zx_session_info_;

namespace zx {

constexpr int32_t SCHEME_OUTPUTS_MAX = 32;
constexpr size_t SCHEME_OUTPUT_SIZE = 1025;      // one output text, terminator included
constexpr int32_t SCHEME_ELEMENT_WORDS = 64;     // words an element scheme looks up
constexpr int32_t SCHEME_WHITESPACE_CHOPPER = -2;

// The bits one application chooses for itself (element or phrase, output
// case); the others say how the scheme's table was built and are the
// record's own.
constexpr uint32_t SCHEME_APPLY_BITS = SCH_ELEMENT | SCH_OUT_UPPER | SCH_OUT_LOWER | SCH_OUT_PROPER;

}  // namespace zx

// 32 output texts of 1025 bytes; a slot's text is allocated when first used
// (slot 0 with the array).
struct scheme_output_array {
  std::unique_ptr<char[]> slots[zx::SCHEME_OUTPUTS_MAX];
};

struct scheme_output_stack {
  std::vector<std::unique_ptr<scheme_output_array>> arrays;  // every array made, kept for reuse
  int32_t used = 0;                                          // arrays taken, from the bottom
};

// The buffers of one application, taken per nesting level.
struct scheme_frame {
  char input[zx::SCHEME_TEXT_MAX + 1];
  char phrase[zx::SCHEME_TEXT_MAX + 1];   // an element scheme's phrase of words
  char trimmed[zx::SCHEME_TEXT_MAX + 1];  // a phrase lookup's trimmed text
  char key[zx::SCHEME_KEY_SIZE];
  int32_t word_end[zx::SCHEME_ELEMENT_WORDS];  // phrase offsets after each word
  // An element scheme's chop at white space, by place, and the run of each
  // word: the words are read in the input, no word list is made for them.
  zx::chop_places places;
  uint16_t word_run[zx::CHOP_MARKS];
  char word[zx::SCHEME_TEXT_MAX + 1];
};

// The session's scheme work area (SP_SCHEME_WS).
struct scheme_workspace {
  scheme_output_stack lookups;  // element schemes' lookups
  scheme_output_stack results;  // each application's result array
  std::vector<std::unique_ptr<scheme_frame>> frames;
  int32_t depth = 0;            // frames taken
};

namespace zx {

// ---- output stacks ----
void scheme_output_stack_init(scheme_output_stack& stack);
// The next free array (its slot 0 allocated); the table grows by one array
// when all are taken.  -1001 when memory runs out.
int scheme_output_stack_push(scheme_output_stack& stack, scheme_output_array** out);
// Gives the top array back; -7000 when none is taken.
int scheme_output_stack_pop(scheme_output_stack& stack);
// Frees every array (none may be taken any more).
void scheme_output_stack_free(scheme_output_stack& stack);
// Slot k's text (SCHEME_OUTPUT_SIZE bytes), allocated empty when first
// used; null when memory runs out.
char* scheme_output_slot(scheme_output_array& a, int32_t k);

// ---- the work area ----
int scheme_workspace_create(zx_session_info_& s, void** slot);
void scheme_workspace_free(zx_session_info_& s, void* slot);
scheme_workspace* scheme_workspace_of(zx_session_info_* s);

// ---- the white-space chop ----

// Chops text with the built-in whitespace chopper into places, as
// chop_text_places does.  A text the chopper keeps whole (plain ASCII whose
// characters its table keeps together, no rules) is answered from the table
// without a chop; any other text is chopped.
int scheme_whitespace_places(zx_session_info_* s, const char* text, chop_places& out);

// ---- application ----

// Applies the scheme r with the flag word flags (SCHEME_APPLY_BITS from it,
// the rest from the record) to input (host text converted in when convert
// is set, else internal text; null: nothing to do).  n outputs of size bytes
// each (terminator included; n is cut to 32); outputs that are not produced
// stay empty.  *count gets the outputs produced (a text that matched nothing
// comes back unchanged as one output); *found 1 when a phrase was found, for
// an element scheme the number of runs found.  -7009 for an editable scheme;
// otherwise lookup, chop, conversion and memory failures.  The result is the
// input conversion's warning, else the last output warning, else 0.
int scheme_apply(zx_session_info_* s, const scheme& r, uint32_t flags, const char* input, int32_t n, size_t size,
                 int convert, char* const* outputs, int32_t* count, int32_t* found);

// Looks text up as one phrase (trimmed unless no_trim) and makes at most m
// outputs in slots, each cut to size - 1 bytes at a character boundary,
// trimmed and cased by the flags: every entry of the key's run when the
// scheme keeps duplicate keys, else the run's best pick; "%" makes no output,
// "//Remove" an empty one.  With no output, slot 0 holds text (cut) and
// *count is 0.  *found 1 when an output was made.
int scheme_phrase_lookup(zx_session_info_* s, const scheme& r, uint32_t flags, scheme_frame& frame,
                         const char* text, bool no_trim, int32_t m, size_t size, scheme_output_array& slots,
                         int32_t* count, int32_t* found);

// The first and last entry of entry i's run ([i, i] when it is in none).
void scheme_run_bounds(const scheme& r, int32_t i, int32_t* first, int32_t* last);
// The entry of i's run that suits text best: the first whose data is text
// byte for byte; else of those equal to it without regard to case, the one
// most similar to it (upper-cased); else the one whose standard is most
// similar to text; else i.  The first wins a tie.  A prepared run compares
// each of its distinct data texts once; the comparisons spend the call's
// similar-word steps, and a pick they cannot pay is -1 (warning 4103).
int32_t scheme_run_best_pick(zx_session_info_* s, const scheme& r, int32_t i, const char* text);

// Looks up runs of the words of input, longest first (at most the first 64
// words; later words pass through unchanged), and combines the outputs of
// the runs into at most m outputs in results.  *found counts the runs found;
// with none, results holds input and *count is 1.
int scheme_element_apply(zx_session_info_* s, const scheme& r, uint32_t flags, scheme_frame& frame,
                         const char* input, int32_t m, size_t size, scheme_output_array& results, int32_t* count,
                         int32_t* found);

}  // namespace zx
