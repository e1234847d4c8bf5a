// Loading a locale with identification definitions: each definition reads
// its values, known identities and three patterns (two grammars), loads its
// libraries and compiles (word-analysis settings, one composite parser per
// pattern from the parser cache).  Cold: nothing is loaded before each load,
// so every grammar, scheme, regexlib and vocabulary is read and every parser
// built.  Warm: a second locale with the same definitions stays loaded, so
// the libraries are reused and every parser comes from the cache.  Items are
// definitions: the time per item is the time per definition.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_kb.h"
#include "tarvex82.h"

namespace {

namespace fs = std::filesystem;

constexpr int ENUSA = 29840;
constexpr int ENGBR = 29826;
const std::string FIXTURES = std::string(TARVEX_SOURCE_KB) + "/../tests/kb";

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A plain container file read and written enciphered as root/folder/name.
void put(zx_session_info_* s, const std::string& source, const std::string& target, int flags = ZX_XML_ENCIPHERED) {
  zx_xml_file* f = nullptr;
  if (zx_xml_read(s, source.c_str(), ZX_XML_NAME_AS_IS, &f) == 0) {
    zx_aaaaxd(s, 0, target.c_str(), flags, f);
    zx_aaaaxj(s, f);
  }
}

// A locale file holding the datatype Name and count copies of the
// version-8 fixture definition.
void write_locale(zx_session_info_* s, const std::string& root, const char* iso, const char* description,
                  int code, int count, const char* parent) {
  const std::string fixture = slurp(FIXTURES + "/ident/ident.loc.xml");
  const size_t from = fixture.find("<include name=\"Vuderereriz\">");
  const size_t to = fixture.find("</include>\n        <include name=\"Vuderereriz\">", from);
  const std::string defn = fixture.substr(from, to + std::string("</include>").size() - from);
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvxml><file type=\"Locale Settings\" version=\"7.0\">";
  text += std::string("<property name=\"Locale ISO Code\">") + iso + "</property>";
  text += std::string("<property name=\"Locale Description\">") + description + "</property>";
  text += "<property name=\"Locale Code\">" + std::to_string(code) + "</property>";
  if (parent) text += std::string("<property name=\"Parent Locale\">") + parent + "</property>";
  text += "<property name=\"Encoding\">ISO-8859-1 (Latin 1)</property>";
  text += "<include name=\"Datatype\"><file type=\"Datatype\" version=\"7.0\"><property name=\"Name\">Name</property>"
          "<data length=\"3\"><record key=\"Given\"></record><record key=\"Middle\"></record>"
          "<record key=\"Family\"></record></data></file></include>";
  for (int i = 0; i < count; ++i) {
    std::string d = defn;
    d.replace(d.find("Entity V8"), 9, "Entity " + std::to_string(i));
    text += d;
  }
  text += "</file></tvxml>\n";
  const std::string plain = root + "/" + iso + ".xml";
  std::ofstream(plain) << text;
  std::string lower(iso);
  for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  put(s, plain, root + "/locale/" + lower + ".loc");
}

void make_kb(const std::string& root, int count) {
  for (const char* sub : {"grammar", "scheme", "vocab", "regexlib", "locale"}) fs::create_directories(root + "/" + sub);
  zx_session_info_* s = nullptr;
  zx_init(&s, root.c_str());
  put(s, FIXTURES + "/ident/ident.gmr.xml", root + "/grammar/ident.gmr");
  put(s, FIXTURES + "/grammar/addr.gmr.xml", root + "/grammar/addr.gmr");
  put(s, FIXTURES + "/ident/known_orgs.sch.xml", root + "/scheme/known_orgs.sch");
  for (const char* rx : {"shape.rgx", "morph_norm.rgx", "names.rgx"})
    put(s, FIXTURES + "/regexlib/" + rx + ".xml", root + "/regexlib/" + rx);
  zx_aaaaof(s, 0, (FIXTURES + "/ident/ident.vcb.xml").c_str(), (root + "/vocab/ident.vcb").c_str());
  write_locale(s, root, "L1", "ISO-8859-1 (Latin-1)", 800000, 0, nullptr);
  write_locale(s, root, "EN", "English", 29000, 0, "l1.loc");
  write_locale(s, root, "ENUSA", "English (United States)", ENUSA, count, "en.loc");
  write_locale(s, root, "ENGBR", "English (United Kingdom)", ENGBR, count, "en.loc");
  zx_close(s);
}

void load_loop(benchmark::State& state, bool warm) {
  const int count = static_cast<int>(state.range(0));
  benchkb::Folder folder("ident-" + std::to_string(count));
  const std::string root = folder.root().string();
  make_kb(root, count);
  zx_session_info_* s = nullptr;
  zx_init(&s, root.c_str());
  const int flags = ZX_LOAD_DATATYPES | ZX_LOAD_IDENTIFICATION;
  if (warm && zx_zem_locale_load(s, ENGBR, flags) != 0) state.SkipWithError("warming locale failed");
  for (auto _ : state) {
    if (zx_zem_locale_load(s, ENUSA, flags) != 0) {
      state.SkipWithError("locale load failed");
      break;
    }
    zx_zem_locale_unload(s, ENUSA);
  }
  zx_close(s);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_IdentLocaleLoadCold(benchmark::State& state) { load_loop(state, false); }
void BM_IdentLocaleLoadWarmParsers(benchmark::State& state) { load_loop(state, true); }
BENCHMARK(BM_IdentLocaleLoadCold)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentLocaleLoadWarmParsers)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
