// The seventeen library groups over one table of rows, against the
// recording kind as owner on a knowledge base that holds two libraries of
// each stored form: building, the write-back that binds indices, inserting,
// moving and removing, the owner's limits, the follow-ups, the libraries
// named, Run; then the vocabulary group's fuzzy setting and categories.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/NodeTypeNames.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "recording_kind.h"
#include "seeded_appearance.h"
#include "test_group.h"

namespace {

using namespace TVPP;
using tvpptest::TakeRecordingLog;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// Returns a raw pointer. Each test destroys its groups first and then the owner, because the
// groups keep pointing to it.
RecordingBase* NewOwner(DefinitionType type) { return tvpptest::RecordingRows::NewOutsideLocale(type); }

// Gives null when the box does not implement I. The rows below pair each group with its own box
// interface, so the result is used directly.
template <class I>
I* As(Node* node) {
  return dynamic_cast<I*>(node);
}
std::string N(long long n) { return std::to_string(n); }

using Maker = std::function<GroupImp*(zx_session_info_*, unsigned, DefinitionImp*, GroupImp*)>;
// The three forms hide the differences between the factories behind one signature, so a row can
// build its group without knowing them. This one takes a token and a parent. A count of 0 gives an
// empty group, NO_INDEX one new box.
template <class G>
Maker Form1() {
  return [](zx_session_info_* s, unsigned count, DefinitionImp* owner, GroupImp* parent) -> GroupImp* {
    return G::PoolNew(s, std::string("Given"), count, 10u, 20u, std::vector<Node*>{}, owner, parent);
  };
}
// For groups that have a token but take no parent; the parent argument is left unnamed and
// dropped.
template <class G>
Maker Form2() {
  return [](zx_session_info_* s, unsigned count, DefinitionImp* owner, GroupImp*) -> GroupImp* {
    return G::PoolNew(s, std::string("Given"), count, 10u, 20u, std::vector<Node*>{}, owner);
  };
}
// For groups that belong to the definition as a whole and so take neither token nor parent.
template <class G>
Maker Form3() {
  return [](zx_session_info_* s, unsigned count, DefinitionImp* owner, GroupImp*) -> GroupImp* {
    return G::PoolNew(s, count, 10u, 20u, std::vector<Node*>{}, owner);
  };
}

// For boxes whose settings are complete once a library is named.
template <class I>
std::function<void(Node*, const std::string&)> Named() {
  return [](Node* node, const std::string& library) { As<I>(node)->Library(library); };
}
// The numbers 10 and 90 come back in the expected log lines, such as "AddMatchRegexlib(Given,
// names.rgx, 10, 90)".
template <class I>
std::function<void(Node*, const std::string&)> Ranged() {
  return [](Node* node, const std::string& library) { As<I>(node)->Set(library, 10, 90); };
}
template <class I>
std::function<void(Node*, const std::string&)> WithIdentity() {
  return [](Node* node, const std::string& library) {
    // The identity goes in first, so it is already there when the library is named and the entry
    // can be written with ORG in it.
    As<I>(node)->Identity("ORG");
    As<I>(node)->Library(library);
  };
}
template <class G>
std::function<Output*(Node*)> Runs() {
  return [](Node* node) { return As<G>(node)->Run(std::string("abc")); };
}
// The 7 has to reach the owner unchanged; it stands between the 0 and the token in lines such as
// "Run(abc, 49, 0, 7, Given)".
template <class G>
std::function<Output*(Node*)> RunsAt7() {
  return [](Node* node) { return As<G>(node)->Run(std::string("abc"), 7); };
}
// The owner's add of one library at its position, as logged.
std::function<Strings(const std::string&, unsigned)> Adds(const std::string& name, const std::string& before,
                                                         const std::string& after) {
  // Captures by copy because the returned function outlives the three arguments. With "AddVocab",
  // "Given, " and ", false" it turns small.vcb into "AddVocab(Given, small.vcb, false)". The
  // position is ignored, since such an add appends to the list.
  return [=](const std::string& library, unsigned) { return Strings{name + "(" + before + library + after + ")"}; };
}

// One row holds what the tests need to know about a group type: how to build it, how to complete a
// box, and what the owner should then log. A new library group is covered by adding a row here.
struct Row {
  NodeType type;
  DefinitionType kind;  // the owner's kind
  const char* role;     // the owner's list (recording store) and its key
  const char* key;
  bool vault;           // libraries in the vault form
  Maker make;
  std::function<void(Node*, const std::string&)> set;  // complete settings with a library
  std::string clear;                                   // "" for none
  // Returns a list of lines because one library may take more than one call to the owner.
  std::function<Strings(const std::string&, unsigned)> add;
  std::function<Output*(Node*)> run;
  std::string ran;
};

// The table is built on the first call and then kept for the rest of the run, so references to its
// rows stay valid.
const std::vector<Row>& Rows() {
  const std::string high = N(LIKELIHOOD_HIGH), low = N(LANGUAGE_REGEX_LOW);
  static const std::vector<Row> rows = {
      {GROUP_LIB_CHOP, DEFINITION_PARSE, "Chop", "Given", false, Form1<GroupLibChopImp>(), Named<NodeLibChop>(), "",
       Adds("SetChop", "Given, ", ""), Runs<GroupLibChop>(), "Run(abc, 63, 0, Given)"},
      {GROUP_LIB_PHONETICS, DEFINITION_MATCH, "PhoneticsLib", "Given", false, Form1<GroupLibPhoneticsImp>(),
       Ranged<NodeLibPhonetics>(), "RemoveAllPhoneticsLibs(Given)", Adds("AddPhoneticsLib", "Given, ", ", 10, 90"),
       RunsAt7<GroupLibPhonetics>(), "Run(abc, 49, 0, 7, Given)"},
      {GROUP_LIB_REGEX_CATEGORIZATION, DEFINITION_PARSE, "CategorizationRegexlib", "Given", false,
       Form1<GroupLibRegexCategorizationImp>(),
       [](Node* node, const std::string& library) {
         As<NodeLibRegexCategorization>(node)->Set(library, "NOUN", LIKELIHOOD_HIGH);
       },
       "RemoveAllCategorizationRegexlibs(Given)", Adds("AddCategorizationRegexlib", "Given, ", ", NOUN, " + high),
       Runs<GroupLibRegexCategorization>(), "Run(abc, 50, 0, Given)"},
      {GROUP_LIB_REGEX_GUESS, DEFINITION_GUESS_LANGUAGE, "LanguageRegexlib", "", false, Form3<GroupLibRegexGuessImp>(),
       [](Node* node, const std::string& library) { As<NodeLibRegexGuess>(node)->Set(library, LANGUAGE_REGEX_LOW); },
       "RemoveAllLanguageRegexlibs()", Adds("AddLanguageRegexlib", "", ", " + low), Runs<GroupLibRegexGuess>(),
       "Run(abc, 55, 0, )"},
      {GROUP_LIB_REGEX_KNOWN_PATTERN, DEFINITION_CASE, "KnownPatternRegexlib", "", false,
       Form3<GroupLibRegexKnownPatternImp>(),
       [](Node* node, const std::string& library) {
         // The flag is set before the library so that it is in place when the box becomes complete
         // and is written.
         As<NodeLibRegexKnownPattern>(node)->SkipFlag(true);
         As<NodeLibRegexKnownPattern>(node)->Library(library);
       },
       "RemoveAllKnownPatternRegexlibs()",
       [](const std::string& library, unsigned index) {
         // The one row that uses the position: the flag is not part of the add but set by a second
         // call. For the second library written the line reads "SetKnownPatternRegexlibSkipFlag(1,
         // true)".
         return Strings{"AddKnownPatternRegexlib(" + library + ")",
                        "SetKnownPatternRegexlibSkipFlag(" + N(index) + ", true)"};
       },
       Runs<GroupLibRegexKnownPattern>(), "Run(abc, 56, 0, )"},
      {GROUP_LIB_REGEX_MATCH, DEFINITION_MATCH, "MatchRegexlib", "Given", false, Form1<GroupLibRegexMatchImp>(),
       Ranged<NodeLibRegexMatch>(), "RemoveAllMatchRegexlibs(Given)", Adds("AddMatchRegexlib", "Given, ", ", 10, 90"),
       RunsAt7<GroupLibRegexMatch>(), "Run(abc, 51, 0, 7, Given)"},
      {GROUP_LIB_REGEX_NORMALIZATION, DEFINITION_PARSE, "NormalizationRegexlib", "Given", false,
       Form1<GroupLibRegexNormalizationImp>(), Named<NodeLibRegexNormalization>(),
       "RemoveAllNormalizationRegexlibs(Given)", Adds("AddNormalizationRegexlib", "Given, ", ""),
       Runs<GroupLibRegexNormalization>(), "Run(abc, 52, 0, Given)"},
      {GROUP_LIB_REGEX_POSTPROCESSING, DEFINITION_CASE, "PostprocessingRegexlib", "", false,
       Form2<GroupLibRegexPostprocessingImp>(), Named<NodeLibRegexPostprocessing>(),
       "RemoveAllPostprocessingRegexlibs()", Adds("AddPostprocessingRegexlib", "", ""),
       Runs<GroupLibRegexPostprocessing>(), "Run(abc, 53, 0, )"},
      {GROUP_LIB_REGEX_PREPROCESSING, DEFINITION_PARSE, "PreprocessingRegexlib", "Given", false,
       Form2<GroupLibRegexPreprocessingImp>(), Named<NodeLibRegexPreprocessing>(),
       "RemoveAllPreprocessingRegexlibs(Given)", Adds("AddPreprocessingRegexlib", "Given, ", ""),
       Runs<GroupLibRegexPreprocessing>(), "Run(abc, 54, 0, Given)"},
      {GROUP_LIB_SCHEME_EXTRACTION, DEFINITION_EXTRACTION, "ExtractionScheme", "", false,
       Form3<GroupLibSchemeExtractionImp>(), WithIdentity<NodeLibSchemeExtraction>(), "RemoveAllExtractionSchemes()",
       Adds("AddExtractionScheme", "", ", false, ORG"), Runs<GroupLibSchemeExtraction>(), "Run(abc, 57, 0, )"},
      {GROUP_LIB_SCHEME_IDENTIFICATION, DEFINITION_IDENTIFICATION, "IdentificationScheme", "", false,
       Form3<GroupLibSchemeIdentificationImp>(), WithIdentity<NodeLibSchemeIdentification>(),
       "RemoveAllIdentificationSchemes()", Adds("AddIdentificationScheme", "", ", true, ORG"),
       Runs<GroupLibSchemeIdentification>(), "Run(abc, 58, 0, )"},
      {GROUP_LIB_SCHEME_KNOWN_WORD, DEFINITION_CASE, "Scheme", "", false, Form3<GroupLibSchemeKnownWordImp>(),
       Named<NodeLibSchemeKnownWord>(), "RemoveAllSchemes()", Adds("AddScheme", ", ", ", false, false, 3"),
       Runs<GroupLibSchemeKnownWord>(), "Run(abc, 59, 0, )"},
      {GROUP_LIB_SCHEME_LANGUAGE, DEFINITION_GUESS_LANGUAGE, "LanguageScheme", "", false,
       Form3<GroupLibSchemeLanguageImp>(), Named<NodeLibSchemeLanguage>(), "RemoveAllLanguageSchemes()",
       Adds("AddLanguageScheme", "", ""), Runs<GroupLibSchemeLanguage>(), "Run(abc, 60, 0, )"},
      {GROUP_LIB_SCHEME_MATCH, DEFINITION_MATCH, "MatchScheme", "Given", false, Form1<GroupLibSchemeMatchImp>(),
       Named<NodeLibSchemeMatch>(), "RemoveAllMatchSchemes(Given)",
       Adds("AddMatchScheme", "Given, ", ", true, false, 50, 100"), RunsAt7<GroupLibSchemeMatch>(),
       "Run(abc, 61, 0, 7, Given)"},
      {GROUP_LIB_SCHEME_PREPROCESSING, DEFINITION_STANDARDIZATION, "Scheme", "Given", false,
       Form1<GroupLibSchemePreprocessingImp>(), Named<NodeLibSchemePreprocessing>(), "RemoveAllSchemes(Given)",
       Adds("AddScheme", "Given, ", ", false, true, 3"), Runs<GroupLibSchemePreprocessing>(),
       "Run(abc, 62, 0, Given)"},
      {GROUP_LIB_VOCAB, DEFINITION_PARSE, "Vocab", "Given", true, Form1<GroupLibVocabImp>(),
       [](Node* node, const std::string& library) { As<NodeLibVocab>(node)->Set(library, false); },
       "RemoveAllVocabs(Given)", Adds("AddVocab", "Given, ", ", false"), Runs<GroupLibVocab>(),
       "Run(abc, 64, 0, Given)"},
      {GROUP_LIB_VOCAB_NOISE, DEFINITION_MATCH, "NoiseVocab", "Given", true, Form1<GroupLibVocabNoiseImp>(),
       Ranged<NodeLibVocabNoise>(), "RemoveAllNoiseVocabs(Given)", Adds("AddNoiseVocab", "Given, ", ", 10, 90"),
       RunsAt7<GroupLibVocabNoise>(), "Run(abc, 65, 0, 7, Given)"},
  };
  return rows;
}

// A run's result the owner hands back, to see it passed on untouched.
struct Marker : Output {};
// A static object, so its address can be compared after the run, and nothing may delete it. The
// test compares the pointer and does not take ownership.
Marker marker;

std::string NameOf(NodeType type) { return ElementName(type); }

// The library files the boxes find: two of each stored form.
class LibraryGroups : public ::testing::Test {
 protected:
  // The shared log is cleared last, after the libraries are in place and the session knows their
  // root.
  void SetUp() override {
    tvpptest::AddBoxLibraries(kb_, true);
    ASSERT_EQ(zx_zem_path_set(session_, kb_.root().c_str()), 0);
    RecordingLog().clear();
  }
  // Picks a library in the stored form the row's boxes can load: a vault file, a chopper or a
  // regexlib. First and Second give two different files, so the order of a list can be read from
  // its names.
  static std::string First(const Row& row) {
    return row.vault ? "small.vcb" : row.type == GROUP_LIB_CHOP ? "vocabtwice.chp" : "names.rgx";
  }
  static std::string Second(const Row& row) {
    return row.vault ? "turkish.vcb" : row.type == GROUP_LIB_CHOP ? "basic.chp" : "shape.rgx";
  }
  // The first word (the library) of each entry of the row's list.
  static Strings Listed(const Row& row, RecordingBase* owner) {
    Strings libraries;
    // An entry such as "names.rgx NOUN 3" is cut at its first space. When there is no space, find
    // returns npos and the whole text is kept.
    for (const std::string& text : owner->EntryTexts(row.role, row.key))
      libraries.push_back(text.substr(0, text.find(' ')));
    return libraries;
  }
  // Lists the owner entry each box is bound to, in child order. NO_INDEX is turned into -1 so that
  // unbound boxes are easy to write in expectations.
  static std::vector<long long> Indices(const GroupImp* group) {
    std::vector<long long> indices;
    for (Node* child : group->Children()) {
      const unsigned index = dynamic_cast<NodeImp*>(child)->Index();
      indices.push_back(index == NO_INDEX ? -1 : static_cast<long long>(index));
    }
    return indices;
  }
  // A group of the row holding boxes set to the given libraries, in order.
  GroupImp* Filled(const Row& row, RecordingBase* owner, const Strings& libraries, GroupImp* parent = nullptr) {
    GroupImp* group = row.make(session_, 0, owner, parent);
    // A null argument appends, so the boxes end up in the order given. Completing a box writes it
    // to the owner at once, so after this call the owner's list holds the valid libraries too.
    for (const std::string& library : libraries) row.set(dynamic_cast<Group*>(group)->AddNode(nullptr), library);
    return group;
  }

