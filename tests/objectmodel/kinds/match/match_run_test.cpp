// Match definitions run from the object model: every box's Output against
// the engine's own run (a separate engine session over the same files),
// parsed input, the no-solution flag and what a run leaves behind.
//
// Fixture tests/kb/matchkind/l2.loc.xml (see match_test.cpp): "Name Match"
// embeds the parse definition "Names" (no-solution token Given) and uses
// Family (two entries in each list) and Given (one each); "Phone Match"
// has no parse definition.  The demonstration knowledge base (build/kb)
// gives EN "Name" and ENUSA "Address" and "Phone".
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/LibraryBoxTemplate.h"
#include "objectmodel/kinds/match/ImplementDefinitionMatch.h"
#include "objectmodel/kinds/parse/ImplementDefinitionParse.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "token_row_kb.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;
using Map = std::map<std::string, std::string>;

// The engine's own match run in its own session over the same files.
class EngineMatch {
 public:
  EngineMatch(const std::string& root, const std::string& iso) {
    EXPECT_EQ(zx_session_encoding_set(session_, ENCODING_UTF8), 0);
    EXPECT_EQ(zx_zem_path_set(session_, root.c_str()), 0);
    EXPECT_EQ(zx_locale_code_get_by_iso_name(session_, iso.c_str(), &code_), 0);
    EXPECT_GE(zx_zem_locale_load(session_, code_, ZX_LOAD_ALL), 0);
    EXPECT_EQ(zx_locale_set(session_, code_), 0);
    EXPECT_EQ(zx_aaaagk(&info_), 0);
  }
  // Files hold no validity: the object model's check marks its own session's
  // definitions valid, and this marks the oracle's.
  void MarkValid(const std::string& match, const std::string& parse) {
    int index = -1;
    EXPECT_EQ(zx_match_defn_index_get_by_name(session_, match.c_str(), &index), 0);
    EXPECT_EQ(zx_aaaaou(session_, index, 1), 0);
    if (parse.empty()) return;
    EXPECT_EQ(zx_parse_defn_index_get_by_name(session_, parse.c_str(), &index), 0);
    EXPECT_EQ(zx_aaaaoy(session_, index, 1), 0);
  }
  ~EngineMatch() { zx_aaaagl(info_); }
  // The code of input at a sensitivity; status gets the engine's status.
  std::string Code(const std::string& name, unsigned sensitivity, const std::string& input, int* status = nullptr) {
    std::vector<char> code(Size(name), '\0');
    const int rc = zx_aaaagd(session_, name.c_str(), sensitivity, input.c_str(), code.data(), info_);
    EXPECT_GE(rc, 0) << input;
    if (status) *status = rc;
    return code.data();
  }
  // The code of parsed input, the values keyed as the definition keys them.
  std::string ParsedCode(const std::string& name, unsigned sensitivity, const Map& input) {
    int index = -1;
    EXPECT_EQ(zx_match_defn_index_get_by_name(session_, name.c_str(), &index), 0);
    std::vector<zx_token_> tokens = tvpptest::EngineTokens(
        session_, index, {zx_aaaaqi, zx_aaaaqj, zx_match_defn_token_key_get_by_name}, input);
    const int n = static_cast<int>(tokens.size());
    std::vector<char> code(Size(name), '\0');
    EXPECT_GE(zx_aaaaoz(session_, name.c_str(), sensitivity, tokens.data(), n, code.data(), info_), 0);
    return code.data();
  }
  zx_session_info_* session() const { return session_; }
  zx_match_info_* info() const { return info_; }

 private:
  std::size_t Size(const std::string& name) {
    int index = -1;
    EXPECT_EQ(zx_match_defn_index_get_by_name(session_, name.c_str(), &index), 0);
    unsigned size = 0;
    EXPECT_EQ(zx_match_defn_matchcode_length_get(session_, index, &size), 0);
    return size + 8;
  }
  tvpptest::EngineSession session_;
  int code_ = -1;
  zx_match_info_* info_ = nullptr;
};

class MatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(tvpptest::OpenKindLocale(kb_, tvpptest::AddMatchKindKb, zem_, locale_));
    names_ = Match("Name Match");
    phone_ = Match("Phone Match");
    ASSERT_NE(names_, nullptr);
    ASSERT_NE(phone_, nullptr);
  }
  void TearDown() override { ReleaseZem(); }

  DefinitionMatchImp* Match(const std::string& name) const {
    return dynamic_cast<DefinitionMatchImp*>(locale_->FindDefinition(name, DEFINITION_MATCH));
  }

  Kb kb_;
  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  DefinitionMatchImp* names_ = nullptr;
  DefinitionMatchImp* phone_ = nullptr;
};

// The Output of a box of definition for a map or a string, as a test reads it.
template <class Input>
std::string Box(DefinitionMatchImp& definition, const Input& input, NodeType type, unsigned k = 0,
                const std::string& token = std::string(), int sensitivity = 85) {
  std::unique_ptr<Output> output(definition.Run(input, type, k, sensitivity, token));
  return tvpptest::DescribeOutput(output.get());
}

// The engine record's text of token t by one of its per-token accessors.
std::string RecordText(zx_session_info_* s, zx_match_info_* info, int (*read)(zx_session_info_*, zx_match_info_*, int, char*),
                       int t) {
  char text[ZX_TOKEN_VALUE_SIZE] = {0};
  EXPECT_EQ(read(s, info, t, text), 0);
  return text;
}

TEST_F(MatchRunTest, TheCodeIsTheEnginesAtEverySensitivityOnStringsAndMaps) {
  EngineMatch engine(kb_.root(), "L2");
  engine.MarkValid("Phone Match", "");
  engine.MarkValid("Name Match", "Names");
  for (const char* input : {"(217) 555-0123", "555 0199", "x", ""}) {
    SCOPED_TRACE(input);
    std::vector<std::string> codes;
    for (int sensitivity : {85, 87, 49, -5, 95}) {
      std::unique_ptr<OutputNodeSubstitution> code(phone_->OutputOfDefinition(input, sensitivity));
      ASSERT_NE(code, nullptr);
      EXPECT_TRUE(code->Changed());
      EXPECT_EQ(code->Result(), engine.Code("Phone Match", sensitivity < 0 ? 0u : unsigned(sensitivity), input))
          << sensitivity;
      codes.push_back(code->Result());
    }
    EXPECT_EQ(codes[0], codes[1]);  // 87 runs at level 85
    EXPECT_EQ(codes[2], codes[3]);  // below 50 runs at 50
    // Without a sensitivity: 85.
    std::unique_ptr<Output> plain(phone_->Run(std::string(input), NODE_MATCHCODE_LAYOUT, 0, ""));
    EXPECT_EQ(tvpptest::DescribeOutput(plain.get()), "S[" + codes[0] + "]+");
  }
  // Name Match: a string (its parse finds no solution here; the
  // no-solution token fills the tokens) and parsed input.
  std::unique_ptr<OutputNodeSubstitution> named(names_->OutputOfDefinition("John Smith", 85));
  EXPECT_EQ(named->Result(), engine.Code("Name Match", 85, "John Smith"));
  for (const Map& input : {Map{{"Family", "Smith"}, {"Given", "John"}}, Map{{"Family", "O'Brien-Smith"}},
                           Map{{"Given", "mary"}, {"Nobody", "x"}}, Map{}}) {
    for (int sensitivity : {85, 49, -5}) {
      std::unique_ptr<OutputNodeSubstitution> code(names_->OutputOfDefinition(input, sensitivity));
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(code->Result(), engine.ParsedCode("Name Match", sensitivity < 0 ? 0u : unsigned(sensitivity), input));
    }
  }
  // A map names tokens: a value under another name changes nothing.
  std::unique_ptr<OutputNodeSubstitution> a(names_->OutputOfDefinition(Map{{"Family", "Smith"}}, 85));
  std::unique_ptr<OutputNodeSubstitution> b(names_->OutputOfDefinition(Map{{"Family", "Smith"}, {"Extra", "x"}}, 85));
  EXPECT_EQ(a->Result(), b->Result());
}

