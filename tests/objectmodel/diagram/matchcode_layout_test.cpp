// The match-code layout: its stretches as pairs that write through to the
// match definition, listed without a write, copied into another definition
// window by window, and ended with their box.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "objectmodel/diagram/ImplementNodeMatchcodeLayout.h"
#include "objectmodel/diagram/ImplementStartEndPair.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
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
using RecordingMatch = tvpptest::RecordingKind<DefinitionMatch>;
using Strings = std::vector<std::string>;

// Swapping hands over the logged calls and leaves the shared log empty, so the next check covers
// just the calls made since this one.
Strings TakeCalls() {
  Strings calls;
  calls.swap(RecordingLog());
  return calls;
}

// A match definition's layout as the match kind keeps it: listing it makes
// ten loaded pairs per token and writes nothing; storing a stretch of a
// token the definition does not use is refused.
struct MatchLayoutStore {
  // Keyed by token and level, holding start and end. Reading through operator[] adds a missing key
  // as 0 and 0, so one listing of three tokens leaves 30 entries.
  std::map<std::pair<std::string, unsigned>, std::pair<unsigned, unsigned>> windows;

  // The handlers keep a pointer to this store, so it must stay at the same address while the
  // definition's slots are called.
  void Serve(RecordingMatch& definition) {
    definition.AnswerWith("GetTokenMatchcodePositions", [this](RecordingBase& d, SlotCall& call) {
      MatchcodePositions positions;
      for (const std::string& token : d.tokens)
        for (unsigned level = 0; level < 10; ++level) {
          // The bounds fall by 5 per level: level 0 is 95 to 100, level 2 is 85 to 90 and level 9
          // is 50 to 55.
          StartEndPairImp* pair = RequirePoolObject(
              StartEndPairImp::PoolNew(&d, token, level, 95 - 5 * level, 100 - 5 * level), "test");
          const auto& window = windows[{token, level}];
          // Load fills the pair silently; Set would call back into the definition and log a write
          // during a listing.
          pair->Load(window.first, window.second);
          positions[token].push_back(pair);
        }
      call.args[0].out(positions);
      call.answered = true;
    });
    definition.AnswerWith("SetTokenMatchcodePositions", [this](RecordingBase& d, SlotCall& call) {
      const std::string& token = call.In<std::string>(0);
      // This check comes before windows is touched, so a refused token leaves the stored stretch
      // as it was.
      if (std::find(d.tokens.begin(), d.tokens.end(), token) == d.tokens.end())
        throw ExceptionInvalidInputImp("DefinitionMatch", MSG_TOKEN_NOT_IN_USE);
      windows[{token, call.In<unsigned>(1)}] = {call.In<unsigned>(2), call.In<unsigned>(3)};
      call.answered = true;
    });
  }
};

// Declared before a fixture's definitions, so that it looks after they
// ended their boxes.
struct LiveBlocksUnchanged {
  LiveBlocksUnchanged() { RecordingLog().clear(); }
  ~LiveBlocksUnchanged() { EXPECT_EQ(ZxbMemPool::liveBlocks(), start); }
  // Counted when the object is made, before the members declared after it exist, so their blocks
  // are not in the baseline.
  size_t start = ZxbMemPool::liveBlocks();
};

class MatchcodeLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.tokens = {"Family", "Given", "Middle"};
    store.Serve(owner);
  }

  LiveBlocksUnchanged unchanged;
  RecordingMatch owner;
  MatchLayoutStore store;
};