  tvpptest::SeededAppearance appearance_;
  tvpptest::Kb kb_;
  tvpptest::EngineSession session_;
};

TEST_F(LibraryGroups, BuildStacksLinkedChildrenOrOneNewBox) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    RecordingBase* owner = NewOwner(row.kind);
    GroupImp* empty = row.make(session_, 0, owner, nullptr);
    EXPECT_TRUE(empty->Children().empty());
    EXPECT_EQ(empty->Type(), row.type);
    empty->Destroy();

    // The group serves to fill the owner's list and is then destroyed; the entries stay behind for
    // the next group to read. First appears twice, to show that equal entries still get boxes of
    // their own.
    GroupImp* source = Filled(row, owner, {First(row), Second(row), First(row)});
    source->Destroy();
    GroupImp* three = row.make(session_, 3, owner, nullptr);
    // The bindings follow the count passed in. Even the chop group gets 0, 1 and 2, although its
    // owner keeps one entry per token.
    EXPECT_EQ(Indices(three), (std::vector<long long>{0, 1, 2}));
    const std::vector<Node*>& children = three->Children();
    EXPECT_TRUE(children[0]->PreviousNodes().empty());
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(children[i]->PreviousNodes(), std::vector<Node*>{children[i - 1]});
      // Strictly greater, so neighbours neither overlap nor touch, whatever spacing the appearance
      // gives.
      EXPECT_GT(children[i]->YCoord(), children[i - 1]->YCoord() + children[i - 1]->Height());
    }
    three->Destroy();

    // NO_INDEX asks for one new box instead of reading entries. It is bound to nothing, except in
    // the chop group, where it takes position 0.
    GroupImp* single = row.make(session_, NO_INDEX, owner, nullptr);
    EXPECT_EQ(Indices(single), (std::vector<long long>{row.type == GROUP_LIB_CHOP ? 0 : -1}));
    single->Destroy();
    owner->Destroy();
  }
}

