// The token groups (gender, match, standardization) against the recording
// kind as owner: their children and spacings, validity in and out of use,
// switching a token off list by list (also when the owner refuses half-way
// or rebuilds its diagram), the gender token's categories and entity upkeep,
// the hand-over between gender tokens, renaming and the libraries named.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/ImplementGroupToken.h"
#include "objectmodel/support/ImplementException.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "seeded_appearance.h"
#include "test_group.h"

namespace {

using namespace TVPP;
using tvpptest::TakeRecordingLog;
using tvpptest::RecordingOwner;
using tvpptest::NewRecordingOwner;
using tvpptest::ChildTypesOf;
using tvpptest::LibrariesOf;
using tvpptest::DiagramDump;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;
using BoxPtr = std::unique_ptr<GroupImp, tvpptest::Ender>;

// Every token name in the group's subtree, depth first.
void TokensBelow(const NodeImp& box, Strings& out) {
  // The box's own name goes in before those of its children, and a box that is no group ends the
  // descent. Boxes without a token add an empty string, which callers have to expect.
  out.push_back(box.TokenName());
  if (const auto* group = dynamic_cast<const GroupImp*>(&box))
    for (const Node* child : group->Children()) TokensBelow(dynamic_cast<const NodeImp&>(*child), out);
}

// Builds token groups on an owner that logs its calls. Whether a group is in use depends on the
// owner's token list when the group is built, so tests fill that list and the libraries first,
// build the group next and then take the log to drop the reads of the building.
class TokenGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    tvpptest::AddBoxLibraries(kb_);
    ASSERT_EQ(zx_zem_path_set(session_, kb_.root().c_str()), 0);
    RecordingLog().clear();
  }

 public:
  // The owner's kind picks the class, with standardization as the fallback for any kind but gender
  // and match. The caller takes over the result: most tests hold it in a BoxPtr, while the
  // populate callbacks push it into the owner's boxes.
  GroupImp* Token(DefinitionImp* owner, const std::string& token = "Given") {
    auto* session = static_cast<zx_session_info_*>(session_);
    const std::vector<Node*> none;
    switch (owner->Type()) {
      case DEFINITION_GENDER: return GroupTokenGenderImp::PoolNew(session, token, 10u, 20u, none, owner);
      case DEFINITION_MATCH: return GroupTokenMatchImp::PoolNew(session, token, 10u, 20u, none, owner);
      default: return GroupTokenStandardizationImp::PoolNew(session, token, 10u, 20u, none, owner);
    }
  }

 protected:
  // Destruction runs upwards from the session to the balance, so the balance is still there while
  // the other members let go of what they hold.
  tvpptest::PoolBalance balance_;
  tvpptest::SeededAppearance appearance_;
  tvpptest::Kb kb_;
  tvpptest::EngineSession session_;
};

// ---- building ----

