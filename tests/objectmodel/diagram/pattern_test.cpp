// The pattern boxes and pattern groups over one table of their four kinds,
// against the recording kind as owner (its pattern list preloaded): a new
// box and the box of a known pattern, Set on bound and unbound boxes and
// what Valid then says, the parse box's two setters, Duplicate, the
// embedded parse-optimisation settings following the box's pattern, the
// group's building, adding, the write-back that binds indices, moves and
// removals, the identification group's entity upkeep, the grammars and
// categories a group lists, and Run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "objectmodel/diagram/ImplementGroupPattern.h"
#include "objectmodel/support/NodeTypeNames.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "seeded_appearance.h"

namespace {

using namespace TVPP;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using tvpptest::SlotCall;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;
using Entry = RecordingBase::Entry;
using Sought = std::vector<SoughtCategoryTokenStruct>;

// Gives an entry field a std::string, where a bare literal would be a const char*.
std::string S(const char* text) { return text; }
std::string N(long long n) { return std::to_string(n); }
std::string B(bool on) { return on ? "true" : "false"; }
template <class I>
I* As(Node* node) {
  return dynamic_cast<I*>(node);
}
template <class I>
const I* As(const Node* node) {
  return dynamic_cast<const I*>(node);
}

// A run's result the owner hands back, to see it passed on untouched.
struct Marker : Output {};
// The tests compare its address alone: a box or group that copied or wrapped the result would
// return another pointer. It has static storage, so nobody may delete it.
Marker marker;

// ---- the four kinds ----

struct Row {
  // Most tests loop over these rows and use the functions here wherever the kinds differ. The
  // parse row leaves storedArgs and unset empty, so a test has to skip that row before calling
  // either.
  NodeType box;
  NodeType group;
  DefinitionType kind;  // the owner's kind
  // The pattern at index i with grammar g, as the owner stores it.
  std::function<Entry(const std::string& g, unsigned i)> entry;
  // What a box shows: its settings' texts joined by " ".
  std::function<std::string(const Node*)> show;
  // Unselected texts are empty but keep their separators, so the number of blanks counts. The
  // extraction row's "  [] true 1 1" is an empty grammar, an empty root, no sought categories,
  // then the element flag, weight and maximum matches.
  std::string fresh;  // a new box's settings
  // Complete settings with grammar g (the parse box: its two setters).
  std::function<void(Node*, const std::string& g)> set;
  // Starts with a comma, because it is appended directly to the grammar in a logged call.
  std::string args;       // what set writes after the grammar, as logged
  // What a rewrite adds for preloaded pattern i, after the grammar.
  std::function<std::string(unsigned i)> storedArgs;
  std::string freshWhy;   // Valid of a new box
  std::function<void(Node*)> unset;  // settings that are not a pattern yet (a grammar, no sought category)
  std::function<NodeImp*(unsigned index, DefinitionImp*, GroupImp*, unsigned x, unsigned y)> makeBox;
  std::function<GroupImp*(unsigned count, DefinitionImp*)> makeGroup;
  std::function<Output*(Node*)> run;
};

// Returns a lambda without captures, so the four kinds fit the same makeBox signature. The box
// starts without previous nodes, and its parent may be null.
template <class Box>
auto BoxMaker() {
  return [](unsigned index, DefinitionImp* owner, GroupImp* parent, unsigned x, unsigned y) -> NodeImp* {
    return Box::PoolNew(static_cast<zx_session_info_*>(nullptr), index, x, y, std::vector<Node*>{}, owner, parent);
  };
}
// Groups are placed at 10,20 without a parent. The layout expected in
// GroupBuildsOneBoxAPatternStackedAndLinked is calculated from these two numbers.
template <class G>
auto GroupMaker() {
  return [](unsigned count, DefinitionImp* owner) -> GroupImp* {
    return G::PoolNew(static_cast<zx_session_info_*>(nullptr), count, 10u, 20u, std::vector<Node*>{}, owner,
                      static_cast<GroupImp*>(nullptr));
  };
}
template <class I>
std::function<Output*(Node*)> Runs() {
  return [](Node* node) { return As<I>(node)->Run(std::string("abc")); };
}

// Writes sought categories as the log does: two pairs give "[A=x|B=y]", and none gives "[]".
std::string Text(const Sought& sought) {
  std::string text;
  for (const SoughtCategoryTokenStruct& s : sought) text += (text.empty() ? "" : "|") + s.category + "=" + s.token;
  return "[" + text + "]";
}

// Some tests pick rows by position, so the order is part of the contract: 0 extraction, 1 guess
// locale, 2 identification, 3 parse.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {NODE_PATTERN_EXTRACTION, GROUP_PATTERN_EXTRACTION, DEFINITION_EXTRACTION,
       [](const std::string& g, unsigned i) {
         // The sixth field is stored as true, but the box does not show it and a rewrite passes
         // false in its place, as storedArgs below expects. Weight and maximum matches are 5 + i
         // and 4 + i, so pattern 1 reads as 6 and 5.
         return Entry{g, "R" + N(i), Sought{{"C" + N(i), "T" + N(i)}}, false, 5u + i, true, 4u + i};
       },
       [](const Node* node) {
         const auto* b = As<NodePatternExtraction>(node);
         return b->Grammar() + " " + b->RootCategory() + " " + Text(b->SoughtCategories()) + " " + B(b->Element()) +
                " " + N(b->Weight()) + " " + N(b->MaximumMatches());
       },
       "  [] true 1 1",
       [](Node* node, const std::string& g) {
         As<NodePatternExtraction>(node)->Set(g, "ROOT", Sought{{"NAME", "Given"}}, true, 2, 3);
       },
       ", ROOT, [NAME=Given], true, 2, false, 3",
       [](unsigned i) {
         return ", R" + N(i) + ", [C" + N(i) + "=T" + N(i) + "], false, " + N(5 + i) + ", false, " + N(4 + i);
       }, "Grammar not selected",
       [](Node* node) { As<NodePatternExtraction>(node)->Set("gx", "ROOT", {}, true, 2, 3); },
       BoxMaker<NodePatternExtractionImp>(),
       GroupMaker<GroupPatternExtractionImp>(), Runs<NodePatternExtraction>()},
      {NODE_PATTERN_GUESS_LOCALE, GROUP_PATTERN_GUESS_LOCALE, DEFINITION_GUESS_LOCALE,
       [](const std::string& g, unsigned i) {
         // Enumerators appear as numbers in shown settings and in the log: LOCALE_PATTERN_LOW is 4
         // here, and LOCALE_PATTERN_HIGH in set below is 2.
         return Entry{g, "R" + N(i), "S" + N(i), false, LOCALE_PATTERN_LOW, true};
       },
       [](const Node* node) {
         const auto* b = As<NodePatternGuessLocale>(node);
         return b->Grammar() + " " + b->RootCategory() + " " + b->SoughtCategory() + " " + B(b->Element()) + " " +
                N(b->Likelihood()) + " " + B(b->StopFlag());
       },
       "   true 3 false",
       [](Node* node, const std::string& g) {
         As<NodePatternGuessLocale>(node)->Set(g, "ROOT", "WORD", true, LOCALE_PATTERN_HIGH, true);
       },
       ", ROOT, WORD, true, 2, true",
       [](unsigned i) { return ", R" + N(i) + ", S" + N(i) + ", false, 4, true"; }, "Grammar not selected",
       [](Node* node) { As<NodePatternGuessLocale>(node)->Set("gx", "ROOT", "", true, LOCALE_PATTERN_HIGH, true); },
       BoxMaker<NodePatternGuessLocaleImp>(),
       GroupMaker<GroupPatternGuessLocaleImp>(), Runs<NodePatternGuessLocale>()},
      {NODE_PATTERN_IDENTIFICATION, GROUP_PATTERN_IDENTIFICATION, DEFINITION_IDENTIFICATION,
       [](const std::string& g, unsigned i) {
         // The identity is field 4, counted from 0; the entity tests at the end overwrite it there
         // with at(4).
         return Entry{g, "R" + N(i), "S" + N(i), false, "E" + N(i), 5u + i, true};
       },
       [](const Node* node) {
         const auto* b = As<NodePatternIdentification>(node);
         return b->Grammar() + " " + b->RootCategory() + " " + b->SoughtCategory() + " " + B(b->Element()) + " " +
                b->Identity() + " " + N(b->Weight()) + " " + B(b->StopFlag());
       },
       "   true  1 false",
       [](Node* node, const std::string& g) {
         As<NodePatternIdentification>(node)->Set(g, "ROOT", "WORD", true, "ORG", 2, true);
       },
       ", ROOT, WORD, true, ORG, 2, true",
       [](unsigned i) {
         return ", R" + N(i) + ", S" + N(i) + ", false, E" + N(i) + ", " + N(5 + i) + ", true";
       }, "Grammar not selected",
       [](Node* node) { As<NodePatternIdentification>(node)->Set("gx", "ROOT", "", true, "ORG", 2, true); },
       BoxMaker<NodePatternIdentificationImp>(),
       GroupMaker<GroupPatternIdentificationImp>(), Runs<NodePatternIdentification>()},
      {NODE_PATTERN_PARSE, GROUP_PATTERN_PARSE, DEFINITION_PARSE,
       [](const std::string& g, unsigned i) { return Entry{g, "R" + N(i)}; },
       [](const Node* node) {
         const auto* b = As<NodePatternParse>(node);
         return b->Grammar() + " " + b->RootCategory();
       },
       "",
       [](Node* node, const std::string& g) {
         // The grammar has to be set first, since the parse box refuses a root category while its
         // grammar is empty.
         As<NodePatternParse>(node)->Grammar(g);
         As<NodePatternParse>(node)->RootCategory("ROOT");
       },
       "", nullptr, "", nullptr, BoxMaker<NodePatternParseImp>(), GroupMaker<GroupPatternParseImp>(), Runs<NodePatternParse>()},
  };
  return rows;
}

