// The zx_chopper_rules_* and zx_chopper_rule_* exports.
#include <cstring>
#include <string>
#include <vector>

#include "engine/library/chopper/chop.h"
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"

using namespace zx;

namespace {

using host_text = host_text_in<1024>;

// Host text that may be null (an absent optional argument).
struct optional_text : host_text {
  // False means the host passed null. An empty string still counts as given.
  bool given = false;
  // A null src succeeds at once and leaves conv and buf alone, so callers can pass one conv
  // through several arguments, present or absent, and return it at the end.
  int take_opt(zx_session_info_* s, const char* src, int& conv) {
    given = src != nullptr;
    return given ? take(s, src, conv) : 0;
  }
  // Null marks an absent argument. Otherwise this is buf itself rather than a copy, so this object
  // must outlive any use of the pointer.
  const char* get() const { return given ? buf : nullptr; }
};

int text_out(zx_session_info_* s, const std::string& text, char* out) {
  return api_text_out_1028(s, text.c_str(), out, 1);
}

// Stops at the first blank, tab or listed sign: "a b" and "a|b" fail, "a-b" passes. An empty name
// passes because the loop never runs, which is why flag_mark tests for one separately.
bool flag_name_ok(const char* name) {
  for (const char* p = name; *p; ++p)
    if (*p == ' ' || *p == '\t' || std::strchr("!&(),|", *p)) return false;
  return true;
}

// Looks up in two steps, the chopper by its index and then the rule by its id within that chopper.
// A failed chopper lookup passes its own code on; only a missing rule is reported here. In that
// case *c is already set but *rule is null.
int rule_get(zx_session_info_* s, int index, int rule_id, chopper** c, chop_rule** rule) {
  if (int rc = chopper_get_by_index(s, index, c)) return rc;
  *rule = chop_rule_find((*c)->rules, rule_id);
  if (!*rule) {
    ZX_REPORT(s, E_ARG, 57, "No chopping rule has that id.");
    return E_ARG;
  }
  return 0;
}

// Declares var in the caller's scope and returns from the calling function on failure, so it must
// stand as a statement of its own, not as the body of an if without braces.
#define CHOPPER_OR_RETURN(var, s, index) \
  chopper* var = nullptr;                \
  if (int rc_ = chopper_get_by_index((s), (index), &var)) return rc_

// Works like CHOPPER_OR_RETURN but declares two variables. After it, both c and rule are non-null.
#define RULE_OR_RETURN(c, rule, s, index, id) \
  chopper* c = nullptr;                       \
  chop_rule* rule = nullptr;                  \
  if (int rc_ = rule_get((s), (index), (id), &c, &rule)) return rc_

// Packs a table of marks into a list of ids in ascending order: marks at 0, 3 and 7 give ids 0, 3,
// 7 and a count of 3. No array size is passed, so ids needs room for CHOP_FLAG_COUNT entries;
// those past the count are left unwritten.
int ids_out(const uint8_t* bits, int* ids, int* count) {
  int n = 0;
  for (int id = 0; id < CHOP_FLAG_COUNT; ++id)
    if (bits[id]) ids[n++] = id;
  *count = n;
  return 0;
}

// Names a flag, adding it when new, and marks it in bits; id (optional) gets
// its number, -1 until then.
int flag_mark(zx_session_info_* s, chop_rules& rules, uint8_t* bits, const char* name, int* id) {
  if (id) *id = -1;
  return boundary([&] {
    int conv = 0;
    host_text n;
    if (int rc = n.take(s, name, conv)) return rc;
    // Checked on the converted text and before the flag table is touched, so a refused name adds
    // no flag. The cast keeps every return in the lambda an int, as its deduced return type
    // requires.
    if (!n.buf[0] || !flag_name_ok(n.buf)) return static_cast<int>(E_ARG);
    int32_t got = -1;
    if (int rc = chop_flag_id_get_or_add(rules, n.buf, &got)) return rc;
    // Marking a flag that is already marked changes nothing, so adding the same name twice
    // succeeds and gives the same id.
    bits[got] = 1;
    if (id) *id = got;
    // Success returns conv, which starts at 0 and is changed by nothing but take.
    return conv;
  });
}

// Binds a rule to a vocabulary by name, giving back the use of the one it held.
int vocab_rebind(zx_session_info_* s, chop_rule& rule, const char* name) {
  // The new vocabulary is bound before the old one is given back, so a failed bind leaves the rule
  // as it was. If the rule holds 2 and the name binds to 5, then 2 is released and 5 stored. The
  // category is not touched here, so callers must reset it, as its number belongs to the old
  // vocabulary.
  int32_t v = -1;
  int rc = chop_link_vocab_bind(s, name, &v);
  // Only negative codes count as failure; a positive one is dropped and 0 returned.
  if (rc < 0) return rc;
  // -1 means the rule holds no vocabulary, so there is no use to give back.
  if (rule.vocab >= 0) chop_link_vocab_release(s, rule.vocab);
  rule.vocab = v;
  rule.errors &= ~RULE_NO_VOCAB;
  return 0;
}

}  // namespace