TEST_F(TokenGroups, ChildrenOrderSpacingsAndReadsBeforeTheLayout) {
  struct Case {
    DefinitionType kind;
    std::vector<int> types;
    std::vector<DefinitionType> columns;  // per gap: the column both spacings are read with
    Strings firstReads;
  };
  const DefinitionType own = DEFINITION_ALL;  // stands for the owner's kind below
  const std::vector<Case> cases = {
      {DEFINITION_GENDER, {GROUP_LIB_CHOP, GROUP_CATEGORIZATION}, {own}, {"UsesToken(Given)", "GetTokenCategories(Given, _)"}},
      {DEFINITION_MATCH,
       {GROUP_NORMALIZATION_MATCH, GROUP_LIB_VOCAB_NOISE, GROUP_LIB_SCHEME_MATCH, GROUP_LIB_PHONETICS},
       {DEFINITION_ALL, DEFINITION_ALL, DEFINITION_ALL},
       {"UsesToken(Given)"}},
      {DEFINITION_STANDARDIZATION,
       {GROUP_NORMALIZATION, GROUP_LIB_SCHEME_PREPROCESSING, NODE_DEFINITION_EMBEDDED_CASE},
       {own, own},
       {"UsesToken(Given)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const unsigned k = static_cast<unsigned>(c.kind);
    for (int t : c.types) {
      for (DefinitionType column : {c.kind, DEFINITION_ALL}) {
        // The 100 added to the shared column makes a mix-up of columns visible in the coordinates.
        // With k = 3 the own column holds 6 on top and 11 below, the shared one 106 and 111.
        const unsigned shared = column == DEFINITION_ALL ? 100 : 0;
        Node::DefaultTopSpacing(static_cast<NodeType>(t), 3 + k + shared, column);
        Node::DefaultBottomSpacing(static_cast<NodeType>(t), 5 + 2 * k + shared, column);
      }
    }
    RecordingOwner owner = NewRecordingOwner(c.kind);
    // The token has to be listed before the group is built: a gender group asks for the token's
    // categories only after UsesToken has answered yes, and that second read is part of the
    // expected log.
    owner->tokens = {"Given"};
    TakeRecordingLog();
    BoxPtr group(Token(owner.get()));
    EXPECT_EQ(ChildTypesOf(*group), c.types);
    const Strings log = TakeRecordingLog();
    // Stops the test if the log is too short, since the range built from its first entries would
    // otherwise run past its end.
    ASSERT_GE(log.size(), c.firstReads.size());
    // Only the start of the log is fixed; what the children read from the owner while they are
    // built may follow in any order.
    EXPECT_EQ(Strings(log.begin(), log.begin() + c.firstReads.size()), c.firstReads);
    const std::vector<Node*>& children = group->Children();
    for (size_t i = 1; i < children.size(); ++i) {
      const DefinitionType column = c.columns[i - 1] == own ? c.kind : DEFINITION_ALL;
      // The case node's top spacing is the shared one even in a standardization group.
      const DefinitionType top = children[i]->Type() == NODE_DEFINITION_EMBEDDED_CASE ? DEFINITION_ALL : column;
      // Each child names exactly the one before it as its predecessor, so the children form a
      // single chain from top to bottom.
      EXPECT_EQ(children[i]->PreviousNodes(), std::vector<Node*>{children[i - 1]});
      EXPECT_EQ(children[i]->YCoord(), children[i - 1]->YCoord() + children[i - 1]->Height() +
                                           Node::DefaultBottomSpacing(children[i - 1]->Type(), column) +
                                           Node::DefaultTopSpacing(children[i]->Type(), top))
          << i;
    }
  }
}

// A gender token's categories are read only while it is in use; an empty
// chop list gives an empty chop group.
TEST_F(TokenGroups, GenderCategoriesAndChopFollowTheOwner) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_GENDER);
  // The owner holds the category although the token is not in use, so an empty list in the first
  // group shows that the flag decides and not a lack of data.
  owner->AddTokenCategory("Given", CategoryValue{"MALE_NAME", "MALE"});
  BoxPtr unused(Token(owner.get()));
  auto& off = dynamic_cast<GroupTokenGenderImp&>(*unused);
  EXPECT_FALSE(off.Used());
  EXPECT_TRUE(off.TokenCategories().empty());
  EXPECT_TRUE(off.Chop()->Children().empty());
  owner->tokens = {"Given"};
  // The first group was built while the token was out of use, so a second one is built to read the
  // changed owner.
  BoxPtr used(Token(owner.get()));
  auto& on = dynamic_cast<GroupTokenGenderImp&>(*used);
  ASSERT_EQ(on.TokenCategories().size(), 1u);
  EXPECT_EQ(on.TokenCategories()[0].value, "MALE");
  EXPECT_EQ(on.Token(), "Given");
}

TEST_F(TokenGroups, ValidWhileOutOfUseWhateverTheBoxesHold) {
  for (DefinitionType kind : {DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION}) {
    SCOPED_TRACE(kind);
    RecordingOwner owner = NewRecordingOwner(kind);
    // A library box naming no file: invalid.
    owner->AddNormalizationRegexlib("Given", "");
    // The kinds show different lists: match groups the match regexlibs, the other two the
    // normalization regexlibs. Filling both gives each kind a box without a file name.
    owner->AddMatchRegexlib("Given", "", 0, 0);
    // The token list is still empty here, so this group is built out of use and the unnamed
    // library must not count against it.
    BoxPtr group(Token(owner.get()));
    std::string why = "stale";
    EXPECT_TRUE(group->Valid(why));
    EXPECT_EQ(why, "");
    owner->tokens = {"Given"};
    // Same owner and same boxes, but the token is now listed; the flag alone turns the answer from
    // valid to invalid.
    BoxPtr counted(Token(owner.get()));
    EXPECT_FALSE(counted->Valid(why));
    EXPECT_EQ(why, MSG_AT_LEAST_ONE_NODE_INVALID);
  }
}

// ---- switching off ----

