// Regular-expression libraries: ordered lists of expressions with
// substitution templates, and the three ways runs apply them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarvex82.h"
#include "engine/core/errs.h"
#include "engine/library/head.h"
#include "platform/pcre_adapter.h"
#include "engine/store/xml.h"

namespace zx {

// Warning: a match gave up at a resource limit; the element counted as not
// matching from there on.
constexpr int W_MATCH_LIMIT = 4101;
constexpr int E_NO_RECORD = -1;

// Entry checks of the exports that take a regexlib handle.
#define ZX_RECORD_ENTRY(s, r, ...) ZX_ENTRY_RECORD((s), (r), ::zx::E_NO_RECORD, __VA_ARGS__)

// Substitution output limit in bytes (the caller's buffer holds 1028).
constexpr size_t substitution_max = 1024;

// Machine-code matching: the benchmark bench/regx_bench.cpp measured it
// faster with identical results.
constexpr bool regex_jit_default = true;

// A plain form of an element that a byte scan matches exactly as the
// compiled expression does on a subject of ASCII and Latin-1 letters (no
// character whose other case crosses between them and the rest of Unicode):
// at most a leading (?i), \b at either end, and between them ASCII
// letters, digits and a few marks, Latin-1 letters (U+00C0 to U+00FF), or
// classes of these without ranges.
struct regexlib_plain {
  static constexpr size_t ITEMS_MAX = 16;
  bool usable = false;
  bool boundary_before = false;
  bool boundary_after = false;
  uint8_t count = 0;
  uint64_t items[ITEMS_MAX][2] = {};  // the ASCII bytes each item takes
  uint64_t latin[ITEMS_MAX] = {};     // the Latin-1 letters it takes, by their second byte less 0x80
  // Bytes of a match when every item takes only ASCII or only Latin-1
  // letters (then matched on short texts a word of positions at a time);
  // 0 otherwise.
  uint8_t bytes = 0;
};

struct regexlib_element {
  rx::pattern_ptr code;       // none until compiled
  regexlib_plain plain;       // set with code
  std::string expression;
  std::string substitution;   // empty when none
  std::string notes;          // empty when none
  int32_t options = 0;        // kept in the file; not passed to the matcher
  int32_t encoding = -1;      // informational only
  // Set with code: the expression has a reset start (\K), the search-start
  // assertion (\G) or a backtracking verb, so one search from a position
  // does not tell its match at every later position.
  bool anchored_only = false;
};

}  // namespace zx

// A regexlib; the interface's handle type.  Its name and use count live in
// its slot of the loaded knowledge base.
struct zx_regexlib {
  zx::library_head head;
  std::vector<zx::regexlib_element> elements;
};

