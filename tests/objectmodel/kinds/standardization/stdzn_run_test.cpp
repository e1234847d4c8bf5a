// Standardization definitions run from the object model: the joined result
// and every box against the engine's own run and record, parsed input, the
// no-solution flag and what a run leaves behind.
//
// Fixture: stdzn_kb.h ("Std Names" on the parse definition "Names", which
// finds no solution for names here; "Std Brackets" on "Brackets", whose
// parser gives up on long inputs).  The demonstration knowledge base
// (build/kb) gives ENUSA "Name", "Address" and "Phone".
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "objectmodel/kinds/standardization/ImplementDefinitionStandardization.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "stdzn_kb.h"
#include "token_row_kb.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::WhatOf;
using Map = std::map<std::string, std::string>;
using Std = DefinitionStandardizationImp;

// Runs one box of a definition and returns its output as text; the unique_ptr frees what Run
// returned. "W(a>b)" shows a value before and after, "S[x]" a result alone, "T(...)" parsed tokens
// and "null" no output, while a closing + or - is the Changed flag. The tests build the same text
// from EngineRun's record and compare the two. Input is a whole string or a map of parsed tokens.
template <class Input>
std::string Box(Std& definition, const Input& input, NodeType type, unsigned k = 0,
                const std::string& token = std::string()) {
  std::unique_ptr<Output> output(definition.Run(input, type, k, token));
  return tvpptest::DescribeOutput(output.get());
}

// The engine's own run, with a record, in session s (whose definitions the
// object model's checks marked valid).
class EngineRun {
 public:
  // One record is allocated here, reused by every Run and freed in the destructor, so Text and
  // Entry describe the latest run only.
  explicit EngineRun(zx_session_info_* s) : s_(s) { EXPECT_EQ(zx_aaaanm(&info_), 0); }
  ~EngineRun() { zx_aaaann(info_); }
  // Runs an unparsed string. The status is kept and not checked, because positive values such as
  // 201 or 251 report an outcome and still come with a result.
  int Run(const std::string& name, const std::string& input) {
    char out[ZX_TOKEN_VALUE_SIZE] = {0};
    status_ = zx_aaaano(s_, name.c_str(), input.c_str(), out, info_);
    result_ = out;
    return status_;
  }
  // Runs parsed tokens. The engine takes an array and not a map, so EngineTokens builds it from
  // the definition's index and the input before the call.
  int Run(const std::string& name, const Map& input) {
    int index = -1;
    EXPECT_EQ(zx_stdzn_defn_index_get_by_name(s_, name.c_str(), &index), 0);
    std::vector<zx_token_> tokens = tvpptest::EngineTokens(s_, index, {zx_aaaamu, zx_aaaamv, zx_aaaavd}, input);
    const int n = static_cast<int>(tokens.size());
    char out[ZX_TOKEN_VALUE_SIZE] = {0};
    status_ = zx_aaaaqr(s_, name.c_str(), tokens.data(), n, out, info_);
    result_ = out;
    return status_;
  }
  // The getter is a parameter, so one helper reads the entering, the uppercased and the other
  // single values of token t.
  std::string Text(int (*read)(zx_session_info_*, zx_stand_info_*, int, char*), int t) const {
    char text[ZX_TOKEN_VALUE_SIZE] = {0};
    EXPECT_EQ(read(s_, info_, t, text), 0);
    return text;
  }
  // Like Text, for stages that hold a list: k picks the regexlib or scheme, and flag receives
  // whether that entry matched.
  std::string Entry(int (*read)(zx_session_info_*, zx_stand_info_*, int, int, int*, char*), int t, int k,
                    bool* flag) const {
    char text[ZX_TOKEN_VALUE_SIZE] = {0};
    int f = 0;
    EXPECT_EQ(read(s_, info_, t, k, &f, text), 0);
    *flag = f == 1;
    return text;
  }
  zx_stand_info_* info() const { return info_; }
  const std::string& result() const { return result_; }
  int status() const { return status_; }

 private:
  zx_session_info_* s_;
  zx_stand_info_* info_ = nullptr;
  std::string result_;
  int status_ = 0;
};