struct OffCase {
  DefinitionType kind;
  Strings log;           // from Used (false)
  Strings emptied;       // owner roles of the token emptied
  Strings kept;          // owner roles of the token left
  std::function<size_t(GroupImp&)> boxesLeft;  // boxes of the emptied lists
};

// Fills the lists without regard to the owner's kind, so a test can also see that switching a
// token off leaves lists alone that its group does not empty. The output case and the case name
// are set as well, which gives a standardization token something to reset.
void FillEveryList(RecordingBase& owner, const std::string& token) {
  owner.AddMatchRegexlib(token, "names.rgx", 0, 1);
  owner.AddNoiseVocab(token, "small.vcb", 0, 1);
  owner.AddMatchScheme(token, "s.sch", true, false, 0, 1);
  owner.AddPhoneticsLib(token, "p.phn", 0, 1);
  owner.AddNormalizationRegexlib(token, "shape.rgx");
  owner.AddScheme(token, "st.sch", true, false, CASE_UPPER);
  owner.AddCategorizationRegexlib(token, "names.rgx", "MALE", LIKELIHOOD_HIGH);
  owner.AddVocab(token, "small.vcb", false);
  owner.SetChop(token, "words.chp");
  owner.AddTokenCategory(token, CategoryValue{"MALE_NAME", "MALE"});
  owner.SetOutputCase(token, CASE_UPPER);
  owner.caseByToken[token] = "Upper";
}

// One row per kind. In the logs each removed list is followed by a Touch, and UseToken comes last:
// the owner may rebuild its diagram inside that call and end the group, so nothing that needs the
// group can follow it. Gender empties only its categorization regexlibs, match its four lists, and
// standardization two lists plus the case settings.
std::vector<OffCase> OffCases() {
  return {
      {DEFINITION_GENDER,
       {"RemoveAllCategorizationRegexlibs(Given)", "Touch()", "UseToken(Given, false)"},
       {"CategorizationRegexlib"},
       {"Vocab", "Chop", "TokenCategory", "NormalizationRegexlib"},
       [](GroupImp& g) { return dynamic_cast<GroupTokenGenderImp&>(g).Categorization()->Regexlibs()->Children().size(); }},
      {DEFINITION_MATCH,
       {"RemoveAllMatchRegexlibs(Given)", "Touch()", "RemoveAllNoiseVocabs(Given)", "Touch()",
        "RemoveAllMatchSchemes(Given)", "Touch()", "RemoveAllPhoneticsLibs(Given)", "Touch()",
        "UseToken(Given, false)"},
       {"MatchRegexlib", "NoiseVocab", "MatchScheme", "PhoneticsLib"},
       {},
       [](GroupImp& g) {
         auto& t = dynamic_cast<GroupTokenMatchImp&>(g);
         // Sizes are unsigned, so the sum is 0 only if all four lists are empty.
         return t.Normalization()->Regexlibs()->Children().size() + t.NoiseVocabularies()->Children().size() +
                t.Schemes()->Children().size() + t.Phonetics()->Children().size();
       }},
      {DEFINITION_STANDARDIZATION,
       {"RemoveAllNormalizationRegexlibs(Given)", "Touch()", "RemoveAllSchemes(Given)", "Touch()",
        "SetOutputCase(Given, 1)",
        "SetEmbeddedCaseDefinition(Given, )", "SetOutputCase(Given, 3)", "UseToken(Given, false)"},
       {"NormalizationRegexlib", "Scheme"},
       {},
       [](GroupImp& g) {
         auto& t = dynamic_cast<GroupTokenStandardizationImp&>(g);
         return t.Normalization()->Regexlibs()->Children().size() + t.Schemes()->Children().size();
       }},
  };
}