// A parse definition has a single pattern, and its box is bound to it from the start. Tests about
// lists of patterns or unbound boxes therefore skip this row or take a branch of their own.
bool IsParse(const Row& row) { return row.box == NODE_PATTERN_PARSE; }
std::string NameOf(NodeType type) { return ElementName(type); }

// Uses the order in which Owner stores the three values, so the text can be compared with what the
// recording owner holds.
std::string Optimization(ParameterParseOptimization* p) {
  return N(p->ResourceLimit()) + " " + N(p->Levels()) + " " + N(p->InputLength());
}
// Goes through the Imp classes to reach the settings object embedded in the box. The reference is
// good for as long as the box lives, even when the box moves to another pattern.
ParameterParseOptimizationImp& OptimizationOf(Node* node) {
  switch (node->Type()) {
    case NODE_PATTERN_EXTRACTION: return As<NodePatternExtractionImp>(node)->Optimization();
    case NODE_PATTERN_GUESS_LOCALE: return As<NodePatternGuessLocaleImp>(node)->Optimization();
    case NODE_PATTERN_IDENTIFICATION: return As<NodePatternIdentificationImp>(node)->Optimization();
    default: return As<NodePatternParseImp>(node)->Optimization();
  }
}
// Maps NO_INDEX to -1, so that a list such as {0, -1, 1} shows at once which box is unbound.
long long IndexOf(const Node* node) {
  const unsigned index = dynamic_cast<const NodeImp*>(node)->Index();
  return index == NO_INDEX ? -1 : static_cast<long long>(index);
}
std::vector<long long> Indices(const GroupImp* group) {
  std::vector<long long> indices;
  for (const Node* child : group->Children()) indices.push_back(IndexOf(child));
  return indices;
}

// Owners, boxes and groups end through Destroy instead of delete. The tests declare the owner
// before the boxes and groups that point to it; locals are destroyed in reverse order, so the
// owner goes last.
struct EndOwner {
  void operator()(RecordingBase* owner) const { owner->Destroy(); }
};
// Also serves GroupHold, as a group converts to NodeImp*.
struct EndBox {
  void operator()(NodeImp* box) const { box->Destroy(); }
};
using OwnerHold = std::unique_ptr<RecordingBase, EndOwner>;
using BoxHold = std::unique_ptr<NodeImp, EndBox>;
using GroupHold = std::unique_ptr<GroupImp, EndBox>;

class Patterns : public ::testing::Test {
 protected:
  // All owners write to one shared log, so lines left by an earlier test would otherwise count in
  // this one.
  void SetUp() override { RecordingLog().clear(); }

  // The log without what is asked or told in passing: whether the grammar
  // may be empty (Valid) and that the diagram changed (the group base).
  static Strings TakeLog() {
    // Taking the log also empties it. Many tests call this just to discard the lines of their
    // setup, so that the next call returns what a single step caused.
    Strings log;
    for (const std::string& line : RecordingLog())
      if (line != "GrammarCanBeEmpty()" && line != "Touch()") log.push_back(line);
    RecordingLog().clear();
    return log;
  }
  // An owner of the row's kind holding patterns with grammars g0, g1, ...
  // and distinct optimisation settings {i % 6, 5 + i, i % 3} for each.
  static OwnerHold Owner(const Row& row, unsigned patterns = 2) {
    OwnerHold owner(tvpptest::RecordingRows::NewOutsideLocale(row.kind));
    // Stands in for the engine: whatever a box or group runs, the answer is the shared marker.
    owner->AnswerWith("Run", [](RecordingBase&, SlotCall& call) { call.Return(static_cast<Output*>(&marker)); });
    for (unsigned i = 0; i < patterns; ++i) {
      owner->Entries("Pattern").push_back(row.entry("g" + N(i), i));
      // Gives each pattern settings of its own, so a mix-up between patterns shows: pattern 0 has
      // "0 5 0", pattern 1 "1 6 1" and pattern 2 "2 7 2".
      owner->Entries("ParseOptimization", N(i)) = {{i % 6, 5u + i, i % 3}};
    }
    return owner;
  }
  static void GrammarMayBeEmpty(RecordingBase& owner) {
    owner.AnswerWith("GrammarCanBeEmpty", [](RecordingBase&, SlotCall& call) { call.Return(true); });
  }
  static Strings Grammars(RecordingBase& owner) {
    Strings grammars;
    // The grammar is the first field of an entry's text, so the part before the first blank is
    // enough.
    for (const std::string& text : owner.EntryTexts("Pattern")) grammars.push_back(text.substr(0, text.find(' ')));
    return grammars;
  }
  static std::string Why(const Node* node) {
    std::string why;
    // Turns the two results of Valid into one text that can be compared: "valid", or the reason
    // given.
    return node->Valid(why) ? "valid" : why;
  }
  static Group* AsGroup(GroupImp* group) { return dynamic_cast<Group*>(group); }
  static std::string SetLine(const Row& row, unsigned index, const std::string& g) {
    // Describes the single call by which a bound box replaces its own pattern, with the index
    // first.
    return "SetPattern(" + N(index) + ", " + g + row.args + ")";
  }
  static std::string AddLine(const Row& row, const std::string& g) { return "AddPattern(" + g + row.args + ")"; }
  // The add of preloaded pattern i (0 or 1).
  static std::string StoredAddLine(const Row& row, unsigned i) {
    return "AddPattern(g" + N(i) + row.storedArgs(i) + ")";
  }
  // A group of the owner's two patterns (the parse definition's one).
  static GroupImp* Built(const Row& row, RecordingBase& owner) { return row.makeGroup(IsParse(row) ? 1 : 2, &owner); }

