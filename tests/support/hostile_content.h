// Knowledge-base content that someone careless or hostile could hand over,
// built through the exports at any size: what the per-call bounds are
// tested on (tests/engine/bounds_test.cpp) and measured on
// (bench/bounds_bench.cpp); and ordinary content at its largest, which must
// never meet them.  Each builder that makes something through the exports
// gives 0, or the first status of an export that failed.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/library/regexlib/regx.h"
#include "support/demo_sentences.h"
#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_api.h"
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

// A class of items \pN (negated: every character but those), tested item by
// item for every character it reads.
inline std::string numbers_class(int items, bool negated = true) {
  std::string x = negated ? "[^" : "[";
  for (int k = 0; k < items; ++k) x += "\\pN";
  return x + "]";
}

// At every position a possessive repeat of such a class reads the rest of
// the text in one step: (?=a)[^\pN...]*+[\x01\x02].
inline std::string property_scan(int items) { return "(?=a)" + numbers_class(items) + "*+[\\x01\\x02]"; }

// At every position sixteen calls of a group that reads the rest of the
// text so: (?(DEFINE)([^\pN...]*+))(?=a)(?:(?1)b|(?1)c|...|(?1)q).
inline std::string group_calls(int items) {
  std::string x = "(?(DEFINE)(" + numbers_class(items) + "*+))(?=a)(?:";
  for (char c = 'b'; c <= 'q'; ++c) x += std::string(c == 'b' ? "" : "|") + "(?1)" + c;
  return x + ")";
}

// Neighbouring groups of two alternatives that each take an a, groups
// of them as the kind k gives (0: captures, 1: named, 2: not capturing but
// each told apart, 3: atomic inside a look-ahead's reach), then a class no
// a is in: on a run of a every way through them is tried at each position
// (2 to the groups), and the machine code counts none of them.
inline std::string uncounted_groups(int groups, int kind, int64_t i = 0) {
  std::string x;
  for (int k = 0; k < groups; ++k) {
    const std::string n = std::to_string(k);
    x += kind == 0 ? "(a|a)" : kind == 1 ? "(?<g" + n + ">a|a)" : kind == 2 ? "(?:a|a|q" + n + ")" : "(?:(?=a)a|a)";
  }
  return x + "[\\x01\\x02]|v" + std::to_string(i);
}

// A class the old reader of expressions took for a POSIX class running on
// to a later ":]", so that what lay between went uncharged:
// [[:a](?=a)[^\pN...]*+[\x01:].
inline std::string posix_opener(int items) { return "[[:a](?=a)" + numbers_class(items) + "*+[\\x01:]"; }

// The same read through a non-atomic look-behind that such a reader took
// for a group's name running on to a later ">": (?<*a|)(?=a)[^\pN...]*+(?:>\x01|\x02).
inline std::string lookbehind_opener(int items) {
  return "(?<*a|)(?=a)" + numbers_class(items) + "*+(?:>\\x01|\\x02)";
}

// A negated class of items whose ASCII part was guessed (symbols,
// punctuation, separators, properties past ASCII): its complement was
// taken as reading none of an ASCII text, which it reads whole.
inline std::string guessed_class(int items, const char* kinds = "\\pS") {
  std::string x = "[^";
  for (int k = 0; k < items; ++k) x += kinds;
  return x + "]";
}

// At every position a possessive repeat of such a class reads the rest of
// the text in one step: (?=a)[^\pS...]*+[\x01\x02]|vq<i> (under (*UCP),
// where POSIX classes are properties, when ucp).
inline std::string guessed_scan(int items, int64_t i, const char* kinds = "\\pS", bool ucp = false) {
  return std::string(ucp ? "(*UCP)" : "") + "(?=a)" + guessed_class(items, kinds) + "*+[\\x01\\x02]|vq" +
         std::to_string(i);
}

// Sixteen calls of a group reading such a class (of \pN\pS\pP\pZ mixed).
inline std::string guessed_calls(int items) {
  std::string x = "(?(DEFINE)(" + guessed_class(items / 4, "\\pN\\pS\\pP\\pZ") + "*+))(?=a)(?:";
  for (char c = 'b'; c <= 'q'; ++c) x += std::string(c == 'b' ? "" : "|") + "(?1)" + c;
  return x + ")";
}