// Opens the fixture knowledge base for each test and looks up its two definitions. The pointers
// are borrowed from the locale and must not be used after ReleaseZem.
class StdznRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(tvpptest::OpenKindLocale(kb_, tvpptest::AddStandardizationKindKb, zem_, locale_));
    names_ = Find("Std Names");
    brackets_ = Find("Std Brackets");
    ASSERT_NE(names_, nullptr);
    ASSERT_NE(brackets_, nullptr);
  }
  void TearDown() override { ReleaseZem(); }
  // Gives null when the definition found is not a standardization one; SetUp stops the test in
  // that case.
  Std* Find(const std::string& name) const {
    return dynamic_cast<Std*>(locale_->FindDefinition(name, DEFINITION_STANDARDIZATION));
  }

  tvpptest::Kb kb_;
  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  Std* names_ = nullptr;
  Std* brackets_ = nullptr;
};

TEST_F(StdznRunTest, TheResultIsTheEnginesOnStringsAndMaps) {
  names_->SetAllowParsedInput(true);
  std::string why;
  // Both definitions are checked before the engine runs them by name in this shared session, since
  // those runs rely on the marks that the check leaves.
  ASSERT_TRUE(names_->Valid(why)) << why;
  ASSERT_TRUE(brackets_->Valid(why)) << why;
  EngineRun engine(names_->Session());
  struct Case {
    Std* definition;
    const char* input;
  };
  for (const Case& c : {Case{names_, "John Smith"}, Case{names_, "JOHN SMITH"}, Case{names_, ""},
                        Case{brackets_, "x x"}, Case{brackets_, "x y z"}}) {
    SCOPED_TRACE(c.input);
    std::unique_ptr<OutputNodeSubstitution> out(c.definition->OutputOfDefinition(c.input));
    ASSERT_NE(out, nullptr);
    engine.Run(c.definition->Name(), c.input);
    EXPECT_EQ(out->Result(), engine.result());
    // Changed is true for the definition as a whole even on an empty input, so it does not tell
    // whether the text differs. The token boxes are more precise.
    EXPECT_TRUE(out->Changed());
  }
  // A full map, one token alone, a name the definition does not know, and no tokens at all.
  for (const Map& input : {Map{{"Family", "o'brien"}, {"Given", "john"}, {"Middle", "q"}}, Map{{"Given", "mary"}},
                           Map{{"Family", "smith"}, {"Nobody", "x"}}, Map{}}) {
    std::unique_ptr<OutputNodeSubstitution> out(names_->OutputOfDefinition(input));
    ASSERT_NE(out, nullptr);
    engine.Run("Std Names", input);
    EXPECT_EQ(out->Result(), engine.result());
    EXPECT_TRUE(out->Changed());
  }
}