ZX_EXPORT int zx_chopper_rules_enabled_get(zx_session_info_* session, int index, int* enabled) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(enabled));
  CHOPPER_OR_RETURN(c, session, index);
  *enabled = c->rules.enabled;
  return 0;
}

ZX_EXPORT int zx_chopper_rules_enabled_set(zx_session_info_* session, int index, int enabled) {
  ZX_ENTRY(session, edit_rule::any);
  CHOPPER_OR_RETURN(c, session, index);
  c->rules.enabled = enabled;
  return 0;
}

ZX_EXPORT int zx_chopper_rules_flag_id_get(zx_session_info_* session, int index, const char* name, int* id) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(id));
  CHOPPER_OR_RETURN(c, session, index);
  *id = -1;
  int conv = 0;
  host_text n;
  if (int rc = n.take(session, name, conv)) return rc;
  // This only searches. An unknown name is not added, unlike in flag_mark, and *id stays -1.
  int found = chop_flag_id_find(c->rules, n.buf);
  if (found < 0) return E_FLAG_UNKNOWN;
  *id = found;
  return conv;
}

ZX_EXPORT int zx_chopper_rules_flag_name_get(zx_session_info_* session, int index, int id, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  CHOPPER_OR_RETURN(c, session, index);
  if (id < 0 || id >= CHOP_FLAG_COUNT) return E_ARG;
  // An empty name marks a free slot. The id is in range but names no flag, so the name buffer is
  // left unwritten.
  if (c->rules.names[id].empty()) return -1;
  return boundary([&] { return text_out(session, c->rules.names[id], name); });
}

ZX_EXPORT int zx_chopper_rules_init_flags_get(zx_session_info_* session, int index, int* ids, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(ids), ZX_ARG(count));
  CHOPPER_OR_RETURN(c, session, index);
  return ids_out(c->rules.initial, ids, count);
}

ZX_EXPORT int zx_chopper_rules_init_flag_add(zx_session_info_* session, int index, const char* name, int* id) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  CHOPPER_OR_RETURN(c, session, index);
  return flag_mark(session, c->rules, c->rules.initial, name, id);
}

ZX_EXPORT int zx_chopper_rules_init_flag_remove(zx_session_info_* session, int index, int id) {
  ZX_ENTRY(session, edit_rule::needed);
  CHOPPER_OR_RETURN(c, session, index);
  if (id < 0 || id >= CHOP_FLAG_COUNT) return E_ARG;
  // The mark is cleared before uses are counted, so it cannot keep its own name alive. Once
  // nothing uses the flag its name is emptied, which frees the slot; a flag still used elsewhere
  // keeps its name.
  c->rules.initial[id] = 0;
  if (chop_flag_use_count(c->rules, id) == 0) c->rules.names[id].clear();
  return 0;
}

