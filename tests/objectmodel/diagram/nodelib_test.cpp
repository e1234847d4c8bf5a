// The library and scheme boxes over one table of their seventeen types,
// against the recording kind (its store preloaded with two entries) as
// owner and a list group that binds its children by position: building,
// reading entry 1, the write of each setter, refusals, the group's
// write-back for a new box, detached copies, Run, and Valid in the
// container or vault form; then what the schemes do differently, and the
// chop and vocabulary helpers on a knowledge base.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/GroupTemplate.h"
#include "objectmodel/diagram/ImplementNodeLib.h"
#include "recording_kind.h"

namespace {

using namespace TVPP;
using tvpptest::TakeRecordingLog;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;
using Entry = RecordingBase::Entry;

// A list group that binds its children to their positions when it writes
// its list back, and can be told to refuse.
class ListGroup final : public GroupTemplate<ListGroup, GROUP_LIB_VOCAB, Group> {
  using Base = GroupTemplate<ListGroup, GROUP_LIB_VOCAB, Group>;

 public:
  // The base is given no session, an empty token, zeros and no children, so a group starts empty
  // and gets its boxes later through Diagram::Add. PoolNew(owner) in Diagram reaches this
  // constructor.
  explicit ListGroup(DefinitionImp* owner) : Base(nullptr, "", 0, 0, 0, {}, owner, nullptr) {}
  ListGroup(const ListGroup& source, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(source, previous, owner, parent) {}

  // While true, UpdateDefinition throws after logging its name and before it binds a child. The
  // boxes therefore keep the Index they had, which lets a test check that a refused write leaves a
  // new box at NO_INDEX.
  bool refuse = false;

  Node* AddNode(Node*) override { return nullptr; }
  void RemoveNode(Node* node) override { GroupImp::RemoveNode(node); }
  // Stands in for a group's write of its list: it logs one line and numbers the children from 0 in
  // their order, without calling the owner. With a box for entry 0 already in the group, a new box
  // behind it gets Index 1.
  void UpdateDefinition() override {
    RecordingLog().push_back("UpdateDefinition");
    if (refuse) throw ExceptionInvalidInputImp("ListGroup", "refused UpdateDefinition");
    unsigned position = 0;
    for (Node* child : Children()) dynamic_cast<NodeImp*>(child)->Index(position++);
  }
};

RecordingBase* NewOwner(DefinitionType type) { return tvpptest::RecordingRows::NewOutsideLocale(type); }

// A run's result the owner hands back, to see it passed on untouched.
struct Marker : Output {};
// Its content does not matter. The Run test compares addresses, so a box that copied or wrapped
// the owner's result would fail.
Marker marker;

// One row of the table below.
struct Row {
  NodeType type;
  DefinitionType kind;                 // the owner's kind
  const char* role;                    // the owner's list (recording store)
  const char* key;                     // its key: the token, or none
  // Element order is that of the owner's calls, which can differ from the order show prints.
  // Element 0 must be the library name as a std::string, because Diagram overwrites it with
  // "first" to build entry 0.
  Entry stored;                        // entry 1 (entry 0 is the same, "first")
  Strings read;                        // the owner calls of building for entry 1
  std::string initial;                 // a new box's settings
  std::string shown;                   // the settings read from entry 1
  std::function<void(Node*, const std::string&)> set;  // the row's setter with that library
  // The call carries the whole entry, including settings that set did not touch. The part before
  // the parenthesis also serves as the slot name the owner is told to refuse, so it must match the
  // owner's method exactly.
  std::string written;                 // the owner call of set ("lib") on the box of entry 1
  const char* missing;                 // Valid of a new box
  bool vault;                          // the stored form Valid looks for
  std::function<Output*(Node*)> run;
  // Empty means that the box answers Run by itself with null and does not call the owner, as the
  // language scheme does. In the other rows the arguments are the input, the box's type, its
  // index, the position if there is one, and the token.
  std::string ran;                     // the owner call of run on the box of entry 1
  // Prints the library name first, since the tests compare the first three or four characters with
  // "lib" or "mine". A new box has an empty name, so its text starts with a space if other
  // settings follow.
  std::function<std::string(const Node*)> show;
  std::function<NodeImp*(zx_session_info_*, const std::string&, unsigned, DefinitionImp*, GroupImp*)> make;
};

// Gives the seventeen PoolNew functions one signature, so that the table can hold them in a single
// field type. Position, size of the child list and the like stay fixed at zero or empty; session,
// token, index, owner and parent are left to the test.
template <class Imp>
auto Maker() {
  return [](zx_session_info_* session, const std::string& token, unsigned index, DefinitionImp* owner,
            GroupImp* parent) -> NodeImp* {
    return Imp::PoolNew(session, token, index, 0u, 0u, std::vector<Node*>{}, owner, parent);
  };
}
// Yields null when the box is not an I. The group test relies on that to pick out the two schemes
// that need an identity, while the table's lambdas dereference the result directly, so a row's
// set, run and show must name the interface of the type its make builds.
template <class I>
I* As(Node* node) {
  return dynamic_cast<I*>(node);
}
template <class I>
const I* As(const Node* node) {
  return dynamic_cast<const I*>(node);
}
std::string B(bool on) { return on ? "true" : "false"; }
std::string N(long long n) { return std::to_string(n); }
// A new box prints " 50 100": the empty name, then the initial range. Entry 1 of the phonetics
// row, {"sound.phx", 20, 80}, prints "sound.phx 20 80".
template <class I>
std::string LowHigh(const Node* node) {
  const I* box = As<I>(node);
  return box->Library() + " " + N(box->SensitivityLow()) + " " + N(box->SensitivityHigh());
}
template <class I>
std::string LibraryOnly(const Node* node) {
  return As<I>(node)->Library();
}
template <class I>
std::function<void(Node*, const std::string&)> NameSetter() {
  return [](Node* node, const std::string& library) { As<I>(node)->Library(library); };
}
template <class I>
std::function<Output*(Node*)> Runs() {
  return [](Node* node) { return As<I>(node)->Run(std::string("abc")); };
}
// For boxes whose Run also takes a position. The 7 comes back in the logged call between the index
// and the token, as in "Run(abc, 19, 1, 7, Given)", which shows that it is passed on and not
// replaced.
template <class I>
std::function<Output*(Node*)> RunsAt7() {
  return [](Node* node) { return As<I>(node)->Run(std::string("abc"), 7); };
}
// The range 10 to 90 differs from both the initial 50 to 100 and the stored ranges, so the logged
// call proves that name and range go out together in one write.
template <class I>
std::function<void(Node*, const std::string&)> RangeSetter() {
  return [](Node* node, const std::string& library) { As<I>(node)->Set(library, 10, 90); };
}

// Entries mix text with numbers, flags and enumerators. This makes the text a std::string, where a
// bare literal would be a char pointer.
const std::string S(const char* text) { return text; }

// Rows must stay in the order of the NodeType values and without gaps, because tests find one as
// Rows()[type - NODE_LIB_CHOP], and the chop row as Rows()[0]. The extraction scheme, for example,
// is at index 9. The table is static, so the references a Diagram keeps to its row stay valid.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {NODE_LIB_CHOP, DEFINITION_PARSE, "Chop", "Given", {S("table.chp")}, {"GetChop(Given)"}, "", "table.chp",
       NameSetter<NodeLibChop>(), "SetChop(Given, lib)", "No chop library selected.", false, Runs<NodeLibChop>(),
       "Run(abc, 18, 1, Given)", LibraryOnly<NodeLibChop>, Maker<NodeLibChopImp>()},
      {NODE_LIB_PHONETICS, DEFINITION_MATCH, "PhoneticsLib", "Given", {S("sound.phx"), 20, 80},
       {"GetPhoneticsLib(Given, 1, _, _, _)"}, " 50 100", "sound.phx 20 80", RangeSetter<NodeLibPhonetics>(),
       "SetPhoneticsLib(Given, 1, lib, 10, 90)", "No phonetics library selected.", false, RunsAt7<NodeLibPhonetics>(),
       "Run(abc, 19, 1, 7, Given)", LowHigh<NodeLibPhonetics>, Maker<NodeLibPhoneticsImp>()},
      {NODE_LIB_REGEX_CATEGORIZATION, DEFINITION_PARSE, "CategorizationRegexlib", "Given",
       {S("cat.rgx"), S("NOUN"), LIKELIHOOD_HIGH}, {"GetCategorizationRegexlib(Given, 1, _, _, _)"}, "  5 true",
       "cat.rgx NOUN 3 true",
       [](Node* node, const std::string& library) {
         As<NodeLibRegexCategorization>(node)->Set(library, "VERB", LIKELIHOOD_LOW);
       },
       "SetCategorizationRegexlib(Given, 1, lib, VERB, 1)", "No regex library selected.", false,
       Runs<NodeLibRegexCategorization>(), "Run(abc, 20, 1, Given)",
       [](const Node* node) {
         // With library and category both empty, a new box prints "  5 true", two spaces in front.
         // Entry 1 has LIKELIHOOD_HIGH and prints 3; the setter's LIKELIHOOD_LOW goes out as 1.
         // The last word is true here because a parse definition uses the likelihood.
         const auto* box = As<NodeLibRegexCategorization>(node);
         return box->Library() + " " + box->Category() + " " + N(box->Likelihood()) + " " + B(box->LikelihoodUsed());
       },
       Maker<NodeLibRegexCategorizationImp>()},
      {NODE_LIB_REGEX_GUESS, DEFINITION_GUESS_LANGUAGE, "LanguageRegexlib", "", {S("guess.rgx"), LANGUAGE_REGEX_LOW},
       {"GetLanguageRegexlib(1, _, _)"}, " 2", "guess.rgx 3",
       [](Node* node, const std::string& library) { As<NodeLibRegexGuess>(node)->Set(library, LANGUAGE_REGEX_NEVER); },
       "SetLanguageRegexlib(1, lib, 5)", "No regex library selected.", false, Runs<NodeLibRegexGuess>(),
       "Run(abc, 21, 1, )",
       [](const Node* node) {
         const auto* box = As<NodeLibRegexGuess>(node);
         return box->Library() + " " + N(box->Likelihood());
       },
       Maker<NodeLibRegexGuessImp>()},
      {NODE_LIB_REGEX_KNOWN_PATTERN, DEFINITION_CASE, "KnownPatternRegexlib", "", {S("known.rgx")},
       {"GetKnownPatternRegexlib(1)", "GetKnownPatternRegexlibSkipFlag(1)"}, " false", "known.rgx true",
       NameSetter<NodeLibRegexKnownPattern>(), "SetKnownPatternRegexlib(1, lib)", "No regex library selected.", false,
       Runs<NodeLibRegexKnownPattern>(), "Run(abc, 22, 1, )",
       [](const Node* node) {
         // The two settings live in separate lists of the owner, which is why this row expects two
         // reads for one box. The true comes from the skip flag list that Diagram fills for key
         // "1", not from the stored entry.
         const auto* box = As<NodeLibRegexKnownPattern>(node);
         return box->Library() + " " + B(box->SkipFlag());
       },
       Maker<NodeLibRegexKnownPatternImp>()},
      {NODE_LIB_REGEX_MATCH, DEFINITION_MATCH, "MatchRegexlib", "Given", {S("match.rgx"), 30, 60},
       {"GetMatchRegexlib(Given, 1, _, _, _)"}, " 50 100", "match.rgx 30 60", RangeSetter<NodeLibRegexMatch>(),
       "SetMatchRegexlib(Given, 1, lib, 10, 90)", "No regex library selected.", false, RunsAt7<NodeLibRegexMatch>(),
       "Run(abc, 23, 1, 7, Given)", LowHigh<NodeLibRegexMatch>, Maker<NodeLibRegexMatchImp>()},
      {NODE_LIB_REGEX_NORMALIZATION, DEFINITION_PARSE, "NormalizationRegexlib", "Given", {S("norm.rgx")},
       {"GetNormalizationRegexlib(Given, 1)"}, "", "norm.rgx", NameSetter<NodeLibRegexNormalization>(),
       "SetNormalizationRegexlib(Given, 1, lib)", "No regex library selected.", false,
       Runs<NodeLibRegexNormalization>(), "Run(abc, 24, 1, Given)", LibraryOnly<NodeLibRegexNormalization>,
       Maker<NodeLibRegexNormalizationImp>()},
      {NODE_LIB_REGEX_POSTPROCESSING, DEFINITION_CASE, "PostprocessingRegexlib", "", {S("post.rgx")},
       {"GetPostprocessingRegexlib(1)"}, "", "post.rgx", NameSetter<NodeLibRegexPostprocessing>(),
       "SetPostprocessingRegexlib(1, lib)", "No regex library selected.", false, Runs<NodeLibRegexPostprocessing>(),
       "Run(abc, 25, 1, )", LibraryOnly<NodeLibRegexPostprocessing>, Maker<NodeLibRegexPostprocessingImp>()},
      {NODE_LIB_REGEX_PREPROCESSING, DEFINITION_PARSE, "PreprocessingRegexlib", "Given", {S("pre.rgx")},
       {"GetPreprocessingRegexlib(Given, 1)"}, "", "pre.rgx", NameSetter<NodeLibRegexPreprocessing>(),
       "SetPreprocessingRegexlib(Given, 1, lib)", "No regex library selected.", false,
       Runs<NodeLibRegexPreprocessing>(), "Run(abc, 26, 1, Given)", LibraryOnly<NodeLibRegexPreprocessing>,
       Maker<NodeLibRegexPreprocessingImp>()},
      {NODE_LIB_SCHEME_EXTRACTION, DEFINITION_EXTRACTION, "ExtractionScheme", "", {S("ex.sch"), true, S("ORG")},
       {"GetExtractionScheme(1, _, _, _)"}, "  false", "ex.sch ORG true", NameSetter<NodeLibSchemeExtraction>(),
       "SetExtractionScheme(1, lib, true, ORG)", "No scheme library selected.", false,
       Runs<NodeLibSchemeExtraction>(), "Run(abc, 27, 1, )",
       [](const Node* node) {
         // Identity is printed before the flag, although the entry holds them the other way round:
         // {"ex.sch", true, "ORG"} shows as "ex.sch ORG true". The written call keeps the entry's
         // order, "lib, true, ORG".
         const auto* box = As<NodeLibSchemeExtraction>(node);
         return box->Library() + " " + box->Identity() + " " + B(box->CaseSensitive());
       },
       Maker<NodeLibSchemeExtractionImp>()},
      {NODE_LIB_SCHEME_IDENTIFICATION, DEFINITION_IDENTIFICATION, "IdentificationScheme", "",
       {S("id.sch"), false, S("PERSON")}, {"GetIdentificationScheme(1, _, _, _)"}, "  true", "id.sch PERSON false",
       NameSetter<NodeLibSchemeIdentification>(), "SetIdentificationScheme(1, lib, false, PERSON)",
       "No scheme library selected.", false, Runs<NodeLibSchemeIdentification>(), "Run(abc, 28, 1, )",
       [](const Node* node) {
         // Same layout as the extraction scheme, but a new box starts out case-sensitive. The
         // stored flag is false for that reason, so the value read can be told from the initial
         // one.
         const auto* box = As<NodeLibSchemeIdentification>(node);
         return box->Library() + " " + box->Identity() + " " + B(box->CaseSensitive());
       },
       Maker<NodeLibSchemeIdentificationImp>()},
      // The entry holds element true and case 1; the box writes false and 3.
      {NODE_LIB_SCHEME_KNOWN_WORD, DEFINITION_CASE, "Scheme", "", {S("words.sch"), true, true, CASE_UPPER},
       {"GetScheme(, 1, _, _, _, _)"}, " false", "words.sch true", NameSetter<NodeLibSchemeKnownWord>(),
       "SetScheme(, 1, lib, true, false, 3)", "No scheme library selected.", false, Runs<NodeLibSchemeKnownWord>(),
       "Run(abc, 29, 1, )",
       [](const Node* node) {
         const auto* box = As<NodeLibSchemeKnownWord>(node);
         return box->Library() + " " + B(box->CaseSensitive());
       },
       Maker<NodeLibSchemeKnownWordImp>()},
      {NODE_LIB_SCHEME_LANGUAGE, DEFINITION_GUESS_LANGUAGE, "LanguageScheme", "", {S("lang.sch")},
       {"GetLanguageScheme(1)"}, "", "lang.sch", NameSetter<NodeLibSchemeLanguage>(), "SetLanguageScheme(1, lib)",
       "No scheme library selected.", false, Runs<NodeLibSchemeLanguage>(), "", LibraryOnly<NodeLibSchemeLanguage>,
       Maker<NodeLibSchemeLanguageImp>()},
      {NODE_LIB_SCHEME_MATCH, DEFINITION_MATCH, "MatchScheme", "Given", {S("m.sch"), false, true, 40, 70},
       {"GetMatchScheme(Given, 1, _, _, _, _, _)"}, " true false 50 100", "m.sch false true 40 70",
       NameSetter<NodeLibSchemeMatch>(), "SetMatchScheme(Given, 1, lib, false, true, 40, 70)",
       "No scheme library selected.", false, RunsAt7<NodeLibSchemeMatch>(), "Run(abc, 31, 1, 7, Given)",
       [](const Node* node) {
         // Changing the library name writes back four settings that came from the entry: "lib,
         // false, true, 40, 70". Each of the stored values differs from its initial one, so a
         // setting that was not read would show up.
         const auto* box = As<NodeLibSchemeMatch>(node);
         return box->Library() + " " + B(box->CaseSensitive()) + " " + B(box->DisableSonvex()) + " " +
                N(box->SensitivityLow()) + " " + N(box->SensitivityHigh());
       },
       Maker<NodeLibSchemeMatchImp>()},
      {NODE_LIB_SCHEME_PREPROCESSING, DEFINITION_STANDARDIZATION, "Scheme", "Given",
       {S("std.sch"), true, false, CASE_PROPER}, {"GetScheme(Given, 1, _, _, _, _)"}, " true false 3 true",
       "std.sch false true 2 true", NameSetter<NodeLibSchemePreprocessing>(), "SetScheme(Given, 1, lib, true, false, 2)",
       "No scheme library selected.", false, Runs<NodeLibSchemePreprocessing>(), "Run(abc, 32, 1, Given)",
       [](const Node* node) {
         // Element is printed first, while the entry and the owner's call put case sensitivity
         // first. Entry {"std.sch", true, false, CASE_PROPER} therefore shows as "std.sch false
         // true 2 true" but is written as "lib, true, false, 2".
         const auto* box = As<NodeLibSchemePreprocessing>(node);
         return box->Library() + " " + B(box->Element()) + " " + B(box->CaseSensitive()) + " " +
                N(box->OutputCase()) + " " + B(box->OutputCaseInUse());
       },
       Maker<NodeLibSchemePreprocessingImp>()},
      {NODE_LIB_VOCAB, DEFINITION_PARSE, "Vocab", "Given", {S("words.vcb"), true}, {"GetVocab(Given, 1, _, _)"},
       " false", "words.vcb true",
       [](Node* node, const std::string& library) { As<NodeLibVocab>(node)->Set(library, false); },
       "SetVocab(Given, 1, lib, false)", "No vocab library selected.", true, Runs<NodeLibVocab>(),
       "Run(abc, 33, 1, Given)",
       [](const Node* node) {
         const auto* box = As<NodeLibVocab>(node);
         return box->Library() + " " + B(box->StopFlag());
       },
       Maker<NodeLibVocabImp>()},
      {NODE_LIB_VOCAB_NOISE, DEFINITION_MATCH, "NoiseVocab", "Given", {S("noise.vcb"), 0, 40},
       {"GetNoiseVocab(Given, 1, _, _, _)"}, " 50 100", "noise.vcb 0 40", RangeSetter<NodeLibVocabNoise>(),
       "SetNoiseVocab(Given, 1, lib, 10, 90)", "No vocab library selected.", true, RunsAt7<NodeLibVocabNoise>(),
       "Run(abc, 34, 1, 7, Given)", LowHigh<NodeLibVocabNoise>, Maker<NodeLibVocabNoiseImp>()},
  };
  return rows;
}

