// The default appearance tables, through libtvpp.so itself.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using namespace tvpptest;

// One node or group accessor pair, its values carried as text.
struct BoxAccessor {
  std::string name;
  unsigned firstRow;
  unsigned rows;
  // The start-up value as text, which TearDown also uses to put the table back.
  std::string initial;
  std::function<std::string(NodeType, DefinitionType)> get;
  std::function<void(NodeType, const std::string&, DefinitionType)> set;
  // The upper end is excluded: firstRow 5 with 3 rows covers types 5, 6 and 7, not 8.
  bool Has(unsigned type) const { return type >= firstRow && type < firstRow + rows; }
};

const unsigned NODE_ROWS = NUM_NODE_TYPES;
const unsigned GROUP_ROWS = NUM_NODE_TYPES - FIRST_GROUP_NODE_TYPE;

// Callers pass the same overloaded name twice; the parameter types here decide which overload is
// the getter and which the setter.
BoxAccessor Texts(const char* name, const std::string& (*get)(NodeType, DefinitionType),
                  void (*set)(NodeType, const std::string&, DefinitionType)) {
  return {name, 0, NODE_ROWS, "0x0", [get](NodeType t, DefinitionType d) { return get(t, d); }, set};
}
// Carries an unsigned table as text so that one test body serves all tables. The setter parses
// with std::stoul, so values passed to it must be decimal digits: "120" is stored as 120 and read
// back as "120".
BoxAccessor Numbers(const char* name, unsigned (*get)(NodeType, DefinitionType),
                    void (*set)(NodeType, unsigned, DefinitionType), unsigned first, unsigned rows) {
  return {name, first, rows, "0",
          [get](NodeType t, DefinitionType d) { return std::to_string(get(t, d)); },
          [set](NodeType t, const std::string& v, DefinitionType d) { set(t, std::stoul(v), d); }};
}

const std::vector<BoxAccessor>& Accessors() {
  static const std::vector<BoxAccessor> all = [] {
    std::vector<BoxAccessor> a = {
        Texts("Node::DefaultBorderColor", &Node::DefaultBorderColor, &Node::DefaultBorderColor),
        Texts("Node::DefaultBackgroundColor", &Node::DefaultBackgroundColor, &Node::DefaultBackgroundColor),
        Texts("Node::DefaultTitle", &Node::DefaultTitle, &Node::DefaultTitle),
        Numbers("Node::DefaultTopSpacing", &Node::DefaultTopSpacing, &Node::DefaultTopSpacing, 0, NODE_ROWS),
        Numbers("Node::DefaultBottomSpacing", &Node::DefaultBottomSpacing, &Node::DefaultBottomSpacing, 0,
                NODE_ROWS),
        Numbers("Node::DefaultRightSpacing", &Node::DefaultRightSpacing, &Node::DefaultRightSpacing, 0,
                NODE_ROWS),
        Numbers("Node::DefaultLeftSpacing", &Node::DefaultLeftSpacing, &Node::DefaultLeftSpacing, 0, NODE_ROWS),
        Numbers("Node::DefaultHeight", &Node::DefaultHeight, &Node::DefaultHeight, 0, NODE_ROWS),
        Numbers("Node::DefaultWidth", &Node::DefaultWidth, &Node::DefaultWidth, 0, NODE_ROWS),
        Numbers("Group::DefaultTopPadding", &Group::DefaultTopPadding, &Group::DefaultTopPadding,
                FIRST_GROUP_NODE_TYPE, GROUP_ROWS),
        Numbers("Group::DefaultBottomPadding", &Group::DefaultBottomPadding, &Group::DefaultBottomPadding,
                FIRST_GROUP_NODE_TYPE, GROUP_ROWS),
        Numbers("Group::DefaultLeftPadding", &Group::DefaultLeftPadding, &Group::DefaultLeftPadding,
                FIRST_GROUP_NODE_TYPE, GROUP_ROWS),
        Numbers("Group::DefaultRightPadding", &Group::DefaultRightPadding, &Group::DefaultRightPadding,
                FIRST_GROUP_NODE_TYPE, GROUP_ROWS),
    };
    // Index 2 is the DefaultTitle row by its position in the list above; a row inserted before it
    // would shift the exception to another table.
    a[2].initial = "";  // titles start empty
    return a;
  }();
  return all;
}

// Every entry of every table as text, to see that a refused call changed nothing.
std::vector<std::string> Snapshot() {
  std::vector<std::string> all;
  // The fixed order of table, box type and definition type lets two snapshots be compared position
  // by position. The note values are not part of it.
  for (const BoxAccessor& a : Accessors())
    for (unsigned t = a.firstRow; t < a.firstRow + a.rows; ++t)
      for (int d = 0; d < NUM_DEFINITION_TYPES; ++d)
        all.push_back(a.get(NodeType(t), DefinitionType(d)));
  return all;
}

