// The gender run through the real engine: the entity scoring against a
// second engine session's own gender run (fixture and demonstration
// knowledge base), the vocabulary and match-regexlib chains, the
// normalization boxes, a failed embedded parse, tokens not in use, parsed
// input, and the engine's refusal of a definition without a parse
// definition.  Fixture: gender_kb.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "gender_kb.h"
#include "kb_fixture.h"
#include "recording_kind.h"
#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementGroupToken.h"
#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/kinds/gender/ImplementDefinitionGender.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::WhatOf;
using Scores = std::map<std::string, unsigned>;
using Strings = std::vector<std::string>;

// What the engine itself answers for the named gender definition.
struct EngineGender {
  std::string answer;
  Scores scores;
};
// Runs the definition in a session of its own, loaded from the files under root, so the answer
// does not depend on the object model's session. The checks are EXPECT and not ASSERT because
// ASSERT returns without a value, which a function with a result does not allow.
EngineGender GenderInEngine(const std::string& root, const char* iso, const std::string& name,
                            const std::string& input) {
  tvpptest::EngineSession session;
  EXPECT_EQ(zx_session_encoding_set(session, ENCODING_UTF8), 0);
  EXPECT_EQ(zx_zem_path_set(session, root.c_str()), 0);
  int code = -1;
  EXPECT_EQ(zx_locale_code_get_by_iso_name(session, iso, &code), 0);
  EXPECT_GE(zx_zem_locale_load(session, code, ZX_LOAD_ALL), 0);
  EXPECT_EQ(zx_locale_set(session, code), 0);
  zx_gender_info* info = nullptr;
  // The run writes its scores into info, so it has to exist before the call, and it may be
  // released only after the last score has been read.
  EXPECT_EQ(zx_aaaasw(&info), 0);
  char answer[ZX_GENDER_VALUE_SIZE] = {0};
  EXPECT_GE(zx_aaaatd(session, name.c_str(), input.c_str(), answer, info), 0) << session.LastErrorText();
  EngineGender result{answer, {}};
  int index = -1;
  EXPECT_EQ(zx_gender_defn_index_get_by_name(session, name.c_str(), &index), 0);
  int n = 0;
  EXPECT_EQ(zx_gender_info_gender_value_count_get(session, info, &n), 0);
  // The run's info gives scores by position only. The entity at the same position k of the
  // definition supplies the value under which the score is stored, which is why the index was
  // looked up by name first.
  for (int k = 0; k < n; ++k) {
    char value[ZX_GENDER_VALUE_SIZE] = {0}, description[ZX_GENDER_DESC_SIZE] = {0};
    int isDefault = 0, score = 0;
    EXPECT_EQ(zx_aaaadi(session, index, k, value, description, &isDefault), 0);
    EXPECT_EQ(zx_gender_info_score_get(session, info, k, &score), 0);
    result.scores[value] = static_cast<unsigned>(score);
  }
  zx_aaaasx(info);
  return result;
}

// A word list as "WORD[cat/text,...]" entries joined by blanks.
std::string Shown(const OutputNodeLibVocab& out) {
  std::string shown;
  for (const OutputWordCategories& entry : out.Result()) {
    shown += (shown.empty() ? "" : " ") + entry.word + "[";
    // A word without categories still gets its brackets, as in ZED[], so a word that was looked up
    // in vain differs from one that is absent. A category without text ends in the slash, as in
    // ANDREA[F/].
    for (std::size_t c = 0; c < entry.categories.size(); ++c)
      shown += (c ? "," : "") + entry.categories[c]->Category() + "/" + entry.categories[c]->Text();
    shown += "]";
  }
  return shown;
}
std::string Shown(const OutputNodeMultiWordTransform& out) {
  std::string shown;
  for (const OutputWordTransform& pair : out.Result())
    shown += (shown.empty() ? "" : " ") + pair.word + ">" + pair.transformed;
  return shown;
}

class GenderRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    tvpptest::AddGenderKindKb(kb_);
    kb_.AddVocabulary("small.vcb");
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
    gender_ = dynamic_cast<DefinitionGenderImp*>(locale_->FindDefinition("Gender Names", DEFINITION_GENDER));
    ASSERT_NE(gender_, nullptr);
    people_ = dynamic_cast<DefinitionGenderImp*>(locale_->FindDefinition("Gender People", DEFINITION_GENDER));
    ASSERT_NE(people_, nullptr);
  }
  // TearDown runs before the members are destroyed, so the Zem is released while kb_ still exists.
  void TearDown() override { ReleaseZem(); }

  // Takes ownership of the run's output. If the output is null or of another type, the failure is
  // recorded with the node type, the output is deleted and a null pointer comes back, so callers
  // must check the result before they use it.
  template <class O>
  std::unique_ptr<O> RunAs(const std::string& input, NodeType type, unsigned index, const std::string& token) {
    Output* output = gender_->Run(input, type, index, token);
    auto* typed = dynamic_cast<O*>(output);
    EXPECT_NE(typed, nullptr) << type;
    if (!typed) delete output;
    return std::unique_ptr<O>(typed);
  }
  // The same ownership rule for a parsed run. The tests switch parsed input on for gender_ before
  // they call this.
  template <class O>
  std::unique_ptr<O> RunAs(const ParsedInput& input, NodeType type, unsigned index, const std::string& token) {
    Output* output = gender_->Run(input, type, index, token);
    auto* typed = dynamic_cast<O*>(output);
    EXPECT_NE(typed, nullptr) << type;
    if (!typed) delete output;
    return std::unique_ptr<O>(typed);
  }
  // Keeps the order of Nodes() and leaves out nodes that are not token groups.
  static std::vector<GroupTokenGenderImp*> Groups(const Definition& definition) {
    std::vector<GroupTokenGenderImp*> groups;
    for (Node* node : definition.Nodes())
      if (auto* group = dynamic_cast<GroupTokenGenderImp*>(node)) groups.push_back(group);
    return groups;
  }
  // Binds file to the vocabulary group of token's group: its unbound box,
  // else a new one.
  static void AddVocabularyBox(const Definition& definition, const std::string& token, const std::string& file) {
    for (GroupTokenGenderImp* group : Groups(definition)) {
      if (group->Token() != token) continue;
      GroupLibVocabImp* vocabularies = group->Categorization()->Vocabularies();
      Node* box = nullptr;
      for (Node* node : vocabularies->Nodes())
        if (dynamic_cast<NodeLibVocab&>(*node).Library().empty()) box = node;  // a new definition's unbound one
      if (!box) box = vocabularies->AddNode(nullptr);
      ASSERT_NE(box, nullptr);
      dynamic_cast<NodeLibVocab&>(*box).Set(file, false);
    }
  }

  Kb kb_;
  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  DefinitionGenderImp* gender_ = nullptr;  // parsed input
  DefinitionGenderImp* people_ = nullptr;  // names its parse knows
};

TEST_F(GenderRunTest, EntityScoringEqualsTheEnginesOwnGenderRun) {
  std::vector<std::string> answers;
  for (const char* input : {"Ann Smith", "Bea Smith", "Kim Jones", "Carol Smith", "Zed Quux", ""}) {
    SCOPED_TRACE(input);
    const EngineGender engine = GenderInEngine(kb_.root(), "L2", "Gender People", input);
    std::unique_ptr<Output> output(people_->OutputOfDefinition(input));
    auto* entities = dynamic_cast<OutputNodeEntity*>(output.get());
    ASSERT_NE(entities, nullptr);
    EXPECT_EQ(entities->ResultText(), engine.answer);
    // The maps are compared as a whole, so an entity listed on one side only fails as well. For
    // "Zed Quux", which does not parse, both are empty.
    EXPECT_EQ(entities->EntityScores(), engine.scores);
    EXPECT_FALSE(entities->ResultFlag());
    answers.push_back(entities->ResultText());
  }
  // A vocabulary's category, a match regexlib, the votes of both
  // vocabularies, nothing known, no parse, nothing to parse.
  EXPECT_EQ(answers, (Strings{"F", "F", "M", "U", "U", "U"}));

  // Every category of every word, the last of a word's list last.
  std::unique_ptr<Output> output(people_->OutputOfDefinition("Bea Smith"));
  auto* entities = dynamic_cast<OutputNodeEntity*>(output.get());
  ASSERT_NE(entities, nullptr);
  // Smith is parsed into Family but has no key here, so the map holds only the word that brought a
  // category.
  EXPECT_EQ(entities->EntityValues(), (std::map<std::string, Strings>{{"BEA", {"F"}}}));
}