TEST_F(StdznRunTest, EveryTokenBoxShowsItsStageOfTheRecord) {
  names_->SetAllowParsedInput(true);
  names_->AddNormalizationRegexlib("Family", "grow.rgx");  // three regexlibs
  const Map input{{"Family", " o'brien  street "}, {"Given", "john"}, {"Middle", "q"}};
  // This has to come after the regexlib is added and before the engine's run, which needs the
  // altered definition checked again.
  ASSERT_NE(Box(*names_, input, NODE_TOKEN_CONCATENATOR), "null");  // marks valid
  EngineRun engine(names_->Session());
  ASSERT_GE(engine.Run("Std Names", input), 0);
  const char* tokens[] = {"Family", "Given", "Middle"};
  // t is the engine's token index and follows the concatenation order, so the names above must
  // stay in that order.
  for (int t = 0; t < 3; ++t) {
    const std::string token = tokens[t];
    SCOPED_TRACE(token);
    const std::string entering = engine.Text(zx_aaaans, t);
    const std::string upper = engine.Text(zx_stand_info_uppercased_token_get, t);
    EXPECT_EQ(Box(*names_, input, NODE_NORMALIZATION_UPPERCASE, 0, token),
              "W(" + entering + ">" + upper + ")" + (entering != upper ? "+" : "-"));
    int n = 0;
    ASSERT_EQ(zx_stand_info_regexlib_count_get(engine.info(), t, &n), 0);
    bool any = false;
    // Starting from the uppercased value covers a token without regexlibs: the loop is skipped and
    // the group shows the same value on both sides.
    std::string last = upper;
    for (int k = 0; k < n; ++k) {
      bool flag = false;
      last = engine.Entry(zx_stand_info_norm_token_get_per_regexlib, t, k, &flag);
      any = any || flag;
      // The left side is the uppercased value for every k, not the result of the regexlib before
      // it. The right side is the value recorded for entry k.
      EXPECT_EQ(Box(*names_, input, NODE_LIB_REGEX_NORMALIZATION, unsigned(k), token),
                "W(" + upper + ">" + last + ")" + (flag ? "+" : "-"));
    }
    // The regexlib group: the last entry, Changed when any matched; the
    // normalization group: Changed when the final value differs.
    EXPECT_EQ(Box(*names_, input, GROUP_LIB_REGEX_NORMALIZATION, 0, token),
              "W(" + upper + ">" + last + ")" + (any ? "+" : "-"));
    // Same text as the regexlib group but another rule for the flag: a regexlib that matches and
    // puts back equal text gives + there and - here.
    EXPECT_EQ(Box(*names_, input, GROUP_NORMALIZATION, 0, token),
              "W(" + upper + ">" + last + ")" + (upper != last ? "+" : "-"));
    ASSERT_EQ(zx_stand_info_scheme_count_get(engine.info(), t, &n), 0);
    any = false;
    // The scheme stage starts over from its own recorded value, which is also what the group shows
    // when the token has no scheme.
    last = engine.Text(zx_aaaant, t);
    for (int k = 0; k < n; ++k) {
      bool flag = false;
      last = engine.Entry(zx_stand_info_stdz_token_get_per_scheme, t, k, &flag);
      any = any || flag;
      EXPECT_EQ(Box(*names_, input, NODE_LIB_SCHEME_PREPROCESSING, unsigned(k), token),
                "S[" + last + "]" + (flag ? "+" : "-"));
    }
    EXPECT_EQ(Box(*names_, input, GROUP_LIB_SCHEME_PREPROCESSING, 0, token), "S[" + last + "]" + (any ? "+" : "-"));
    bool applied = false;
    char cased[ZX_TOKEN_VALUE_SIZE] = {0};
    int flag = 0;
    // Read directly because this getter takes no entry index and so does not fit Entry.
    ASSERT_EQ(zx_stand_info_cased_token_get(names_->Session(), engine.info(), t, &flag, cased), 0);
    applied = flag == 1;
    EXPECT_EQ(Box(*names_, input, NODE_DEFINITION_EMBEDDED_CASE, 0, token),
              "S[" + std::string(cased) + "]" + (applied ? "+" : "-"));
    // The case box reports whether the engine applied a case, while the token group compares the
    // final value with the one that entered. They can differ when casing leaves the text as it
    // was.
    EXPECT_EQ(Box(*names_, input, GROUP_TOKEN_STANDARDIZATION, 0, token),
              "S[" + std::string(cased) + "]" + (cased != entering ? "+" : "-"));
  }
  // The fixture is not vacuous: Family's three regexlibs and its scheme.
  EXPECT_EQ(names_->GetCount(NODE_LIB_REGEX_NORMALIZATION, "Family"), 3u);
  EXPECT_EQ(Box(*names_, input, NODE_TOKEN_CONCATENATOR), "S[" + engine.result() + "]+");
  // A token whose case leaves the value: Changed false.
  EXPECT_EQ(Box(*brackets_, Map{{"First", "X"}, {"Second", "Y"}}, GROUP_TOKEN_STANDARDIZATION, 0, "First"), "S[X]-");
  // The same token with "x" is raised to "X", so the flag turns to +.
  EXPECT_EQ(Box(*brackets_, Map{{"First", "x"}}, GROUP_TOKEN_STANDARDIZATION, 0, "First"), "S[X]+");
  // Without regexlibs or schemes: the uppercased value, unchanged.
  EXPECT_EQ(Box(*brackets_, Map{{"First", "x"}}, GROUP_NORMALIZATION, 0, "First"), "W(X>X)-");
  EXPECT_EQ(Box(*brackets_, Map{{"First", "x"}}, GROUP_LIB_REGEX_NORMALIZATION, 0, "First"), "W(X>X)-");
  EXPECT_EQ(Box(*brackets_, Map{{"First", "x"}}, GROUP_LIB_SCHEME_PREPROCESSING, 0, "First"), "S[X]-");
}

