// The parse definition "Name" of the demonstration knowledge base (EN,
// reached from ENUSA) on the demonstration names: the object model's
// OutputOfDefinition beside the engine's plain parse of the same definition
// in a session of its own, and beside the engine's parse with the result
// record and token names that OutputOfDefinition reads, so that the object
// model's own share of a run shows.  The argument is the input length:
// 0 "Short" (chart parser), 2 "Automatic" (LR parser from four words on).
// One iteration parses every name once; items are names.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "objectmodel/kinds/parse/ImplementDefinitionParse.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tarvex82.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;

const char* const NAMES[] = {"Dr. Mary Ann Jones-Smith, Jr.", "  mr   john q. public ", "WILLIAM SMITHJR",
                             "JONES, MARY ANN", "Smith, John, Jr.", "Mary de Jones", "Smith Jones", "J. Smith",
                             "Mary Ann Jones", "Dr. Mary Ann Jones"};
constexpr int64_t NAME_COUNT = sizeof(NAMES) / sizeof(NAMES[0]);

// An engine session with ENUSA loaded, parsing at the given input length.
struct EngineSide {
  zx_session_info_* session = nullptr;
  explicit EngineSide(int length) {
    zx_init(&session, nullptr);
    zx_session_encoding_set(session, ENCODING_UTF8);
    zx_zem_path_set(session, TARVEX_DEMO_KB);
    zx_zem_locale_load(session, ZX_LOCALE_ENUSA, ZX_LOAD_ALL);
    zx_locale_set(session, ZX_LOCALE_ENUSA);
    zx_parse_opt_params_input_length_override_set(session, length);
  }
  ~EngineSide() { zx_close(session); }
};

void BM_EnginePlainParse(benchmark::State& state) {
  EngineSide engine(static_cast<int>(state.range(0)));
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0;
  if (zx_aaaagz(engine.session, "Name", NAMES[0], tokens.data(), &count) < 0) state.SkipWithError("parse failed");
  for (auto _ : state) {
    for (const char* name : NAMES) {
      benchmark::DoNotOptimize(zx_aaaagz(engine.session, "Name", name, tokens.data(), &count));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * NAME_COUNT);
}
BENCHMARK(BM_EnginePlainParse)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// What OutputOfDefinition asks of the engine: a new record, the parse into
// it and the token names, the record freed.
void BM_EngineParseWithRecord(benchmark::State& state) {
  EngineSide engine(static_cast<int>(state.range(0)));
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  char text[ZX_PARSE_INFO_TEXT_SIZE];
  int count = 0;
  for (auto _ : state) {
    for (const char* name : NAMES) {
      zx_parse_info* info = nullptr;
      zx_aaaahb(&info);
      benchmark::DoNotOptimize(zx_aaaahd(engine.session, "Name", name, tokens.data(), &count, info));
      for (int i = 0; i < count; ++i) zx_aaaaic(engine.session, info, i, text);
      benchmark::DoNotOptimize(text);
      zx_aaaahf(info);
    }
  }
  state.SetItemsProcessed(state.iterations() * NAME_COUNT);
}
BENCHMARK(BM_EngineParseWithRecord)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// The object model with ENUSA active; the definition, or null (the run is
// then skipped).
DefinitionParseImp* DemonstrationName(benchmark::State& state) {
  auto* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(TARVEX_DEMO_KB);
  auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
  auto* definition = enusa ? dynamic_cast<DefinitionParseImp*>(enusa->FindDefinition("Name", DEFINITION_PARSE)) : nullptr;
  if (!definition) state.SkipWithError("no parse definition Name");
  return definition;
}

void BM_OutputOfDefinition(benchmark::State& state) {
  if (DefinitionParseImp* definition = DemonstrationName(state)) {
    zx_parse_opt_params_input_length_override_set(definition->Session(), static_cast<int>(state.range(0)));
    delete definition->OutputOfDefinition(NAMES[0]);
    for (auto _ : state) {
      for (const char* name : NAMES) {
        std::unique_ptr<OutputNodeTokenMappings> output(definition->OutputOfDefinition(name));
        benchmark::DoNotOptimize(output.get());
      }
    }
    state.SetItemsProcessed(state.iterations() * NAME_COUNT);
  }
  ReleaseZem();
}
BENCHMARK(BM_OutputOfDefinition)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// The validity check every run makes first, alone (once per name, as the
// runs above make it).
void BM_ValidityCheck(benchmark::State& state) {
  if (DefinitionParseImp* definition = DemonstrationName(state)) {
    std::string why;
    for (auto _ : state) {
      for (int64_t i = 0; i < NAME_COUNT; ++i) benchmark::DoNotOptimize(definition->Valid(why));
    }
    state.SetItemsProcessed(state.iterations() * NAME_COUNT);
  }
  ReleaseZem();
}
BENCHMARK(BM_ValidityCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