namespace zx {

using regexlib = ::zx_regexlib;

// What compiled expressions may hold, in bytes of code and of machine code:
// one expression (a short one can compile large: nested counted repeats
// are copied out; the matcher itself stops at 64 KB of code in this
// build), and one regexlib as loaded.  A hundred thousand ordinary
// elements load (a word or a short pattern each: 17 MB of code and 133 MB
// of machine code in all); thousands of elements that compile large do
// not (20,000 of 50 KB each took a gigabyte).
constexpr size_t expression_code_max = 128 * 1024;
constexpr size_t expression_machine_max = 1024 * 1024;
constexpr size_t regexlib_code_max = 64 * 1024 * 1024;
constexpr size_t regexlib_machine_max = 256 * 1024 * 1024;

// Copies the texts (a null substitution or notes becomes empty).  -7000
// without element or expression, -302 for an empty or overlong expression.
int regexlib_element_init(zx_session_info_* s, regexlib_element* e, const char* expression,
                          const char* substitution, const char* notes, int32_t options);
// Compiles the element's expression: 0, or -4100 with message 51 (it does
// not compile) or 1483 (it compiles larger than one expression may).
int regexlib_element_compile(zx_session_info_* s, regexlib_element& e, bool jit = regex_jit_default);
// What a library's compiled expressions hold, added up as they are
// compiled: a regexlib's elements, a chopper's rules.
struct regexlib_held {
  size_t code = 0;
  size_t machine = 0;
};
// The one bound of every such library (regexlib_code_max and
// regexlib_machine_max): adds compiled element e to held and gives 0, or,
// when the sum would pass the bound, leaves held as it was and reports
// message msg with the library's name, the element's number and
// expression and the bound, giving status.
int compiled_held_add(zx_session_info_* s, regexlib_held& held, const regexlib_element& e, int status, int msg,
                      const char* name, size_t number);
// Takes e's bytes out of held again (an element replaced or dropped).
void compiled_held_remove(regexlib_held& held, const regexlib_element& e);
// Adds compiled element number (from 1) of library name: 0, or -302 with
// message 1484 when the library would hold more than it may.
int regexlib_held_add(zx_session_info_* s, const char* name, size_t number, const regexlib_element& e,
                      regexlib_held& held);
// Compiles every element not compiled yet, for a load of library name: the
// first failure is returned, -302 when the library holds more than it may.
int regexlib_compile_all(zx_session_info_* s, regexlib& r, const char* name);
void regexlib_element_free(regexlib_element& e);

// One match of the compiled element at start (anchored with rx::ANCHORED)
// under the step budget of s's call (without s, a whole budget of its own).
// A limit met by this match is recorded on s's error list as warning 4101
// naming the expression, once the budget has run out no more.
rx::match_result regexlib_element_match(zx_session_info_* s, const regexlib_element& e, const char* subject,
                                        size_t length, size_t start, unsigned flags, rx::captures& caps);
// The same as 1 when it matched (caps hold the pairs), else 0; an element
// not compiled matches nothing.
int regexlib_element_exec(zx_session_info_* s, const regexlib_element& e, const char* subject, size_t length,
                          size_t start, unsigned flags, rx::captures& caps);

// The buffers a substitution works in.  A caller that applies often keeps
// one (the word-analysis work area does) so that, warm, applying takes
// nothing from the heap; the capture vector is sized on first use.
struct regexlib_work {
  rx::captures caps;
  char text[2][substitution_max + 4];      // results; past the limit by a character's bytes
  char pending[4 * substitution_max];      // template text between case escapes (more cannot reach the result)
  char cased[3 * 4 * substitution_max + 8];  // that text case-mapped
  bool cut = false;                          // the last apply cut its result at the limit
  std::vector<unsigned char> inside;         // match counting: bytes inside a match, kept for reuse
  // Match counting on a text of at most 63 bytes: where each ASCII byte and
  // each Latin-1 letter (by its second byte) stands, one bit a position, and
  // where word characters stand.
  uint64_t at_ascii[128] = {};
  uint64_t at_latin[64] = {};
  uint64_t words = 0;
  // The text those describe (one text is often counted by several regexlibs
  // in a row) and what it is to the plain scan.
  char counted[64] = {0};
  size_t counted_length = SIZE_MAX;
  int counted_kind = 0;
};

// The session's work area of the regexlib exports (a session part): their
// matches keep the library's match data, and the backtracking memory it
// grows, from call to call.
int regexlib_workspace_create(zx_session_info_& s, void** slot);
void regexlib_workspace_free(zx_session_info_& s, void* slot);

// Replaces every match of e in subject by its expanded substitution.  1 when
// the element matched (out holds the result, at most 1024 bytes, cut at a
// character boundary, truncated says whether it was cut), else 0 and out is
// untouched.
int regexlib_element_substitute(zx_session_info_* s, const regexlib_element& e, std::string_view subject,
                                std::string& out, bool& truncated);
// The same in the caller's work buffers.
int regexlib_element_substitute(zx_session_info_* s, const regexlib_element& e, std::string_view subject,
                                std::string& out, bool& truncated, regexlib_work& w);

// Every element in order, each on the result of the one before: 1 when any
// matched.  out is the final text (the input when nothing matched).
int regexlib_apply_text(zx_session_info_* s, const regexlib& r, std::string_view input, std::string& out);
// The same over internal text in the caller's buffers: the input's first
// 1024 bytes (cut at a character boundary) in, the result into out (1025
// bytes; it may be the input's buffer).  1 or 0 as above, -1001 when the
// capture vector cannot be had, -7000 without input or out; w.cut tells
// whether the result was cut at the limit.
int regexlib_apply_text(zx_session_info_* s, const regexlib& r, const char* input, char* out, regexlib_work& w);
// False when no element can match anywhere in text[0, length) (their first
// bytes rule it out): applying the library leaves such a text as it is.
// The tests that rule elements out are charged to s's call, as applying's
// own are.
bool regexlib_may_match_text(zx_session_info_* s, const regexlib& r, const char* text, size_t length);
// The same for callers holding interface buffers: input is taken in (1024
// bytes) and output handed out (1028-byte buffer) through the converters when
// convert has bit 1.  Never fails: 0 on any problem.
int regexlib_apply(zx_session_info_* s, const regexlib* r, const char* input, char* output, int convert);
// 1 when some element matches somewhere in the text.
int regexlib_any_match(zx_session_info_* s, const regexlib* r, const char* text, int convert);
// The same over internal text with the caller's capture vector: 1 or 0, or
// -1001 when the capture vector cannot be had, -7000 without text.
int regexlib_any_match_text(zx_session_info_* s, const regexlib& r, const char* text, rx::captures& caps);
// The same over text[0, length) that the caller has found valid UTF-8 (one
// word asked of several libraries is measured and checked once): 1 or 0, or
// -1001 when the capture vector cannot be had.
int regexlib_any_match_checked(zx_session_info_* s, const regexlib& r, const char* text, size_t length,
                               rx::captures& caps);
// Matches of every element over internal text: count, bytes inside at least
// one match, and the text's byte length.  Always 0.
int regexlib_match_count(zx_session_info_* s, const regexlib* r, const char* text, int* match_count,
                         int* covered, int* length);
// The same in the caller's work buffers: warm, it takes nothing from the heap.
int regexlib_match_count_text(zx_session_info_* s, const regexlib& r, const char* text, regexlib_work& w,
                              int* match_count, int* covered, int* length);

// ---- regexlibs in the loaded knowledge base (regx_file.cpp); loading,
// lookups, files and the header and notes go through the library protocol
// (library/library.h) ----

// The library in slot index.  -7000 without out, -101 without session,
// -2001 for an index outside the table or a free slot (nothing recorded).
int regexlib_get_by_index(zx_session_info_* s, int32_t index, regexlib** out);
// The slot index of a library handle, or -1.
int regexlib_index_of(zx_session_info_* s, const regexlib* r);
// The name the library in slot index was loaded by, held by its slot (valid
// until the slot is freed); "" for a free slot or an index outside the table.
const std::string& regexlib_name(zx_session_info_* s, int32_t index);
// The libraries of list (slot indices) applied in order to the internal text
// in its own buffer (1025 bytes), as a definition's preprocessing does;
// step(text, matched) follows each one and may fail the whole.  0, or the
// first failure of a lookup, an application or a step.
template <class Step>
int regexlib_list_apply(zx_session_info_* s, const std::vector<int32_t>& list, char* text, regexlib_work& w,
                        Step&& step) {
  for (int32_t index : list) {
    regexlib* lib = nullptr;
    if (int rc = regexlib_get_by_index(s, index, &lib)) return rc;
    const int matched = regexlib_apply_text(s, *lib, text, text, w);
    if (matched < 0) return matched;
    if (int rc = step(static_cast<const char*>(text), matched)) return rc;
  }
  return 0;
}
// Loads the library of name (in the caller's encoding when convert has bit 1,
// taken whole: api_name_in) through the library protocol, compiling every
// element when compile is set: 0, also for a library loaded already (it
// gains a use), or the failure with *index -1.
int regexlib_load_by_name(zx_session_info_* s, const char* name, zx_lock* lock, int32_t* index, int convert,
                          bool compile = true);
// A new empty library in a slot of its own (one use), found by no name.
int regexlib_new(zx_session_info_* s, int32_t* index);
// Drops one use; the last one frees the library and its slot.
int regexlib_release(zx_session_info_* s, int32_t index);
// The library held in a regexlib container (name for messages): locale
// header, notes block and one element per record, compiled when asked.
int regexlib_from_container(zx_session_info_* s, const char* name, const zx_xml_file& f, bool compile,
                            regexlib& lib);
// The regexlib container of a library ("Regexlib" 7.0, "Substitution V7").
int regexlib_container_build(zx_session_info_* s, const regexlib& r,
                             std::unique_ptr<zx_xml_file, xml_file_deleter>& out);

// Byte length of text and the byte length it has once every character that
// is not upper case is upper-cased by the rules of tag ("tr", "az", "lt" or
// null for general rules).
void text_upper_lengths(const char* text, const char* tag, int* length, int* upper_length);

}  // namespace zx