  tvpptest::PoolBalance balance_;
  tvpptest::SeededAppearance appearance_;
};

// ---- boxes ----

TEST_F(Patterns, NewBoxHoldsDefaultsAndReadsNothing) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row);
    TakeLog();
    // NO_INDEX asks for a box without a pattern. The parse box binds itself to pattern 0 all the
    // same and reads it, while the other three kinds ask the owner nothing and start from
    // defaults.
    BoxHold box(row.makeBox(NO_INDEX, owner.get(), nullptr, 4, 5));
    if (IsParse(row)) {
      // Bound to the definition's one pattern, without its stored layout.
      EXPECT_EQ(TakeLog(), (Strings{"GetGrammar(0)", "GetRootCategory(0)", "GetParseOptimization(0)"}));
      EXPECT_EQ(row.show(box.get()), "g0 R0");
      EXPECT_EQ(IndexOf(box.get()), 0);
      EXPECT_EQ(Optimization(&OptimizationOf(box.get())), "0 5 0");
      EXPECT_EQ(Why(box.get()), "valid");
    } else {
      EXPECT_EQ(TakeLog(), Strings{});
      EXPECT_EQ(row.show(box.get()), row.fresh);
      EXPECT_EQ(IndexOf(box.get()), -1);
      // These are the default settings of an unbound box. Pattern 0 holds "0 5 0", so the
      // difference shows that nothing was read.
      EXPECT_EQ(Optimization(&OptimizationOf(box.get())), "2 6 2");
      // Without a pattern the settings have no owner to write to; they get one when the box is
      // bound.
      EXPECT_EQ(OptimizationOf(box.get()).Owner(), nullptr);
      EXPECT_EQ(Why(box.get()), row.freshWhy);
    }
    EXPECT_EQ(box->Type(), row.box);
    EXPECT_EQ(box->Title(), "T" + N(row.box));
    EXPECT_EQ(box->TokenName(), "");
    EXPECT_EQ(box->XCoord(), 4u);
  }
}

TEST_F(Patterns, BoxOfAPatternReadsItAndClonesCarryIt) {
  for (const Row& row : Rows()) {
    if (IsParse(row)) continue;
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row);
    TakeLog();
    BoxHold box(row.makeBox(1, owner.get(), nullptr, 0, 0));
    // Each underscore stands for an output argument of the logged call: five for guess locale, six
    // for the other two kinds.
    const std::string outputs = row.box == NODE_PATTERN_GUESS_LOCALE ? "_, _, _, _, _" : "_, _, _, _, _, _";
    EXPECT_EQ(TakeLog(), (Strings{"GetGrammar(1)", "GetPattern(1, " + outputs + ")", "GetParseOptimization(1)"}));
    const std::string shown = row.box == NODE_PATTERN_EXTRACTION     ? "g1 R1 [C1=T1] false 6 5"
                              : row.box == NODE_PATTERN_GUESS_LOCALE ? "g1 R1 S1 false 4 true"
                                                                     : "g1 R1 S1 false E1 6 true";
    EXPECT_EQ(row.show(box.get()), shown);
    ParameterParseOptimizationImp& settings = OptimizationOf(box.get());
    EXPECT_EQ(Optimization(&settings), "1 6 1");
    EXPECT_EQ(settings.Owner(), owner.get());
    EXPECT_EQ(settings.Index(), 1u);

    // The other owner holds no patterns, so what the clone shows can only come from the box it was
    // cloned from. It keeps index 1, its settings point to the new owner, and neither owner is
    // asked anything.
    OwnerHold other = Owner(row, 0);
    BoxHold clone(box->Clone({}, other.get(), nullptr));
    EXPECT_EQ(row.show(clone.get()), shown);
    EXPECT_EQ(IndexOf(clone.get()), 1);
    EXPECT_EQ(Optimization(&OptimizationOf(clone.get())), "1 6 1");
    EXPECT_EQ(OptimizationOf(clone.get()).Owner(), other.get());
    EXPECT_EQ(TakeLog(), Strings{});
  }
}

TEST_F(Patterns, SetOnABoundBoxWritesTheWholePatternFirst) {
  for (const Row& row : Rows()) {
    if (IsParse(row)) continue;
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row);
    GroupHold group(Built(row, *owner));
    Node* box = group->Children()[1];
    TakeLog();
    row.set(box, "gx");
    // A bound box sends one SetPattern for its own index; the other patterns are not removed or
    // added again.
    EXPECT_EQ(TakeLog(), Strings{SetLine(row, 1, "gx")});
    EXPECT_EQ(Grammars(*owner), (Strings{"g0", "gx"}));

    // A refusal leaves the box showing what the owner holds.
    const std::string before = row.show(box);
    // The box may keep new settings only once the owner has accepted them; if it kept them after a
    // refusal, box and owner would disagree.
    owner->Refuse("SetPattern");
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { row.set(box, "gy"); }), "Error: refused SetPattern");
    EXPECT_EQ(row.show(box), before);
    EXPECT_EQ(Grammars(*owner), (Strings{"g0", "gx"}));
  }
}

TEST_F(Patterns, IncompleteSetIsKeptInTheBoxAndNamedByValid) {
  for (const Row& row : Rows()) {
    if (IsParse(row)) continue;
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row);
    GroupHold group(Built(row, *owner));
    Node* box = group->Children()[1];
    const Strings stored = owner->EntryTexts("Pattern");
    TakeLog();
    std::string why;
    // Each kind leaves a setting empty that its pattern needs: the sought categories, the sought
    // category or the identity. Such a Set is not an error. The box keeps it and leaves the
    // owner's pattern alone.
    switch (row.box) {
      case NODE_PATTERN_EXTRACTION:
        As<NodePatternExtraction>(box)->Set("gx", "ROOT", {}, true, 2, 3);
        why = "No sought category selected";
        break;
      case NODE_PATTERN_GUESS_LOCALE:
        As<NodePatternGuessLocale>(box)->Set("gx", "ROOT", "", true, LOCALE_PATTERN_HIGH, true);
        why = "Sought category not selected";
        break;
      default:
        As<NodePatternIdentification>(box)->Set("gx", "ROOT", "WORD", true, "", 2, true);
        why = "Identity not selected";
        break;
    }
    EXPECT_EQ(TakeLog(), Strings{});
    EXPECT_EQ(owner->EntryTexts("Pattern"), stored);
    EXPECT_EQ(row.show(box).substr(0, 3), "gx ");
    EXPECT_EQ(Why(box), why);
    // The box stays bound to pattern 1 although it now differs from what the owner stores there.
    // The group's own check just says that some node is invalid, and the reason has to be asked of
    // the box.
    EXPECT_EQ(IndexOf(box), 1);
    EXPECT_EQ(Why(group.get()), "At least one node is invalid");
  }
}