std::string NameOf(NodeType type) { return BOX_TYPES[type].className; }

// An owner of the row's kind with entries 0 and 1 of its list, a list group
// at its top, and the boxes a test builds into the group.
class Diagram {
 public:
  // Builds the owner first, then its entries, then the group, because the boxes read their entry
  // from the owner while they are being constructed. A session is needed just by tests that look
  // for library files.
  explicit Diagram(const Row& row, zx_session_info_* session = nullptr) : row_(row), session_(session) {
    owner_ = NewOwner(row.kind);
    Entry first = row.stored;
    // Entry 0 differs from entry 1 in its name alone, so a box that read the wrong index would
    // show "first" where the row expects its own library.
    first[0] = std::string("first");
    owner_->Entries(row.role, row.key) = {first, row.stored};
    // A chop table is looked up by token with no index, as "GetChop(Given)" shows, so its list
    // holds a single entry and that must be the row's own.
    if (row.type == NODE_LIB_CHOP) owner_->Entries(row.role, row.key) = {row.stored};
    // The flag list is keyed by the index of the pattern library as text, so this is the flag of
    // entry 1. Known pattern boxes for that entry read it with a second call.
    if (row.type == NODE_LIB_REGEX_KNOWN_PATTERN) owner_->Entries("KnownPatternRegexlibSkipFlag", "1") = {{true}};
    group_ = ListGroup::PoolNew(owner_);
    owner_->Boxes().push_back(group_);
  }
  // Boxes in the group or in the owner's Boxes are left to the owner here. A box that a test makes
  // with neither, or gets from Clone or Duplicate, is destroyed by the test itself before the
  // owner goes.
  ~Diagram() { owner_->Destroy(); }
  Diagram(const Diagram&) = delete;
  Diagram& operator=(const Diagram&) = delete;

