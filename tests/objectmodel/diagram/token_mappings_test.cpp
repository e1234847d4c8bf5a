// The token-mapping and concatenation boxes over recording definitions:
// what they read when built, what each edit writes through, what a refused
// write leaves, and how the parse mappings follow a changed grammar.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "objectmodel/diagram/ImplementNodeTokenMappings.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "recording_kind.h"
#include "seeded_appearance.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using tvpptest::SlotCall;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;
using Flags = std::map<std::string, bool>;

// Swapping with an empty list both returns and clears the shared log, so each call yields only
// what was recorded since the last one. Tests call it after the build to drop the build's own
// reads.
Strings TakeCalls() {
  Strings calls;
  calls.swap(RecordingLog());
  return calls;
}

std::string Error(const char* text) { return std::string("Error: ") + text; }

// A parse definition's mappings as the parse kind keeps them.
struct ParseStore {
  std::string defaultToken = "Given";
  std::vector<TokenMapStruct> tokens;
  std::vector<NoSolutionTokenMapStruct> noSolution;
  Strings grammar;  // the grammar's categories
  // May name categories that the grammar lacks, as K4 in the ParseMappings fixture.
  Strings excluded;

  // An unknown token throws instead of being added, so writes to it fail as invalid input. The
  // reference points into the list and lasts only until entries are added or removed.
  template <class Entry>
  static Entry& Find(std::vector<Entry>& list, const std::string& token) {
    auto found = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.token == token; });
    if (found == list.end()) throw ExceptionInvalidInputImp("DefinitionParse", MSG_TOKEN_NOT_IN_USE);
    return *found;
  }

  // The answers capture the address of this store, so it must stay in place for as long as the
  // definition's slots are called. Slots that change something work on the same members the
  // getters hand out, which lets a test compare box and store afterwards.
  void Serve(RecordingBase& d) {
    const auto answer = [&d](const char* slot, std::function<void(SlotCall&)> f) {
      // f is captured by value because the answer outlives this call of Serve.
      d.AnswerWith(slot, [f](RecordingBase&, SlotCall& call) {
        f(call);
        call.answered = true;
      });
    };
    answer("GetDefaultToken", [this](SlotCall& c) { c.Return(defaultToken); });
    answer("SetDefaultToken", [this](SlotCall& c) { defaultToken = c.In<std::string>(1); });
    answer("GetTokens", [this](SlotCall& c) { c.args.at(1).out(tokens); });
    // Appends without clearing, so replacing a list takes RemoveAllTokenCategories first and then
    // one add per category, in the order wanted.
    answer("AddTokenCategory",
           [this](SlotCall& c) { Find(tokens, c.In<std::string>(0)).categories.push_back(c.In<std::string>(1)); });
    answer("RemoveAllTokenCategories", [this](SlotCall& c) { Find(tokens, c.In<std::string>(0)).categories.clear(); });
    answer("GetNoSolutionToken", [this](SlotCall& c) { c.args.at(0).out(noSolution); });
    answer("AddNoSolutionToken", [this](SlotCall& c) { noSolution.push_back({c.In<std::string>(0), {}}); });
    // Unlike the slots that go through Find, an absent token is not an error here; nothing is
    // erased.
    answer("RemoveNoSolutionToken", [this](SlotCall& c) {
      const std::string& token = c.In<std::string>(0);
      noSolution.erase(std::remove_if(noSolution.begin(), noSolution.end(),
                                      [&](const NoSolutionTokenMapStruct& e) { return e.token == token; }),
                       noSolution.end());
    });
    answer("AddNoSolutionTokenCategory", [this](SlotCall& c) {
      Find(noSolution, c.In<std::string>(0)).categories.push_back(c.In<CategoryMaxWords>(1));
    });
    answer("RemoveAllNoSolutionTokenCategories",
           [this](SlotCall& c) { Find(noSolution, c.In<std::string>(0)).categories.clear(); });
    answer("GetCategories", [this](SlotCall& c) {
      std::vector<AbbrevDesc> list;
      for (const std::string& category : grammar) list.push_back({category, category + " words"});
      c.args.at(0).out(list);
    });
    answer("GetExcludedCategories", [this](SlotCall& c) { c.args.at(0).out(excluded); });
    answer("SetExcludedCategories", [this](SlotCall& c) {
      // The incoming flags replace the whole list, and only names flagged true are kept: K1=false,
      // K2=true, K3=true, K4=true stores K2, K3, K4.
      excluded.clear();
      for (const auto& [name, flag] : c.In<ExcludedCategoryFlags>(0))
        if (flag) excluded.push_back(name);
    });
  }
};