// Each kind's checks in order, the first failing one named.
TEST_F(Patterns, ValidNamesTheFirstMissingSetting) {
  struct Case {
    NodeType type;
    bool grammarMayBeEmpty;
    std::function<void(Node*)> set;
    // Null means the settings are valid.
    const char* why;
  };
  auto ex = [](const char* g, const char* r, Sought s) {
    return [=](Node* n) { As<NodePatternExtraction>(n)->Set(g, r, s, true, 1, 1); };
  };
  auto lo = [](const char* g, const char* r, const char* s) {
    return [=](Node* n) { As<NodePatternGuessLocale>(n)->Set(g, r, s, true, LOCALE_PATTERN_MEDIUM, false); };
  };
  auto id = [](const char* g, const char* r, const char* s, const char* e) {
    return [=](Node* n) { As<NodePatternIdentification>(n)->Set(g, r, s, true, e, 1, false); };
  };
  auto pa = [](const char* g, const char* r) {
    return [=](Node* n) {
      As<NodePatternParse>(n)->Grammar(g);
      // Skips an empty root, because setting any root while the grammar is empty throws before
      // Valid could be asked.
      if (*r) As<NodePatternParse>(n)->RootCategory(r);
    };
  };
  const Sought one{{"NAME", "Given"}};
  // The flag for an empty grammar works differently by kind. Extraction still demands a grammar.
  // Guess locale accepts a pattern with all three texts empty. Identification drops the demand for
  // a grammar but still needs root category, sought category and identity.
  const Case cases[] = {
      {NODE_PATTERN_EXTRACTION, false, ex("", "R", one), "Grammar not selected"},
      {NODE_PATTERN_EXTRACTION, false, ex("g", "", one), "Root category not selected"},
      {NODE_PATTERN_EXTRACTION, false, ex("g", "R", {}), "No sought category selected"},
      {NODE_PATTERN_EXTRACTION, true, ex("", "R", one), "Grammar not selected"},
      {NODE_PATTERN_EXTRACTION, false, ex("g", "R", one), nullptr},
      {NODE_PATTERN_GUESS_LOCALE, false, lo("", "R", "S"), "Grammar not selected"},
      {NODE_PATTERN_GUESS_LOCALE, false, lo("g", "", "S"), "Root category not selected"},
      {NODE_PATTERN_GUESS_LOCALE, false, lo("g", "R", ""), "Sought category not selected"},
      {NODE_PATTERN_GUESS_LOCALE, false, lo("g", "R", "S"), nullptr},
      {NODE_PATTERN_GUESS_LOCALE, true, lo("", "", ""), nullptr},
      {NODE_PATTERN_IDENTIFICATION, false, id("", "R", "S", "E"), "Grammar not selected"},
      {NODE_PATTERN_IDENTIFICATION, false, id("g", "", "S", "E"), "Root category not selected"},
      {NODE_PATTERN_IDENTIFICATION, false, id("g", "R", "", "E"), "Sought category not selected"},
      {NODE_PATTERN_IDENTIFICATION, false, id("g", "R", "S", ""), "Identity not selected"},
      {NODE_PATTERN_IDENTIFICATION, true, id("", "R", "S", "E"), nullptr},
      {NODE_PATTERN_IDENTIFICATION, true, id("", "", "S", "E"), "Root category not selected"},
      {NODE_PATTERN_IDENTIFICATION, true, id("", "R", "", "E"), "Sought category not selected"},
      {NODE_PATTERN_IDENTIFICATION, true, id("", "R", "S", ""), "Identity not selected"},
      {NODE_PATTERN_PARSE, false, pa("", ""), "Grammar not selected"},
      {NODE_PATTERN_PARSE, false, pa("g", ""), "Root category not selected"},
      {NODE_PATTERN_PARSE, false, pa("g", "R"), nullptr},
  };
  for (const Case& c : cases) {
    const Row& row = *std::find_if(Rows().begin(), Rows().end(), [&](const Row& r) { return r.box == c.type; });
    SCOPED_TRACE(NameOf(c.type) + " " + (c.why ? c.why : "valid"));
    OwnerHold owner = Owner(row, 1);
    // The parse box reads the stored pattern when it is built. Blanking that pattern first makes
    // its cases start from empty settings, as the other kinds do.
    if (IsParse(row)) owner->Entries("Pattern")[0] = Entry{S(""), S("")};
    if (c.grammarMayBeEmpty) GrammarMayBeEmpty(*owner);
    BoxHold box(row.makeBox(NO_INDEX, owner.get(), nullptr, 0, 0));
    c.set(box.get());
    // A valid box has to clear the reason, so the test starts with a text that must not survive.
    std::string why = "stale";
    EXPECT_EQ(box->Valid(why), c.why == nullptr);
    EXPECT_EQ(why, c.why ? c.why : "");
  }
}

TEST_F(Patterns, PatternOfAnOwnerWhoseGrammarMayBeEmptyIsWrittenEmpty) {
  const Row& row = Rows()[1];
  ASSERT_EQ(row.box, NODE_PATTERN_GUESS_LOCALE);
  OwnerHold owner = Owner(row);
  GrammarMayBeEmpty(*owner);
  GroupHold group(Built(row, *owner));
  TakeLog();
  As<NodePatternGuessLocale>(group->Children()[0])->Set("", "", "", false, LOCALE_PATTERN_NEVER, false);
  // The log shows index 0, three empty texts, the element flag, 6 for LOCALE_PATTERN_NEVER and the
  // stop flag. The empty pattern counts as complete here, so it is written at once.
  EXPECT_EQ(TakeLog(), Strings{"SetPattern(0, , , , false, 6, false)"});
  RecordingLog().clear();
  EXPECT_EQ(Why(group->Children()[0]), "valid");
  // Reads the raw log, since TakeLog drops the very line expected here.
  EXPECT_EQ(RecordingLog(), Strings{"GrammarCanBeEmpty()"});
}

TEST_F(Patterns, ParseBoxWritesEachSettingAndNeedsAGrammarForARoot) {
  const Row& row = Rows()[3];
  ASSERT_EQ(row.box, NODE_PATTERN_PARSE);
  OwnerHold owner = Owner(row, 1);
  GroupHold group(row.makeGroup(NO_INDEX, owner.get()));
  ASSERT_EQ(group->Children().size(), 1u);
  auto* box = As<NodePatternParse>(group->Children()[0]);
  EXPECT_EQ(Indices(group.get()), std::vector<long long>{0});
  EXPECT_EQ(row.show(group->Children()[0]), "g0 R0");
  TakeLog();

  // An empty grammar is accepted and written. After that the box itself refuses a root category:
  // the exception is a violated constraint, the log stays empty and the old root R0 remains.
  box->Grammar("");
  EXPECT_EQ(TakeLog(), Strings{"SetGrammar(, 0)"});
  EXPECT_EQ(box->Grammar(), "");
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { box->RootCategory("ROOT"); }), "Error: Grammar not set");
  EXPECT_EQ(box->RootCategory(), "R0");
  EXPECT_EQ(TakeLog(), Strings{});

  // The definition sees the new grammar while it takes it (it lists the
  // categories of the grammar its boxes show).
  std::string seen;
  // This handler replaces the owner's usual answer, so it has to store the grammar itself and mark
  // the call as answered. Reading the box during the call shows that the box takes the new value
  // before it calls the owner.
  owner->AnswerWith("SetGrammar", [&](RecordingBase& d, SlotCall& call) {
    seen = box->Grammar();
    d.Entries("Pattern")[0].at(0) = call.In<std::string>(0);
    call.answered = true;
  });
  box->Grammar("g7");
  EXPECT_EQ(seen, "g7");
  box->RootCategory("ROOT");
  EXPECT_EQ(TakeLog(), (Strings{"SetGrammar(g7, 0)", "SetRootCategory(ROOT, 0)"}));
  EXPECT_EQ(owner->EntryTexts("Pattern"), Strings{"g7 ROOT"});

  // Refusals leave the box as the definition holds it.
  owner->Refuse("SetGrammar");
  // As the box changes before the call, it has to put the old grammar back when the owner refuses:
  // g7 remains, not g8.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->Grammar("g8"); }), "Error: refused SetGrammar");
  EXPECT_EQ(box->Grammar(), "g7");
  owner->Refuse("SetRootCategory");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->RootCategory("OTHER"); }), "Error: refused SetRootCategory");
  EXPECT_EQ(box->RootCategory(), "ROOT");

  // The group never writes a list; its one box is all there is.
  TakeLog();
  group->UpdateDefinition();
  EXPECT_EQ(TakeLog(), Strings{});
  EXPECT_EQ(Why(group.get()), "valid");
}