TEST_F(LibraryGroups, WriteBackAddsValidChildrenInOrderAndBindsThem) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    RecordingBase* owner = NewOwner(row.kind);
    // The library in the middle does not exist in the knowledge base, so its box is invalid and
    // has to be passed over on writing.
    GroupImp* group = Filled(row, owner, {First(row), "absent.rgx", Second(row)});
    TakeRecordingLog();
    group->UpdateDefinition();
    Strings expected;
    // The vocabulary group asks for the owner's count before it clears the list, and reports the
    // categories once the new list is complete.
    if (row.type == GROUP_LIB_VOCAB) expected.push_back("GetCount(33, Given)");
    if (!row.clear.empty()) expected.push_back(row.clear);
    // The second valid box is added at position 1, not 2, because the invalid one between them
    // takes no place in the list. The chop group stops after its first valid box.
    for (const std::string& line : row.add(First(row), 0)) expected.push_back(line);
    if (row.type != GROUP_LIB_CHOP)
      for (const std::string& line : row.add(Second(row), 1)) expected.push_back(line);
    if (row.type == GROUP_LIB_VOCAB) expected.push_back("UpdateCategories()");
    EXPECT_EQ(TakeRecordingLog(), expected);
    // After writing, each box knows its own entry: 0 for the first and 1 for the last, while the
    // skipped box has none. Later edits rely on this binding and not on the child's position.
    EXPECT_EQ(Indices(group), (std::vector<long long>{0, -1, row.type == GROUP_LIB_CHOP ? -1 : 1}));
    group->Destroy();
    owner->Destroy();
  }
}