  RecordingBase* owner() const { return owner_; }
  ListGroup* group() const { return group_; }
  // A box of the row in the group (entry index, or NO_INDEX for a new one).
  // What the group tells the owner while it takes the box is not logged.
  NodeImp* Add(unsigned index) {
    // Whatever the box reads from the owner in its constructor is logged here, before the mark
    // below is taken, and so stays visible to the caller.
    NodeImp* box = row_.make(session_, "Given", index, owner_, group_);
    const size_t logged = RecordingLog().size();
    group_->InsertNode(nullptr, box);
    // Cuts the log back to its length before the insertion. Clearing it instead would also drop
    // the constructor's reads, which the test of a box's entry compares with row.read.
    RecordingLog().resize(logged);
    return box;
  }

 private:
  const Row& row_;
  zx_session_info_* session_;
  RecordingBase* owner_;
  ListGroup* group_;
};

class LibraryBoxes : public ::testing::Test {
 protected:
  // The log is shared by all tests of the process, so lines left by an earlier one would otherwise
  // turn up in the first comparison.
  void SetUp() override { RecordingLog().clear(); }
};

// NO_INDEX keeps a new box from reading although the owner has entries under the same token. The
// log is emptied after the Diagram is built and checked after Valid, so neither construction, show
// nor Valid may call the owner.
TEST_F(LibraryBoxes, NewBoxHasItsInitialValuesReadsNothingAndSaysWhatIsMissing) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    Diagram diagram(row);
    TakeRecordingLog();
    NodeImp* box = row.make(nullptr, "Given", NO_INDEX, diagram.owner(), nullptr);
    EXPECT_EQ(row.show(box), row.initial);
    EXPECT_EQ(box->Type(), row.type);
    EXPECT_EQ(box->Index(), NO_INDEX);
    std::string why;
    EXPECT_FALSE(box->Valid(why));
    EXPECT_EQ(why, row.missing);
    EXPECT_EQ(TakeRecordingLog(), Strings{});
    box->Destroy();
  }
}