// Entries are joined by blanks and categories by commas, both in stored order, so the text also
// checks order. A token without categories still shows, as "Family=".
std::string MappingText(const std::vector<TokenMapStruct>& tokens) {
  std::string text;
  for (const TokenMapStruct& entry : tokens) {
    text += (text.empty() ? "" : " ") + entry.token + "=";
    for (size_t i = 0; i < entry.categories.size(); ++i) text += (i ? "," : "") + entry.categories[i];
  }
  return text;
}

// As above with the word limit after each category: {"Given", {{"K4", 2}, {"K1", 3}}} gives
// "Given=K4:2,K1:3".
std::string MappingText(const std::vector<NoSolutionTokenMapStruct>& tokens) {
  std::string text;
  for (const NoSolutionTokenMapStruct& entry : tokens) {
    text += (text.empty() ? "" : " ") + entry.token + "=";
    for (size_t i = 0; i < entry.categories.size(); ++i)
      text += (i ? "," : "") + entry.categories[i].category + ":" + std::to_string(entry.categories[i].maxWords);
  }
  return text;
}

// Boxes are built into the owner's top-level list (attached, ended by it).
template <class Box, class Owner>
Box* BuildInto(Owner& owner, const std::vector<Node*>& previous = {}) {
  // Each box gets the same place, which the appearance test sees as "@10,20" in its dump.
  Box* box = RequirePoolObject(Box::PoolNew(owner.Session(), 10u, 20u, previous, &owner), "test");
  owner.Boxes().push_back(box);
  return box;
}

// Declared before the definitions of a fixture, so that it looks after
// they ended their boxes.
struct LiveBlocksUnchanged {
  // Calls left over from an earlier test would otherwise show up in the first TakeCalls of this
  // one.
  LiveBlocksUnchanged() { RecordingLog().clear(); }
  ~LiveBlocksUnchanged() { EXPECT_EQ(ZxbMemPool::liveBlocks(), start); }
  size_t start = ZxbMemPool::liveBlocks();
};

class Pooled : public ::testing::Test {
 protected:
  // A member of the base class is built before and destroyed after the members of a derived
  // fixture, and the locals of a test body are gone earlier still. Definitions in either place are
  // therefore covered by the count.
  LiveBlocksUnchanged unchanged;
};

class ParseMappings : public Pooled {
 protected:
  void SetUp() override {
    // The grammar lacks K4 and K5, which the lists below still use: K4 is excluded and mapped, K5
    // is only mapped. Tests of a changed grammar depend on these leftovers.
    store.grammar = {"K1", "K2", "K3"};
    store.excluded = {"K2", "K4"};
    store.tokens = {{"Given", {"K3", "K1"}}, {"Family", {"K4", "K5"}}, {"Middle", {"K2"}}};
    store.noSolution = {{"Given", {{"K4", 2}, {"K1", 3}}}, {"Family", {{"K2", 1}}}};
    store.Serve(owner);
  }

  tvpptest::RecordingKind<DefinitionParse> owner;
  ParseStore store;
};

TEST_F(ParseMappings, BuildReadsTheOwnerAndFlagsEveryCategory) {
  auto* box = BuildInto<NodeTokenMappingsParseImp>(owner);
  // The flags cover the grammar's categories and the excluded ones together. K4 appears because it
  // is excluded, although the grammar lacks it; K5 occurs only in a mapping and gets no flag.
  EXPECT_EQ(box->ExcludedCategories(), (Flags{{"K1", false}, {"K2", true}, {"K3", false}, {"K4", true}}));
  EXPECT_EQ(box->DefaultToken(), "Given");
  EXPECT_EQ(MappingText(box->Tokens()), "Given=K3,K1 Family=K4,K5 Middle=K2");
  EXPECT_EQ(MappingText(box->NoSolutionTokens()), "Given=K4:2,K1:3 Family=K2:1");
  // The log is taken after the getters above ran, and it holds one read per slot: the getters
  // answer from the box, not from the owner.
  EXPECT_EQ(TakeCalls(), (Strings{"GetDefaultToken(0)", "GetNoSolutionToken(_)", "GetTokens(0, _)",
                                  "GetCategories(_, 0)", "GetExcludedCategories(_)"}));
}

