// The extraction run of the demonstration definition "Contact" over lines
// the benchmark builds: 60 to 200 bytes each, two to five contact fields
// (person name, street address, state, postal code, phone, e-mail) in
// random order among filler words (a quarter of them unknown to the
// definition's vocabularies).
// - Extract/record:0 and record:1: extractions per second (items) without
//   and with a result record, the same lines in the same order; the
//   counters give per-token precision and recall over the whole set (the
//   same in both, which the benchmark checks) and heap allocations per run.
// - Extract100: time per line on 1,000 lines of 95 to 105 bytes.
// - EXTR_RUN_DUMP and EXTR_RUN_ROUNDS: see the fixture.
// - Worst32/record:0 and 1: one line of 32 names and street words, one
//   cluster in which the name and address patterns parse span after
//   overlapping span, then the smaller clusters left over: time per run,
//   clusters and allocations per run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/alloc_count.h"
#include "tarvex82.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "extr_run_bench: %s\n", what);
    std::abort();
  }
}

// The tokens of the datatype Contact, in order.
const char* const TOKENS[] = {"Name", "Street", "State", "Zip", "Phone", "Email"};
constexpr size_t TOKEN_COUNT = sizeof TOKENS / sizeof *TOKENS;

const char* const GIVEN[] = {"Mary", "John", "Linda", "David", "Sarah", "James", "Karen", "Thomas", "Susan",
                             "Michael", "Nancy", "Robert", "Emily", "Paul", "Donna", "Mark"};
const char* const FAMILY[] = {"Smith", "Jones", "Garcia", "Miller", "Davis", "Lopez", "Wilson", "Taylor",
                              "Moore", "Jackson", "White", "Harris", "Clark", "Lewis", "Walker", "Young"};
const char* const PREFIX[] = {"Dr.", "Mr.", "Mrs.", "Ms."};
const char* const STREET_TYPE[] = {"St", "Street", "Ave", "Avenue", "Rd", "Road", "Blvd", "Lane"};
const char* const DIRECTION[] = {"N", "S", "E", "W"};
const char* const STATE[] = {"IL", "TX", "CA", "NY", "OH", "WA", "Texas", "Ohio", "Illinois", "Oregon"};
const char* const DOMAIN[] = {"example.com", "mail.example.org", "example.net"};
const char* const FILLER[] = {"call", "at", "or", "and", "write", "to", "via", "please", "reach", "me", "on",
                              "the", "for", "about", "from"};
// Filler the definition's vocabularies do not know: such words take the
// default name categories and can join a name or an address.
const char* const UNKNOWN_FILLER[] = {"thanks", "office", "cell", "home", "regards", "cheers", "mobile", "work"};

template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&words)[N]) {
  return words[rng() % N];
}

// Field t's text: what the run should hand to token t.
std::string field(std::mt19937& rng, size_t t) {
  char buf[64];
  switch (t) {
    case 0: {
      std::string s;
      if (rng() % 3 == 0) s += std::string(pick(rng, PREFIX)) + " ";
      s += pick(rng, GIVEN);
      if (rng() % 3 == 0) s += std::string(" ") + static_cast<char>('A' + rng() % 26) + ".";
      return s + " " + pick(rng, FAMILY);
    }
    case 1: {
      std::string s = std::to_string(1 + rng() % 9999);
      if (rng() % 2) s += std::string(" ") + pick(rng, DIRECTION);
      return s + " " + pick(rng, FAMILY) + " " + pick(rng, STREET_TYPE);
    }
    case 2:
      return pick(rng, STATE);
    case 3:
      std::snprintf(buf, sizeof buf, "%05u", static_cast<unsigned>(10000 + rng() % 89999));
      return buf;
    case 4: {
      const unsigned a = 200 + rng() % 800, b = 200 + rng() % 800, c = rng() % 10000;
      const char* const forms[] = {"(%03u)%03u-%04u", "%03u-%03u-%04u", "%03u.%03u.%04u"};
      std::snprintf(buf, sizeof buf, forms[rng() % 3], a, b, c);
      return buf;
    }
    default:
      return std::string(pick(rng, GIVEN)) + "." + pick(rng, FAMILY) + "@" + pick(rng, DOMAIN);
  }
}