TEST_F(Patterns, DuplicateGivesAnEmptyDetachedBoxOrIsRefused) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row);
    GroupHold group(Built(row, *owner));
    NodeImp* source = dynamic_cast<NodeImp*>(group->Children()[0]);
    // The copy has to show the standard title of its type, so a new title here reveals whether
    // Duplicate carries it over.
    source->Title("renamed");
    TakeLog();
    if (IsParse(row)) {
      // A parse definition allows one such box, so there is no copy to examine and the loop goes
      // on to the next row.
      EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { source->Duplicate(3, 4, {}); }),
                "Error: Cannot have more than 1 of these per definition");
      continue;
    }
    BoxHold copy(source->Duplicate(300, 400, {source}));
    EXPECT_EQ(TakeLog(), Strings{});
    EXPECT_EQ(copy->Type(), row.box);
    EXPECT_EQ(row.show(copy.get()), row.fresh);
    EXPECT_EQ(IndexOf(copy.get()), -1);
    // The copy knows its owner but has no parent and no index. Knowing the owner is not enough for
    // a write, as the complete settings given below show.
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_EQ(copy->Owner(), owner.get());
    EXPECT_EQ(copy->Title(), "T" + N(row.box));
    EXPECT_EQ(copy->XCoord(), 300u);
    EXPECT_EQ(copy->YCoord(), 400u);
    EXPECT_EQ(copy->PreviousNodes(), std::vector<Node*>{source});
    // Detached: complete settings stay in the copy.
    row.set(copy.get(), "gx");
    EXPECT_EQ(TakeLog(), Strings{});
    EXPECT_EQ(Grammars(*owner), (Strings{"g0", "g1"}));
  }
}

TEST_F(Patterns, NewBoxInAGroupIsWrittenOnceValidAndBoundByTheGroup) {
  for (const Row& row : Rows()) {
    if (IsParse(row)) continue;
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row);
    GroupHold group(Built(row, *owner));
    // AddNode places the new box in front of the given one, so the order is g0, new, g1 and the
    // new box needs position 1.
    Node* fresh = AsGroup(group.get())->AddNode(group->Children()[1]);
    TakeLog();

    // A refused rewrite: the box takes its old settings back, unbound.
    owner->Refuse("AddPattern", 2);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { row.set(fresh, "gx"); }), "Error: refused AddPattern");
    EXPECT_EQ(row.show(fresh), row.fresh);
    EXPECT_EQ(IndexOf(fresh), -1);
    TakeLog();

    row.set(fresh, "gx");
    // The owner can append patterns but not insert one, as the calls here show, so the group
    // clears the list and adds it again in box order. Each pattern is followed by its settings.
    // Those of g1 move with it from position 1 to position 2, while the new box brings its
    // defaults "2 6 2".
    EXPECT_EQ(TakeLog(), (Strings{"RemoveAllPatterns()", StoredAddLine(row, 0), "SetParseOptimization({0 5 0}, 0)",
                                  AddLine(row, "gx"), "SetParseOptimization({2 6 2}, 1)", StoredAddLine(row, 1),
                                  "SetParseOptimization({1 6 1}, 2)"}));
    EXPECT_EQ(Indices(group.get()), (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(Grammars(*owner), (Strings{"g0", "gx", "g1"}));
    // From now on it writes its own pattern only.
    row.set(fresh, "gz");
    EXPECT_EQ(TakeLog(), Strings{SetLine(row, 1, "gz")});
  }
}

TEST_F(Patterns, OptimisationFollowsTheBoxsPattern) {
  for (const Row& row : Rows()) {
    if (IsParse(row)) continue;
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row, 1);
    GroupHold group(row.makeGroup(1, owner.get()));
    Node* fresh = AsGroup(group.get())->AddNode(nullptr);
    TakeLog();
    // Unbound: kept only, then written with the pattern.
    OptimizationOf(fresh).Levels(8);
    EXPECT_EQ(TakeLog(), Strings{});
    row.set(fresh, "gx");
    const Strings log = TakeLog();
    // The new box is the last in the group, so its settings are the last line of the rewrite.
    EXPECT_EQ(log.back(), "SetParseOptimization({2 8 2}, 1)");
    // Bound: written to its own pattern at once.
    OptimizationOf(fresh).ResourceLimit(4);
    EXPECT_EQ(TakeLog(), Strings{"SetParseOptimization({4 8 2}, 1)"});
    // Moved to the top: the same object writes to the new position.
    ParameterParseOptimizationImp* held = &OptimizationOf(fresh);
    // Moves the box in front of the first one. The pointer taken before the move has to stay good,
    // with the settings now writing to index 0 instead of 1.
    AsGroup(group.get())->MoveNode(fresh, group->Children()[0]);
    EXPECT_EQ(IndexOf(fresh), 0);
    TakeLog();
    held->InputLength(0);
    EXPECT_EQ(TakeLog(), Strings{"SetParseOptimization({4 8 0}, 0)"});
    EXPECT_EQ(owner->EntryTexts("ParseOptimization", "0"), Strings{"4 8 0"});
    // A refusal keeps the value the owner holds.
    owner->Refuse("SetParseOptimization");
    // The settings object, like the box, keeps the accepted value: Levels stays 8 after the
    // refused 9.
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { held->Levels(9); }), "Error: refused SetParseOptimization");
    EXPECT_EQ(held->Levels(), 8u);
  }
  // The parse box's settings are the definition's one setting.
  const Row& parse = Rows()[3];
  OwnerHold owner = Owner(parse, 1);
  GroupHold group(parse.makeGroup(NO_INDEX, owner.get()));
  TakeLog();
  As<NodePatternParse>(group->Children()[0])->ParseOptimization()->Levels(10);
  EXPECT_EQ(TakeLog(), Strings{"SetParseOptimization({0 10 0}, 0)"});
}