TEST_F(ParseMappings, GrammarChangeKeepsEveryMappingTheGrammarStillHas) {
  auto* box = BuildInto<NodeTokenMappingsParseImp>(owner);
  TakeCalls();
  // The list equals the store's grammar, so what changes is the loss of K4 and K5.
  box->UpdateFromGrammar({"K1", "K2", "K3"});

  // Given keeps both K3 and K1 and is not rewritten; Family loses all.
  EXPECT_EQ(MappingText(box->Tokens()), "Given=K3,K1 Family= Middle=K2");
  // Family had only K4 and K5, so its list is cleared and nothing is added back. Given and Middle
  // lose nothing and cause no write.
  EXPECT_EQ(MappingText(store.tokens), "Given=K3,K1 Family= Middle=K2");
  // Given drops K4 and keeps K1 with its limit of 3: the list is cleared at the owner, then K1=3
  // is added again.
  EXPECT_EQ(MappingText(box->NoSolutionTokens()), "Given=K1:3 Family=K2:1");
  EXPECT_EQ(MappingText(store.noSolution), "Given=K1:3 Family=K2:1");
  // K4 loses its flag altogether instead of turning false, while K2 stays excluded.
  EXPECT_EQ(box->ExcludedCategories(), (Flags{{"K1", false}, {"K2", true}, {"K3", false}}));
  EXPECT_EQ(store.excluded, Strings{"K2"});
  // The log shows the order: token mappings first, then the no-solution mappings with a fresh read
  // after the writes, and the excluded flags last, written as one complete set.
  EXPECT_EQ(TakeCalls(), (Strings{"RemoveAllTokenCategories(Family)", "RemoveAllNoSolutionTokenCategories(Given)",
                                  "AddNoSolutionTokenCategory(Given, K1=3)", "GetNoSolutionToken(_)",
                                  "GetExcludedCategories(_)", "SetExcludedCategories([K1=false|K2=true|K3=false])"}));
}

TEST_F(ParseMappings, EditsWriteThroughAndUnknownCategoriesWriteNothing) {
  auto* box = BuildInto<NodeTokenMappingsParseImp>(owner);
  TakeCalls();

  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->ExcludeCategory("K9"); }), Error(MSG_NO_SUCH_CATEGORY));
  // Category names are matched with case, so "k1" does not find K1.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->IncludeCategory("k1"); }), Error(MSG_NO_SUCH_CATEGORY));
  // The name is checked before any slot is called, so the owner hears nothing of either attempt.
  EXPECT_EQ(TakeCalls(), Strings{});

  box->ExcludeCategory("K3");
  EXPECT_EQ(store.excluded, (Strings{"K2", "K3", "K4"}));
  // Every flag turns false but its key stays, including K4, so a category can be excluded again by
  // name.
  box->IncludeAllCategories();
  EXPECT_EQ(box->ExcludedCategories(), (Flags{{"K1", false}, {"K2", false}, {"K3", false}, {"K4", false}}));
  // Each edit sends the complete set of flags, not only the one that changed.
  EXPECT_EQ(TakeCalls(), (Strings{"SetExcludedCategories([K1=false|K2=true|K3=true|K4=true])",
                                  "SetExcludedCategories([K1=false|K2=false|K3=false|K4=false])"}));

  // A new token starts with an empty list; its categories follow in a separate call.
  box->AddNoSolutionToken("Middle");
  EXPECT_EQ(MappingText(box->NoSolutionTokens()), "Given=K4:2,K1:3 Family=K2:1 Middle=");
  box->NoSolutionTokenCategories("Middle", {{"K1", 4}});
  box->RemoveNoSolutionToken("Family");
  EXPECT_EQ(MappingText(box->NoSolutionTokens()), "Given=K4:2,K1:3 Middle=K1:4");

  // The given list replaces the old one: K2 is gone, not joined with K1 and K3.
  box->TokenCategories("Middle", {"K1", "K3"});
  EXPECT_EQ(MappingText(box->Tokens()), "Given=K3,K1 Family=K4,K5 Middle=K1,K3");
  EXPECT_EQ(MappingText(store.tokens), MappingText(box->Tokens()));
}