TEST_F(GenderRunTest, VocabularyChainShowsEachVocabularyOnceForEveryWord) {
  // Given already has two vocabularies, so the new box is the third and answers at index 2.
  AddVocabularyBox(*gender_, "Given", "small.vcb");
  std::string why;
  ASSERT_TRUE(gender_->Valid(why)) << why;
  gender_->SetAllowParsedInput(true);
  // TED: NICK in genders.vcb, MALE in more.vcb, which stops the lookup;
  // MARY: FEMALE in genders.vcb; RUN only in the third, small.vcb.
  struct Case {
    const char* given;
    std::string third;
    bool thirdChanged;
  };
  const std::vector<Case> cases = {
      {"Ted Mary Zed", "TED[NICK/U] MARY[FEMALE/F] ZED[] TED[MALE/M] MARY[] ZED[] TED[] MARY[] ZED[]", false},
      {"Ted Mary Run", "TED[NICK/U] MARY[FEMALE/F] RUN[] TED[MALE/M] MARY[] RUN[] TED[] MARY[] RUN[VERB/,NOUN/]",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const ParsedInput input{{"Given", c.given}, {"Family", "Smith"}};
    auto third = RunAs<OutputNodeLibVocab>(input, NODE_LIB_VOCAB, 2, "Given");
    ASSERT_NE(third, nullptr);
    // The box at index k lists the token's words once for each vocabulary up to and including k:
    // three words give 3 x 3 = 9 entries at index 2 and 3 x 2 = 6 at index 1.
    EXPECT_EQ(third->Result().size(), 9u);
    EXPECT_EQ(Shown(*third), c.third);
    // A box's flag speaks for its own vocabulary only. With ZED, small.vcb adds nothing and the
    // flag is false, although the two vocabularies before it gave categories; with RUN it is true.
    EXPECT_EQ(third->Changed(), c.thirdChanged);
    auto second = RunAs<OutputNodeLibVocab>(input, NODE_LIB_VOCAB, 1, "Given");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Result().size(), 6u);
    EXPECT_TRUE(second->Changed());
    // The group: the last vocabulary's chain, changed when any gave a category.
    auto group = RunAs<OutputNodeLibVocab>(input, GROUP_LIB_VOCAB, 0, "Given");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Shown(*group), c.third);
    EXPECT_TRUE(group->Changed());
  }
  // Past the record's lists: the engine's range failure, however far.
  const ParsedInput input{{"Given", "Zed"}};
  // With three vocabularies, 3 is the first index past the end. The largest unsigned value would
  // turn into -1 if it were narrowed to int, and it must end in the same range failure.
  for (unsigned index : {3u, ~0u}) {
    SCOPED_TRACE(index);
    for (NodeType type : {NODE_LIB_VOCAB, NODE_LIB_REGEX_CATEGORIZATION}) {
      // With position 0, rfind can match only at the start of the text, so a result of 0 means
      // that the message begins with this code; the rest is not compared. The delete frees the
      // output should the run return instead of throwing.
      EXPECT_EQ(WhatOf<ExceptionSingle>([&] { delete gender_->Run(input, type, index, "Given"); }).rfind(
                    "TV error -2001", 0),
                0u)
          << type;
    }
  }
}

