// Identification definitions (kind 3): which of a list of entity values a
// string holds, by the weight of the evidence in it.  The kind part holds
// the entity values, known identities (schemes whose entries identify a
// whole input), entity patterns (a grammar category to look for, the value
// it votes for and the weight of the vote), categorization regexlibs and
// fuzzy lookup settings; its file part comes in three versions.
//
// Versions: 5 keeps the preprocessing regexlibs in the record's
// normalization list and has no normalization regexlibs; 7 and 8 keep each
// list in its own place.  5 and 7 give every pattern one grammar and one set
// of optimisation parameters, stored once; 8 gives each pattern its own.
// Version 0 is a definition made in memory and never edited; it reads its
// lists as 5 does.  A touching edit (ident_touch) makes the definition 8,
// first moving a version-5 normalization list into the preprocessing list
// so that what was preprocessing stays preprocessing.
//
// Compiling fills the word-analysis settings and takes one composite parser
// per pattern that has a grammar; every edit of what it is made from clears
// the compiled flag (the kind's binding_stale) and the run compiles again.
//
// Ownership: the part holds one use of each known identity's scheme, each
// pattern's grammar and each categorization regexlib, and one reference on
// each pattern's parser; identification_defn_part_free gives them back.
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

namespace zx {

constexpr size_t IDENT_VALUE_MAX = 128;
constexpr size_t IDENT_DESCRIPTION_MAX = 1024;
constexpr uint32_t IDENT_VERSION_NEW = 0;
constexpr uint32_t IDENT_VERSION_5 = 5;
constexpr uint32_t IDENT_VERSION_7 = 7;
constexpr uint32_t IDENT_VERSION_8 = 8;

// Pattern options: search for the category as a phrase (else as an element).
constexpr uint32_t IDENT_PHRASE = 0x1;
// Known-identity options (scheme flags): lookups ignore case.
constexpr uint32_t IDENT_CASELESS = 0x2;

// Statuses of this kind.
constexpr int E_IDENT_NO_DEFN = -1111;  // removing the patterns of a definition that is not there

enum ident_message : int {
  MSG_IDENT_NO_VALUES = 146,
  MSG_IDENT_KNOWN_COLUMN = 147,
  MSG_IDENT_SCHEME = 148,
  MSG_IDENT_VALUE_COLUMN = 149,
  MSG_IDENT_TWO_DEFAULTS = 150,
  MSG_IDENT_GRAMMAR = 190,
  MSG_IDENT_PATTERN_COLUMN = 200,
};

struct identification_value {
  std::string description;  // at most 1024 bytes
  std::string value;        // at most 128 bytes
  uint32_t is_default = 0;
};

// A category of a pattern: its name as written (at most 128 bytes) and its
// index in the pattern's grammar (-1: unknown, or no grammar).
struct ident_category {
  std::string name;
  int32_t index = -1;
};

struct known_identity {
  int32_t value = -1;   // entity value index; -1: none (the run skips it)
  int32_t scheme = -1;  // scheme slot; holds one use
  uint32_t options = 0;
};

struct identification_pattern {
  ident_category root;
  ident_category sought;
  int32_t grammar = -1;         // grammar slot; holds one use
  uint32_t own_index = 0;       // its position when it was made
  uint32_t options = 0;         // IDENT_PHRASE
  int32_t value = -1;           // entity value index; -1: none (the run skips it)
  int32_t weight = 0;
  uint32_t stop = 0;            // 0 or 1
  parser_object* parser = nullptr;  // composite; one reference
  opt_params opt;
};

struct identification_defn_part {
  uint32_t version = IDENT_VERSION_NEW;
  std::vector<identification_value> values;
  std::vector<known_identity> known;
  std::vector<cat_regexlib> cat_regexlibs;  // each holds one use of its regexlib
  std::vector<identification_pattern> patterns;
  std::unique_ptr<morph_analyzer_defn> settings;  // filled by compiling
  uint32_t compiled = 0;
  fuzzy_params fuzzy;
};

// The part of a record of kind 3; null otherwise.
identification_defn_part* ident_part(const defn_record& r);

// Versions below 6 keep the preprocessing regexlibs in the normalization list.
inline bool ident_legacy_lists(uint32_t version) { return version < 6; }

// The type name the definition's container is written under.
const char* ident_container_type(const defn_record& r);

// ---- edits ----
// Before a touching edit: a definition that reads its lists as version 5
// does has its normalization list moved to the front of the preprocessing
// list and becomes version 8 (the same definition in the newer form).
struct ident_touch_memo {
  uint32_t version = 0;  // before the edit
  size_t moved = 0;      // regexlibs moved to the preprocessing list
  bool failed = false;   // no room to move them: the older form stays
};
void ident_touch_begin(defn_record& r, ident_touch_memo& m) noexcept;
// After it: the edit done (rc >= 0), the version 8 and the compiled flag
// cleared; a failed edit gets back its lists and version.
void ident_touch_end(defn_record& r, int rc, const ident_touch_memo& m) noexcept;
// The compiled flag cleared.
void ident_clear(defn_record& r);

// The entity value of that text, byte for byte; -1 when none.
int32_t ident_value_find(const identification_defn_part& p, const char* text);

// Loads a known identity's scheme by name (internal text) with the options
// as scheme flags (those a host may choose: SCHEME_OPTION_BITS); *slot is -1
// after a failure.  Positive reuse codes become 0.
int ident_scheme_load(zx_session_info_& s, const char* name, uint32_t options, int32_t* slot);

// A new pattern at the end, or pattern i replaced: the grammar loaded by
// name (kept when i's grammar has that name), root and sought categories
// looked up in it (-7000 when either is missing), the rest stored, the value
// looked up.  Internal texts; nothing changes on failure.
struct ident_pattern_args {
  const char* grammar = "";
  const char* root = "";
  const char* sought = "";
  uint32_t options = 0;
  const char* value = "";
  int32_t weight = 0;
  uint32_t stop = 0;
};
int ident_pattern_set(zx_session_info_& s, defn_record& r, int32_t i, const ident_pattern_args& a);
// Pattern i takes the grammar of that name; its root and sought categories
// are looked up by name in it (one missing: -7000, message 177, nothing
// changes).
int ident_pattern_grammar_swap(zx_session_info_& s, defn_record& r, size_t i, const char* name);
void ident_pattern_free(zx_session_info_& s, identification_pattern& p, bool keep_uses);
void ident_patterns_clear(zx_session_info_& s, identification_defn_part& p, bool keep_uses);
void ident_known_clear(zx_session_info_& s, identification_defn_part& p, bool keep_uses);

// Compiling: the settings block and one composite parser per pattern with a
// grammar.  0 and compiled 1, or the failing step's status with compiled 0.
int identification_defn_compile(zx_session_info_& s, defn_record& r);

// ---- the kind's callbacks (defn_kinds.h) ----
int identification_defn_part_init(zx_session_info_& s, defn_record& r);
int identification_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int identification_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);
// The file part (enty_defn_file.cpp).
int identification_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int identification_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);

}  // namespace zx
