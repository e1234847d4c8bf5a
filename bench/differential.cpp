// Every result of every definition the knowledge base ships, as text, for
// each input line: what two builds of the engine are compared on (the
// runner bench/differential.sh diffs the whole outputs).  The locale ENUSA
// with its parents and the seven languages of the demonstration are
// loaded; ENUSA and then each language's locale but EN (ENUSA's parent) is
// made current in turn and every definition it sees of every kind runs on
// every line: parse (tokens; and from its record the words similar-word
// lookups found and the solutions' scores), match codes at 95, 85, 70 and
// 50, standardization, gender (and from its record each vote with its
// similar word), identification, extraction (tokens; and from its record
// per cluster the similar words found and the patterns' solution scores),
// casing to the definition's case, pattern analysis, the language score,
// and the locale guess among the seven languages with the chosen locale's
// score.  Each result is followed by the warnings and failures the call
// listed.
// With --fuzzy N every definition that looks words up (parse, gender,
// identification, extraction, locale guess) does so with similar words at
// threshold N; with --fuzzy off (the default) it does not.  Only the C
// interface is used, so that the program builds against older engines too.
//
// usage: differential [--kb DIR] [--fuzzy off|N] [--list] FILE...
//   --list  names the definitions each locale runs, and runs nothing
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tarvex82.h"