TEST_F(LibraryBoxes, BoxOfAnEntryReadsItOnceAndShowsIt) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    Diagram diagram(row);
    TakeRecordingLog();
    // The chop list has just entry 0, see Diagram; the other rows use entry 1 so that an index
    // that was ignored would be noticed.
    const unsigned index = row.type == NODE_LIB_CHOP ? 0 : 1;
    NodeImp* box = diagram.Add(index);
    EXPECT_EQ(TakeRecordingLog(), row.read);
    EXPECT_EQ(row.show(box), row.shown);
    // Copies carry every setting, Index and token.
    NodeImp* clone = box->Clone({}, diagram.owner(), nullptr);
    // Clone keeps the Index, unlike Duplicate, which resets it to NO_INDEX. The log check at the
    // end of the loop also covers the clone: its values come from the box, not from a second read
    // of the owner.
    EXPECT_EQ(row.show(clone), row.shown);
    EXPECT_EQ(clone->Index(), index);
    EXPECT_EQ(clone->TokenName(), box->TokenName());
    clone->Destroy();
    // The condition groups as (empty key and not postprocessing) ? "" : "Given". Each box is made
    // with the token "Given", but rows without a key drop it. Postprocessing keeps it in
    // TokenName, though its owner calls carry no token.
    EXPECT_EQ(box->TokenName(), std::string(row.key).empty() && row.type != NODE_LIB_REGEX_POSTPROCESSING ? "" : "Given");
    EXPECT_EQ(TakeRecordingLog(), Strings{});
  }
}

