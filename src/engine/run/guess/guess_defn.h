// Locale-guess definitions (kind 9): how strongly a text looks like it
// belongs to the locale holding the definition.  Evidence comes from a
// language-guess definition of the same locale, known-pattern regexlibs
// with likelihoods and, with word analysis on, guess patterns: grammar
// categories sought among the analysed words.
//
// Versions: 0 for a definition read from the old "Guessorithm" container,
// 8 otherwise; every touching edit raises 0 to 8, so an edited old
// definition is written in the new form.  The old form's known-word
// vocabularies are kept (and written back while the version is 0) but do
// not score: reading merges them into the parse vocabularies.
//
// Compiling fills the word-analysis settings and takes one composite parser
// per pattern that has a grammar; edits of what it is made from clear the
// compiled flag and the run compiles again.
//
// Ownership: every non-negative library index in the part holds one use
// (vocabulary, regexlib, grammar), each pattern one parser reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/optp.h"
#include "engine/run/morph/morph.h"

struct parser_object;
struct zx_xml_file;

namespace zx {

constexpr uint32_t GUESS_VERSION_OLD = 0;
constexpr uint32_t GUESS_VERSION_8 = 8;
constexpr size_t GUESS_CATEGORY_MAX = 128;
constexpr uint32_t GUESS_MODE_ELEMENT = 0;
constexpr uint32_t GUESS_MODE_PHRASE = 1;
constexpr uint32_t GUESS_PATTERN_MEDIUM = 3;  // of "Always" .. "Never"
constexpr uint32_t GUESS_KNOWN_MEDIUM = 2;    // of "Very High" .. "Never"

enum guess_message : int {
  MSG_GUESS_VOCAB = 106,     // a known-word vocabulary that cannot be loaded
  MSG_GUESS_REGEXLIB = 108,  // a known-pattern regexlib that cannot be loaded
  MSG_GUESS_KEY = 200,       // a key or column missing or bad
  MSG_GUESS_VALUE = 1351,    // a column value outside its names
  MSG_GUESS_LANG = 1390,     // a language-guess definition that is not there
};

struct guess_known_regexlib {
  int32_t regexlib = -1;  // holds one use
  uint32_t likelihood = GUESS_KNOWN_MEDIUM;  // stored as given
};

// A category of a pattern: its name (at most 128 bytes) and its index in the
// pattern's grammar (-1: unknown, or no grammar).
struct guess_category {
  std::string name;
  int32_t index = -1;
};

struct guess_pattern {
  guess_category root;
  guess_category sought;
  int32_t grammar = -1;  // holds one use
  uint32_t mode = GUESS_MODE_ELEMENT;
  uint32_t likelihood = GUESS_PATTERN_MEDIUM;  // stored as given
  uint32_t stop = 0;
  parser_object* parser = nullptr;  // composite; one reference
  opt_params opt;
};

struct guess_defn_part {
  uint32_t version = GUESS_VERSION_OLD;
  uint32_t word_analysis = 0;
  uint32_t force_choice = 1;
  int32_t lang_defn = -1;  // a language-guess definition as seen from the owning locale
  std::vector<int32_t> known_vocabs;  // each holds one use; -1 after a failed load
  std::vector<guess_known_regexlib> known;
  std::vector<cat_regexlib> cat_regexlibs;
  std::vector<guess_pattern> patterns;
  std::unique_ptr<morph_analyzer_defn> settings;  // filled by compiling
  fuzzy_params fuzzy;
  uint32_t compiled = 0;
};

// The part of a record of kind 9; null otherwise.
guess_defn_part* guess_part(const defn_record& r);
// "Guessorithm V8" for version 8, else "Guessorithm".
const char* guess_container_type(const defn_record& r);

// Value names: known-pattern likelihoods (0..5), pattern likelihoods (0..6);
// "Medium" for values outside; their value by exact name, -1 when none.
const char* guess_known_likelihood_name(uint32_t v);
const char* guess_pattern_likelihood_name(uint32_t v);
int32_t guess_known_likelihood_value(const char* name);
int32_t guess_pattern_likelihood_value(const char* name);

void guess_touch(guess_defn_part& p);

// A new pattern at the end: grammar loaded by name (internal text), both
// categories looked up in it (-7000 without message when either is missing,
// nothing changes).  The compiled flag is left alone.
struct guess_pattern_args {
  const char* grammar = "";
  const char* root = "";
  const char* sought = "";
  uint32_t mode = 0;
  uint32_t likelihood = GUESS_PATTERN_MEDIUM;
  uint32_t stop = 0;
};
int guess_pattern_add(zx_session_info_& s, defn_record& r, const guess_pattern_args& a);
// Pattern i replaced: its grammar swapped when the name differs, then both
// categories looked up in the (new) grammar.
int guess_pattern_replace(zx_session_info_& s, defn_record& r, size_t i, const guess_pattern_args& a);
// Pattern i takes the grammar of that name, its categories looked up by
// name in it (one missing: -7000, message 177, nothing changes).
int guess_pattern_grammar_swap(zx_session_info_& s, defn_record& r, size_t i, const char* name);
void guess_patterns_clear(zx_session_info_& s, guess_defn_part& p, bool keep_uses);
void guess_known_clear(zx_session_info_& s, guess_defn_part& p, bool keep_uses);
void guess_known_vocabs_clear(zx_session_info_& s, guess_defn_part& p, bool keep_uses);

// Compiling: the settings block and one composite parser per pattern with a
// grammar.  0 and compiled 1, or the failing step's status with compiled 0.
int guess_defn_compile(zx_session_info_& s, defn_record& r);

// ---- the kind's callbacks (defn_kinds.h) ----
int guess_defn_part_init(zx_session_info_& s, defn_record& r);
int guess_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int guess_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);
int guess_defn_copy_rebase(zx_session_info_& s, defn_record& copy, int32_t source_index);
int guess_defn_datatype_default(zx_session_info_& s, const char* defn_name, char* name);
// The file part (guess_defn_file.cpp).
int guess_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int guess_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);

}  // namespace zx
