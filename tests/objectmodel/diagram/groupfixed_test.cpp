// The fixed groups (categorization, normalization, match normalization)
// against the recording kind as owner: the children each owner kind gets and
// where they stand, a stored layout, the refusals, the categories and the
// copies between gender tokens, Run, the libraries named, and building when
// the pool runs dry.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementNodeDefaultCategories.h"
#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/ZxbMemPool.h"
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

// A result of a class no group promises; counts its deletions.
struct Foreign : Output {
  // The count lives in a function-local static, so it runs on across tests and cases. A test has
  // to compare it with a value read just beforehand, never with an absolute number.
  static int& Deleted() {
    static int deleted = 0;
    return deleted;
  }
  ~Foreign() override { ++Deleted(); }
};

// The members that build groups are public because the case tables call them through a FixedGroups
// reference. A test body belongs to a class derived from this one, and C++ does not let it reach
// protected members through a plain base reference.
class FixedGroups : public ::testing::Test {
 protected:
  // The libraries go into the knowledge base before the session is pointed at its root. The log is
  // shared between tests, so it is emptied last and each test starts from no entries. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    tvpptest::AddBoxLibraries(kb_);
    ASSERT_EQ(zx_zem_path_set(session_, kb_.root().c_str()), 0);
    RecordingLog().clear();
  }
  // Zero switches the forced pool failure off. Doing it here covers a test that leaves early with
  // a countdown still armed, which would otherwise hit the next test's allocations.
  void TearDown() override { ZxbMemPool::failNthGetBytes(0); }

 public:
  // Builds the group at 10,20 with no previous nodes and no parent; the cast gives the null
  // argument its pointer type. The caller owns the result and hands it to a BoxPtr. The result is
  // null when the pool refuses the very first block, as the sweep at the end checks.
  GroupCategorizationImp* Categorization(DefinitionImp* owner, const std::string& token = "Given") {
    return GroupCategorizationImp::PoolNew(static_cast<zx_session_info_*>(session_), token, 10u, 20u,
                                           std::vector<Node*>{}, owner, static_cast<GroupImp*>(nullptr));
  }
  // Starts from the same place and token as Categorization, so the dumps of a nested and a
  // standalone normalization group can be compared line by line.
  GroupNormalizationImp* Normalization(DefinitionImp* owner) {
    return GroupNormalizationImp::PoolNew(static_cast<zx_session_info_*>(session_), std::string("Given"), 10u, 20u,
                                          std::vector<Node*>{}, owner, static_cast<GroupImp*>(nullptr));
  }
  // The tests pass this one an owner of the match kind, whose regexlibs carry two extra numbers
  // and whose Run takes one more argument than the plain normalization group's.
  GroupNormalizationMatchImp* NormalizationMatch(DefinitionImp* owner) {
    return GroupNormalizationMatchImp::PoolNew(static_cast<zx_session_info_*>(session_), std::string("Given"), 10u,
                                               20u, std::vector<Node*>{}, owner, static_cast<GroupImp*>(nullptr));
  }

 protected:
  // Members are destroyed in reverse order of declaration, so balance_ goes last, after the
  // session, the knowledge base and the appearance have released what they hold. Keep it first
  // when adding members.
  tvpptest::PoolBalance balance_;
  tvpptest::SeededAppearance appearance_;
  tvpptest::Kb kb_;
  // Declared after kb_ so that the session closes while the directory its path was set to still
  // belongs to a living object.
  tvpptest::EngineSession session_;
};

// ---- building ----

