// One cold pass: the match code at 85 of N generated census names (default
// 56,054), each name once, in a fresh process right after the knowledge
// base is loaded, the way a batch job meets the engine.  Nothing is warmed
// before the pass, so whatever a run builds at first use is in the figure.
// Prints names/s of the pass and how well grouping by the code does (pair
// precision, recall and their F1); the last line holds the figures as
// key=value pairs for bench/interleave.sh.  On a loaded machine the rate
// per CPU second of the pass is the steadier figure.
//
// usage: cold_pass [--n N] [--seed S] [--by name|index] [--passes P] [--kb DIR] [--data DIR]
//   --by name   looks the definition up by its name on every call (default),
//               as a host that keeps names rather than indices does
//   --passes P  runs the same names P times (default 1) and also gives the
//               last pass's rate (warm85_cpu), to set the cold pass beside a
//               warm one
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "name_pass.h"
#include "tarvex82.h"

int main(int argc, char** argv) {
  name_pass_options o;
  o.n = 56054;
  if (!name_pass_options_read(argc, argv, true, o)) return 2;
  if (o.n < 2) {
    std::fprintf(stderr, "%s: --n takes at least 2\n", argv[0]);
    return 2;
  }
  const size_t n = o.n;
  const uint64_t seed = o.seed;
  const bool by_name = o.by_name;
  const int passes = o.passes;
  std::vector<zxtest::GeneratedName> names;
  if (!name_pass_draw(o, "cold_pass", names)) return 1;

  zx_session_info_* s = nullptr;
  if (zx_init(&s, o.kb.c_str()) < 0) return 1;
  zx_session_encoding_set(s, 13);
  if (zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) < 0) return 1;
  int match = -1;
  if (zx_match_defn_index_get_by_name(s, "Name", &match) < 0) return 1;
  char code[1024];
  std::vector<std::string> codes(n);
  size_t failures = 0;
  const auto t = std::chrono::steady_clock::now();
  const double cpu0 = thread_cpu_seconds();
  for (size_t i = 0; i < n; ++i) {
    const int rc = by_name ? zx_match(s, "Name", 85, names[i].text.c_str(), code)
                           : zx_match_by_index(s, match, 85, names[i].text.c_str(), code);
    if (rc < 0) ++failures;
    codes[i] = code;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  const double cpu = thread_cpu_seconds() - cpu0;
  double warm_cpu = cpu;
  for (int p = 1; p < passes; ++p) {
    const double w0 = thread_cpu_seconds();
    for (size_t i = 0; i < n; ++i)
      if ((by_name ? zx_match(s, "Name", 85, names[i].text.c_str(), code)
                   : zx_match_by_index(s, match, 85, names[i].text.c_str(), code)) < 0)
        ++failures;
    warm_cpu = thread_cpu_seconds() - w0;
  }
  zx_close(s);

  const grouping_counts g = grouping_count(codes, names);
  const double precision = g.precision(), recall = g.recall(), f1 = g.f1();
  const double rate = static_cast<double>(n) / secs;
  const double cpu_rate = static_cast<double>(n) / cpu;
  std::printf("cold pass: %zu names (seed %llu), code at 85 %s: %.0f names/s (%.2f us a name), "
              "%.0f names a CPU second\n",
              n, static_cast<unsigned long long>(seed), by_name ? "by name" : "by index", rate,
              secs * 1e6 / static_cast<double>(n), cpu_rate);
  std::printf("grouping: precision %.4f, recall %.4f, F1 %.4f\n", precision, recall, f1);
  // A digest of every code in order, to compare two builds' results.
  uint64_t digest = 1469598103934665603ull;
  for (const std::string& c : codes)
    for (const char ch : c + '\n') digest = (digest ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  std::printf("codes digest: %016llx\n", static_cast<unsigned long long>(digest));
  if (failures) std::printf("failed runs: %zu\n", failures);
  if (passes > 1) std::printf("last of %d passes: %.0f names a CPU second\n", passes, static_cast<double>(n) / warm_cpu);
  std::printf("figures: cold85=%.0f cold85_cpu=%.0f f1=%.4f", rate, cpu_rate, f1);
  if (passes > 1) std::printf(" warm85_cpu=%.0f", static_cast<double>(n) / warm_cpu);
  std::printf("\n");
  return failures ? 1 : 0;
}