TEST_F(GenderRunTest, MatchRegexlibChainKeepsItsFlagAndShowsSkippedTokensAsTheVocabularyGroup) {
  gender_->SetAllowParsedInput(true);
  // Only the first of three words ends in "a".
  const ParsedInput first{{"Given", "Andrea Zed Bob"}, {"Family", "Smith"}};
  auto match = RunAs<OutputNodeLibVocab>(first, NODE_LIB_REGEX_CATEGORIZATION, 0, "Given");
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(Shown(*match), "ANDREA[F/] ZED[] BOB[]");
  // ANDREA matches first, then ZED and BOB do not. The flag has to stay set through the later
  // words and not follow the last one.
  EXPECT_TRUE(match->Changed());
  auto group = RunAs<OutputNodeLibVocab>(first, GROUP_LIB_REGEX_CATEGORIZATION, 0, "Given");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Shown(*group), Shown(*match));
  EXPECT_TRUE(group->Changed());
  // The regexlibs ran, so the vocabularies cast no vote for this token; the two enclosing groups
  // can owe their flag only to the match regexlib.
  auto categorization = RunAs<OutputNodeLibVocab>(first, GROUP_CATEGORIZATION, 0, "Given");
  ASSERT_NE(categorization, nullptr);
  EXPECT_TRUE(categorization->Changed());
  auto token = RunAs<OutputNodeLibVocab>(first, GROUP_TOKEN_GENDER, 0, "Given");
  ASSERT_NE(token, nullptr);
  EXPECT_TRUE(token->Changed());
  // Nothing known, nothing matched.
  auto none = RunAs<OutputNodeLibVocab>(ParsedInput{{"Given", "Zed Bob"}}, GROUP_TOKEN_GENDER, 0, "Given");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(Shown(*none), "ZED[] BOB[]");
  EXPECT_FALSE(none->Changed());

  // MARY voted, so the engine skipped the token's match regexlibs.
  const ParsedInput skipped{{"Given", "Mary Andrea"}, {"Family", "Smith"}};
  auto shownSkipped = RunAs<OutputNodeLibVocab>(skipped, NODE_LIB_REGEX_CATEGORIZATION, 0, "Given");
  auto vocabularies = RunAs<OutputNodeLibVocab>(skipped, GROUP_LIB_VOCAB, 0, "Given");
  ASSERT_NE(shownSkipped, nullptr);
  ASSERT_NE(vocabularies, nullptr);
  // The skip applies to the token as a whole: ANDREA, which matches in the run above, gets no
  // entry from the regexlib because MARY has voted. The box repeats the vocabulary group's words
  // but not its flag, hence false beside true.
  EXPECT_EQ(Shown(*shownSkipped), Shown(*vocabularies));
  EXPECT_FALSE(shownSkipped->Changed());
  EXPECT_TRUE(vocabularies->Changed());
}

TEST_F(GenderRunTest, NormalizationBoxesAndGroups) {
  // The regexlib goes into the definition before any run, so the boxes below and the vocabulary
  // lookup at the end all work with it.
  gender_->AddNormalizationRegexlib("Given", "morph_norm.rgx");
  gender_->SetAllowParsedInput(true);
  struct Case {
    const char* given;
    NodeType type;
    unsigned index;
    std::string shown;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"Ted J.", NODE_NORMALIZATION_UPPERCASE, 0, "Ted>TED J.>J.", false},
      {"Ted J.", NODE_LIB_REGEX_NORMALIZATION, 0, "Ted>TED J.>J", true},
      {"Ted J.", NODE_LIB_REGEX_NORMALIZATION, 3, "Ted>TED J.>J.", false},  // beyond the list: uppercased
      {"Ted J.", GROUP_LIB_REGEX_NORMALIZATION, 0, "Ted>TED J.>J", true},
      {"Ted J.", GROUP_NORMALIZATION, 0, "Ted>TED J.>J", true},
      {"TED J", GROUP_LIB_REGEX_NORMALIZATION, 0, "TED>TED J>J", false},
      {"TED J", GROUP_NORMALIZATION, 0, "TED>TED J>J", false},
      {"Ted", GROUP_LIB_REGEX_NORMALIZATION, 0, "Ted>TED", false},
      {"Ted", GROUP_NORMALIZATION, 0, "Ted>TED", true},  // a word differs from its result
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.given) + " " + std::to_string(c.type) + "/" + std::to_string(c.index));
    auto out = RunAs<OutputNodeMultiWordTransform>(ParsedInput{{"Given", c.given}}, c.type, c.index, "Given");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Shown(*out), c.shown);
    // The uppercase box and the regexlib boxes do not count uppercasing as a change: Ted to TED
    // alone gives false, while J. to J gives true. GROUP_NORMALIZATION compares each input word
    // with its final form, so Ted to TED is a change there. TED J comes out as it went in and is
    // false in both groups.
    EXPECT_EQ(out->Changed(), c.changed);
  }
  // The vocabularies looked up the normalized word.
  auto vocabulary = RunAs<OutputNodeLibVocab>(ParsedInput{{"Given", "Ted."}}, NODE_LIB_VOCAB, 0, "Given");
  ASSERT_NE(vocabulary, nullptr);
  // Uppercasing alone would leave "TED."; the entry is found under TED because the regexlib has
  // dropped the dot before the lookup.
  EXPECT_EQ(Shown(*vocabulary), "TED[NICK/U]");
}

