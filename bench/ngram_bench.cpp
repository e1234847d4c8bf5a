// N-gram profiles: counting and finalising profiles of 10,000, 100,000 and
// 1,000,000 distinct n-grams (time, and the profile's memory in MB); the
// choice of the top values when finalising, a min-heap beside a sorted
// insertion list; and loading a locale whose language-guess definition
// trains at read, beside the same locale read without its definitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/pool.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/lang/lang_defn.h"
#include "engine/run/lang/ngram.h"
#include "tarvex82.h"

namespace {

namespace fs = std::filesystem;

constexpr int L1 = 800000;

// Distinct 3-code-point n-grams: 1024 first code points (the prefixes), 1024
// second ones, then letters.
void ngram_of(int64_t i, int32_t* cps) {
  cps[0] = 0x3400 + static_cast<int32_t>(i % 1024);
  cps[1] = 0x3400 + static_cast<int32_t>((i / 1024) % 1024);
  cps[2] = 'A' + static_cast<int32_t>(i / (1024 * 1024));
}

double profile_mb(const zx_ngram_profile& p) {
  const hash_table& t = p.ngrams;
  size_t bytes = static_cast<size_t>(t.bucket_count) * sizeof(hash_bucket);
  if (t.pool) bytes += t.pool->blocks.size() * t.pool->block_size;
  bytes += p.index.capacity() * sizeof(zx_ngram_profile::slot);
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void fill(zx_ngram_profile& p, int64_t distinct) {
  int32_t cps[3];
  for (int64_t i = 0; i < distinct; ++i) {
    ngram_of(i, cps);
    zx::ngram_profile_count_add(p, cps, static_cast<uint32_t>(1 + i % 7));
  }
}

// Adding every n-gram to a fresh profile.
void BM_NgramCount(benchmark::State& state) {
  const int64_t distinct = state.range(0);
  double mb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zx_ngram_profile* p = nullptr;
    zx::ngram_profile_create(&p);
    state.ResumeTiming();
    fill(*p, distinct);
    state.PauseTiming();
    mb = profile_mb(*p);
    zx::ngram_profile_free(p);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * distinct);
  state.counters["MB"] = mb;
}
BENCHMARK(BM_NgramCount)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Finalising a counted profile.
void BM_NgramFinalise(benchmark::State& state) {
  const int64_t distinct = state.range(0);
  double mb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zx_ngram_profile* p = nullptr;
    zx::ngram_profile_create(&p);
    fill(*p, distinct);
    state.ResumeTiming();
    if (zx::ngram_profile_finalise(*p) != 0) state.SkipWithError("finalising failed");
    state.PauseTiming();
    mb = profile_mb(*p);
    zx::ngram_profile_free(p);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * distinct);
  state.counters["MB"] = mb;
}
BENCHMARK(BM_NgramFinalise)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The top max(1, n / 1000) of n values, kept two ways.  Arg 1: 0 values in
// the order of a profile's entries (hash order), 1 ascending (each value
// beats every kept one: the worst case of a sorted list).
std::vector<double> values_for(int64_t n, bool ascending) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    v[static_cast<size_t>(i)] = ascending ? static_cast<double>(i) : static_cast<double>((i * 2654435761u) % 1000003);
  return v;
}