TEST_F(FixedGroups, CategorizationChildrenByOwnerKind) {
  struct Case {
    DefinitionType kind;
    std::vector<int> types;
  };
  // This list serves twice: as the expected children of four owner kinds, and as the types whose
  // spacing is set for each kind. The gender kind expects its first three entries only.
  const std::vector<int> full = {GROUP_NORMALIZATION, GROUP_LIB_VOCAB, GROUP_LIB_REGEX_CATEGORIZATION,
                                 NODE_NUMBER_CHECK, NODE_DEFAULT_CATEGORIES};
  const std::vector<Case> cases = {
      {DEFINITION_GENDER, {GROUP_NORMALIZATION, GROUP_LIB_VOCAB, GROUP_LIB_REGEX_CATEGORIZATION}},
      {DEFINITION_PARSE, full},
      {DEFINITION_IDENTIFICATION, full},
      {DEFINITION_EXTRACTION, full},
      {DEFINITION_GUESS_LOCALE, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The owner's column differs from the shared one in every value used.
    const unsigned k = static_cast<unsigned>(c.kind);
    for (int t : full) {
      Node::DefaultTopSpacing(static_cast<NodeType>(t), 40 + k, c.kind);
      Node::DefaultBottomSpacing(static_cast<NodeType>(t), 50 + 2 * k, c.kind);
    }
    Group::DefaultTopPadding(GROUP_CATEGORIZATION, 60 + k, c.kind);
    Node::DefaultTitle(GROUP_CATEGORIZATION, "own title", c.kind);
    // The owner is declared before the group, so the group is destroyed first, while the owner it
    // points to still exists.
    RecordingOwner owner = NewRecordingOwner(c.kind);
    BoxPtr group(Categorization(owner.get()));
    EXPECT_EQ(ChildTypesOf(*group), c.types);
    EXPECT_EQ(group->Title(), "own title");
    const std::vector<Node*>& children = group->Children();
    // The first child stands at the group's own y plus the top padding; its own top spacing is not
    // added. With k at 2 that is 20 + 62 = 82.
    EXPECT_EQ(children[0]->YCoord(), 20 + 60 + k);
    EXPECT_TRUE(children[0]->PreviousNodes().empty());
    for (size_t i = 1; i < children.size(); ++i) {
      // Children form a chain: each one's previous nodes hold exactly the child before it, and the
      // first has none.
      EXPECT_EQ(children[i]->PreviousNodes(), std::vector<Node*>{children[i - 1]});
      // The gap between two neighbours is the upper one's bottom spacing plus the lower one's top
      // spacing. With k at 2 that is 54 + 42 = 96 below the upper child's lower edge.
      EXPECT_EQ(children[i]->YCoord(), children[i - 1]->YCoord() + children[i - 1]->Height() + 50 + 2 * k + 40 + k);
    }
    // The first three children work on the token and carry its name. The number check and the
    // default categories belong to the whole definition, so their token name is empty.
    for (size_t i = 0; i < children.size(); ++i)
      EXPECT_EQ(dynamic_cast<NodeImp*>(children[i])->TokenName(), i < 3 ? "Given" : "") << i;
  }
}

// A token without vocabularies shows one box to fill in; one without
// categorization regexlibs none; the default categories are the owner's.
TEST_F(FixedGroups, CategorizationDiagram) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_PARSE);
  owner->AddNormalizationRegexlib("Given", "names.rgx");
  owner->AddDefaultCategory();
  owner->AddDefaultCategory();
  // Filling the owner is logged too, so the log is drained here; what is compared next comes from
  // building the group alone.
  TakeRecordingLog();
  BoxPtr group(Categorization(owner.get()));
  // The token is checked first, then the lists are read in child order. The vocabulary group asks
  // for its fuzzy setting right after its count, and a count of zero for the categorization
  // regexlibs leads to no further reads for that list.
  EXPECT_EQ(TakeRecordingLog(), (Strings{"UsesToken(Given)", "GetCount(24, Given)", "GetNormalizationRegexlib(Given, 0)",
                                "GetCount(33, Given)", "GetFuzzy(Given, 0, _)", "GetCount(20, Given)",
                                "GetCount(0, Given)", "GetDefaultCategory(0)", "GetDefaultCategory(1)"}));
  // The numbers in prev[] are the dump's own line numbers. Children are centred: the group's
  // middle is 10 + 176 / 2 = 98, and so is child 2's, 18 + 160 / 2. The unset vocabulary box makes
  // its group and the outer group invalid but leaves its siblings valid.
  EXPECT_EQ(DiagramDump({group.get()}),
            "1 Categorization Group #0 'Given' @10,20 176x391 prev[] At least one node is invalid\n"
            "2 Normalization Group #0 'Given' @18,26 160x146 prev[] valid\n"
            "3 Normalization Uppercase #0 'Given' @26,34 144x64 prev[] valid\n"
            "4 Normalization Rgx Group #0 'Given' @28,108 139x56 prev[3] valid\n"
            "5 Normalization Rgx #0 'Given' @35,113 124x44 prev[] valid\n"
            "6 Vocab Group #0 'Given' @24,178 148x65 prev[2] At least one node is invalid\n"
            "7 Vocab #-1 'Given' @31,183 133x53 prev[] No vocab library selected.\n"
            "8 Categorization Rgx Group #0 'Given' @23,251 150x70 prev[6] valid\n"
            "9 Number Check #0 '' @30,325 136x56 prev[8] valid\n"
            "10 Default Categories #0 '' @48,385 100x20 prev[9] valid\n");
}

