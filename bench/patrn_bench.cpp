// Pattern analyses per second: the shape definition (upper-case letters to
// "A", lower-case letters to "a", digits to "9") run through the interface
// on names, addresses, phone numbers and e-mail addresses, beside the same
// three expressions applied with PCRE2 directly (compiled to machine code,
// one global substitution each, the match data kept).  The ratio of the two
// is the cost of the engine around the expressions: taking the text in and
// handing it out, finding the definition, and its own substitution loop.
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_kb.h"
#include "tarvex82.h"

namespace {

// The one table both sides run.
const struct {
  const char* expression;
  const char* substitution;
} shape[] = {{"\\p{Lu}", "A"}, {"\\p{Ll}", "a"}, {"[0-9]", "9"}};

std::vector<std::string> inputs() {
  const char* given[] = {"Mary", "John", "Zoë", "William", "Ann-Marie", "Øystein", "Li", "José"};
  const char* family[] = {"Jones-Smith", "Public", "O'Neil", "van der Berg", "Müller", "SMITH", "Nakamura"};
  const char* streets[] = {"N Main Street", "Elm St", "Sunset Blvd", "Rue de la Paix", "Hauptstraße"};
  std::vector<std::string> out;
  for (int i = 0; out.size() < 1000; ++i) {
    const std::string n = std::to_string(i % 9973 + 1);
    switch (i % 4) {
      case 0: out.push_back(std::string("Dr. ") + given[i % 8] + " " + family[i % 7] + ", Jr."); break;
      case 1: out.push_back(n + " " + streets[i % 5] + " Apt " + std::to_string(i % 40) + ", Springfield, IL 62701"); break;
      case 2: out.push_back("+1 (" + std::to_string(200 + i % 800) + ") 555-" + n + " ext. " + std::to_string(i % 90)); break;
      default: out.push_back(std::string(given[i % 8]) + "." + family[i % 7] + "@Example" + n + ".COM"); break;
    }
  }
  return out;
}

// A knowledge base in a temporary folder: locale L1 with the pattern-analysis
// definition "Shape" over the regexlib "shape".
class Kb {
 public:
  Kb() {
    std::ofstream rgx(folder_.root() / "shape.rgx.xml", std::ios::binary);
    rgx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvxml><file type=\"Regexlib\" version=\"7.0\">"
           "<property name=\"Locale ISO Code\">L1</property>"
           "<property name=\"Locale Description\">ISO-8859-1 (Latin-1)</property>"
           "<property name=\"Locale Code\">800000</property><data length=\"3\"><layout width=\"3\">"
           "<column type=\"string\">Regex</column><column type=\"string\">Substitution V7</column>"
           "<column type=\"int\">Options</column></layout>";
    for (const auto& e : shape)
      rgx << "<record><field column=\"Regex\">" << e.expression << "</field><field column=\"Substitution V7\">"
          << e.substitution << "</field><field column=\"Options\">1</field></record>";
    rgx << "</data></file></tvxml>\n";
    rgx.close();
    benchkb::write_l1(folder_.root(), "Pattern Analysis Def", "Shape", {{"Regexlib", "shape.rgx"}});
  }
  std::string path() const { return folder_.root().string(); }

 private:
  benchkb::Folder folder_{"patrn"};
};

// The knowledge base and a session that loaded it.
struct Engine {
  Kb kb;
  benchkb::Engine loaded{kb.path()};
  zx_session_info_* const s = loaded.s;
  const bool ok = loaded.ok;
  std::string run(const std::string& in) {
    char out[ZX_PATTERN_SIZE];
    return zx_pattern_analyze_by_index(s, 0, in.c_str(), out) == 0 ? out : "(failed)";
  }
};

struct Direct {
  std::vector<pcre2_code*> codes;
  pcre2_match_data* md = nullptr;
  char buf[2][2048];
  Direct() {
    for (const auto& e : shape) {
      int err = 0;
      PCRE2_SIZE off = 0;
      pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(e.expression), PCRE2_ZERO_TERMINATED, PCRE2_UTF,
                                    &err, &off, nullptr);
      pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);
      codes.push_back(c);
    }
    md = pcre2_match_data_create(10, nullptr);
  }
  ~Direct() {
    pcre2_match_data_free(md);
    for (pcre2_code* c : codes) pcre2_code_free(c);
  }
  // Each expression on the result of the one before, as a regexlib applies.
  const char* run(const std::string& in) {
    const char* text = in.c_str();
    PCRE2_SIZE len = in.size();
    for (size_t i = 0; i < codes.size(); ++i) {
      char* out = buf[i % 2];
      PCRE2_SIZE out_len = sizeof buf[0];
      pcre2_substitute(codes[i], reinterpret_cast<PCRE2_SPTR>(text), len, 0, PCRE2_SUBSTITUTE_GLOBAL, md, nullptr,
                       reinterpret_cast<PCRE2_SPTR>(shape[i].substitution), PCRE2_ZERO_TERMINATED,
                       reinterpret_cast<PCRE2_UCHAR*>(out), &out_len);
      text = out;
      len = out_len;
    }
    return text;
  }
};

void BM_PatternAnalyze(benchmark::State& state) {
  Engine engine;
  Direct direct;
  const std::vector<std::string> in = inputs();
  if (!engine.ok) return state.SkipWithError("the knowledge base did not load");
  // Both sides must give the same shapes before their speeds are compared.
  for (const std::string& t : in)
    if (engine.run(t) != direct.run(t)) return state.SkipWithError(("shapes differ on " + t).c_str());
  char out[ZX_PATTERN_SIZE];
  for (auto _ : state) {
    for (const std::string& t : in) {
      zx_pattern_analyze_by_index(engine.s, 0, t.c_str(), out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel("zx_pattern_analyze_by_index");
}
BENCHMARK(BM_PatternAnalyze)->Unit(benchmark::kMicrosecond);

void BM_PatternPcre2Direct(benchmark::State& state) {
  Direct direct;
  const std::vector<std::string> in = inputs();
  for (auto _ : state) {
    for (const std::string& t : in) benchmark::DoNotOptimize(direct.run(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel("pcre2_substitute, jit");
}
BENCHMARK(BM_PatternPcre2Direct)->Unit(benchmark::kMicrosecond);

}  // namespace