TEST_F(LibraryGroups, InsertingInFrontKeepsEachBoxOnItsOwnEntry) {
  for (const Row& row : Rows()) {
    if (row.type == GROUP_LIB_CHOP) continue;  // one entry per token
    SCOPED_TRACE(NameOf(row.type));
    RecordingBase* owner = NewOwner(row.kind);
    GroupImp* group = Filled(row, owner, {First(row), Second(row)});
    Node* a = group->Children()[0];
    // The argument names the box that will follow the new one, so the new box becomes child 0. It
    // has no library yet and stays unbound, and the other two keep the entries 0 and 1 although
    // their positions are now 1 and 2.
    Node* fresh = dynamic_cast<Group*>(group)->AddNode(a);
    EXPECT_EQ(Indices(group), (std::vector<long long>{-1, 0, 1}));
    // If the group took the child position for the entry, this edit would land on the second box's
    // entry. Here a still stands for entry 0, so both entries now name the second library.
    row.set(a, Second(row));
    EXPECT_EQ(Listed(row, owner), (Strings{Second(row), Second(row)}));
    row.set(fresh, First(row));
    EXPECT_EQ(Listed(row, owner), (Strings{First(row), Second(row), Second(row)}));
    // Once the new box is complete it takes the first place in the owner's list, and the two
    // behind it are bound anew to 1 and 2.
    EXPECT_EQ(Indices(group), (std::vector<long long>{0, 1, 2}));
    group->Destroy();
    owner->Destroy();
  }
}