ZX_EXPORT int zx_chopper_rules_list_get(zx_session_info_* session, int index, int* ids) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(ids));
  CHOPPER_OR_RETURN(c, session, index);
  int n = 0;
  // Ids come in list order. No array size is passed, so the host needs room for as many as
  // zx_chopper_rules_list_count gives.
  for (const auto& rule : c->rules.list) ids[n++] = rule->id;
  return 0;
}

ZX_EXPORT int zx_chopper_rules_list_count(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  CHOPPER_OR_RETURN(c, session, index);
  *count = static_cast<int>(c->rules.list.size());
  return 0;
}

ZX_EXPORT int zx_chopper_rules_list_clear(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  CHOPPER_OR_RETURN(c, session, index);
  chop_rules& r = c->rules;
  // Uses of vocabularies must be given back while the rules still exist, since clearing the list
  // loses their numbers.
  for (auto& rule : r.list)
    if (rule->method == 1 && rule->vocab >= 0) chop_link_vocab_release(session, rule->vocab);
  r.list.clear();
  r.held = regexlib_held{};
  // Numbering starts over, so an id the host kept from before the clear may later name a different
  // rule.
  r.next_id = 0;
  // Runs after the list is emptied so that the output flags of the old rules no longer count as
  // uses. The initial flags are not cleared here.
  chop_flags_release_unused(r);
  return 0;
}

namespace {

int rule_add_export(zx_session_info_* s, int index, chop_rule_args& a, const char* expression, const char* vocab,
                    const char* category, const char* prereq, const char* outputs, const char* notes, int* id) {
  // Set ahead of the chopper lookup, so a bad index also leaves -1 in id.
  if (id) *id = -1;
  CHOPPER_OR_RETURN(c, s, index);
  return boundary([&] {
    int conv = 0;
    optional_text e, v, cat, p, o, n;
    // Every text is taken before the rule is added, so one that fails leaves the rule list
    // unchanged.
    if (int rc = e.take_opt(s, expression, conv)) return rc;
    if (int rc = v.take_opt(s, vocab, conv)) return rc;
    if (int rc = cat.take_opt(s, category, conv)) return rc;
    if (int rc = p.take_opt(s, prereq, conv)) return rc;
    if (int rc = o.take_opt(s, outputs, conv)) return rc;
    if (int rc = n.take_opt(s, notes, conv)) return rc;
    // These pointers lead into the locals above and are good only until the lambda ends. The
    // caller's a must not be read for its texts after this function returns.
    a.expression = e.get();
    a.vocab = v.get();
    a.category = cat.get();
    a.prereq = p.get();
    a.outputs = o.get();
    a.notes = n.get();
    int32_t got = -1;
    if (int rc = chop_rule_add(s, *c, a, &got)) return rc;
    if (id) *id = got;
    return conv;
  });
}

}  // namespace

// Method 0 is a rule matched by an expression. The prereq, output_flags and notes texts may be
// null, since they go through take_opt, and so may rule_id.
ZX_EXPORT int zx_chopper_regex_rule_add(zx_session_info_* session, int index, const char* expression,
                                        const char* prereq, const char* output_flags, int options, const char* notes,
                                        int* rule_id) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(expression));
  chop_rule_args a;
  a.method = 0;
  a.options = options;
  return rule_add_export(session, index, a, expression, nullptr, nullptr, prereq, output_flags, notes, rule_id);
}

// Method 1 is a rule matched through a vocabulary, so it passes no expression. A null category is
// accepted here along with the other optional texts.
ZX_EXPORT int zx_chopper_vocab_rule_add(zx_session_info_* session, int index, const char* vocab,
                                        const char* category, const char* prereq, const char* output_flags,
                                        int options, const char* notes, int* rule_id) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(vocab));
  chop_rule_args a;
  a.method = 1;
  a.options = options;
  return rule_add_export(session, index, a, nullptr, vocab, category, prereq, output_flags, notes, rule_id);
}