// Three steps on one box: a write that succeeds, an empty name that is rejected before the owner
// hears of it, and a write the owner refuses. After the last, show must still give the values of
// the first, so a setter may not change the box until the owner has accepted.
TEST_F(LibraryBoxes, SetterWritesTheOwnerFirstAndKeepsOldValuesWhenItRefuses) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    Diagram diagram(row);
    NodeImp* box = diagram.Add(row.type == NODE_LIB_CHOP ? 0 : 1);
    TakeRecordingLog();
    row.set(box, "lib");
    const std::string written = row.written;
    EXPECT_EQ(TakeRecordingLog(), Strings{written});
    const std::string after = row.show(box);
    EXPECT_EQ(after.substr(0, 3), "lib");

    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { row.set(box, ""); }), "Error: Cannot set to empty string");
    EXPECT_EQ(TakeRecordingLog(), Strings{});

    // Cuts the method name out of the expected call: "SetChop(Given, lib)" gives "SetChop". Refuse
    // takes that name, and the same name comes back in the exception text.
    const std::string slot = written.substr(0, written.find('('));
    diagram.owner()->Refuse(slot);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { row.set(box, "other"); }), "Error: refused " + slot);
    EXPECT_EQ(row.show(box), after);
  }
}

TEST_F(LibraryBoxes, NewBoxInAGroupIsWrittenByTheGroupAndDetachedCopiesWriteNothing) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    Diagram diagram(row);
    // Occupies position 0, so that the new box behind it must be bound to 1. Without it, an Index
    // of 0 could also come from a default value.
    diagram.Add(0);
    NodeImp* box = diagram.Add(NO_INDEX);
    // Extraction and identification schemes also need an identity.
    if (auto* scheme = As<NodeLibSchemeExtraction>(box)) scheme->Identity("ORG");
    if (auto* scheme = As<NodeLibSchemeIdentification>(box)) scheme->Identity("PERSON");
    TakeRecordingLog();

    diagram.group()->refuse = true;
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { row.set(box, "lib"); }), "Error: refused UpdateDefinition");
    // A new box has to take the setting before the group writes its list, so this checks that the
    // old name is put back when the group throws. The box must also remain unbound, or a later set
    // would go to an entry it does not own.
    EXPECT_NE(row.show(box).substr(0, 3), "lib");
    EXPECT_EQ(box->Index(), NO_INDEX);
    diagram.group()->refuse = false;
    TakeRecordingLog();

    row.set(box, "lib");
    // No setter of the owner appears, since the group writes the list as a whole. The skip flag is
    // the exception: its call needs the entry's index, which the box gets during UpdateDefinition,
    // so it can follow only after that.
    Strings expected = {"UpdateDefinition"};
    if (row.type == NODE_LIB_REGEX_KNOWN_PATTERN) expected.push_back("SetKnownPatternRegexlibSkipFlag(1, false)");
    EXPECT_EQ(TakeRecordingLog(), expected);
    EXPECT_EQ(box->Index(), 1u);
    EXPECT_EQ(row.show(box).substr(0, 3), "lib");

    // A duplicate has no group and no index, so its setter has nowhere to write and just changes
    // the copy. The empty log afterwards shows that neither the owner nor the original's group was
    // told.
    NodeImp* copy = box->Duplicate(9, 9, {});
    EXPECT_EQ(copy->Index(), NO_INDEX);
    row.set(copy, "mine");
    EXPECT_EQ(row.show(copy).substr(0, 4), "mine");
    EXPECT_EQ(TakeRecordingLog(), Strings{});
    copy->Destroy();
  }
}

TEST_F(LibraryBoxes, RunForwardsTheBoxAndHandsTheResultBackUntouched) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    Diagram diagram(row);
    // Index 1 is used for the chop row as well. Its read goes by token alone, so the box still
    // finds its table, and the 1 appears in the expected "Run(abc, 18, 1, Given)".
    NodeImp* box = diagram.Add(1);
    diagram.owner()->AnswerWith("Run", [](RecordingBase&, tvpptest::SlotCall& call) {
      call.Return(static_cast<Output*>(&marker));
    });
    TakeRecordingLog();
    Output* result = row.run(box);
    // The owner is ready to answer with the marker in this case too, so the null result and the
    // empty log prove that the box did not ask.
    if (row.ran.empty()) {
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(TakeRecordingLog(), Strings{});
    } else {
      EXPECT_EQ(result, &marker);
      EXPECT_EQ(TakeRecordingLog(), Strings{row.ran});
    }
  }
}

TEST_F(LibraryBoxes, ValidLooksForTheFileInTheRowsStoredForm) {
  tvpptest::Kb kb;
  kb.AddLibrary("regexlib", "names.rgx");
  kb.AddVocabulary("small.vcb");
  tvpptest::EngineSession session;
  ASSERT_EQ(zx_zem_path_set(session, kb.root().c_str()), 0);
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.type));
    Diagram diagram(row, session);
    // Built from entry 1 so that the settings Valid checks besides the file, such as the identity
    // of a scheme, are already filled in. What remains to decide the result is the file name.
    NodeImp* box = diagram.Add(1);
    std::string why;
    for (const char* file : {"names.rgx", "small.vcb", "absent.rgx"}) {
      row.set(box, file);
      // Each row finds exactly one of the three names. The container rows accept "names.rgx" from
      // the regexlib section even if they hold chop tables or schemes, and the vault rows accept
      // just the vocabulary.
      const bool found = std::string(file) == (row.vault ? "small.vcb" : "names.rgx");
      EXPECT_EQ(box->Valid(why), found) << file;
      // The string is shared by the three passes, so Valid has to empty it on success. The vault
      // rows show this: "names.rgx" leaves an error text, and the next file, "small.vcb", must
      // clear it.
      EXPECT_EQ(why, found ? "" : "Library file does not exist") << file;
    }
  }
}

