// Schemes: load-and-prepare time of a 50,000-entry scheme file (case-
// sensitive and case-insensitive), lookups per second, phrase applications
// per second, and element applications per second on 10-word texts (beside
// the same scheme with one 10-word key, where no run length can be skipped).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/locale/locl.h"
#include "engine/library/scheme/sch.h"
#include "engine/core/sess.h"
#include "tarvex82.h"

namespace {

constexpr int ENTRIES = 50000;

std::string key_of(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Key %05d street", (i * 7919) % ENTRIES);
  return buf;
}

// A knowledge base with one scheme file of ENTRIES entries, made once.
struct bench_kb {
  std::string root;
  zx_session_info_* s = nullptr;

  bench_kb() {
    char tmpl[] = "/tmp/tarvex-sch-bench-XXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/scheme");
    zx_init(&s, root.c_str());
    zx_session_encoding_set(s, 13);
    int32_t li = -1;
    zx::locale_record_new(*s, &li);
    zx::locale_record* l = zx::locale_record_at(*s, li);
    l->code = zx::LOCALE_ENUSA;
    std::strcpy(l->iso, "ENUSA");
    std::strcpy(l->description, "English (United States)");
    s->current_locale = li;

    make("big", nullptr);
    make("biglong", "one two three four five six seven eight nine ten");
  }
  // A scheme file of ENTRIES entries, and one more key when given.
  void make(const char* name, const char* extra) {
    zx_lock* lock = nullptr;
    zx_lock_init(s, &lock);
    int index = -1;
    zx_scheme_create(s, (root + "/scheme").c_str(), name, 0, lock, &index);
    zx_scheme_import_begin(s, index);
    for (int i = 0; i < ENTRIES; ++i) zx_scheme_import_record(s, index, key_of(i).c_str(), "Standard form");
    if (extra) zx_scheme_import_record(s, index, extra, "Ten");
    zx_scheme_import_end(s, index);
    zx_scheme_write(s, index, lock);
    zx_scheme_unload_edit(s, index, lock);
    zx_lock_free(s, lock);
  }
  ~bench_kb() {
    zx_close(s);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

bench_kb& kb() {
  static bench_kb k;
  return k;
}

void BM_SchemeLoadPrepare(benchmark::State& state) {
  zx_session_info_* s = kb().s;
  // Settings from the file (bit 31), which never reuses a loaded record.
  const uint32_t flags = ZX_SCHEME_FROM_FILE;
  for (auto _ : state) {
    int index = -1;
    if (zx_transf_scheme_load(s, "big", flags, -1, 0, &index) < 0) state.SkipWithError("load failed");
    zx_transf_scheme_unload(s, index);
  }
  state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_SchemeLoadPrepare)->Unit(benchmark::kMillisecond);

void BM_SchemeLoadPrepareCaseless(benchmark::State& state) {
  zx_session_info_* s = kb().s;
  for (auto _ : state) {
    int index = -1;
    // Each round unloads, so the next one loads and upper-cases again.
    if (zx_transf_scheme_load(s, "big", ZX_SCHEME_CASELESS, -1, 0, &index) < 0) state.SkipWithError("load failed");
    zx_transf_scheme_unload(s, index);
  }
  state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_SchemeLoadPrepareCaseless)->Unit(benchmark::kMillisecond);

void BM_SchemeEntryFind(benchmark::State& state) {
  zx_session_info_* s = kb().s;
  const uint32_t flags = static_cast<uint32_t>(state.range(0));
  int index = -1;
  if (zx_transf_scheme_load(s, "big", flags, -1, 0, &index) < 0) {
    state.SkipWithError("load failed");
    return;
  }
  scheme* r = nullptr;
  zx::scheme_get_by_index(s, index, &r);
  // Half of the texts are keys, half are not.
  std::vector<std::string> texts;
  for (int i = 0; i < 1024; ++i) texts.push_back(i % 2 ? key_of(i * 37) : "No such " + key_of(i));
  size_t i = 0, found = 0;
  std::string standard;
  for (auto _ : state) {
    found += zx::scheme_entry_find(s, *r, texts[i++ & 1023].c_str(), &standard);
    benchmark::DoNotOptimize(standard);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  zx_transf_scheme_unload(s, index);
}
BENCHMARK(BM_SchemeEntryFind)->Arg(0)->Arg(ZX_SCHEME_CASELESS);

// Half of the texts are keys, half are not, as in BM_SchemeEntryFind.
void BM_SchemePhraseApply(benchmark::State& state) {
  zx_session_info_* s = kb().s;
  int index = -1;
  if (zx_transf_scheme_load(s, "big", static_cast<uint32_t>(state.range(0)), -1, 0, &index) < 0) {
    state.SkipWithError("load failed");
    return;
  }
  std::vector<std::string> texts;
  for (int i = 0; i < 1024; ++i) texts.push_back(i % 2 ? key_of(i * 37) : "No such " + key_of(i));
  size_t i = 0, found = 0;
  char out[1029];
  for (auto _ : state) {
    int f = 0;
    zx_transf_scheme_apply(s, index, texts[i++ & 1023].c_str(), out, sizeof out, &f);
    found += static_cast<size_t>(f);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  zx_transf_scheme_unload(s, index);
}
BENCHMARK(BM_SchemePhraseApply)->Arg(0)->Arg(ZX_SCHEME_CASELESS);

// Ten words each, two of them keys of three words.
std::vector<std::string> element_texts() {
  std::vector<std::string> texts;
  for (int i = 0; i < 256; ++i)
    texts.push_back("at " + key_of(i * 13) + " and north " + key_of(i * 101) + " now");
  return texts;
}

void element_apply(benchmark::State& state, const char* name) {
  zx_session_info_* s = kb().s;
  int index = -1;
  const uint32_t flags = ZX_SCHEME_ELEMENT | static_cast<uint32_t>(state.range(0));
  if (zx_transf_scheme_load(s, name, flags, -1, 0, &index) < 0) {
    state.SkipWithError("load failed");
    return;
  }
  const std::vector<std::string> texts = element_texts();
  size_t i = 0, found = 0;
  char out[1029];
  for (auto _ : state) {
    int f = 0;
    zx_transf_scheme_apply(s, index, texts[i++ & 255].c_str(), out, sizeof out, &f);
    found += static_cast<size_t>(f);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["runs found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  zx_transf_scheme_unload(s, index);
}
// Keys of at most three words: runs of four to ten words are never looked up.
void BM_SchemeElementApply(benchmark::State& state) { element_apply(state, "big"); }
BENCHMARK(BM_SchemeElementApply)->Arg(0)->Arg(ZX_SCHEME_CASELESS);
// One ten-word key: every run is looked up.
void BM_SchemeElementApplyLongKey(benchmark::State& state) { element_apply(state, "biglong"); }
BENCHMARK(BM_SchemeElementApplyLongKey)->Arg(0)->Arg(ZX_SCHEME_CASELESS);

}  // namespace