ZX_EXPORT int zx_chopper_rule_method_get(zx_session_info_* session, int index, int rule_id, int* method) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(method));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  *method = rule->method;
  return 0;
}

ZX_EXPORT int zx_chopper_rule_method_regex_set(zx_session_info_* session, int index, int rule_id,
                                               const char* expression) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(expression));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  return boundary([&] {
    int conv = 0;
    host_text e;
    // Taken before the rule is changed, so text that cannot be taken leaves the old method in
    // place.
    if (int rc = e.take(session, expression, conv)) return rc;
    // The use is given back while method and vocab still say that one is held; the lines below
    // wipe both.
    if (rule->method == 1 && rule->vocab >= 0) chop_link_vocab_release(session, rule->vocab);
    rule->method = 0;
    rule->vocab = -1;
    rule->category = -1;
    rule->errors = 0;
    chop_link_regex_drop(c->rules, rule->element);
    rule->expression.clear();
    regexlib_held held;
    // The old element is already dropped, so null is passed for it. If the compile fails, the rule
    // stays on method 0 with an empty expression and does not return to its former method.
    if (int rc = chop_link_regex_compile(session, *c, rule->id, nullptr, e.buf, rule->element, held)) return rc;
    c->rules.held = held;
    rule->expression = e.buf;
    return conv;
  });
}

ZX_EXPORT int zx_chopper_rule_method_vocab_set(zx_session_info_* session, int index, int rule_id, const char* vocab,
                                               const char* category) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(vocab));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  return boundary([&] {
    int conv = 0;
    host_text v;
    optional_text cat;
    if (int rc = v.take(session, vocab, conv)) return rc;
    if (int rc = cat.take_opt(session, category, conv)) return rc;
    // Given back here, and vocab is then set to -1 so that vocab_rebind does not release the same
    // use again.
    if (rule->method == 1 && rule->vocab >= 0) chop_link_vocab_release(session, rule->vocab);
    chop_link_regex_drop(c->rules, rule->element);
    rule->expression.clear();
    rule->method = 1;
    rule->vocab = -1;
    rule->category = -1;
    // Set in advance so that a failed bind leaves the rule on method 1 and marked as lacking its
    // vocabulary. A successful vocab_rebind clears the bit.
    rule->errors = RULE_NO_VOCAB;
    if (int rc = vocab_rebind(session, *rule, v.buf)) return rc;
    // A null or empty category leaves category at -1, which stands for any category.
    if (cat.get() && *cat.get()) {
      int32_t k = chop_link_vocab_category(session, rule->vocab, cat.get());
      if (k < 0) {
        // The new vocabulary stays bound even though the call fails. Since category is also -1
        // here, this bit is what tells an unknown category from any category.
        rule->errors |= RULE_NO_CATEGORY;
        return static_cast<int>(E_ARG);
      }
      rule->category = k;
    }
    return conv;
  });
}

ZX_EXPORT int zx_chopper_rule_regex_get(zx_session_info_* session, int index, int rule_id, char* expression) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(expression));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  if (rule->method != 0) return E_RULE_METHOD;
  return boundary([&] { return text_out(session, rule->expression, expression); });
}

ZX_EXPORT int zx_chopper_rule_regex_set(zx_session_info_* session, int index, int rule_id, const char* expression) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(expression));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  if (rule->method != 0) return E_RULE_METHOD;
  return boundary([&] {
    int conv = 0;
    host_text e;
    if (int rc = e.take(session, expression, conv)) return rc;
    // Compiled into a separate element so that the rule keeps its working element and expression
    // if the new text fails. The old element stays alive during the compile, which is given a
    // pointer to it.
    regex_element_ptr fresh;
    regexlib_held held;
    if (int rc = chop_link_regex_compile(session, *c, rule->id, rule->element.get(), e.buf, fresh, held)) return rc;
    c->rules.held = held;
    rule->element = std::move(fresh);
    rule->expression = e.buf;
    return conv;
  });
}