TEST_F(LibraryGroups, MovingAndRemovingRewriteTheList) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    RecordingBase* owner = NewOwner(row.kind);
    GroupImp* group = Filled(row, owner, {First(row), Second(row)});
    Node* a = group->Children()[0];
    Node* b = group->Children()[1];
    // Puts b in front of a. The list is written again in the new order: b gets entry 0 and a entry
    // 1.
    dynamic_cast<Group*>(group)->MoveNode(b, a);
    const bool chop = row.type == GROUP_LIB_CHOP;
    // With one entry per token, the chop group writes the box that now stands first and leaves the
    // other unbound.
    EXPECT_EQ(Listed(row, owner), (chop ? Strings{Second(row)} : Strings{Second(row), First(row)}));
    EXPECT_EQ(Indices(group), (std::vector<long long>{0, chop ? -1 : 1}));
    // Through the group base's slot as through the interface.
    TakeRecordingLog();
    group->RemoveNode(b);
    const Strings log = TakeRecordingLog();
    if (chop) {
      // The chop group removes its single entry instead of clearing a list. Reading position 1
      // with at() makes a log that is too short throw rather than read past its end.
      EXPECT_EQ(log.at(1), "RemoveChop(Given)");
    } else {
      EXPECT_NE(std::find(log.begin(), log.end(), row.clear), log.end());
    }
    // The box that remains moves up to entry 0. For the chop group this means that the box which
    // had been unbound is now the one written.
    EXPECT_EQ(Listed(row, owner), Strings{First(row)});
    EXPECT_EQ(Indices(group), (std::vector<long long>{0}));
    if (row.type == GROUP_LIB_VOCAB) {
      EXPECT_EQ(log.back(), "UpdateCategories()");
    }
    group->Destroy();
    owner->Destroy();
  }
}