struct line {
  std::string text;
  std::array<std::string, TOKEN_COUNT> expected;
};

// Two to five fields in random order, each after zero to two filler words
// (one in four unknown to the vocabularies) and closed by a comma now and
// then; 60 to 200 bytes.
line make_line(std::mt19937& rng) {
  for (;;) {
    line l;
    std::array<size_t, TOKEN_COUNT> order{0, 1, 2, 3, 4, 5};
    std::shuffle(order.begin(), order.end(), rng);
    const size_t n = 2 + rng() % 4;
    for (size_t k = 0; k < n; ++k) {
      for (unsigned f = rng() % 3; f > 0; --f)
        l.text += std::string(rng() % 4 ? pick(rng, FILLER) : pick(rng, UNKNOWN_FILLER)) + " ";
      l.expected[order[k]] = field(rng, order[k]);
      l.text += l.expected[order[k]] + (rng() % 2 ? ", " : " ");
    }
    l.text += pick(rng, FILLER);
    if (l.text.size() >= 60 && l.text.size() <= 200) return l;
  }
}

std::string worst_input();
void dump(zx_session_info_* s, const char* path);

struct fixture {
  zx_session_info_* s = nullptr;
  std::vector<line> set;
  std::vector<line> set100;  // lines of 95 to 105 bytes

  fixture() {
    check(zx_init(&s, TARVEX_DEMO_KB) >= 0, "session");
    check(zx_session_encoding_set(s, 13) == 0, "encoding");
    check(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) >= 0, "ENUSA");
    std::mt19937 rng(20261215);
    for (int i = 0; i < 3000; ++i) set.push_back(make_line(rng));
    std::mt19937 rng100(100);
    while (set100.size() < 1000) {
      line l = make_line(rng100);
      if (l.text.size() >= 95 && l.text.size() <= 105) set100.push_back(std::move(l));
    }
    if (const char* path = std::getenv("EXTR_RUN_DUMP")) dump(s, path);
    // EXTR_RUN_ROUNDS=N runs the set N times and ends the program: the
    // difference of two counts of instructions (N and N + 1) is what one
    // warm pass over the set costs.
    if (const char* rounds = std::getenv("EXTR_RUN_ROUNDS")) {
      std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
      for (long r = std::atol(rounds); r > 0; --r)
        for (const line& l : set) {
          int count = 0;
          check(zx_extract(s, "Contact", l.text.c_str(), tokens.data(), &count) >= 0, "run");
        }
      std::exit(0);
    }
  }
  ~fixture() { zx_close(s); }
};

// EXTR_RUN_DUMP=FILE writes, for 20,000 lines of the kind above, 500 lines
// of up to 1,000 bytes and the worst line, each run with the chart and with
// the LR parser, without and with a record: the statuses, tokens and the
// whole result record (clusters, each pattern's outcome, its solutions'
// scores and the best one's rule tree), to compare two builds' results line
// by line.
void dump_rule(zx_session_info_* s, std::FILE* out, zx_solution_rule* r) {
  char abbr[256] = {0};
  unsigned priority = 0, children = 0;
  zx_solution_rule_parent_abbr_get(s, r, abbr);
  zx_solution_rule_priority_get(s, r, &priority);
  zx_solution_rule_child_rule_count_get(s, r, &children);
  std::fprintf(out, "(%s %u", abbr, priority);
  for (unsigned k = 0; k < children; ++k) {
    zx_solution_rule* c = nullptr;
    if (zx_solution_rule_child_rule_get(s, r, k, &c) == 0 && c) {
      std::fprintf(out, " ");
      dump_rule(s, out, c);
      zx_solution_rule_free(s, c);
    }
  }
  std::fprintf(out, ")");
}