TEST_F(GenderRunTest, ATokenNotInUseShowsNothingAndForeignBoxesAreRefused) {
  struct Case {
    NodeType type;
    std::size_t (*size)(const Output&);
  };
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case. A
  // cast to a reference throws std::bad_cast on the wrong type, so each of them checks the
  // output's type along with its size.
  const auto strings = [](const Output& o) { return dynamic_cast<const OutputNodeMultiStrings&>(o).Result().size(); };
  const auto pairs = [](const Output& o) {
    return dynamic_cast<const OutputNodeMultiWordTransform&>(o).Result().size();
  };
  const auto words = [](const Output& o) { return dynamic_cast<const OutputNodeLibVocab&>(o).Result().size(); };
  const std::vector<Case> cases = {
      {NODE_LIB_CHOP, strings},         {GROUP_LIB_CHOP, strings},
      {NODE_NORMALIZATION_UPPERCASE, pairs}, {NODE_LIB_REGEX_NORMALIZATION, pairs},
      {GROUP_NORMALIZATION, pairs},     {GROUP_LIB_REGEX_NORMALIZATION, pairs},
      {NODE_LIB_VOCAB, words},          {GROUP_LIB_VOCAB, words},
      {NODE_LIB_REGEX_CATEGORIZATION, words}, {GROUP_LIB_REGEX_CATEGORIZATION, words},
      {GROUP_CATEGORIZATION, words},    {GROUP_TOKEN_GENDER, words},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Middle belongs to the parse definition but is not used for gender. The run answers with an
    // empty output of the box's usual type, neither null nor an exception.
    std::unique_ptr<Output> out(people_->Run("Ann Smith", c.type, 0, "Middle"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(c.size(*out), 0u);
  }
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { delete people_->Run("Ann Smith", NODE_GENDER_TOKEN_ORDER, 0, std::string()); }),
            "Error: Node type is not valid for this definition");
  // Null is a regular answer for the definition's own box; its scores come from OutputOfDefinition
  // instead.
  EXPECT_EQ(people_->Run("Ann Smith", NODE_DEFINITION_GENDER, 0, std::string()), nullptr);
  gender_->SetAllowParsedInput(true);
  const ParsedInput input{{"Given", "John"}, {"Family", "Smith"}};
  EXPECT_EQ(gender_->Run(input, NODE_DEFINITION_GENDER, 0, std::string()), nullptr);
  // Parsed input arrives as tokens already, so there is no embedded parse to show. On a string the
  // same box gives the token mappings, as checked next.
  EXPECT_EQ(gender_->Run(input, NODE_DEFINITION_EMBEDDED_PARSE, 0, std::string()), nullptr);

  // The embedded parse's tokens on a string.
  std::unique_ptr<Output> parsed(people_->Run("Ann Smith", NODE_DEFINITION_EMBEDDED_PARSE, 0, std::string()));
  auto* mappings = dynamic_cast<OutputNodeTokenMappings*>(parsed.get());
  ASSERT_NE(mappings, nullptr);
  std::string pairsShown;
  for (const TokenPair& pair : mappings->Result()) pairsShown += pair.first + "=" + pair.second + " ";
  // All tokens of the parse definition appear in its order, the empty Middle and Other included.
  EXPECT_EQ(pairsShown, "Given=Ann Middle= Family=Smith Other= ");
  // A box with nothing to show: the input unchanged on a string, null on a
  // parsed run.
  people_->RemoveAllVocabs("Given");
  std::unique_ptr<Output> unchanged(people_->Run("Ann Smith", GROUP_LIB_VOCAB, 0, "Given"));
  // The output type differs from the usual word list of this box, so code that handles a
  // vocabulary group's output must also expect a substitution.
  auto* substitution = dynamic_cast<OutputNodeSubstitution*>(unchanged.get());
  ASSERT_NE(substitution, nullptr);
  EXPECT_EQ(substitution->Result(), "Ann Smith");
  EXPECT_FALSE(substitution->Changed());
  gender_->RemoveAllVocabs("Given");
  EXPECT_EQ(gender_->Run(input, GROUP_LIB_VOCAB, 0, "Given"), nullptr);
  // Without vocabularies the chains start from the bare words.
  for (NodeType type : {NODE_LIB_REGEX_CATEGORIZATION, GROUP_LIB_REGEX_CATEGORIZATION}) {
    auto out = RunAs<OutputNodeLibVocab>(ParsedInput{{"Given", "Andrea Bob"}}, type, 0, "Given");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Shown(*out), "ANDREA[F/] BOB[]");
    EXPECT_TRUE(out->Changed());
  }
}