// Stored places and sizes win, and the group is neither sized nor centred.
TEST_F(FixedGroups, StoredLayoutKeepsPlacesAndSizes) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_PARSE);
  owner->AddVocab("Given", "small.vcb", false);
  owner->AddCategorizationRegexlib("Given", "names.rgx", "NOUN", LIKELIHOOD_HIGH);
  owner->AddDefaultCategory();
  BoxPtr authored(Categorization(owner.get()));
  // Each change hits a different level: the group's own width, one child's y, another child's x
  // and the height of a box inside a nested group. Automatic sizing or centring during the rebuild
  // would replace at least one of them.
  authored->Width(900);
  authored->Children()[1]->YCoord(700, false);
  authored->Children()[4]->XCoord(3, true);
  dynamic_cast<GroupImp*>(authored->Children()[2])->Children()[0]->Height(44);
  zx_xml_file* block = nullptr;
  ASSERT_EQ(zx_aaaaxe(session_, "Layouts", "1.0", &block), 0);
  authored->WriteLayout(block);
  // The owner merely points at the block, which stays the test's to release. The second group is
  // built while the pointer and the flag are set, and so reads the stored layout.
  owner->layoutBlock = block;
  owner->SetLayoutFromFile(true);
  BoxPtr rebuilt(Categorization(owner.get()));
  EXPECT_EQ(DiagramDump({rebuilt.get()}), DiagramDump({authored.get()}));
  // The owner outlives the block, so its pointer is cleared before the block is released.
  owner->layoutBlock = nullptr;
  zx_aaaaxj(session_, block);
}

// ---- what no fixed group allows ----