void dump(zx_session_info_* s, const char* path) {
  std::FILE* out = std::fopen(path, "w");
  check(out != nullptr, "dump file");
  std::vector<std::string> lines;
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) lines.push_back(make_line(rng).text);
  for (int i = 0; i < 500; ++i) {
    std::string l;
    while (l.size() < 200 + (rng() % 800)) l += make_line(rng).text + " ";
    lines.push_back(l);
  }
  lines.push_back(worst_input());
  zx_extract_info* info = nullptr;
  check(zx_extract_info_init(&info) == 0, "record");
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  char text[4096];
  for (int length = 0; length <= 1; ++length) {
    check(zx_parse_opt_params_input_length_override_set(s, length) == 0, "input length");
    for (const std::string& l : lines) {
      int count = 0;
      // Without a record first, then with one.
      const int plain = zx_extract(s, "Contact", l.c_str(), tokens.data(), &count);
      std::fprintf(out, "%d|%s|%d|%d", length, l.c_str(), plain, count);
      for (int t = 0; t < count; ++t) std::fprintf(out, "|%s", tokens[static_cast<size_t>(t)].value);
      std::fprintf(out, "\n");
      const int rc = zx_extract_with_info(s, "Contact", l.c_str(), tokens.data(), &count, info);
      std::fprintf(out, "%d|%s|%d|%d", length, l.c_str(), rc, count);
      for (int t = 0; t < count; ++t) std::fprintf(out, "|%s", tokens[static_cast<size_t>(t)].value);
      int clusters = 0;
      zx_extract_info_cluster_count_get(s, info, &clusters);
      for (int q = 0; q < clusters; ++q) {
        int parent = 0, from = 0, to = 0;
        zx_extract_info_cluster_parent_index_get(s, info, q, &parent);
        zx_extract_info_cluster_start_pos_get(s, info, q, &from);
        zx_extract_info_cluster_end_pos_get(s, info, q, &to);
        text[0] = 0;
        zx_extract_info_cluster_string_get(s, info, q, text);
        std::fprintf(out, "\n  cluster %d %d %d %s", parent, from, to, text);
        for (int p = 0; p < 5; ++p) {
          int winner = 0, type = 0, start = 0, stop = 0, solutions = 0;
          zx_extract_info_pattern_winner_get(s, info, q, p, &winner);
          zx_extract_info_pattern_solution_type_get(s, info, q, p, &type);
          zx_extract_info_pattern_index_range_get(s, info, q, p, &start, &stop);
          text[0] = 0;
          zx_extract_info_pattern_matched_string_get(s, info, q, p, text);
          zx_extract_info_pattern_parse_solution_count_get(s, info, q, p, &solutions);
          std::fprintf(out, "\n    %d: %d %d %d-%d [%s] %d:", p, winner, type, start, stop, text, solutions);
          for (int k = 0; k < solutions; ++k) {
            int score = 0;
            zx_extract_info_pattern_parse_solution_score_get(s, info, q, p, k, &score);
            std::fprintf(out, " %d", score);
          }
          zx_solution_rule* best = nullptr;
          if (zx_extract_info_pattern_best_parse_solution_rule_get(s, info, q, p, &best) == 0 && best) {
            std::fprintf(out, " ");
            dump_rule(s, out, best);
            zx_solution_rule_free(s, best);
          }
        }
      }
      std::fprintf(out, "\n");
    }
  }
  check(zx_parse_opt_params_input_length_override_remove(s) == 0, "input length");
  zx_extract_info_free(info);
  std::fclose(out);
}

fixture& fx() {
  static fixture f;
  return f;
}

struct tally {
  std::array<long, TOKEN_COUNT> right{}, wrong{}, missed{};
  bool operator==(const tally& o) const { return right == o.right && wrong == o.wrong && missed == o.missed; }
};

// Per token: right (the expected value), wrong (a value that is not), missed
// (an expected value not given).
tally score_set(zx_extract_info* info) {
  tally t;
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  for (const line& l : fx().set) {
    int count = 0;
    check(zx_extract_with_info(fx().s, "Contact", l.text.c_str(), tokens.data(), &count, info) >= 0, "run");
    check(count == static_cast<int>(TOKEN_COUNT), "token count");
    for (size_t k = 0; k < TOKEN_COUNT; ++k) {
      const std::string got = tokens[k].value;
      if (!got.empty() && got == l.expected[k]) ++t.right[k];
      if (!got.empty() && got != l.expected[k]) ++t.wrong[k];
      if (!l.expected[k].empty() && got != l.expected[k]) ++t.missed[k];
    }
  }
  return t;
}

