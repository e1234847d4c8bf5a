// Knowledge-base content that someone careless or hostile could hand over,
// built through the exports at any size: what the per-call bounds are
// tested on (tests/engine/bounds_test.cpp) and measured on
// (bench/bounds_bench.cpp).  Each builder gives 0, or the first status of an
// export that failed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/library/regexlib/regx.h"
#include "tarvex82.h"

namespace hostile {

// (?:a|a){repeats}(?:a|a|a)b|c<i>: on a run of a, the steps at every start
// position grow as 2 to the repeats.
inline std::string expression(int repeats, int64_t i, bool caseless = false) {
  return std::string(caseless ? "(?i)" : "") + "(?:a|a){" + std::to_string(repeats) + "}(?:a|a|a)b|c" +
         std::to_string(i);
}

// A look-ahead over the rest of the text, fifteen times a position: few
// steps, each reading the text.
inline std::string scanning(int64_t i) { return "(?:a(?=[a-z]*$)){15}b|c" + std::to_string(i); }

struct phx_rule {
  std::string search, replacement;
  int priority, flags;
};

// rules, then n rules first<i> -> X that a text without those digits never
// reaches.
inline std::vector<phx_rule> with_others(std::vector<phx_rule> rules, int64_t n, const char* first) {
  for (int64_t i = 0; i < n; ++i) rules.push_back({first + std::to_string(i), "X", 50, 0});
  return rules;
}

// A phonetics library of the rules, prepared: its index in *index.
inline int phonetics_make(zx_session_info_* s, const std::vector<phx_rule>& rules, int32_t* index) {
  static int serial = 0;
  int32_t rule = -1;
  if (int rc = zx_aaaaim(s, ("hostile" + std::to_string(serial++)).c_str(), index)) return rc;
  for (const phx_rule& r : rules)
    if (int rc = zx_aaaain(s, *index, r.search.c_str(), r.replacement.c_str(), r.priority, r.flags, &rule))
      return rc;
  return zx_aaaaio(s, *index);
}

// A chopper of one expression rule per expression, its rules enabled.
inline int chopper_make(zx_session_info_* s, const std::vector<std::string>& expressions, int* chopper) {
  static int serial = 0;
  int id = -1;
  if (int rc = zx_chopper_create(s, ("hostile" + std::to_string(serial++) + ".chp").c_str(), chopper)) return rc;
  for (const std::string& x : expressions)
    if (int rc = zx_chopper_regex_rule_add(s, *chopper, x.c_str(), nullptr, nullptr, 3, nullptr, &id)) return rc;
  return zx_chopper_rules_enabled_set(s, *chopper, 1);
}

// A regexlib of the expressions, each substituted by "x".
inline int regexlib_make(zx_session_info_* s, const std::vector<std::string>& expressions, int32_t* index,
                         zx_regexlib** lib) {
  if (int rc = zx_aaaalg(s, index)) return rc;
  if (int rc = zx::regexlib_get_by_index(s, *index, lib)) return rc;
  if (int rc = zx_aaaalc(s, *lib, static_cast<int>(expressions.size()))) return rc;
  for (size_t i = 0; i < expressions.size(); ++i)
    if (int rc = zx_aaaald(s, *lib, static_cast<int>(i), expressions[i].c_str(), "x", "")) return rc;
  return 0;
}

// The language-guess knowledge base of the tests (tests/kb/langrun),
// enciphered under root, its definition "Letters" given a known-pattern
// regexlib of the expressions.
inline int langrun_kb_write(const std::filesystem::path& root, const std::vector<std::string>& expressions) {
  const std::string plain = (root / "run_letters.rgx.xml").string();
  {
    std::ofstream f(plain);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tvxml SYSTEM \"tvxml.dtd\">\n<tvxml>\n"
         "<file type=\"Regexlib\" version=\"7.0\">\n"
         "<property name=\"Locale ISO Code\">L1</property>\n"
         "<property name=\"Locale Description\">ISO-8859-1 (Latin-1)</property>\n"
         "<property name=\"Locale Code\">800000</property>\n"
      << "<data length=\"" << expressions.size() << "\"><layout width=\"3\">"
      << "<column type=\"string\">Regex</column><column type=\"string\">Substitution</column>"
         "<column type=\"int\">Options</column></layout>\n";
    for (const std::string& x : expressions)
      f << "<record><field column=\"Regex\">" << x
        << "</field><field column=\"Substitution\"></field><field column=\"Options\">1</field></record>\n";
    f << "</data></file></tvxml>\n";
  }
  const std::string fixtures = std::string(TARVEX_TEST_KB) + "/langrun/";
  const std::pair<std::string, std::string> files[] = {{fixtures + "l1.loc.xml", "locale/l1.loc"},
                                                       {fixtures + "run_one.sch.xml", "scheme/run_one.sch"},
                                                       {fixtures + "run_two.sch.xml", "scheme/run_two.sch"},
                                                       {plain, "regexlib/run_letters.rgx"}};
  zx_session_info_* w = nullptr;
  if (int rc = zx_init(&w, nullptr); rc < 0) return rc;
  int rc = 0;
  for (const auto& [from, to] : files) {
    std::error_code ec;
    std::filesystem::create_directories((root / to).parent_path(), ec);
    zx_xml_file* c = nullptr;
    if ((rc = zx_xml_read(w, from.c_str(), ZX_XML_NAME_AS_IS, &c)) != 0) break;
    rc = zx_aaaaxd(w, 0, (root / to).c_str(), ZX_XML_ENCIPHERED, c);
    zx_aaaaxj(w, c);
    if (rc != 0) break;
  }
  zx_close(w);
  return rc;
}

}  // namespace hostile