TEST_F(ParseMappings, CopyTakesTheExcludedFlagsAndReadsTheRestFromTheNewOwner) {
  auto* box = BuildInto<NodeTokenMappingsParseImp>(owner);
  tvpptest::RecordingKind<DefinitionParse> target;
  // Its grammar and excluded list stay empty, so flags found in the copy can only come from the
  // source box.
  ParseStore targetStore;
  targetStore.defaultToken = "Family";
  targetStore.tokens = {{"Family", {"K7"}}};
  targetStore.Serve(target);
  TakeCalls();
  NodeImp* copy = box->Clone({}, &target, nullptr);
  ASSERT_NE(copy, nullptr);
  // From here the target ends the copy together with its other boxes, which the live block count
  // needs.
  target.Boxes().push_back(copy);
  auto* twin = dynamic_cast<NodeTokenMappingsParseImp*>(copy);
  EXPECT_EQ(twin->ExcludedCategories(), box->ExcludedCategories());
  EXPECT_EQ(twin->DefaultToken(), "Family");
  EXPECT_EQ(MappingText(twin->Tokens()), "Family=K7");
  // Neither GetCategories nor GetExcludedCategories is called, which shows that the flags were
  // copied.
  EXPECT_EQ(TakeCalls(), (Strings{"GetDefaultToken(0)", "GetNoSolutionToken(_)", "GetTokens(0, _)"}));
}

TEST_F(ParseMappings, RefusedWritesLeaveBoxAndOwnerAsTheyWere) {
  auto* box = BuildInto<NodeTokenMappingsParseImp>(owner);

  owner.Refuse("SetDefaultToken");
  EXPECT_THROW(box->DefaultToken("Family"), ExceptionInvalidInput);
  EXPECT_EQ(box->DefaultToken(), "Given");

  owner.Refuse("SetExcludedCategories");
  EXPECT_THROW(box->IncludeAllCategories(), ExceptionInvalidInput);
  // K2 was the excluded one that the refused call would have cleared, so its flag tells old from
  // new.
  EXPECT_TRUE(box->ExcludedCategories().at("K2"));

  // The second add fails: the token gets its old list back.
  owner.Refuse("AddTokenCategory", 2);
  // Drops the build's reads so that the log below holds only the failed edit and its undoing.
  TakeCalls();
  EXPECT_THROW(box->TokenCategories("Given", {"K1", "K2"}), ExceptionInvalidInput);
  EXPECT_EQ(MappingText(box->Tokens()), "Given=K3,K1 Family=K4,K5 Middle=K2");
  EXPECT_EQ(MappingText(store.tokens), MappingText(box->Tokens()));
  // K1 is accepted and K2 refused; a refused call leaves no entry. The undoing then clears Given
  // and adds K3 and K1 in their old order. Those are the third and fourth adds, which pass because
  // only the second is refused.
  EXPECT_EQ(TakeCalls(), (Strings{"RemoveAllTokenCategories(Given)", "AddTokenCategory(Given, K1)",
                                  "RemoveAllTokenCategories(Given)", "AddTokenCategory(Given, K3)",
                                  "AddTokenCategory(Given, K1)"}));
  owner.ClearRefusals();
}

TEST_F(Pooled, TokenMappingBoxesAreOneOfAKind) {
  ParseStore store;
  tvpptest::RecordingKind<DefinitionParse> parse;
  store.Serve(parse);
  tvpptest::RecordingKind<DefinitionExtraction> extraction;
  NodeImp* boxes[] = {BuildInto<NodeTokenMappingsParseImp>(parse),
                      BuildInto<NodeTokenMappingsExtractionImp>(extraction)};
  // Duplicate throws instead of returning a box, so there is nothing to destroy, and the fixture's
  // count checks that no block stays behind.
  for (NodeImp* box : boxes)
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { box->Duplicate(1, 2, {}); }),
              Error(MSG_ONLY_ONE_PER_DEFINITION));
}

TEST_F(Pooled, ExtractionSeparatorWritesThroughAndKeepsARefusedValue) {
  tvpptest::RecordingKind<DefinitionExtraction> owner;
  // Must be set before the box is built, since the box reads it once then and answers from its own
  // copy.
  owner.Entries("TokenSeparatorString") = {{std::string(";")}};
  auto* box = BuildInto<NodeTokenMappingsExtractionImp>(owner);
  EXPECT_EQ(box->TokenSeparatorString(), ";");
  box->TokenSeparatorString(" / ");
  owner.Refuse("SetTokenSeparatorString");
  EXPECT_THROW(box->TokenSeparatorString("|"), ExceptionInvalidInput);
  EXPECT_EQ(box->TokenSeparatorString(), " / ");
  EXPECT_EQ(owner.EntryTexts("TokenSeparatorString"), Strings{" / "});
  // The first argument prints as nothing and the value carries its own blanks, hence the two
  // blanks after the comma. The refused "|" is not listed.
  EXPECT_EQ(TakeCalls(), (Strings{"GetTokenSeparatorString()", "SetTokenSeparatorString(,  / )"}));
}