TEST_F(GenderRunTest, ParsedInputValuesAreCheckedAndMissingTokensRunEmpty) {
  gender_->SetAllowParsedInput(true);
  const std::size_t live = ZxbMemPool::liveBlocks();
  // 1027 characters is the longest value taken and 1028 the first refused, with the token's name
  // in the message. The long value comes back from the chopper as a single word.
  const std::string longest(1027, 'a');
  std::unique_ptr<Output> kept(gender_->Run(ParsedInput{{"Given", longest}}, NODE_LIB_CHOP, 0, "Given"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(dynamic_cast<OutputNodeMultiStrings&>(*kept).Result().size(), 1u);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] {
              delete gender_->Run(ParsedInput{{"Given", longest + "a"}}, NODE_LIB_CHOP, 0, "Given");
            }),
            "Error: Token value is too long: Given");
  // The output in kept is still alive here, so the equal count covers both runs: neither the
  // finished nor the refused one leaves a pool block behind.
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);

  // Names that are not tokens are not used; a token without an entry is empty.
  const ParsedInput extra{{"Given", "John"}, {"Nobody", "Mary Mary"}};
  std::unique_ptr<Output> scored(gender_->OutputOfDefinition(extra));
  auto* entities = dynamic_cast<OutputNodeEntity*>(scored.get());
  ASSERT_NE(entities, nullptr);
  // John alone decides. The two Marys under Nobody would have voted F had they reached a token.
  EXPECT_EQ(entities->ResultText(), "M");
  // An empty value still gives an output, only without words, so callers need no null check of
  // their own for a token left out of the input.
  auto family = RunAs<OutputNodeMultiStrings>(extra, NODE_LIB_CHOP, 0, "Family");
  ASSERT_NE(family, nullptr);
  EXPECT_TRUE(family->Result().empty());

  // The same as the engine's own parsed run in the object model's session.
  zx_token_ tokens[2] = {};
  const int index = static_cast<int>(gender_->Index());
  // The engine's array identifies tokens by key and not by name, so both keys are resolved in this
  // very definition first.
  ASSERT_EQ(zx_gender_defn_token_key_get_by_name(gender_->Session(), index, "Given", &tokens[0].key), 0);
  ASSERT_EQ(zx_gender_defn_token_key_get_by_name(gender_->Session(), index, "Family", &tokens[1].key), 0);
  std::snprintf(tokens[0].value, sizeof tokens[0].value, "%s", "Kim");
  std::snprintf(tokens[1].value, sizeof tokens[1].value, "%s", "Andrea");
  char answer[ZX_GENDER_VALUE_SIZE] = {0};
  // The last argument is null because only the answer is compared here, not the scores.
  ASSERT_GE(zx_aaaate(gender_->Session(), "Gender Names", tokens, 2, answer, nullptr), 0);
  std::unique_ptr<Output> same(gender_->OutputOfDefinition(ParsedInput{{"Given", "Kim"}, {"Family", "Andrea"}}));
  ASSERT_NE(dynamic_cast<OutputNodeEntity*>(same.get()), nullptr);
  EXPECT_EQ(dynamic_cast<OutputNodeEntity&>(*same).ResultText(), answer);

  // The pool refusing the token array.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { delete gender_->OutputOfDefinition(extra); }), "Error: Out of memory");
  // The failure setting belongs to the pool as a whole and not to this test's objects, so it is
  // switched off again before anything else allocates.
  ZxbMemPool::failNthGetBytes(0);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);
}