TEST_F(TokenGroups, SwitchingOffEmptiesExactlyTheTokensListsAndOnRestoresNothing) {
  for (const OffCase& c : OffCases()) {
    SCOPED_TRACE(c.kind);
    RecordingOwner owner = NewRecordingOwner(c.kind);
    // Family gets the same entries as Given and serves as the control: a removal that ignored the
    // token name would empty its lists too.
    owner->tokens = {"Given", "Family"};
    FillEveryList(*owner, "Given");
    FillEveryList(*owner, "Family");
    BoxPtr group(Token(owner.get()));
    TakeRecordingLog();
    // The three classes are tried in turn. The last cast is to a reference, so a group of some
    // other class throws instead of being skipped silently.
    auto used = [&](bool on) {
      if (auto* g = dynamic_cast<GroupTokenGenderImp*>(group.get())) return g->Used(on);
      if (auto* m = dynamic_cast<GroupTokenMatchImp*>(group.get())) return m->Used(on);
      dynamic_cast<GroupTokenStandardizationImp&>(*group).Used(on);
    };
    used(false);
    // Comparing the complete log fixes the order of the calls and also fails on an additional one.
    EXPECT_EQ(TakeRecordingLog(), c.log);
    for (const std::string& role : c.emptied) {
      EXPECT_TRUE(owner->EntryTexts(role, "Given").empty()) << role;
      EXPECT_FALSE(owner->EntryTexts(role, "Family").empty()) << role;
    }
    for (const std::string& role : c.kept) EXPECT_FALSE(owner->EntryTexts(role, "Given").empty()) << role;
    // The owner's lists being empty is not enough; the boxes that showed the entries must be gone
    // from the group as well.
    EXPECT_EQ(c.boxesLeft(*group), 0u);
    EXPECT_EQ(owner->tokens, Strings{"Family"});
    if (auto* st = dynamic_cast<GroupTokenStandardizationImp*>(group.get())) {
      // The case node follows the owner: the name given by FillEveryList is cleared and the output
      // case is back at CASE_NONE.
      EXPECT_EQ(st->CaseNode()->DefinitionName(), "");
      EXPECT_EQ(st->CaseNode()->OutputCase(), CASE_NONE);
    }
    if (auto* ge = dynamic_cast<GroupTokenGenderImp*>(group.get())) {
      // The group keeps its cached category, in line with the owner, where TokenCategory is among
      // the roles that are kept.
      EXPECT_EQ(ge->TokenCategories().size(), 1u);
    }
    used(true);
    // Switching on writes the flag and nothing else, so the emptied lists stay empty on both
    // sides.
    EXPECT_EQ(TakeRecordingLog(), Strings{"UseToken(Given, true)"});
    for (const std::string& role : c.emptied) EXPECT_TRUE(owner->EntryTexts(role, "Given").empty()) << role;
    EXPECT_EQ(c.boxesLeft(*group), 0u);
    // Already on: only the flag and the owner.
    used(true);
    EXPECT_EQ(TakeRecordingLog(), Strings{"UseToken(Given, true)"});
  }
}

TEST_F(TokenGroups, OwnerRefusalAtTheSecondListLeavesBothSidesAgreeing) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_MATCH);
  owner->tokens = {"Given"};
  FillEveryList(*owner, "Given");
  BoxPtr group(Token(owner.get()));
  auto& match = dynamic_cast<GroupTokenMatchImp&>(*group);
  // Noise vocabularies are the second of the four lists a match token empties, so the refusal hits
  // with one list done and two still to come.
  owner->Refuse("RemoveAllNoiseVocabs");
  // The exception reaches the caller and ends the sequence on the spot. The checks below walk
  // through the state it leaves: regexlibs gone from owner and boxes, noise vocabularies still in
  // both, schemes not reached.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { match.Used(false); }), "Error: refused RemoveAllNoiseVocabs");
  EXPECT_TRUE(owner->EntryTexts("MatchRegexlib", "Given").empty());
  EXPECT_TRUE(match.Normalization()->Regexlibs()->Children().empty());
  EXPECT_EQ(owner->EntryTexts("NoiseVocab", "Given").size(), 1u);
  EXPECT_EQ(LibrariesOf<NodeLibVocabNoiseImp>(match.NoiseVocabularies()), Strings{"small.vcb"});
  EXPECT_EQ(owner->EntryTexts("MatchScheme", "Given").size(), 1u);
  EXPECT_EQ(match.Schemes()->Children().size(), 1u);
  // UseToken would have been the last step and was not reached, so group and owner both still have
  // the token in use and Used(false) can be tried again.
  EXPECT_TRUE(match.Used());
  EXPECT_EQ(owner->tokens, Strings{"Given"});
}

