// The locale-guess run (see guess_run.h).
#include "engine/run/guess/guess_run.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/library/regexlib/regx.h"
#include "engine/locale/locl.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/guess/guess_defn.h"
#include "engine/run/lang/lang_run.h"
#include "engine/run/morph/morph.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_kind.h"
#include "engine/run/parse/pars_soln.h"

namespace zx {

namespace {

const double known_weights[] = {4.0, 2.0, 1.0, 0.5, 0.25, -4.0};
const double pattern_weights[] = {8.0, 4.0, 2.0, 1.0, 0.5, 0.25, -1.0};

guess_workspace* workspace_of(zx_session_info_& s) { return static_cast<guess_workspace*>(s.parts[SP_GUESS_WS]); }

int workspace_grow(guess_workspace& ws, size_t count) {
  if (count <= ws.capacity) return 0;
  if (fault_hit()) return E_NO_MEMORY;
  try {
    ws.codes.resize(count);
    ws.defns.resize(count);
    ws.minimums.resize(count);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  ws.capacity = count;
  return 0;
}

// Keeps, in order, the candidates whose locale holds a locale-guess
// definition of that name; *kept is their count, *missing whether any
// candidate was dropped.
int candidates_filter(zx_session_info_& s, guess_workspace& ws, const std::string& name, const int32_t* codes,
                      const uint32_t* minimums, int32_t count, size_t* kept, bool* missing) {
  *kept = 0;
  *missing = false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t index = -1;
    // A locale that is not loaded holds no definition: the candidate drops.
    if (defn_index_get_by_name_in_locale(&s, DK_GUESS, name.c_str(), codes[i], 0, &index) < 0 || index < 0) {
      *missing = true;
      continue;
    }
    defn_record* r = nullptr;
    if (int rc = defn_record_get_by_locale(&s, DK_GUESS, codes[i], index, &r)) return rc;
    ws.codes[*kept] = codes[i];
    ws.defns[*kept] = r;
    ws.minimums[*kept] = minimums ? minimums[i] : 0;
    ++*kept;
  }
  return 0;
}

// L: the score of the definition's language-guess definition, seen from the
// definition's owning locale.
int lang_score(zx_session_info_& s, const defn_record& r, const guess_defn_part& p, const char* text, double* l) {
  *l = 0.0;
  if (p.lang_defn < 0) return 0;
  locale_record* owner = nullptr;
  if (int rc = locale_record_get_by_code(&s, r.locale_code, &owner)) return rc;
  defn_record* lang = nullptr;
  if (int rc = defn_resolve(s, *owner, DK_LANG, p.lang_defn, &lang, nullptr)) return rc;
  int32_t score = 0;
  if (int rc = lang_guess_run(s, *lang, p.lang_defn, text, &score, nullptr)) return rc;
  *l = score;
  return 0;
}

// R: the known-pattern regexlibs.
int known_regexlib_score(zx_session_info_& s, const guess_defn_part& p, const char* text, double* r_out) {
  *r_out = 0.0;
  if (p.known.empty()) return 0;
  double sum = 0.0;
  for (const guess_known_regexlib& k : p.known) {
    regexlib* lib = nullptr;
    if (int rc = regexlib_get_by_index(&s, k.regexlib, &lib)) return rc;
    int matches = 0, covered = 0, length = 0;
    if (int rc = regexlib_match_count(&s, lib, text, &matches, &covered, &length); rc < 0) return rc;
    if (length > 0) sum += static_cast<double>(covered) * guess_known_weight(k.likelihood) / length;
  }
  const double r = 1000.0 * sum / static_cast<double>(p.known.size());
  *r_out = r >= 1000.0 ? 1000.0 : r;
  return 0;
}

bool has_category(const word_cat_list* list, const char* name) {
  for (int32_t k = 0; list && k < list->count; ++k) {
    const category_record* c = list->entries[k].category;
    if (c && std::strcmp(c->name, name) == 0) return true;
  }
  return false;
}

// Every uncovered word with a category (of the root's name when compared).
int32_t element_match(guess_workspace& ws, const word_categories& cats, size_t seen, const char* root) {
  int32_t m = 0;
  for (size_t i = 0; i < seen; ++i) {
    if (ws.covered[i]) continue;
    const word_cat_list* list = cats.lists[i];
    if (!list || list->count == 0) continue;
    if (root && !has_category(list, root)) continue;
    ws.covered[i] = 1;
    ++m;
  }
  return m;
}

bool root_has_rules(zx_session_info_& s, const guess_pattern& pattern) {
  if (!pattern.parser || pattern.grammar < 0 || pattern.root.index < 0) return false;
  grammar_slot* slot = nullptr;
  if (grammar_slot_get(&s, pattern.grammar, &slot) != 0 || !slot || !slot->in_use()) return false;
  grammar* g = slot->lib.get();
  grammar_category* c = g ? grammar_category_get(*g, pattern.root.index) : nullptr;
  return c && grammar_category_has_rules(*c);
}

// Phrase matching: from each uncovered word, the longest span of uncovered
// words that parses into a solution holding the sought category.  A
// "Phrase" pattern makes one parse in total, over the first run of
// uncovered words.
int phrase_match(zx_session_info_& s, guess_workspace& ws, const guess_pattern& pattern, const word_categories& cats,
                 size_t seen, int32_t* m) {
  *m = 0;
  const bool once = pattern.mode == GUESS_MODE_PHRASE;
  size_t i = 0;
  while (i < seen) {
    if (ws.covered[i]) {
      ++i;
      continue;
    }
    size_t e = i;
    while (e + 1 < seen && !ws.covered[e + 1]) ++e;
    bool found = false;
    for (size_t last = e + 1; last-- > i && !found;) {
      int rc = parser_run(s, *pattern.parser, cats, static_cast<int32_t>(i), static_cast<int32_t>(last), ws.solutions);
      solution_span span;
      if (rc >= 0 && solution_list_nonempty(ws.solutions))
        if (const parse_solution* best = solution_list_best(ws.solutions))
          rc = solution_category_span_get(s, *best, pattern.sought.name.c_str(), span);
      solution_list_release(ws.solutions);
      if (rc < 0) return rc;
      if (span.found) {
        const size_t first = std::max(i, static_cast<size_t>(std::max(span.first_word, 0)));
        const size_t end = std::min(last, static_cast<size_t>(std::max(span.last_word, 0)));
        for (size_t k = first; k <= end; ++k)
          if (!ws.covered[k]) {
            ws.covered[k] = 1;
            ++*m;
          }
        found = true;
        i = end + 1;
      }
      if (once) return 0;
    }
    if (!found) ++i;
  }
  return 0;
}

int pattern_match(zx_session_info_& s, guess_workspace& ws, const guess_pattern& pattern, const word_categories& cats,
                  size_t n, int32_t* m) {
  *m = 0;
  const size_t seen = std::min(n, GUESS_COVERED_WORDS);
  if (seen == 0) return 0;
  if (root_has_rules(s, pattern)) return phrase_match(s, ws, pattern, cats, seen, m);
  if (pattern.mode == GUESS_MODE_PHRASE && n > 1) return 0;
  *m = element_match(ws, cats, seen, pattern.parser ? pattern.root.name.c_str() : nullptr);
  return 0;
}

// P and the total of words the patterns matched.
int pattern_score(zx_session_info_& s, guess_workspace& ws, const guess_defn_part& p, const word_categories& cats,
                  double* p_out, int32_t* matched) {
  *p_out = 0.0;
  *matched = 0;
  const size_t n = cats.count > 0 ? static_cast<size_t>(cats.count) : 0;
  std::fill(ws.covered, ws.covered + GUESS_COVERED_WORDS, uint8_t{0});
  double sum = 0.0;
  for (const guess_pattern& pattern : p.patterns) {
    int32_t m = 0;
    if (int rc = pattern_match(s, ws, pattern, cats, n, &m)) return rc;
    if (n > 0) sum += 1000.0 * (static_cast<double>(m) / static_cast<double>(n)) * guess_pattern_weight(pattern.likelihood);
    *matched += m;
    if (m > 0 && pattern.stop) break;
  }
  *p_out = sum > 1000.0 ? 1000.0 : sum;
  return 0;
}

// The score of one candidate, its locale current.
int candidate_score(zx_session_info_& s, guess_workspace& ws, defn_record& r, const char* text, int32_t* score) {
  *score = 0;
  guess_defn_part* p = guess_part(r);
  if (!p) return E_INDEX;
  if (!p->compiled)
    if (int rc = guess_defn_compile(s, r); rc < 0) return rc;
  double l = 0.0, rx = 0.0, pp = 0.0;
  if (int rc = lang_score(s, r, *p, text, &l)) return rc;
  if (int rc = known_regexlib_score(s, *p, text, &rx)) return rc;
  bool discarded = false;
  if (p->word_analysis) {
    word_list words{};
    int rc = chop_text(&s, r.chopper, text, words);
    word_categories* cats = nullptr;
    if (rc >= 0) rc = morph_analyze_word_list(&s, *p->settings, words, 0, &cats, nullptr);
    int32_t matched = 0;
    if (rc >= 0 && cats) rc = pattern_score(s, ws, *p, *cats, &pp, &matched);
    word_list_release(words);
    if (rc < 0) return rc;
    discarded = !p->patterns.empty() && matched == 0;
  }
  if (discarded) return 0;
  *score = static_cast<int32_t>(guess_score_combine(l, rx, pp));
  return 0;
}

int run(zx_session_info_& s, const defn_record& r, const char* text, const int32_t* codes, const uint32_t* minimums,
        int32_t count, int32_t* chosen, int32_t* best) {
  guess_workspace* ws = workspace_of(s);
  if (!ws) return E_NO_MEMORY;
  const guess_defn_part* current = guess_part(r);
  if (!current) return E_INDEX;
  const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
  if (int rc = workspace_grow(*ws, wanted)) return rc;
  // Without a current locale nothing is scored.
  int32_t saved_code = -1;
  if (int rc = locale_current_code_get(&s, &saved_code)) return rc;
  const int32_t saved_slot = s.current_locale;  // restored by slot: that cannot fail
  size_t kept = 0;
  bool missing = false;
  const uint32_t force = current->force_choice;
  if (int rc = candidates_filter(s, *ws, r.name, codes, minimums, count, &kept, &missing)) return rc;

  int32_t choice = -1, top = 0;
  for (size_t i = 0; i < kept; ++i) {
    int rc = locale_current_set(&s, ws->codes[i]);
    int32_t score = 0;
    if (rc >= 0) rc = candidate_score(s, *ws, *ws->defns[i], text, &score);
    if (rc < 0) {
      s.current_locale = saved_slot;
      return rc;
    }
    if (score > top && static_cast<uint32_t>(score) >= ws->minimums[i]) {
      choice = ws->codes[i];
      top = score;
    }
  }
  s.current_locale = saved_slot;
  if (!missing && choice == -1 && force && count > 0) choice = codes[count - 1];
  *chosen = choice;
  *best = top;
  return 0;
}

}  // namespace

double guess_known_weight(uint32_t likelihood) {
  return known_weights[likelihood < 6 ? likelihood : GUESS_KNOWN_MEDIUM];
}

double guess_pattern_weight(uint32_t likelihood) {
  return pattern_weights[likelihood < 7 ? likelihood : GUESS_PATTERN_MEDIUM];
}

double guess_score_combine(double l, double r, double p) {
  const double a = l / 1000.0 + (1.0 - l / 1000.0) * (r / 1000.0);
  const double c = a + (1.0 - a) * (p / 1000.0);
  if (!(c > 0.0)) return 0.0;  // also a NaN
  return 1000.0 * c;
}

int guess_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) guess_workspace;
  if (!ws) return E_NO_MEMORY;
  *slot = ws;
  return 0;
}

void guess_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<guess_workspace*>(slot);
  if (!ws) return;
  solution_list_release(ws->solutions);
  delete ws;
}

int guess_locale_run(zx_session_info_& s, const defn_record& r, const char* text, const int32_t* codes,
                     const uint32_t* minimums, int32_t count, int32_t* chosen, int32_t* best, zx_guess_info* info) {
  if (info) return E_ARG;  // the record is not filled yet
  if (count > 0 && !codes) return E_ARG;
  int rc;
  try {
    rc = run(s, r, text, codes, minimums, count, chosen, best);
  } catch (const std::bad_alloc&) {
    rc = E_NO_MEMORY;
  }
  return rc > 0 ? 0 : rc;
}

}  // namespace zx