TEST_F(LibraryBoxes, SchemesNamedWithoutTheirExtensionAreFoundAsTheEngineLoadsThem) {
  tvpptest::Kb kb;
  kb.AddLibrary("scheme", "keyed.sch");
  kb.AddLibrary("regexlib", "names.rgx");
  tvpptest::EngineSession session;
  ASSERT_EQ(zx_zem_path_set(session, kb.root().c_str()), 0);
  for (const Row& row : Rows()) {
    const LibraryType type = static_cast<LibraryType>(BOX_TYPES[row.type].library);
    // Vocabularies are stored in the vault form, where neither of the two library files added
    // above would be found.
    if (row.vault) continue;
    SCOPED_TRACE(NameOf(row.type));
    Diagram diagram(row, session);
    NodeImp* box = diagram.Add(1);
    std::string why;
    // Only schemes take the extension from the engine; a bare regexlib name
    // names no file.
    row.set(box, type == LIBRARY_SCHEME ? "keyed" : "names");
    // For a scheme row, "keyed" must lead to "keyed.sch"; for a regexlib, chop or phonetics row,
    // "names" must fail. With the full names set below, both groups have to pass.
    EXPECT_EQ(box->Valid(why), type == LIBRARY_SCHEME) << why;
    row.set(box, type == LIBRARY_SCHEME ? "keyed.sch" : "names.rgx");
    EXPECT_TRUE(box->Valid(why)) << why;
  }
}

// ---- what single rows do differently ----

TEST_F(LibraryBoxes, CategorizationAsksForALikelihoodOnlyOutsideGenderDefinitions) {
  tvpptest::Kb kb;
  kb.AddLibrary("regexlib", "names.rgx");
  tvpptest::EngineSession session;
  ASSERT_EQ(zx_zem_path_set(session, kb.root().c_str()), 0);
  struct Case {
    DefinitionType kind;
    const char* library;
    const char* category;
    bool valid;
    const char* why;
  };
  // The cases also fix the order of the checks. The third lacks both category and likelihood and
  // reports the category; the fourth lacks both category and file and again reports the category.
  for (const Case& c : std::vector<Case>{{DEFINITION_GENDER, "names.rgx", "NOUN", true, ""},
                                         {DEFINITION_PARSE, "names.rgx", "NOUN", false, "No likelihood selected."},
                                         {DEFINITION_PARSE, "names.rgx", "", false, "No category selected."},
                                         {DEFINITION_GENDER, "absent.rgx", "", false, "No category selected."}}) {
    SCOPED_TRACE(std::string(c.library) + " " + c.category);
    RecordingBase* owner = NewOwner(c.kind);
    auto* box = NodeLibRegexCategorizationImp::PoolNew(static_cast<zx_session_info_*>(session), std::string("Given"),
                                                       NO_INDEX, 0u, 0u, std::vector<Node*>{}, owner, nullptr);
    // With no parent and NO_INDEX the box is detached, so these values are kept without a write.
    // LIKELIHOOD_NONE is accepted here, and it is left to Valid to object.
    box->Set(c.library, c.category, LIKELIHOOD_NONE);
    std::string why;
    EXPECT_EQ(box->Valid(why), c.valid);
    EXPECT_EQ(why, c.why);
    box->Destroy();
    owner->Destroy();
  }
}

TEST_F(LibraryBoxes, SchemesWriteOnlyOnceTheirSettingsAreComplete) {
  const Row& extraction = Rows()[NODE_LIB_SCHEME_EXTRACTION - NODE_LIB_CHOP];
  Diagram diagram(extraction);
  diagram.Add(0);
  auto* box = As<NodeLibSchemeExtractionImp>(diagram.Add(NO_INDEX));
  TakeRecordingLog();
  box->CaseSensitive(true);
  // A library without an identity is an incomplete entry, so the box holds back even though it
  // sits in a group. The identity set below completes it and sets off the group's write; from then
  // on the box has an index and writes its own entry.
  box->Library("ex.sch");
  EXPECT_EQ(TakeRecordingLog(), Strings{});
  std::string why;
  EXPECT_FALSE(box->Valid(why));
  EXPECT_EQ(why, "No identity selected.");
  box->Identity("ORG");
  EXPECT_EQ(TakeRecordingLog(), Strings{"UpdateDefinition"});
  EXPECT_EQ(box->Index(), 1u);
  box->CaseSensitive(false);
  EXPECT_EQ(TakeRecordingLog(), Strings{"SetExtractionScheme(1, ex.sch, false, ORG)"});
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->Identity(""); }), "Error: Cannot set to empty string");

  // An incomplete match scheme only keeps what it is given.
  const Row& match = Rows()[NODE_LIB_SCHEME_MATCH - NODE_LIB_CHOP];
  Diagram matches(match);
  auto* scheme = As<NodeLibSchemeMatchImp>(matches.Add(NO_INDEX));
  TakeRecordingLog();
  scheme->CaseSensitive(false);
  scheme->DisableSonvex(true);
  // This scheme needs just a library to be complete, and that is still missing, so the three
  // setters change the box alone. Once the library is set, the group binds the box to 0, its first
  // position, and the next range goes straight to entry 0 with the flags kept earlier.
  scheme->SensitivityRange(10, 90);
  EXPECT_EQ(TakeRecordingLog(), Strings{});
  EXPECT_EQ(match.show(scheme), " false true 10 90");
  scheme->Library("m.sch");
  EXPECT_EQ(TakeRecordingLog(), Strings{"UpdateDefinition"});
  scheme->SensitivityRange(20, 70);
  EXPECT_EQ(TakeRecordingLog(), Strings{"SetMatchScheme(Given, 0, m.sch, false, true, 20, 70)"});
}