// The owner rebuilds its diagram inside UseToken: the group that asked is
// gone, and nothing of it may be touched afterwards (the sanitizer build
// catches a use).
TEST_F(TokenGroups, RebuildInUseTokenEndsTheGroupSafely) {
  for (DefinitionType kind : {DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION}) {
    SCOPED_TRACE(kind);
    RecordingOwner owner = NewRecordingOwner(kind);
    owner->tokens = {"Given"};
    FillEveryList(*owner, "Given");
    // The owner calls this for the first build and again for the rebuild. The groups go into its
    // own boxes, with no BoxPtr around them, because they must end when the owner replaces its
    // diagram.
    owner->populate = [this](RecordingBase& d) { d.Boxes().push_back(Token(&d)); };
    owner->PopulateNodes();
    owner->RebuildOn("UseToken");
    // This pointer is good only until Used(false) is called; the rebuild inside ends the box, so
    // the checks afterwards fetch the box from the owner again.
    Node* before = owner->Boxes().at(0);
    TakeRecordingLog();
    if (auto* g = dynamic_cast<GroupTokenGenderImp*>(before)) {
      g->Used(false);
    } else if (auto* m = dynamic_cast<GroupTokenMatchImp*>(before)) {
      m->Used(false);
    } else {
      dynamic_cast<GroupTokenStandardizationImp*>(before)->Used(false);
    }
    // One box means the rebuild replaced the old group and did not put a second one beside it.
    ASSERT_EQ(owner->Boxes().size(), 1u);
    std::string why;
    EXPECT_TRUE(owner->Boxes()[0]->Valid(why));  // the rebuilt group: out of use
    owner->ClearRefusals();
  }
}

// ---- the gender token's categories and entities ----

TEST_F(TokenGroups, GenderCategoriesWriteTheOwnerThenTheCache) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_GENDER);
  owner->tokens = {"Given"};
  owner->AddCategorizationRegexlib("Given", "names.rgx", "MALE", LIKELIHOOD_HIGH);
  owner->AddCategorizationRegexlib("Given", "shape.rgx", "FEMALE", LIKELIHOOD_LOW);
  // names.rgx appears twice for MALE with different likelihoods, with a FEMALE entry in between,
  // so renaming and removing have to deal with several matches that are not neighbours.
  owner->AddCategorizationRegexlib("Given", "names.rgx", "MALE", LIKELIHOOD_LOW);
  BoxPtr group(Token(owner.get()));
  auto& gender = dynamic_cast<GroupTokenGenderImp&>(*group);
  TakeRecordingLog();
  const std::vector<CategoryValue> list = {{"MALE_NAME", "MALE"}, {"FEMALE_NAME", "FEMALE"}, {"NICK", "MALE"}};
  // Setting the list replaces it: the owner drops the token's categories, then takes the new ones
  // one by one in list order, and only after that does the group's own copy change.
  gender.TokenCategories(list);
  EXPECT_EQ(TakeRecordingLog(), (Strings{"RemoveAllTokenCategories(Given)", "AddTokenCategory(Given, MALE_NAME=MALE)",
                                "AddTokenCategory(Given, FEMALE_NAME=FEMALE)", "AddTokenCategory(Given, NICK=MALE)"}));
  EXPECT_EQ(owner->EntryTexts("TokenCategory", "Given"),
            (Strings{"MALE_NAME MALE", "FEMALE_NAME FEMALE", "NICK MALE"}));
  EXPECT_EQ(gender.TokenCategories().size(), 3u);

  // The owner refuses: the cache keeps what it had.
  owner->Refuse("AddTokenCategory");
  // The add is refused, so the exception comes before the copy is replaced and the three earlier
  // categories are still reported.
  EXPECT_THROW(gender.TokenCategories({{"X", "Y"}}), ExceptionInvalidInput);
  EXPECT_EQ(gender.TokenCategories().size(), 3u);
  owner->ClearRefusals();
  // The owner's list had already been cleared when the add was refused, so the list is set once
  // more to bring owner and group together before the renames.
  gender.TokenCategories(list);
  TakeRecordingLog();

  // A rename no category uses still rewrites the list, unchanged.
  gender.UpdateRenameEntity("NEUTER", "NONE");
  Strings log = TakeRecordingLog();
  // Guards the range below. Just the first four entries are compared, as the upkeep of the
  // regexlibs may add more after them.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(Strings(log.begin(), log.begin() + 4),
            (Strings{"RemoveAllTokenCategories(Given)", "AddTokenCategory(Given, MALE_NAME=MALE)",
                     "AddTokenCategory(Given, FEMALE_NAME=FEMALE)", "AddTokenCategory(Given, NICK=MALE)"}));

  // The entity is compared with a category's value and not its name: MALE_NAME keeps its name
  // while its value turns into MASC. Two of three categories and two of three regexlib entries
  // change; their order and likelihoods stay.
  gender.UpdateRenameEntity("MALE", "MASC");
  EXPECT_EQ(owner->EntryTexts("TokenCategory", "Given"),
            (Strings{"MALE_NAME MASC", "FEMALE_NAME FEMALE", "NICK MASC"}));
  EXPECT_EQ(owner->EntryTexts("CategorizationRegexlib", "Given"),
            (Strings{"names.rgx MASC 3", "shape.rgx FEMALE 1", "names.rgx MASC 1"}));

  // Every entry for MASC goes, not just the first: three categories and three regexlibs each
  // shrink to the one for FEMALE, in the owner as well as in the group.
  gender.UpdateRemoveEntity("MASC");
  EXPECT_EQ(owner->EntryTexts("TokenCategory", "Given"), Strings{"FEMALE_NAME FEMALE"});
  EXPECT_EQ(gender.TokenCategories().size(), 1u);
  EXPECT_EQ(LibrariesOf<NodeLibRegexCategorizationImp>(gender.Categorization()->Regexlibs()), Strings{"shape.rgx"});
  EXPECT_EQ(owner->EntryTexts("CategorizationRegexlib", "Given"), Strings{"shape.rgx FEMALE 1"});

  // Out of use: entity upkeep leaves everything.
  gender.Used(false);
  TakeRecordingLog();
  gender.UpdateRemoveEntity("FEMALE");
  gender.UpdateRenameEntity("FEMALE", "F");
  EXPECT_TRUE(TakeRecordingLog().empty());
}