TEST_F(FixedGroups, AddRemoveAndMoveAreRefusedAndChangeNothing) {
  // Each case builds its group through a function that takes the fixture as an argument, so one
  // loop can put the three classes through the same refusals. The source string is what the
  // exception must name as its origin.
  struct Case {
    const char* source;
    DefinitionType kind;
    std::function<GroupImp*(FixedGroups&, DefinitionImp*)> make;
  };
  const std::vector<Case> cases = {
      {"ImplementGroupCategorization", DEFINITION_PARSE,
       [](FixedGroups& f, DefinitionImp* o) -> GroupImp* { return f.Categorization(o); }},
      {"ImplementGroupNormalization", DEFINITION_PARSE,
       [](FixedGroups& f, DefinitionImp* o) -> GroupImp* { return f.Normalization(o); }},
      {"ImplementGroupNormalizationMatch", DEFINITION_MATCH,
       [](FixedGroups& f, DefinitionImp* o) -> GroupImp* { return f.NormalizationMatch(o); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    RecordingOwner owner = NewRecordingOwner(c.kind);
    BoxPtr group(c.make(*this, owner.get()));
    // The group is held by its implementation base, while AllowMore, AddNode and MoveNode are
    // called on the Group interface, so the pointer is cast across to it.
    auto* fixed = dynamic_cast<Group*>(group.get());
    EXPECT_EQ(fixed->ChildType(), NODE_TYPE_NONE);
    EXPECT_FALSE(fixed->AllowMore());
    EXPECT_FALSE(fixed->AllowLess());
    const std::string before = DiagramDump({group.get()});
    Node* first = group->Children()[0];
    Node* second = group->Children()[1];
    // Building the group and dumping it may leave entries. Draining them here means that whatever
    // is found after the loop was caused by the refused calls.
    TakeRecordingLog();
    // Apart from the one null, the arguments are real children, so the refusal cannot be put down
    // to a bad node. Removal is tried through both the interface and the implementation base. The
    // move would put the second child in front of the first, which the dump would show had it been
    // carried out.
    const std::vector<std::pair<const char*, std::function<void()>>> refusals = {
        {"Cannot add node", [&] { fixed->AddNode(nullptr); }},
        {"Cannot add node", [&] { fixed->AddNode(first); }},
        {"Cannot remove node", [&] { fixed->RemoveNode(second); }},
        {"Cannot remove node", [&] { group->RemoveNode(first); }},
        {"Cannot move node", [&] { fixed->MoveNode(second, first); }},
    };
    for (const auto& [text, call] : refusals) {
      try {
        call();
        // Reached only when the call returned normally. An exception of another type is not caught
        // here and fails the test by itself.
        ADD_FAILURE() << "taken: " << text;
      } catch (const ExceptionConstraintViolatedImp& e) {
        EXPECT_EQ(e.what(), std::string("Error: ") + text);
        EXPECT_EQ(e.Source(), c.source);
      }
    }
    // The owner is not even asked. This differs from the library groups, which put the question to
    // the owner before they refuse.
    EXPECT_EQ(TakeRecordingLog(), Strings{});
    EXPECT_EQ(DiagramDump({group.get()}), before);
  }
}

// ---- categories, copies, clearing ----

TEST_F(FixedGroups, UpdateCategoriesDropsWhatLeftTheSetExceptInGender) {
  for (DefinitionType kind : {DEFINITION_PARSE, DEFINITION_GENDER}) {
    SCOPED_TRACE(kind);
    RecordingOwner owner = NewRecordingOwner(kind);
    owner->AddCategorizationRegexlib("Given", "names.rgx", "NOUN", LIKELIHOOD_HIGH);
    owner->AddCategorizationRegexlib("Given", "shape.rgx", "VERB", LIKELIHOOD_LOW);
    // Shares its library with the VERB entry, so the test shows that an entry is dropped for its
    // category and not for its library name.
    owner->AddCategorizationRegexlib("Given", "shape.rgx", "ADJ", LIKELIHOOD_LOW);
    // The entry to keep sits between the two to drop, so the removals have to cope with positions
    // that shift.
    owner->Entries("DefaultCategory") = {{std::string("A"), LIKELIHOOD_HIGH},
                                         {std::string("VERB"), LIKELIHOOD_LOW},
                                         {std::string("B"), LIKELIHOOD_LOW}};
    BoxPtr group(Categorization(owner.get()));
    auto* categorization = dynamic_cast<GroupCategorizationImp*>(group.get());
    const std::string before = DiagramDump({group.get()});
    TakeRecordingLog();
    categorization->UpdateCategories({"NOUN", "VERB"});
    // In a gender definition the call does nothing at all: no write reaches the owner and the
    // boxes stay as they were.
    if (kind == DEFINITION_GENDER) {
      EXPECT_TRUE(TakeRecordingLog().empty());
      EXPECT_EQ(DiagramDump({group.get()}), before);
      continue;
    }
    // The regexlibs are cleared and the survivors added again, while the default categories are
    // removed one by one. Once A is removed at 0, VERB moves to 0 and B from 2 to 1, so the second
    // removal names 1.
    EXPECT_EQ(TakeRecordingLog(), (Strings{"Touch()", "RemoveAllCategorizationRegexlibs(Given)",
                                  "AddCategorizationRegexlib(Given, names.rgx, NOUN, 3)",
                                  "AddCategorizationRegexlib(Given, shape.rgx, VERB, 1)", "RemoveDefaultCategory(0)",
                                  "RemoveDefaultCategory(1)"}));
    EXPECT_EQ(owner->EntryTexts("CategorizationRegexlib", "Given"), (Strings{"names.rgx NOUN 3", "shape.rgx VERB 1"}));
    EXPECT_EQ(owner->EntryTexts("DefaultCategory"), Strings{"VERB 1"});
    // The boxes must shrink along with the owner's lists: two regexlib boxes and one default
    // category remain.
    EXPECT_EQ(categorization->Regexlibs()->Children().size(), 2u);
    EXPECT_EQ(categorization->DefaultCategories()->DefaultCategories().size(), 1u);
  }
}

// One gender token takes another's normalization, vocabularies and fuzzy
// setting: the children at the same positions only, nothing written.
TEST_F(FixedGroups, CopiesBetweenTokensUseTheSamePositionsAndWriteNothing) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_GENDER);
  owner->AddNormalizationRegexlib("Given", "names.rgx");
  owner->AddNormalizationRegexlib("Given", "shape.rgx");
  owner->AddVocab("Given", "small.vcb", false);
  owner->AddVocab("Given", "turkish.vcb", true);
  owner->SetFuzzy("Given", 0, true, 70);
  owner->AddCategorizationRegexlib("Given", "names.rgx", "MALE", LIKELIHOOD_HIGH);
  // The target token starts with one regexlib against the source's two, so the copy has to replace
  // what is there and also add a box.
  owner->AddNormalizationRegexlib("Family", "shape.rgx");
  BoxPtr sourceBox(Categorization(owner.get(), "Given"));
  BoxPtr targetBox(Categorization(owner.get(), "Family"));
  auto& source = dynamic_cast<GroupCategorizationImp&>(*sourceBox);
  auto& target = dynamic_cast<GroupCategorizationImp&>(*targetBox);
  TakeRecordingLog();
  // The copies change the target group's boxes alone. Afterwards the boxes and the owner's lists
  // for Family differ, as the last checks show.
  target.CopyNormalizationFrom(source);
  target.CopyVocabsFrom(source);
  target.CopyFuzzyFrom(source);
  for (const std::string& line : TakeRecordingLog())
    for (const char* write : {"Set", "Add", "Remove", "UpdateOtherTokens"})
      EXPECT_NE(line.rfind(write, 0), 0u) << line;
  EXPECT_EQ(LibrariesOf<NodeLibRegexNormalizationImp>(target.Normalization()->Regexlibs()),
            (Strings{"names.rgx", "shape.rgx"}));
  EXPECT_EQ(LibrariesOf<NodeLibVocabImp>(target.Vocabularies()), (Strings{"small.vcb", "turkish.vcb"}));
  EXPECT_TRUE(target.Vocabularies()->Fuzzy());
  EXPECT_EQ(target.Vocabularies()->FuzzyThreshold(), 70u);
  // The source has a categorization regexlib, but none of the three copies takes it over, so the
  // target's list stays empty.
  EXPECT_TRUE(target.Regexlibs()->Children().empty());
  EXPECT_EQ(owner->EntryTexts("NormalizationRegexlib", "Family"), Strings{"shape.rgx"});
  EXPECT_TRUE(owner->EntryTexts("Vocab", "Family").empty());
}