namespace {

constexpr int ENCODING_UTF8 = 13;

// The demonstration's languages; ENUSA is looked at from its own locale.
constexpr int LANGUAGES[] = {29000, 39000, 109000, 35000, 55000, 28000, 88000};
constexpr int LANGUAGE_COUNT = sizeof LANGUAGES / sizeof *LANGUAGES;
constexpr unsigned SENSITIVITIES[] = {95, 85, 70, 50};

std::string tokens_text(const zx_token_* tokens, int count) {
  std::string out;
  for (int t = 0; t < count && t < ZX_TOKENS_MAX; ++t) {
    if (t) out += '|';
    out += std::to_string(tokens[t].key) + ":" + tokens[t].value;
  }
  return out;
}

// One kind of definition: how many the current locale sees, their names,
// how one runs on a text (its status; what it gives in out), and how its
// similar-word lookups are set (null where it has none).
struct kind {
  const char* name;
  int (*count)(zx_session_info_*, int*);
  int (*name_of)(zx_session_info_*, int, char*);
  int (*run)(zx_session_info_*, int, const char*, std::string&);
  int (*fuzzy)(zx_session_info_*, int, int, int);
};

int run_parse(zx_session_info_* s, int d, const char* text, std::string& out) {
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  const int rc = zx_parse_by_index(s, d, text, tokens, &count);
  if (rc >= 0) out = tokens_text(tokens, count);
  return rc;
}

int run_match(zx_session_info_* s, int d, const char* text, std::string& out) {
  unsigned size = 0;
  if (int rc = zx_match_defn_matchcode_length_get(s, d, &size); rc < 0) return rc;
  std::vector<char> code(size + 1);
  int worst = 0;
  for (const unsigned sensitivity : SENSITIVITIES) {
    code[0] = 0;
    const int rc = zx_match_by_index(s, d, sensitivity, text, code.data());
    out += (out.empty() ? "" : " ") + std::to_string(sensitivity) + "=" + std::to_string(rc) + ":" + code.data();
    if (rc < worst) worst = rc;
  }
  return worst;
}

int run_stdzn(zx_session_info_* s, int d, const char* text, std::string& out) {
  static char standard[ZX_TOKEN_VALUE_SIZE];
  standard[0] = 0;
  const int rc = zx_standardize_by_index(s, d, text, standard);
  out = standard;
  return rc;
}

int run_gender(zx_session_info_* s, int d, const char* text, std::string& out) {
  char gender[ZX_GENDER_VALUE_SIZE] = {0};
  const int rc = zx_gender_determine_by_index(s, d, text, gender);
  out = gender;
  return rc;
}

int run_identify(zx_session_info_* s, int d, const char* text, std::string& out) {
  static char value[ZX_IDENT_TEXT_SIZE];
  value[0] = 0;
  const int rc = zx_identify_by_index(s, d, text, value);
  out = value;
  return rc;
}

int run_extract(zx_session_info_* s, int d, const char* text, std::string& out) {
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  const int rc = zx_extract_by_index(s, d, text, tokens, &count);
  if (rc >= 0) out = tokens_text(tokens, count);
  return rc;
}

int run_case(zx_session_info_* s, int d, const char* text, std::string& out) {
  static char cased[ZX_CASE_TEXT_SIZE];
  int target = 0;
  if (int rc = zx_case_defn_target_case_get(s, d, &target); rc < 0) return rc;
  const auto way = target == ZX_CASE_UPPER   ? zx_uppercase_by_index
                   : target == ZX_CASE_LOWER ? zx_lowercase_by_index
                                             : zx_propercase_by_index;
  cased[0] = 0;
  const int rc = way(s, d, text, cased, ZX_CASE_TEXT_SIZE - 1);
  out = cased;
  return rc;
}

int run_pattern(zx_session_info_* s, int d, const char* text, std::string& out) {
  static char pattern[ZX_PATTERN_SIZE];
  pattern[0] = 0;
  const int rc = zx_pattern_analyze_by_index(s, d, text, pattern);
  out = pattern;
  return rc;
}

int run_language(zx_session_info_* s, int d, const char* text, std::string& out) {
  int score = -1;
  const int rc = zx_language_guess_score_by_index(s, d, text, &score);
  out = std::to_string(score);
  return rc;
}

int run_guess(zx_session_info_* s, int d, const char* text, std::string& out) {
  int guessed = -1, score = -1;
  int rc = zx_guess_locale_by_index(s, d, text, LANGUAGES, nullptr, LANGUAGE_COUNT, &guessed);
  if (rc >= 0 && guessed >= 0) {
    const int scored = zx_guess_locale_score_by_index(s, d, text, guessed, &score);
    if (scored < 0) rc = scored;
  }
  out = std::to_string(guessed) + " " + std::to_string(score);
  return rc;
}

// What a word analysis found by similar words: each word that any
// vocabulary answered with another word, with those words by vocabulary.
std::string similar_words_text(zx_session_info_* s, zx_morph_analyzer_info* morph) {
  std::string out;
  int words = 0, vocabularies = 0;
  zx_morph_analyzer_info_analyzed_word_list_count_get(s, morph, &words);
  zx_morph_analyzer_info_vocab_count_get(s, morph, &vocabularies);
  static char word[ZX_MORPH_INFO_TEXT_SIZE], found[ZX_MORPH_INFO_TEXT_SIZE];
  for (int i = 0; i < words; ++i) {
    std::string here;
    for (int v = 0; v < vocabularies; ++v) {
      found[0] = 0;
      zx_morph_analyzer_info_analyzed_word_fuzzy_per_vocab_get(s, morph, i, v, found);
      if (found[0]) here += " " + std::to_string(v) + "=" + found;
    }
    if (here.empty()) continue;
    word[0] = 0;
    zx_morph_analyzer_info_analyzed_word_string_get(s, morph, i, word);
    out += std::string(out.empty() ? "" : ";") + word + ":" + here;
  }
  return out;
}

// The parse's record: the words similar-word lookups found, and the score
// of every solution.
int run_parse_record(zx_session_info_* s, int d, const char* text, std::string& out) {
  static zx_token_ tokens[ZX_TOKENS_MAX];
  static zx_parse_info* info = nullptr;
  if (!info && zx_aaaahb(&info) < 0) return -1001;
  int count = 0;
  const int rc = zx_aaaahe(s, d, text, tokens, &count, info);
  if (rc < 0) return rc;
  zx_morph_analyzer_info* morph = nullptr;
  if (zx_parse_info_morph_analyzer_info_get(s, info, &morph) >= 0 && morph) out = similar_words_text(s, morph);
  int solutions = 0;
  zx_aaaahp(info, &solutions);
  out += " scores";
  for (int i = 0; i < solutions; ++i) {
    int score = 0;
    zx_aaaahq(s, info, i, &score);
    out += " " + std::to_string(score);
  }
  return rc;
}

// The extraction's record: per cluster, the words similar-word lookups
// found and the scores of each pattern's solutions.
int run_extract_record(zx_session_info_* s, int d, const char* text, std::string& out) {
  static zx_token_ tokens[ZX_TOKENS_MAX];
  static zx_extract_info* info = nullptr;
  if (!info && zx_extract_info_init(&info) < 0) return -1001;
  int count = 0, clusters = 0, patterns = 0;
  const int rc = zx_extract_by_index_with_info(s, d, text, tokens, &count, info);
  if (rc < 0) return rc;
  zx_extract_info_cluster_count_get(s, info, &clusters);
  zx_extraction_defn_pattern_count_get(s, d, &patterns);
  for (int q = 0; q < clusters; ++q) {
    zx_morph_analyzer_info* morph = nullptr;
    out += (q ? " | " : "") + std::to_string(q) + ":";
    if (zx_extract_info_morph_analyzer_info_get(s, info, q, &morph) >= 0 && morph) out += similar_words_text(s, morph);
    for (int p = 0; p < patterns; ++p) {
      int winner = 0, solutions = 0;
      zx_extract_info_pattern_winner_get(s, info, q, p, &winner);
      zx_extract_info_pattern_parse_solution_count_get(s, info, q, p, &solutions);
      out += " p" + std::to_string(p) + (winner ? "*" : "") + "=";
      for (int k = 0; k < solutions; ++k) {
        int score = 0;
        zx_extract_info_pattern_parse_solution_score_get(s, info, q, p, k, &score);
        out += (k ? "," : "") + std::to_string(score);
      }
    }
  }
  return rc;
}

// The gender run's record: each vote, with the word a similar-word lookup
// found for it.
int run_gender_record(zx_session_info_* s, int d, const char* text, std::string& out) {
  static zx_gender_info* info = nullptr;
  if (!info && zx_aaaasw(&info) < 0) return -1001;
  char name[ZX_DEFN_NAME_SIZE] = {0}, gender[ZX_GENDER_VALUE_SIZE] = {0};
  if (int rc = zx_gender_defn_name_get_by_index(s, d, name); rc < 0) return rc;
  const int rc = zx_aaaatd(s, name, text, gender, info);
  if (rc < 0) return rc;
  int hits = 0;
  zx_aaaatb(info, &hits);
  static char word[1028], normalized[1028], fuzzy[1028], value[1028];
  for (int i = 0; i < hits; ++i) {
    word[0] = normalized[0] = fuzzy[0] = value[0] = 0;
    zx_aaaatc(s, info, i, word, normalized, fuzzy, value);
    out += std::string(i ? ";" : "") + word + ">" + fuzzy + "=" + value;
  }
  return rc;
}

const kind KINDS[] = {
    {"parse", zx_parse_defn_count_get, zx_parse_defn_name_get_by_index, run_parse,
     [](zx_session_info_* s, int d, int on, int t) {
       return zx_parse_defn_fuzzy_vocab_lookup_params_set(s, d, static_cast<unsigned>(on), t);
     }},
    {"parse record", zx_parse_defn_count_get, zx_parse_defn_name_get_by_index, run_parse_record, nullptr},
    {"match", zx_match_defn_count_get, zx_match_defn_name_get_by_index, run_match, nullptr},
    {"standardize", zx_stdzn_defn_count_get, zx_stdzn_defn_name_get_by_index, run_stdzn, nullptr},
    {"gender", zx_gender_defn_count_get, zx_gender_defn_name_get_by_index, run_gender,
     [](zx_session_info_* s, int d, int on, int t) {
       return zx_gender_defn_fuzzy_vocab_lookup_params_set(s, d, static_cast<unsigned>(on), t);
     }},
    {"gender record", zx_gender_defn_count_get, zx_gender_defn_name_get_by_index, run_gender_record, nullptr},
    {"identify", zx_identification_defn_count_get, zx_identification_defn_name_get_by_index, run_identify,
     [](zx_session_info_* s, int d, int on, int t) {
       return zx_identification_defn_fuzzy_vocab_lookup_params_set(s, d, static_cast<unsigned>(on), t);
     }},
    {"extract", zx_extraction_defn_count_get, zx_extraction_defn_name_get_by_index, run_extract,
     zx_extraction_defn_fuzzy_vocab_lookup_params_set},
    {"extract record", zx_extraction_defn_count_get, zx_extraction_defn_name_get_by_index, run_extract_record,
     nullptr},
    {"case", zx_case_defn_count_get, zx_case_defn_name_get_by_index, run_case, nullptr},
    {"pattern", zx_patrn_defn_count_get, zx_patrn_defn_name_get_by_index, run_pattern, nullptr},
    {"language", zx_lang_defn_count_get, zx_lang_defn_name_get_by_index, run_language, nullptr},
    {"guess", zx_guess_defn_count_get, zx_guess_defn_name_get_by_index, run_guess,
     [](zx_session_info_* s, int d, int on, int t) {
       return zx_guess_defn_fuzzy_vocab_lookup_params_set(s, d, static_cast<unsigned>(on), t);
     }},
};

// A definition as the locale that runs it sees it.
struct definition {
  int locale;
  const kind* k;
  int index;
  std::string name;
};

// What the session's error list holds (the warnings and failures of one
// call, the list cleared before it): " [code text | ...]", or nothing.
std::string listed(zx_session_info_* s) {
  int count = 0;
  if (zx_error_count_get(s, &count) < 0 || count <= 0) return "";
  std::string out = " [";
  char text[ZX_ERROR_TEXT_SIZE];
  for (int i = 0; i < count; ++i) {
    int code = 0;
    text[0] = 0;
    zx_error_info_get_by_index(s, static_cast<unsigned>(i), &code, text);
    out += (i ? " | " : "") + std::to_string(code) + " " + text;
  }
  return out + "]";
}

[[noreturn]] void fail(zx_session_info_* s, const std::string& what, int rc) {
  char text[ZX_ERROR_TEXT_SIZE] = {0};
  int code = 0;
  if (s) zx_error_info_get(s, &code, text);
  std::fprintf(stderr, "differential: %s: %d %s\n", what.c_str(), rc, text);
  std::exit(1);
}

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--kb DIR] [--fuzzy off|N] [--list] FILE...\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kb = TARVEX_DEMO_KB;
  int threshold = -1;  // off
  bool list = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--kb" || a == "--fuzzy") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (a == "--kb") {
        kb = value;
      } else if (value != "off") {
        char* end = nullptr;
        threshold = static_cast<int>(std::strtol(value.c_str(), &end, 10));
        if (value.empty() || *end || threshold < 0 || threshold > 100) return usage(argv[0]);
      }
    } else if (a == "--list") {
      list = true;
    } else if (a.rfind("--", 0) == 0) {
      return usage(argv[0]);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty() && !list) return usage(argv[0]);

  zx_session_info_* s = nullptr;
  if (int rc = zx_init(&s, kb.c_str()); rc < 0) fail(nullptr, "no session on " + kb, rc);
  if (int rc = zx_session_encoding_set(s, ENCODING_UTF8); rc < 0) fail(s, "UTF-8", rc);
  if (int rc = zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL); rc < 0) fail(s, "loading ENUSA", rc);
  for (const int code : LANGUAGES)
    if (int rc = zx_zem_locale_load(s, code, ZX_LOAD_ALL); rc < 0) fail(s, "loading " + std::to_string(code), rc);

  // The definitions each locale sees, in the order of the kinds: ENUSA's
  // with EN's and L1's, then each other language's.  A locale guess weighs
  // every language whichever locale runs it, so each guess definition runs
  // once, from the first locale that sees it.
  std::vector<int> locales = {ZX_LOCALE_ENUSA};
  for (const int code : LANGUAGES)
    if (code != 29000) locales.push_back(code);  // EN's are ENUSA's
  std::vector<definition> defs;
  std::vector<std::string> guesses;
  for (const int locale : locales) {
    if (int rc = zx_locale_set(s, locale); rc < 0) fail(s, "locale " + std::to_string(locale), rc);
    for (const kind& k : KINDS) {
      int count = 0;
      if (int rc = k.count(s, &count); rc < 0) fail(s, std::string(k.name) + " definitions", rc);
      for (int d = 0; d < count; ++d) {
        char name[ZX_DEFN_NAME_SIZE] = {0};
        if (int rc = k.name_of(s, d, name); rc < 0) fail(s, std::string(k.name) + " definition name", rc);
        if (k.run == run_guess) {
          bool seen = false;
          for (const std::string& g : guesses) seen |= g == name;
          if (seen) continue;
          guesses.push_back(name);
        }
        if (k.fuzzy) {
          const int rc = k.fuzzy(s, d, threshold >= 0, threshold >= 0 ? threshold : 0);
          if (rc < 0) fail(s, std::string(k.name) + " " + name + ": similar-word lookups", rc);
        }
        defs.push_back({locale, &k, d, name});
      }
    }
  }
  if (list) {
    for (const definition& d : defs) std::printf("%d\t%s\t%s\n", d.locale, d.k->name, d.name.c_str());
    zx_close(s);
    return 0;
  }

  std::printf("# fuzzy %s, %zu definitions\n", threshold >= 0 ? std::to_string(threshold).c_str() : "off",
              defs.size());
  std::string out;
  size_t inputs = 0, failures = 0;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "differential: cannot read %s\n", file.c_str());
      return 1;
    }
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++inputs;
      std::printf("> %s\n", line.c_str());
      int current = 0;
      for (const definition& d : defs) {
        if (d.locale != current) {
          if (int rc = zx_locale_set(s, d.locale); rc < 0) fail(s, "locale " + std::to_string(d.locale), rc);
          current = d.locale;
        }
        out.clear();
        zx_errors_clear(s);
        const int rc = d.k->run(s, d.index, line.c_str(), out);
        if (rc < 0) ++failures;
        std::printf("%d %s %s: %d %s%s\n", d.locale, d.k->name, d.name.c_str(), rc, out.c_str(),
                    listed(s).c_str());
      }
    }
  }
  std::fprintf(stderr, "differential: %zu inputs, %zu definitions, %zu failed runs\n", inputs, defs.size(),
               failures);
  zx_close(s);
  return 0;
}