TEST_F(GenderRunTest, ADefinitionWithoutParseDefinitionGetsTheEnginesRefusal) {
  auto* fresh = dynamic_cast<DefinitionGenderImp*>(locale_->CreateDefinition(DEFINITION_GENDER, "Fresh", "Pair"));
  ASSERT_NE(fresh, nullptr);
  Groups(*fresh).front()->Used(true);
  AddVocabularyBox(*fresh, "Pair", "genders.vcb");
  std::string why;
  // Valid accepts the definition although no parse definition is set. The run therefore reaches
  // the engine, and the refusal below is the engine's own.
  ASSERT_TRUE(fresh->Valid(why)) << why;
  fresh->SetAllowParsedInput(true);
  const std::size_t live = ZxbMemPool::liveBlocks();
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { delete fresh->OutputOfDefinition("John Smith"); }).rfind("TV error -1107", 0),
            0u);
  EXPECT_EQ(
      WhatOf<ExceptionSingle>([&] { delete fresh->OutputOfDefinition(ParsedInput{{"Pair", "John"}}); }).rfind(
          "TV error -1107", 0),
      0u);
  // String and parsed input fail with the same code, so ready-made tokens do not replace the parse
  // definition, and neither failure leaves a pool block behind.
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);
}

TEST_F(GenderRunTest, ANewDefinitionScoresItsThreeValues) {
  auto* fresh = dynamic_cast<DefinitionGenderImp*>(locale_->CreateDefinition(DEFINITION_GENDER, "Fresh", "Person"));
  ASSERT_NE(fresh, nullptr);
  fresh->SetEmbeddedParseDefinition("People");
  fresh->UseToken("Given", true);
  AddVocabularyBox(*fresh, "Given", "genders.vcb");
  std::string why;
  ASSERT_TRUE(fresh->Valid(why)) << why;
  std::unique_ptr<Output> output(fresh->OutputOfDefinition("Ann Smith"));
  auto* entities = dynamic_cast<OutputNodeEntity*>(output.get());
  ASSERT_NE(entities, nullptr);
  Strings values;
  // The scores are in a std::map, so the values come out sorted as F, M, U, whatever their order
  // in the definition.
  for (const auto& score : entities->EntityScores()) values.push_back(score.first);
  EXPECT_EQ(values, (Strings{"F", "M", "U"}));
  // No substring category: nobody voted, the default answers.
  EXPECT_EQ(entities->ResultText(), "U");
}