TEST_F(MatchRunTest, EveryTokenBoxShowsItsStageOfTheRecord) {
  const Map input{{"Family", "o'brien  smith"}, {"Given", "Tree"}};
  std::unique_ptr<Output> first(names_->Run(input, NODE_MATCHCODE_LAYOUT, 0, 85, ""));  // marks valid
  zx_session_info_* s = names_->Session();
  // The oracle: the engine's own parsed run with a record of its own.
  zx_match_info_* info = nullptr;
  ASSERT_EQ(zx_aaaagk(&info), 0);
  std::unique_ptr<zx_match_info_, int (*)(zx_match_info_*)> owned(info, zx_aaaagl);
  {
    int index = static_cast<int>(names_->Index());
    zx_token_ tokens[2] = {};
    for (int t = 0; t < 2; ++t) {
      char token[ZX_DEFN_NAME_SIZE] = {0};
      ASSERT_EQ(zx_aaaaqj(s, index, t, token), 0);
      ASSERT_EQ(zx_match_defn_token_key_get_by_name(s, index, token, &tokens[t].key), 0);
      std::strcpy(tokens[t].value, input.at(token).c_str());
    }
    char code[400] = {0};
    ASSERT_GE(zx_aaaaoz(s, "Name Match", 85, tokens, 2, code, info), 0);
  }
  for (const char* token : {"Family", "Given"}) {
    SCOPED_TRACE(token);
    const int t = token == std::string("Family") ? 0 : 1;
    const std::string entering = RecordText(s, info, zx_aaaags, t);
    const std::string upper = RecordText(s, info, zx_match_info_uppercased_token_value_get, t);
    EXPECT_EQ(entering, input.at(token));
    EXPECT_EQ(Box(*names_, input, NODE_NORMALIZATION_UPPERCASE, 0, token),
              "W(" + entering + ">" + upper + ")" + (entering != upper ? "+" : "-"));
    // Each entry k of the four lists: the value after it and its flag.
    const unsigned entries = t == 0 ? 2u : 1u;
    for (unsigned k = 0; k < entries; ++k) {
      int flag = 0;
      char text[ZX_TOKEN_VALUE_SIZE] = {0};
      ASSERT_EQ(zx_match_info_normal_token_value_get_per_regex(s, info, t, int(k), &flag, text), 0);
      EXPECT_EQ(Box(*names_, input, NODE_LIB_REGEX_MATCH, k, token),
                "W(" + entering + ">" + text + ")" + (flag == 1 ? "+" : "-"));
      ASSERT_EQ(zx_match_info_stdz_token_value_get_per_scheme(s, info, t, int(k), &flag, text), 0);
      EXPECT_EQ(Box(*names_, input, NODE_LIB_SCHEME_MATCH, k, token), "S[" + std::string(text) + "]" + (flag == 1 ? "+" : "-"));
      ASSERT_EQ(zx_match_info_snvx_token_value_get_per_sonvex(s, info, t, int(k), &flag, text), 0);
      EXPECT_EQ(Box(*names_, input, NODE_LIB_PHONETICS, k, token), "S[" + std::string(text) + "]" + (flag == 1 ? "+" : "-"));
      ASSERT_EQ(zx_match_info_noise_token_value_get_per_vocab(s, info, t, int(k), &flag, text), 0);
      std::unique_ptr<Output> noise(names_->Run(input, NODE_LIB_VOCAB_NOISE, k, 85, token));
      auto* n = dynamic_cast<OutputNodeLibVocabNoise*>(noise.get());
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->Result(), text);
      EXPECT_EQ(n->Changed(), flag == 1);
      int words = 0;
      ASSERT_EQ(zx_match_info_filtered_word_count_get_per_vocab(info, t, int(k), &words), 0);
      Strings filtered;
      for (int w = 0; w < words; ++w) {
        ASSERT_EQ(zx_match_info_filtered_word_get_per_vocab(s, info, t, int(k), w, text), 0);
        filtered.push_back(text);
      }
      EXPECT_EQ(n->FilteredWords(), filtered);
      int all = 0;
      ASSERT_EQ(zx_match_info_token_all_noise_flag_get_per_vocab(info, t, int(k), &all), 0);
      EXPECT_EQ(n->AllNoise(), all > 0);
      // "Tree" is a word of the noise vocabulary: not vacuous.
      if (token == std::string("Given")) {
        EXPECT_FALSE(filtered.empty());
      }
    }
    // The groups: the stage's value after its last entry; the flags are the
    // engine's any-matched flags.
    const auto any = [&](int (*read)(zx_session_info_*, zx_match_info_*, int, int*)) {
      int flag = 0;
      EXPECT_EQ(read(s, info, t, &flag), 0);
      return flag == 1 ? "+" : "-";
    };
    const std::string regexed = RecordText(s, info, zx_aaaagt, t);
    EXPECT_EQ(Box(*names_, input, GROUP_LIB_REGEX_MATCH, 0, token),
              "W(" + entering + ">" + regexed + ")" + any(zx_match_info_any_regex_matched_per_token_get));
    EXPECT_EQ(Box(*names_, input, GROUP_NORMALIZATION_MATCH, 0, token),
              "W(" + entering + ">" + regexed + ")" + (regexed != entering ? "+" : "-"));
    // The noise group shows its last vocabulary's entry (which is empty
    // when the vocabulary took every word, where the stage puts the value
    // back).
    std::unique_ptr<Output> noiseGroup(names_->Run(input, GROUP_LIB_VOCAB_NOISE, 0, 85, token));
    auto* ng = dynamic_cast<OutputNodeLibVocabNoise*>(noiseGroup.get());
    ASSERT_NE(ng, nullptr);
    {
      int flag = 0;
      char text[ZX_TOKEN_VALUE_SIZE] = {0};
      ASSERT_EQ(zx_match_info_noise_token_value_get_per_vocab(s, info, t, int(entries - 1), &flag, text), 0);
      EXPECT_EQ(ng->Result(), text);
      int putBack = 0;
      ASSERT_EQ(zx_aaaaxm(info, t, &putBack), 0);
      if (putBack != 1) {
        EXPECT_EQ(ng->Result(), RecordText(s, info, zx_aaaagu, t));
      }
    }
    EXPECT_EQ(ng->Changed() ? "+" : "-", std::string(any(zx_match_info_any_noise_vocab_matched_per_token_get)));
    EXPECT_EQ(Box(*names_, input, GROUP_LIB_SCHEME_MATCH, 0, token),
              "S[" + RecordText(s, info, zx_aaaagv, t) + "]" + any(zx_match_info_any_stdz_scheme_matched_per_token_get));
    const std::string final = RecordText(s, info, zx_aaaagw, t);
    EXPECT_EQ(Box(*names_, input, GROUP_LIB_PHONETICS, 0, token),
              "S[" + final + "]" + any(zx_match_info_any_snvx_matched_per_token_get));
    EXPECT_EQ(Box(*names_, input, GROUP_TOKEN_MATCH, 0, token), "S[" + final + "]+");
  }
}