TEST_F(FixedGroups, ClearCategorizationRegexlibsWritesEachRemoval) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_PARSE);
  owner->AddCategorizationRegexlib("Given", "names.rgx", "NOUN", LIKELIHOOD_HIGH);
  owner->AddCategorizationRegexlib("Given", "shape.rgx", "VERB", LIKELIHOOD_LOW);
  BoxPtr group(Categorization(owner.get()));
  auto* categorization = dynamic_cast<GroupCategorizationImp*>(group.get());
  TakeRecordingLog();
  categorization->ClearCategorizationRegexlibs();
  // The boxes go one at a time from the front, and each removal asks the owner with the current
  // count, then rewrites the list. With two boxes the first round writes shape.rgx back; the
  // second asks with 1 and leaves nothing to add.
  EXPECT_EQ(TakeRecordingLog(), (Strings{"AllowLess(20, 2)", "Touch()", "RemoveAllCategorizationRegexlibs(Given)",
                                "AddCategorizationRegexlib(Given, shape.rgx, VERB, 1)", "AllowLess(20, 1)", "Touch()",
                                "RemoveAllCategorizationRegexlibs(Given)"}));
  EXPECT_TRUE(categorization->Regexlibs()->Children().empty());
  EXPECT_TRUE(owner->EntryTexts("CategorizationRegexlib", "Given").empty());
  // On an empty group the call returns without asking or writing anything.
  categorization->ClearCategorizationRegexlibs();
  EXPECT_TRUE(TakeRecordingLog().empty());
}

// ---- the normalization stages ----