TEST_F(LibraryGroups, OwnerLimitsAndForeignBoxesChangeNothing) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    RecordingBase* owner = NewOwner(row.kind);
    GroupImp* group = Filled(row, owner, {First(row)});
    auto* list = dynamic_cast<Group*>(group);
    // A second group of the same type on the same owner, so its box differs from a proper argument
    // in nothing but the group it sits in.
    GroupImp* other = Filled(row, owner, {First(row)});
    const std::string source = std::string("Implement") + BOX_TYPES[row.type].interfaceName;
    // Counted before the call, so that a new box made before the argument was checked, and then
    // left behind, would show up as an extra block.
    const size_t blocks = ZxbMemPool::liveBlocks();
    try {
      list->AddNode(other->Children()[0]);
      ADD_FAILURE() << "foreign after taken";
    } catch (const ExceptionInvalidInputImp& e) {
      EXPECT_STREQ(e.what(), "Error: No such node 'after'");
      EXPECT_EQ(e.Source(), source);
    }
    EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks);
    // With both limits at 1 and one box present, the owner allows neither one more nor one less,
    // so each of the two calls has to fail.
    owner->Limit(BOX_TYPES[row.type].childType, 1, 1);
    TakeRecordingLog();
    try {
      list->AddNode(nullptr);
      ADD_FAILURE() << "added";
    } catch (const ExceptionConstraintViolatedImp& e) {
      EXPECT_STREQ(e.what(), "Error: Cannot add node");
      EXPECT_EQ(e.Source(), source);
    }
    try {
      list->RemoveNode(group->Children()[0]);
      ADD_FAILURE() << "removed";
    } catch (const ExceptionConstraintViolatedImp& e) {
      EXPECT_STREQ(e.what(), "Error: Cannot remove node");
      EXPECT_EQ(e.Source(), source);
    }
    // Asking is all that may reach the owner. A write, or a Touch, before the refusal would make
    // the log longer.
    EXPECT_EQ(TakeRecordingLog().size(), 2u);  // the two questions only
    EXPECT_EQ(group->Children().size(), 1u);
    other->Destroy();
    group->Destroy();
    owner->Destroy();
  }
}

TEST_F(LibraryGroups, RunPassesTheGroupAndItsTokenOrNone) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    RecordingBase* owner = NewOwner(row.kind);
    // The owner answers with the address of a static object, so each row gets the same result and
    // none of them may be freed.
    owner->AnswerWith("Run", [](RecordingBase&, tvpptest::SlotCall& call) { call.Return(static_cast<Output*>(&marker)); });
    GroupImp* group = row.make(session_, 0, owner, nullptr);
    TakeRecordingLog();
    EXPECT_EQ(row.run(group), &marker);
    // Groups without a token pass an empty one, which gives lines ending in ", )" such as
    // "Run(abc, 55, 0, )".
    EXPECT_EQ(TakeRecordingLog(), Strings{row.ran});
    group->Destroy();
    owner->Destroy();
  }
}

TEST_F(LibraryGroups, AllLibrariesNamesEachOnceKeepingWhatIsThere) {
  int index = -1;
  // The chop row further down also expects small.vcb, a vocabulary that none of its boxes names
  // directly. The chopper is loaded here before the group is asked.
  ASSERT_EQ(zx_chopper_load(session_, "vocabtwice.chp", &index), 0);
  const auto all = [](GroupImp* group, LibraryFiles& out) {
// AllLibraries is called on the concrete classes, so the lambda tries a cast to each of the
// seventeen and calls the one that fits. A new group type needs an entry here as well as a row.
#define TVPP_ALL(G) \
  if (auto* g = dynamic_cast<G*>(group)) g->AllLibraries(out);
    TVPP_ALL(GroupLibChopImp) TVPP_ALL(GroupLibPhoneticsImp) TVPP_ALL(GroupLibRegexCategorizationImp)
    TVPP_ALL(GroupLibRegexGuessImp) TVPP_ALL(GroupLibRegexKnownPatternImp) TVPP_ALL(GroupLibRegexMatchImp)
    TVPP_ALL(GroupLibRegexNormalizationImp) TVPP_ALL(GroupLibRegexPostprocessingImp)
    TVPP_ALL(GroupLibRegexPreprocessingImp) TVPP_ALL(GroupLibSchemeExtractionImp)
    TVPP_ALL(GroupLibSchemeIdentificationImp) TVPP_ALL(GroupLibSchemeKnownWordImp)
    TVPP_ALL(GroupLibSchemeLanguageImp) TVPP_ALL(GroupLibSchemeMatchImp) TVPP_ALL(GroupLibSchemePreprocessingImp)
    TVPP_ALL(GroupLibVocabImp) TVPP_ALL(GroupLibVocabNoiseImp)
#undef TVPP_ALL
  };
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    RecordingBase* owner = NewOwner(row.kind);
    GroupImp* group = Filled(row, owner, {First(row), Second(row), First(row)});
    row.set(dynamic_cast<Group*>(group)->AddNode(nullptr), "absent.rgx");
    // The second library is already in the map under another type, so the test can tell whether an
    // existing entry is overwritten.
    LibraryFiles libraries = {{Second(row), LIBRARY_GRAMMAR}};
    all(group, libraries);
    const LibraryType type = static_cast<LibraryType>(BOX_TYPES[row.type].library);
    // The first library sits in two boxes but is listed once, and absent.rgx is listed although
    // its box is invalid. The second keeps the grammar type it came with.
    LibraryFiles expected = {{First(row), type}, {Second(row), LIBRARY_GRAMMAR}, {"absent.rgx", type}};
    if (row.type == GROUP_LIB_CHOP) expected.emplace("small.vcb", LIBRARY_VOCABULARY);
    EXPECT_EQ(libraries, expected);
    group->Destroy();
    owner->Destroy();
  }
}

