// Language guessing beside libexttextcat and CLD2 on the same short strings.
//
// Test strings come from the translated manual pages Debian ships (manpages
// for English, manpages-de, -es, -fr, -it, -nl, -pt-br), read at run time
// from the files each package lists: prose lines only, cut at word
// boundaries into pieces of 10 to 50 characters, a fixed number per language
// drawn with a fixed seed.  They are never stored or trained on.
//
// Our guess is the best of the demonstration knowledge base's seven
// "Language" definitions, each locale made current in turn (ties to the
// first).  A second column makes the same choice with one call of
// zx_guess_locale over the seven locale-guess definitions "Text" (the
// language guess with the language's commonest words; no choice counts as
// wrong).  libexttextcat classifies the same pieces with
// a fingerprint list of the same seven languages, UTF-8 aware, minimum
// document size lowered; its first candidate counts, and UNKNOWN or SHORT
// count as wrong.  CLD2 (all its languages, plain text) counts when its
// answer is the piece's language.  Printed: accuracy per language and per
// length band for each, the peer's UNKNOWN and SHORT counts, and the time
// per guess of each side: ROUNDS interleaved rounds (each side in turn over
// every piece, one core, warm), median and spread, and the ratios of the
// medians to CLD2's.
//
// The first pass is timed apart (LANG_PEER_COLD=ROUNDS): each side in a
// fresh process per round, sides alternating, nothing set up before the fork.
//
// Usage: lang_peer [KB] [PIECES_PER_LANGUAGE] [SEED] [ROUNDS]
#include <textcat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_result.h"
#include "tarvex82.h"

// CLD2's header uses FILE without including what declares it.
#include <cld2/public/compact_lang_det.h>