ZX_EXPORT int zx_chopper_rule_vocab_get(zx_session_info_* session, int index, int rule_id, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  if (rule->method != 1) return E_RULE_METHOD;
  return boundary([&] {
    std::string text;
    // A rule without a bound vocabulary gives empty text and not an error.
    if (!(rule->errors & RULE_NO_VOCAB) && rule->vocab >= 0) chop_link_vocab_name(session, rule->vocab, text);
    return text_out(session, text, name);
  });
}

ZX_EXPORT int zx_chopper_rule_vocab_set(zx_session_info_* session, int index, int rule_id, const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  if (rule->method != 1) return E_RULE_METHOD;
  return boundary([&] {
    int conv = 0;
    host_text v;
    if (int rc = v.take(session, name, conv)) return rc;
    if (int rc = vocab_rebind(session, *rule, v.buf)) return rc;
    // The old number was an index into the former vocabulary, so the rule falls back to any
    // category. This follows the rebind so that a failed bind keeps both the old vocabulary and
    // its category.
    rule->category = -1;
    rule->errors &= ~RULE_NO_CATEGORY;
    return conv;
  });
}

ZX_EXPORT int zx_chopper_rule_vocab_category_set(zx_session_info_* session, int index, int rule_id,
                                                 const char* category) {
  ZX_ENTRY(session, edit_rule::needed);
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  if (rule->method != 1) return E_RULE_METHOD;
  return boundary([&] {
    int conv = 0;
    optional_text cat;
    if (int rc = cat.take_opt(session, category, conv)) return rc;
    // Null and empty both mean any category, which also clears an earlier category error.
    if (!cat.get() || !*cat.get()) {
      rule->category = -1;
      rule->errors &= ~RULE_NO_CATEGORY;
      return conv;
    }
    // Without a vocabulary there is nothing to search, so a named category fails. Unlike in
    // zx_chopper_rule_method_vocab_set, a failure here leaves the rule's category and error bits
    // as they were.
    int32_t k = rule->vocab >= 0 ? chop_link_vocab_category(session, rule->vocab, cat.get()) : -1;
    if (k < 0) return static_cast<int>(E_ARG);
    rule->category = k;
    rule->errors &= ~RULE_NO_CATEGORY;
    return conv;
  });
}

ZX_EXPORT int zx_chopper_rule_vocab_category_get(zx_session_info_* session, int index, int rule_id, int* any,
                                                 char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(any), ZX_ARG(name));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  if (rule->method != 1) return E_RULE_METHOD;
  // Must be tested before category < 0: a category that was not found also leaves -1, and would
  // otherwise be given out as any category.
  if (rule->errors & RULE_NO_CATEGORY) {
    *any = 0;
    return boundary([&] { return text_out(session, std::string(), name); });
  }
  // The name buffer is not written in this case, so the host must look at any first.
  if (rule->category < 0) {
    *any = 1;
    return 0;
  }
  *any = 0;
  return boundary([&] {
    std::string text;
    chop_link_vocab_category_name(session, rule->vocab, rule->category, text);
    return text_out(session, text, name);
  });
}

ZX_EXPORT int zx_chopper_rule_prereq_get(zx_session_info_* session, int index, int rule_id, char* text) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  return boundary([&] { return text_out(session, rule->prereq, text); });
}

ZX_EXPORT int zx_chopper_rule_prereq_set(zx_session_info_* session, int index, int rule_id, const char* text) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(text));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  return boundary([&] {
    int conv = 0;
    host_text t;
    // The text is taken first, so a failure here leaves the prerequisite unchanged.
    if (int rc = t.take(session, text, conv)) return rc;
    if (int rc = chop_rule_prereq_set(session, c->rules, *rule, t.buf)) return rc;
    return conv;
  });
}