// Throws when the table has no such row, so callers always get a reference to a real one.
const Row& RowOf(NodeType type) {
  for (const Row& row : Rows())
    if (row.type == type) return row;
  throw std::logic_error("no row");
}

TEST_F(LibraryGroups, FollowUpsReachTheParentAndTheGendersOtherTokens) {
  RecordingBase* parse = NewOwner(DEFINITION_PARSE);
  auto* parent = PoolNewObject<tvpptest::TestGroup<>>(static_cast<zx_session_info_*>(session_), parse, nullptr,
                                                      "norm", 0u, 0u);
  const Row& normalization = RowOf(GROUP_LIB_REGEX_NORMALIZATION);
  // Starts empty but with a parent, which the first form passes on. The single box added next is
  // then the only edit behind the log.
  GroupImp* group = Filled(normalization, parse, {}, parent);
  TakeRecordingLog();
  normalization.set(dynamic_cast<Group*>(group)->AddNode(nullptr), "names.rgx");
  // The parent is told last, after the group has written its own list, so it finds the owner up to
  // date.
  EXPECT_EQ(TakeRecordingLog().back(), "UpdateDefinition norm");
  group->Destroy();
  parent->Destroy();
  parse->Destroy();

  RecordingBase* gender = NewOwner(DEFINITION_GENDER);
  for (NodeType type : {GROUP_LIB_CHOP, GROUP_LIB_VOCAB}) {
    SCOPED_TRACE(NameOf(type));
    const Row& row = RowOf(type);
    GroupImp* lists = Filled(row, gender, {First(row), Second(row)});
    TakeRecordingLog();
    // Removing a box counts as an edit, so a gender definition passes it on to its other tokens
    // just as it would a new library.
    lists->RemoveNode(lists->Children()[1]);
    const Strings log = TakeRecordingLog();
    EXPECT_EQ(log.back(), "UpdateOtherTokens(Given)");
    // Under a gender owner the vocabulary group does not report categories; under a parse owner
    // that same line closes the log.
    for (const std::string& line : log) EXPECT_NE(line, "UpdateCategories()");
    lists->Destroy();
  }
  gender->Destroy();
}

TEST_F(LibraryGroups, ChildThePoolCannotMake) {
  const Row& row = RowOf(GROUP_LIB_VOCAB);
  RecordingBase* owner = NewOwner(row.kind);
  GroupImp* group = row.make(session_, 0, owner, nullptr);
  const size_t blocks = ZxbMemPool::liveBlocks();
  ZxbMemPool::failNthGetBytes(1);
  // Adding to a finished group reports an exhausted pool by returning null. The child list and the
  // number of live blocks must be as before.
  EXPECT_EQ(dynamic_cast<Group*>(group)->AddNode(nullptr), nullptr);
  EXPECT_TRUE(group->Children().empty());
  EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks);
  group->Destroy();

  // No reset comes first: the forced failure strikes once and is then spent, so these boxes can be
  // made. They leave two entries for the build that follows.
  Filled(row, owner, {First(row), Second(row)})->Destroy();
  const size_t before = ZxbMemPool::liveBlocks();
  ZxbMemPool::failNthGetBytes(3);  // the group, its first child, then none
  // While a group is being built, a child that cannot be made gives an exception instead of null,
  // and the group and its first child have to be released again.
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { row.make(session_, 2, owner, nullptr); }), "Error: Out of memory");
  EXPECT_EQ(ZxbMemPool::liveBlocks(), before);
  ZxbMemPool::failNthGetBytes(0);
  owner->Destroy();
}

// ---- the vocabulary group's settings ----

