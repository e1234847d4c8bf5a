// The shape of the public surface: one Definition part per definition and
// one Node part per box whichever way they are reached, and the tables the
// enumerations stand for.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "objectmodel/support/LibraryTypes.h"
#include "objectmodel/support/NodeTypeNames.h"
#include "test_group.h"
#include "test_definition.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::TestDefinitionBase;
using tvpptest::TestKindImp;

template <class Kind>
class DefinitionKinds : public ::testing::Test {};
using Kinds = ::testing::Types<DefinitionAnalysis, DefinitionCase, DefinitionExtraction, DefinitionGender,
                               DefinitionGuessLanguage, DefinitionGuessLocale, DefinitionIdentification,
                               DefinitionMatch, DefinitionParse, DefinitionStandardization>;
// A kind is tested only if it appears in the list above.
TYPED_TEST_SUITE(DefinitionKinds, Kinds);

TYPED_TEST(DefinitionKinds, OneDefinitionPartBothWays) {
  TestKindImp<TypeParam> object;
  // The two conversions take different inheritance paths. Virtual inheritance makes them meet in
  // one Definition; without it there would be two parts and two addresses.
  Definition* throughKind = static_cast<TypeParam*>(&object);
  Definition* throughBase = static_cast<TestDefinitionBase*>(&object);
  EXPECT_EQ(throughKind, throughBase);
  // These casts go sideways between sibling bases, which works because the whole object contains
  // both.
  EXPECT_EQ(dynamic_cast<TypeParam*>(throughBase), static_cast<TypeParam*>(&object));
  EXPECT_EQ(dynamic_cast<TestDefinitionBase*>(throughKind), static_cast<TestDefinitionBase*>(&object));
  // A name set through one path must be read through the other, so both reach the same stored
  // string.
  throughKind->Name("renamed");
  EXPECT_EQ(throughBase->Name(), "renamed");
}

// A group class reaches Node through its interface and through the
// implementation base.
TEST(BoxInterfaces, OneNodePartBothWays) {
  tvpptest::TestGroup<> group(nullptr, nullptr, nullptr, "G", 0, 0);
  Node* throughKind = static_cast<Group*>(&group);
  Node* throughBase = static_cast<GroupImp*>(&group);
  EXPECT_EQ(throughKind, throughBase);
}

TEST(NodeTypeNames, ElementNamesThenDefinitionNames) {
  struct Case {
    unsigned entry;
    const char* name;
  };
  // Definition names follow the element names in one table, so a definition's entry is its own
  // value plus NUM_NODE_TYPES.
  const Case cases[] = {
      {NODE_DEFAULT_CATEGORIES, "Default Categories"},
      {NODE_DEFINITION_EMBEDDED_PARSE, "Embedded Parse Definition"},
      {NODE_NORMALIZATION_UPPERCASE, "Normalization Uppercase"},
      {GROUP_CATEGORIZATION, "Categorization Group"},
      {GROUP_LIB_REGEX_GUESS, "Guess Rgx Group"},
      {GROUP_WORD_ANALYSIS, "Word Analysis Group"},
      {NUM_NODE_TYPES + DEFINITION_CASE, "Case Definition"},
      {NUM_NODE_TYPES + DEFINITION_IDENTIFICATION, "Ident Definition"},
      {NUM_NODE_TYPES + DEFINITION_GUESS_LOCALE, "Locale Guess Definition"},
  };
  for (const Case& c : cases) EXPECT_STREQ(NodeTypeNameTable[c.entry], c.name) << c.entry;

  // Equal names collapse in the set, so a repeated name lowers the size. Building strings also
  // requires that no entry is null.
  std::set<std::string> distinct(NodeTypeNameTable, NodeTypeNameTable + NODE_TYPE_NAME_COUNT);
  EXPECT_EQ(distinct.size(), 84u);
  EXPECT_EQ(distinct.count(""), 0u);
  EXPECT_STREQ(ElementName(GROUP_TOKEN_GENDER), "Gender Token Group");
  // Values with no element name give null instead of indexing the table.
  EXPECT_EQ(ElementName(NODE_TYPE_NONE), nullptr);
  EXPECT_EQ(ElementName(static_cast<NodeType>(-1)), nullptr);
}

TEST(LibraryTypes, FoldersAndStoredForms) {
  const LibraryTypeInfo* scheme = LibraryTypeInfoOf(LIBRARY_SCHEME);
  ASSERT_NE(scheme, nullptr);
  EXPECT_STREQ(scheme->subfolder, "scheme");
  EXPECT_STREQ(scheme->storedExtension, ".zem");
  EXPECT_FALSE(scheme->vault);
  const LibraryTypeInfo* vocabulary = LibraryTypeInfoOf(LIBRARY_VOCABULARY);
  ASSERT_NE(vocabulary, nullptr);
  EXPECT_STREQ(vocabulary->subfolder, "vocab");
  EXPECT_STREQ(vocabulary->storedExtension, ".zmv");
  EXPECT_STREQ(vocabulary->legacyStoredExtension, ".tvv");
  EXPECT_TRUE(vocabulary->vault);
  // NUM_LIBRARY_TYPES is one past the last valid type, so this and -1 test both ends of the range.
  EXPECT_EQ(LibraryTypeInfoOf(static_cast<LibraryType>(NUM_LIBRARY_TYPES)), nullptr);
  EXPECT_EQ(LibraryTypeInfoOf(static_cast<LibraryType>(-1)), nullptr);
}

}  // namespace
