// Shared by the token-row kinds' suites (match, standardization): opening
// a kind's test locale, the match-kind knowledge base, a box's Output as
// one line of text and the engine's own token array for parsed input.
//
// The match-kind knowledge base, tests/kb/matchkind/l2.loc.xml: the
// parse-kind locale (datatype Name with Prefix, Given, Middle, Family,
// Suffix and the parse definition "Names") with a datatype Phone (Area,
// Number) and the match definitions "Name Match" and "Phone Match".
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kb_fixture.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace tvpptest {

// Obtains the zem, fills kb by add, points the zem at it and activates
// locale iso; a fatal failure when the zem or the locale is missing (call
// under ASSERT_NO_FATAL_FAILURE).  The caller releases the zem.
inline void OpenKindLocale(Kb& kb, void (*add)(Kb&), TVPP::ZemImp*& zem, TVPP::LocaleDeepImp*& locale,
                           const char* iso = "L2") {
  zem = static_cast<TVPP::ZemImp*>(ObtainZem());
  ASSERT_NE(zem, nullptr);
  add(kb);
  zem->Path(kb.root());
  locale = dynamic_cast<TVPP::LocaleDeepImp*>(zem->ActivateLocale(iso));
  ASSERT_NE(locale, nullptr);
}

inline void AddMatchKindKb(Kb& kb) {
  kb.Add("l2", Form::Zem, "matchkind");
  for (const char* file : {"shape.rgx", "grow.rgx", "names.rgx", "morph_norm.rgx"}) kb.AddLibrary("regexlib", file);
  kb.AddLibrary("grammar", "person.gmr");
  kb.AddLibrary("chopinfo", "basic.chp");
  for (const char* file : {"streets.sch", "caseless.sch", "keyed.sch", "nosens.sch"}) kb.AddLibrary("scheme", file);
  kb.AddLibrary("sonvex", "names.phx");
  kb.AddVocabulary("small.vcb");
  kb.AddVocabulary("turkish.vcb");
}

// "S[result]+" for a substitution (+ when changed), "N[result]+all{words,}"
// for noise, "W(word>transformed)+" for word transforms, "T(token=value)"
// for token mappings; "null" without output, "?" for any other kind.
inline std::string DescribeOutput(const TVPP::Output* output) {
  using namespace TVPP;
  if (!output) return "null";
  if (auto* s = dynamic_cast<const OutputNodeSubstitution*>(output))
    return "S[" + s->Result() + "]" + (s->Changed() ? "+" : "-");
  if (auto* n = dynamic_cast<const OutputNodeLibVocabNoise*>(output)) {
    std::string words;
    for (const std::string& w : n->FilteredWords()) words += w + ",";
    return "N[" + n->Result() + "]" + (n->Changed() ? "+" : "-") + (n->AllNoise() ? "all" : "") + "{" + words + "}";
  }
  if (auto* m = dynamic_cast<const OutputNodeMultiWordTransform*>(output)) {
    std::string pairs;
    for (const OutputWordTransform& p : m->Result()) pairs += "(" + p.word + ">" + p.transformed + ")";
    return "W" + pairs + (m->Changed() ? "+" : "-");
  }
  if (auto* t = dynamic_cast<const OutputNodeTokenMappings*>(output)) {
    std::string pairs;
    for (const TokenPair& p : t->Result()) pairs += "(" + p.first + "=" + p.second + ")";
    return "T" + pairs;
  }
  return "?";
}

// The engine's tokens for parsed input to definition index, by the kind's
// calls for the token count, token t's name and a name's key: per token
// its key and the value input gives it (empty without an entry).
struct EngineTokenCalls {
  int (*count)(zx_session_info_*, int index, int* count);
  int (*name)(zx_session_info_*, int index, int t, char* name);
  int (*key)(zx_session_info_*, int index, const char* token, int* key);
};

inline std::vector<zx_token_> EngineTokens(zx_session_info_* s, int index, const EngineTokenCalls& calls,
                                           const std::map<std::string, std::string>& input) {
  int n = 0;
  EXPECT_EQ(calls.count(s, index, &n), 0);
  std::vector<zx_token_> tokens(static_cast<std::size_t>(n));
  for (int t = 0; t < n; ++t) {
    char token[ZX_DEFN_NAME_SIZE] = {0};
    EXPECT_EQ(calls.name(s, index, t, token), 0);
    EXPECT_EQ(calls.key(s, index, token, &tokens[t].key), 0);
    std::memset(tokens[t].value, 0, sizeof tokens[t].value);
    const auto found = input.find(token);
    if (found != input.end()) std::strcpy(tokens[t].value, found->second.c_str());
  }
  return tokens;
}

}  // namespace tvpptest