TEST_F(StdznRunTest, BoxesThatDoNotRunOrDoNotExist) {
  names_->SetAllowParsedInput(true);
  const Map input{{"Family", "smith"}};
  EXPECT_EQ(Box(*names_, std::string("x"), NODE_DEFINITION_STANDARDIZATION), "null");
  EXPECT_EQ(Box(*names_, input, NODE_DEFINITION_STANDARDIZATION), "null");
  // Parsed input skips the embedded parse, so that box has nothing to show.
  EXPECT_EQ(Box(*names_, input, NODE_DEFINITION_EMBEDDED_PARSE), "null");
  // A switched-off token: its groups and its case box are empty.
  EXPECT_EQ(Box(*names_, input, GROUP_TOKEN_STANDARDIZATION, 0, "Prefix"), "S[]-");
  EXPECT_EQ(Box(*names_, input, NODE_DEFINITION_EMBEDDED_CASE, 0, "Prefix"), "S[]-");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_SCHEME_PREPROCESSING, 0, "Prefix"), "S[]-");
  EXPECT_EQ(Box(*names_, input, GROUP_NORMALIZATION, 0, "Prefix"), "W-");
  EXPECT_EQ(Box(*names_, input, GROUP_LIB_REGEX_NORMALIZATION, 0, "Prefix"), "W-");
  // So are its single boxes: nothing ran for it.
  EXPECT_EQ(Box(*names_, input, NODE_NORMALIZATION_UPPERCASE, 0, "Prefix"), "W-");
  // An entry past the list asks the engine for it.
  EXPECT_THROW(Box(*names_, input, NODE_LIB_REGEX_NORMALIZATION, 5, "Family"), ExceptionSingle);
  // A layout node belongs to another kind of definition, so the type itself is refused, unlike the
  // boxes above that merely come back empty.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { Box(*names_, input, NODE_MATCHCODE_LAYOUT); }),
            "Error: Node type is not valid for this definition");
  // The runs with a sensitivity are a match definition's.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { static_cast<DefinitionImp&>(*names_).Run(std::string("x"), NODE_TOKEN_CONCATENATOR, 0, 85, "");
            }),
            "Error: Method is not applicable for this definition");
  // The embedded parse's tokens of a string that parses.
  EXPECT_EQ(Box(*brackets_, std::string("x x"), NODE_DEFINITION_EMBEDDED_PARSE).substr(0, 8), "T(First=");
}

TEST_F(StdznRunTest, TokenBoxesRefuseWhenTheParseCouldNotSplitTheInput) {
  const std::string refusal = "Error: No processing was done in this token as no parse solution was found";
  const NodeType tokenBoxes[] = {NODE_NORMALIZATION_UPPERCASE,   NODE_LIB_REGEX_NORMALIZATION, GROUP_NORMALIZATION,
                                 GROUP_LIB_REGEX_NORMALIZATION,  NODE_LIB_SCHEME_PREPROCESSING,
                                 GROUP_LIB_SCHEME_PREPROCESSING, NODE_DEFINITION_EMBEDDED_CASE,
                                 GROUP_TOKEN_STANDARDIZATION};
  std::string forty;
  // Forty repeats of "x " make 80 bytes, enough for the parser of "Brackets" to give up, where "x
  // x" parses.
  for (int i = 0; i < 40; ++i) forty += "x ";
  EngineRun engine(names_->Session());
  struct Case {
    Std* definition;
    std::string input;
    const char* token;
    int status;  // the engine's, with a record
  };
  // No solution (201); the parser giving up (202); an input cut at 1,024
  // bytes whose parse fails (the cut's warning comes first).
  const Case cases[] = {{names_, "John Smith", "Family", 201},
                        {brackets_, forty, "First", 202},
                        {names_, std::string(1100, 'y'), "Family", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 12));
    // The definition as a whole still gives a result without a parse solution; only the boxes that
    // need separate tokens refuse.
    ASSERT_NE(Box(*c.definition, c.input, NODE_TOKEN_CONCATENATOR), "null");
    // 0 means that the status is not compared: for the 1,100-byte input the truncation warning is
    // reported ahead of the failed parse.
    if (c.status != 0) {
      EXPECT_EQ(engine.Run(c.definition->Name(), c.input), c.status);
    }
    // Each box runs the definition anew, so the refusal must come from every run and not from a
    // state left by the concatenator's run.
    for (NodeType type : tokenBoxes) {
      EXPECT_EQ(WhatOf<ExceptionSingle>([&] { Box(*c.definition, c.input, type, 0, c.token); }), refusal) << type;
    }
    // The embedded parse, the concatenator and the head still answer.
    EXPECT_EQ(Box(*c.definition, c.input, NODE_DEFINITION_EMBEDDED_PARSE), "T");
    EXPECT_EQ(Box(*c.definition, c.input, NODE_DEFINITION_STANDARDIZATION), "null");
  }
  // The next parsed run clears the flag.
  EXPECT_EQ(Box(*brackets_, Map{{"First", "x"}}, GROUP_TOKEN_STANDARDIZATION, 0, "First"), "S[X]+");
}