class TokenConcatenation : public Pooled {
 protected:
  void SetUp() override {
    owner.Entries("TokenConcatOrder") = {{Strings{"Given", "Family"}}};
    // Kept as a callback because the owner runs it again whenever it rebuilds its diagram, as the
    // rebuild test makes it do.
    owner.populate = [](RecordingBase& d) { BuildInto<NodeTokenConcatenatorImp>(d); };
    owner.PopulateNodes();
    TakeCalls();
  }
  // Looks the box up on each call. A rebuild replaces it, so a pointer held across a write could
  // dangle.
  NodeTokenConcatenatorImp* Box() { return dynamic_cast<NodeTokenConcatenatorImp*>(owner.Boxes().at(0)); }

  tvpptest::RecordingKind<DefinitionStandardization> owner;
};

TEST_F(TokenConcatenation, PerTokenSettingsAreAskedOfTheOwnerEachTime) {
  owner.Entries("TokenSeparatorFlag", "Given") = {{true}};
  owner.Entries("TokenSeparatorString", "Given") = {{std::string("-")}};
  EXPECT_TRUE(Box()->TokenSeparatorFlag("Given"));
  EXPECT_EQ(Box()->TokenSeparatorString("Given"), "-");
  // Changes the owner's entry without going through the box; a box that kept its own copy would
  // still answer true.
  owner.Entries("TokenSeparatorFlag", "Given") = {{false}};  // changed by another path
  EXPECT_FALSE(Box()->TokenSeparatorFlag("Given"));
  Box()->TokenSeparatorFlag("Family", true);
  Box()->TokenSeparatorString("Family", ", ");
  // The last entry is the separator ", " itself, printed after the argument separator.
  EXPECT_EQ(TakeCalls(), (Strings{"GetTokenSeparatorFlag(Given)", "GetTokenSeparatorString(Given)",
                                  "GetTokenSeparatorFlag(Given)", "SetTokenSeparatorFlag(Family, true)",
                                  "SetTokenSeparatorString(Family, , )"}));
}

TEST_F(TokenConcatenation, OrderKeepsTheOldValueOnRefusalAndSurvivesARebuild) {
  owner.Refuse("SetTokenConcatOrder");
  EXPECT_THROW(Box()->TokenConcatOrder({"Family"}), ExceptionInvalidInput);
  EXPECT_EQ(Box()->TokenConcatOrder(), (Strings{"Given", "Family"}));
  owner.ClearRefusals();

  // The owner rebuilds its diagram on this write: the box that asked is gone.
  owner.RebuildOn("SetTokenConcatOrder");
  const Strings order = {"Family", "Given"};
  Box()->TokenConcatOrder(order);
  // This Box() finds the new box, which took its order from the owner when built. It can match
  // only if the owner stored the value before rebuilding.
  EXPECT_EQ(Box()->TokenConcatOrder(), order);
  EXPECT_EQ(TakeCalls(), (Strings{"SetTokenConcatOrder([Family|Given])", "PopulateNodes()",
                                  "GetTokenConcatOrder(_)"}));
}

TEST_F(TokenConcatenation, DuplicateIsADetachedCopyThatWritesNothing) {
  NodeImp* copy = Box()->Duplicate(300, 400, {});
  ASSERT_NE(copy, nullptr);
  auto* twin = dynamic_cast<NodeTokenConcatenatorImp*>(copy);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->TokenConcatOrder(), (Strings{"Given", "Family"}));
  EXPECT_EQ(twin->XCoord(), 300u);
  EXPECT_EQ(twin->YCoord(), 400u);
  // Detached means the copy knows its owner but has no parent and is not in the owner's list.
  EXPECT_EQ(twin->Owner(), &owner);
  EXPECT_EQ(twin->Parent(), nullptr);
  // Changes the copy alone; the next two checks show that no slot is called and the owner's order
  // stands.
  twin->TokenConcatOrder({"Family"});
  EXPECT_EQ(TakeCalls(), Strings{});
  EXPECT_EQ(owner.EntryTexts("TokenConcatOrder"), Strings{"[Given|Family]"});
  // The owner does not end a box outside its list, so the test has to, or the live block count
  // would differ.
  copy->Destroy();
}

