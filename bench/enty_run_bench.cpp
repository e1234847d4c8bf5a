// The identification run of the demonstration definition "Contact Field"
// over a labelled set the benchmark builds from the demonstration
// vocabularies: about 1,000 fields per class (person names, organisations,
// street addresses, phone numbers, e-mail addresses, unrecognisable words).
// - Identify/record:0 and record:1: identifications per second (items)
//   without and with a result record, the same fields in the same order;
//   the counters give the share identified correctly per class (the same in
//   both, which the benchmark checks) and heap allocations per run.
// - Worst64/record:0 and 1: one 64-word input of names, which both Element
//   patterns (person name, address) search range by range: time per run,
//   allocations per run, and with a record the hits and solution copies it
//   keeps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/ident/enty_run.h"
#include "engine/run/parse/pars_soln.h"
#include "support/alloc_count.h"
#include "tarvex82.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "enty_run_bench: %s\n", what);
    std::abort();
  }
}

const char* const CLASSES[] = {"NAME", "ORGANIZATION", "ADDRESS", "PHONE", "E-MAIL", "UNKNOWN"};
constexpr size_t CLASS_COUNT = sizeof CLASSES / sizeof *CLASSES;
constexpr int PER_CLASS = 1000;

// Words of the demonstration vocabularies (and a few unknown ones).
const char* const GIVEN[] = {"Mary", "John", "Linda", "David", "Sarah", "James", "Karen", "Thomas", "Susan",
                             "Michael", "Nancy", "Robert", "Emily", "Paul", "Donna", "Mark"};
const char* const FAMILY[] = {"Smith", "Jones", "Garcia", "Miller", "Davis", "Lopez", "Wilson", "Taylor",
                              "Moore", "Jackson", "White", "Harris", "Clark", "Lewis", "Walker", "Young"};
const char* const PREFIX[] = {"Dr.", "Mr.", "Mrs.", "Ms.", "Prof."};
const char* const SUFFIX[] = {"Jr.", "Sr.", "III", "PhD"};
const char* const ORG_WORD[] = {"Acme", "Initech", "Globex", "Umbrella", "Stark", "Wayne", "Hooli", "Vandelay",
                                "Oceanic", "Cyberdyne"};
const char* const ORG_SUFFIX[] = {"Inc", "Inc.", "LLC", "Ltd", "Corp", "Corporation", "Company", "GmbH", "PLC",
                                  "Holdings"};
const char* const STREET_TYPE[] = {"St", "Street", "Ave", "Avenue", "Rd", "Road", "Blvd", "Lane", "Way", "Court"};
const char* const DIRECTION[] = {"N", "S", "E", "W", "NE", "SW"};
const char* const UNIT[] = {"Apt", "Suite", "Unit", "Ste"};
const char* const DOMAIN[] = {"example.com", "mail.example.org", "corp.example.net", "example.co.uk"};
const char* const NONSENSE[] = {"xyzzy", "plugh", "frobnitz", "quux", "zork", "blorb", "grue", "snark"};

template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&words)[N]) {
  return words[rng() % N];
}

std::string field(std::mt19937& rng, size_t cls) {
  char buf[256];
  switch (cls) {
    case 0: {  // a person name: title, given, initial or middle name, family, suffix
      std::string s;
      if (rng() % 3 == 0) s += std::string(pick(rng, PREFIX)) + " ";
      s += pick(rng, GIVEN);
      if (rng() % 2 == 0) s += rng() % 2 ? std::string(" ") + static_cast<char>('A' + rng() % 26) + "." : std::string(" ") + pick(rng, GIVEN);
      s += std::string(" ") + pick(rng, FAMILY);
      if (rng() % 5 == 0) s += std::string(" ") + pick(rng, SUFFIX);
      return s;
    }
    case 1:  // an organisation
      return std::string(pick(rng, ORG_WORD)) + (rng() % 2 ? std::string(" ") + pick(rng, ORG_WORD) : "") + " " +
             pick(rng, ORG_SUFFIX);
    case 2: {  // a street address
      std::string s = std::to_string(1 + rng() % 9999);
      if (rng() % 2) s += std::string(" ") + pick(rng, DIRECTION);
      s += std::string(" ") + pick(rng, FAMILY) + " " + pick(rng, STREET_TYPE);
      if (rng() % 3 == 0) s += std::string(" ") + pick(rng, UNIT) + " " + std::to_string(1 + rng() % 40);
      return s;
    }
    case 3: {  // a phone number in one of four forms
      const unsigned a = 200 + rng() % 800, b = 200 + rng() % 800, c = rng() % 10000;
      const char* const forms[] = {"(%03u) %03u-%04u", "%03u-%03u-%04u", "+1 %03u-%03u-%04u", "%03u.%03u.%04u"};
      std::snprintf(buf, sizeof buf, forms[rng() % 4], a, b, c);
      return buf;
    }
    case 4: {  // an e-mail address
      std::string m = std::string(pick(rng, GIVEN)) + (rng() % 2 ? "." : "_") + pick(rng, FAMILY);
      for (char& ch : m)
        if (rng() % 2) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return m + "@" + pick(rng, DOMAIN);
    }
    default:  // unrecognisable
      return std::string(pick(rng, NONSENSE)) + (rng() % 2 ? std::string(" ") + pick(rng, NONSENSE) : "");
  }
}

