// Names proper-cased per second through the interface: with the
// demonstration case definition "Proper Name" (known-word scheme and Roman
// numerals), without a definition (locale rules word by word), and beside
// them ICU's u_strToTitle on the same names (UTF-8 to UTF-16 and back, one
// word-break iterator kept), which title-cases without known words.
#include <benchmark/benchmark.h>

#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "bench_kb.h"
#include "tarvex82.h"

namespace {

std::vector<std::string> names() {
  const char* given[] = {"mary", "JOHN", "zoë", "William", "ann-marie", "ØYSTEIN", "li", "josé"};
  const char* family[] = {"o'neil", "MCDONALD", "de la cruz", "van der berg", "müller", "SMITH", "d'angelo"};
  const char* suffix[] = {"", " iii", " JR", "", " viii"};
  std::vector<std::string> out;
  for (size_t i = 0; out.size() < 1000; ++i)
    out.push_back(std::string(given[i % 8]) + " " + family[i % 7] + suffix[i % 5]);
  return out;
}

// A knowledge base in a temporary folder: locale L1 with "Proper Name" over
// the demonstration scheme and regexlib.
class Kb {
 public:
  Kb() {
    zx_session_info_* w = nullptr;
    zx_init(&w, nullptr);
    zx_xml_file* sch = nullptr;
    zx_xml_read(w, TARVEX_SOURCE_KB "/scheme/proper_names.sch.xml", ZX_XML_NAME_AS_IS, &sch);
    zx_aaaaxd(w, 0, (folder_.root() / "proper_names.sch").c_str(), ZX_XML_ENCIPHERED, sch);
    zx_aaaaxj(w, sch);
    zx_close(w);
    benchkb::write_l1(folder_.root(), "Vevivevazi", "Proper Name",
                      {{"Case", "Proper"},
                       {"Skip Regexlib On Scheme Xform", "Yes"},
                       {"Known Pattern Regexlib", "roman.rgx"},
                       {"Known Word Scheme", "proper_names"},
                       {"Case Insensitive", "Yes"}});
  }
  std::string path() const { return folder_.root().string() + ";" TARVEX_SOURCE_KB "/regexlib"; }

 private:
  benchkb::Folder folder_{"case"};
};

// The knowledge base and a session that loaded it.
struct Engine {
  Kb kb;
  benchkb::Engine loaded{kb.path()};
  zx_session_info_* const s = loaded.s;
  const bool ok = loaded.ok;
};

void proper_names(benchmark::State& state, int index) {
  Engine engine;
  if (!engine.ok) return state.SkipWithError("the knowledge base did not load");
  const std::vector<std::string> in = names();
  char out[ZX_CASE_TEXT_SIZE];
  for (const std::string& t : in)
    if (zx_propercase_by_index(engine.s, index, t.c_str(), out, -1) != 0) return state.SkipWithError(t.c_str());
  for (auto _ : state) {
    for (const std::string& t : in) {
      zx_propercase_by_index(engine.s, index, t.c_str(), out, -1);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_ProperCaseWithKnownWords(benchmark::State& state) {
  proper_names(state, 0);
  state.SetLabel("zx_propercase_by_index, Proper Name");
}
BENCHMARK(BM_ProperCaseWithKnownWords)->Unit(benchmark::kMicrosecond);

void BM_ProperCaseWithoutDefinition(benchmark::State& state) {
  proper_names(state, -1);
  state.SetLabel("zx_propercase_by_index, no definition");
}
BENCHMARK(BM_ProperCaseWithoutDefinition)->Unit(benchmark::kMicrosecond);

void BM_IcuToTitle(benchmark::State& state) {
  const std::vector<std::string> in = names();
  UErrorCode ec = U_ZERO_ERROR;
  UBreakIterator* words = ubrk_open(UBRK_WORD, "", nullptr, 0, &ec);
  if (U_FAILURE(ec)) return state.SkipWithError("no word-break iterator");
  UChar src[1100], dst[1100];
  char out[ZX_CASE_TEXT_SIZE];
  for (auto _ : state) {
    for (const std::string& t : in) {
      UErrorCode e = U_ZERO_ERROR;
      int32_t n = 0, m = 0, k = 0;
      u_strFromUTF8(src, 1100, &n, t.c_str(), -1, &e);
      m = u_strToTitle(dst, 1100, src, n, words, "", &e);
      u_strToUTF8(out, sizeof out, &k, dst, m, &e);
      benchmark::DoNotOptimize(out);
    }
  }
  ubrk_close(words);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel("u_strToTitle, UTF-8 in and out");
}
BENCHMARK(BM_IcuToTitle)->Unit(benchmark::kMicrosecond);

}  // namespace
