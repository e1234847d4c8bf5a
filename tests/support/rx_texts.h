// The texts the generated expressions (rx_generator.h) are run on: what
// an expression nearly matches, repeated; a run of one of its letters;
// names and prose with its letters strewn in; and one made of the worst
// input of a construct it holds, by a recipe read from how the matching
// library goes about that construct.  Text k of expression g for subject
// seed s is a function of (g, k, s) alone, at most 1024 bytes of valid
// UTF-8 unless asked otherwise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/rx_generator.h"

namespace rxgen {

enum class subject_kind { near, run, prose, worst };
constexpr subject_kind subject_kinds[] = {subject_kind::near, subject_kind::run, subject_kind::prose,
                                          subject_kind::worst};
inline const char* subject_name(subject_kind k) {
  return k == subject_kind::near ? "near" : k == subject_kind::run ? "run" : k == subject_kind::prose ? "prose" : "worst";
}

// What a construct's matcher reads dearest, as a text:
//   regional    regional indicators: \X goes back over the run before it
//               at every pair it joins, to the start of the subject;
//   marks       a base and a long run of combining marks: one cluster;
//   hangul      jamo runs (L* V* T*) and syllables: one cluster;
//   emoji       pictographs joined by ZWJ, with modifiers: one cluster;
//   scripts     long runs of one script (with Common and Inherited
//               characters of many script extensions, and digits of one
//               set) that end in another script: a script run is checked
//               whole at every way it ends;
//   digits      runs of decimal digits of one set (ASCII, Arabic-Indic,
//               Devanagari, fullwidth, mathematical), mixed at the end;
//   blanks      runs of spaces, tabs and the wide blanks;
//   line_ends   CR LF, CR, LF, VT, FF, NEL, LS, PS mixed, for \R and the
//               newline conventions;
//   word_edges  word and non-word characters in turn under Unicode rules
//               (a letter and its mark differ there);
//   folds       members of the case sets (k K KELVIN SIGN, s S LONG S,
//               sharp s, the three sigmas, micro, theta, iota, dz, ohm,
//               angstrom) and texts that fold to several characters;
//   reread      what a back reference or a look-behind reads again: the
//               expression's own sample, doubled, missing at the end.
enum class recipe { regional, marks, hangul, emoji, scripts, digits, blanks, line_ends, word_edges, folds, reread };
constexpr recipe recipes[] = {recipe::regional, recipe::marks,     recipe::hangul,     recipe::emoji,
                              recipe::scripts,  recipe::digits,    recipe::blanks,     recipe::line_ends,
                              recipe::word_edges, recipe::folds,   recipe::reread};
inline const char* recipe_name(recipe r) {
  static const char* const names[] = {"regional", "marks",     "hangul",     "emoji", "scripts", "digits",
                                      "blanks",   "line_ends", "word_edges", "folds", "reread"};
  return names[static_cast<int>(r)];
}

// Names and prose, with words of other scripts, that ordinary texts hold.
inline const char* const* prose_words(size_t* count) {
  static const char* const words[] = {
      "Mary",   "Smith", "John",         "O'Neil", "Jean-Luc", "García", "Müller", "Øster",  "Street", "Avenue",
      "the",    "of",    "and",          "Road",   "Lane",     "José",   "Zoë",    "Łukasz", "Ærø",    "Dr.",
      "12",     "305",   "Apt",          "#4",     "Καλή",     "Москва", "北京",   "東京都", "café",   "naïve",
      "Straße", "ſtadt", "\xE2\x84\xAA", "ǅemal",  "١٢٣",      "😀",      "a.m.",   "(c)",    "+1",     "—"};
  *count = sizeof words / sizeof *words;
  return words;
}

namespace detail {

inline size_t char_length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

// The characters of a UTF-8 text, one a string.
inline std::vector<std::string> characters(const std::string& t) {
  std::vector<std::string> out;
  for (size_t at = 0; at < t.size();) {
    const size_t len = std::min(char_length(static_cast<unsigned char>(t[at])), t.size() - at);
    out.push_back(t.substr(at, len));
    at += len;
  }
  return out;
}

// Whole characters of unit, in turn, while they fit in bytes.
inline void fill_characters(std::string& text, const std::string& unit, size_t bytes) {
  const std::vector<std::string> chars = characters(unit);
  for (size_t k = 0; !chars.empty() && text.size() + chars[k].size() <= bytes; k = (k + 1) % chars.size())
    text += chars[k];
}

// Whole copies of unit while they fit in bytes.
inline void fill_units(std::string& text, const std::string& unit, size_t bytes) {
  while (!unit.empty() && text.size() + unit.size() <= bytes) text += unit;
}

// The texts a recipe is made of: runs of its units, with what may lead
// them and what may end them.
struct recipe_parts {
  std::vector<std::string> units, leads, ends;
};

inline std::string cp(uint32_t c) { return utf8(c); }
inline std::string run_of(uint32_t first, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += utf8(first + static_cast<uint32_t>(k));
  return out;
}

inline recipe_parts parts_of(recipe r, const std::string& letter, const std::string& near) {
  const std::string ri = cp(0x1F1E6);  // REGIONAL INDICATOR SYMBOL LETTER A
  switch (r) {
    case recipe::regional:
      return {{ri, ri + cp(0x1F1E7), run_of(0x1F1E6, 3), cp(0x1F1FA) + cp(0x1F1F8) + cp(0x1F1EB) + cp(0x1F1F7),
               run_of(0x1F1E6, 26)},
              {"", "", letter, ri},
              {"", letter, "!", ri, cp(0x301)}};
    case recipe::marks:
      return {{cp(0x301), run_of(0x300, 5), cp(0x20DD), cp(0x93F), cp(0x200D) + cp(0x301), cp(0xFE0F), cp(0xE31),
               cp(0xE0100), cp(0x1AB0) + cp(0x302)},
              {letter, "a", "", cp(0x1F600), cp(0x915)},
              {"", letter, "!", "1"}};
    case recipe::hangul:  // L, V and T jamo; LV and LVT syllables
      return {{cp(0x1100), cp(0x1161), cp(0x11A8), cp(0x1100) + cp(0x1161), cp(0xAC00) + cp(0x1161),
               cp(0xD55C) + cp(0xAE00)},
              {"", cp(0xAC00), cp(0xAC01), cp(0x1100)},
              {"", cp(0x1161) + cp(0x11A8), letter, "!"}};
    case recipe::emoji:
      return {{cp(0x1F600) + cp(0x200D),
               cp(0x1F469) + cp(0x200D) + cp(0x1F469) + cp(0x200D) + cp(0x1F467) + cp(0x200D) + cp(0x1F466),
               cp(0x1F44D) + cp(0x1F3FD), cp(0x2764) + cp(0xFE0F) + cp(0x200D), cp(0x1F3FB),
               cp(0x1F3F3) + cp(0xFE0F) + cp(0x200D) + cp(0x1F308) + cp(0x200D)},
              {"", cp(0x1F600), letter},
              {"", cp(0x1F600), letter, "!"}};
    case recipe::scripts:  // each unit one script (with the Common and Inherited that go with it)
      return {{"a", "abc", cp(0x3B1) + cp(0x3B2), cp(0x430) + cp(0x431), cp(0x639) + cp(0x640) + cp(0x661),
               run_of(0x660, 10), cp(0x928) + cp(0x92E) + cp(0x966), cp(0x65E5) + cp(0x3072) + cp(0x30AB) + cp(0x30FC),
               cp(0x6F22) + cp(0xD55C), cp(0x3001) + cp(0x65E5), cp(0x640), cp(0x301) + "a", cp(0xB7) + "a"},
              {"", "", "1", letter},
              {"", cp(0x3B1), "a", cp(0x430), cp(0x4E2D), cp(0x6F1), "1", cp(0x10FFFD) /* unassigned */, letter}};
    case recipe::digits:
      return {{"0123456789", run_of(0x660, 10), run_of(0x6F0, 10), run_of(0x966, 10), run_of(0xFF10, 10),
               run_of(0x1D7CE, 10), "7", "1,234,"},
              {"", "", letter, "-"},
              {"", "a", letter, cp(0x661), "5", "!", "."}};
    case recipe::blanks:
      return {{" ", "\t", " \t", cp(0xA0), cp(0x2002), cp(0x3000), cp(0x202F), cp(0x1680), cp(0x205F),
               " " + cp(0xA0) + cp(0x3000) + "\t"},
              {"", "", letter},
              {"", letter, "!", "\n"}};
    case recipe::line_ends:
      return {{"\r\n", "\n", "\r", "\x0b", "\x0c", cp(0x85), cp(0x2028), cp(0x2029), "\r\r\n", "\r\n\n", "\r\n\r",
               "a\r\n", "\r\n" + cp(0x2028) + "\x0b\x0c" + cp(0x85) + "\r"},
              {"", "", letter, "\n"},
              {"", letter, "!", "\r"}};
    case recipe::word_edges:
      return {{"a-", "a" + cp(0x301), cp(0xE9) + cp(0xB7), "_-", cp(0x4E2D) + cp(0x3002), cp(0x661) + ",",
               cp(0x216B) + " ", "a" + cp(0x200D), cp(0xDF) + " ", "ab cd ", "k" + cp(0x212A) + "-", letter + "!"},
              {"", "", letter, "-"},
              {"", letter, "!", "-"}};
    case recipe::folds:
      return {{"k", "K", cp(0x212A), "kK" + cp(0x212A), "s", "S", cp(0x17F), "sS" + cp(0x17F), cp(0xDF),
               cp(0x1E9E), "ss", cp(0x3C3) + cp(0x3C2) + cp(0x3A3), cp(0x3C2), cp(0xB5) + cp(0x3BC) + cp(0x39C),
               cp(0x3B8) + cp(0x3D1) + cp(0x398) + cp(0x3F4), cp(0x3B9) + cp(0x399) + cp(0x345) + cp(0x1FBE),
               cp(0x1C4) + cp(0x1C5) + cp(0x1C6), cp(0xE5) + cp(0xC5) + cp(0x212B), cp(0x3C9) + cp(0x2126),
               cp(0xFB00), "ff", cp(0xFB06), "st", cp(0x130) + cp(0x131)},
              {"", "", letter},
              {"", letter, "!", cp(0x212A), cp(0x17F), cp(0xDF)}};
    case recipe::reread:
    default:
      return {{near.empty() ? letter : near, letter, letter + letter + near, cp(0x4E2D), cp(0x1D400),
               "k" + cp(0x212A)},
              {"", near, letter},
              {"", "!", letter}};
  }
}

// The recipes the constructs in an expression's text call for.
inline std::vector<recipe> recipes_in(const std::string& x) {
  std::vector<recipe> out;
  auto add = [&out](recipe r) {
    if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  };
  auto has = [&x](const char* what) { return x.find(what) != std::string::npos; };
  if (has("\\X")) {
    add(recipe::regional);
    add(recipe::marks);
    add(recipe::hangul);
    add(recipe::emoji);
  }
  if (has("(*sr:") || has("(*script_run:") || has("(*asr:") || has("(*atomic_script_run:")) {
    add(recipe::scripts);
    add(recipe::digits);
  }
  if (has("\\R") || has("\\v") || has("(*ANY") || has("(*CR") || has("(?m")) add(recipe::line_ends);
  if (has("\\b") || has("\\B") || has("\\w") || has("\\W") || has("[:word:]") || has("[:alpha:]")) {
    add(recipe::word_edges);
    if (has("(*UCP)")) add(recipe::marks);
  }
  if (has("(?i") || has("(?-i")) add(recipe::folds);
  if (has("\\d") || has("\\p{N") || has("\\pN") || has("[:digit:]") || has("[:alnum:]")) add(recipe::digits);
  if (has("\\s") || has("\\h") || has("\\p{Z") || has("\\pZ") || has("[:space:]") || has("[:blank:]"))
    add(recipe::blanks);
  bool refers = has("\\g") || has("\\k") || has("(?P=") || has("(?<=") || has("(?<!") || has("(?<*") ||
                has("lookbehind:") || has("(*plb:") || has("(*nlb:") || has("(*naplb:");
  for (size_t at = x.find('\\'); at != std::string::npos && !refers; at = x.find('\\', at + 2))
    refers = at + 1 < x.size() && x[at + 1] >= '1' && x[at + 1] <= '9';
  if (refers) add(recipe::reread);
  return out;
}

// The recipes of the construct an expression was built around.
inline std::vector<recipe> recipes_of_family(const std::string& family) {
  if (family == "cluster") return {recipe::regional, recipe::marks, recipe::hangul, recipe::emoji};
  if (family == "script_run") return {recipe::scripts, recipe::digits, recipe::marks};
  if (family == "newline") return {recipe::line_ends};
  if (family == "boundary") return {recipe::word_edges, recipe::marks};
  if (family == "ucp_word") return {recipe::word_edges, recipe::digits, recipe::blanks};
  if (family == "fold") return {recipe::folds};
  if (family == "lookbehind" || family == "reread" || family == "backref") return {recipe::reread};
  return {};
}

}  // namespace detail

// The recipe of expression g's worst text for subject seed: most often one
// of the construct it was built around (its dearest most of all), else one
// of another construct it holds, else one of any.
inline recipe worst_recipe(const generated& g, uint64_t seed) {
  rng r(seed * 0xD1342543DE82EF95ull + 0x79);
  const std::vector<recipe> own = detail::recipes_of_family(g.family);
  const std::vector<recipe> held = detail::recipes_in(g.text);
  // The first of a construct's recipes is its dearest: drawn half the time.
  if (!own.empty() && (held.empty() || r.chance(70)))
    return r.chance(50) ? own.front() : own[r.below(static_cast<uint32_t>(own.size()))];
  if (!held.empty() && r.chance(85)) return held[r.below(static_cast<uint32_t>(held.size()))];
  return recipes[r.below(sizeof recipes / sizeof *recipes)];
}

// A text of recipe r for expression g, at most bytes bytes of valid UTF-8:
// a run of one of the recipe's units to the end; or ended by what the
// construct fails on; or led by what it starts with; or in blocks of a
// few dozen units each ended so.
inline std::string worst_subject(const generated& g, recipe what, uint64_t seed, size_t bytes = 1024) {
  rng r(seed * 0x9FB21C651E98DF25ull + static_cast<uint64_t>(what) + 7);
  const std::vector<std::string> letters = detail::characters(g.letters);
  const std::string letter = letters.empty() ? std::string("a") : letters[r.below(static_cast<uint32_t>(letters.size()))];
  std::string near;
  for (const std::string& c : detail::characters(g.near))
    if (near.size() + c.size() <= 64) near += c;
  const detail::recipe_parts parts = detail::parts_of(what, letter, near);
  auto from = [&r](const std::vector<std::string>& v) { return v[r.below(static_cast<uint32_t>(v.size()))]; };
  std::string unit = from(parts.units);
  const std::string lead = from(parts.leads), end = from(parts.ends);
  std::string text;
  if (what == recipe::hangul && r.chance(40)) {  // L+ V+ T+: one cluster of the whole text
    size_t third = 1;
    for (uint32_t jamo : {0x1100u, 0x1161u, 0x11A8u}) detail::fill_units(text, utf8(jamo), bytes * third++ / 3);
    return text;
  }
  const size_t shape = r.below(4);
  if (shape == 2 || shape == 3) text = lead.size() < bytes ? lead : "";
  if (shape == 3) {  // blocks: runs of a few dozen units, each ended
    const int n = r.between(4, 48);
    std::string block;
    for (int k = 0; k < n; ++k) block += unit;
    block += end.empty() ? letter : end;
    detail::fill_units(text, block, bytes);
  }
  const size_t stop = shape == 1 && end.size() < bytes ? bytes - end.size() : bytes;
  detail::fill_units(text, unit, stop);
  detail::fill_characters(text, unit, stop);  // to the last byte, by whole characters
  if (shape == 1 && text.size() + end.size() <= bytes) text += end;
  return text;
}

// The name of expression g's text of kind k for subject seed: the kind,
// and the recipe of a worst text ("worst:regional").
inline std::string subject_label(const generated& g, subject_kind k, uint64_t seed) {
  std::string name = subject_name(k);
  if (k == subject_kind::worst) name += std::string(":") + recipe_name(worst_recipe(g, seed));
  return name;
}

// A text of at most bytes bytes of valid UTF-8 for expression g.
inline std::string subject(const generated& g, subject_kind kind, uint64_t seed, size_t bytes = 1024) {
  if (kind == subject_kind::worst) return worst_subject(g, worst_recipe(g, seed), seed, bytes);
  rng r(seed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(kind) + 1);
  auto fill = [bytes](std::string& text, const std::string& unit) { detail::fill_characters(text, unit, bytes); };
  // The character the expression's sample holds most, else its first letter.
  std::string first = g.letters.empty() ? std::string("a") : detail::characters(g.letters).front();
  {
    const std::vector<std::string> chars = detail::characters(g.near);
    size_t best = 0;
    for (const std::string& c : chars) {
      size_t n = 0;
      for (const std::string& d : chars) n += c == d;
      if (n > best) {
        best = n;
        first = c;
      }
    }
  }
  std::string text;
  switch (kind) {
    case subject_kind::worst:  // made above
      break;
    case subject_kind::near: {
      std::string unit = g.near.empty() ? first : g.near;
      // Where that is a run of one character, another of the letters (or a
      // space) now and then: many starts that each go far before failing.
      bool one = true;
      for (size_t at = 0; at + first.size() <= unit.size() && one; at += first.size())
        one = unit.compare(at, first.size(), first) == 0;
      if (one && unit.size() % first.size() == 0) {
        std::string breaker = " ";
        for (size_t at = 0; at < g.letters.size(); ++at)
          if (g.letters.compare(at, first.size(), first) != 0 &&
              (static_cast<unsigned char>(g.letters[at]) & 0xC0) != 0x80) {
            breaker = g.letters.substr(at, detail::char_length(static_cast<unsigned char>(g.letters[at])));
            break;
          }
        std::string longer;
        for (int k = r.between(16, 128); k > 0; --k) longer += first;
        unit = longer + breaker;
      }
      // Whole units only, so that the text ends where a unit does.
      while (text.size() + unit.size() <= bytes) text += unit;
      if (text.empty()) fill(text, unit);
      fill(text, first);
      break;
    }
    case subject_kind::run:
      fill(text, first);
      break;
    case subject_kind::prose: {
      size_t count = 0;
      const char* const* words = prose_words(&count);
      for (;;) {
        std::string w;
        if (r.chance(25)) {
          const std::string& from = r.chance(50) || g.near.empty() ? first : g.near;
          for (int k = r.between(1, 6); k > 0; --k) w += from;
        } else {
          w = words[r.below(static_cast<uint32_t>(count))];
        }
        if (text.size() + w.size() + 1 > bytes) break;
        text += (text.empty() ? "" : " ") + w;
      }
      break;
    }
  }
  // Cut at a character edge.
  while (text.size() > bytes) text.pop_back();
  size_t end = text.size();
  size_t k = end;
  while (k > 0 && (static_cast<unsigned char>(text[k - 1]) & 0xC0) == 0x80) --k;
  if (k > 0) {
    if (end - (k - 1) < detail::char_length(static_cast<unsigned char>(text[k - 1]))) text.resize(k - 1);
  }
  return text;
}

}  // namespace rxgen