TEST_F(Patterns, CategoriesTokensAndIdentitiesComeFromTheOwner) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row);
    owner->tokens = {"Given", "Family"};
    owner->Entries("Entity") = {{S("ORG"), S("Organisation"), false}};
    owner->AnswerWith("GetCategoriesFromGrammar", [](RecordingBase&, SlotCall& call) {
      // Returns the grammar it was asked for as the description, so the test can see which grammar
      // the box passed on.
      call.args[1].out(std::vector<AbbrevDesc>{{"C", call.In<std::string>(0)}});
      call.answered = true;
    });
    owner->AnswerWith("GetCategories", [](RecordingBase&, SlotCall& call) {
      call.args[0].out(std::vector<AbbrevDesc>{{"P", "parse " + N(call.In<unsigned>(1))}});
      call.answered = true;
    });
    GroupHold group(Built(row, *owner));
    Node* box = group->Children()[IsParse(row) ? 0 : 1];
    TakeLog();
    // Starts with an entry that has to be gone after the first call, since the list is to be
    // replaced and not extended.
    std::vector<AbbrevDesc> out{{"old", "old"}};
    auto categories = [&] {
      std::string text;
      for (const AbbrevDesc& c : out) text += c.abbreviation + ":" + c.description + " ";
      return text;
    };
    switch (row.box) {
      case NODE_PATTERN_EXTRACTION: {
        auto* b = As<NodePatternExtraction>(box);
        b->GrammarCategories(out);
        EXPECT_EQ(categories(), "C:g1 ");
        b->GrammarCategories("other", out);
        EXPECT_EQ(categories(), "C:other ");
        Strings tokens;
        b->AvailableTokens(tokens);
        EXPECT_EQ(tokens, (Strings{"Given", "Family"}));
        // The incomplete pattern stays in the box, whose grammar is now empty. Asking for
        // categories then has to empty the list, not leave the previous answer in it.
        b->Set("", "R", {}, true, 1, 1);
        b->GrammarCategories(out);
        EXPECT_EQ(categories(), "");
        break;
      }
      case NODE_PATTERN_GUESS_LOCALE:
        As<NodePatternGuessLocale>(box)->GrammarCategories(out);
        EXPECT_EQ(categories(), "C:g1 ");
        break;
      case NODE_PATTERN_IDENTIFICATION: {
        auto* b = As<NodePatternIdentification>(box);
        b->GrammarCategories(out);
        EXPECT_EQ(categories(), "C:g1 ");
        b->AvailableIdentities(out);
        EXPECT_EQ(categories(), "ORG:Organisation ");
        break;
      }
      default:
        // Without a grammar argument the parse box asks the owner for the categories of pattern 0.
        // The overload with a name asks for those of that grammar, as the other kinds do.
        As<NodePatternParse>(box)->GrammarCategories(out);
        EXPECT_EQ(categories(), "P:parse 0 ");
        As<NodePatternParse>(box)->GrammarCategories("other", out);
        EXPECT_EQ(categories(), "C:other ");
        break;
    }
  }
}

TEST_F(Patterns, BoxReportsItsGrammarAsALibraryItUses) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row);
    GroupHold group(row.makeGroup(1, owner.get()));
    const NodeImp* box = dynamic_cast<NodeImp*>(group->Children()[0]);
    LibraryUsageContext context{nullptr, owner.get()};
    std::vector<UserOfFileLoaded> users;
    // The owner does hold g1, but this box does not use it. "G0" differs from the box's grammar in
    // case alone, so names have to match exactly.
    box->UsageOfLibrary("g1", &context, users);
    box->UsageOfLibrary("G0", &context, users);
    EXPECT_TRUE(users.empty());
    box->UsageOfLibrary("g0", &context, users);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].node, static_cast<const Node*>(box));
    EXPECT_EQ(users[0].definition, static_cast<Definition*>(owner.get()));
    EXPECT_FALSE(users[0].flag);
  }
}

TEST_F(Patterns, RunForwardsTheBoxsPatternAndHandsTheResultBack) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.box));
    OwnerHold owner = Owner(row);
    GroupHold group(Built(row, *owner));
    TakeLog();
    EXPECT_EQ(row.run(group->Children().back()), &marker);
    // The last box is bound to pattern 1, except in the parse group, whose one box has index 0.
    const std::string index = IsParse(row) ? "0" : "1";
    EXPECT_EQ(TakeLog(), Strings{"Run(abc, " + N(row.box) + ", " + index + ", )"});
  }
}

// ---- groups ----

TEST_F(Patterns, GroupBuildsOneBoxAPatternStackedAndLinked) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.group));
    OwnerHold owner = Owner(row, 3);
    TakeLog();
    // A count of 0 builds no box. The parse group still calls itself valid, while the other kinds
    // ask for at least one pattern.
    GroupHold empty(row.makeGroup(0, owner.get()));
    EXPECT_TRUE(empty->Children().empty());
    EXPECT_EQ(Why(empty.get()), IsParse(row) ? "valid" : "At least 1 pattern must be entered");
    EXPECT_EQ(TakeLog(), Strings{});

    GroupHold fresh(row.makeGroup(NO_INDEX, owner.get()));
    // NO_INDEX builds one new box instead: bound to pattern 0 for parse, unbound for the others.
    EXPECT_EQ(Indices(fresh.get()), std::vector<long long>{IsParse(row) ? 0 : -1});
    TakeLog();
    if (IsParse(row)) continue;

    GroupHold three(row.makeGroup(3, owner.get()));
    Strings reads;
    for (unsigned i = 0; i < 3; ++i) {
      const std::string outputs = row.box == NODE_PATTERN_GUESS_LOCALE ? "_, _, _, _, _" : "_, _, _, _, _, _";
      reads.insert(reads.end(), {"GetGrammar(" + N(i) + ")", "GetPattern(" + N(i) + ", " + outputs + ")",
                                 "GetParseOptimization(" + N(i) + ")"});
    }
    EXPECT_EQ(TakeLog(), reads);
    EXPECT_EQ(Indices(three.get()), (std::vector<long long>{0, 1, 2}));
    const std::string element = ElementName(row.box);
    const std::string group = ElementName(row.group);
    const unsigned b = row.box, g = row.group;
    // Seeded: the box is 100 + type wide, 20 + type high, spaced 1 + type % 7
    // above and 2 + type % 5 below; the group pads 7 + type % 2 left and
    // 5 + type % 4 at the top.
    const unsigned x = 10 + 7 + g % 2, y0 = 20 + 5 + g % 4, step = 20 + b + 2 + b % 5 + 1 + b % 7;
    const std::string size = " " + N(100 + b) + "x" + N(20 + b);
    // The group's own size is read back from it and not predicted; a lower bound for its height
    // follows after the dump.
    std::string expected = "1 " + group + " #0 '' @10,20 " + N(three->Width()) + "x" + N(three->Height()) +
                           " prev[] valid\n";
    // The dump numbers the group 1 and its boxes 2, 3 and 4. The prev list names the box above, so
    // the box with i = 2 is number 4 and shows prev[3], while the first box shows an empty list.
    for (unsigned i = 0; i < 3; ++i)
      expected += N(i + 2) + " " + element + " #" + N(i) + " '' @" + N(x) + "," + N(y0 + i * step) + size + " prev[" +
                  (i ? N(i + 1) : "") + "] valid\n";
    EXPECT_EQ(tvpptest::DiagramDump({three.get()}), expected);
    EXPECT_GE(three->Height(), 3 * step);

    // A copy for another owner: the same boxes, bound alike, their settings
    // pointed at the new owner.
    OwnerHold other = Owner(row, 0);
    GroupHold copy(dynamic_cast<GroupImp*>(three->Clone({}, other.get(), nullptr)));
    EXPECT_EQ(Indices(copy.get()), (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(row.show(copy->Children()[2]), row.show(three->Children()[2]));
    EXPECT_EQ(OptimizationOf(copy->Children()[2]).Owner(), other.get());
    EXPECT_EQ(TakeLog(), Strings{});
  }
}

