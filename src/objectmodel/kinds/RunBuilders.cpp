#include "objectmodel/kinds/RunBuilders.h"

#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace runbuild {

namespace {

constexpr char SOURCE[] = "RunBuilders";
unsigned failAt = 0;

std::string RuleText(zx_session_info_* session, zx_solution_rule* rule,
                     int (*read)(zx_session_info_*, zx_solution_rule*, char*)) {
  return RecordText(session, ZX_SOLUTION_RULE_TEXT_SIZE, [&](char* buffer) { return read(session, rule, buffer); });
}

}  // namespace

void FailNthRuleCopy(unsigned n) { failAt = n; }

std::unique_ptr<OutputSolutionRuleImp> CopyRule(zx_session_info_* session, zx_solution_rule* handle,
                                                const SubStringOf& subString) {
  if (failAt > 0 && --failAt == 0) throw ExceptionSingleImp(SOURCE, MSG_OUT_OF_MEMORY);
  auto rule = std::make_unique<OutputSolutionRuleImp>();
  rule->Category(RuleText(session, handle, zx_solution_rule_parent_abbr_get));
  rule->SubString(subString(handle));
  unsigned priority = 0;
  ZxCall(session, zx_solution_rule_priority_get, handle, &priority);
  rule->Priority(priority);
  unsigned categories = 0;
  ZxCall(session, zx_solution_rule_cat_count_get, handle, &categories);
  for (unsigned k = 0; k < categories; ++k) {
    rule->AddSubCategory(RecordText(session, ZX_SOLUTION_RULE_TEXT_SIZE, [&](char* buffer) {
      return zx_solution_rule_cat_abbr_get(session, handle, k, buffer);
    }));
  }
  unsigned children = 0;
  ZxCall(session, zx_solution_rule_child_rule_count_get, handle, &children);
  for (unsigned j = 0; j < children; ++j) {
    zx_solution_rule* raw = nullptr;
    const int status = zx_solution_rule_child_rule_get(session, handle, j, &raw);
    RuleHandle child(raw, RuleFree{session});
    ZxCheck(session, status);
    rule->AddChild(CopyRule(session, child.get(), subString).release());
  }
  return rule;
}

}  // namespace runbuild

}  // namespace TVPP