void BM_TopValuesMinHeap(benchmark::State& state) {
  const std::vector<double> values = values_for(state.range(0), state.range(1) != 0);
  const size_t keep = std::max<size_t>(1, values.size() / 1000);
  for (auto _ : state) {
    std::vector<double> top(keep, -9999999.0);
    std::greater<double> min_first;
    for (double v : values)
      if (v > top.front()) {
        std::pop_heap(top.begin(), top.end(), min_first);
        top.back() = v;
        std::push_heap(top.begin(), top.end(), min_first);
      }
    benchmark::DoNotOptimize(top.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A list kept in descending order: a value greater than the smallest kept one
// goes in after every kept value not below it, the smallest falling out.
void BM_TopValuesSortedList(benchmark::State& state) {
  const std::vector<double> values = values_for(state.range(0), state.range(1) != 0);
  const size_t keep = std::max<size_t>(1, values.size() / 1000);
  for (auto _ : state) {
    std::vector<double> top(keep, -9999999.0);
    for (double v : values) {
      if (!(v > top.back())) continue;
      size_t at = 0;
      while (at < keep && top[at] >= v) ++at;
      for (size_t j = keep - 1; j > at; --j) top[j] = top[j - 1];
      top[at] = v;
    }
    benchmark::DoNotOptimize(top.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TopValuesMinHeap)->ArgsProduct({{1000000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopValuesSortedList)->ArgsProduct({{1000000}, {0, 1}})->Unit(benchmark::kMillisecond);

// A knowledge base whose locale holds one language-guess definition trained
// from a scheme of `distinct` n-grams.
std::string make_kb(int64_t distinct) {
  const std::string root = (fs::temp_directory_path() / ("tarvex-ngram-bench-" + std::to_string(distinct))).string();
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root + "/locale");
  fs::create_directories(root + "/scheme");
  zx_session_info_* s = nullptr;
  zx_init(&s, nullptr);

  zx_xml_file* sch = nullptr;
  zx_aaaaxe(s, "scheme", "7.0", &sch);
  zx_aaaaxf(s, sch, "Locale ISO Code", "L1");
  zx_aaaaxf(s, sch, "Locale Description", "ISO-8859-1 (Latin-1)");
  zx_aaaaxf(s, sch, "Locale Code", "800000");
  zx_aaaaxf(s, sch, "Trim Whitespace", "No");
  int32_t cps[4] = {0, 0, 0, 0};
  for (int64_t i = 0; i < distinct; ++i) {
    ngram_of(i, cps);
    char key[16];
    zx::codepoints_to_text(cps, key, sizeof key);
    zx_xml_addrec(s, sch, key, std::to_string(1 + i % 7).c_str(), nullptr);
  }
  zx_aaaaxd(s, 0, (root + "/scheme/ngrams.sch").c_str(), ZX_XML_ENCIPHERED, sch);
  zx_aaaaxj(s, sch);

  // The locale in the plain form, enciphered through the engine's own reader
  // and writer as the knowledge-base tool does.
  const std::string plain = root + "/l1.loc.xml";
  {
    std::FILE* f = std::fopen(plain.c_str(), "w");
    std::fputs(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvxml>\n<file type=\"Locale Settings\" version=\"7.0\">\n"
        "<property name=\"Locale ISO Code\">L1</property>\n"
        "<property name=\"Locale Description\">ISO-8859-1 (Latin-1)</property>\n"
        "<property name=\"Locale Code\">800000</property>\n"
        "<include name=\"Datatype\"><file type=\"Datatype\" version=\"7.0\">"
        "<property name=\"Name\">Text</property><data length=\"1\"><record key=\"Word\"></record></data>"
        "</file></include>\n"
        "<include name=\"Rerovadove\"><file type=\"Rerovadove\" version=\"7.0\">"
        "<property name=\"Name\">Bench</property><property name=\"Datatype\">Text</property>"
        "<property name=\"Window Size\">3</property><property name=\"Scoring Bias\">Equal</property>"
        "<include name=\"Training Schemes\"><file type=\"Training Schemes\" version=\"7.0\">"
        "<data length=\"1\"><layout width=\"1\"><column type=\"string\">Scheme</column></layout>"
        "<record><field column=\"Scheme\">ngrams</field></record></data></file></include>"
        "</file></include>\n"
        "<data length=\"0\"></data>\n</file>\n</tvxml>\n",
        f);
    std::fclose(f);
  }
  zx_xml_file* loc = nullptr;
  zx_xml_read(s, plain.c_str(), ZX_XML_NAME_AS_IS, &loc);
  zx_aaaaxd(s, 0, (root + "/locale/l1.loc").c_str(), ZX_XML_ENCIPHERED, loc);
  zx_aaaaxj(s, loc);
  zx_close(s);
  return root;
}

// Loading the locale and releasing it again.  Arg 1: 1 reads the language-
// guess definition (which loads its scheme and trains its profile), 0 only
// the datatypes, for comparison.
void BM_LocaleLoadTrainingAtRead(benchmark::State& state) {
  const std::string root = make_kb(state.range(0));
  const int flags = state.range(1) ? (ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS) : ZX_LOAD_DATATYPES;
  zx_session_info_* s = nullptr;
  zx_init(&s, root.c_str());
  double mb = 0;
  for (auto _ : state) {
    if (zx_zem_locale_load(s, L1, flags) != 0) {
      state.SkipWithError("locale load failed");
      break;
    }
    state.PauseTiming();
    zx::defn_record* r = nullptr;
    if (state.range(1) && zx::defn_record_get(s, 10, 0, &r) == 0) {
      const zx::lang_defn_part* p = zx::lang_part(*r);
      if (!p || zx::ngram_profile_unique(*p->profile) != static_cast<uint32_t>(state.range(0)))
        state.SkipWithError("the profile was not trained");
      else
        mb = profile_mb(*p->profile);
    }
    state.ResumeTiming();
    zx_zem_locale_unload(s, L1);
  }
  zx_close(s);
  state.counters["MB"] = mb;
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_LocaleLoadTrainingAtRead)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