// A case-blind back reference compared with each run of a the group takes:
// (?i)(a+)\1[\x01\x02]|vq<i> (the machine code counts each run given back).
inline std::string caseless_reference(int64_t i) { return "(?i)(a+)\\1\\1[\\x01\\x02]|vq" + std::to_string(i); }

// A group that calls itself through an alternative the machine code does
// not count: the interpreter runs it, its frames as many as the calls.
inline std::string recursion(int64_t i) { return "(?<d>(?:a|a)(?1)?)[\\x01\\x02]|vq" + std::to_string(i); }

// A skip to a name no mark has after groups of two ways: each time it is
// passed by, the interpreter starts the match over.
inline std::string named_skip(int64_t i) {
  return "(a|a)(a|a)(a|a)(a|a)(a|a)(a|a)(a|a)(a|a)(?:\\v*(*SKIP:m))*s(?!)|vq" + std::to_string(i);
}

// A short expression that compiles large (some 50 KB): counted repeats
// nested five deep are copied out.
inline std::string nested_repeats(int64_t i) {
  return "(?:(?:(?:(?:(?:a|bc){5}){5}){5}){5}){5}|zq" + std::to_string(i);
}

struct element {
  std::string expression, substitution;
};

// A regexlib file in the plain container form (the loader reads it beside
// the enciphered one) of the elements, for the locale given.
inline void regexlib_file_write(const std::filesystem::path& file, const std::vector<element>& elements,
                                const char* iso, const char* description, int code) {
  auto text = [](const std::string& t) {
    std::string out;
    for (char c : t) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
  };
  std::ofstream f(file, std::ios::binary);
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tvxml SYSTEM \"tvxml.dtd\">\n<tvxml>\n"
       "<file type=\"Regexlib\" version=\"7.0\">\n"
    << "<property name=\"Locale ISO Code\">" << iso << "</property>\n"
    << "<property name=\"Locale Description\">" << description << "</property>\n"
    << "<property name=\"Locale Code\">" << code << "</property>\n"
    << "<data length=\"" << elements.size() << "\"><layout width=\"3\">"
    << "<column type=\"string\">Regex</column><column type=\"string\">Substitution</column>"
       "<column type=\"int\">Options</column></layout>\n";
  for (const element& e : elements)
    f << "<record><field column=\"Regex\">" << text(e.expression) << "</field><field column=\"Substitution\">"
      << text(e.substitution) << "</field><field column=\"Options\">1</field></record>\n";
  f << "</data></file></tvxml>\n";
}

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

// ---- ordinary content at its largest ----

// The demonstration's phonetics rules (sonvex/names.phx of the plain
// knowledge base in kb), read through a session's edit copy.
inline std::vector<phx_rule> demonstration_rules(const char* kb) {
  std::vector<phx_rule> rules;
  zx_session_info_* s = nullptr;
  if (zx_init(&s, kb) < 0) return rules;
  int32_t count = 0;
  if (zx_aaaaid(s, "names.phx", nullptr) == 0 && zx_aaaaif(s, &count) == 0)
    for (int32_t i = 0; i < count; ++i) {
      char search[ZX_PHONETICS_TEXT_SIZE], replacement[ZX_PHONETICS_TEXT_SIZE];
      int32_t priority = 0, flags = 0;
      if (zx_aaaaig(s, i, search, replacement, &priority, &flags) == 0)
        rules.push_back({search, replacement, priority, flags});
    }
  zx_close(s);
  return rules;
}

