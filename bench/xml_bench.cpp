// Reading a large container (100,000 records) in the plain and enciphered
// forms, against a bare expat parse of the same plain text.  Each reading
// benchmark reports "vs_expat": its time divided by the bare parse's.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <string>

#include "engine/store/xml.h"
#include "tarvex82.h"

namespace {

// Raising this past 271182 would overflow the int product i * 7919 in the key expression; at
// 100000 the largest product is 791892081.
constexpr int RECORDS = 100000;
constexpr size_t PIECE = 1 << 16;

struct texts {
  std::string plain, enciphered;
  texts() {
    zx_xml_file* f = nullptr;
    zx::xml_file_create(nullptr, "Vocabulary", "7.0", &f);
    zx::xml_property_add(nullptr, *f, "Description", "benchmark");
    zx::xml_column_add(nullptr, *f, "Category", ZX_XML_TYPE_TEXT);
    zx::xml_column_add(nullptr, *f, "Likelihood", ZX_XML_TYPE_INT);
    for (int i = 0; i < RECORDS; ++i) {
      // 7919 shares no factor with RECORDS, so the remainders visit each number below 100000 once:
      // the keys are distinct but out of order, starting word0, word7919, word15838.
      std::string key = "word" + std::to_string(i * 7919 % RECORDS);
      zx_xml_field fl[2] = {};
      fl[0].type = ZX_XML_TYPE_TEXT;
      // Every third record carries characters that XML must escape, so the readers also meet
      // entities. The cast only satisfies the non-const pointer type of the field.
      fl[0].value.text = const_cast<char*>(i % 3 ? "NOUN" : "VERB & <ADJ>");
      fl[1].type = ZX_XML_TYPE_INT;
      fl[1].value.number = 10 + 20 * (i % 5);
      zx::xml_record_add(nullptr, *f, key.c_str(), i % 2 ? "caf\xC3\xA9" : nullptr, fl);
    }
    zx::xml_document_build(nullptr, *f, 0, plain);
    zx::xml_document_build(nullptr, *f, ZX_XML_ENCIPHERED, enciphered);
    zx::xml_file_free(nullptr, f);
  }
};

// The static is built on the first call. Each benchmark calls this before its loop, so building
// the texts is not timed.
const texts& corpus() {
  static const texts t;
  return t;
}

// Expat with handlers that only count, fed in the reader's piece size.
double bare_expat_seconds(const std::string& text) {
  auto t0 = std::chrono::steady_clock::now();
  XML_Parser p = XML_ParserCreate(nullptr);
  long count = 0;
  XML_SetUserData(p, &count);
  XML_SetElementHandler(
      p, [](void* ud, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(ud); },
      [](void*, const XML_Char*) {});
  XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
  for (size_t pos = 0; pos < text.size(); pos += PIECE) {
    // The last piece is whatever remains: 150000 bytes go in as 65536, 65536 and 18928.
    size_t n = text.size() - pos < PIECE ? text.size() - pos : PIECE;
    XML_Parse(p, text.data() + pos, static_cast<int>(n), 0);
  }
  // The pieces above are all passed as not final, so this empty final call is what tells expat
  // that the document has ended.
  XML_Parse(p, "", 0, 1);
  XML_ParserFree(p);
  benchmark::DoNotOptimize(count);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The bare parse runs inside the same loop but outside the reported time, so both sums cover
// equally many iterations. It takes the plain text even for the enciphered form, which puts the
// cost of deciphering into the ratio.
void read_form(benchmark::State& state, bool enciphered) {
  const texts& t = corpus();
  const std::string& text = enciphered ? t.enciphered : t.plain;
  double engine = 0, expat = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    zx_xml_file* f = nullptr;
    zx::xml_document_parse(nullptr, text.data(), text.size(), "bench", enciphered ? ZX_XML_ENCIPHERED : 0, &f);
    benchmark::DoNotOptimize(f);
    zx::xml_file_free(nullptr, f);
    double e = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(e);
    engine += e;
    expat += bare_expat_seconds(t.plain);
  }
  state.counters["vs_expat"] = expat > 0 ? engine / expat : 0;
  state.counters["records"] = RECORDS;
  // Throughput counts the bytes of the form actually read, not those of the plain text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_XmlReadPlain(benchmark::State& state) { read_form(state, false); }
void BM_XmlReadEnciphered(benchmark::State& state) { read_form(state, true); }

void BM_BareExpatParse(benchmark::State& state) {
  const texts& t = corpus();
  for (auto _ : state) state.SetIterationTime(bare_expat_seconds(t.plain));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.plain.size()));
}

}  // namespace

// Manual time makes the library use the values given to SetIterationTime instead of its own clock
// around the loop body.
BENCHMARK(BM_BareExpatParse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReadPlain)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReadEnciphered)->UseManualTime()->Unit(benchmark::kMillisecond);
