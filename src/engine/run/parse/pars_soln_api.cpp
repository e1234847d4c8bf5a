// The zx_solution_rule exports: a rule's parent, priority, right-hand side
// and child rules, read through the row of the kind that made its solution.
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/library/grammar/gram.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_kind.h"
#include "engine/run/parse/pars_soln.h"
#include "engine/run/run_record.h"

namespace zx {

namespace {

// Its arguments are the index asked for, the count it had to stay below and the noun for what was
// counted, in the order index_report passes them.
enum rule_msg : int { MSG_RULE_INDEX = 244 };

// The row of the kind that made the handle's solution: -1 when there is
// none, -1200 when its parser went with its knowledge base.
int handle_kind(zx_session_info_& s, const zx_solution_rule& h, const parser_kind** out) {
  const parse_solution* sol = h.solution;
  // The row is chosen by the kind kept in the solution, not by reading the parser's own type. No
  // solution, no parser and a kind without a row all end as E_PARSER.
  const parser_kind* k = sol && sol->parser ? parser_kind_get(sol->kind) : nullptr;
  if (!k) return E_PARSER;
  // *out is set only past this test, so a caller that gets a row also knows that the parser is
  // loaded.
  if (!sol->parser->loaded) {
    ZX_REPORT(&s, E_PARSER_NOT_SET, MSG_PARSER_NOT_LOADED, k->name);
    return E_PARSER_NOT_SET;
  }
  *out = k;
  return 0;
}

// The getters read a rule through here. A kind whose row has no rule_info gives E_PARSER, as a
// missing row does; info counts only when the result is 0.
int rule_info_get(zx_session_info_& s, const zx_solution_rule& h, solution_rule_info& info) {
  const parser_kind* k = nullptr;
  if (int rc = handle_kind(s, h, &k)) return rc;
  if (!k->rule_info) return E_PARSER;
  return k->rule_info(h, info);
}

// A grammar rule counts its elements; without one, a single name counts as one category. With
// three elements the valid k are 0 to 2; with only info.single just 0 is valid, and with neither
// no k is.
uint32_t element_count(const solution_rule_info& info) {
  if (info.rule) return static_cast<uint32_t>(info.rule->elements.size());
  return info.single ? 1u : 0u;
}

int index_report(zx_session_info_& s, uint32_t k, uint32_t count, const char* what) {
  ZX_REPORT(&s, E_INDEX, MSG_RULE_INDEX, k, count, what);
  return E_INDEX;
}

}  // namespace

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_solution_rule_free(zx_session_info_* session, zx_solution_rule* rule) {
  ZX_RECORD_KINDS_S(session, rule);
  ZX_ENTRY(session, edit_rule::any);
  solution_rule_free(rule);
  return 0;
}

ZX_EXPORT int zx_solution_rule_parent_abbr_get(zx_session_info_* session, zx_solution_rule* rule, char* abbr) {
  ZX_RECORD_KINDS_S(session, rule);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(rule), ZX_ARG(abbr));
  solution_rule_info info;
  if (int rc = rule_info_get(*session, *rule, info)) return rc;
  return api_text_out_1028(session, info.parent, abbr, 1);
}

ZX_EXPORT int zx_solution_rule_priority_get(zx_session_info_* session, zx_solution_rule* rule, unsigned* priority) {
  ZX_RECORD_KINDS_S(session, rule);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(rule), ZX_ARG(priority));
  solution_rule_info info;
  // The store comes after this check, so a failed read leaves *priority as the caller had it.
  if (int rc = rule_info_get(*session, *rule, info)) return rc;
  *priority = static_cast<unsigned>(info.priority);
  return 0;
}

ZX_EXPORT int zx_solution_rule_cat_count_get(zx_session_info_* session, zx_solution_rule* rule, unsigned* count) {
  ZX_RECORD_KINDS_S(session, rule);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(rule), ZX_ARG(count));
  solution_rule_info info;
  if (int rc = rule_info_get(*session, *rule, info)) return rc;
  *count = element_count(info);
  return 0;
}

ZX_EXPORT int zx_solution_rule_cat_abbr_get(zx_session_info_* session, zx_solution_rule* rule, unsigned k,
                                            char* abbr) {
  ZX_RECORD_KINDS_S(session, rule);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(rule), ZX_ARG(abbr));
  solution_rule_info info;
  if (int rc = rule_info_get(*session, *rule, info)) return rc;
  const uint32_t count = element_count(info);
  // k is unsigned, so a host's negative index arrives as a huge one and fails this same test.
  if (k >= count) return index_report(*session, k, count, "categories");
  // This must choose as element_count does, rule first: the bound check then ensures that
  // info.single is not null when there is no rule.
  const char* name = info.rule ? info.rule->elements[k]->record.name : info.single;
  return api_text_out_1028(session, name, abbr, 1);
}

ZX_EXPORT int zx_solution_rule_child_rule_count_get(zx_session_info_* session, zx_solution_rule* rule,
                                                    unsigned* count) {
  ZX_RECORD_KINDS_S(session, rule);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(rule), ZX_ARG(count));
  solution_rule_info info;
  if (int rc = rule_info_get(*session, *rule, info)) return rc;
  *count = static_cast<unsigned>(info.child_rules);
  return 0;
}

ZX_EXPORT int zx_solution_rule_child_rule_get(zx_session_info_* session, zx_solution_rule* rule, unsigned k,
                                              zx_solution_rule** child) {
  ZX_RECORD_KINDS_S(session, rule);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(rule), ZX_ARG(child));
  *child = nullptr;
  // *child is already null here, so every failure below leaves the caller without a handle.
  const parser_kind* kind = nullptr;
  if (int rc = handle_kind(*session, *rule, &kind)) return rc;
  if (!kind->rule_child) return E_PARSER;
  const void* node = nullptr;
  // The range of k is the kind's to check. Rule info is read afterwards only to give the message
  // its count: k = 2 on a rule with 2 child rules reports 2 and 2. If that read fails, the report
  // is skipped and rc is returned all the same.
  if (int rc = kind->rule_child(*rule, k, &node)) {
    solution_rule_info info;
    if (rc == E_INDEX && rule_info_get(*session, *rule, info) == 0)
      index_report(*session, k, static_cast<uint32_t>(info.child_rules), "child rules");
    return rc;
  }
  // A hit takes the same way out as a failed allocation below.
  if (fault_hit()) return E_NO_MEMORY;
  auto* h = new (std::nothrow) zx_solution_rule();
  if (!h) return E_NO_MEMORY;
  // The new handle copies the solution pointer and keeps no link to the parent's handle, so either
  // handle can be freed first, but neither may be used once the solution is gone.
  h->solution = rule->solution;
  h->node = node;
  *child = h;
  return 0;
}