// An ordinary phonetics library of about 2,000 letter groups, none
// rewinding: the demonstration's 36 rules, then for every pair of letters
// XY -> X and the digit of Y, ^XY -> x (lower case) and that digit, XY$ ->
// that digit and X, and every letter -> its digit (a search the
// demonstration has is left to it); no rule lengthens a text.  With set_rule also [^AEIOU]Y -> I, which
// ranks above the letter groups: a set that goes on across spaces.
inline std::vector<phx_rule> letter_groups(const char* kb, bool set_rule) {
  // Letters by sound, A to Z.
  const char* const digits = "01230120022455012623010202";
  std::vector<phx_rule> rules = demonstration_rules(kb);
  auto add = [&rules](const std::string& search, const std::string& replacement, int priority) {
    for (const phx_rule& r : rules)
      if (r.search == search) return;
    rules.push_back({search, replacement, priority, 0});
  };
  for (char x = 'A'; x <= 'Z'; ++x)
    for (char y = 'A'; y <= 'Z'; ++y) {
      const std::string xy = {x, y}, d(1, digits[y - 'A']);
      add("^" + xy, std::string(1, static_cast<char>(x - 'A' + 'a')) + d, 35);
      add(xy + "$", d + x, 30);
      add(xy, x + d, 25);
    }
  for (char x = 'A'; x <= 'Z'; ++x) add(std::string(1, x), std::string(1, digits[x - 'A']), 20);
  if (set_rule) add("[^AEIOU]Y", "I", 60);
  return rules;
}

// Family names of the census list (data/family_names.txt of the plain
// knowledge base in kb), most frequent first, joined by separator, as many
// as fit in bytes.
inline std::string family_names(const char* kb, size_t bytes, const std::string& separator = " ") {
  std::ifstream in(std::string(kb) + "/data/family_names.txt");
  std::string text, name;
  while (std::getline(in, name) && text.size() + separator.size() + name.size() <= bytes)
    text += (text.empty() ? "" : separator) + name;
  return text;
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
  std::vector<element> elements;
  for (const std::string& x : expressions) elements.push_back({x, ""});
  regexlib_file_write(plain, elements, "L1", "ISO-8859-1 (Latin-1)", 800000);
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

// ---- ordinary expressions at scale ----

// The first n family names of the census list (most frequent first),
// capitalised as names are written (Smith).
inline std::vector<std::string> capitalised_surnames(const char* kb, size_t n) {
  std::ifstream in(std::string(kb) + "/data/family_names.txt");
  std::vector<std::string> out;
  for (std::string name; out.size() < n && std::getline(in, name);) {
    for (size_t k = 1; k < name.size(); ++k) name[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[k])));
    if (!name.empty()) out.push_back(name);
  }
  return out;
}

// Up to bytes bytes of names: the family names in order, every fifth
// joined to the one before by a hyphen (Brown-Jones).
inline std::string names_text(const char* kb, size_t bytes = 1020) {
  std::string text;
  const std::vector<std::string> names = capitalised_surnames(kb, 400);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string sep = text.empty() ? "" : i % 5 == 4 ? "-" : " ";
    if (text.size() + sep.size() + names[i].size() > bytes) break;
    text += sep + names[i];
  }
  return text;
}

// Up to bytes bytes of prose: the demonstration's sentences in every
// language, a pair of family names after each ("... station? Moore-Taylor
// said, ...").
inline std::string prose_text(const char* kb, size_t bytes = 1020) {
  const std::vector<std::string> names = capitalised_surnames(kb, 400);
  std::string text;
  size_t n = 0;
  for (size_t round = 0;; ++round)
    for (const zxtest::DemoSentences& d : zxtest::demo_sentences)
      for (const char* sentence : d.sentences) {
        const std::string piece = std::string(text.empty() ? "" : " ") + sentence + " " + names[n % 400] + "-" +
                                  names[(n + 1) % 400] + " said, and " + names[(n + 2) % 400] + " wrote.";
        n += 3;
        if (text.size() + piece.size() > bytes) return text;
        text += piece;
      }
}

// Expressions of surnames as users write them to cut or mark names: a run
// of letters and marks then a hyphen and the name; what is no letter then
// the name; the same, the name a whole word; a Unicode word, a hyphen and
// the name.
constexpr int surname_families = 4;
inline std::string surname_rule(int family, const std::string& surname) {
  switch (family) {
    case 0:
      return "[\\p{L}\\p{M}]+-" + surname;
    case 1:
      return "\\P{L}+" + surname;
    case 2:
      return "[^\\p{L}\\p{N}]+" + surname + "\\b";
    default:
      return "(*UCP)\\w+-" + surname;
  }
}

// ---- similar-word lookups ----

