// A grammar built in memory for the parser suites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/locale/zem.h"

namespace zxtest {

struct rule_spec {
  std::string lhs;
  int32_t priority;
  std::vector<std::string> elements;
};

// A grammar in a new slot of the session's knowledge base: "NUM", the
// categories named, then the rules in order (a rule equal to an earlier
// one of its category is left out).
struct built_grammar {
  zx_session_info_& s;
  int32_t index = -1;
  grammar* g = nullptr;

  built_grammar(zx_session_info_& session, const char* name, const std::vector<std::string>& categories,
                const std::vector<rule_spec>& rules)
      : s(session) {
    EXPECT_EQ(zx::grammar_slot_create(&s, name, &index), 0);
    g = s.zem->grammars.at(index)->lib.get();
    std::vector<std::string> all{"NUM"};
    all.insert(all.end(), categories.begin(), categories.end());
    for (const std::string& n : all) {
      zx::grammar_category c;
      EXPECT_EQ(zx::grammar_category_init(&s, c, n.c_str(), n.c_str(), nullptr), 0);
      EXPECT_EQ(zx::grammar_category_add(&s, *g, c), 0);
    }
    for (const rule_spec& r : rules) {
      zx::grammar_rule rule;
      zx::grammar_rule_init(rule, r.priority);
      for (const std::string& e : r.elements) rule.elements.push_back(cat(e));
      const int rc = zx::grammar_rule_add(*g, cat(r.lhs), rule);
      EXPECT_TRUE(rc == 0 || rc == zx::E_GRAMMAR) << rc;
    }
  }
  ~built_grammar() { zx::grammar_slot_release(&s, s.zem->grammars.at(index)); }
  zx::grammar_category* cat(const std::string& name) const { return zx::grammar_category_find(*g, name.c_str()); }
  int32_t at(const std::string& name) const { return zx::grammar_category_index_get(*g, name.c_str()); }
};

}  // namespace zxtest
