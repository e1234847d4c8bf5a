// The match code of one name at 85 through the object model (the match
// definition "Name" of ENUSA, OutputOfDefinition, result deleted) beside the
// same run through the C interface in a session of its own, with the heap
// allocations a run makes (every malloc of the process, engine included)
// as the counter "allocs".  Each also with the root named relative, as the
// demos name it ("kb" from the build folder, which the run works from
// meanwhile).  For a side-by-side figure run both interleaved on one core:
//   taskset -c 3 tvpp_om_run_bench --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "tarvex82.h"
#include "tvpp/tvpp.h"

// Every allocation of the process is counted on its way to the C library.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {
std::atomic<long> allocations{0};
}  // namespace

extern "C" {
void* malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
}

namespace {

using namespace TVPP;

const char* const NAME = "Dr. Mary Ann Jones";
constexpr int SENSITIVITY = 85;

DefinitionMatch* FindMatch(Locale& enusa, const std::string& name) {
  for (Locale* at = &enusa; at; at = at->Parent())
    for (const Datatype* datatype : at->Datatypes())
      for (Definition* definition : at->Definitions(datatype->Name(), DEFINITION_MATCH))
        if (definition->Name() == name) return dynamic_cast<DefinitionMatch*>(definition);
  return nullptr;
}

// The root as a run names it: absolute, or relative from its parent folder,
// the current folder while the run lives.
class Root {
 public:
  explicit Root(bool relative) : was_(std::filesystem::current_path()) {
    const std::filesystem::path root(TARVEX_DEMO_KB);
    if (!relative) {
      name_ = root.string();
      return;
    }
    std::filesystem::current_path(root.parent_path());
    name_ = root.filename().string();
  }
  ~Root() {
    std::error_code ignored;
    std::filesystem::current_path(was_, ignored);
  }
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;
  const char* c_str() const { return name_.c_str(); }

 private:
  std::filesystem::path was_;
  std::string name_;
};

void Count(benchmark::State& state, long before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}

void BM_MatchObjectModel(benchmark::State& state, bool relative) {
  const Root root(relative);
  Zem* zem = ObtainZem();
  zem->Path(root.c_str());
  DefinitionMatch* match = FindMatch(*zem->ActivateLocale("ENUSA"), "Name");
  if (!match) {
    state.SkipWithError("no match definition Name");
    ReleaseZem();
    return;
  }
  try {
    std::unique_ptr<Output>(match->OutputOfDefinition(NAME, SENSITIVITY));
    const long before = allocations.load();
    for (auto _ : state) {
      std::unique_ptr<Output> output(match->OutputOfDefinition(NAME, SENSITIVITY));
      benchmark::DoNotOptimize(output.get());
    }
    Count(state, before);
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
  }
  ReleaseZem();
}

void BM_MatchCApi(benchmark::State& state, bool relative) {
  const Root root(relative);
  zx_session_info_* session = nullptr;
  zx_init(&session, nullptr);
  zx_session_encoding_set(session, 13);
  zx_zem_path_set(session, root.c_str());
  zx_zem_locale_load(session, ZX_LOCALE_ENUSA, ZX_LOAD_ALL);
  zx_locale_set(session, ZX_LOCALE_ENUSA);
  char code[ZX_TOKEN_VALUE_SIZE];
  if (zx_match(session, "Name", SENSITIVITY, NAME, code) < 0) {
    state.SkipWithError("the engine's run failed");
  } else {
    const long before = allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(zx_match(session, "Name", SENSITIVITY, NAME, code));
    Count(state, before);
  }
  zx_close(session);
}

BENCHMARK_CAPTURE(BM_MatchObjectModel, absolute_root, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MatchCApi, absolute_root, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MatchObjectModel, relative_root, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MatchCApi, relative_root, true)->Unit(benchmark::kMicrosecond);

}  // namespace