TEST_F(MatchcodeLayout, PairWritesThroughAndKeepsWhatTheOwnerRefused) {
  PoolPtr<StartEndPairImp> pair(StartEndPairImp::PoolNew(&owner, "Given", 2, 85, 90));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->Start(), 0u);
  EXPECT_EQ(pair->End(), 0u);
  EXPECT_EQ(pair->LowerBound(), 85u);
  EXPECT_EQ(pair->UpperBound(), 90u);

  pair->Set(3, 7);
  EXPECT_EQ(TakeCalls(), Strings{"SetTokenMatchcodePositions(Given, 2, 3, 7)"});
  EXPECT_EQ((store.windows[{"Given", 2}]), std::make_pair(3u, 7u));
  EXPECT_EQ(pair->Start(), 3u);
  EXPECT_EQ(pair->End(), 7u);

  owner.tokens = {"Family"};  // the token left the definition
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { pair->Set(4, 9); }), std::string("Error: ") + MSG_TOKEN_NOT_IN_USE);
  EXPECT_EQ(pair->Start(), 3u);
  EXPECT_EQ(pair->End(), 7u);

  pair->Load(11, 12);  // what the definition already holds: nothing written
  EXPECT_EQ(pair->Start(), 11u);
  EXPECT_EQ(pair->End(), 12u);
  // The refused Set(4, 9) is in the log because the call is recorded before the handler throws;
  // Load(11, 12) adds nothing.
  EXPECT_EQ(TakeCalls(), Strings{"SetTokenMatchcodePositions(Given, 2, 4, 9)"});
  EXPECT_EQ(StartEndPair::INDEX_OFF, 0u);
}

TEST_F(MatchcodeLayout, PairEndsThroughItsInterface) {
  StartEndPair* pair = StartEndPairImp::PoolNew(&owner, "Given", 0, 95, 100);
  ASSERT_NE(pair, nullptr);
  // The pair is ended through the interface pointer; ~LiveBlocksUnchanged compares the block count
  // once the owner is gone as well.
  PoolDestroy(pair);  // TearDown: the block went back
}

// ---- the box ----

// The layout of every token as text: "token:lower-upper=start-end ...".
std::string LayoutText(const MatchcodePositions& positions) {
  // A token's line reads like "Given: 95-100=1-4 90-95=0-0" and so on through its ten levels, with
  // a newline between tokens.
  std::string text;
  for (const auto& [token, pairs] : positions) {
    text += (text.empty() ? "" : "\n") + token + ":";
    for (const StartEndPair* pair : pairs)
      text += " " + std::to_string(pair->LowerBound()) + "-" + std::to_string(pair->UpperBound()) + "=" +
              std::to_string(pair->Start()) + "-" + std::to_string(pair->End());
  }
  return text;
}

NodeMatchcodeLayoutImp* BuildLayout(RecordingMatch& owner) {
  auto* box = RequirePoolObject(
      NodeMatchcodeLayoutImp::PoolNew(owner.Session(), 10u, 20u, std::vector<Node*>{}, &owner), "test");
  // From here the owner ends the box and, with it, the box's pairs; the fixture's block count
  // relies on this.
  owner.Boxes().push_back(box);
  return box;
}

TEST_F(MatchcodeLayout, BuildListsTenPairsPerTokenAndWritesNothing) {
  tvpptest::SeededAppearance appearance;
  // Set before the box is built. If the box read the match column, the dump below would show a
  // width of 999 instead of 135.
  Node::DefaultWidth(NODE_MATCHCODE_LAYOUT, 999, DEFINITION_MATCH);  // not the column it reads
  store.windows[{"Given", 0}] = {1, 4};
  store.windows[{"Family", 9}] = {5, 6};
  NodeMatchcodeLayoutImp* box = BuildLayout(owner);
  const MatchcodePositions& positions = box->TokenMatchcodePositions();
  ASSERT_EQ(positions.size(), 3u);
  for (const auto& [token, pairs] : positions) {
    ASSERT_EQ(pairs.size(), 10u) << token;
    for (unsigned level = 0; level < 10; ++level) {
      EXPECT_EQ(pairs[level]->LowerBound(), 95 - 5 * level);
      EXPECT_EQ(pairs[level]->UpperBound(), 100 - 5 * level);
    }
  }
  EXPECT_EQ(positions.at("Given")[0]->Start(), 1u);
  EXPECT_EQ(positions.at("Given")[0]->End(), 4u);
  EXPECT_EQ(positions.at("Family")[9]->End(), 6u);
  // One read serves all thirty pairs; a write in this log would mean that loading had gone through
  // Set.
  EXPECT_EQ(TakeCalls(), Strings{"GetTokenMatchcodePositions(_)"});
  EXPECT_EQ(tvpptest::DiagramDump(owner.Boxes()), "1 Matchcode Layout #0 '' @10,20 135x55 prev[] valid\n");

  // The listed pairs are live: setting one writes its own token and level to the definition, with
  // no further call on the box.
  positions.at("Middle")[2]->Set(3, 7);
  EXPECT_EQ((store.windows[{"Middle", 2}]), std::make_pair(3u, 7u));
  EXPECT_EQ(TakeCalls(), Strings{"SetTokenMatchcodePositions(Middle, 2, 3, 7)"});

  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { box->Duplicate(1, 2, {}); }),
            std::string("Error: ") + MSG_ONLY_ONE_PER_DEFINITION);
}

