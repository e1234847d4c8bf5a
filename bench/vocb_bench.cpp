// Vocabulary lookups against 100,000 words, and loading the same vocabulary
// from the vault form versus the container form.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/vocb.h"
#include "engine/vocb_find.h"
#include "engine/vocb_vault.h"
#include "tarvex82.h"

namespace {

constexpr int WORDS = 100000;

std::string word_of(std::mt19937& rng) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::uniform_int_distribution<int> len(3, 12), letter(0, 25);
  std::string w(len(rng), 'A');
  for (auto& c : w) c = letters[letter(rng)];
  return w;
}

struct fixture {
  zx_session_info_* s = nullptr;
  zx::vocab_file file;
  vocabulary v;
  std::vector<std::string> queries;
  fixture() {
    zx_init(&s, nullptr);
    std::mt19937 rng(42);
    file.categories = {{"NOUN", "noun"}, {"VERB", "verb"}, {"NAME", "name"}};
    file.locale_code = "29840";
    file.locale_iso = "ENUSA";
    file.locale_description = "English (United States)";
    for (int i = 0; i < WORDS; ++i) file.words.push_back({word_of(rng), 50, i % 3 ? "NOUN" : "NAME"});
    zx::vocab_file copy = file;
    zx::vocab_from_file(s, v, copy, "bench");
    for (int i = 0; i < 1000; ++i)  // half hits, half near misses
      queries.push_back(i % 2 ? v.words[(i * 97) % v.words.size()].text : word_of(rng));
  }
  ~fixture() { zx_close(s); }
};

fixture& fx() {
  static fixture f;
  return f;
}

void BM_ExactLookup(benchmark::State& state) {
  fixture& f = fx();
  zx::vocab_hit hit;
  size_t i = 0;
  for (auto _ : state) {
    int found = 0;
    zx::vocab_word_find(f.v, f.queries[i++ % f.queries.size()].c_str(), found, &hit);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExactLookup);

void BM_SimilarLookup(benchmark::State& state) {
  fixture& f = fx();
  zx::vocab_hit hit;
  size_t i = 0;
  for (auto _ : state) {
    int found = 0;
    zx::vocab_word_find_similar(f.s, f.v, f.queries[i++ % f.queries.size()].c_str(), 80, found, &hit);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimilarLookup);

// Decoding a vault and building the record from it.
void BM_LoadFromVault(benchmark::State& state) {
  fixture& f = fx();
  std::string bytes;
  zx::vault_format(f.file, zx::VAULT_CODED, bytes);
  for (auto _ : state) {
    zx::vocab_file content;
    int enc = 0;
    zx::vault_parse(f.s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), zx::VAULT_CODED,
                    content, enc);
    vocabulary v;
    zx::vocab_from_file(f.s, v, content, "bench");
    benchmark::DoNotOptimize(v.words.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFromVault)->Unit(benchmark::kMillisecond);

}  // namespace