TEST_F(TokenGroups, GenderEntitiesAndCategoriesAskTheOwner) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_GENDER);
  owner->AddEntity("MALE", "m", false);
  // Marks the call as answered without filling the list; the test looks only at whether the
  // question is passed on.
  owner->AnswerWith("GetCategories", [](RecordingBase&, tvpptest::SlotCall& c) { c.answered = true; });
  // Given is not among the owner's tokens here, so both questions must reach the owner for a token
  // out of use too.
  BoxPtr group(Token(owner.get()));
  auto& gender = dynamic_cast<GroupTokenGenderImp&>(*group);
  TakeRecordingLog();
  std::vector<AbbrevDesc> entities, categories;
  gender.Entities(entities);
  gender.Categories(categories);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].abbreviation, "MALE");
  EXPECT_EQ(TakeRecordingLog(), (Strings{"GetEntities(_)", "GetCategories(_, 0)"}));
}

// ---- between gender tokens ----

class GenderTokens3 : public TokenGroups {
 protected:
  // The order matters. B's entries are added before PopulateNodes, because the groups read the
  // owner while they are built. The hand-over is installed only after that, when the three groups
  // exist, and the log is emptied last so that tests see just their own edits.
  void SetUp() override {
    TokenGroups::SetUp();
    owner_ = NewRecordingOwner(DEFINITION_GENDER);
    owner_->tokens = {"A", "B", "C"};
    owner_->AddCategorizationRegexlib("B", "names.rgx", "MALE", LIKELIHOOD_HIGH);
    owner_->AddTokenCategory("B", CategoryValue{"MALE_NAME", "MALE"});
    // One group per token in list order, which is why At(0) is A, At(1) is B and At(2) is C.
    owner_->populate = [this](RecordingBase& d) {
      for (const std::string& token : d.tokens) d.Boxes().push_back(Token(&d, token));
    };
    owner_->PopulateNodes();
    // The gender kind's hand-over: every other token takes the edited one's settings.
    owner_->otherTokens = [](RecordingBase& d, const std::string& token) {
      // Two passes are needed because the edited group can stand anywhere among the boxes: the
      // first finds it, the second copies from it. If no group carries the token, the pointer
      // stays null and nothing is copied.
      GroupTokenGenderImp* edited = nullptr;
      for (Node* box : d.Boxes())
        if (auto* g = dynamic_cast<GroupTokenGenderImp*>(box); g && g->Token() == token) edited = g;
      for (Node* box : d.Boxes())
        if (auto* g = dynamic_cast<GroupTokenGenderImp*>(box); g && edited && g != edited) {
          // The copy goes from group to group; the edited group itself is left out so that it is
          // not overwritten from itself.
          g->CopySettingsFrom(*edited);
        }
    };
    TakeRecordingLog();
  }
  // Throws for an index beyond the boxes or a box of another class, so a broken setup fails the
  // test instead of reading a wrong object.
  GroupTokenGenderImp& At(size_t i) { return dynamic_cast<GroupTokenGenderImp&>(*owner_->Boxes().at(i)); }
  // What a token's groups show of the shared settings.
  std::string Shared(size_t i) {
    // Joins the settings that gender tokens have in common into one string, so two tokens can be
    // compared at once. Token categories and categorization regexlibs are left out on purpose, as
    // they may differ from token to token.
    GroupCategorizationImp* c = At(i).Categorization();
    std::string text;
    for (const std::string& s : LibrariesOf<NodeLibChopImp>(At(i).Chop())) text += "chop:" + s + " ";
    for (const std::string& s : LibrariesOf<NodeLibRegexNormalizationImp>(c->Normalization()->Regexlibs()))
      text += "norm:" + s + " ";
    for (const std::string& s : LibrariesOf<NodeLibVocabImp>(c->Vocabularies())) text += "vocab:" + s + " ";
    // The fuzzy flag is written as 1 or 0, so a threshold of 70 with the flag on reads fuzzy:1/70.
    return text + "fuzzy:" + std::to_string(c->Vocabularies()->Fuzzy()) + "/" +
           std::to_string(c->Vocabularies()->FuzzyThreshold());
  }

