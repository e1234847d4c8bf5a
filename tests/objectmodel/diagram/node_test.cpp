// The box-type table and the box template: the table's invariants, copies
// by Clone and Duplicate, the pool's failures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catch_matrix.h"
#include "objectmodel/diagram/BoxTypes.h"
#include "objectmodel/support/LibraryTypes.h"
#include "objectmodel/support/NodeTypeNames.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "recording_kind.h"
#include "test_box.h"

namespace {

using namespace TVPP;
using tvpptest::RecordingKind;
using tvpptest::TemplateBox;
using Parse = RecordingKind<DefinitionParse>;

TEST(BoxTypes, OneRowPerTypeInOrder) {
  std::set<std::string> sources, classes;
  for (unsigned t = 0; t < NUM_NODE_TYPES; ++t) {
    const BoxType& row = BOX_TYPES[t];
    const std::string what = ElementName(row.type);
    EXPECT_EQ(row.type, static_cast<NodeType>(t)) << what;
    EXPECT_EQ(row.IsGroup(), t >= FIRST_GROUP_NODE_TYPE) << what;
    EXPECT_EQ(std::string(row.source), "Implement" + std::string(row.className).substr(0, std::string(row.className).size() - 3))
        << what;
    EXPECT_TRUE(sources.insert(row.source).second) << what;
    EXPECT_TRUE(classes.insert(row.className).second) << what;
    // Library and scheme boxes and their groups name a library of a kind.
    const std::string cls = row.className;
    const bool library = cls.find("Lib") != std::string::npos;
    EXPECT_EQ(library || row.library == LIBRARY_GRAMMAR, row.library != NO_LIBRARY) << what;
    if (row.library != NO_LIBRARY) {
      EXPECT_NE(LibraryTypeInfoOf(static_cast<LibraryType>(row.library)), nullptr) << what;
    }
    // Children only in list groups, of a single-box type.
    if (row.childType != NODE_TYPE_NONE) {
      EXPECT_TRUE(row.IsGroup()) << what;
      EXPECT_FALSE(BOX_TYPES[row.childType].IsGroup()) << what;
      EXPECT_EQ(BOX_TYPES[row.childType].library, row.library) << what;
    }
    // Groups never duplicate; a run without a form takes nothing.
    if (row.IsGroup()) {
      EXPECT_EQ(row.duplicate, DuplicatePolicy::Refuse) << what;
    }
    if (row.run == RunForms::None) {
      EXPECT_FALSE(row.sensitivity || row.runIndex || row.runToken) << what;
    }
  }
  EXPECT_EQ(FindBoxType(NODE_TYPE_NONE), nullptr);
  EXPECT_EQ(FindBoxType(NODE_LIB_VOCAB)->library, LIBRARY_VOCABULARY);
  EXPECT_TRUE(LibraryTypeInfoOf(static_cast<LibraryType>(FindBoxType(NODE_LIB_VOCAB)->library))->vault);
}

// Clone keeps place and Index under the new owner and parent; Duplicate of
// a copying box is detached at the new place.
TEST(BoxTemplate, CloneAndDuplicate) {
  Parse owner;
  using Vocab = TemplateBox<NODE_LIB_VOCAB>;
  PoolPtr<Vocab> box(Vocab::PoolNew(nullptr, "Given Name", 2u, 10u, 20u, std::vector<Node*>{}, &owner,
                                    static_cast<GroupImp*>(nullptr)));
  ASSERT_TRUE(box);
  box->Comment() = "remember";
  Parse other;
  std::vector<Node*> previous{box.get()};
  PoolPtr<NodeImp> clone(box->Clone(previous, &other, nullptr));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->Type(), NODE_LIB_VOCAB);
  EXPECT_EQ(clone->Index(), 2u);
  EXPECT_EQ(clone->TokenName(), "Given Name");
  EXPECT_EQ(std::make_pair(clone->XCoord(), clone->YCoord()), std::make_pair(10u, 20u));
  EXPECT_EQ(clone->Owner(), &other);
  EXPECT_EQ(clone->PreviousNodes(), previous);
  EXPECT_EQ(clone->Comment(), "remember");

  PoolPtr<NodeImp> copy(box->Duplicate(30, 40, previous));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Index(), NO_INDEX);
  EXPECT_EQ(copy->Owner(), &owner);
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_EQ(std::make_pair(copy->XCoord(), copy->YCoord()), std::make_pair(30u, 40u));
  EXPECT_FALSE(copy->Attached());
}

// Every row on the template: its Type, and Duplicate by the row's policy.
template <unsigned T>
void DuplicateByPolicy(Parse& owner) {
  using Box = TemplateBox<static_cast<NodeType>(T)>;
  const BoxType& row = BOX_TYPES[T];
  const std::string what = ElementName(row.type);
  PoolPtr<Box> box(Box::PoolNew(nullptr, "Given Name", 0u, 5u, 6u, std::vector<Node*>{}, &owner,
                                static_cast<GroupImp*>(nullptr)));
  ASSERT_TRUE(box) << what;
  EXPECT_EQ(box->Type(), row.type) << what;
  if (row.duplicate == DuplicatePolicy::Refuse) {
    EXPECT_EQ(tvpptest::WhatOf<ExceptionConstraintViolated>([&] { box->Duplicate(1, 2, {}); }),
              "Error: Cannot have more than 1 of these per definition")
        << what;
    return;
  }
  PoolPtr<NodeImp> copy(box->Duplicate(1, 2, {}));
  ASSERT_TRUE(copy) << what;
  EXPECT_EQ(copy->Type(), row.type) << what;
  EXPECT_EQ(copy->Index(), NO_INDEX) << what;
  EXPECT_EQ(copy->Parent(), nullptr) << what;
  EXPECT_EQ(copy->Owner(), &owner) << what;
  EXPECT_EQ(std::make_pair(copy->XCoord(), copy->YCoord()), std::make_pair(1u, 2u)) << what;
}

template <unsigned... T>
void DuplicateEveryRow(Parse& owner, std::integer_sequence<unsigned, T...>) {
  (DuplicateByPolicy<T>(owner), ...);
}

TEST(BoxTemplate, DuplicateByPolicyOnEveryRow) {
  Parse owner;
  DuplicateEveryRow(owner, std::make_integer_sequence<unsigned, NUM_NODE_TYPES>{});
}

}  // namespace
