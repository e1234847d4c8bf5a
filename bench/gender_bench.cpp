// Gender decisions per second on the demonstration names with the
// definition "Name" of the demonstration knowledge base, fuzzy vocabulary
// lookup off and on, from the name (embedded parse included) and from its
// parsed tokens (the vote alone).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "tarvex82.h"

namespace {

// Aborts in every build, unlike assert under NDEBUG, so calls placed in its argument always run.
void check(bool ok) {
  if (!ok) std::abort();
}

const char* const names[] = {
    "Dr. Mary Ann Jones-Smith, Jr.", "mr john q. public",        "WILLIAM SMITH JR",   "Mrs. Linda Mae van Wright",
    "Prof. David Lee Johnson PhD",   "Sarah J. Taylor",          "Andrea Moore",       "Ms. Karen O'Hara Lopez",
    "James T. Kirkpatrick Sr.",      "JONES, MARY ANN",          "Lee Smith",          "Joseph Michael Brown MD",
};
constexpr size_t NAME_COUNT = sizeof names / sizeof *names;

// parsed[i] holds the tokens of names[i], so both benchmarks walk the same inputs in the same
// order.
struct fixture {
  zx_session_info_* s = nullptr;
  int index = -1;
  std::vector<std::vector<zx_token_>> parsed;

  fixture() {
    check(zx_init(&s, TARVEX_DEMO_KB) >= 0);
    check(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) >= 0);
    check(zx_gender_defn_index_get_by_name(s, "Name", &index) == 0);
    for (const char* n : names) {
      // zx_parse gets no capacity, so the buffer has its full size before the call.
      std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
      int count = 0;
      check(zx_parse(s, "Name", n, tokens.data(), &count) >= 0);
      // Trimmed to the tokens written, so that size() can later serve as the token count.
      tokens.resize(static_cast<size_t>(count));
      parsed.push_back(tokens);
    }
  }
  ~fixture() { zx_close(s); }
  // Enabling needs no edit session.
  void fuzzy(bool on) { check(zx_gender_defn_fuzzy_vocab_lookup_params_set(s, index, on ? 1 : 0, 80) == 0); }
};

// Built on the first call, ahead of the timed loop, then shared by both benchmarks and their
// arguments, so a changed setting outlasts the run that made it.
fixture& kb() {
  static fixture f;
  return f;
}

void BM_GenderFromName(benchmark::State& state) {
  fixture& f = kb();
  f.fuzzy(state.range(0) != 0);
  char gender[ZX_GENDER_VALUE_SIZE];
  size_t i = 0;
  for (auto _ : state) {
    check(zx_gender_determine_by_index(f.s, f.index, names[i], gender) >= 0);
    benchmark::DoNotOptimize(gender);
    // After i = 11 the increment gives 12, which wraps to 0.
    if (++i == NAME_COUNT) i = 0;
  }
  // One iteration decides one name, so items per second are decisions per second.
  state.SetItemsProcessed(state.iterations());
  f.fuzzy(false);
}
BENCHMARK(BM_GenderFromName)->ArgName("fuzzy")->Arg(0)->Arg(1);

void BM_GenderFromTokens(benchmark::State& state) {
  fixture& f = kb();
  f.fuzzy(state.range(0) != 0);
  char gender[ZX_GENDER_VALUE_SIZE];
  size_t i = 0;
  for (auto _ : state) {
    const std::vector<zx_token_>& t = f.parsed[i];
    check(zx_gender_determine_parsed_by_index(f.s, f.index, t.data(), static_cast<int>(t.size()), gender) >= 0);
    benchmark::DoNotOptimize(gender);
    if (++i == NAME_COUNT) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  // The session is shared, so the lookup is switched off again for whichever run follows.
  f.fuzzy(false);
}
BENCHMARK(BM_GenderFromTokens)->ArgName("fuzzy")->Arg(0)->Arg(1);

}  // namespace