TEST_F(MatchRunTest, ATokenWithoutListsFallsBackToTheStageBefore) {
  // Middle switched on: no library in any list.
  names_->UseToken("Middle", true);
  const Map input{{"Family", "Smith"}, {"Middle", "ann  "}};
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_REGEX_MATCH, 0, "Middle"), "W(ann  >ann  )-");
  EXPECT_EQ(Box(*names_, input, GROUP_NORMALIZATION_MATCH, 0, "Middle"), "W(ann  >ann  )-");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_VOCAB_NOISE, 0, "Middle"), "N[ann  ]-{}");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_SCHEME_MATCH, 0, "Middle"), "S[ann  ]-");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_PHONETICS, 0, "Middle"), "S[ann  ]-");
  // The token group: the final value, changed when uppercasing or some
  // stage changed it.
  const std::string upper = Box(*names_, input, NODE_NORMALIZATION_UPPERCASE, 0, "Middle");
  EXPECT_EQ(Box(*names_, input, GROUP_TOKEN_MATCH, 0, "Middle"), "S[ann  ]" + std::string(upper.back() == '+' ? "+" : "-"));
  EXPECT_EQ(upper, "W(ann  >ANN)+");
  // A token with an unchanged value and nothing matching: Changed false.
  EXPECT_EQ(Box(*names_, Map{{"Middle", "ANN"}}, GROUP_TOKEN_MATCH, 0, "Middle"), "S[ANN]-");
}

