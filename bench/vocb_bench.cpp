// Vocabulary lookups against 100,000 words, and loading the same vocabulary
// from the vault form versus the container form.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/library/vocabulary/vocb_io.h"
#include "engine/library/vocabulary/vocb_vault.h"
#include "engine/store/xml.h"
#include "support/similar_oracle.h"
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
      queries.push_back(i % 2 ? zx::vocab_word_text(v, v.words[(i * 97) % v.words.size()]) : word_of(rng));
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
    zx::call_begin(*f.s);  // one lookup a call, as an export would
    zx::vocab_word_find_similar(f.s, f.v, f.queries[i++ % f.queries.size()].c_str(), 80, found, &hit);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimilarLookup);

// The same queries through the plain scan the indexed search replaced (every
// word with the query's first character, each cased and compared in turn).
void BM_SimilarLookupPlainScan(benchmark::State& state) {
  fixture& f = fx();
  size_t i = 0;
  for (auto _ : state) {
    zxtest::similar_answer a = zxtest::similar_oracle(f.s, f.v, f.queries[i++ % f.queries.size()].c_str(), 80);
    benchmark::DoNotOptimize(a.found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimilarLookupPlainScan);

// The lookup index of 100,000 words (exact lookups and the similar-word
// forms), as every load builds it.
void BM_PrepareLookup(benchmark::State& state) {
  fixture& f = fx();
  for (auto _ : state) {
    if (zx::vocab_similar_prepare(f.v)) std::abort();
    benchmark::DoNotOptimize(f.v.similar.get());
  }
}
BENCHMARK(BM_PrepareLookup)->Unit(benchmark::kMillisecond);

// A similar-word search after a change of the word table, which makes the
// index and pays for it in its call.
void BM_KeepForms(benchmark::State& state) {
  fixture& f = fx();
  for (auto _ : state) {
    f.v.similar.reset();
    zx::call_begin(*f.s);
    int found = 0;
    if (zx::vocab_word_find_similar(f.s, f.v, f.queries[0].c_str(), 80, found, nullptr)) std::abort();
    benchmark::DoNotOptimize(f.v.similar.get());
  }
  if (zx::vocab_similar_prepare(f.v)) std::abort();
}
BENCHMARK(BM_KeepForms)->Unit(benchmark::kMillisecond);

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

// Loading vocabularies of other shapes from a vault, with or without the
// first similar-word lookup after it (which makes whatever lookups the load
// left undone).  Args: the shape (0: 500,000 words of 3 to 12 letters;
// 1: 100,000 words of 200 letters), and whether a lookup follows.
void BM_LoadShape(benchmark::State& state) {
  static std::string bytes[2];
  const int shape = static_cast<int>(state.range(0));
  fixture& f = fx();
  if (bytes[shape].empty()) {
    std::mt19937 rng(7 + shape);
    std::uniform_int_distribution<int> letter(0, 25);
    zx::vocab_file file = f.file;
    file.words.clear();
    for (int i = 0; i < (shape ? 100000 : 500000); ++i) {
      std::string w = shape ? std::string(200, 'A') : word_of(rng);
      if (shape)
        for (size_t k = 1; k < w.size(); ++k) w[k] = static_cast<char>('A' + letter(rng));
      file.words.push_back({w, 50, "NAME"});
    }
    zx::vault_format(file, zx::VAULT_CODED, bytes[shape]);
  }
  const std::string query = shape ? std::string(200, 'B') : "SMITHSON";
  for (auto _ : state) {
    zx::vocab_file content;
    int enc = 0;
    zx::vault_parse(f.s, reinterpret_cast<const unsigned char*>(bytes[shape].data()), bytes[shape].size(),
                    zx::VAULT_CODED, content, enc);
    vocabulary v;
    zx::vocab_from_file(f.s, v, content, "bench");
    if (state.range(1)) {
      int found = 0;
      zx::call_begin(*f.s);
      zx::vocab_word_find_similar(f.s, v, query.c_str(), 80, found, nullptr);
      benchmark::DoNotOptimize(found);
    }
    benchmark::DoNotOptimize(v.words.data());
  }
}
BENCHMARK(BM_LoadShape)
    ->ArgNames({"shape", "lookup"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The same vocabulary stored in both forms in a temporary folder.
struct files_fixture {
  std::string dir;
  zx_session_info_* s = nullptr;
  files_fixture() {
    std::string t = (std::filesystem::temp_directory_path() / "tarvex-vocb-bench-XXXXXX").string();
    dir = mkdtemp(&t[0]) ? t : std::string();
    zx_init(&s, nullptr);
    zx_path_set(s, dir.c_str());
    fixture& f = fx();
    zx::vocab_file_write(s, f.v, (dir + "/big.vcb").c_str(), zx::VOCAB_FORM_VAULT);
    zx::vocab_file_write(s, f.v, (dir + "/big.vcb").c_str(), zx::VOCAB_FORM_CONTAINER);
  }
  ~files_fixture() {
    zx_close(s);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

files_fixture& files() {
  static files_fixture f;
  return f;
}

void load(int form) {
  vocabulary v;
  int rc = zx::vocab_file_read(files().s, v, "big.vcb", form);
  if (rc < 0 || v.words.size() < 1000) std::abort();
  benchmark::DoNotOptimize(v.words.data());
}

void BM_LoadVaultFile(benchmark::State& state) {
  files();
  for (auto _ : state) load(zx::VOCAB_FORM_VAULT);
}
BENCHMARK(BM_LoadVaultFile)->Unit(benchmark::kMillisecond);

void BM_LoadContainerFile(benchmark::State& state) {
  files();
  for (auto _ : state) load(zx::VOCAB_FORM_CONTAINER);
}
BENCHMARK(BM_LoadContainerFile)->Unit(benchmark::kMillisecond);

// Container load time over vault load time for the same vocabulary.
void BM_LoadRatioContainerOverVault(benchmark::State& state) {
  files();
  using clock = std::chrono::steady_clock;
  double vault = 0, container = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    load(zx::VOCAB_FORM_VAULT);
    auto t1 = clock::now();
    load(zx::VOCAB_FORM_CONTAINER);
    auto t2 = clock::now();
    vault += std::chrono::duration<double>(t1 - t0).count();
    container += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["container_over_vault"] = vault > 0 ? container / vault : 0;
}
BENCHMARK(BM_LoadRatioContainerOverVault)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