// Checks the length limit of a parsed value and that the pool gets its blocks back after success,
// refusal and a failed allocation. The block count is taken before the first run for that reason.
TEST_F(StdznRunTest, ParsedValuesUpTo1027BytesAndThePoolsRefusal) {
  const std::size_t live = ZxbMemPool::liveBlocks();
  const std::string fits(1027, 'a');
  EXPECT_NO_THROW(Box(*brackets_, Map{{"First", fits}}, NODE_TOKEN_CONCATENATOR));
  // One byte more, 1,028, is refused, and the message names the token at fault.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { Box(*brackets_, Map{{"Second", fits + "b"}}, NODE_TOKEN_CONCATENATOR); }),
            "Error: Token value is too long: Second");
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);
  // A token without an entry runs empty; other names are ignored.
  EXPECT_EQ(Box(*brackets_, Map{{"Second", "y"}, {"Third", "z"}}, NODE_DEFINITION_EMBEDDED_CASE, 0, "First"), "S[]+");
  // Makes the pool's next request fail, so the run has to report it as an exception and still free
  // what it holds.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { Box(*brackets_, Map{{"First", "x"}}, NODE_TOKEN_CONCATENATOR); }),
            "Error: Out of memory");
  // The setting belongs to the pool and not to this test, so it is switched off again before
  // anything else runs.
  ZxbMemPool::failNthGetBytes(0);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);
}

// ENUSA's standardization definitions give the engine's own results.
TEST(StdznDemonstrationKb, ResultsAreTheEnginesOwn) {
  namespace fs = std::filesystem;
  tvpptest::Kb kb;
  // Works on a copy, so the demonstration knowledge base itself stays as built.
  fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(kb.root());
  auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
  ASSERT_NE(enusa, nullptr);
  // A second session, set up apart from the object model's, so the expected results do not depend
  // on its state. The locale must be loaded before it can be set as current.
  tvpptest::EngineSession session;
  ASSERT_EQ(zx_session_encoding_set(session, ENCODING_UTF8), 0);
  ASSERT_EQ(zx_zem_path_set(session, kb.root().c_str()), 0);
  int code = -1;
  ASSERT_EQ(zx_locale_code_get_by_iso_name(session, "ENUSA", &code), 0);
  // Loading may return a positive status and still be usable; only a negative one stops the test.
  ASSERT_GE(zx_zem_locale_load(session, code, ZX_LOAD_ALL), 0);
  ASSERT_EQ(zx_locale_set(session, code), 0);
  EngineRun engine(session);
  struct Case {
    const char* definition;
    const char* input;
    int status;  // the engine's, with a record
  };
  // 251: the standard form is the input; 201: no parse solution.
  for (const Case& c : {Case{"Name", "dr. mary ann jones-smith, jr.", 0}, Case{"Name", "JONES, MARY ANN", 0},
                        Case{"Name", "Mary Jones", 251}, Case{"Name", "Smith Jones", 201},
                        Case{"Address", "1600 n main st", 0}, Case{"Address", "12 elm street apt 4", 0},
                        Case{"Phone", "(217) 555-0123", 251}, Case{"Phone", "217-555-0123", 0}}) {
    SCOPED_TRACE(std::string(c.definition) + ": " + c.input);
    // The cast yields null for a definition of another kind, and the next check then stops the
    // test.
    auto* std = dynamic_cast<Std*>(enusa->FindDefinition(c.definition, DEFINITION_STANDARDIZATION));
    ASSERT_NE(std, nullptr);
    std::unique_ptr<OutputNodeSubstitution> out(std->OutputOfDefinition(c.input));
    ASSERT_NE(out, nullptr);
    ASSERT_GE(engine.Run(c.definition, c.input), 0);
    EXPECT_EQ(engine.status(), c.status);
    EXPECT_EQ(out->Result(), engine.result());
    // This holds for status 251 too: "Mary Jones" comes back as it went in and the output still
    // says Changed.
    EXPECT_TRUE(out->Changed());
    // Token boxes answer unless the parse could not split the input.
    std::vector<std::string> tokens;
    std->GetTokens(tokens);
    // Only "Smith Jones" has this status. Its result exists, but no token was split off, so the
    // box throws.
    if (c.status == 201) {
      EXPECT_THROW(Box(*std, std::string(c.input), GROUP_TOKEN_STANDARDIZATION, 0, tokens.front()), ExceptionSingle);
    } else {
      EXPECT_NO_THROW(Box(*std, std::string(c.input), GROUP_TOKEN_STANDARDIZATION, 0, tokens.front()));
    }
  }
  // The zem is released while kb, a local of this test, still exists.
  ReleaseZem();
}

}  // namespace
