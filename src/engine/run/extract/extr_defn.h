// Extraction definitions (kind 8): how the tokens of a datatype are found in
// free text.  Known-word schemes give the words they list to a token; each
// pattern parses the remaining words with a grammar of its own and gives
// the words under its sought categories to their tokens.
//
// Token references of the part (a scheme's token, a sought category's
// token) are positions of the datatype's tokens, as the run's token array
// is laid out; a removed datatype token shifts them (through the kind's
// datatype_token_removed hook) and a new datatype looks them up again by
// name.
//
// Preparation binds the definition to a word-analysis settings block and
// one composite parser per pattern.  Every change of something the
// preparation uses (normalization regexlibs, vocabularies, automatic
// uppercasing, chopper, categorization regexlibs, default categories, fuzzy
// parameters, the patterns' number, grammars, roots and optimisation
// parameters) clears prepared; the next run prepares again.  Separator,
// parser flag, known-word schemes, preprocessing regexlibs and sought
// categories leave it as it is.
//
// Ownership: each scheme entry holds one use of its scheme, each pattern
// one use of its grammar and one reference on its parser, each
// categorization entry one use of its regexlib; extraction_defn_part_free
// (through defn_record_free) gives them all back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/dtyp.h"
#include "engine/defn/optp.h"
#include "engine/run/morph/morph.h"

struct parser_object;

namespace zx {

constexpr size_t EXTRACTION_PATTERNS_MAX = 256;
constexpr size_t EXTRACTION_SOUGHT_MAX = 32;
// The run's token area and the caller's token array hold 32.
constexpr size_t EXTRACTION_TOKENS_MAX = 32;
constexpr size_t EXTRACTION_SEPARATOR_MAX = 31;
constexpr int32_t EXTRACTION_NO_LIMIT = 2147483647;

enum extraction_mode : uint32_t { EXTRACTION_ELEMENT = 0, EXTRACTION_PHRASE = 1 };

// Statuses of the extraction part.
constexpr int E_EXTRACTION_FULL = -1002;        // 256 patterns, 32 sought categories or 32 tokens

enum extraction_message : int {
  MSG_EXTRACTION_SCHEME = 148,
  MSG_EXTRACTION_VALUE = 1351,
  MSG_EXTRACTION_TOKEN_COUNT = 1403,
};

struct extraction_scheme_entry {
  int32_t scheme = -1;  // scheme slot; holds one use
  int32_t token = -1;   // datatype token position
};

struct extraction_sought_cat {
  std::string abbreviation;  // at most 128 bytes, as given
  int32_t category = -1;     // index in the pattern's grammar
  int32_t token = -1;        // datatype token position
};

struct extraction_pattern {
  std::string root;  // at most 128 bytes
  int32_t root_id = -1;
  std::vector<extraction_sought_cat> sought;  // at most 32
  uint32_t mode = EXTRACTION_ELEMENT;
  int32_t weight = 0;
  uint32_t pattern_index = 0;  // its position when added or read
  int32_t max_matches = EXTRACTION_NO_LIMIT;
  int32_t grammar = -1;              // grammar slot; holds one use
  parser_object* parser = nullptr;   // bound by the preparation; one reference
  opt_params opt;
};

struct extraction_defn_part {
  // First: the common reader asks it whether a vocabulary is required.
  uint32_t use_parser = 0;
  uint32_t prepared = 0;
  std::string separator = " ";  // at most 31 bytes
  std::vector<extraction_scheme_entry> schemes;
  std::unique_ptr<morph_analyzer_defn> settings;  // filled by the preparation
  std::vector<cat_regexlib> cat_regexlibs;        // private categories
  std::vector<extraction_pattern> patterns;       // at most 256
  fuzzy_params fuzzy;
};

// The part of a record of kind 8; null otherwise.
extraction_defn_part* extraction_defn_part_of(const defn_record& r);

// A pattern as a new one is: no grammar, no parser, no limit, the record's
// default optimisation parameters.
void extraction_pattern_init(zx_session_info_& s, extraction_pattern& p);
// Gives back its parser and (unless keep_uses) its grammar; sought categories go.
void extraction_pattern_free(zx_session_info_& s, extraction_pattern& p, bool keep_uses);

// Scheme options of a known-word scheme: element, and case-insensitive
// unless case_sensitive.
uint32_t extraction_scheme_options(bool case_sensitive);
// Loads a known-word scheme (internal name); message 148 on failure.
int extraction_scheme_load(zx_session_info_& s, const defn_record& r, const char* name, bool case_sensitive,
                           int32_t* slot);

// The definition's datatype as seen from its owning locale (null when none).
const datatype_record* extraction_datatype(zx_session_info_& s, const defn_record& r);
// Position of the datatype token named exactly name; -1 when none.
int32_t extraction_token_position(const datatype_record* d, const std::string& name);
// The name of datatype token position; "" when none.
std::string extraction_token_name(const datatype_record* d, int32_t position);

// The next run prepares afresh.
void extraction_defn_stale(defn_record& r);
// Fills the settings block and binds one composite parser per pattern with a
// grammar.  0 and prepared 1, or the parser cache's status with prepared 0.
int extraction_defn_prepare(zx_session_info_& s, defn_record& r);

// The definition's tokens become those of its datatype (index of the current
// locale, as set), in order; scheme and sought-category tokens are looked up
// again by name in the new datatype (-1 when it lacks one).
int extraction_defn_datatype_set(zx_session_info_& s, defn_record& r, int32_t datatype);

// The kind's callbacks (defn_kinds.h).
int extraction_defn_part_init(zx_session_info_& s, defn_record& r);
int extraction_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int extraction_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);
int extraction_defn_datatype_check(zx_session_info_& s, defn_record& r);
// Datatype token position was removed: references to it become -1, later ones move down.
void extraction_defn_datatype_token_removed(zx_session_info_& s, defn_record& r, int32_t position);
// The file part (extr_defn_file.cpp).
int extraction_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int extraction_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);

}  // namespace zx