TEST_F(Pooled, EveryRunForwardsTypeIndexAndNoToken) {
  ParseStore store;
  tvpptest::RecordingKind<DefinitionParse> parse;
  store.Serve(parse);
  tvpptest::RecordingKind<DefinitionExtraction> extraction;
  tvpptest::RecordingKind<DefinitionStandardization> standardization;
  tvpptest::RecordingKind<DefinitionCase> caseDefinition;
  // A null output is enough, because the test is about the arguments that reach the owner.
  for (RecordingBase* d : std::vector<RecordingBase*>{&parse, &extraction, &standardization, &caseDefinition})
    d->AnswerWith("Run", [](RecordingBase&, SlotCall& call) { call.Return(static_cast<Output*>(nullptr)); });
  auto* mappings = BuildInto<NodeTokenMappingsParseImp>(parse);
  auto* separator = BuildInto<NodeTokenMappingsExtractionImp>(extraction);
  auto* concatenator = BuildInto<NodeTokenConcatenatorImp>(standardization);
  auto* caseConcatenator = BuildInto<NodeCaseConcatenatorImp>(caseDefinition);
  TakeCalls();
  const ParsedInput parsed = {{"Given", "Ann"}};
  EXPECT_EQ(mappings->Run("Ann Lee"), nullptr);
  EXPECT_EQ(separator->Run(parsed), nullptr);
  EXPECT_EQ(separator->Run("Ann Lee"), nullptr);
  EXPECT_EQ(concatenator->Run(parsed), nullptr);
  EXPECT_EQ(concatenator->Run("Ann Lee"), nullptr);
  EXPECT_EQ(caseConcatenator->Run("Ann Lee"), nullptr);
  // The arguments are the input, the box's type number, its index and its token. Both forms of
  // input take the same path, so the concatenator forwards 41 for parsed tokens and for plain
  // text.
  EXPECT_EQ(TakeCalls(), (Strings{"Run(Ann Lee, 43, 0, )", "Run([Given=Ann], 42, 0, )", "Run(Ann Lee, 42, 0, )",
                                  "Run([Given=Ann], 41, 0, )", "Run(Ann Lee, 41, 0, )", "Run(Ann Lee, 14, 0, )"}));
}

TEST_F(Pooled, BoxesTakeTheSharedAppearanceColumnAndTheirPreviousBox) {
  tvpptest::SeededAppearance appearance;
  // Not the column these boxes read.
  Node::DefaultWidth(NODE_TOKEN_MAPPINGS_PARSE, 999, DEFINITION_PARSE);
  ParseStore store;
  tvpptest::RecordingKind<DefinitionParse> parse;
  store.Serve(parse);
  tvpptest::RecordingKind<DefinitionExtraction> extraction;
  tvpptest::RecordingKind<DefinitionStandardization> standardization;
  tvpptest::RecordingKind<DefinitionCase> caseDefinition;
  Node* mappings = BuildInto<NodeTokenMappingsParseImp>(parse);
  // Each box names the one before it as its previous box, even though every box has a different
  // owner.
  Node* separator = BuildInto<NodeTokenMappingsExtractionImp>(extraction, {mappings});
  Node* concatenator = BuildInto<NodeTokenConcatenatorImp>(standardization, {separator});
  Node* caseConcatenator = BuildInto<NodeCaseConcatenatorImp>(caseDefinition, {concatenator});
  // The seeded sizes follow the type number: width is 100 plus it and height 20 plus it, so type
  // 43 gives 143x63 and type 14 gives 114x34. A width of 999 would mean the wrong column was read.
  EXPECT_EQ(tvpptest::DiagramDump({mappings, separator, concatenator, caseConcatenator}),
            "1 Parse Token Mappings #0 '' @10,20 143x63 prev[] valid\n"
            "2 Extraction Token Mappings #0 '' @10,20 142x62 prev[1] valid\n"
            "3 Token Concatenation #0 '' @10,20 141x61 prev[2] valid\n"
            "4 Concatenator #0 '' @10,20 114x34 prev[3] valid\n");
  EXPECT_EQ(mappings->Title(), "T43");
  EXPECT_EQ(caseConcatenator->BorderColor(), "0xB14");
}

}  // namespace