TEST_F(FixedGroups, NormalizationGroupsChildrenAndAppearance) {
  Node::DefaultTitle(GROUP_NORMALIZATION, "parse's", DEFINITION_PARSE);
  // Set so that the title check further down can tell the two columns apart: the match group must
  // not show this title, although its owner is of that kind.
  Node::DefaultTitle(GROUP_NORMALIZATION_MATCH, "match's", DEFINITION_MATCH);
  RecordingOwner parse = NewRecordingOwner(DEFINITION_PARSE);
  RecordingOwner match = NewRecordingOwner(DEFINITION_MATCH);
  parse->AddNormalizationRegexlib("Given", "names.rgx");
  match->AddMatchRegexlib("Given", "names.rgx", 10, 90);
  match->AddMatchRegexlib("Given", "shape.rgx", 10, 90);
  BoxPtr normalization(Normalization(parse.get()));
  BoxPtr matching(NormalizationMatch(match.get()));
  EXPECT_EQ(ChildTypesOf(*normalization), (std::vector<int>{NODE_NORMALIZATION_UPPERCASE, GROUP_LIB_REGEX_NORMALIZATION}));
  EXPECT_EQ(ChildTypesOf(*matching), (std::vector<int>{NODE_NORMALIZATION_UPPERCASE, GROUP_LIB_REGEX_MATCH}));
  EXPECT_EQ(normalization->Title(), "parse's");
  EXPECT_EQ(matching->Title(), "T48");  // the shared column
  // Numbering runs on through both groups, so the second starts at 5 and its prev[] numbers
  // follow. Vertically, the first group's uppercase box ends at 28 + 64 = 92 and the next child
  // starts 10 lower, at 102; in the match group the gap is 9, from 89 to 98.
  EXPECT_EQ(DiagramDump({normalization.get(), matching.get()}),
            "1 Normalization Group #0 'Given' @10,20 160x146 prev[] valid\n"
            "2 Normalization Uppercase #0 'Given' @18,28 144x64 prev[] valid\n"
            "3 Normalization Rgx Group #0 'Given' @20,102 139x56 prev[2] valid\n"
            "4 Normalization Rgx #0 'Given' @27,107 124x44 prev[] valid\n"
            "5 Match Normalization Group #0 'Given' @10,20 159x192 prev[] valid\n"
            "6 Normalization Uppercase #0 'Given' @17,25 144x64 prev[] valid\n"
            "7 Match Rgx Group #0 'Given' @19,98 139x108 prev[6] valid\n"
            "8 Match Rgx #0 'Given' @27,106 123x43 prev[] valid\n"
            "9 Match Rgx #1 'Given' @27,157 123x43 prev[8] valid\n");
}

// A gender definition gives an edited token's normalization regexlibs to its
// other tokens; the upper-casing switch is the token's own.
TEST_F(FixedGroups, NormalizationRegexlibEditsReachTheGendersOtherTokens) {
  for (DefinitionType kind : {DEFINITION_GENDER, DEFINITION_PARSE}) {
    SCOPED_TRACE(kind);
    RecordingOwner owner = NewRecordingOwner(kind);
    owner->tokens = {"Given"};
    BoxPtr group(Normalization(owner.get()));
    auto* normalization = dynamic_cast<GroupNormalizationImp*>(group.get());
    TakeRecordingLog();
    // A null argument appends a blank box. The log below holds a single RemoveAll, so adding the
    // box and naming its library write the list once between them.
    Node* box = normalization->Regexlibs()->AddNode(nullptr);
    dynamic_cast<NodeLibRegexNormalization*>(box)->Library("names.rgx");
    Strings expected = {"AllowMore(24, 0)", "Touch()", "RemoveAllNormalizationRegexlibs(Given)",
                        "AddNormalizationRegexlib(Given, names.rgx)"};
    // The notice to the other tokens comes last, after the owner's list holds the new entry, so
    // they can take over the finished list.
    if (kind == DEFINITION_GENDER) expected.push_back("UpdateOtherTokens(Given)");
    EXPECT_EQ(TakeRecordingLog(), expected);
    // The same single line is expected for both kinds: even a gender definition does not pass this
    // switch on to its other tokens.
    normalization->Uppercase()->AutomaticUppercasing(false);
    EXPECT_EQ(TakeRecordingLog(), Strings{"SetAutomaticUppercasing(Given, false)"});
  }
}

// ---- running ----

