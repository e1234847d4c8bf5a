// Word analysis: words analysed per second over names of 3 to 6 words, with
// 1, 3 and 10 vocabularies of 100,000 words, fuzzy lookup off and on.  Each
// name is chopped (built-in chopper) and analysed; the words are a mix of
// vocabulary words, misspelt vocabulary words, unknown words and numbers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/defn/defn_cats.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/run/morph/morph.h"
#include "engine/core/sess.h"
#include "tarvex82.h"

namespace {

constexpr int WORDS = 100000;
constexpr int VOCABULARIES = 10;
constexpr int NAMES = 2000;

std::string word_of(std::mt19937& rng) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::uniform_int_distribution<int> len(3, 12), letter(0, 25);
  std::string w(len(rng), 'A');
  for (auto& c : w) c = letters[letter(rng)];
  return w;
}

std::string lower(std::string w) {
  for (auto& c : w) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return w;
}

struct fixture {
  zx_session_info_* s = nullptr;
  std::vector<int> vocabs;
  std::vector<std::vector<std::string>> words;  // some words of each vocabulary
  std::vector<std::string> names;
  std::vector<default_category*> defaults;

  fixture() {
    if (zx_init(&s, nullptr) != 0) std::abort();
    std::mt19937 rng(42);
    for (int v = 0; v < VOCABULARIES; ++v) {
      zx::vocab_file f;
      f.categories = {{"NOUN", "noun"}, {"VERB", "verb"}, {"NAME", "name"}};
      f.locale_code = "29840";
      f.locale_iso = "ENUSA";
      f.locale_description = "English (United States)";
      words.emplace_back();
      for (int i = 0; i < WORDS; ++i) {
        f.words.push_back({word_of(rng), 50, i % 3 ? "NOUN" : "NAME"});
        if (i % 100 == 0) words.back().push_back(f.words.back().word);
      }
      int index = -1;
      vocabulary* rec = nullptr;
      if (zx::vocab_new(s, &index) || zx::vocab_get_by_index(s, index, &rec) ||
          zx::vocab_from_file(s, *rec, f, "bench"))
        std::abort();
      vocabs.push_back(index);
    }
    // Words of a name: 60 % vocabulary words (any of the ten, in lower case
    // half the time), 25 % misspelt ones, 10 % unknown, 5 % numbers.
    std::uniform_int_distribution<int> pct(0, 99), nwords(3, 6), voc(0, VOCABULARIES - 1), num(1, 9999);
    for (int n = 0; n < NAMES; ++n) {
      std::string name;
      for (int k = nwords(rng); k > 0; --k) {
        const int p = pct(rng);
        const auto& from = words[static_cast<size_t>(voc(rng))];
        std::string w = from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
        if (p < 60) {
          if (p % 2) w = lower(w);
        } else if (p < 85) {
          w[std::uniform_int_distribution<size_t>(1, w.size() - 1)(rng)] = 'E';
        } else if (p < 95) {
          w = word_of(rng);
        } else {
          w = std::to_string(num(rng));
        }
        name += (name.empty() ? "" : " ") + w;
      }
      names.push_back(name);
    }
    default_category* unknown = nullptr;
    if (zx::default_category_init(*s, &unknown, "UNK", 10)) std::abort();
    defaults = {unknown};
  }
  ~fixture() {
    for (default_category* c : defaults) zx::default_category_free(c);
    zx_close(s);
  }
};

fixture& fx() {
  static fixture f;
  return f;
}

// Args: number of vocabularies, fuzzy lookup (0 off, 1 on at threshold 80).
void BM_AnalyseNames(benchmark::State& state) {
  fixture& f = fx();
  std::vector<zx::vocab_ref> list;
  for (int v = 0; v < state.range(0); ++v) list.push_back({f.vocabs[static_cast<size_t>(v)], 0});
  zx::fuzzy_params fuzzy;
  fuzzy.enabled = static_cast<uint32_t>(state.range(1));
  zx::morph_analyzer_defn d;
  zx::morph_analyzer_defn_init(f.s, d);
  if (zx::morph_analyzer_defn_set(f.s, d, 0, nullptr, nullptr, 0, &f.defaults, 1, 1, -1,
                                  static_cast<int32_t>(list.size()), list.data(), fuzzy))
    std::abort();
  size_t i = 0;
  int64_t analysed = 0;
  for (auto _ : state) {
    word_list wl;
    if (zx::chop_text(f.s, -1, f.names[i++ % f.names.size()].c_str(), wl)) std::abort();
    zx::word_categories* lists = nullptr;
    zx::call_begin(*f.s);  // as an export begins a call
    if (zx::morph_analyze_word_list(f.s, d, wl, 0, &lists, nullptr)) std::abort();
    analysed += zx::word_categories_word_count(*lists);
    benchmark::DoNotOptimize(lists);
    zx::word_list_release(wl);
  }
  state.SetItemsProcessed(analysed);
  state.counters["words_per_second"] = benchmark::Counter(static_cast<double>(analysed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyseNames)
    ->ArgNames({"vocabularies", "fuzzy"})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({10, 0})
    ->Args({1, 1})
    ->Args({3, 1})
    ->Args({10, 1});

}  // namespace