TEST_F(MatchRunTest, BoxesThatDoNotRunOrDoNotExist) {
  const Map input{{"Family", "Smith"}};
  // The head runs nothing; on parsed input neither do the preprocessing
  // schemes nor the embedded parse definition.
  EXPECT_EQ(Box(*names_, std::string("John Smith"), NODE_DEFINITION_MATCH), "null");
  EXPECT_EQ(Box(*names_, input, NODE_DEFINITION_MATCH), "null");
  EXPECT_EQ(Box(*names_, input, NODE_DEFINITION_EMBEDDED_PARSE), "null");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_SCHEME_PREPROCESSING), "null");
  EXPECT_EQ(Box(*names_, input, NODE_LIB_SCHEME_PREPROCESSING), "null");
  // A switched-off token: its groups are empty.
  EXPECT_EQ(Box(*names_, input, GROUP_TOKEN_MATCH, 0, "Prefix"), "S[]-");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_PHONETICS, 0, "Prefix"), "S[]-");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_SCHEME_MATCH, 0, "Prefix"), "S[]-");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_VOCAB_NOISE, 0, "Prefix"), "N[]-{}");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_REGEX_MATCH, 0, "Prefix"), "W-");
  EXPECT_EQ(Box(*names_, input, GROUP_NORMALIZATION_MATCH, 0, "Prefix"), "W-");
  // So are its single boxes: nothing ran for it.
  EXPECT_EQ(Box(*names_, input, NODE_LIB_PHONETICS, 0, "Prefix"), "S[]-");
  EXPECT_EQ(Box(*names_, input, NODE_NORMALIZATION_UPPERCASE, 0, "Prefix"), "W-");
  EXPECT_EQ(Box(*names_, input, NODE_LIB_REGEX_MATCH, 0, "Prefix"), "W-");
  // A parse head is no box of a match diagram.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { Box(*names_, input, NODE_DEFINITION_PARSE); }),
            "Error: Node type is not valid for this definition");
  // The preprocessing schemes on a string: each scheme's text; the group
  // the last one's with the any-matched flag.
  const std::string streets = Box(*names_, std::string("12 Main Street"), NODE_LIB_SCHEME_PREPROCESSING, 0);
  const std::string both = Box(*names_, std::string("12 Main Street"), NODE_LIB_SCHEME_PREPROCESSING, 1);
  const std::string group = Box(*names_, std::string("12 Main Street"), GROUP_LIB_SCHEME_PREPROCESSING);
  EXPECT_EQ(group.substr(0, group.size() - 1), both.substr(0, both.size() - 1));
  EXPECT_EQ(group.back() == '+', streets.back() == '+' || both.back() == '+');
  // Without preprocessing schemes the group has nothing: the input, unchanged.
  EXPECT_EQ(Box(*phone_, std::string("555 0199"), GROUP_LIB_SCHEME_PREPROCESSING), "S[555 0199]-");
  // The embedded parse's tokens on a string: the record's, in its order.
  EXPECT_EQ(Box(*names_, std::string("John Smith"), NODE_DEFINITION_EMBEDDED_PARSE),
            "T(Prefix=)(Given=)(Middle=)(Family=)(Suffix=)");
  EXPECT_EQ(Box(*phone_, std::string("555 0199"), NODE_DEFINITION_EMBEDDED_PARSE), "T(Phone=555 0199)");
}