TEST_F(FixedGroups, RunKeepsThePromisedResultOrGivesNull) {
  // Each case pairs a group with a maker for a result of the class its Run promises, a call
  // through the public interface and the line the owner should log.
  struct Case {
    DefinitionType kind;
    std::function<GroupImp*(FixedGroups&, DefinitionImp*)> make;
    std::function<Output*()> promised;
    std::function<Output*(GroupImp*)> run;
    const char* logged;
  };
  // The text and map forms of Run are covered, and the match group's extra number, 7 or 85, must
  // arrive in the owner's log unchanged.
  const std::vector<Case> cases = {
      {DEFINITION_PARSE, [](FixedGroups& f, DefinitionImp* o) -> GroupImp* { return f.Categorization(o); },
       [] { return new OutputNodeLibVocabImp(true); },
       [](GroupImp* g) -> Output* { return dynamic_cast<GroupCategorization*>(g)->Run(std::string("abc")); },
       "Run(abc, 45, 0, Given)"},
      {DEFINITION_PARSE, [](FixedGroups& f, DefinitionImp* o) -> GroupImp* { return f.Normalization(o); },
       [] { return new OutputNodeMultiWordTransformImp(1); },
       [](GroupImp* g) -> Output* { return dynamic_cast<GroupNormalization*>(g)->Run(std::string("abc")); },
       "Run(abc, 47, 0, Given)"},
      {DEFINITION_PARSE, [](FixedGroups& f, DefinitionImp* o) -> GroupImp* { return f.Normalization(o); },
       [] { return new OutputNodeMultiWordTransformImp(1); },
       [](GroupImp* g) -> Output* {
         return dynamic_cast<GroupNormalization*>(g)->Run(std::map<std::string, std::string>{{"Given", "abc"}});
       },
       "Run([Given=abc], 47, 0, Given)"},
      {DEFINITION_MATCH, [](FixedGroups& f, DefinitionImp* o) -> GroupImp* { return f.NormalizationMatch(o); },
       [] { return new OutputNodeMultiWordTransformImp(1); },
       [](GroupImp* g) -> Output* { return dynamic_cast<GroupNormalizationMatch*>(g)->Run(std::string("abc"), 7); },
       "Run(abc, 48, 0, 7, Given)"},
      {DEFINITION_MATCH, [](FixedGroups& f, DefinitionImp* o) -> GroupImp* { return f.NormalizationMatch(o); },
       [] { return new OutputNodeMultiWordTransformImp(1); },
       [](GroupImp* g) -> Output* {
         return dynamic_cast<GroupNormalizationMatch*>(g)->Run(std::map<std::string, std::string>{{"Given", "abc"}},
                                                                 85);
       },
       "Run([Given=abc], 48, 0, 85, Given)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    RecordingOwner owner = NewRecordingOwner(c.kind);
    BoxPtr group(c.make(*this, owner.get()));
    Output* promised = c.promised();
    // The answer hands out one raw pointer, so it may serve a single run: the caller of Run
    // becomes the owner of that object. It is replaced before the next run.
    owner->AnswerWith("Run", [promised](RecordingBase&, tvpptest::SlotCall& call) { call.Return(promised); });
    TakeRecordingLog();
    std::unique_ptr<Output> kept(c.run(group.get()));
    // Comparing addresses shows that the owner's very object comes back and not a copy.
    EXPECT_EQ(kept.get(), promised);
    EXPECT_EQ(TakeRecordingLog(), Strings{c.logged});

    // A result of the wrong class must not reach the caller. The group deletes it and returns
    // null, which the deletion count proves by rising by exactly one.
    owner->AnswerWith("Run", [](RecordingBase&, tvpptest::SlotCall& call) { call.Return(static_cast<Output*>(new Foreign)); });
    const int deleted = Foreign::Deleted();
    EXPECT_EQ(c.run(group.get()), nullptr);
    EXPECT_EQ(Foreign::Deleted(), deleted + 1);
    owner->AnswerWith("Run", [](RecordingBase&, tvpptest::SlotCall& call) { call.Return(static_cast<Output*>(nullptr)); });
    EXPECT_EQ(c.run(group.get()), nullptr);
  }
}

// ---- libraries ----

// Child 0's, then 1's, then 2's: a name met first keeps its type.
TEST_F(FixedGroups, AllLibrariesInChildOrder) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_PARSE);
  owner->AddNormalizationRegexlib("Given", "names.rgx");
  // The same name is given as a regexlib and as a vocabulary. Child 0 is asked first, so names.rgx
  // stays a regexlib; likewise small.vcb is met in child 1 and stays a vocabulary although child 2
  // names it again.
  owner->AddVocab("Given", "names.rgx", false);
  owner->AddVocab("Given", "small.vcb", false);
  owner->AddCategorizationRegexlib("Given", "small.vcb", "NOUN", LIKELIHOOD_HIGH);
  owner->AddCategorizationRegexlib("Given", "shape.rgx", "NOUN", LIKELIHOOD_HIGH);
  BoxPtr group(Categorization(owner.get()));
  LibraryFiles libraries;
  dynamic_cast<GroupCategorizationImp*>(group.get())->AllLibraries(libraries);
  EXPECT_EQ(libraries, (LibraryFiles{{"names.rgx", LIBRARY_REGEXLIB},
                                     {"small.vcb", LIBRARY_VOCABULARY},
                                     {"shape.rgx", LIBRARY_REGEXLIB}}));

  RecordingOwner match = NewRecordingOwner(DEFINITION_MATCH);
  match->AddMatchRegexlib("Given", "shape.rgx", 10, 90);
  BoxPtr matching(NormalizationMatch(match.get()));
  LibraryFiles matched;
  dynamic_cast<GroupNormalizationMatchImp*>(matching.get())->AllLibraries(matched);
  // The uppercase child adds no name, so the one match regexlib is the whole result.
  EXPECT_EQ(matched, (LibraryFiles{{"shape.rgx", LIBRARY_REGEXLIB}}));
}

