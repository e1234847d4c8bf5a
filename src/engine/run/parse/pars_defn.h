// Parse definitions (kind 5): how a string becomes the tokens of a datatype.
// The kind part says which grammar parses the categorised words and which of
// its categories a whole input must reduce to, how words are categorised
// (categorization regexlibs on top of the common settings), and what to do
// when no parse is found; each token's part names the grammar categories
// that make up its value.
//
// Binding: a definition runs through a composite parser from the parser
// cache and a word-analysis settings block that points into the record's
// lists (normalization regexlibs, vocabularies, default categories,
// categorization regexlibs).  Every change of what the binding is made from
// clears parser_bound (parse_defn_binding_stale; the generic setters reach it
// through the kind's binding_stale callback), and a run binds again before it
// uses the block, so no run sees a block whose lists have moved.
//
// No-solution entries live with their tokens (parse_token_part), so that
// adding, deleting and rearranging tokens carries them, and the unknown token
// is the token whose part says so: deleting it leaves none.
//
// Ownership: the part holds one use of its grammar slot, one use of each
// categorization regexlib (through its entry) and one reference on the bound
// composite parser; parse_defn_part_free (through defn_record_free) gives
// them all back.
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
#include "engine/locale/cat.h"
#include "engine/run/morph/morph.h"

struct parser_object;

namespace zx {

constexpr size_t TOKEN_CATEGORIES_MAX = 32;
constexpr size_t TOKEN_CATEGORY_ROOM = 132;  // 128 bytes of abbreviation, a terminator, padding

// Statuses of the parse part.
constexpr int E_PARSE_WRITE = -1;         // writing without grammar or root category

enum parse_defn_message : int {
  MSG_PARSE_TOKEN_CATEGORIES = 41,
  MSG_PARSE_TOKEN_COUNT = 115,
  MSG_PARSE_SOUGHT_NO_GRAMMAR = 116,
  MSG_PARSE_SOUGHT_UNKNOWN = 117,
  MSG_PARSE_NOSOL_DATATYPE = 118,
  MSG_PARSE_NOSOL_NO_NAME = 119,
  MSG_PARSE_NOSOL_NAME = 120,
  MSG_PARSE_NOSOL_CATEGORIES = 121,
  MSG_PARSE_NOSOL_UNKNOWN = 122,
  MSG_PARSE_CATEGORY_UNKNOWN = 124,
  MSG_PARSE_CATEGORY_NO_GRAMMAR = 125,
  MSG_PARSE_GRAMMAR = 190,
};

// One category of a token (or an excluded category): the abbreviation and
// the most words it may take in the no-solution pass (0 or less: no limit).
struct token_category_entry {
  char abbreviation[TOKEN_CATEGORY_ROOM] = {0};
  int32_t max_words = 0;
};

// Fills an entry: the text cut to 128 bytes at a character boundary.
void token_category_entry_set(token_category_entry& e, const char* text, int32_t max_words);

// The parse part of a token.
struct parse_token_part {
  token_category_entry categories[TOKEN_CATEGORIES_MAX];
  uint32_t count = 0;
  // Its no-solution entry: marked once the token was made a no-solution
  // token (the entry then carries the token's key); at most 32 categories.
  uint32_t nosol_marked = 0;
  std::vector<token_category_entry> nosol;
  uint32_t unknown = 0;  // receives the unassigned words of the no-solution pass
};

// No-solution data read before the definition's tokens exist, by datatype
// token key; each token takes its own as it is read.
struct parse_nosol_pending {
  uint32_t marked = 0;
  std::vector<token_category_entry> categories;
};

struct parse_defn_part {
  int32_t root_category = -1;  // index into the grammar's categories
  int32_t grammar = -1;        // grammar slot; holds one use
  std::vector<cat_regexlib> cat_regexlibs;        // each holds one use of its regexlib
  std::unique_ptr<morph_analyzer_defn> settings;  // filled by binding
  parser_object* parser = nullptr;                // bound composite; one reference
  uint32_t nosol_entries = 0;  // the definition has no-solution entries: one per token
  std::vector<token_category_entry> excluded;
  opt_params opt;
  fuzzy_params fuzzy;
  uint32_t parser_bound = 0;
  // The names read for a grammar that could not be loaded and for its root,
  // so that such a definition is written back as it was read.
  std::string grammar_name;
  std::string root_name;
  // Reading only: handed to the tokens by key, dropped by the post-load check.
  std::vector<parse_nosol_pending> pending;
  int32_t pending_unknown_key = -1;
};

// The parts of a record of kind 5 and of one of its tokens; null otherwise.
parse_defn_part* parse_defn_part_of(const defn_record& r);
parse_token_part* parse_token_part_of(const defn_token& t);

// Position of the unknown token; -1 when none.
int32_t parse_defn_unknown_token(const defn_record& r);
// True when some token's no-solution entry has a category.
bool parse_defn_nosol_present(const defn_record& r);

// The next run binds afresh.
void parse_defn_binding_stale(defn_record& r);
// Fills the settings block from the record and takes the composite parser
// for (grammar, root category, effective optimisation parameters), giving
// back the one held before.  0 and parser_bound 1, or the failing step's
// status (-2001 without a grammar, -1 for a grammar without "NUM" or the
// root) with no parser bound.
int parse_defn_parser_bind(zx_session_info_& s, defn_record& r);

// Loads the grammar by name (internal text, a bare name) and makes it the
// definition's: the root category and every grammar-owned categorization
// entry are looked up by name in the new grammar (a root it lacks becomes
// -1, an entry's category a private registered record) before the old
// grammar's use is given back, so nothing points into it afterwards.  A
// failed load changes nothing.  Returns 0 or the status.
int parse_defn_grammar_set(zx_session_info_& s, defn_record& r, const char* name);

// The kind's callbacks (defn_kinds.h).
int parse_defn_part_init(zx_session_info_& s, defn_record& r);
int parse_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses);
int parse_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses);
int parse_defn_datatype_check(zx_session_info_& s, defn_record& r);
int parse_defn_token_part_init(zx_session_info_& s, defn_token& t);
int parse_defn_token_part_copy(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses);
int parse_defn_token_part_free(zx_session_info_& s, defn_token& t, bool keep_uses);
// The file part (pars_defn_file.cpp).
int parse_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r);
int parse_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
int parse_defn_token_part_read(zx_session_info_& s, const defn_record& r, zx_xml_file& container, defn_token& t);
int parse_defn_token_part_write(zx_session_info_& s, zx_xml_file& container, const defn_token& t);

}  // namespace zx