using NoteGetter = unsigned (*)();
using NoteSetter = void (*)(unsigned);

const char NODE_TYPE_TEXT[] = "Error: Node type is not valid for this definition";
const char DEFINITION_TYPE_TEXT[] = "Error: Invalid definition type";
// The exact set of handler types expected to catch the failure. It is compared for equality, so
// one catcher too many fails a test just as one missing does.
const unsigned INVALID_INPUT = BY_STD | BY_EXCEPTION | BY_SINGLE | BY_INVALID_INPUT;

class Appearance : public ::testing::Test {
 protected:
  // The tables are process-wide: every test leaves them as it found them.
  void TearDown() override {
    // One call per box type is enough, because a set with DEFINITION_ALL writes the whole row.
    for (const BoxAccessor& a : Accessors())
      for (unsigned t = a.firstRow; t < a.firstRow + a.rows; ++t) a.set(NodeType(t), a.initial, DEFINITION_ALL);
    Note::DefaultBorderColor("0x0");
    Note::DefaultBackgroundColor("0x0");
    Note::DefaultTitle("");
    // DefaultComment hands out a reference to the stored text, so it is emptied in place.
    Note::DefaultComment().clear();
    // The explicit element type picks the setter overload of each name; without it the list would
    // be ambiguous.
    for (NoteSetter set : std::initializer_list<NoteSetter>{
             &Note::DefaultTopSpacing, &Note::DefaultBottomSpacing, &Note::DefaultLeftSpacing,
             &Note::DefaultRightSpacing, &Note::DefaultHeight, &Note::DefaultWidth})
      set(0);
  }
};

TEST_F(Appearance, InitialValues) {
  for (const BoxAccessor& a : Accessors()) {
    SCOPED_TRACE(a.name);
    // The bound includes DEFINITION_ALL, so the read through the shared column is checked too.
    for (unsigned t = a.firstRow; t < a.firstRow + a.rows; ++t)
      for (int d = 0; d <= DEFINITION_ALL; ++d) ASSERT_EQ(a.get(NodeType(t), DefinitionType(d)), a.initial) << t;
  }
  EXPECT_EQ(Note::DefaultBorderColor(), "0x0");
  EXPECT_EQ(Note::DefaultBackgroundColor(), "0x0");
  EXPECT_EQ(Note::DefaultTitle(), "");
  EXPECT_EQ(Note::DefaultComment(), "");
  for (NoteGetter get : std::initializer_list<NoteGetter>{
           &Note::DefaultTopSpacing, &Note::DefaultBottomSpacing, &Note::DefaultLeftSpacing,
           &Note::DefaultRightSpacing, &Note::DefaultHeight, &Note::DefaultWidth})
    EXPECT_EQ(get(), 0u);
}

TEST_F(Appearance, AllReadsColumnZeroAndWritesTheRow) {
  for (const BoxAccessor& a : Accessors()) {
    SCOPED_TRACE(a.name);
    // The second row of the table, so that there is a neighbour on both sides to show a write
    // landing in the wrong row.
    const NodeType t = NodeType(a.firstRow + 1);
    a.set(t, "120", DEFINITION_ALL);
    for (int d = 0; d < NUM_DEFINITION_TYPES; ++d) EXPECT_EQ(a.get(t, DefinitionType(d)), "120") << d;
    EXPECT_EQ(a.get(NodeType(a.firstRow), DEFINITION_CASE), a.initial) << "the row above";
    EXPECT_EQ(a.get(NodeType(a.firstRow + 2), DEFINITION_CASE), a.initial) << "the row below";

    // DEFINITION_ALL reads the entry of DEFINITION_CASE: it gives 7 after this set, and still 7
    // once the match entry holds 9.
    a.set(t, "7", DEFINITION_CASE);
    EXPECT_EQ(a.get(t, DEFINITION_ALL), "7");
    a.set(t, "9", DEFINITION_MATCH);
    EXPECT_EQ(a.get(t, DEFINITION_ALL), "7");
  }
}

TEST_F(Appearance, ASingleSetWritesOneEntry) {
  for (const BoxAccessor& a : Accessors()) {
    SCOPED_TRACE(a.name);
    // The last row shows that the upper end of the table is accepted, while the loop below checks
    // that the other columns keep their initial value.
    const NodeType last = NodeType(a.firstRow + a.rows - 1);
    a.set(last, "33", DEFINITION_IDENTIFICATION);
    for (int d = 0; d < NUM_DEFINITION_TYPES; ++d)
      EXPECT_EQ(a.get(last, DefinitionType(d)), d == DEFINITION_IDENTIFICATION ? "33" : a.initial) << d;
  }
}