// n distinct surname-like words of two to four syllables (plus extra),
// upper case and seeded; with one_first all begin with S, after prefix.
inline std::vector<std::string> surnames(size_t n, bool one_first, uint32_t seed = 500000,
                                         const std::string& prefix = "", uint32_t extra = 0) {
  static const char* const onsets[] = {"B", "BR", "C", "CH", "D", "F", "G", "GR", "H", "K", "L",
                                       "M", "N", "P", "R", "S", "ST", "T", "TH", "W"};
  static const char* const s_onsets[] = {"S", "SH", "ST", "SM", "SP", "SW", "SL", "SC"};
  static const char* const vowels[] = {"A", "E", "I", "O", "U", "EA", "OU", "Y"};
  static const char* const codas[] = {"", "N", "R", "S", "L", "LL", "TT", "CK", "NG", "RD", "SON", "MAN", "TON"};
  std::mt19937 rng(seed);
  auto pick = [&](const auto& from) { return from[rng() % (sizeof from / sizeof *from)]; };
  std::unordered_set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < n) {
    std::string w = prefix + (one_first ? pick(s_onsets) : pick(onsets));
    for (uint32_t k = 0, syllables = 2 + rng() % 3 + extra; k < syllables; ++k) {
      if (k > 0) w += pick(onsets);
      w += pick(vowels);
      w += pick(codas);
    }
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

// Up to bytes bytes of the words, each with one letter after the first
// changed, seeded.
inline std::string one_letter_off(const std::vector<std::string>& words, size_t bytes) {
  std::mt19937 rng(1020);
  std::string text;
  for (;;) {
    std::string w = words[rng() % words.size()];
    const size_t at = 1 + rng() % (w.size() - 1);
    w[at] = static_cast<char>(w[at] == 'Z' ? 'A' : w[at] + 1);
    if (text.size() + w.size() + 1 > bytes) return text;
    text += (text.empty() ? "" : " ") + w;
  }
}

// n distinct words of first and then len_min to len_max letters drawn from
// letters (each a character, as UTF-8), seeded: what no ordinary vocabulary
// holds (long words of few letters, wide characters, case variants).
inline std::vector<std::string> drawn_words(size_t n, const std::string& first, const std::vector<std::string>& letters,
                                            size_t len_min, size_t len_max, uint32_t seed) {
  std::mt19937 rng(seed);
  std::unordered_set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < n) {
    std::string w = first;
    for (size_t k = 0, len = len_min + rng() % (len_max - len_min + 1); k < len; ++k) w += letters[rng() % letters.size()];
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

// The letters of text, each a character.
inline std::vector<std::string> letters_of(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// As many of the words as fit in bytes, joined by spaces.
inline std::string joined(const std::vector<std::string>& words, size_t bytes) {
  std::string text;
  for (const std::string& w : words) {
    if (text.size() + w.size() + 1 > bytes) break;
    text += (text.empty() ? "" : " ") + w;
  }
  return text;
}

// The demonstration's family-name vocabulary holding the words in place of
// its own: 0, or the first failing status.
inline int family_words_replace(zx_session_info_* s, const std::vector<std::string>& words) {
  int family = -1;
  if (int rc = zx_vocabulary_load(s, "family_names.vcb", nullptr, &family); rc < 0) return rc;
  vocabulary* v = nullptr;
  if (int rc = zx::vocab_get_by_index(s, family, &v)) return rc;
  zx::vocab_file f;
  f.categories = {{"FAMILY", "family name"}};
  f.locale_code = "29840";
  f.locale_iso = "ENUSA";
  f.locale_description = "English (United States)";
  for (const std::string& w : words) f.words.push_back({w, 50, "FAMILY"});
  return zx::vocab_from_file(s, *v, f, "hostile");
}

// The demonstration's "Name" (its index into *name) with its family-name
// vocabulary holding the words in place of its own, the fuzzy lookup on at
// threshold: 0, or the first failing status.
inline int family_names_replace(zx_session_info_* s, const std::vector<std::string>& words, int threshold,
                                int* name) {
  if (int rc = zx_parse_defn_index_get_by_name(s, "Name", name); rc < 0) return rc;
  if (int rc = family_words_replace(s, words)) return rc;
  return zx_parse_defn_fuzzy_vocab_lookup_params_set(s, *name, 1, threshold);
}

// ---- grammar patterns ----

// Given names, family names and street words of the demonstration's
// vocabularies in turn, as many as fit in bytes: the person-name grammar
// finds names all through it, and no suffix.
inline std::string contact_words(size_t bytes) {
  static const char* const words[] = {"Mary",  "Smith",  "Street", "John",  "Jones",  "Avenue",
                                      "Linda", "Garcia", "Road",   "David", "Miller", "Lane"};
  std::string text;
  for (size_t i = 0;; ++i) {
    const std::string w = words[i % (sizeof words / sizeof *words)];
    if (text.size() + 1 + w.size() > bytes) return text;
    text += (text.empty() ? "" : " ") + w;
  }
}

// A grammar pattern: its grammar, root and sought category (none in the
// text), and the levels to score, input length and resource limit it
// overrides (levels 0: no override; limit 0: the default).
struct grammar_pattern {
  std::string grammar;
  std::string root;
  std::string sought;
  int levels = 0;
  int length = 0;
  int limit = 0;
};

// n copies of the demonstration's person-name pattern.
inline std::vector<grammar_pattern> name_copies(size_t n) {
  return std::vector<grammar_pattern>(n, grammar_pattern{"names.gmr", "NAME", "SUFFIX"});
}

// n patterns (at most 1,080) of which no two share a parser: the
// demonstration's roots with rules (person names and addresses) by levels to
// score (5 to 10), input length and resource limit.
inline std::vector<grammar_pattern> distinct_patterns(size_t n) {
  static const char* const roots[][2] = {{"names.gmr", "NAME"},       {"names.gmr", "GIVEN_PART"},
                                         {"names.gmr", "FAMILY_PART"}, {"names.gmr", "FIRST"},
                                         {"names.gmr", "MIDDLE"},      {"address.gmr", "ADDRESS"},
                                         {"address.gmr", "STREET"},    {"address.gmr", "STREET_NAME"},
                                         {"address.gmr", "STREET_WORD"}, {"address.gmr", "UNIT"}};
  std::vector<grammar_pattern> out;
  static const int limits[] = {2000, 2800, 7000, 10000, 25000, 50000};
  for (size_t i = 0; i < n && i < 1080; ++i) {
    const auto& r = roots[i % 10];
    out.push_back({r[0], r[1], i % 10 < 5 ? "SUFFIX" : "UNIT", static_cast<int>(5 + i / 10 % 6),
                   static_cast<int>(i / 60 % 3), limits[i / 180]});
  }
  return out;
}

// A grammar being made in memory (in an edit session): categories by index
// in the order added, rules appended to their category (rule k its k-th).
struct word_grammar {
  zx_session_info_* s;
  int g = -1;
  int categories = 0;
  explicit word_grammar(zx_session_info_* session) : s(session) {}
  int category(const std::string& c, int* at) {
    *at = categories++;
    return zx_aaaacm(s, g, c.c_str(), c.c_str());
  }
  int rule(int c, int k, const std::vector<std::string>& elements) {
    if (int rc = zx_aaaacn(s, g, c, 50)) return rc;
    for (const std::string& e : elements)
      if (int rc = zx_aaaaco(s, g, c, k, e.c_str())) return rc;
    return 0;
  }
  // The grammar under the name with NUM, GIVEN, FAMILY, STREETTYPE, NONE
  // and W -> GIVEN | FAMILY | STREETTYPE.
  int begin(const char* name) {
    if (int rc = zx_aaaacl(s, name, &g)) return rc;
    if (int rc = zx_aaaacx(s, g, "EN", "English", 29000, 0)) return rc;
    int at = 0, w = 0;
    for (const char* c : {"NUM", "GIVEN", "FAMILY", "STREETTYPE", "NONE"})
      if (int rc = category(c, &at)) return rc;
    if (int rc = category("W", &w)) return rc;
    const char* const words[] = {"GIVEN", "FAMILY", "STREETTYPE"};
    for (int k = 0; k < 3; ++k)
      if (int rc = rule(w, k, {words[k]})) return rc;
    return 0;
  }
};

// A grammar made in memory (in an edit session) under the name: roots
// R0 .. R<roots - 1>, each deriving any run of given names, family names and
// street words (R -> W R | W, W -> GIVEN | FAMILY | STREETTYPE), and NONE,
// which no word has.  A name that is both a given and a family name makes
// every run ambiguous.
inline int any_words_grammar(zx_session_info_* s, const char* name, int roots) {
  word_grammar g(s);
  if (int rc = g.begin(name)) return rc;
  for (int i = 0; i < roots; ++i) {
    const std::string root = "R" + std::to_string(i);
    int at = 0;
    if (int rc = g.category(root, &at)) return rc;
    if (int rc = g.rule(at, 0, {"W", root})) return rc;
    if (int rc = g.rule(at, 1, {"W"})) return rc;
  }
  return 0;
}

// How each category C_i of a chain grammar derives from the next one.
enum class chain_shape {
  both,        // C_i -> W C_i+1 | C_i+1 W | W (every split of a run, both ways)
  right,       // C_i -> W C_i+1 | W
  left,        // C_i -> C_i+1 W | W
  pairs,       // C_i -> C_i+1 C_i+1 | W (ambiguous, every bracketing)
  units,       // C_i -> C_i+1 | W C_i+1 | W (a unit chain beside the words)
  empties,     // C_i -> E C_i+1 | W C_i+1 | W, E -> nothing (a chain of empty steps)
};

// A grammar made in memory (in an edit session) under the name, of the
// categories C0 .. C<count - 1> chained by the shape (the last one C -> W),
// W -> GIVEN | FAMILY | STREETTYPE, E (empty) and NONE, which no word has:
// its root C0 derives any run of the words of up to count words.  *index:
// the grammar's.
inline int chain_grammar(zx_session_info_* s, const char* name, int count, chain_shape shape, int* index = nullptr) {
  word_grammar g(s);
  if (int rc = g.begin(name)) return rc;
  if (index) *index = g.g;
  int at = 0, e = 0;
  if (int rc = g.category("E", &e)) return rc;
  if (int rc = g.rule(e, 0, {})) return rc;
  // Categories first: a rule names only categories the grammar holds.
  const int first = g.categories;
  for (int i = 0; i < count; ++i)
    if (int rc = g.category("C" + std::to_string(i), &at)) return rc;
  for (int i = 0; i < count; ++i) {
    const int c = first + i;
    std::vector<std::vector<std::string>> rules;
    if (i + 1 < count) {
      const std::string next = "C" + std::to_string(i + 1);
      switch (shape) {
        case chain_shape::both: rules = {{"W", next}, {next, "W"}}; break;
        case chain_shape::right: rules = {{"W", next}}; break;
        case chain_shape::left: rules = {{next, "W"}}; break;
        case chain_shape::pairs: rules = {{next, next}}; break;
        case chain_shape::units: rules = {{next}, {"W", next}}; break;
        case chain_shape::empties: rules = {{"E", next}, {"W", next}}; break;
      }
    }
    rules.push_back({"W"});
    for (size_t k = 0; k < rules.size(); ++k)
      if (int rc = g.rule(c, static_cast<int>(k), rules[k])) return rc;
  }
  return 0;
}

// An ordinary grammar as large as a user makes one, made in memory (in an
// edit session) under the name: 20 terminals (NUM, GIVEN, FAMILY,
// STREETTYPE and T4 .. T19, which no word has) and 80 categories N20 ..
// N99, each with some of the rules, 500 in all, of one to four elements
// drawn from all 100 (so left, right and mutual recursion all occur).  Its
// LR automaton for N20 holds some 300,000 items.
inline int dense_grammar(zx_session_info_* s, const char* name, uint32_t seed = 42) {
  constexpr int categories = 100, terminals = 20, rules = 500;
  int g = -1;
  if (int rc = zx_aaaacl(s, name, &g)) return rc;
  if (int rc = zx_aaaacx(s, g, "EN", "English", 29000, 0)) return rc;
  static const char* const words[] = {"NUM", "GIVEN", "FAMILY", "STREETTYPE"};
  std::vector<std::string> names;
  for (int k = 0; k < categories; ++k) {
    names.push_back(k < 4 ? words[k] : (k < terminals ? "T" : "N") + std::to_string(k));
    if (int rc = zx_aaaacm(s, g, names.back().c_str(), names.back().c_str())) return rc;
  }
  // Drawn first, a category's rules all different.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(1, 4), element(0, categories - 1);
  std::vector<std::vector<std::vector<int>>> drawn(categories);
  for (int added = 0; added < rules;) {
    std::vector<int> r;
    for (int k = length(rng); k > 0; --k) r.push_back(element(rng));
    auto& own = drawn[static_cast<size_t>(terminals + added % (categories - terminals))];
    if (std::find(own.begin(), own.end(), r) != own.end()) continue;
    own.push_back(r);
    ++added;
  }
  // A rule grows element by element and may never equal another of its
  // category on the way: the longer ones go first.
  for (int c = terminals; c < categories; ++c) {
    auto& own = drawn[static_cast<size_t>(c)];
    std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (size_t k = 0; k < own.size(); ++k) {
      if (int rc = zx_aaaacn(s, g, c, 50)) return rc;
      for (int e : own[k])
        if (int rc = zx_aaaaco(s, g, c, static_cast<int>(k), names[static_cast<size_t>(e)].c_str())) return rc;
    }
  }
  return 0;
}

// Patterns of that grammar's roots R0 .. R<n - 1>, each seeking NONE.
inline std::vector<grammar_pattern> any_words_patterns(const char* grammar, size_t n) {
  std::vector<grammar_pattern> out;
  for (size_t i = 0; i < n; ++i) out.push_back({grammar, "R" + std::to_string(i), "NONE"});
  return out;
}

// Patterns of the person-name parser seeking each category of its grammar
// in turn, n in all: none stands for another, so each reads every range
// from the parses they share.
inline std::vector<grammar_pattern> sought_variants(size_t n) {
  static const char* const sought[] = {"SUFFIX", "PREFIX", "FIRST",    "MIDDLE", "GIVEN", "INITIAL", "FAMILY",
                                       "PARTICLE", "COMMA", "NUM", "GIVEN_PART", "FAMILY_PART", "NAME"};
  std::vector<grammar_pattern> out;
  for (size_t i = 0; i < n; ++i) out.push_back({"names.gmr", "NAME", sought[i % 13]});
  return out;
}

// n patterns as a user adds them (at most 30): the demonstration's roots
// with rules in turn, each seeking a category of its grammar, with the
// definition's settings.
inline std::vector<grammar_pattern> ordinary_patterns(size_t n) {
  static const char* const patterns[][3] = {
      {"names.gmr", "NAME", "FAMILY"},          {"address.gmr", "ADDRESS", "STREET"},
      {"names.gmr", "GIVEN_PART", "GIVEN"},     {"address.gmr", "STREET", "STREET_NAME"},
      {"names.gmr", "FAMILY_PART", "FAMILY"},   {"address.gmr", "STREET_NAME", "STREET_WORD"},
      {"names.gmr", "FIRST", "GIVEN"},          {"address.gmr", "STREET_WORD", "STREETTYPE"},
      {"names.gmr", "MIDDLE", "INITIAL"},       {"address.gmr", "UNIT", "NUM"},
      {"names.gmr", "NAME", "GIVEN"},           {"address.gmr", "ADDRESS", "UNIT"},
      {"names.gmr", "GIVEN_PART", "FIRST"},     {"address.gmr", "STREET", "STREETTYPE"},
      {"names.gmr", "FAMILY_PART", "PARTICLE"}, {"names.gmr", "NAME", "SUFFIX"},
      {"names.gmr", "NAME", "PREFIX"},          {"names.gmr", "NAME", "MIDDLE"},
      {"address.gmr", "ADDRESS", "NUM"},        {"names.gmr", "GIVEN_PART", "MIDDLE"},
      {"names.gmr", "FIRST", "INITIAL"},        {"address.gmr", "STREET_NAME", "STREETTYPE"},
      {"names.gmr", "MIDDLE", "GIVEN"},         {"address.gmr", "UNIT", "UNIT"},
      {"names.gmr", "NAME", "GIVEN_PART"},      {"names.gmr", "NAME", "FAMILY_PART"},
      {"address.gmr", "ADDRESS", "STREET_NAME"}, {"names.gmr", "FAMILY_PART", "FAMILY_PART"},
      {"address.gmr", "STREET", "STREET"},      {"names.gmr", "GIVEN_PART", "GIVEN_PART"}};
  std::vector<grammar_pattern> out;
  for (size_t i = 0; i < n && i < sizeof patterns / sizeof *patterns; ++i)
    out.push_back({patterns[i][0], patterns[i][1], patterns[i][2]});
  return out;
}

// The patterns added to identification definition d, each voting for the
// value NAME with weight 1.
inline int ident_patterns_add(zx_session_info_* s, int d, const std::vector<grammar_pattern>& patterns) {
  int count = 0;
  if (int rc = zx_aaaazu(s, d, &count)) return rc;
  for (const grammar_pattern& p : patterns) {
    if (int rc = zx_aaaazt(s, d, p.grammar.c_str(), p.root.c_str(), p.sought.c_str(), 0, "NAME", 1, 0)) return rc;
    if (p.levels) {
      if (int rc = zx_identification_defn_opt_params_scoring_levels_set(s, d, count, p.levels)) return rc;
      if (int rc = zx_identification_defn_opt_params_input_length_set(s, d, count, p.length)) return rc;
    }
    if (p.limit)
      if (int rc = zx_identification_defn_opt_params_resource_limit_set(s, d, count, p.limit)) return rc;
    ++count;
  }
  return 0;
}

// The same for extraction definition d: element patterns giving their
// sought category to the first token.
inline int extract_patterns_add(zx_session_info_* s, int d, const std::vector<grammar_pattern>& patterns) {
  for (const grammar_pattern& p : patterns) {
    int at = -1;
    if (int rc = zx_extraction_defn_pattern_add(s, d, p.root.c_str(), p.grammar.c_str(), ZX_EXTRACTION_ELEMENT, 1,
                                                2147483647, &at))
      return rc;
    if (int rc = zx_extraction_defn_pattern_sought_cat_add(s, d, at, p.sought.c_str(), 0)) return rc;
    if (p.levels) {
      if (int rc = zx_extraction_defn_opt_params_scoring_levels_set(s, d, at, p.levels)) return rc;
      if (int rc = zx_extraction_defn_opt_params_input_length_set(s, d, at, p.length)) return rc;
    }
    if (p.limit)
      if (int rc = zx_extraction_defn_opt_params_resource_limit_set(s, d, at, p.limit)) return rc;
  }
  return 0;
}

// ---- one call at every budget ----

// Extraction "Contact" (its index into *d) made to spend every budget one
// call has, one after the other: its chopper given rules of neighbouring
// alternations that never match a text without digits (expression steps),
// its family names replaced by 200,000 words of the letters A to D after an
// S, with the fuzzy lookup on at threshold 0 (similar-word steps), and a
// pattern of a chain grammar of 1,000 categories through the chart parser
// (parse steps).  *text: 1,020 bytes of given names and street words, then
// of such words of the letters W to Z, near none of the vocabulary's.
inline int every_budget_extraction(zx_session_info_* s, int* d, std::string* text) {
  if (int rc = family_words_replace(s, drawn_words(200000, "S", {"A", "B", "C", "D"}, 9, 9, 9))) return rc;
  if (int rc = zx_extraction_defn_index_get_by_name(s, "Contact", d)) return rc;
  if (int rc = zx_extraction_defn_fuzzy_vocab_lookup_params_set(s, *d, 1, 0)) return rc;
  int c = -1, id = -1;
  if (int rc = zx_chopper_index_get_by_name(s, "contact.chp", &c)) return rc;
  for (int i = 0; i < 4; ++i) {
    const std::string x = "(?:[A-Za-z ]|[A-Za-z ]){19}(?:[A-Za-z ]|[A-Za-z ]|[A-Za-z ])\\d|zq" + std::to_string(i);
    if (int rc = zx_chopper_regex_rule_add(s, c, x.c_str(), nullptr, nullptr, 3, nullptr, &id)) return rc;
  }
  if (int rc = zx_chopper_rules_enabled_set(s, c, 1)) return rc;
  if (int rc = chain_grammar(s, "chain.gmr", 1000, chain_shape::both)) return rc;
  if (int rc = extract_patterns_add(s, *d, {{"chain.gmr", "C0", "NONE", 5, 0}})) return rc;
  *text = contact_words(500) + " " + joined(drawn_words(200, "S", {"W", "X", "Y", "Z"}, 9, 9, 10), 519);
  return 0;
}

}  // namespace hostile
