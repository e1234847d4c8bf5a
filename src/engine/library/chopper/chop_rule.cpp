// Chopping rules: flag names and ids, prerequisite expressions (syntax
// check, postfix programs, evaluation), adding and clearing rules, and the
// "Chopping Rules" part of the chopper file.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/library/chopper/chop.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/strutil.h"
#include "engine/store/xml.h"
#include "platform/uchar.h"

namespace zx {

namespace {

// rule_expr_check returns the same status for all of these, so the message number is what tells
// the kinds of syntax error apart.
constexpr int MSG_CLOSE_WITHOUT_OPEN = 754;
constexpr int MSG_OPEN_NOT_CLOSED = 755;
constexpr int MSG_COMMA = 756;
constexpr int MSG_OUT_OF_PLACE = 757;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_operator(char c) { return c == '!' || c == '&' || c == '(' || c == ')' || c == ',' || c == '|'; }

// Length of the flag name starting at p (runs to a blank or operator).
size_t name_length(const char* p) {
  // Gives 0 when p is already at a blank, an operator or the end. Every other byte belongs to the
  // name, so names need no quoting but cannot contain operators.
  size_t n = 0;
  while (p[n] && !is_blank(p[n]) && !is_operator(p[n])) ++n;
  return n;
}

// A name cut to its first 128 bytes at a character boundary.
std::string name_cut(const char* p, size_t n) {
  std::string name(p, n);
  if (name.size() > CHOP_FLAG_NAME_MAX) {
    char buf[CHOP_FLAG_NAME_MAX + 1];
    text_buffer_copy(buf, name.c_str(), sizeof buf);
    name = buf;
  }
  return name;
}

// Blanks and commas would fall through to PT_FLAG, so both callers deal with them before asking.
int32_t token_type_of(char c) {
  switch (c) {
    case '!': return PT_NOT;
    case '&': return PT_AND;
    case '|': return PT_OR;
    case '(': return PT_OPEN;
    case ')': return PT_CLOSE;
    default: return PT_FLAG;
  }
}

// Tells whether a token may stand right after prev, which is PT_BOTTOM at the start of the text.
// Binary operators and ")" need a finished operand before them; "!", "(" and names need a place
// where an operand may begin. "!(a)" passes, while "!!a", "()" and "a b" are refused.
bool may_follow(int32_t prev, int32_t type) {
  switch (type) {
    case PT_AND:
    case PT_OR:
    case PT_CLOSE: return prev == PT_CLOSE || prev == PT_FLAG;
    case PT_NOT: return prev == PT_BOTTOM || prev == PT_AND || prev == PT_OR || prev == PT_OPEN;
    // "(" right after ")" would put two operands side by side with no
    // operator between them: such a program cannot evaluate.
    case PT_OPEN: return prev == PT_BOTTOM || prev == PT_AND || prev == PT_OR || prev == PT_NOT || prev == PT_OPEN;
    case PT_FLAG: return prev == PT_BOTTOM || prev == PT_AND || prev == PT_OR || prev == PT_NOT || prev == PT_OPEN;
    default: return false;
  }
}

// Both tables are indexed by prereq_token_type, so their order must follow that enum. A stacked
// token is popped while the incoming number is not above its stacked one. AND and OR share 3 and
// so group from the left: "a|b&c" becomes a b | c &, meaning (a|b)&c. NOT at 4 binds tighter. "("
// comes in at 9 but rests at 2, which keeps later operators from popping it, and the bottom
// entry's 0 is below every incoming number.
const int incoming_prec[7] = {0, 3, 3, 4, 2, 9, 9};
const int stacked_prec[7] = {0, 3, 3, 4, 9, 2, 9};

// The depth a program reaches on the evaluation stack, -1 when it cannot
// evaluate to exactly one value.
int program_shape_ok(const std::vector<prereq_token>& program) {
  // Runs the program on a counter in place of a stack. For a b & the depth goes 1, 2, 1, which is
  // fit, while a b alone ends at 2 and is refused. The answer for a fit program is 0, not its
  // depth, and an empty program is fit.
  int depth = 0, deepest = 0;
  for (const prereq_token& t : program) {
    switch (t.type) {
      case PT_FLAG: ++depth; break;
      case PT_AND:
      case PT_OR:
        if (depth < 2) return -1;
        --depth;
        break;
      case PT_NOT:
        if (depth < 1) return -1;
        break;
      default: return -1;
    }
    if (depth > deepest) deepest = depth;
  }
  // The evaluator has room for this many entries, so a deeper program is refused here and not when
  // it is run.
  if (deepest > CHOP_EVAL_STACK) return -1;
  return program.empty() || depth == 1 ? 0 : -1;
}

void rule_free(zx_session_info_* s, chop_rule& rule) {
  if (rule.method == 1 && rule.vocab >= 0 && s) chop_link_vocab_release(s, rule.vocab);
  // Marks the use as given back, so a second call for the same rule does not release it again.
  rule.vocab = -1;
  // The held totals of the rule set are not adjusted here; callers reset or keep them as a whole.
  rule.element.reset();
}

}  // namespace

// ---- flags ------------------------------------------------------------------

int chop_flag_id_find(const chop_rules& r, const char* name) {
  if (!name) return -1;
  // Empty entries are free ids and are skipped, so an empty name is never found.
  for (int id = 0; id < CHOP_FLAG_COUNT; ++id)
    if (!r.names[id].empty() && uchar_icomp(r.names[id].c_str(), name) == 0) return id;
  return -1;
}

int chop_flag_id_get_or_add(chop_rules& r, const char* name, int32_t* id) {
  *id = -1;
  if (!name || !*name) return E_ARG;
  // Stored names are already cut, so the search has to use the cut form too. Otherwise a 200-byte
  // name would not match the entry it made earlier and would take a second id. Names that agree in
  // the part kept share one id.
  std::string cut = name_cut(name, std::strlen(name));
  int found = chop_flag_id_find(r, cut.c_str());
  if (found >= 0) {
    *id = found;
    return 0;
  }
  // Takes the lowest free id, so an id that was released is used again. This is why a name may be
  // cleared only when no rule or initial flag refers to its id.
  for (int i = 0; i < CHOP_FLAG_COUNT; ++i)
    if (r.names[i].empty()) {
      // Tested before the name is stored, so a failure made here leaves the table unchanged.
      if (fault_hit()) return E_NO_MEMORY;
      r.names[i] = cut;
      *id = i;
      return 0;
    }
  return E_FLAG_NO_ID;
}

int chop_flag_use_count(const chop_rules& r, int32_t id) {
  if (id < 0 || id >= CHOP_FLAG_COUNT) return 0;
  // Counts an initial flag once, each rule that outputs it once, and each operand separately: an
  // initial flag that one rule outputs and another tests as "a & a" has 4 uses.
  int uses = r.initial[id] ? 1 : 0;
  for (const auto& rule : r.list) {
    if (rule->output[id]) ++uses;
    for (const prereq_token& t : rule->program)
      if (t.type == PT_FLAG && t.value == id) ++uses;
  }
  return uses;
}

// Only rules already in r.list count as users. Names bound for a rule still being built are
// cleared unless something else uses them, which is what the failure paths want; calling this
// halfway through building a rule would strip names it still needs.
void chop_flags_release_unused(chop_rules& r) {
  for (int id = 0; id < CHOP_FLAG_COUNT; ++id)
    if (!r.names[id].empty() && chop_flag_use_count(r, id) == 0) r.names[id].clear();
}

// ---- prerequisites --------------------------------------------------------

int rule_expr_check(const char* text, int* msgno, int* position) {
  *msgno = 0;
  *position = 1;
  if (!text) return 0;
  int32_t prev = PT_BOTTOM;
  int open = 0;
  // The position is 1-based and moves only when a token is accepted, so an error is placed right
  // after the last good token: "a  b" reports 2, and "(a" without its close reports 3.
  int pos = 1;
  size_t i = 0;
  auto fail = [&](int msg) {
    *msgno = msg;
    *position = pos;
    return E_PREREQ_SYNTAX;
  };
  while (text[i]) {
    char c = text[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (c == ',') return fail(MSG_COMMA);
    int32_t type = token_type_of(c);
    size_t len = type == PT_FLAG ? name_length(text + i) : 1;
    // The place is checked before the brackets are counted, so a lone ")" is out of place, while
    // the one in "a)" is a close without an open.
    if (!may_follow(prev, type)) return fail(MSG_OUT_OF_PLACE);
    if (type == PT_OPEN) ++open;
    if (type == PT_CLOSE && --open < 0) return fail(MSG_CLOSE_WITHOUT_OPEN);
    prev = type;
    i += len;
    pos = static_cast<int>(i) + 1;
  }
  if (open > 0) return fail(MSG_OPEN_NOT_CLOSED);
  // A trailing operator leaves an operator without its operand.
  if (prev == PT_AND || prev == PT_OR || prev == PT_NOT) return fail(MSG_OUT_OF_PLACE);
  // Empty or blank text ends here too and is valid; its program is empty and applies always.
  return 0;
}

// Turns infix text into postfix with an operator stack. "(a|b)&c" gives a b | c &: the ")" sends
// out b and |, and the "&" then waits for c. Names get their ids as they are met, so after a
// failure the flag table may hold names that nothing uses, and the caller has to release them.
int rule_expr_to_postfix(chop_rules& r, const char* text, std::vector<prereq_token>& out) {
  out.clear();
  if (!text) return 0;
  std::vector<prereq_token> stack;
  stack.reserve(CHOP_OPSTACK_MAX);
  // The bottom entry gives the precedence loop something to stop at, so stack.back() is always
  // valid there.
  stack.push_back({PT_BOTTOM, -1});
  size_t i = 0;
  while (text[i]) {
    char c = text[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (c == ',') return E_PREREQ_SYNTAX;
    prereq_token tok{token_type_of(c), -1};
    size_t len = 1;
    if (tok.type == PT_FLAG) {
      len = name_length(text + i);
      std::string name = name_cut(text + i, len);
      if (int rc = chop_flag_id_get_or_add(r, name.c_str(), &tok.value)) return rc;
    }
    i += len;
    if (tok.type == PT_CLOSE) {
      // Pop up to and including the matching "(", and no further.
      for (;;) {
        if (stack.size() <= 1) return E_PREREQ_STACK_EMPTY;
        prereq_token top = stack.back();
        stack.pop_back();
        if (top.type == PT_OPEN) break;
        out.push_back(top);
      }
      continue;
    }
    // Names are pushed as well and leave at the next operator, close or end, because 9 is the
    // highest stacked number. That keeps operands in their written order.
    while (incoming_prec[tok.type] <= stacked_prec[stack.back().type]) {
      if (stack.size() <= 1) return E_PREREQ_STACK_EMPTY;
      prereq_token top = stack.back();
      stack.pop_back();
      if (top.type != PT_OPEN && top.type != PT_CLOSE) out.push_back(top);
    }
    // The bottom entry counts, so 30 tokens may wait at once; 31 open brackets in a row are
    // refused.
    if (static_cast<int>(stack.size()) >= CHOP_OPSTACK_MAX) return E_PREREQ_STACK_FULL;
    stack.push_back(tok);
  }
  // What is left leaves in reverse order, last pushed first. The bottom entry and brackets have no
  // meaning in postfix and are dropped.
  while (!stack.empty()) {
    prereq_token top = stack.back();
    stack.pop_back();
    if (top.type != PT_OPEN && top.type != PT_CLOSE && top.type != PT_BOTTOM) out.push_back(top);
  }
  return 0;
}

// The caller supplies the stack, which needs CHOP_EVAL_STACK entries. On a failure *applicable
// stays 0, so a program that cannot be evaluated does not count as met.
int chop_prereq_program_eval(const std::vector<prereq_token>& program, const uint8_t* flags, int32_t* stack,
                             int* applicable) {
  *applicable = 0;
  if (program.empty()) {
    *applicable = 1;
    return 0;
  }
  int top = 0;
  for (const prereq_token& t : program) {
    switch (t.type) {
      case PT_FLAG:
        if (top >= CHOP_EVAL_STACK) return E_EVAL_OVERFLOW;
        // An id outside the flag table reads as a lowered flag, and any nonzero flag byte becomes
        // 1.
        stack[top++] = t.value >= 0 && t.value < CHOP_FLAG_COUNT && flags[t.value] ? 1 : 0;
        break;
      case PT_AND:
      case PT_OR: {
        if (top < 2) return E_EVAL_UNDERFLOW;
        // The right operand is popped and the result replaces the left one. With a raised and b
        // lowered, a b & takes the stack from 1, 0 to a single 0.
        int32_t b = stack[--top];
        int32_t a = stack[top - 1];
        stack[top - 1] = t.type == PT_AND ? (a && b) : (a || b);
        break;
      }
      case PT_NOT:
        if (top < 1) return E_EVAL_UNDERFLOW;
        stack[top - 1] = !stack[top - 1];
        break;
      default: return E_PREREQ_TOKEN;
    }
  }
  // A program has to leave exactly one value; more would mean operands with no operator to join
  // them.
  if (top != 1) return E_EVAL_LEFT;
  *applicable = stack[0] ? 1 : 0;
  return 0;
}

int chop_rule_prereq_eval(int32_t* stack, const uint8_t* flags, const chop_rule& rule, int* applicable) {
  return chop_prereq_program_eval(rule.program, flags, stack, applicable);
}

int chop_rule_prereq_set(zx_session_info_* s, chop_rules& r, chop_rule& rule, const char* text) {
  if (!text) text = "";
  int msgno = 0, position = 0;
  if (int rc = rule_expr_check(text, &msgno, &position)) {
    ZX_REPORT(s, rc, msgno, position);
    return rc;
  }
  // Built in a local and swapped in only at the end, so on failure the rule keeps its earlier text
  // and program.
  std::vector<prereq_token> program;
  int rc = rule_expr_to_postfix(r, text, program);
  if (rc == 0 && program_shape_ok(program) != 0) {
    // Not reachable through the syntax check; kept so that no program that
    // cannot evaluate is ever stored.
    rc = E_PREREQ_SYNTAX;
    ZX_REPORT(s, rc, MSG_OUT_OF_PLACE, static_cast<int>(std::strlen(text)) + 1);
  }
  if (rc) {
    // A failed conversion may have bound some names already, and they are given back here.
    chop_flags_release_unused(r);
    return rc;
  }
  rule.prereq = text;
  rule.program.swap(program);
  return 0;
}

// ---- rules --------------------------------------------------------------------

void chop_rules_init(chop_rules& r) {
  r.enabled = 0;
  std::memset(r.initial, 0, sizeof r.initial);
  for (std::string& n : r.names) n.clear();
  r.list.clear();
  r.held = regexlib_held{};
  r.next_id = 0;
}

// With a null session the vocabulary uses are not given back, but the rules are still dropped.
void chop_rules_clear(zx_session_info_* s, chop_rules& r) {
  for (auto& rule : r.list) rule_free(s, *rule);
  r.list.clear();
  r.list.shrink_to_fit();
  // With all elements gone the totals are reset at once, with no need to subtract each one.
  r.held = regexlib_held{};
  // Swapping with an empty string also lets go of the name's memory, which clear() need not do.
  for (std::string& n : r.names) std::string().swap(n);
  std::memset(r.initial, 0, sizeof r.initial);
  r.enabled = 0;
  r.next_id = 0;
}

chop_rule* chop_rule_find(chop_rules& r, int32_t id) {
  // Ids are not positions in the list, so it is searched.
  for (auto& rule : r.list)
    if (rule->id == id) return rule.get();
  return nullptr;
}

namespace {

// Parses "a, b,c" into raised output flags.
int outputs_parse(chop_rules& r, const char* text, uint8_t* output) {
  if (!text) return 0;
  const char* p = text;
  while (*p) {
    const char* end = p;
    while (*end && *end != ',') ++end;
    const char* a = p;
    const char* b = end;
    while (a < b && is_blank(*a)) ++a;
    while (b > a && is_blank(b[-1])) --b;
    // Blanks around an entry were trimmed above, so one found here lies inside a name: "a b,c" is
    // refused, while "a , b" is accepted.
    for (const char* q = a; q < b; ++q)
      if (is_blank(*q) || is_operator(*q)) return E_FLAG_LIST;
    // Empty entries are passed over, so "a,,b" raises the same flags as "a,b".
    if (b > a) {
      std::string name = name_cut(a, static_cast<size_t>(b - a));
      int32_t id = -1;
      if (int rc = chop_flag_id_get_or_add(r, name.c_str(), &id)) return rc;
      output[id] = 1;
    }
    p = *end ? end + 1 : end;
  }
  return 0;
}

}  // namespace

int chop_rule_add(zx_session_info_* s, chopper& c, const chop_rule_args& a, int32_t* id) {
  if (id) *id = -1;
  // Refused before anything is bound, so there is nothing to undo yet.
  if (a.method != 0 && a.method != 1) return E_ARG;
  chop_rules& r = c.rules;
  auto rule = std::make_unique<chop_rule>();
  rule->method = a.method;
  // Whatever fails below drops the rule and the names it bound.
  struct cleanup_t {
    zx_session_info_* s;
    chop_rules& r;
    std::unique_ptr<chop_rule>& rule;
    ~cleanup_t() {
      // A null pointer means the list has taken the rule, so nothing is undone. The guard is
      // declared after rule and so runs before that pointer is destroyed.
      if (!rule) return;
      rule_free(s, *rule);
      rule.reset();
      // The rule is not in the list here, so names that only it used have no uses left and are
      // freed.
      chop_flags_release_unused(r);
    }
  } cleanup{s, r, rule};

  // A working copy: the compilation updates it, and it is stored in r.held only once the rule is
  // in the list, so a failed add leaves the totals alone.
  regexlib_held held = r.held;
  if (a.method == 0) {
    if (!a.expression) return E_ARG;
    if (int rc = chop_link_regex_compile(s, c, r.next_id, nullptr, a.expression, rule->element, held)) return rc;
    rule->expression = a.expression;
  } else {
    int32_t v = -1;
    if (!a.vocab || chop_link_vocab_bind(s, a.vocab, &v) < 0) {
      // A vocabulary or category that cannot be found does not fail the add. The rule is kept with
      // an error bit, so one missing library does not stop a whole chopper from loading.
      rule->errors |= RULE_NO_VOCAB;
    } else {
      rule->vocab = v;
    }
    if (a.category && *a.category) {
      // Without a vocabulary there is nothing to look the category up in, so a named category sets
      // its own error bit as well.
      int32_t cat = rule->vocab >= 0 ? chop_link_vocab_category(s, rule->vocab, a.category) : -1;
      if (cat < 0)
        rule->errors |= RULE_NO_CATEGORY;
      else
        rule->category = cat;
    }
  }
  if (int rc = chop_rule_prereq_set(s, r, *rule, a.prereq ? a.prereq : "")) return rc;
  if (int rc = outputs_parse(r, a.outputs, rule->output)) return rc;
  rule->options = a.options;
  if (a.notes) {
    rule->has_notes = true;
    rule->notes = a.notes;
  }
  if (fault_hit()) return E_NO_MEMORY;
  rule->id = r.next_id;
  r.list.push_back(std::move(rule));  // may throw; cleanup still holds it then
  // These follow the push, which may throw. The id moves on only for a rule that was added, so
  // failed adds use up no ids.
  r.held = held;
  ++r.next_id;
  if (id) *id = r.list.back()->id;
  return 0;
}

// ---- file part ----------------------------------------------------------------

namespace {

// Frees a container that is still its own on every early return. Once an include has taken the
// container, f has to be set to null, or it would be freed twice.
struct xml_owner {
  zx_xml_file* f = nullptr;
  ~xml_owner() {
    if (f) xml_file_free(nullptr, f);
  }
};

std::string output_list(const chop_rules& r, const chop_rule& rule) {
  std::string list;
  // Lists the names by ascending flag id and not as they were typed, so "b,a" may be written as
  // "a,b"; the same flags are raised when it is read back.
  for (int id = 0; id < CHOP_FLAG_COUNT; ++id) {
    if (!rule.output[id]) continue;
    if (!list.empty()) list += ',';
    list += r.names[id];
  }
  return list;
}

const zx_xml_file* include_get(const zx_xml_file& f, const char* name) {
  for (int32_t i = 0; i < f.include_count; ++i)
    if (std::strcmp(f.includes[i].name, name) == 0) return f.includes[i].file;
  return nullptr;
}

int columns_get(zx_session_info_* s, const zx_xml_file& f, const char* const* names, int n, int* out) {
  for (int i = 0; i < n; ++i)
    if (xml_column_index_get(s, f, names[i], &out[i]) != 0 || out[i] < 0 || out[i] >= f.column_count) {
      ZX_REPORT(s, E_CHOP_FILE, 209, names[i]);
      return E_CHOP_FILE;
    }
  return 0;
}

const char* text_of(const zx_xml_record& rec, int col) {
  const zx_xml_field& f = rec.fields[col];
  // Never null: a field of another type or without text reads as empty, so callers can compare and
  // dereference the result directly.
  return f.type == ZX_XML_TYPE_TEXT && f.value.text ? f.value.text : "";
}

}  // namespace

int chop_rules_write(zx_session_info_* s, const chop_rules& r, zx_xml_file& f) {
  if (int rc = xml_property_add(s, f, "Use Rules", r.enabled ? "Yes" : "No")) return rc;
  xml_owner outer, flags, list;
  if (int rc = xml_file_create(s, "Chopping Rules", "1.0", &outer.f)) return rc;
  if (int rc = xml_file_create(s, "Initial Flags", "1.0", &flags.f)) return rc;
  if (int rc = xml_file_create(s, "Rule List", "1.0", &list.f)) return rc;

  if (int rc = xml_column_add(s, *flags.f, "Name", ZX_XML_TYPE_TEXT)) return rc;
  for (int id = 0; id < CHOP_FLAG_COUNT; ++id) {
    if (!r.initial[id]) continue;
    zx_xml_field field = xml_text_field(r.names[id].c_str());
    if (int rc = xml_record_add(s, *flags.f, "", "", &field)) return rc;
  }

  // The column order here, followed by Options and Notes, must match the order of the fields array
  // below, because records are filled by position. The reader goes by column name.
  static const char* const text_columns[] = {"Method", "Regex", "Vocab", "Vocab Cat", "Prerequisite Expression",
                                             "Output Flags"};
  for (const char* name : text_columns)
    if (int rc = xml_column_add(s, *list.f, name, ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(s, *list.f, "Options", ZX_XML_TYPE_INT)) return rc;
  if (int rc = xml_column_add(s, *list.f, "Notes", ZX_XML_TYPE_TEXT)) return rc;
  for (const auto& rule : r.list) {
    // Declared outside the branch so that the text pointers taken from them stay valid until the
    // record has been added.
    std::string vocab, category;
    if (rule->method == 1) {
      if (!(rule->errors & RULE_NO_VOCAB) && rule->vocab >= 0) chop_link_vocab_name(s, rule->vocab, vocab);
      if (rule->category >= 0 && rule->vocab >= 0)
        chop_link_vocab_category_name(s, rule->vocab, rule->category, category);
    }
    std::string outputs = output_list(r, *rule);
    zx_xml_field fields[8] = {
        xml_text_field(rule->method == 0 ? "Regex" : "Vocab"),
        xml_text_field(rule->method == 0 ? rule->expression.c_str() : ""),
        xml_text_field(vocab.c_str()),
        xml_text_field(category.c_str()),
        xml_text_field(rule->prereq.c_str()),
        xml_text_field(outputs.c_str()),
        zx_xml_field{},
        xml_text_field(rule->has_notes ? rule->notes.c_str() : ""),
    };
    fields[6].type = ZX_XML_TYPE_INT;
    fields[6].value.number = rule->options;
    if (int rc = xml_record_add(s, *list.f, "", "", fields)) return rc;
  }

  // The inner parts go into the outer one before it goes into f. Each pointer is cleared only
  // after its include succeeded, so on a failure the owner still frees the part.
  if (int rc = xml_include_add(s, *outer.f, "Initial Flags", ZX_XML_INCLUDE_EMBEDDED, flags.f)) return rc;
  flags.f = nullptr;
  if (int rc = xml_include_add(s, *outer.f, "Rule List", ZX_XML_INCLUDE_EMBEDDED, list.f)) return rc;
  list.f = nullptr;
  if (int rc = xml_include_add(s, f, "Chopping Rules", ZX_XML_INCLUDE_EMBEDDED, outer.f)) return rc;
  outer.f = nullptr;
  return 0;
}

int chop_rules_read(zx_session_info_* s, chopper& c, const zx_xml_file& f) {
  chop_rules& r = c.rules;
  const char* use = xml_property_get(s, f, "Use Rules");
  // Only the exact text "Yes" turns the rules on; a missing property or any other text leaves them
  // off.
  r.enabled = use && std::strcmp(use, "Yes") == 0 ? 1 : 0;
  const zx_xml_file* outer = include_get(f, "Chopping Rules");
  const zx_xml_file* flags = outer ? include_get(*outer, "Initial Flags") : nullptr;
  const zx_xml_file* list = outer ? include_get(*outer, "Rule List") : nullptr;
  // A file without these parts is accepted as having no rules, and the rules are turned off
  // whatever "Use Rules" says.
  if (!flags || !list) {
    r.enabled = 0;
    return 0;
  }
  static const char* const flag_columns[] = {"Name"};
  int fcol[1];
  if (int rc = columns_get(s, *flags, flag_columns, 1, fcol)) return rc;
  for (int32_t i = 0; i < flags->record_count; ++i) {
    const zx_xml_record& rec = flags->records[i];
    if (!rec.key || !rec.fields) continue;
    const char* name = text_of(rec, fcol[0]);
    if (!*name) continue;
    int32_t id = -1;
    if (int rc = chop_flag_id_get_or_add(r, name, &id)) return rc;
    // Raising the flag gives its name a use, so a rule that fails later cannot release it.
    r.initial[id] = 1;
  }
  static const char* const rule_columns[] = {"Method",       "Regex",   "Vocab", "Vocab Cat", "Prerequisite Expression",
                                             "Output Flags", "Options", "Notes"};
  int col[8];
  if (int rc = columns_get(s, *list, rule_columns, 8, col)) return rc;
  for (int32_t i = 0; i < list->record_count; ++i) {
    const zx_xml_record& rec = list->records[i];
    if (!rec.key || !rec.fields) continue;
    const char* method = text_of(rec, col[0]);
    chop_rule_args a;
    if (std::strcmp(method, "Regex") == 0) {
      a.method = 0;
      a.expression = text_of(rec, col[1]);
    } else if (std::strcmp(method, "Vocab") == 0) {
      a.method = 1;
      a.vocab = text_of(rec, col[2]);
      a.category = text_of(rec, col[3]);
    } else {
      continue;  // a method this engine does not know
    }
    a.prereq = text_of(rec, col[4]);
    a.outputs = text_of(rec, col[5]);
    const zx_xml_field& opt = rec.fields[col[6]];
    a.options = opt.type == ZX_XML_TYPE_INT ? opt.value.number : std::atoi(opt.value.text ? opt.value.text : "0");
    const char* notes = text_of(rec, col[7]);
    // The writer stores missing notes as empty text, so empty text is read back as no notes.
    a.notes = *notes ? notes : nullptr;
    // Rules get fresh ids in file order, as the file holds none. The first failure ends the read
    // and leaves the rules added before it in c.
    if (int rc = chop_rule_add(s, c, a, nullptr)) return rc;
  }
  return 0;
}

}  // namespace zx