TEST_F(MatchcodeLayout, CopyWritesEveryWindowIntoTheNewOwnerOnce) {
  store.windows[{"Given", 3}] = {2, 8};
  NodeMatchcodeLayoutImp* box = BuildLayout(owner);
  const std::string before = LayoutText(box->TokenMatchcodePositions());

  RecordingMatch target;
  target.tokens = owner.tokens;
  MatchLayoutStore targetStore;
  targetStore.Serve(target);
  // Throws away the read logged while building, so the count below covers the clone alone.
  TakeCalls();
  NodeImp* copy = box->Clone({}, &target, nullptr);
  ASSERT_NE(copy, nullptr);
  target.Boxes().push_back(copy);

  const Strings calls = TakeCalls();
  // Three tokens by ten levels; windows of 0 and 0 are written too, not just the one set above.
  EXPECT_EQ(calls.size(), 30u);
  EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()).size(), 30u);  // each window once
  // Building the source also filled its store with zero entries, so equal maps mean that all 30
  // windows arrived, with level 3 of Given holding 2 and 8.
  EXPECT_EQ(targetStore.windows, store.windows);
  EXPECT_EQ(LayoutText(static_cast<NodeMatchcodeLayoutImp*>(copy)->TokenMatchcodePositions()), before);
  EXPECT_EQ(LayoutText(box->TokenMatchcodePositions()), before);
  EXPECT_EQ(copy->XCoord(), box->XCoord());
}

TEST_F(MatchcodeLayout, CopyThatRunsOutOfMemoryLeavesNothingBehind) {
  NodeMatchcodeLayoutImp* box = BuildLayout(owner);
  RecordingMatch target;
  target.tokens = owner.tokens;
  MatchLayoutStore targetStore;
  targetStore.Serve(target);
  const size_t live = ZxbMemPool::liveBlocks();
  // A clone takes 31 blocks, one for the box and 30 for its pairs: n = 1 hits the box, and 2 to 31
  // hit the pairs in turn.
  for (unsigned n = 1; n <= 31; ++n) {
    ZxbMemPool::failNthGetBytes(n);
    NodeImp* copy = nullptr;
    if (n == 1) {
      copy = box->Clone({}, &target, nullptr);  // the box itself: null
      EXPECT_EQ(copy, nullptr);
    } else {
      EXPECT_EQ(WhatOf<ExceptionSingle>([&] { copy = box->Clone({}, &target, nullptr); }),
                std::string("Error: ") + MSG_OUT_OF_MEMORY)
          << n;
    }
    // At n = 31, for example, the box and 29 finished pairs have to be given back.
    EXPECT_EQ(ZxbMemPool::liveBlocks(), live) << n;
  }
  ZxbMemPool::failNthGetBytes(0);
}

TEST_F(MatchcodeLayout, RunPassesTheSensitivityOn) {
  owner.AnswerWith("Run", [](RecordingBase&, SlotCall& call) { call.Return(static_cast<Output*>(nullptr)); });
  NodeMatchcodeLayoutImp* box = BuildLayout(owner);
  TakeCalls();
  EXPECT_EQ(box->Run(ParsedInput{{"Given", "Ann"}}, 85), nullptr);
  EXPECT_EQ(box->Run("Ann Lee", 70), nullptr);
  // The sensitivity is the fourth logged argument, 85 for the parsed input and 70 for the plain
  // text.
  EXPECT_EQ(TakeCalls(), (Strings{"Run([Given=Ann], 35, 0, 85, )", "Run(Ann Lee, 35, 0, 70, )"}));
}

}  // namespace
