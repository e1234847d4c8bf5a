// Loading a locale cold: the chain ENUSA <- EN <- L1 read from enciphered
// locale files, each with many datatypes, then released again so that every
// iteration reads and deciphers the files anew.  Reported per locale chain
// and per megabyte of locale file.  And the demonstration knowledge base
// with every definition: its name definitions load census-sized vocabularies
// (88,799 family names, 5,163 given names twice) and schemes; its counter
// gives the operator-new allocations of one load.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/alloc_count.h"
#include "tarvex82.h"

namespace {

namespace fs = std::filesystem;

constexpr int ENUSA = 29840;

struct Chain {
  std::string root;
  size_t bytes = 0;
};

// A locale container with datatypes datatypes of tokens tokens each.
void write_locale(zx_session_info_* s, const std::string& folder, const char* iso, const char* description,
                  const char* code, const char* parent, int datatypes, int tokens) {
  zx_xml_file* c = nullptr;
  zx_aaaaxe(s, "Locale Settings", "7.0", &c);
  zx_aaaaxf(s, c, "Locale ISO Code", iso);
  zx_aaaaxf(s, c, "Locale Description", description);
  zx_aaaaxf(s, c, "Locale Code", code);
  if (parent) zx_aaaaxf(s, c, "Parent Locale", parent);
  zx_aaaaxf(s, c, "Encoding", "ISO-8859-1 (Latin 1)");
  for (int d = 0; d < datatypes; ++d) {
    zx_xml_file* dt = nullptr;
    zx_aaaaxe(s, "Datatype", "7.0", &dt);
    const std::string name = std::string(iso) + " datatype " + std::to_string(d);
    zx_aaaaxf(s, dt, "Name", name.c_str());
    zx_aaaaxf(s, dt, "Example", "Dr. Mary Ann Jones-Smith Jr., 1600 N Main St Apt 4, Springfield, IL 62701");
    zx_aaaaxf(s, dt, "Editable", "N");
    for (int t = 0; t < tokens; ++t) {
      const std::string token = "Token " + std::to_string(t) + " of " + name;
      zx_xml_addrec(s, dt, token.c_str(), nullptr, nullptr);
    }
    zx_aaaaxg(s, c, "Datatype", ZX_XML_INCLUDE_EMBEDDED, dt);
  }
  std::string lower(iso);
  for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  zx_aaaaxd(s, 0, (folder + "/" + lower + ".loc").c_str(), ZX_XML_ENCIPHERED, c);
  zx_aaaaxj(s, c);
}

Chain make_chain(int datatypes) {
  Chain ch;
  ch.root = (fs::temp_directory_path() / ("tarvex-locl-bench-" + std::to_string(datatypes))).string();
  std::error_code ec;
  fs::remove_all(ch.root, ec);
  fs::create_directories(ch.root + "/locale");
  zx_session_info_* s = nullptr;
  zx_init(&s, nullptr);
  const std::string folder = ch.root + "/locale";
  write_locale(s, folder, "L1", "ISO-8859-1 (Latin-1)", "800000", nullptr, datatypes, 16);
  write_locale(s, folder, "EN", "English", "29000", "l1.loc", datatypes, 16);
  write_locale(s, folder, "ENUSA", "English (United States)", "29840", "en.loc", datatypes, 16);
  zx_close(s);
  for (const auto& e : fs::directory_iterator(folder)) ch.bytes += static_cast<size_t>(e.file_size());
  return ch;
}

void BM_LocaleChainLoadCold(benchmark::State& state) {
  const Chain ch = make_chain(static_cast<int>(state.range(0)));
  zx_session_info_* s = nullptr;
  zx_init(&s, ch.root.c_str());
  for (auto _ : state) {
    int rc = zx_zem_locale_load(s, ENUSA, 0x2);
    if (rc != 0) {
      state.SkipWithError("locale load failed");
      break;
    }
    zx_zem_locale_unload(s, ENUSA);
  }
  zx_close(s);
  state.SetItemsProcessed(state.iterations());  // locale chains
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ch.bytes));
  state.counters["file_bytes"] = static_cast<double>(ch.bytes);
  std::error_code ec;
  fs::remove_all(ch.root, ec);
}
BENCHMARK(BM_LocaleChainLoadCold)->Arg(10)->Arg(300)->Unit(benchmark::kMillisecond);

// ENUSA <- EN <- L1 of the demonstration knowledge base with all their
// definitions and the libraries those name, released after each load so
// that every iteration reads the vocabularies anew.
void BM_DemoKbLoadCold(benchmark::State& state) {
  zx_session_info_* s = nullptr;
  zx_init(&s, TARVEX_DEMO_KB);
  long allocations = 0, loads = 0;
  for (auto _ : state) {
    zxtest::AllocCounter counter;
    int rc = zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL);
    allocations += counter.count();
    ++loads;
    if (rc < 0) {
      state.SkipWithError("locale load failed");
      break;
    }
    zx_zem_locale_unload(s, ENUSA);
  }
  state.counters["allocs_per_load"] = loads ? static_cast<double>(allocations) / loads : 0;
  zx_close(s);
  state.SetItemsProcessed(state.iterations());  // locale chains
}
BENCHMARK(BM_DemoKbLoadCold)->Unit(benchmark::kMillisecond);

}  // namespace