TEST_F(MatchRunTest, TokenBoxesRefuseAfterARunThatGaveTheExactCode) {
  // "Names" finds no solution for a name here.  With its no-solution token
  // the tokens are filled anyway and every stage runs.
  const std::string input = "John Smith";
  EXPECT_EQ(Box(*names_, input, GROUP_TOKEN_MATCH, 0, "Family"), "S[]-");
  // Without it the engine gives the exact code and runs no token stage.
  auto* parse = dynamic_cast<DefinitionParseImp*>(locale_->FindDefinition("Names", DEFINITION_PARSE));
  ASSERT_NE(parse, nullptr);
  parse->RemoveNoSolutionToken("Given");
  const std::string refusal = "Error: No processing was done in this token as no parse solution was found";
  for (NodeType type : {NODE_NORMALIZATION_UPPERCASE, NODE_LIB_REGEX_MATCH, GROUP_NORMALIZATION_MATCH,
                        GROUP_LIB_REGEX_MATCH, NODE_LIB_VOCAB_NOISE, GROUP_LIB_VOCAB_NOISE, NODE_LIB_SCHEME_MATCH,
                        GROUP_LIB_SCHEME_MATCH, NODE_LIB_PHONETICS, GROUP_LIB_PHONETICS, GROUP_TOKEN_MATCH}) {
    EXPECT_EQ(WhatOf<ExceptionSingle>([&] { Box(*names_, input, type, 0, "Family"); }), refusal) << type;
  }
  // The layout, the schemes and the embedded parse still answer.
  std::unique_ptr<OutputNodeSubstitution> code(names_->OutputOfDefinition(input, 85));
  EXPECT_TRUE(code->Changed());
  EXPECT_EQ(Box(*names_, input, NODE_DEFINITION_EMBEDDED_PARSE), "T");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_SCHEME_PREPROCESSING).substr(0, 2), "S[");
  // The next run clears the flag: parsed input, and a string of a token
  // definition without parse.
  EXPECT_EQ(Box(*names_, Map{{"Family", "ANN"}}, GROUP_TOKEN_MATCH, 0, "Given"), "S[]-");
  EXPECT_THROW(Box(*names_, input, GROUP_TOKEN_MATCH, 0, "Family"), ExceptionSingle);
  EXPECT_EQ(Box(*names_, Map{{"Family", "ANN"}}, NODE_NORMALIZATION_UPPERCASE, 0, "Family"), "W(ANN>ANN)-");
  // An input cut at 1,024 bytes whose parse fails: flag set whatever the
  // status (the cut's warning comes first).
  const std::string longInput(1200, 'x');
  EXPECT_THROW(Box(*names_, longInput, GROUP_TOKEN_MATCH, 0, "Family"), ExceptionSingle);
  EXPECT_NO_THROW(Box(*phone_, longInput, GROUP_TOKEN_MATCH, 0, "Phone"));
}

TEST_F(MatchRunTest, ParsedValuesUpTo1027BytesAndThePoolsRefusal) {
  const std::size_t live = ZxbMemPool::liveBlocks();
  const std::string fits(1027, 'a');
  EXPECT_NO_THROW(Box(*names_, Map{{"Family", fits}}, GROUP_TOKEN_MATCH, 0, "Family"));
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] {
              Box(*names_, Map{{"Given", "John"}, {"Family", fits + "a"}}, GROUP_TOKEN_MATCH, 0, "Family");
            }),
            "Error: Token value is too long: Family");
  // A long value under a name that is no token is not looked at.
  EXPECT_NO_THROW(Box(*names_, Map{{"Other", fits + "a"}}, NODE_MATCHCODE_LAYOUT));
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { Box(*names_, Map{{"Family", "Smith"}}, NODE_MATCHCODE_LAYOUT); }),
            "Error: Out of memory");
  ZxbMemPool::failNthGetBytes(0);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);
  // Parsed input needs the definition's consent: the engine refuses.
  EXPECT_THROW(Box(*phone_, Map{{"Phone", "555"}}, NODE_MATCHCODE_LAYOUT), ExceptionSingle);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);
}

