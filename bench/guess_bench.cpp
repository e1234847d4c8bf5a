// Locale guesses per second with the demonstration definitions "Text" of the
// seven language locales (each: its language guess and guess patterns over
// its commonest words and the other words) on short sentences of the seven
// languages.
// - Guess/candidates:1 and 7, record:0 and 1: zx_guess_locale (with or
//   without a result record) over one candidate (the sentence's own locale)
//   or all seven; the counters give heap allocations per guess and, with
//   seven candidates, the share guessed right.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "support/alloc_count.h"
#include "tarvex82.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "guess_bench: %s\n", what);
    std::abort();
  }
}

constexpr int LANGS = 7;
const int codes[LANGS] = {29000, 39000, 109000, 35000, 55000, 28000, 88000};

// Two sentences per language, in the order of codes.
const char* const sentences[LANGS][2] = {
    {"The weather is lovely this morning", "Where is the nearest train station?"},
    {"Das Wetter ist heute wunderschön", "Wo ist der nächste Bahnhof?"},
    {"El tiempo es muy agradable hoy", "¿Dónde está la estación de tren?"},
    {"Il fait très beau ce matin", "Où se trouve la gare la plus proche ?"},
    {"Oggi il tempo è bellissimo", "Dove si trova la stazione più vicina?"},
    {"Het weer is vandaag prachtig", "Waar is het dichtstbijzijnde treinstation?"},
    {"Não sei onde estão as minhas chaves", "Onde fica a estação de comboios?"},
};

void Guess(benchmark::State& state) {
  const int candidates = static_cast<int>(state.range(0));
  const bool with_record = state.range(1) != 0;
  zx_session_info_* s = nullptr;
  check(zx_init(&s, TARVEX_DEMO_KB) >= 0 && zx_session_encoding_set(s, 13) >= 0, "no session");
  for (int code : codes)
    check(zx_zem_locale_load(s, code, ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS | ZX_LOAD_LOCALE_GUESS) >= 0,
          "a language locale does not load");
  check(zx_locale_set(s, codes[0]) == 0, "EN");
  int index = -1;
  check(zx_guess_defn_index_get_by_name(s, "Text", &index) == 0, "no definition Text");
  zx_guess_info* info = nullptr;
  if (with_record) check(zx_guess_info_init(s, &info) == 0, "no record");

  auto once = [&](int lang, int k, int* guessed) {
    const int* list = candidates == 1 ? &codes[lang] : codes;
    return zx_guess_locale_by_index_with_info(s, index, sentences[lang][k], list, nullptr, candidates, guessed,
                                              info);
  };
  int guessed = -1;
  for (int lang = 0; lang < LANGS; ++lang)  // warm-up
    for (int k = 0; k < 2; ++k) check(once(lang, k, &guessed) == 0, "a guess fails");

  long runs = 0, allocations = 0, right = 0;
  for (auto _ : state) {
    zxtest::AllocCounter counter;
    for (int lang = 0; lang < LANGS; ++lang)
      for (int k = 0; k < 2; ++k) {
        once(lang, k, &guessed);
        right += guessed == codes[lang];
        ++runs;
      }
    allocations += counter.count();
  }
  state.SetItemsProcessed(runs);
  state.counters["allocs_per_guess"] = runs ? static_cast<double>(allocations) / runs : 0;
  if (candidates == LANGS) state.counters["right"] = runs ? static_cast<double>(right) / runs : 0;
  zx_guess_info_free(s, info);
  zx_close(s);
}
BENCHMARK(Guess)->ArgNames({"candidates", "record"})->ArgsProduct({{1, 7}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