void Extract(benchmark::State& state) {
  fixture& f = fx();
  zx_extract_info* info = nullptr;
  if (state.range(0) != 0) check(zx_extract_info_init(&info) == 0, "record");
  const tally t = score_set(info);
  static const tally first = t;
  check(t == first, "the same tokens with and without a record");

  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  size_t at = 0;
  long allocations = 0, runs = 0;
  for (auto _ : state) {
    const line& l = f.set[at];
    at = (at + 1) % f.set.size();
    int count = 0;
    zxtest::AllocCounter counter;
    benchmark::DoNotOptimize(zx_extract_with_info(f.s, "Contact", l.text.c_str(), tokens.data(), &count, info));
    allocations += counter.count();
    ++runs;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  long right = 0, wrong = 0, missed = 0;
  for (size_t k = 0; k < TOKEN_COUNT; ++k) {
    const double r = static_cast<double>(t.right[k]);
    state.counters[std::string("P_") + TOKENS[k]] = r / std::max(1.0, r + static_cast<double>(t.wrong[k]));
    state.counters[std::string("R_") + TOKENS[k]] = r / std::max(1.0, r + static_cast<double>(t.missed[k]));
    right += t.right[k];
    wrong += t.wrong[k];
    missed += t.missed[k];
  }
  state.counters["P_all"] = static_cast<double>(right) / static_cast<double>(std::max(1L, right + wrong));
  state.counters["R_all"] = static_cast<double>(right) / static_cast<double>(std::max(1L, right + missed));
  state.counters["allocs_per_run"] = runs ? static_cast<double>(allocations) / static_cast<double>(runs) : 0;
  double bytes = 0;
  for (const line& l : f.set) bytes += static_cast<double>(l.text.size());
  state.counters["bytes_per_line"] = bytes / static_cast<double>(f.set.size());
  zx_extract_info_free(info);
}

// Lines of 95 to 105 bytes, without a record: time per line.
void Extract100(benchmark::State& state) {
  fixture& f = fx();
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  for (const line& l : f.set100) {
    int count = 0;
    check(zx_extract(f.s, "Contact", l.text.c_str(), tokens.data(), &count) >= 0, "run");
  }
  size_t at = 0;
  for (auto _ : state) {
    int count = 0;
    benchmark::DoNotOptimize(zx_extract(f.s, "Contact", f.set100[at].text.c_str(), tokens.data(), &count));
    at = (at + 1) % f.set100.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// 32 words (no filler, no scheme word): names and street words in turn, so
// that every start offers name parses and house numbers offer addresses.
std::string worst_input() {
  std::string s;
  for (int i = 0; i < 32; ++i) {
    s += i ? " " : "";
    switch (i % 4) {
      case 0: s += std::to_string(100 + i); break;
      case 1: s += GIVEN[i % 16]; break;
      case 2: s += FAMILY[i % 16]; break;
      default: s += STREET_TYPE[i % 8]; break;
    }
  }
  return s;
}

void Worst32(benchmark::State& state) {
  fixture& f = fx();
  zx_extract_info* info = nullptr;
  if (state.range(0) != 0) check(zx_extract_info_init(&info) == 0, "record");
  const std::string text = worst_input();
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  long allocations = 0, runs = 0;
  for (auto _ : state) {
    int count = 0;
    zxtest::AllocCounter counter;
    benchmark::DoNotOptimize(zx_extract_with_info(f.s, "Contact", text.c_str(), tokens.data(), &count, info));
    allocations += counter.count();
    ++runs;
  }
  state.counters["allocs_per_run"] = runs ? static_cast<double>(allocations) / static_cast<double>(runs) : 0;
  if (info) {
    int clusters = 0;
    check(zx_extract_info_cluster_count_get(f.s, info, &clusters) == 0, "clusters");
    state.counters["clusters"] = clusters;
  }
  state.SetLabel(tokens[0].value);
  zx_extract_info_free(info);
}

BENCHMARK(Extract)->Arg(0)->Arg(1)->ArgName("record");
BENCHMARK(Extract100);
BENCHMARK(Worst32)->Arg(0)->Arg(1)->ArgName("record")->Unit(benchmark::kMillisecond);

}  // namespace