TEST_F(Patterns, GroupWithoutMemoryForABoxEndsWhatItBuilt) {
  const Row& row = Rows()[0];
  OwnerHold owner = Owner(row, 2);
  GroupHold group(Built(row, *owner));
  // Taken after the first group exists, so that equal counts below mean a failed attempt gave back
  // every block it took.
  const size_t blocks = ZxbMemPool::liveBlocks();
  ZxbMemPool::failNthGetBytes(1);
  // AddNode reports missing memory by returning null and leaves the group's two boxes as they
  // were. Building a whole group throws instead, as the next case shows.
  EXPECT_EQ(AsGroup(group.get())->AddNode(nullptr), nullptr);
  EXPECT_EQ(group->Children().size(), 2u);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks);
  ZxbMemPool::failNthGetBytes(3);  // the group, its first box, then none
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { row.makeGroup(2, owner.get()); }), "Error: Out of memory");
  EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks);
  // Ends the injected failures, so that later allocations are not affected.
  ZxbMemPool::failNthGetBytes(0);
}

TEST_F(Patterns, AddNodeWritesNothingAndKeepsToTheOwnersLimit) {
  for (const Row& row : Rows()) {
    if (IsParse(row)) continue;
    SCOPED_TRACE(NameOf(row.group));
    OwnerHold owner = Owner(row);
    GroupHold group(Built(row, *owner));
    Node* first = group->Children()[0];
    TakeLog();
    Node* added = AsGroup(group.get())->AddNode(first);
    // The group asks the owner whether a third box may join the two it has. That question is the
    // one call made; the new box is not a pattern yet.
    EXPECT_EQ(TakeLog(), Strings{"AllowMore(" + N(row.box) + ", 2)"});
    EXPECT_EQ(group->Children()[0], added);
    // An index names the owner's pattern and not the place in the group. The old boxes therefore
    // keep 0 and 1 although they have moved down one place.
    EXPECT_EQ(Indices(group.get()), (std::vector<long long>{-1, 0, 1}));
    EXPECT_EQ(added->PreviousNodes(), std::vector<Node*>{});
    // The box that was first now follows the new one, so its link has to be changed along with the
    // list.
    EXPECT_EQ(first->PreviousNodes(), std::vector<Node*>{added});
    EXPECT_EQ(Grammars(*owner), (Strings{"g0", "g1"}));

    // Allows one to three boxes. The group has three by now, while the owner stores just two
    // patterns, so the refusal shows that boxes count even before they are written.
    owner->Limit(row.box, 1, 3);
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { AsGroup(group.get())->AddNode(nullptr); }),
              "Error: Cannot add node");
    GroupHold elsewhere(Built(row, *owner));
    // Raises the limit again, so that the next refusal can come only from the node that belongs to
    // another group.
    owner->Limit(row.box, 0, 10);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { AsGroup(group.get())->AddNode(elsewhere->Children()[0]); }),
              "Error: No such node 'after'");
    EXPECT_EQ(group->Children().size(), 3u);
  }
}

TEST_F(Patterns, RewriteLeavesOutInvalidBoxesAndShiftsTheRest) {
  for (const Row& row : Rows()) {
    if (IsParse(row)) continue;
    SCOPED_TRACE(NameOf(row.group));
    OwnerHold owner = Owner(row, 3);
    GroupHold group(row.makeGroup(3, owner.get()));
    // Makes the middle box incomplete while it is still bound to pattern 1, so the rewrite has to
    // take its index away.
    row.unset(group->Children()[1]);
    TakeLog();
    group->UpdateDefinition();
    // The box with g2 moves from pattern 2 to pattern 1 and takes its settings "2 7 2" along.
    // Otherwise it would inherit the "1 6 1" that the owner still had stored for position 1.
    EXPECT_EQ(TakeLog(), (Strings{"RemoveAllPatterns()", StoredAddLine(row, 0), "SetParseOptimization({0 5 0}, 0)",
                                  "AddPattern(g2" + row.storedArgs(2) + ")", "SetParseOptimization({2 7 2}, 1)"}));
    EXPECT_EQ(Indices(group.get()), (std::vector<long long>{0, -1, 1}));
    EXPECT_EQ(Grammars(*owner), (Strings{"g0", "g2"}));
    EXPECT_EQ(owner->EntryTexts("ParseOptimization", "1"), Strings{"2 7 2"});
    // The last box now writes to the pattern it moved to.
    TakeLog();
    OptimizationOf(group->Children()[2]).Levels(9);
    EXPECT_EQ(TakeLog(), Strings{"SetParseOptimization({2 9 2}, 1)"});
  }
}

TEST_F(Patterns, MoveAndRemoveWriteTheListInTheNewOrder) {
  for (const Row& row : Rows()) {
    if (IsParse(row)) continue;
    SCOPED_TRACE(NameOf(row.group));
    OwnerHold owner = Owner(row);
    GroupHold group(Built(row, *owner));
    Node* a = group->Children()[0];
    Node* b = group->Children()[1];
    TakeLog();
    // MoveNode places its first argument in front of the second, so b with g1 becomes pattern 0.
    AsGroup(group.get())->MoveNode(b, a);
    EXPECT_EQ(TakeLog(), (Strings{"RemoveAllPatterns()", StoredAddLine(row, 1), "SetParseOptimization({1 6 1}, 0)",
                                  StoredAddLine(row, 0), "SetParseOptimization({0 5 0}, 1)"}));
    // The indices read 0, 1 as before, but they were given out anew: b now has 0 and a has 1.
    EXPECT_EQ(Indices(group.get()), (std::vector<long long>{0, 1}));
    EXPECT_EQ(IndexOf(b), 0);

    // With a minimum of 2 and two boxes left, the removal is refused.
    owner->Limit(row.box, 2, 10);
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { AsGroup(group.get())->RemoveNode(a); }),
              "Error: Cannot remove node");
    // Lowers the minimum, so the next refusal is due to the foreign node and not to the limit.
    owner->Limit(row.box, 0, 10);
    GroupHold elsewhere(Built(row, *owner));
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { group->RemoveNode(elsewhere->Children()[0]); }),
              "Error: No such node 'node'");
    // Neither refused removal has touched the owner's list, which still has the order set by the
    // move.
    EXPECT_EQ(Grammars(*owner), (Strings{"g1", "g0"}));

    // Through the group base's slot as through the interface; the last
    // pattern may go, and the group is then invalid.
    group->RemoveNode(b);
    AsGroup(group.get())->RemoveNode(a);
    EXPECT_EQ(Grammars(*owner), Strings{});
    EXPECT_TRUE(group->Children().empty());
    EXPECT_EQ(Why(group.get()), "At least 1 pattern must be entered");
  }
}

