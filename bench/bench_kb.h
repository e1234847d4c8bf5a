// The benchmarks' knowledge bases in a temporary folder: a locale L1 with the
// datatype "Text" and one definition over it, and a session that loads it.
#pragma once

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "engine/locale/locl.h"
#include "tarvex82.h"

namespace benchkb {

constexpr int L1 = 800000;

// ENUSA as the current locale of s, as a locale load leaves it (without
// reading a file), so that choppers and schemes can be made.
inline void enusa_current(zx_session_info_* s) {
  int32_t at = -1;
  zx::locale_record_new(*s, &at);
  zx::locale_record* r = zx::locale_record_at(*s, at);
  r->code = zx::LOCALE_ENUSA;
  std::strcpy(r->iso, zx::locale_table_row_by_code(r->code)->iso);
  std::strcpy(r->description, zx::locale_table_row_by_code(r->code)->description);
  zx::locale_current_set(s, r->code);
}

// The parse definition "Name" of session s alone over the sample texts in
// turn: the share of a run kind's time that its parse takes.
inline void parse_only(benchmark::State& state, zx_session_info_* s, const char* const* texts, size_t count) {
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int n = 0;
  size_t i = 0;
  for (auto _ : state) {
    if (zx_parse(s, "Name", texts[i], tokens, &n) < 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(tokens[0].value[0]);
    if (++i == count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// A fresh folder under the temp directory, removed at scope end.
class Folder {
 public:
  explicit Folder(const std::string& tag) {
    std::error_code ec;
    root_ = std::filesystem::temp_directory_path(ec) / ("tarvex-" + tag + "-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_, ec);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Writes <folder>/l1.loc, enciphered: L1 in UTF-8 with the datatype "Text"
// and one definition of the container type given, named name, on "Text",
// with the properties given in order.
inline void write_l1(const std::filesystem::path& folder, const char* type, const char* name,
                     std::initializer_list<std::pair<const char*, const char*>> properties) {
  zx_session_info_* w = nullptr;
  zx_init(&w, nullptr);
  zx_xml_file* loc = nullptr;
  zx_xml_file* dt = nullptr;
  zx_xml_file* d = nullptr;
  zx_aaaaxe(w, "Locale Settings", "7.0", &loc);
  zx_aaaaxf(w, loc, "Locale ISO Code", "L1");
  zx_aaaaxf(w, loc, "Locale Description", "ISO-8859-1 (Latin-1)");
  zx_aaaaxf(w, loc, "Locale Code", std::to_string(L1).c_str());
  zx_aaaaxf(w, loc, "Encoding", "UTF-8");
  zx_aaaaxe(w, "Datatype", "7.0", &dt);
  zx_aaaaxf(w, dt, "Name", "Text");
  zx_aaaaxg(w, loc, "Datatype", ZX_XML_INCLUDE_EMBEDDED, dt);
  zx_aaaaxe(w, type, "7.0", &d);
  zx_aaaaxf(w, d, "Name", name);
  zx_aaaaxf(w, d, "Datatype", "Text");
  for (const auto& [key, value] : properties) zx_aaaaxf(w, d, key, value);
  zx_aaaaxg(w, loc, type, ZX_XML_INCLUDE_EMBEDDED, d);
  zx_aaaaxd(w, 0, (folder / "l1.loc").c_str(), ZX_XML_ENCIPHERED, loc);
  zx_aaaaxj(w, loc);
  zx_close(w);
}

// A session in UTF-8 on the search path given, with L1 loaded.
struct Engine {
  zx_session_info_* s = nullptr;
  bool ok = false;
  explicit Engine(const std::string& path) {
    zx_init(&s, nullptr);
    zx_path_set(s, path.c_str());
    zx_session_encoding_set(s, 13);
    ok = zx_zem_locale_load(s, L1, ZX_LOAD_ALL) == 0;
  }
  ~Engine() { zx_close(s); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

}  // namespace benchkb
