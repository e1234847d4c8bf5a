// The match-code layout: its stretches as pairs that write through to the
// match definition, listed without a write, copied into another definition
// window by window, and ended with their box.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "catch_matrix.h"
#include "objectmodel/diagram/ImplementStartEndPair.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "recording_kind.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using tvpptest::SlotCall;
using tvpptest::WhatOf;
using RecordingMatch = tvpptest::RecordingKind<DefinitionMatch>;
using Strings = std::vector<std::string>;

Strings TakeCalls() {
  Strings calls;
  calls.swap(RecordingLog());
  return calls;
}

// A match definition's layout as the match kind keeps it: listing it makes
// ten loaded pairs per token and writes nothing; storing a stretch of a
// token the definition does not use is refused.
struct MatchLayoutStore {
  std::map<std::pair<std::string, unsigned>, std::pair<unsigned, unsigned>> windows;

  void Serve(RecordingMatch& definition) {
    definition.AnswerWith("GetTokenMatchcodePositions", [this](RecordingBase& d, SlotCall& call) {
      MatchcodePositions positions;
      for (const std::string& token : d.tokens)
        for (unsigned level = 0; level < 10; ++level) {
          StartEndPairImp* pair = RequirePoolObject(
              StartEndPairImp::PoolNew(&d, token, level, 95 - 5 * level, 100 - 5 * level), "test");
          const auto& window = windows[{token, level}];
          pair->Load(window.first, window.second);
          positions[token].push_back(pair);
        }
      call.args[0].out(positions);
      call.answered = true;
    });
    definition.AnswerWith("SetTokenMatchcodePositions", [this](RecordingBase& d, SlotCall& call) {
      const std::string& token = call.In<std::string>(0);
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
  EXPECT_EQ(TakeCalls(), Strings{"SetTokenMatchcodePositions(Given, 2, 4, 9)"});
  EXPECT_EQ(StartEndPair::INDEX_OFF, 0u);
}

TEST_F(MatchcodeLayout, PairEndsThroughItsInterface) {
  StartEndPair* pair = StartEndPairImp::PoolNew(&owner, "Given", 0, 95, 100);
  ASSERT_NE(pair, nullptr);
  PoolDestroy(pair);  // TearDown: the block went back
}

}  // namespace
