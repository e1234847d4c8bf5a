// Throughput on realistic names: N names (default 1,000,000, seeded) made
// from the census lists with variants, match codes with the definition
// "Name" on one core in one session.  Prints names/s at one sensitivity (85)
// and at ten in one call, of the whole row as zxbatch computes it (the name
// parsed once; code at 85, standard form and gender from its tokens; a name
// without a parse solution through the by-string runs), the time to load
// the knowledge base, resident memory, a profile of the stages (chop,
// parse, code, standard form and gender from parsed tokens, gender from the
// name), and how well grouping by the code at 85 does: pairs completeness
// (share of same-person pairs that share a code) and reduction ratio (share
// of all pairs that grouping spares a comparison).  The last line holds the
// figures as key=value pairs for bench/peers/compare.sh.
//
// usage: throughput [--n N] [--seed S] [--kb DIR] [--data DIR] [--write FILE]
//   --write FILE  also writes the names, one a line, for zxbatch and the
//                 peer script (bench/peers/name_keys.py)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "name_pass.h"
#include "tarvex82.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// VmRSS and VmHWM of this process in kB.
std::pair<long, long> resident_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  long rss = 0, hwm = 0;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6);
  }
  return {rss, hwm};
}

[[noreturn]] void fail(zx_session_info_* s, const char* what, int rc) {
  char text[ZX_ERROR_TEXT_SIZE] = {0};
  int code = 0;
  if (s) zx_error_info_get(s, &code, text);
  std::fprintf(stderr, "throughput: %s: %d %s\n", what, rc, text);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = 1000000;
  uint64_t seed = 1;
  std::string kb = TARVEX_DEMO_KB;
  std::string data = std::string(TARVEX_SOURCE_KB) + "/data";
  std::string write_to;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--n") n = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--kb") kb = argv[i + 1];
    else if (a == "--data") data = argv[i + 1];
    else if (a == "--write") write_to = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: %s [--n N] [--seed S] [--kb DIR] [--data DIR] [--write FILE]\n", argv[0]);
      return 2;
    }
  }
  if (argc % 2 == 0 || n < 2) {
    std::fprintf(stderr, "usage: %s [--n N (at least 2)] [--seed S] [--kb DIR] [--data DIR] [--write FILE]\n", argv[0]);
    return 2;
  }

  zxtest::NameLists lists;
  if (!lists.load(data)) {
    std::fprintf(stderr, "throughput: cannot read the name lists in %s\n", data.c_str());
    return 1;
  }
  zxtest::NameGenerator gen(lists, seed);
  std::vector<zxtest::GeneratedName> names(n);
  for (auto& g : names) g = gen.next();
  if (!write_to.empty()) {
    std::ofstream out(write_to, std::ios::binary | std::ios::trunc);
    for (const auto& g : names) out << g.text << '\n';
    if (!out) {
      std::fprintf(stderr, "throughput: cannot write %s\n", write_to.c_str());
      return 1;
    }
  }

  const auto [rss_before, hwm_before] = resident_kb();
  (void)hwm_before;
  const auto load_start = Clock::now();
  zx_session_info_* s = nullptr;
  if (int rc = zx_init(&s, kb.c_str()); rc < 0) fail(nullptr, "zx_init", rc);
  zx_session_encoding_set(s, 13);
  if (int rc = zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL); rc < 0) fail(s, "loading ENUSA", rc);
  int match = -1, parse = -1, gender = -1, stdzn = -1, chopper = -1;
  if (int rc = zx_match_defn_index_get_by_name(s, "Name", &match); rc < 0) fail(s, "match definition Name", rc);
  if (int rc = zx_parse_defn_index_get_by_name(s, "Name", &parse); rc < 0) fail(s, "parse definition Name", rc);
  if (int rc = zx_gender_defn_index_get_by_name(s, "Name", &gender); rc < 0) fail(s, "gender definition Name", rc);
  if (int rc = zx_stdzn_defn_index_get_by_name(s, "Name", &stdzn); rc < 0) fail(s, "standardization definition Name", rc);
  if (int rc = zx_chopper_load(s, "names.chp", &chopper); rc < 0) fail(s, "chopper names.chp", rc);
  const double load_s = seconds_since(load_start);
  const auto [rss_loaded, hwm_loaded] = resident_kb();
  (void)hwm_loaded;

  unsigned size = 0;
  zx_match_defn_matchcode_length_get(s, match, &size);
  static const unsigned sens[10] = {95, 90, 85, 80, 75, 70, 65, 60, 55, 50};
  std::vector<std::vector<char>> bufs(10, std::vector<char>(size + 1));
  char* codes[10];
  for (int i = 0; i < 10; ++i) codes[i] = bufs[i].data();

  // Warm the session's work areas.
  for (size_t i = 0; i < std::min<size_t>(n, 1000); ++i) zx_match_by_index(s, match, 85, names[i].text.c_str(), codes[0]);

  std::vector<std::string> code85(n);
  size_t failures = 0;
  auto t = Clock::now();
  for (size_t i = 0; i < n; ++i) {
    if (zx_match_by_index(s, match, 85, names[i].text.c_str(), codes[0]) < 0) ++failures;
    code85[i] = codes[0];
  }
  const double one_s = seconds_since(t);

  t = Clock::now();
  for (size_t i = 0; i < n; ++i)
    if (zx_match_multiple_sens_by_index(s, match, sens, 10, names[i].text.c_str(), codes) < 0) ++failures;
  const double ten_s = seconds_since(t);

  // The whole row, as zxbatch computes it.
  zx_options_set(s, zx_options_get(s) | ZX_OPT_ALL_PARSED_INPUT);
  std::vector<zx_token_> row_tokens(ZX_TOKENS_MAX);
  std::vector<char> standard(ZX_TOKEN_VALUE_SIZE);
  char sex[ZX_GENDER_VALUE_SIZE];
  t = Clock::now();
  for (size_t i = 0; i < n; ++i) {
    const char* name = names[i].text.c_str();
    int count = 0;
    const int parsed = zx_parse_by_index(s, parse, name, row_tokens.data(), &count);
    if (parsed < 0) {
      ++failures;
    } else if (parsed == ZX_W_PARSE_NO_SOLUTION || parsed == ZX_W_PARSE_ABANDONED) {
      if (zx_match_by_index(s, match, 85, name, codes[0]) < 0 ||
          zx_standardize_by_index(s, stdzn, name, standard.data()) < 0 ||
          zx_gender_determine_by_index(s, gender, name, sex) < 0)
        ++failures;
    } else if (zx_match_parsed_by_index(s, match, 85, row_tokens.data(), count, codes[0]) < 0 ||
               zx_standardize_parsed_by_index(s, stdzn, row_tokens.data(), count, standard.data()) < 0 ||
               zx_gender_determine_parsed_by_index(s, gender, row_tokens.data(), count, sex) < 0) {
      ++failures;
    }
  }
  const double row_s = seconds_since(t);

  // The stages one by one on the same names.
  static char words[64][ZX_CHOP_WORD_SIZE];
  t = Clock::now();
  for (size_t i = 0; i < n; ++i) {
    int count = 64;
    zx_aaaaxb(s, chopper, names[i].text.c_str(), words, &count);
  }
  const double chop_s = seconds_since(t);

  // Parsed tokens are a kilobyte each: a slice of the names is kept for the
  // next stage, whose time is scaled to all of them.
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  const size_t kept = std::min<size_t>(n, 2000);
  std::vector<zx_token_> parsed(kept * ZX_TOKENS_MAX);
  std::vector<int> parsed_count(kept);
  t = Clock::now();
  for (size_t i = 0; i < n; ++i) {
    int count = 0;
    zx_token_* into = i < kept ? &parsed[i * ZX_TOKENS_MAX] : tokens.data();
    zx_parse_by_index(s, parse, names[i].text.c_str(), into, &count);
    if (i < kept) parsed_count[i] = count;
  }
  const double parse_s = seconds_since(t);

  // Each run over the kept slice, again and again up to n runs.
  auto over_parsed = [&](auto&& run) {
    const auto start = Clock::now();
    size_t runs = 0;
    while (runs < n)
      for (size_t i = 0; i < kept && runs < n; ++i, ++runs) run(&parsed[i * ZX_TOKENS_MAX], parsed_count[i]);
    return seconds_since(start);
  };
  const double parsed_s = over_parsed([&](const zx_token_* tk, int count) {
    zx_match_parsed_by_index(s, match, 85, tk, count, codes[0]);
  });
  const double stdzn_parsed_s = over_parsed([&](const zx_token_* tk, int count) {
    zx_standardize_parsed_by_index(s, stdzn, tk, count, standard.data());
  });
  const double gender_parsed_s = over_parsed([&](const zx_token_* tk, int count) {
    zx_gender_determine_parsed_by_index(s, gender, tk, count, sex);
  });

  char value[ZX_GENDER_VALUE_SIZE];
  t = Clock::now();
  for (size_t i = 0; i < n; ++i) zx_gender_determine_by_index(s, gender, names[i].text.c_str(), value);
  const double gender_s = seconds_since(t);
  const auto [rss_end, hwm_end] = resident_kb();

  // Grouping by the code at 85.
  const grouping_counts g = grouping_count(code85, names);

  const double dn = static_cast<double>(n);
  auto us = [&](double secs) { return secs * 1e6 / dn; };
  std::printf("throughput: %zu names (seed %llu, %zu persons), knowledge base %s\n", n,
              static_cast<unsigned long long>(seed), g.persons, kb.c_str());
  std::printf("load: %.3f s; resident memory %ld kB before, %ld kB loaded, %ld kB at the end (peak %ld kB)\n", load_s,
              rss_before, rss_loaded, rss_end, hwm_end);
  std::printf("match codes at 85:             %10.0f names/s (%.2f us a name)\n", dn / one_s, us(one_s));
  std::printf("match codes at 10 sensitivities: %8.0f names/s (%.2f us a name)\n", dn / ten_s, us(ten_s));
  std::printf("whole row (parse once):       %10.0f names/s (%.2f us a name)\n", dn / row_s, us(row_s));
  std::printf("stages (us a name): chop %.2f, parse %.2f (chop included); from parsed tokens: code %.2f, "
              "standard form %.2f, gender %.2f; gender from the name %.2f\n",
              us(chop_s), us(parse_s), us(parsed_s), us(stdzn_parsed_s), us(gender_parsed_s), us(gender_s));
  std::printf("grouping at 85: %zu groups, pairs completeness %.4f (%llu of %llu same-person pairs), "
              "reduction ratio %.6f\n",
              g.groups, g.recall(),
              static_cast<unsigned long long>(g.found), static_cast<unsigned long long>(g.truth),
              1.0 - static_cast<double>(g.candidate) / static_cast<double>(name_pairs(n)));
  if (failures) std::printf("failed runs: %zu\n", failures);
  std::printf("figures: code85=%.0f codes10=%.0f row=%.0f chop_us=%.3f parse_us=%.3f code_us=%.3f stdzn_us=%.3f "
              "gender_tokens_us=%.3f gender_us=%.3f completeness=%.4f reduction=%.6f\n",
              dn / one_s, dn / ten_s, dn / row_s, us(chop_s), us(parse_s), us(parsed_s), us(stdzn_parsed_s),
              us(gender_parsed_s), us(gender_s), g.recall(),
              1.0 - static_cast<double>(g.candidate) / static_cast<double>(name_pairs(n)));
  zx_close(s);
  return failures ? 1 : 0;
}