TEST_F(GenderRunTest, AFailedEmbeddedParseRefusesTheTokenBoxesUntilTheNextRun) {
  auto* brackets = dynamic_cast<DefinitionGenderImp*>(locale_->FindDefinition("Gender Brackets", DEFINITION_GENDER));
  ASSERT_NE(brackets, nullptr);
  std::string forty = "x";
  // One x to start with and 39 more make forty words.
  for (int i = 1; i < 40; ++i) forty += " x";
  struct Case {
    DefinitionGenderImp* definition;
    const char* parse;
    std::string failing;
    int status;  // of the embedded parse alone
    const char* token;
    std::string good;
  };
  const std::vector<Case> cases = {
      {people_, "People", "Zed Quux", 201, "Given", "Ann Smith"},
      {brackets, "Brackets", forty, 202, "First", "x x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parse);
    std::string why;
    ASSERT_TRUE(c.definition->Valid(why)) << why;
    zx_token_ tokens[ZX_TOKENS_MAX] = {};
    int n = ZX_TOKENS_MAX;
    // Parsing alone first proves that the input fails with the intended status, 201 or 202. The
    // checks below then show that the gender run treats both kinds of failure alike.
    EXPECT_EQ(zx_aaaagz(c.definition->Session(), c.parse, c.failing.c_str(), tokens, &n), c.status);

    std::unique_ptr<Output> scored(c.definition->OutputOfDefinition(c.failing));
    auto* entities = dynamic_cast<OutputNodeEntity*>(scored.get());
    ASSERT_NE(entities, nullptr);
    // A failed parse does not fail the scoring run: it answers with the default entity, and the
    // empty score map is what tells this U from one reached by scoring.
    EXPECT_EQ(entities->ResultText(), "U");
    EXPECT_TRUE(entities->EntityScores().empty());
    EXPECT_TRUE(entities->EntityValues().empty());
    // Scoring copes with the failed parse, but a token's box has no words to show and throws,
    // whether it is a single box or a whole group.
    for (NodeType type : {NODE_LIB_CHOP, GROUP_LIB_VOCAB, GROUP_TOKEN_GENDER}) {
      EXPECT_EQ(WhatOf<ExceptionSingle>([&] { delete c.definition->Run(c.failing, type, 0, c.token); }),
                "Error: No processing was done in this token as no parse solution was found")
          << type;
    }
    // The embedded parse's box is no token's: it answers.
    std::unique_ptr<Output> parsed(c.definition->Run(c.failing, NODE_DEFINITION_EMBEDDED_PARSE, 0, std::string()));
    EXPECT_NE(dynamic_cast<OutputNodeTokenMappings*>(parsed.get()), nullptr);

    // The next run starts with the flag clear.
    auto chopped = std::unique_ptr<Output>(c.definition->Run(c.good, NODE_LIB_CHOP, 0, c.token));
    auto* words = dynamic_cast<OutputNodeMultiStrings*>(chopped.get());
    ASSERT_NE(words, nullptr);
    EXPECT_FALSE(words->Result().empty());
  }
}

TEST(GenderDemonstrationKb, NameScoresAsTheEngineDoes) {
  namespace fs = std::filesystem;
  Kb kb;
  // The demonstration knowledge base is copied into the test's own directory, and both the object
  // model and the comparison session read that copy.
  fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(kb.root());
  auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
  ASSERT_NE(enusa, nullptr);
  auto* name = dynamic_cast<DefinitionGenderImp*>(enusa->FindDefinition("Name", DEFINITION_GENDER));
  ASSERT_NE(name, nullptr);
  std::string why;
  ASSERT_TRUE(name->Valid(why)) << why;
  Strings answers;
  for (const char* input :
       {"Mary Ann Jones", "john q. public", "Andrea Smith", "Lee Smith", "JONES, MARY ANN", "Smith Jones"}) {
    SCOPED_TRACE(input);
    const EngineGender engine = GenderInEngine(kb.root(), "ENUSA", "Name", input);
    std::unique_ptr<Output> output(name->OutputOfDefinition(input));
    auto* entities = dynamic_cast<OutputNodeEntity*>(output.get());
    ASSERT_NE(entities, nullptr);
    EXPECT_EQ(entities->ResultText(), engine.answer);
    EXPECT_EQ(entities->EntityScores(), engine.scores);
    answers.push_back(entities->ResultText());
  }
  // "JONES, MARY ANN" answers F just as "Mary Ann Jones" does, so neither case nor the order of
  // the names matters here. "Lee Smith" and "Smith Jones" come out as U.
  EXPECT_EQ(answers, (Strings{"F", "M", "F", "U", "F", "U"}));
  // This test uses no fixture, so it releases the Zem itself.
  ReleaseZem();
}

}  // namespace
