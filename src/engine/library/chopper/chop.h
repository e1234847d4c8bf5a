// Choppers: the chopping table (a classification and an operation per
// character), the chopping rules (regular-expression and vocabulary rules
// guarded by flag prerequisites) and the chopper record that holds both, in
// slots of the loaded knowledge base or as one of a session's two built-in
// choppers.  The chop engine that runs them reads these records and calls
// chop_table_char_lookup and chop_rule_prereq_eval.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/library/head.h"
#include "engine/library/regexlib/regx.h"
#include "tarvex82.h"
#include "tarvex82_xml.h"

struct zx_session_info_;
struct zx_lock;
struct chop_workspace;  // the session's chop work area (chop engine)
struct chopper;

namespace zx {

struct regexlib_element;

// ---- status codes -------------------------------------------------------
enum chop_status : int {
  E_CHOP_FILE = -308,          // bad table part of a chopper file
  E_CHOP_RECORD = -407,        // missing record, table without its ASCII rows
  E_PREREQ_STACK_FULL = -3001,
  E_PREREQ_STACK_EMPTY = -3002,
  E_PREREQ_SYNTAX = -3003,
  E_PREREQ_TOKEN = -3004,
  E_FLAG_LIST = -3010,
  E_FLAG_NO_ID = -3011,
  E_FLAG_UNKNOWN = -3012,
  E_EVAL_OVERFLOW = -3021,
  E_EVAL_UNDERFLOW = -3022,
  E_EVAL_LEFT = -3023,
  E_RULE_METHOD = -7001,
  E_CHOPPER_EXISTS = -8500,
  CHOPPER_ALREADY_LOADED = 105,
};

// ---- chopping table -----------------------------------------------------
enum chop_class : int32_t {
  CC_LETTER = 0,
  CC_LOWER = 1,
  CC_UPPER = 2,
  CC_NUMBER = 3,
  CC_LEAD_SEP = 4,
  CC_TRAIL_SEP = 5,
  CC_FULL_SEP = 6,
  CC_NULL = 7,
  CC_COUNT = 8,
};
enum chop_oper : int32_t { CO_USE = 0, CO_TRIM = 1, CO_SUPPRESS = 2, CO_REPLACE = 3, CO_COUNT = 4 };

constexpr int32_t CHOP_CODEPOINT_MAX = 0x10FFFF;
constexpr int CHOP_ASCII_ROWS = 128;
constexpr size_t CHOP_DESC_SIZE = 84;
constexpr int CHOP_CODE_CLASS_BITS = 3;  // a packed row: (operation << 3) | classification

struct chop_table_row {
  int32_t codepoint = 0;
  char description[CHOP_DESC_SIZE] = {0};
  int32_t classification = 0;
  int32_t operation = 0;
  int32_t drop = 0;  // 1: the next normalization removes the row
};

using chop_matrix = uint8_t[CC_COUNT][CC_COUNT];
extern const chop_matrix chop_matrix_on;
extern const chop_matrix chop_matrix_off;

struct chop_table {
  int32_t use_table = 1;
  int32_t implicit_separation = 0;
  // Rows 0..127 are the ASCII characters in order; from 128 on the other
  // characters that differ from the default, by descending code point.
  std::vector<chop_table_row> rows;
  // Rows 0..127 packed for the chop engine, (operation << 3) | classification,
  // kept in step with those rows by every change of them.
  uint8_t ascii_codes[CHOP_ASCII_ROWS] = {};
  const chop_matrix* matrix = &chop_matrix_off;
  int32_t cjk_default = 0;
};

// Names of classifications (first name written, either accepted on reading)
// and operations.  Null for a number out of range.
const char* chop_class_name(int32_t classification);
const char* chop_oper_name(int32_t operation);
// Exact lookup: 0 and the number, or -1 with *out 8 / 4.
int chop_class_by_name(const char* name, int32_t* out);
int chop_oper_by_name(const char* name, int32_t* out);

// ---- chopping rules ---------------------------------------------------------
constexpr int CHOP_FLAG_COUNT = 256;
constexpr size_t CHOP_FLAG_NAME_MAX = 128;
constexpr int CHOP_OPSTACK_MAX = 31;
constexpr int CHOP_EVAL_STACK = 32;

enum prereq_token_type : int32_t {
  PT_BOTTOM = 0,
  PT_AND = 1,
  PT_OR = 2,
  PT_NOT = 3,
  PT_CLOSE = 4,
  PT_OPEN = 5,
  PT_FLAG = 6,
};
struct prereq_token {
  int32_t type;
  int32_t value;  // flag id for PT_FLAG, else -1
};

struct regex_element_deleter {
  void operator()(regexlib_element* e) const noexcept;
};
using regex_element_ptr = std::unique_ptr<regexlib_element, regex_element_deleter>;

enum rule_error_bit : int32_t { RULE_NO_VOCAB = 1, RULE_NO_CATEGORY = 2 };

struct chop_rule {
  int32_t id = 0;
  int32_t method = 0;  // 0 regular expression, 1 vocabulary
  regex_element_ptr element;  // method 0; none after a failed compilation
  std::string expression;     // method 0: the text of element
  int32_t vocab = -1;         // method 1: slot index, holding one use
  int32_t category = -1;      // method 1: -1 any category
  std::string prereq;
  std::vector<prereq_token> program;  // postfix
  uint8_t output[CHOP_FLAG_COUNT] = {0};
  int32_t options = 0;
  bool has_notes = false;
  std::string notes;
  int32_t errors = 0;
};

struct chop_rules {
  int32_t enabled = 0;
  // What the rules' compiled expressions hold, bounded as a regexlib's.
  regexlib_held held;
  uint8_t initial[CHOP_FLAG_COUNT] = {0};
  // A flag id is free while its name is empty.
  std::string names[CHOP_FLAG_COUNT];
  std::vector<std::unique_ptr<chop_rule>> list;
  int32_t next_id = 0;
};

}  // namespace zx

