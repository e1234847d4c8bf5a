// The standardization run's pieces: the work area and the joining of token
// values behind their separators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/defn/defn_token.h"
#include "engine/run/stdzn/stdzn_defn.h"
#include "engine/run/stdzn/stdzn_run.h"

namespace {

using namespace zx;
using zxtest::SettingsKb;

struct JoinTok {
  std::string value;
  int use_separator;
  std::string separator;
};

struct JoinCase {
  const char* what;
  std::vector<JoinTok> tokens;
  std::string expected;
};

std::string joined(SettingsKb& kb, const std::vector<JoinTok>& toks) {
  zx_session_info_* s = kb.s();
  const int32_t d = kb.add_defn(DK_STDZN, "J" + std::to_string(locale_defs_of(kb.locale()).tables[DK_STDZN].count()));
  std::vector<zx_token_> entries(ZX_TOKENS_MAX);
  for (size_t j = 0; j < toks.size(); ++j) {
    int32_t t = -1;
    EXPECT_EQ(defn_token_add(s, DK_STDZN, d, &t), 0);
    stdzn_token_part* tp = stdzn_token_part_of(kb.defn(DK_STDZN, d).tokens[j]);
    tp->use_separator = toks[j].use_separator;
    stdzn_separator_store(*tp, toks[j].separator.c_str());
    entries[j].key = static_cast<int32_t>(j);
    std::strncpy(entries[j].value, toks[j].value.c_str(), ZX_TOKEN_VALUE_SIZE - 1);
    entries[j].value[ZX_TOKEN_VALUE_SIZE - 1] = '\0';
  }
  char out[STDZN_TEXT_ROOM];
  stdzn_tokens_join(entries.data(), static_cast<int32_t>(toks.size()), kb.defn(DK_STDZN, d), out);
  return out;
}

bool valid_utf8(const std::string& t) {
  for (size_t i = 0; i < t.size();) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > t.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(StdznJoin, SeparatorsEmptyValuesAndTheLimit) {
  const std::string long1020(1020, 'a');
  const std::vector<JoinCase> cases = {
      {"two tokens behind a blank", {{"JOHN", 1, " "}, {"SMITH", 1, " "}}, "JOHN SMITH"},
      {"the first value never gets a separator", {{"", 1, "-"}, {"A", 1, "-"}, {"B", 1, "-"}}, "A-B"},
      {"an empty value adds no separator", {{"A", 1, " "}, {"", 1, "+"}, {"B", 1, ", "}}, "A, B"},
      {"use-separator off glues", {{"SMITH", 1, " "}, {"JR", 0, " "}}, "SMITHJR"},
      {"an empty separator is a blank", {{"A", 1, ""}, {"B", 1, ""}}, "A B"},
      {"a separator reaching 1024 ends the output", {{long1020, 1, " "}, {"B", 1, "    "}}, long1020},
      {"a value is cut at 1024", {{long1020, 1, " "}, {"BCDEFG", 1, " "}}, long1020 + " BCD"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsKb kb;
    EXPECT_EQ(joined(kb, c.tokens), c.expected);
  }
}

TEST(StdznJoin, MultiByteTextCutAtTheLimitStaysValid) {
  SettingsKb kb;
  // 1021 bytes, then a value of two-byte characters: only one fits whole.
  const std::string head(1021, 'a');
  std::string tail;
  for (int i = 0; i < 4; ++i) tail += "\xc3\xa9";
  const std::string out = joined(kb, {{head, 1, " "}, {tail, 1, " "}});
  EXPECT_TRUE(valid_utf8(out));
  EXPECT_EQ(out, head + " " + "\xc3\xa9");
  EXPECT_LE(out.size(), STDZN_TEXT_MAX);
}

TEST(StdznWorkspace, CreatedWithEmptyEntries) {
  SettingsKb kb;
  void* slot = nullptr;
  ASSERT_EQ(stdzn_workspace_create(*kb.s(), &slot), 0);
  auto* ws = static_cast<stdzn_workspace*>(slot);
  for (size_t i = 0; i < ZX_TOKENS_MAX; ++i) {
    EXPECT_EQ(ws->tokens[i].key, -1);
    EXPECT_EQ(ws->parse_tokens[i].value[0], '\0');
  }
  stdzn_workspace_free(*kb.s(), slot);
}

}  // namespace

namespace {

// Stored cases and case definitions of the tokens; the input back cased or as it was.
struct WholeCase {
  const char* what;
  std::vector<std::pair<uint32_t, int32_t>> tokens;  // stored case, case definition
  std::string expected;
};

TEST(StdznWholeInput, CasedOnlyWhenEveryTokenStoresTheSameCase) {
  const std::vector<WholeCase> cases = {
      {"no tokens copy", {}, "mr John smith"},
      {"all stored none copy", {{0, -1}, {0, -1}}, "mr John smith"},
      {"all upper", {{1, -1}, {1, -1}}, "MR JOHN SMITH"},
      {"all lower", {{2, -1}, {2, -1}}, "mr john smith"},
      {"differing cases copy", {{1, -1}, {2, -1}}, "mr John smith"},
      {"a case outside the table leaves nothing", {{5, -1}}, ""},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.what);
    zxtest::SettingsKb kb;
    const int32_t d = kb.add_defn(zx::DK_STDZN, "W");
    for (size_t j = 0; j < c.tokens.size(); ++j) {
      int32_t t = -1;
      ASSERT_EQ(zx::defn_token_add(kb.s(), zx::DK_STDZN, d, &t), 0);
      zx::stdzn_token_part* tp = zx::stdzn_token_part_of(kb.defn(zx::DK_STDZN, d).tokens[j]);
      tp->case_type = c.tokens[j].first;
      tp->case_defn = c.tokens[j].second;
    }
    char out[zx::STDZN_TEXT_ROOM] = "x";
    EXPECT_GE(zx::stdzn_whole_input_case(*kb.s(), "mr John smith", out, &kb.defn(zx::DK_STDZN, d)), 0)
        << kb.session().last_error_text();
    EXPECT_EQ(std::string(out), c.expected);
  }
  zxtest::SettingsKb kb;
  char out[zx::STDZN_TEXT_ROOM];
  EXPECT_EQ(zx::stdzn_whole_input_case(*kb.s(), "a", out, nullptr), E_ARG);
}

}  // namespace