TEST_F(LibraryBoxes, MatchSchemeWithoutATokenKeepsItsInitialValues) {
  const Row& match = Rows()[NODE_LIB_SCHEME_MATCH - NODE_LIB_CHOP];
  Diagram diagram(match);
  TakeRecordingLog();
  // Index 1 exists in the owner's list, but under the token "Given". With an empty token there is
  // no list to read, so the box must not call the owner at all.
  NodeImp* box = match.make(nullptr, "", 1, diagram.owner(), nullptr);
  EXPECT_EQ(match.show(box), " true false 50 100");
  EXPECT_EQ(TakeRecordingLog(), Strings{});
  box->Destroy();
}

TEST_F(LibraryBoxes, OutputCaseIsRefusedOutsideStandardization) {
  for (DefinitionType kind : {DEFINITION_MATCH, DEFINITION_CASE}) {
    RecordingBase* owner = NewOwner(kind);
    auto* box = NodeLibSchemePreprocessingImp::PoolNew(static_cast<zx_session_info_*>(nullptr), std::string("Given"),
                                                       NO_INDEX, 0u, 0u, std::vector<Node*>{}, owner, nullptr);
    EXPECT_FALSE(box->OutputCaseInUse());
    // The box refuses by itself from the kind of its owner, before a value changes, so the output
    // case is still CASE_NONE afterwards. The exception is a constraint violation, not the invalid
    // input that an empty name gives.
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { box->OutputCase(CASE_UPPER); }),
              "Error: Output case is not in use");
    EXPECT_EQ(box->OutputCase(), CASE_NONE);
    box->Destroy();
    owner->Destroy();
  }
  const Row& row = Rows()[NODE_LIB_SCHEME_PREPROCESSING - NODE_LIB_CHOP];
  Diagram diagram(row);
  auto* box = As<NodeLibSchemePreprocessingImp>(diagram.Add(1));
  TakeRecordingLog();
  box->OutputCase(CASE_LOWER);
  EXPECT_EQ(TakeRecordingLog(), Strings{"SetScheme(Given, 1, std.sch, true, false, 0)"});
  box->Element(true);
  box->CaseSensitive(false);
  // Each setter sends the complete entry, in the order library, case sensitivity, element, output
  // case. Element(true) turns "true, false, 0" into "true, true, 0", and CaseSensitive(false) then
  // gives "false, true, 0", so earlier changes are carried along.
  EXPECT_EQ(TakeRecordingLog(), (Strings{"SetScheme(Given, 1, std.sch, true, true, 0)",
                                "SetScheme(Given, 1, std.sch, false, true, 0)"}));
}

TEST_F(LibraryBoxes, KnownPatternSkipFlagIsWrittenOnlyForABoundBox) {
  const Row& row = Rows()[NODE_LIB_REGEX_KNOWN_PATTERN - NODE_LIB_CHOP];
  Diagram diagram(row);
  auto* bound = As<NodeLibRegexKnownPatternImp>(diagram.Add(1));
  auto* fresh = As<NodeLibRegexKnownPatternImp>(diagram.Add(NO_INDEX));
  TakeRecordingLog();
  // An unbound box has no index under which the flag could be stored, so it keeps the value for
  // later. The duplicate made below carries it, which shows that the value was not lost.
  fresh->SkipFlag(true);
  EXPECT_EQ(TakeRecordingLog(), Strings{});
  bound->SkipFlag(false);
  EXPECT_EQ(TakeRecordingLog(), Strings{"SetKnownPatternRegexlibSkipFlag(1, false)"});
  EXPECT_FALSE(bound->SkipFlag());
  NodeImp* copy = fresh->Duplicate(0, 0, {});
  EXPECT_TRUE(As<NodeLibRegexKnownPattern>(copy)->SkipFlag());
  copy->Destroy();
}

TEST_F(LibraryBoxes, TopLevelChopBoxWritesItsTokensTable) {
  const Row& row = Rows()[0];
  Diagram diagram(row);
  NodeImp* box = row.make(nullptr, "Given", NO_INDEX, diagram.owner(), nullptr);
  // Being among the owner's own boxes is what separates this box from a detached copy, which would
  // write nothing. It has no group to write for it, and a chop table needs just the token, so the
  // write goes out while Index stays NO_INDEX.
  diagram.owner()->Boxes().push_back(box);
  TakeRecordingLog();
  As<NodeLibChop>(box)->Library("new.chp");
  EXPECT_EQ(TakeRecordingLog(), Strings{"SetChop(Given, new.chp)"});
  EXPECT_EQ(box->Index(), NO_INDEX);
}

TEST_F(LibraryBoxes, LoadFromTakesTheSourcesLibraryOrTheOwners) {
  const Row& row = Rows()[NODE_LIB_REGEX_NORMALIZATION - NODE_LIB_CHOP];
  Diagram diagram(row);
  auto* source = As<NodeLibRegexNormalizationImp>(diagram.Add(1));
  auto* box = As<NodeLibRegexNormalizationImp>(diagram.Add(NO_INDEX));
  box->LoadFrom(source);
  EXPECT_EQ(box->Library(), "norm.rgx");
  EXPECT_EQ(box->Index(), 1u);
  box->Index(0);
  // Without a source the box reads the owner's entry at its current index. Index was set to 0 just
  // before, hence "first" and not "norm.rgx".
  box->LoadFrom(nullptr);
  EXPECT_EQ(box->Library(), "first");

  Diagram chops(Rows()[0]);
  auto* chop = As<NodeLibChopImp>(chops.Add(NO_INDEX));
  // Works without an index, unlike the regex box above, because the owner's chop table is found by
  // the token.
  chop->LoadFrom(nullptr);
  EXPECT_EQ(chop->Library(), "table.chp");
}