  // Being a member of the derived class, the owner goes before the base fixture's members, so its
  // boxes end while the session still exists.
  RecordingOwner owner_;
};

TEST_F(GenderTokens3, AnEditOfOneTokenReachesTheOthersWithoutWrites) {
  GroupCategorizationImp* a = At(0).Categorization();
  // Token A has no vocabulary, yet there is a box at index 0 to fill in; setting it turns that box
  // into the token's first vocabulary.
  dynamic_cast<NodeLibVocabImp&>(*a->Vocabularies()->Children().at(0)).Set("small.vcb", false);
  a->Vocabularies()->FuzzyThreshold(70);
  a->Vocabularies()->Fuzzy(true);
  // The new box names no library until the next statement gives it one, and each of these edits is
  // handed over to B and C.
  a->Normalization()->Regexlibs()->AddNode(nullptr);
  dynamic_cast<NodeLibRegexNormalizationImp&>(*a->Normalization()->Regexlibs()->Children().at(0))
      .Library("shape.rgx");
  // A logged call for a token starts its arguments with the name, so "(B" or "(C" would reveal one
  // made for another token. The others must get their settings from A's boxes without the owner
  // being asked or written to for them.
  for (const std::string& line : TakeRecordingLog())
    for (const char* other : {"(B", "(C"}) EXPECT_EQ(line.find(other), std::string::npos) << line;
  EXPECT_EQ(Shared(0), "norm:shape.rgx vocab:small.vcb fuzzy:1/70");
  EXPECT_EQ(Shared(1), Shared(0));
  EXPECT_EQ(Shared(2), Shared(0));
  // Categories and categorization regexlibs are the token's own.
  EXPECT_EQ(At(1).TokenCategories().size(), 1u);
  EXPECT_EQ(LibrariesOf<NodeLibRegexCategorizationImp>(At(1).Categorization()->Regexlibs()), Strings{"names.rgx"});
  // The hand-over runs from A to the others only, so B's names.rgx must not turn up in A.
  EXPECT_TRUE(At(0).Categorization()->Regexlibs()->Children().empty());
}

TEST_F(GenderTokens3, SetTokenRenamesEveryBoxBelowAndLaterWritesFollow) {
  GroupTokenGenderImp& a = At(0);
  a.SetToken("Z");
  Strings tokens;
  TokensBelow(a, tokens);
  // Boxes either carry the new name or have none; one still saying A would go on writing under the
  // old token.
  for (const std::string& token : tokens) EXPECT_TRUE(token == "Z" || token.empty()) << token;
  EXPECT_EQ(a.Token(), "Z");
  EXPECT_EQ(a.Categorization()->Vocabularies()->TokenName(), "Z");
  // With the hand-over off, the edit below concerns the renamed group alone and the owner's
  // entries come from that one write.
  owner_->otherTokens = nullptr;
  TakeRecordingLog();
  dynamic_cast<NodeLibVocabImp&>(*a.Categorization()->Vocabularies()->Children().at(0)).Set("turkish.vcb", false);
  // The vocabulary box uses the token name it holds at the time of the write: the entry is stored
  // under Z and nothing is left under A.
  EXPECT_EQ(owner_->EntryTexts("Vocab", "Z"), Strings{"turkish.vcb false"});
  EXPECT_TRUE(owner_->EntryTexts("Vocab", "A").empty());
}

// ---- the rest ----