ZX_EXPORT int zx_chopper_rule_options_get(zx_session_info_* session, int index, int rule_id, int* options) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(options));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  *options = rule->options;
  return 0;
}

ZX_EXPORT int zx_chopper_rule_options_set(zx_session_info_* session, int index, int rule_id, int options) {
  ZX_ENTRY(session, edit_rule::any);
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  rule->options = options;
  return 0;
}

ZX_EXPORT int zx_chopper_rule_notes_get(zx_session_info_* session, int index, int rule_id, char* notes) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(notes));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  // Absent notes and empty notes both read as empty text. The temporary string lives until
  // text_out returns.
  return boundary([&] { return text_out(session, rule->has_notes ? rule->notes : std::string(), notes); });
}

ZX_EXPORT int zx_chopper_rule_notes_set(zx_session_info_* session, int index, int rule_id, const char* notes) {
  ZX_ENTRY(session, edit_rule::needed);
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  return boundary([&] {
    int conv = 0;
    optional_text n;
    if (int rc = n.take_opt(session, notes, conv)) return rc;
    // Null removes the notes, while an empty string keeps has_notes true with empty text.
    rule->has_notes = n.given;
    rule->notes = n.given ? n.buf : "";
    return conv;
  });
}

// Reading the bits does not clear them; they change when the rule's method, vocabulary or category
// is set.
ZX_EXPORT int zx_chopper_rule_errors_get(zx_session_info_* session, int index, int rule_id, int* bits) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(bits));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  *bits = rule->errors;
  return 0;
}

ZX_EXPORT int zx_chopper_rule_output_flags_get(zx_session_info_* session, int index, int rule_id, int* ids,
                                               int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(ids), ZX_ARG(count));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  return ids_out(rule->output, ids, count);
}

ZX_EXPORT int zx_chopper_rule_output_flag_add(zx_session_info_* session, int index, int rule_id, const char* name,
                                              int* id) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  // Shares the chopper's flag table with the initial flags, so one name has one id in both places,
  // but the mark goes into this rule's own output table.
  return flag_mark(session, c->rules, rule->output, name, id);
}

ZX_EXPORT int zx_chopper_rule_output_flag_remove(zx_session_info_* session, int index, int rule_id, int id) {
  ZX_ENTRY(session, edit_rule::needed);
  RULE_OR_RETURN(c, rule, session, index, rule_id);
  if (id < 0 || id >= CHOP_FLAG_COUNT) return E_ARG;
  // As with the initial flags, the mark goes first and the name is emptied only when no use is
  // left.
  rule->output[id] = 0;
  if (chop_flag_use_count(c->rules, id) == 0) c->rules.names[id].clear();
  return 0;
}

// Takes no session, so the name is checked byte by byte as passed, without the conversion the
// other exports apply.
ZX_EXPORT int zx_chopper_rule_flag_name_validate(const char* name, int* valid) {
  if (!name || !valid) return E_ARG;
  *valid = flag_name_ok(name) ? 1 : 0;
  return 0;
}

ZX_EXPORT int zx_chopper_rule_validate(zx_session_info_* session, const char* expression, int* valid) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(expression), ZX_ARG(valid));
  *valid = 0;
  return boundary([&] {
    int conv = 0;
    host_text e;
    if (int rc = e.take(session, expression, conv)) return rc;
    int msgno = 0, position = 0;
    // A malformed expression is an answer and not an error: the call returns 0 with *valid still
    // 0, and the message number and position are discarded.
    if (rule_expr_check(e.buf, &msgno, &position) != 0) return 0;
    // The expression is turned to postfix against a throwaway rule set, so flags it names cannot
    // end up in a real chopper's table.
    chop_rules scratch;
    std::vector<prereq_token> program;
    int rc = rule_expr_to_postfix(scratch, e.buf, program);
    *valid = 1;
    return rc ? rc : conv;
  });
}