TEST_F(Patterns, RenamedEntityIsWrittenByTheBoxesWithAGrammar) {
  const Row& row = Rows()[2];
  ASSERT_EQ(row.group, GROUP_PATTERN_IDENTIFICATION);
  OwnerHold owner = Owner(row);
  // Has to happen before the group is built, because a box reads its pattern when it is created.
  owner->Entries("Pattern")[0].at(4) = S("ORG");
  auto* group = GroupPatternIdentificationImp::PoolNew(static_cast<zx_session_info_*>(nullptr), 2u, 0u, 0u,
                                                       std::vector<Node*>{}, static_cast<DefinitionImp*>(owner.get()),
                                                       static_cast<GroupImp*>(nullptr));
  GroupHold hold(group);
  auto* pending = As<NodePatternIdentification>(group->AddNode(nullptr));
  // Without a grammar this is not a pattern yet, so the box stays unbound and nothing is written.
  pending->Set("", "R", "S", true, "ORG", 1, false);
  TakeLog();
  group->UpdateRenameEntity("ORG", "COMPANY");
  // One write is expected: pattern 0 with its other fields unchanged and the new identity. The
  // unbound box takes the new name too, but without a write, and the box with identity E1 is left
  // alone.
  EXPECT_EQ(TakeLog(), Strings{"SetPattern(0, g0, R0, S0, false, COMPANY, 5, true)"});
  EXPECT_EQ(pending->Identity(), "COMPANY");
  EXPECT_EQ(As<NodePatternIdentification>(group->Children()[1])->Identity(), "E1");
  EXPECT_EQ(Indices(group), (std::vector<long long>{0, 1, -1}));
}

TEST_F(Patterns, RemovedEntityTakesAllItsPatternsWhateverTheLimit) {
  const Row& row = Rows()[2];
  OwnerHold owner = Owner(row, 4);
  // Pattern 2 keeps its own identity E2, so it is the one to survive, with patterns removed both
  // before and after it.
  for (unsigned i : {0u, 1u, 3u}) owner->Entries("Pattern")[i].at(4) = S("ORG");
  // With a minimum of 4 and four boxes, an ordinary RemoveNode would be refused; removing the
  // entity has to go through regardless.
  owner->Limit(row.box, 4, 10);
  auto* group = GroupPatternIdentificationImp::PoolNew(static_cast<zx_session_info_*>(nullptr), 4u, 0u, 0u,
                                                       std::vector<Node*>{}, static_cast<DefinitionImp*>(owner.get()),
                                                       static_cast<GroupImp*>(nullptr));
  GroupHold hold(group);
  TakeLog();
  group->UpdateRemoveEntity("ORG");
  // The three boxes go first and the list is then written once, not once for each box. The
  // survivor moves from pattern 2 to pattern 0 with its settings "2 7 2".
  EXPECT_EQ(TakeLog(), (Strings{"RemoveAllPatterns()", "AddPattern(g2" + row.storedArgs(2) + ")",
                                "SetParseOptimization({2 7 2}, 0)"}));
  EXPECT_EQ(Indices(group), std::vector<long long>{0});
  EXPECT_EQ(Grammars(*owner), Strings{"g2"});
  // The box above the survivor is gone, so the survivor must not keep a link to it.
  EXPECT_TRUE(group->Children()[0]->PreviousNodes().empty());

  group->UpdateRemoveEntity("E2");
  EXPECT_EQ(Grammars(*owner), Strings{});
  EXPECT_EQ(Why(group), "At least 1 pattern must be entered");
}

TEST_F(Patterns, GroupListsEachGrammarOnceAndTheCategoriesOfEach) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.group));
    OwnerHold owner = Owner(row, 3);
    // Two boxes now share g0, which separates the two lists below: one keeps a name once, the
    // other repeats it.
    owner->Entries("Pattern")[2].at(0) = S("g0");
    owner->AnswerWith("GetCategoriesFromGrammar", [](RecordingBase&, SlotCall& call) {
      const std::string& grammar = call.In<std::string>(0);
      call.args[1].out(std::vector<AbbrevDesc>{{"SHARED", grammar}, {grammar + "X", grammar}});
      call.answered = true;
    });
    owner->AnswerWith("GetCategories", [](RecordingBase&, SlotCall& call) {
      call.args[0].out(std::vector<AbbrevDesc>{{"P", "parse " + N(call.In<unsigned>(1))}});
      call.answered = true;
    });
    GroupHold group(row.makeGroup(IsParse(row) ? 1 : 3, owner.get()));
    if (!IsParse(row)) AsGroup(group.get())->AddNode(nullptr);  // no grammar yet
    // The caller's map already names g1 with another type. That entry has to stay as it is, and
    // grammars not yet in the map are added to it.
    LibraryFiles libraries{{"g1", LIBRARY_VOCABULARY}};
    // Unlike the map of libraries, this list is replaced: the old entry must not appear in the
    // result.
    std::vector<AbbrevDesc> categories{{"old", "old"}};
    std::string listed, text;
    switch (row.group) {
      case GROUP_PATTERN_EXTRACTION: {
        auto* g = dynamic_cast<GroupPatternExtractionImp*>(group.get());
        g->AllLibraries(libraries);
        g->GetCategoriesFromGrammars(categories);
        break;
      }
      case GROUP_PATTERN_GUESS_LOCALE: {
        auto* g = dynamic_cast<GroupPatternGuessLocaleImp*>(group.get());
        g->AllLibraries(libraries);
        g->GetCategoriesFromGrammars(categories);
        break;
      }
      case GROUP_PATTERN_IDENTIFICATION: {
        auto* g = dynamic_cast<GroupPatternIdentificationImp*>(group.get());
        g->AllLibraries(libraries);
        g->GetCategoriesFromGrammars(categories);
        break;
      }
      default: {
        auto* g = dynamic_cast<GroupPatternParseImp*>(group.get());
        g->AllLibraries(libraries);
        g->GetCategoriesFromGrammars(categories);
        break;
      }
    }
    for (const auto& [name, type] : libraries) listed += name + ":" + N(type) + " ";
    for (const AbbrevDesc& c : categories) text += c.abbreviation + "/" + c.description + " ";
    if (IsParse(row)) {
      // The parse group's one box uses g0. The g1 shown here is the entry the caller put in
      // beforehand.
      EXPECT_EQ(listed, "g0:1 g1:5 ");
      EXPECT_EQ(text, "P/parse 0 ");
    } else {
      EXPECT_EQ(listed, "g0:1 g1:5 ");
      // Categories are joined box by box without removing duplicates, so g0's two entries appear
      // twice and SHARED three times. The box without a grammar adds nothing.
      EXPECT_EQ(text, "SHARED/g0 g0X/g0 SHARED/g1 g1X/g1 SHARED/g0 g0X/g0 ");
    }
  }
}

TEST_F(Patterns, GroupRunForwardsItsTypeAndHandsTheResultBack) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(NameOf(row.group));
    OwnerHold owner = Owner(row);
    GroupHold group(Built(row, *owner));
    TakeLog();
    Output* result = nullptr;
    switch (row.group) {
      // Each group kind has a Run of its own in its interface, so the call needs the cast that
      // fits the row.
      case GROUP_PATTERN_EXTRACTION: result = As<GroupPatternExtraction>(group.get())->Run("abc"); break;
      case GROUP_PATTERN_GUESS_LOCALE: result = As<GroupPatternGuessLocale>(group.get())->Run("abc"); break;
      case GROUP_PATTERN_IDENTIFICATION: result = As<GroupPatternIdentification>(group.get())->Run("abc"); break;
      default: result = As<GroupPatternParse>(group.get())->Run("abc"); break;
    }
    EXPECT_EQ(result, &marker);
    // A group passes its own type and index 0, where a box passes the index of its pattern. The
    // type is what tells the owner to run the whole group.
    EXPECT_EQ(TakeLog(), Strings{"Run(abc, " + N(row.group) + ", 0, )"});
  }
}

}  // namespace