namespace {

struct language {
  const char* name;      // as printed
  const char* package;   // the package whose manual pages are read
  const char* man_root;  // where its pages are
  int locale;            // the locale of its definition
  const char* iso;
  const char* peer;      // the peer's fingerprint
};

const language languages[] = {
    {"EN", "manpages", "/usr/share/man/man", 29000, "EN", "en"},
    {"DE", "manpages-de", "/usr/share/man/de/", 39000, "DE", "de"},
    {"ES", "manpages-es", "/usr/share/man/es/", 109000, "ES", "es"},
    {"FR", "manpages-fr", "/usr/share/man/fr/", 35000, "FR", "fr"},
    {"IT", "manpages-it", "/usr/share/man/it/", 55000, "IT", "it"},
    {"NL", "manpages-nl", "/usr/share/man/nl/", 28000, "NL", "nl"},
    {"PT", "manpages-pt-br", "/usr/share/man/pt_BR/", 88000, "PT", "pt"},
};
constexpr int LANGS = sizeof languages / sizeof *languages;
constexpr const char* PEER_DATA = "/usr/share/libexttextcat/";

struct band {
  size_t lo, hi;
} const bands[] = {{10, 19}, {20, 34}, {35, 50}};
constexpr int BANDS = 3;

struct piece {
  std::string text;
  int lang;
  size_t chars;
};

size_t chars_of(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

bool utf8_valid(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string gunzip(const std::string& path) {
  std::string out;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  gzclose(f);
  return out;
}

// The text of a roff line with its font and character escapes taken out;
// false when an escape this program does not know remains.
bool unescape(const std::string& line, std::string& out) {
  out.clear();
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= line.size()) return false;
    char e = line[i];
    if (e == 'f') {  // font: \fB, \f(XX, \f[XX]
      if (i + 1 >= line.size()) return false;
      if (line[i + 1] == '(') i += 3;
      else if (line[i + 1] == '[') i = line.find(']', i);
      else ++i;
      if (i == std::string::npos) return false;
    } else if (e == '-') {
      out += '-';
    } else if (e == '&' || e == 'c' || e == '%') {
    } else if (e == ' ' || e == '~' || e == '0' || e == '|' || e == '^') {
      out += ' ';
    } else if (e == '(' && i + 2 < line.size()) {
      std::string name = line.substr(i + 1, 2);
      i += 2;
      if (name == "aq") out += '\'';
      else if (name == "dq") out += '"';
      else if (name == "em" || name == "en") out += "-";
      else return false;
    } else {
      return false;
    }
  }
  return true;
}

// Prose: words of letters with ordinary punctuation, no markup or code.
bool prose(const std::string& text) {
  if (chars_of(text) < 20 || !utf8_valid(text)) return false;
  if (text.find_first_of("/\\=_{}[]<>|$#@*%`+~^\"0123456789") != std::string::npos) return false;
  size_t letters = 0, words = 0;
  bool in_word = false;
  for (unsigned char c : text) {
    const bool letter = std::isalpha(c) || c >= 0x80;
    letters += letter;
    if (letter && !in_word) ++words;
    in_word = letter || c == '\'' || c == '-';
  }
  return words >= 4 && letters * 10 >= chars_of(text) * 8;
}

// Deterministic draws of 0..n-1 (the standard distributions differ between
// libraries).
struct draw {
  std::mt19937 gen;
  explicit draw(uint32_t seed) : gen(seed) {}
  size_t operator()(size_t n) { return static_cast<size_t>(gen() % n); }
};

std::vector<std::string> man_files(const language& l) {
  std::vector<std::string> files;
  std::ifstream list(std::string("/var/lib/dpkg/info/") + l.package + ".list");
  std::string path;
  while (std::getline(list, path))
    if (path.compare(0, std::strlen(l.man_root), l.man_root) == 0 && path.size() > 3 &&
        path.compare(path.size() - 3, 3, ".gz") == 0)
      files.push_back(path);
  std::sort(files.begin(), files.end());
  return files;
}

// Every candidate piece of one language, in file and line order.
std::vector<std::string> candidates(const language& l, draw& rng, size_t enough) {
  std::vector<std::string> out;
  std::string text;
  for (const std::string& file : man_files(l)) {
    const std::string page = gunzip(file);
    size_t at = 0;
    while (at < page.size() && out.size() < enough) {
      size_t end = page.find('\n', at);
      if (end == std::string::npos) end = page.size();
      const std::string line = page.substr(at, end - at);
      at = end + 1;
      if (line.empty() || line[0] == '.' || line[0] == '\'') continue;
      if (!unescape(line, text) || !prose(text)) continue;
      // Words into pieces of a drawn length, never past it.
      std::vector<std::string> words;
      size_t w = 0;
      while (w < text.size()) {
        size_t s = text.find_first_not_of(' ', w);
        if (s == std::string::npos) break;
        size_t e = text.find(' ', s);
        if (e == std::string::npos) e = text.size();
        words.push_back(text.substr(s, e - s));
        w = e;
      }
      size_t k = 0;
      while (k < words.size()) {
        const size_t target = 10 + rng(41);
        std::string p = words[k++];
        while (k < words.size() && chars_of(p) + 1 + chars_of(words[k]) <= target) p += " " + words[k++];
        if (chars_of(p) >= 10 && chars_of(p) <= 50) out.push_back(p);
      }
    }
    if (out.size() >= enough) break;
  }
  return out;
}

int band_of(size_t chars) {
  for (int b = 0; b < BANDS; ++b)
    if (chars >= bands[b].lo && chars <= bands[b].hi) return b;
  return BANDS - 1;
}

struct tally {
  int right[LANGS][BANDS] = {};
  int total[LANGS][BANDS] = {};
  int unknown = 0, shorter = 0;
};

double percent(int a, int b) { return b ? 100.0 * a / b : 0.0; }

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One side's first pass over every piece, timed per guess.
struct cold_result {
  double micros, cpu_micros;
  int right;
};

template <typename Guess>
__attribute__((noinline)) cold_result cold_pass(const std::vector<piece>& pieces, Guess guess) {
  cold_result r{0.0, 0.0, 0};
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  for (const piece& p : pieces) r.right += guess(p.text) == p.lang;
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.micros = secs * 1e6 / static_cast<double>(pieces.size());
  r.cpu_micros = (cpu_seconds() - cpu_start) * 1e6 / static_cast<double>(pieces.size());
  return r;
}

// The sides a cold pass is timed for: ours, the locale guess, libexttextcat
// and CLD2, in the order of the warm table.
constexpr int COLD_SIDES = 4;
const char* const cold_names[COLD_SIDES] = {"tarvex82", "locale guess", "exttextcat", "CLD2"};

void cold_report(const std::vector<cold_result>* results, int rounds, size_t pieces) {
  std::printf("cold first pass over %zu pieces, a fresh process per side and round, %d interleaved rounds\n",
              pieces, rounds);
  std::printf("(per guess: median, min-max, ratio of the medians to CLD2's; accuracy)\n");
  auto median_of = [&](int w, double cold_result::*field) {
    std::vector<double> v;
    for (const cold_result& r : results[w]) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return std::make_pair(v[v.size() / 2], std::make_pair(v.front(), v.back()));
  };
  for (auto field : {&cold_result::micros, &cold_result::cpu_micros}) {
    std::printf("%s\n", field == &cold_result::micros ? "time" : "CPU time");
    const double cld2 = median_of(COLD_SIDES - 1, field).first;
    for (int w = 0; w < COLD_SIDES; ++w) {
      const auto m = median_of(w, field);
      std::printf("  %-13s %8.2f us  (%.2f-%.2f)  %6.2fx  %9.0f/s  accuracy %.3f\n", cold_names[w], m.first,
                  m.second.first, m.second.second, m.first / cld2, 1e6 / m.first,
                  static_cast<double>(results[w].front().right) / static_cast<double>(pieces));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* kb = argc > 1 ? argv[1] : TARVEX_DEMO_KB;
  const size_t per_language = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 700;
  const uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 20240;
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;

  // The test pieces.
  std::vector<piece> pieces;
  draw rng(seed);
  for (int l = 0; l < LANGS; ++l) {
    std::vector<std::string> c = candidates(languages[l], rng, per_language * 20);
    if (c.size() < per_language) {
      std::fprintf(stderr, "lang_peer: only %zu pieces of %s (is %s installed?)\n", c.size(), languages[l].name,
                   languages[l].package);
      return 1;
    }
    for (size_t i = c.size() - 1; i > 0; --i) std::swap(c[i], c[rng(i + 1)]);
    for (size_t i = 0; i < per_language; ++i) pieces.push_back({c[i], l, chars_of(c[i])});
  }

  // LANG_PEER_COLD=ROUNDS: each side's first pass in a process of its own
  // (forked before any side is set up, so that nothing of it is warm),
  // ROUNDS interleaved rounds; LANG_PEER_COLD_SIDE=n: side n's first pass
  // here alone (for callgrind: --toggle-collect='*cold_pass*').
  int cold_side = -1, cold_pipe = -1;
  if (const char* cold = std::getenv("LANG_PEER_COLD_SIDE")) cold_side = std::atoi(cold);
  if (const char* cold = std::getenv("LANG_PEER_COLD"); cold && cold_side < 0) {
    const int cold_rounds = std::max(1, std::atoi(cold));
    std::vector<cold_result> results[COLD_SIDES];
    for (int round = 0; round < cold_rounds && cold_side < 0; ++round)
      for (int w = 0; w < COLD_SIDES && cold_side < 0; ++w) {
        int from_child = -1;
        const pid_t child = child_start(&from_child, &cold_pipe);
        if (child < 0) return 1;
        if (child == 0) {
          cold_side = w;
          break;
        }
        cold_result r{};
        if (!child_result_take(from_child, child, &r)) {
          std::fprintf(stderr, "lang_peer: the cold pass of side %d failed\n", w);
          return 1;
        }
        results[w].push_back(r);
      }
    if (cold_side < 0) {
      cold_report(results, cold_rounds, pieces.size());
      return 0;
    }
  }

  // Ours: one session, the seven locales loaded.
  zx_session_info_* s = nullptr;
  if (zx_init(&s, kb) < 0 || zx_session_encoding_set(s, 13) < 0) {
    std::fprintf(stderr, "lang_peer: no session on %s\n", kb);
    return 1;
  }
  int defn[LANGS];
  for (int l = 0; l < LANGS; ++l) {
    int rc = zx_zem_locale_load(s, languages[l].locale,
                                ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS | ZX_LOAD_LOCALE_GUESS);
    if (rc < 0 || zx_locale_set(s, languages[l].locale) < 0 ||
        zx_lang_defn_index_get_by_name(s, "Language", &defn[l]) < 0) {
      std::fprintf(stderr, "lang_peer: locale %s of %s unusable (%d)\n", languages[l].iso, kb, rc);
      return 1;
    }
  }
  auto ours = [&](const std::string& text) {
    int best = -1, guess = -1;
    for (int l = 0; l < LANGS; ++l) {
      int score = 0;
      zx_locale_set(s, languages[l].locale);
      if (zx_language_guess_score_by_index(s, defn[l], text.c_str(), &score) == 0 && score > best) {
        best = score;
        guess = l;
      }
    }
    return guess;
  };
  int codes[LANGS];
  for (int l = 0; l < LANGS; ++l) codes[l] = languages[l].locale;
  zx_locale_set(s, languages[0].locale);
  int text_defn = -1;
  if (zx_guess_defn_index_get_by_name(s, "Text", &text_defn) < 0) {
    std::fprintf(stderr, "lang_peer: no locale-guess definition \"Text\" in %s\n", kb);
    return 1;
  }
  auto chosen = [&](const std::string& text) {
    int guessed = -1;
    if (zx_guess_locale_by_index(s, text_defn, text.c_str(), codes, nullptr, LANGS, &guessed) < 0) return -1;
    for (int l = 0; l < LANGS; ++l)
      if (codes[l] == guessed) return l;
    return -1;
  };

  // The peer: a fingerprint list of the same seven languages.
  char conf[] = "/tmp/lang_peer_XXXXXX";
  const int fd = mkstemp(conf);
  if (fd < 0) return 1;
  {
    std::string list;
    for (const language& l : languages) list += std::string(l.peer) + ".lm " + l.peer + "\n";
    if (write(fd, list.data(), list.size()) != static_cast<ssize_t>(list.size())) return 1;
    close(fd);
  }
  void* peer = special_textcat_Init(conf, PEER_DATA);
  std::remove(conf);
  if (!peer) {
    std::fprintf(stderr, "lang_peer: the peer's fingerprints are missing (libexttextcat-data)\n");
    return 1;
  }
  textcat_SetProperty(peer, TCPROP_UTF8AWARE, TC_TRUE);
  textcat_SetProperty(peer, TCPROP_MINIMUM_DOCUMENT_SIZE, 1);
  auto theirs = [&](const std::string& text, tally& t) {
    const char* answer = textcat_Classify(peer, text.data(), text.size());
    if (std::strcmp(answer, TEXTCAT_RESULT_UNKNOWN_STR) == 0) return ++t.unknown, -1;
    if (std::strcmp(answer, TEXTCAT_RESULT_SHORT_STR) == 0) return ++t.shorter, -1;
    for (int l = 0; l < LANGS; ++l) {
      const std::string first = std::string("[") + languages[l].peer + "]";
      if (std::strncmp(answer, first.c_str(), first.size()) == 0) return l;
    }
    return -1;
  };

  auto cld2 = [&](const std::string& text) {
    bool reliable = false;
    const CLD2::Language answer =
        CLD2::DetectLanguage(text.data(), static_cast<int>(text.size()), true, &reliable);
    const char* code = CLD2::LanguageCode(answer);
    for (int l = 0; l < LANGS; ++l)
      if (std::strcmp(code, languages[l].peer) == 0) return l;
    return -1;
  };

  // LANG_PEER_DUMP=FILE writes every piece's seven scores and the locale
  // guess's choice, to compare two builds' results line by line.
  if (const char* dump = cold_side < 0 ? std::getenv("LANG_PEER_DUMP") : nullptr) {
    std::FILE* out = std::fopen(dump, "w");
    if (!out) return 1;
    for (const piece& p : pieces) {
      std::fprintf(out, "%s", p.text.c_str());
      for (int l = 0; l < LANGS; ++l) {
        int score = -1;
        zx_locale_set(s, languages[l].locale);
        const int rc = zx_language_guess_score_by_index(s, defn[l], p.text.c_str(), &score);
        std::fprintf(out, "\t%d:%d", rc, score);
      }
      std::fprintf(out, "\t%d\n", chosen(p.text));
    }
    std::fclose(out);
  }

  enum who { OURS, LOCALE, THEIRS, CLD2_SIDE, SIDES };
  static_assert(SIDES == COLD_SIDES, "the cold sides are the warm ones");
  const char* const* side_names = cold_names;
  tally t[SIDES];
  auto guess = [&](int w, const std::string& text, tally& into) {
    return w == OURS ? ours(text) : w == LOCALE ? chosen(text) : w == THEIRS ? theirs(text, into) : cld2(text);
  };
  if (cold_side >= 0) {
    if (cold_side >= COLD_SIDES) return 1;
    const cold_result r = cold_pass(pieces, [&](const std::string& text) {
      tally scratch;
      return guess(cold_side, text, scratch);
    });
    if (cold_pipe < 0) {
      std::printf("%s cold pass: %.2f us a guess (CPU %.2f), accuracy %.3f\n", side_names[cold_side], r.micros,
                  r.cpu_micros, static_cast<double>(r.right) / static_cast<double>(pieces.size()));
      return 0;
    }
    const bool sent = write(cold_pipe, &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    std::fflush(nullptr);
    _exit(sent ? 0 : 1);
  }
  for (int w = 0; w < SIDES; ++w)  // warm-up, and the tally
    for (const piece& p : pieces) {
      const int g = guess(w, p.text, t[w]);
      const int b = band_of(p.chars);
      ++t[w].total[p.lang][b];
      t[w].right[p.lang][b] += g == p.lang;
    }
  // Wall and thread CPU time: on a shared machine the CPU time is the one a
  // preempted round does not inflate.
  std::vector<double> micros[SIDES], cpu_micros[SIDES];
  auto cpu_now = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  long dummy = 0;
  // LANG_PEER_SIDE=n times side n alone (for a profile of that side).
  const char* only = std::getenv("LANG_PEER_SIDE");
  const int only_side = only ? std::atoi(only) : -1;
  for (int round = 0; round < rounds; ++round)
    for (int w = 0; w < SIDES; ++w) {
      if (only_side >= 0 && w != only_side) {
        micros[w].push_back(1.0);
        cpu_micros[w].push_back(1.0);
        continue;
      }
      tally scratch;
      const double cpu_start = cpu_now();
      const auto start = std::chrono::steady_clock::now();
      for (const piece& p : pieces) dummy += guess(w, p.text, scratch);
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double cpu_secs = cpu_now() - cpu_start;
      micros[w].push_back(secs * 1e6 / static_cast<double>(pieces.size()));
      cpu_micros[w].push_back(cpu_secs * 1e6 / static_cast<double>(pieces.size()));
    }

  std::printf("%zu pieces per language (seed %u), %zu in all\n", per_language, seed, pieces.size());
  std::printf("%-10s", "accuracy");
  for (int w = 0; w < SIDES; ++w) std::printf(" %13s", side_names[w]);
  std::printf("\n");
  auto row = [&](const char* name, auto pick) {
    int pieces_in = 0;
    std::printf("%-10s", name);
    for (int w = 0; w < SIDES; ++w) {
      int r = 0, n = 0;
      for (int l = 0; l < LANGS; ++l)
        for (int b = 0; b < BANDS; ++b)
          if (pick(l, b)) r += t[w].right[l][b], n += t[w].total[l][b];
      std::printf(" %12.1f%%", percent(r, n));
      pieces_in = n;
    }
    std::printf("   (%d pieces)\n", pieces_in);
  };
  for (int l = 0; l < LANGS; ++l) row(languages[l].name, [&](int x, int) { return x == l; });
  const char* band_names[] = {"10-19", "20-34", "35-50"};
  for (int b = 0; b < BANDS; ++b) row(band_names[b], [&](int, int y) { return y == b; });
  row("all", [](int, int) { return true; });
  std::printf("exttextcat UNKNOWN %d, SHORT %d\n", t[THEIRS].unknown, t[THEIRS].shorter);
  auto report = [&](const char* what, const std::vector<double>* m) {
    std::printf("%s per guess, %d interleaved rounds (median, min-max, ratio to CLD2):\n", what, rounds);
    double median[SIDES];
    for (int w = 0; w < SIDES; ++w) {
      std::vector<double> v = m[w];
      std::sort(v.begin(), v.end());
      median[w] = v[v.size() / 2];
    }
    for (int w = 0; w < SIDES; ++w) {
      const auto mm = std::minmax_element(m[w].begin(), m[w].end());
      std::printf("  %-13s %8.2f us  (%.2f-%.2f)  %6.2fx\n", side_names[w], median[w], *mm.first, *mm.second,
                  median[w] / median[CLD2_SIDE]);
    }
    std::printf("  locale guess / language guess %.2fx\n", median[LOCALE] / median[OURS]);
  };
  report("time", micros);
  report("CPU time", cpu_micros);
  if (dummy == 42) std::printf(" \n");

  textcat_Done(peer);
  zx_close(s);
  return 0;
}
