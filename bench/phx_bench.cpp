// Phonetic forms per second: 10,000 family names through the demonstration
// library kb/sonvex/names.phx, applied as match codes apply it and through
// the export (with its text conversions); and REWIND-heavy worst cases: a
// rule that rewrites AA as itself and rescans a 1000-letter word of A until
// the rewind budget (elements x rules x 2) or the call's trie steps run out,
// alone and added to the 36 rules of names.phx (whose rewind budget is 37
// times larger).
// The counter allocs_per_form counts heap allocations per form once the work
// area is warm (0 expected).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/library.h"
#include "engine/library/phonetics/phx.h"
#include "tarvex82.h"

// The heap allocations counted while armed (this program's operator new).
#include "support/alloc_count.h"

namespace {
std::atomic<bool>& counting = zxtest::alloc_counting;
std::atomic<long>& allocations = zxtest::alloc_count;
}  // namespace

namespace {

constexpr int NAMES = 10000;

// Family-name-like words from prefixes, stems and endings, in a fixed
// pseudo-random order.
std::vector<std::string> family_names() {
  const char* prefixes[] = {"", "", "", "MAC", "MC", "O", "VAN", "DE", "FITZ", "ST"};
  const char* stems[] = {"SMITH", "SMYTH", "JOHN", "WILL", "BROWN", "JONES", "MILL", "DAVIS", "GARC", "RODRIG",
                         "WILS", "ANDERS", "THOMAS", "TAYL", "MOOR", "JACKS", "WHITE", "HARR", "MART", "THOMPS",
                         "ROBINS", "CLARK", "LEW", "LEE", "WALK", "HALL", "ALL", "YOUNG", "KING", "WRIGHT",
                         "KNIGHT", "PHILL", "SCHMIDT", "SCHMITT", "HUGH", "STEPH", "STEV", "QUINN", "CZECH", "DODG"};
  const char* endings[] = {"", "S", "SON", "E", "ER", "EY", "Y", "INS", "ETT", "LE", "TON", "WORTH"};
  std::vector<std::string> out;
  uint32_t seed = 12345;
  while (out.size() < NAMES) {
    seed = seed * 1103515245u + 12345u;
    uint32_t r = seed >> 8;
    out.push_back(std::string(prefixes[r % 10]) + stems[(r / 10) % 40] + endings[(r / 400) % 12]);
  }
  return out;
}

struct bench_lib {
  zx_session_info_* s = nullptr;
  int32_t names = -1;
  int32_t circular = -1;       // the one circular rule
  int32_t names_circular = -1; // names.phx and the circular rule
  std::vector<std::string> words = family_names();
  std::string worst = std::string(1000, 'A');

  bench_lib() {
    zx_init(&s, TARVEX_SOURCE_KB);
    zx::sonvex_lib_load_by_name(*s, "names", names);
    int32_t rule = -1;
    zx_aaaaim(s, "circular", &circular);
    zx_aaaain(s, circular, "AA", "AA", 90, 2, &rule);
    zx_aaaaio(s, circular);
    // names.phx through the edit copy, and the circular rule.
    zx_aaaaid(s, "names.phx", nullptr);
    int32_t count = 0;
    zx_aaaaif(s, &count);
    zx_aaaaim(s, "names and circular", &names_circular);
    for (int32_t i = 0; i < count; ++i) {
      char search[ZX_PHONETICS_TEXT_SIZE], replacement[ZX_PHONETICS_TEXT_SIZE];
      int32_t priority = 0, flags = 0;
      zx_aaaaig(s, i, search, replacement, &priority, &flags);
      zx_aaaain(s, names_circular, search, replacement, priority, flags, &rule);
    }
    zx_aaaain(s, names_circular, "AA", "AA", 90, 2, &rule);
    zx_aaaaio(s, names_circular);
    zx_aaaaii(s);
  }
  ~bench_lib() { zx_close(s); }
  const rulesub& lib(int32_t index) const {
    rulesub* r = nullptr;
    zx::library_at<zx::phonetics_kind>(*s, index, r);
    return *r;
  }
};

bench_lib& fixture() {
  static bench_lib f;
  return f;
}

void BM_FamilyNames_Apply(benchmark::State& state) {
  bench_lib& f = fixture();
  const rulesub& r = f.lib(f.names);
  char out[zx::PHONETICS_OUTPUT_MAX + 1];
  for (const std::string& w : f.words) {
    zx::call_begin(*f.s);  // each form a call of its own, as through the export
    zx::sonvex_lib_apply(*f.s, r, w.c_str(), out);  // warm
  }
  long forms = 0, before = allocations;
  counting = true;
  for (auto _ : state) {
    for (const std::string& w : f.words) {
      zx::call_begin(*f.s);
      zx::sonvex_lib_apply(*f.s, r, w.c_str(), out);
      benchmark::DoNotOptimize(out);
    }
    forms += NAMES;
  }
  counting = false;
  state.SetItemsProcessed(forms);
  state.counters["allocs_per_form"] = forms ? double(allocations - before) / double(forms) : 0.0;
}
BENCHMARK(BM_FamilyNames_Apply)->Unit(benchmark::kMillisecond);

void BM_FamilyNames_Export(benchmark::State& state) {
  bench_lib& f = fixture();
  char out[ZX_PHONETICS_TEXT_SIZE];
  long forms = 0;
  for (auto _ : state) {
    for (const std::string& w : f.words) {
      zx_aaaaiq(f.s, f.names, w.c_str(), out, 1024);
      benchmark::DoNotOptimize(out);
    }
    forms += NAMES;
  }
  state.SetItemsProcessed(forms);
}
BENCHMARK(BM_FamilyNames_Export)->Unit(benchmark::kMillisecond);

void rewind_worst_case(benchmark::State& state, int32_t index) {
  bench_lib& f = fixture();
  const rulesub& r = f.lib(index);
  char out[zx::PHONETICS_OUTPUT_MAX + 1];
  // Each warning is recorded in the session's error list, which grows on the
  // heap; with messages off only the run itself is counted.
  zx_error_allow_msgs_set(f.s, 0);
  zx::call_begin(*f.s);
  int rc = zx::sonvex_lib_apply(*f.s, r, f.worst.c_str(), out);  // warm; the budget runs out (8002)
  long forms = 0, before = allocations;
  counting = true;
  for (auto _ : state) {
    zx::call_begin(*f.s);
    zx::sonvex_lib_apply(*f.s, r, f.worst.c_str(), out);
    benchmark::DoNotOptimize(out);
    ++forms;
  }
  counting = false;
  zx_error_allow_msgs_set(f.s, 1);
  state.SetItemsProcessed(forms);
  state.counters["status"] = rc;
  state.counters["allocs_per_form"] = forms ? double(allocations - before) / double(forms) : 0.0;
}
void BM_RewindWorstCase_1Rule(benchmark::State& state) { rewind_worst_case(state, fixture().circular); }
void BM_RewindWorstCase_37Rules(benchmark::State& state) { rewind_worst_case(state, fixture().names_circular); }
BENCHMARK(BM_RewindWorstCase_1Rule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewindWorstCase_37Rules)->Unit(benchmark::kMillisecond);

}  // namespace