struct labelled {
  std::string text;
  size_t cls;
};

struct fixture {
  zx_session_info_* s = nullptr;
  int index = -1;
  std::vector<labelled> set;

  fixture() {
    check(zx_init(&s, TARVEX_DEMO_KB) >= 0, "session");
    check(zx_session_encoding_set(s, 13) == 0, "encoding");
    check(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) >= 0, "ENUSA");
    check(zx_identification_defn_index_get_by_name(s, "Contact Field", &index) == 0, "Contact Field");
    std::mt19937 rng(20261215);
    for (size_t cls = 0; cls < CLASS_COUNT; ++cls)
      for (int i = 0; i < PER_CLASS; ++i) set.push_back({field(rng, cls), cls});
    std::shuffle(set.begin(), set.end(), rng);
  }
  ~fixture() { zx_close(s); }
};

fixture& fx() {
  static fixture f;
  return f;
}

size_t class_of(const char* value) {
  for (size_t c = 0; c < CLASS_COUNT; ++c)
    if (std::strcmp(value, CLASSES[c]) == 0) return c;
  return CLASS_COUNT;
}

// Right answers per class over the whole set, with or without a record.
std::array<int, CLASS_COUNT> score_set(zx_ident_info* info) {
  std::array<int, CLASS_COUNT> right{};
  char value[ZX_IDENT_TEXT_SIZE];
  for (const labelled& l : fx().set) {
    check(zx_aaaatp(fx().s, "Contact Field", l.text.c_str(), value, info) >= 0, "run");
    if (class_of(value) == l.cls) ++right[l.cls];
  }
  return right;
}

void Identify(benchmark::State& state) {
  fixture& f = fx();
  const bool with_record = state.range(0) != 0;
  zx_ident_info* info = nullptr;
  if (with_record) check(zx_aaaati(&info) == 0, "record");
  const std::array<int, CLASS_COUNT> right = score_set(info);
  static std::array<int, CLASS_COUNT> first = right;
  check(right == first, "the same answers with and without a record");

  char value[ZX_IDENT_TEXT_SIZE];
  size_t at = 0;
  long allocations = 0, runs = 0;
  for (auto _ : state) {
    const labelled& l = f.set[at];
    at = (at + 1) % f.set.size();
    zxtest::AllocCounter counter;
    benchmark::DoNotOptimize(zx_aaaatp(f.s, "Contact Field", l.text.c_str(), value, info));
    allocations += counter.count();
    ++runs;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  for (size_t c = 0; c < CLASS_COUNT; ++c)
    state.counters[std::string("ok_") + CLASSES[c]] = static_cast<double>(right[c]) / PER_CLASS;
  state.counters["allocs_per_run"] = runs ? static_cast<double>(allocations) / runs : 0;
  zx_aaaatj(info);
}

std::string worst_input() {
  std::string s;
  for (int i = 0; i < 64; ++i) {
    s += i ? " " : "";
    s += i % 2 ? FAMILY[i % 16] : GIVEN[i % 16];
  }
  return s;
}

void Worst64(benchmark::State& state) {
  fixture& f = fx();
  const bool with_record = state.range(0) != 0;
  zx_ident_info* info = nullptr;
  if (with_record) check(zx_aaaati(&info) == 0, "record");
  const std::string text = worst_input();
  char value[ZX_IDENT_TEXT_SIZE];
  long allocations = 0, runs = 0;
  for (auto _ : state) {
    zxtest::AllocCounter counter;
    benchmark::DoNotOptimize(zx_aaaatp(f.s, "Contact Field", text.c_str(), value, info));
    allocations += counter.count();
    ++runs;
  }
  state.counters["allocs_per_run"] = runs ? static_cast<double>(allocations) / runs : 0;
  if (info) {
    int hits = 0;
    size_t copies = 0;
    for (const zx_ident_info::identity& id : info->identities) {
      hits += static_cast<int>(id.now.hits);
      for (size_t p = 0; p < id.now.hits; ++p)
        if (const zx::ident_pattern_hit* h = zx::ident_state_hit(id.now, p))
          copies += h->solutions ? h->solutions->copies.size() : 0;
    }
    state.counters["hits"] = hits;
    state.counters["solution_copies"] = static_cast<double>(copies);
    // The copies share the record's arena.
    const zx::arena& a = info->solution_arena;
    state.counters["copy_arena_KB"] = static_cast<double>(a.blocks.size() * a.block_size / 1024);
    state.counters["snapshots"] = info->snapshots;
  }
  state.SetLabel(value);
  zx_aaaatj(info);
}

BENCHMARK(Identify)->Arg(0)->Arg(1)->ArgName("record");
BENCHMARK(Worst64)->Arg(0)->Arg(1)->ArgName("record")->Unit(benchmark::kMillisecond);

}  // namespace
