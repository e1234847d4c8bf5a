// One cold pass of parses: zx_parse with "Name" over generated census names
// made four words long (a title before each name of three words: given
// name, middle initial, family name), each name once, in a fresh process right after the
// knowledge base is loaded.  A loop over one name answers from whatever the
// session keeps of earlier runs; here every name is new to the session, and
// only shapes and words that names share repeat, as in a batch.  Prints
// the time a parse (wall and CPU) and a digest of every token, to compare
// two builds' results; the last line holds the figures for
// bench/interleave.sh.
//
// usage: parse_pass [--n N] [--seed S] [--passes P] [--kb DIR] [--data DIR]
//   N generated names are drawn (default 200,000) and the 3-word ones kept;
//   --passes P runs them P times and also gives the last pass's CPU time.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "name_pass.h"
#include "tarvex82.h"

namespace {

size_t word_count(const std::string& text) {
  size_t words = 0;
  bool in = false;
  for (const char c : text) {
    const bool space = c == ' ';
    if (!space && !in) ++words;
    in = !space;
  }
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  name_pass_options o;
  o.n = 200000;
  if (!name_pass_options_read(argc, argv, false, o)) return 2;
  std::vector<zxtest::GeneratedName> drawn;
  if (!name_pass_draw(o, "parse_pass", drawn)) return 1;
  const size_t n = o.n;
  const uint64_t seed = o.seed;
  const int passes = o.passes;
  static const char* const titles[] = {"Dr.", "Mr.", "Mrs.", "Ms.", "Prof."};
  std::vector<std::string> names;
  for (const zxtest::GeneratedName& g : drawn)
    if (word_count(g.text) == 3) names.push_back(std::string(titles[names.size() % 5]) + ' ' + g.text);
  if (names.empty()) {
    std::fprintf(stderr, "parse_pass: no 3-word name among %zu to make a 4-word one of\n", n);
    return 1;
  }

  zx_session_info_* s = nullptr;
  if (zx_init(&s, o.kb.c_str()) < 0) return 1;
  zx_session_encoding_set(s, 13);
  if (zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) < 0) return 1;
  static zx_token_ tokens[ZX_TOKENS_MAX];
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&digest](const char* p) {
    for (; *p; ++p) digest = (digest ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    digest = (digest ^ '\n') * 1099511628211ull;
  };
  size_t failures = 0;
  const auto t = std::chrono::steady_clock::now();
  const double cpu0 = thread_cpu_seconds();
  for (const std::string& name : names) {
    int count = 0;
    if (zx_parse(s, "Name", name.c_str(), tokens, &count) < 0) ++failures;
    for (int k = 0; k < count; ++k) mix(tokens[k].value);
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  const double cpu = thread_cpu_seconds() - cpu0;
  double warm_cpu = cpu;
  for (int p = 1; p < passes; ++p) {
    const double w0 = thread_cpu_seconds();
    for (const std::string& name : names) {
      int count = 0;
      if (zx_parse(s, "Name", name.c_str(), tokens, &count) < 0) ++failures;
    }
    warm_cpu = thread_cpu_seconds() - w0;
  }
  zx_close(s);

  const double count = static_cast<double>(names.size());
  std::printf("parse pass: %zu names of 4 words (seed %llu): %.3f us a parse, %.3f us a parse on the CPU\n",
              names.size(), static_cast<unsigned long long>(seed), secs * 1e6 / count, cpu * 1e6 / count);
  std::printf("tokens digest: %016llx\n", static_cast<unsigned long long>(digest));
  if (failures) std::printf("failed runs: %zu\n", failures);
  std::printf("figures: parse4_us=%.3f parse4_cpu_us=%.3f", secs * 1e6 / count, cpu * 1e6 / count);
  if (passes > 1) std::printf(" warm_parse4_cpu_us=%.3f", warm_cpu * 1e6 / count);
  std::printf("\n");
  return failures ? 1 : 0;
}