TEST_F(TokenGroups, AllLibrariesInChildOrder) {
  // One name in two lists: the earlier child's type wins.
  struct Case {
    DefinitionType kind;
    std::function<void(RecordingBase&)> fill;
    LibraryType expected;
  };
  const std::vector<Case> cases = {
      {DEFINITION_MATCH,
       [](RecordingBase& o) {
         // The phonetics library is added before the match regexlib of the same name, so the
         // expected type can only come from the order of the children, where normalization is
         // first.
         o.AddPhoneticsLib("Given", "x.lib", 0, 0);
         o.AddMatchRegexlib("Given", "x.lib", 0, 0);
         o.AddNoiseVocab("Given", "n.vcb", 0, 0);
         o.AddMatchScheme("Given", "m.sch", true, true, 0, 0);
       },
       LIBRARY_REGEXLIB},
      {DEFINITION_STANDARDIZATION,
       [](RecordingBase& o) {
         o.AddScheme("Given", "x.lib", false, false, CASE_NONE);
         o.AddNormalizationRegexlib("Given", "x.lib");
       },
       LIBRARY_REGEXLIB},
      {DEFINITION_GENDER,
       [](RecordingBase& o) {
         // Both lists sit inside the categorization group, so this row depends on that group's
         // inner order: normalization regexlibs before vocabularies.
         o.AddVocab("Given", "x.lib", false);
         o.AddNormalizationRegexlib("Given", "x.lib");
       },
       LIBRARY_REGEXLIB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RecordingOwner owner = NewRecordingOwner(c.kind);
    owner->tokens = {"Given"};
    c.fill(*owner);
    BoxPtr group(Token(owner.get()));
    LibraryFiles files;
    if (auto* g = dynamic_cast<GroupTokenGenderImp*>(group.get())) g->AllLibraries(files);
    if (auto* m = dynamic_cast<GroupTokenMatchImp*>(group.get())) m->AllLibraries(files);
    if (auto* s = dynamic_cast<GroupTokenStandardizationImp*>(group.get())) s->AllLibraries(files);
    // Checked before the subscript below, which would insert a missing name and so hide that it
    // was not reported.
    ASSERT_EQ(files.count("x.lib"), 1u);
    EXPECT_EQ(files["x.lib"], c.expected);
    if (c.kind == DEFINITION_MATCH) {
      // Four entries were filled in and two of them share x.lib, which leaves x.lib, n.vcb and
      // m.sch.
      EXPECT_EQ(files.size(), 3u);
    }
  }
}

TEST_F(TokenGroups, RunLimitsRefusalsAndTheEmbeddedCaseName) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_MATCH);
  owner->tokens = {"Given"};
  BoxPtr group(Token(owner.get()));
  auto& match = dynamic_cast<GroupTokenMatchImp&>(*group);
  owner->AnswerWith("Run", [](RecordingBase&, tvpptest::SlotCall& c) { c.Return(static_cast<Output*>(nullptr)); });
  TakeRecordingLog();
  // The caller owns what Run returns. The owner answers null here, and deleting a null pointer
  // does nothing.
  delete match.Run(std::string("Bob"), 85);
  // Unlike the stages, a token group also passes on the number given with the text, and its token
  // name comes last.
  EXPECT_EQ(TakeRecordingLog(), Strings{"Run(Bob, 70, 0, 85, Given)"});
  // A match group has four children, so a limit from 0 to 4 is already reached: one more is
  // refused, one less is allowed. The log shows the group asking the owner with its current count.
  owner->Limit(NODE_TYPE_NONE, 0, 4);
  EXPECT_FALSE(match.AllowMore());
  EXPECT_TRUE(match.AllowLess());
  EXPECT_EQ(TakeRecordingLog(), (Strings{"AllowMore(74, 4)", "AllowLess(74, 4)"}));
  // When the owner allows no more, adding throws instead of returning without effect.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { match.AddNode(nullptr); }), "Error: Cannot add node");

  RecordingOwner standardization = NewRecordingOwner(DEFINITION_STANDARDIZATION);
  standardization->tokens = {"Given"};
  BoxPtr st(Token(standardization.get()));
  auto& token = dynamic_cast<GroupTokenStandardizationImp&>(*st);
  TakeRecordingLog();
  token.SetEmbeddedCaseDefinition("Proper");
  EXPECT_EQ(token.CaseNode()->DefinitionName(), "Proper");
  // Setting the name this way changes the case node only. In contrast to switching the token off,
  // which also writes SetEmbeddedCaseDefinition to the owner, nothing is logged here.
  EXPECT_TRUE(TakeRecordingLog().empty());
}

}  // namespace