TEST_F(LibraryBoxes, AvailableListsComeFromTheOwner) {
  RecordingBase* gender = NewOwner(DEFINITION_GENDER);
  // The list holds one entity, and its first element must come back as the abbreviation of the one
  // category offered.
  gender->Entries("Entity") = {{std::string("MALE"), std::string("m"), false}};
  auto* categorization = NodeLibRegexCategorizationImp::PoolNew(
      static_cast<zx_session_info_*>(nullptr), std::string("Given"), NO_INDEX, 0u, 0u, std::vector<Node*>{}, gender,
      nullptr);
  std::vector<AbbrevDesc> out;
  categorization->AvailableCategories(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].abbreviation, "MALE");
  categorization->Destroy();
  gender->Destroy();

  RecordingBase* extraction = NewOwner(DEFINITION_EXTRACTION);
  // Identities are the names of the owner's tokens, and they are expected in the owner's order.
  extraction->tokens = {"ORG", "PLACE"};
  auto* scheme = NodeLibSchemeExtractionImp::PoolNew(static_cast<zx_session_info_*>(nullptr), std::string(""),
                                                     NO_INDEX, 0u, 0u, std::vector<Node*>{}, extraction, nullptr);
  std::vector<std::string> tokens;
  scheme->AvailableIdentities(tokens);
  EXPECT_EQ(tokens, (Strings{"ORG", "PLACE"}));
  scheme->Destroy();
  extraction->Destroy();
}

// ---- the chop and vocabulary helpers on a knowledge base ----

class LibraryHelpers : public LibraryBoxes {
 protected:
  void SetUp() override {
    LibraryBoxes::SetUp();
    kb_.AddLibrary("chopinfo", "vocabtwice.chp");
    kb_.AddVocabulary("small.vcb");
    // The path has to be set before the table is loaded, since the load looks for the file there.
    // The files themselves are added first. A failed ASSERT in SetUp also keeps the test body from
    // running.
    ASSERT_EQ(zx_zem_path_set(session_, kb_.root().c_str()), 0);
    int index = -1;
    ASSERT_EQ(zx_chopper_load(session_, "vocabtwice.chp", &index), 0);
  }
  NodeLibChopImp* Chop(const std::string& table) {
    // Has neither owner nor parent, so Library just stores the name. The caller owns the box and
    // must destroy it.
    auto* box = NodeLibChopImp::PoolNew(static_cast<zx_session_info_*>(session_), std::string("Given"), NO_INDEX,
                                        0u, 0u, std::vector<Node*>{}, static_cast<DefinitionImp*>(nullptr), nullptr);
    box->Library(table);
    return box;
  }

  // Declared before the session, so it is destroyed after it: members go in reverse order, and the
  // session never outlives the files it was pointed at.
  tvpptest::Kb kb_;
  tvpptest::EngineSession session_;
};

TEST_F(LibraryHelpers, ChopBoxReportsARuleVocabularyOnceAndIndirectly) {
  NodeLibChopImp* box = Chop("vocabtwice.chp");
  LibraryUsageContext context;
  std::vector<UserOfFileLoaded> out;
  // The vocabulary is reached through the rules of the loaded table, so it is reported with the
  // flag set, while the table's own name is reported with the flag clear. Results are appended,
  // hence the clear between the calls. Names are compared with their case, so "Small.vcb" finds
  // nothing.
  box->UsageOfLibrary("small.vcb", &context, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].flag);
  EXPECT_EQ(out[0].node, static_cast<Node*>(box));
  out.clear();
  box->UsageOfLibrary("vocabtwice.chp", &context, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].flag);
  out.clear();
  box->UsageOfLibrary("Small.vcb", &context, out);
  EXPECT_TRUE(out.empty());

  LibraryFiles libraries;
  box->AddRuleVocabularies(libraries);
  EXPECT_EQ(libraries, (LibraryFiles{{"small.vcb", LIBRARY_VOCABULARY}}));
  // A name that is already listed is neither added again nor given another type, even when the
  // type on record is not a vocabulary.
  libraries = {{"small.vcb", LIBRARY_CHOP_TABLE}};
  box->AddRuleVocabularies(libraries);
  EXPECT_EQ(libraries, (LibraryFiles{{"small.vcb", LIBRARY_CHOP_TABLE}}));
  box->Destroy();
}

TEST_F(LibraryHelpers, ChopTableThatIsNotLoadedReportsOnlyItsOwnName) {
  NodeLibChopImp* box = Chop("unloaded.chp");
  std::vector<UserOfFileLoaded> out;
  // The rules can be looked up in a loaded table alone, so no vocabulary is found here and none is
  // added below. The table's own name needs no lookup and is still reported. A null context is
  // accepted in both calls.
  box->UsageOfLibrary("small.vcb", nullptr, out);
  EXPECT_TRUE(out.empty());
  box->UsageOfLibrary("unloaded.chp", nullptr, out);
  EXPECT_EQ(out.size(), 1u);
  LibraryFiles libraries;
  box->AddRuleVocabularies(libraries);
  EXPECT_TRUE(libraries.empty());
  box->Destroy();
}

TEST_F(LibraryHelpers, VocabularyCategoriesAreAppendedInTheirOrder) {
  auto* box = NodeLibVocabImp::PoolNew(static_cast<zx_session_info_*>(session_), std::string("Given"), NO_INDEX, 0u,
                                       0u, std::vector<Node*>{}, static_cast<DefinitionImp*>(nullptr), nullptr);
  std::vector<AbbrevDesc> out = {{"KEPT", "already there"}};
  box->AppendCategories(out);
  EXPECT_EQ(out.size(), 1u);  // no library: nothing
  box->Set("small.vcb", false);
  box->AppendCategories(out);
  Strings shown;
  for (const AbbrevDesc& category : out) shown.push_back(category.abbreviation + "=" + category.description);
  // The engine keeps a vocabulary's categories sorted by name.
  EXPECT_EQ(shown, (Strings{"KEPT=already there", "NOUN=a noun", "VERB=a verb"}));

  box->Set("absent.vcb", false);
  // A vocabulary that cannot be loaded raises the engine's error. The check compares just the
  // start of the text, as rfind with position 0 matches nowhere else, and the list must still have
  // the three items it had before the call.
  const std::string what = WhatOf<ExceptionSingle>([&] { box->AppendCategories(out); });
  EXPECT_EQ(what.rfind("TV error -1131:", 0), 0u) << what;
  EXPECT_EQ(out.size(), 3u);
  box->Destroy();
}

}  // namespace