TEST_F(Appearance, TypesOutsideTheTableAreRefusedAndChangeNothing) {
  // Puts in a value other than the initial one first, so that a refused call which reset a table
  // would show up in the comparison as well.
  for (const BoxAccessor& a : Accessors()) a.set(NodeType(a.firstRow), "5", DEFINITION_PARSE);
  const std::vector<std::string> before = Snapshot();

  for (const BoxAccessor& a : Accessors()) {
    SCOPED_TRACE(a.name);
    // For the node tables just these three are refused. The group tables also refuse every type
    // below FIRST_GROUP_NODE_TYPE, which the size check below confirms.
    std::vector<unsigned> refused = {NODE_TYPE_NONE, 200, static_cast<unsigned>(-1)};
    for (unsigned t = 0; t < NUM_NODE_TYPES; ++t)
      if (!a.Has(t)) refused.push_back(t);
    if (a.firstRow == FIRST_GROUP_NODE_TYPE) {
      EXPECT_EQ(refused.size(), 3u + FIRST_GROUP_NODE_TYPE);
    }
    for (unsigned t : refused) {
      // DefinitionType(11) is wrong as well, yet the node type text is still expected: the box
      // type is checked before the definition type.
      for (DefinitionType d : {DEFINITION_CASE, DEFINITION_ALL, DefinitionType(11)}) {
        auto get = [&] { a.get(NodeType(t), d); };
        auto set = [&] { a.set(NodeType(t), "1", d); };
        EXPECT_EQ(CatchersOf(get), INVALID_INPUT) << t;
        EXPECT_EQ(WhatOf(get), NODE_TYPE_TEXT) << t;
        EXPECT_EQ(CatchersOf(set), INVALID_INPUT) << t;
        EXPECT_EQ(WhatOf(set), NODE_TYPE_TEXT) << t;
      }
    }
    // Here the box type is valid, so the definition type alone causes the refusal.
    for (int d : {11, 12, 1000, -1}) {
      auto get = [&] { a.get(NodeType(a.firstRow), DefinitionType(d)); };
      auto set = [&] { a.set(NodeType(a.firstRow), "1", DefinitionType(d)); };
      EXPECT_EQ(CatchersOf(get), INVALID_INPUT) << d;
      EXPECT_EQ(WhatOf(get), DEFINITION_TYPE_TEXT) << d;
      EXPECT_EQ(CatchersOf(set), INVALID_INPUT) << d;
      EXPECT_EQ(WhatOf(set), DEFINITION_TYPE_TEXT) << d;
    }
  }
  // Compared once after all refused calls on all tables, so a write that strayed into another
  // table is noticed too.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Appearance, NoteValues) {
  Note::DefaultBorderColor("0xFF0000");
  Note::DefaultBackgroundColor("0x00FF00");
  Note::DefaultTitle("Remark");
  Note::DefaultWidth(140);
  Note::DefaultHeight(60);
  // The four spacings get different values so that two mixed-up accessors would be noticed.
  Note::DefaultTopSpacing(1);
  Note::DefaultBottomSpacing(2);
  Note::DefaultLeftSpacing(3);
  Note::DefaultRightSpacing(4);
  // Assigned through the returned reference; the line break characters must come back in the same
  // order.
  Note::DefaultComment() = "first\n\rsecond";
  EXPECT_EQ(Note::DefaultBorderColor(), "0xFF0000");
  EXPECT_EQ(Note::DefaultBackgroundColor(), "0x00FF00");
  EXPECT_EQ(Note::DefaultTitle(), "Remark");
  EXPECT_EQ(Note::DefaultWidth(), 140u);
  EXPECT_EQ(Note::DefaultHeight(), 60u);
  EXPECT_EQ(Note::DefaultTopSpacing(), 1u);
  EXPECT_EQ(Note::DefaultBottomSpacing(), 2u);
  EXPECT_EQ(Note::DefaultLeftSpacing(), 3u);
  EXPECT_EQ(Note::DefaultRightSpacing(), 4u);
  EXPECT_EQ(Note::DefaultComment(), "first\n\rsecond");
  // The box tables are apart from the note values.
  EXPECT_EQ(Node::DefaultBorderColor(NODE_LIB_CHOP, DEFINITION_ALL), "0x0");
}

}  // namespace