// ---- the chopper ----------------------------------------------------------
// A loaded chopper lives in a slot of the loaded knowledge base (the slot
// keeps its name and use count); the two built-in ones in the session.
struct chopper {
  std::string name;  // loaded choppers: also the slot's name
  zx::library_head head;
  int32_t table_edit = 0;
  int32_t builtin_uses = 0;  // built-in choppers only
  zx::chop_table table;
  zx::chop_rules rules;
  chop_workspace* workspace = nullptr;
};

namespace zx {

// ---- table operations (chop_table.cpp) ------------------------------------
int chop_table_init(chop_table& t);
void chop_table_clear(chop_table& t);
// The default (classification, operation) of a code point without a row.
void chop_table_default(const chop_table& t, int32_t cp, int32_t* classification, int32_t* operation);
// Stores one row; -101, -7000 (bad code point, classification or operation),
// -1001.  A failed set leaves the table as it was.
int chop_table_row_set(zx_session_info_* s, chop_table* t, int32_t cp, const char* description,
                       int32_t classification, int32_t operation, bool from_file);
int chop_table_normalize(chop_table& t);
// The classification and operation of a code point; a null chopper means the
// session's first built-in chopper.  -7000, -901 while the table is edited.
int chop_table_char_lookup(zx_session_info_* s, const chopper* c, int32_t cp, int32_t* classification,
                           int32_t* operation);
int chop_table_write(zx_session_info_* s, const chop_table& t, zx_xml_file& f);
int chop_table_read(zx_session_info_* s, chopper& c, const zx_xml_file& f);

// ---- rule operations (chop_rule.cpp) ---------------------------------------
void chop_rules_init(chop_rules& r);
// Frees every rule (giving back the vocabulary uses they hold when s is
// given), empties the flag names; enabled 0, next id 0.
void chop_rules_clear(zx_session_info_* s, chop_rules& r);

// Syntax check: 0, or -3003 with *msgno (754..757) and *position.
int rule_expr_check(const char* text, int* msgno, int* position);
// Postfix program with names bound to ids (the flag table may gain names).
int rule_expr_to_postfix(chop_rules& r, const char* text, std::vector<prereq_token>& out);
// Evaluates a program over 256 flag bytes on a stack of CHOP_EVAL_STACK
// entries; 0 and *applicable, or -3004, -3021..-3023.
int chop_prereq_program_eval(const std::vector<prereq_token>& program, const uint8_t* flags, int32_t* stack,
                             int* applicable);
int chop_rule_prereq_eval(int32_t* stack, const uint8_t* flags, const chop_rule& rule, int* applicable);
// Sets a rule's prerequisite; a syntax error is reported (-3003).
int chop_rule_prereq_set(zx_session_info_* s, chop_rules& r, chop_rule& rule, const char* text);

int chop_flag_id_get_or_add(chop_rules& r, const char* name, int32_t* id);
int chop_flag_id_find(const chop_rules& r, const char* name);  // -1 when none
// Uses of a flag (initial, outputs, prerequisite operands).
int chop_flag_use_count(const chop_rules& r, int32_t id);
void chop_flags_release_unused(chop_rules& r);

struct chop_rule_args {
  int32_t method = 0;
  const char* expression = nullptr;
  const char* vocab = nullptr;
  const char* category = nullptr;  // null or empty: any category
  const char* prereq = nullptr;
  const char* outputs = nullptr;
  int32_t options = 0;
  const char* notes = nullptr;
};
int chop_rule_add(zx_session_info_* s, chopper& c, const chop_rule_args& a, int32_t* id);
chop_rule* chop_rule_find(chop_rules& r, int32_t id);

int chop_rules_write(zx_session_info_* s, const chop_rules& r, zx_xml_file& f);
int chop_rules_read(zx_session_info_* s, chopper& c, const zx_xml_file& f);

// ---- links to regexlibs and vocabularies (chop_links.cpp) ----------------
// Compiles the expression of rule id of c, in place of replaced (null for
// a rule of its own): 0 with held what the chopper's rules hold then (the
// caller keeps it in c.rules.held when the rule takes the element), or
// the compilation's failure, or -4100 with message 1485 when the chopper
// would hold more than a regexlib may.
int chop_link_regex_compile(zx_session_info_* s, const chopper& c, int32_t id, const regexlib_element* replaced,
                            const char* expression, regex_element_ptr& out, regexlib_held& held);
// Drops a rule's element, its bytes out of what the rules hold.
void chop_link_regex_drop(chop_rules& r, regex_element_ptr& element);
// Binds a vocabulary by name (found up to the first ".", else loaded) and
// holds one use of it for the rule.
int chop_link_vocab_bind(zx_session_info_* s, const char* name, int32_t* index);
void chop_link_vocab_release(zx_session_info_* s, int32_t index);
// The category's index in the vocabulary, -1 when not found.
int32_t chop_link_vocab_category(zx_session_info_* s, int32_t vocab, const char* name);
int chop_link_vocab_name(zx_session_info_* s, int32_t vocab, std::string& out);
int chop_link_vocab_category_name(zx_session_info_* s, int32_t vocab, int32_t category, std::string& out);

// ---- choppers (chopper.cpp) ------------------------------------------------
int chopper_record_init(zx_session_info_* s, chopper* c);
// A loaded chopper: -2001 (message 208) unless the slot is in use.
int chopper_get_by_index(zx_session_info_* s, int32_t index, chopper** out);
// -3 the second built-in chopper, -2 and -1 the first, else -7000.
int chopper_builtin_get(zx_session_info_* s, int32_t index, chopper** out);
// Negative indices through chopper_builtin_get, others chopper_get_by_index.
int chopper_resolve(zx_session_info_* s, int32_t index, chopper** out);
// 0 loaded, 105 found loaded (one more use), or a failure with no slot and
// no lock left behind (the library protocol's load).  Callers passing a name
// taken from knowledge-base content check it with kb_name_check first.
int chopper_load_by_name(zx_session_info_* s, const char* name, zx_lock* lock, int32_t* index);
int chopper_release(zx_session_info_* s, int32_t index);
int chopper_use_count(zx_session_info_* s, int32_t index);
// The session's built-in choppers (rows of the session's part table).
int chopper_builtin_create_2(zx_session_info_& s, void** slot);
int chopper_builtin_create_3(zx_session_info_& s, void** slot);
void chopper_free(zx_session_info_& s, void* slot);
// The whole chopper file as a container (caller frees it).
int chopper_file_build(zx_session_info_* s, const chopper& c, zx_xml_file** out);

}  // namespace zx