// ---- the pool ----

// Every block the pool could not give, building or cloning: "Out of memory"
// (or null from the outermost factory), and nothing left behind.
TEST_F(FixedGroups, PoolSweepWhileBuildingAndCloning) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_PARSE);
  owner->AddNormalizationRegexlib("Given", "names.rgx");
  owner->AddVocab("Given", "small.vcb", false);
  owner->AddCategorizationRegexlib("Given", "names.rgx", "NOUN", LIKELIHOOD_HIGH);
  owner->Entries("DefaultCategory") = {{std::string("A"), LIKELIHOOD_HIGH}, {std::string("B"), LIKELIHOOD_LOW}};
  bool built = false;
  // Refuses the first block, then the second and so on, until n exceeds the number of blocks a
  // build takes and the group is completed. Each pass therefore breaks the construction at a
  // different point.
  for (unsigned n = 1; !built; ++n) {
    SCOPED_TRACE(n);
    const size_t blocks = ZxbMemPool::liveBlocks();
    ZxbMemPool::failNthGetBytes(n);
    try {
      BoxPtr group(Categorization(owner.get()));
      built = group != nullptr;
      // Null is accepted for the first block alone, the outermost object's. A later refusal
      // happens inside the constructor and has to arrive as an exception.
      EXPECT_TRUE(built || n == 1);
    } catch (const ExceptionSingleImp& e) {
      EXPECT_STREQ(e.what(), "Error: Out of memory");
    }
    ZxbMemPool::failNthGetBytes(0);
    // The BoxPtr has already left its scope, so the count must be back at its starting value
    // whether the build succeeded or failed.
    EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks);
    // Stops the loop should the group never get built, which would otherwise keep it running.
    ASSERT_LT(n, 100u);
  }
  BoxPtr source(Categorization(owner.get()));
  bool cloned = false;
  for (unsigned n = 1; !cloned; ++n) {
    SCOPED_TRACE(n);
    const size_t blocks = ZxbMemPool::liveBlocks();
    ZxbMemPool::failNthGetBytes(n);
    try {
      // Casting a null pointer gives null, so a clone refused at its first block passes through
      // the cast and is judged just like a failed build.
      BoxPtr copy(dynamic_cast<GroupImp*>(source->Clone({}, owner.get(), nullptr)));
      cloned = copy != nullptr;
      EXPECT_TRUE(cloned || n == 1);
      if (cloned) {
        EXPECT_EQ(DiagramDump({copy.get()}), DiagramDump({source.get()}));
      }
    } catch (const ExceptionSingleImp& e) {
      EXPECT_STREQ(e.what(), "Error: Out of memory");
    }
    ZxbMemPool::failNthGetBytes(0);
    EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks);
    ASSERT_LT(n, 100u);
  }
}

}  // namespace
