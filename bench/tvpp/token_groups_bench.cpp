// A match-like diagram of 32 token groups on the recording kind: built,
// its layout block written, and ended, as a definition does when it shows,
// saves and drops a diagram.  Internals: links the static object model.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "objectmodel/diagram/ImplementGroupToken.h"
#include "objectmodel/support/EngineHandles.h"
#include "recording_kind.h"

namespace {

using namespace TVPP;

constexpr unsigned TOKENS = 32;

void MatchTokenDiagram(benchmark::State& state) {
  zx_session_info_* session = nullptr;
  if (zx_init(&session, nullptr) != 0) {
    state.SkipWithError("no engine session");
    return;
  }
  // An empty knowledge base: the boxes look their files up along its path.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "tvpp_token_groups_bench";
  std::filesystem::create_directories(root);
  if (zx_zem_path_set(session, root.string().c_str()) != 0) {
    zx_close(session);
    state.SkipWithError("no knowledge-base path");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Made with the session: the layout block is an engine document.
    auto* owner = dynamic_cast<tvpptest::RecordingBase*>(
        tvpptest::RecordingRows::FactoriesOf(DEFINITION_MATCH).fromIndex(session, 0, nullptr));
    for (unsigned i = 0; i < TOKENS; ++i) {
      const std::string token = "Token" + std::to_string(i);
      owner->tokens.push_back(token);
      owner->AddMatchRegexlib(token, "names.rgx", 0, 9);
      owner->AddNoiseVocab(token, "noise.vcb", 0, 9);
      owner->AddMatchScheme(token, "match.sch", true, false, 0, 9);
      owner->AddPhoneticsLib(token, "sound.phx", 0, 9);
    }
    owner->populate = [session](tvpptest::RecordingBase& d) {
      std::vector<Node*> previous;
      unsigned y = 0;
      for (const std::string& token : d.tokens) {
        GroupTokenMatchImp* group = GroupTokenMatchImp::PoolNew(session, token, 0u, y, previous, &d);
        d.Boxes().push_back(group);
        previous = {group};
        y = group->YCoord() + group->Height() + 10;
      }
    };
    tvpptest::RecordingLog().clear();
    state.ResumeTiming();

    owner->PopulateNodes();
    XmlDocument block(session);
    *block.Out() = owner->PrepareLayoutBlock();
    benchmark::DoNotOptimize(block.get());
    owner->Destroy();

    state.PauseTiming();
    tvpptest::RecordingLog().clear();
    state.ResumeTiming();
  }
  zx_close(session);
}
BENCHMARK(MatchTokenDiagram)->Unit(benchmark::kMillisecond);

}  // namespace