TEST_F(LibraryGroups, FuzzyThresholdSwitchesFuzzyOnAndIsWrittenFirst) {
  RecordingBase* owner = NewOwner(DEFINITION_PARSE);
  auto* group = GroupLibVocabImp::PoolNew(static_cast<zx_session_info_*>(session_), std::string("Given"), 0u, 0u, 0u,
                                          std::vector<Node*>{}, static_cast<DefinitionImp*>(owner),
                                          static_cast<GroupImp*>(nullptr));
  EXPECT_FALSE(group->Fuzzy());
  TakeRecordingLog();
  // Setting a threshold also turns fuzzy on, and one call to the owner carries both values. 100 is
  // the highest value taken.
  group->FuzzyThreshold(100);
  EXPECT_TRUE(group->Fuzzy());
  EXPECT_EQ(group->FuzzyThreshold(), 100u);
  EXPECT_EQ(TakeRecordingLog(), Strings{"SetFuzzy(Given, 0, true, 100)"});
  // The range is checked before the owner is asked, so 101 leaves no log line and the earlier
  // threshold stands.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { group->FuzzyThreshold(101); }),
            "Error: Invalid fuzzy threshold value");
  EXPECT_TRUE(TakeRecordingLog().empty());
  EXPECT_EQ(group->FuzzyThreshold(), 100u);
  // Switching off keeps the threshold: the owner gets false together with 100, and the group goes
  // on reporting 100.
  group->Fuzzy(false);
  EXPECT_EQ(TakeRecordingLog(), Strings{"SetFuzzy(Given, 0, false, 100)"});
  EXPECT_EQ(group->FuzzyThreshold(), 100u);
  // The owner is made to refuse, to show the order of steps. Had the group changed its own fields
  // before writing, it would now report fuzzy on and 40 instead of off and 100.
  owner->Refuse("SetFuzzy");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { group->FuzzyThreshold(40); }), "Error: refused SetFuzzy");
  EXPECT_FALSE(group->Fuzzy());
  EXPECT_EQ(group->FuzzyThreshold(), 100u);
  owner->ClearRefusals();

  // A new group reads the owner's setting; a copy keeps it.
  auto* again = GroupLibVocabImp::PoolNew(static_cast<zx_session_info_*>(session_), std::string("Given"), 0u, 0u, 0u,
                                          std::vector<Node*>{}, static_cast<DefinitionImp*>(owner),
                                          static_cast<GroupImp*>(nullptr));
  // The owner's last accepted setting was off with 100. A group built now starts from that and not
  // from the refused 40.
  EXPECT_FALSE(again->Fuzzy());
  EXPECT_EQ(again->FuzzyThreshold(), 100u);
  again->FuzzyThreshold(30);
  NodeImp* copy = again->Clone({}, owner, nullptr);
  EXPECT_TRUE(As<GroupLibVocab>(copy)->Fuzzy());
  EXPECT_EQ(As<GroupLibVocab>(copy)->FuzzyThreshold(), 30u);
  copy->Destroy();
  again->Destroy();
  group->Destroy();
  owner->Destroy();

  RecordingBase* gender = NewOwner(DEFINITION_GENDER);
  auto* shared = GroupLibVocabImp::PoolNew(static_cast<zx_session_info_*>(session_), std::string("Given"), 0u, 0u,
                                           0u, std::vector<Node*>{}, static_cast<DefinitionImp*>(gender),
                                           static_cast<GroupImp*>(nullptr));
  TakeRecordingLog();
  shared->Fuzzy(true);
  // With no threshold set yet, the write carries 0. Under a gender owner the other tokens are told
  // after it, as with an edit to the vocabularies themselves.
  EXPECT_EQ(TakeRecordingLog(), (Strings{"SetFuzzy(Given, 0, true, 0)", "UpdateOtherTokens(Given)"}));
  shared->Destroy();
  gender->Destroy();
}

TEST_F(LibraryGroups, CategoriesComeFromTheVocabulariesInOrder) {
  const Row& row = RowOf(GROUP_LIB_VOCAB);
  RecordingBase* owner = NewOwner(row.kind);
  auto* group = dynamic_cast<GroupLibVocabImp*>(Filled(row, owner, {"small.vcb"}));
  // An entry put in beforehand shows that the call replaces the caller's vector: OLD must be gone
  // from the result and not merely be followed by the new categories.
  std::vector<AbbrevDesc> categories = {{"OLD", "dropped"}};
  // WhatOf catches an exception and keeps its text, which is shown with the comparison if that
  // fails.
  const std::string what = WhatOf([&] { group->GetCategoriesFromVocabs(categories); });
  Strings shown;
  for (const AbbrevDesc& category : categories) shown.push_back(category.abbreviation);
  EXPECT_EQ(shown, (Strings{"NOUN", "VERB"})) << what;
  group->Destroy();
  owner->Destroy();
}

}  // namespace