TEST_F(MatchRunTest, AValidityCheckLooksEachLibraryFileUpOnce) {
  namespace fs = std::filesystem;
  const LibraryRow& row = LibraryRowOf(NODE_LIB_PHONETICS);
  LibrarySettings settings;
  settings.library = "names.phx";
  zx_session_info_* s = names_->Session();
  std::string why;
  const std::string file = kb_.root() + "/sonvex/names.phx.zem";
  {
    const LibraryLookupScope outer;
    ASSERT_TRUE(LibrarySettingsValid(s, row, settings, why)) << why;
    fs::rename(file, file + ".away");
    {
      // A nested scope answers from the outer one.
      const LibraryLookupScope inner;
      EXPECT_TRUE(LibrarySettingsValid(s, row, settings, why));
    }
    EXPECT_TRUE(LibrarySettingsValid(s, row, settings, why));
  }
  // Outside a scope every check looks again.
  EXPECT_FALSE(LibrarySettingsValid(s, row, settings, why));
  EXPECT_EQ(why, "Library file does not exist");
  std::string whole;
  EXPECT_FALSE(names_->Valid(whole));
  fs::rename(file + ".away", file);
  EXPECT_TRUE(LibrarySettingsValid(s, row, settings, why));
  EXPECT_TRUE(names_->Valid(whole)) << whole;
}

// The demonstration knowledge base: EN "Name" (a parse that succeeds) and
// ENUSA "Address" and "Phone" give the engine's codes.
TEST(MatchDemonstrationKb, CodesAreTheEnginesOwn) {
  namespace fs = std::filesystem;
  Kb kb;
  fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(kb.root());
  auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
  ASSERT_NE(enusa, nullptr);
  EngineMatch engine(kb.root(), "ENUSA");
  struct Case {
    const char* definition;
    const char* input;
  };
  for (const Case& c : {Case{"Name", "Dr. Mary Ann Jones-Smith, Jr."}, Case{"Name", "mr john q. public"},
                        Case{"Name", "JONES, MARY ANN"}, Case{"Name", "Smith Jones"}, Case{"Address", "1600 N Main St"},
                        Case{"Address", "12 Elm Street Apt 4"}, Case{"Phone", "(217) 555-0123"}}) {
    SCOPED_TRACE(std::string(c.definition) + ": " + c.input);
    auto* match = dynamic_cast<DefinitionMatchImp*>(enusa->FindDefinition(c.definition, DEFINITION_MATCH));
    ASSERT_NE(match, nullptr);
    for (int sensitivity : {85, 87, 49, -5}) {
      std::unique_ptr<OutputNodeSubstitution> code(match->OutputOfDefinition(c.input, sensitivity));
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(code->Result(), engine.Code(c.definition, sensitivity < 0 ? 0u : unsigned(sensitivity), c.input));
    }
  }
  // A name that parses: its tokens run, the flag stays clear.
  auto* name = dynamic_cast<DefinitionMatchImp*>(enusa->FindDefinition("Name", DEFINITION_MATCH));
  std::vector<std::string> tokens;
  name->GetTokens(tokens);
  ASSERT_FALSE(tokens.empty());
  std::unique_ptr<Output> family(name->Run(std::string("Dr. Mary Ann Jones-Smith, Jr."), GROUP_TOKEN_MATCH, 0, 85, tokens.front()));
  auto* text = dynamic_cast<OutputNodeSubstitution*>(family.get());
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->Result().empty());
  ReleaseZem();
}
}  // namespace
