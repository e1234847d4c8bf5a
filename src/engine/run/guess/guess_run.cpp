// The locale-guess run (see guess_run.h).
#include "engine/run/guess/guess_run.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/library/library.h"
#include "engine/library/regexlib/regx.h"
#include "engine/locale/locl.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/guess/guess_defn.h"
#include "engine/run/lang/lang_run.h"
#include "engine/run/morph/morph.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/morph/morph_info.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_kind.h"
#include "engine/run/parse/pars_soln.h"

namespace zx {

namespace {

const double known_weights[] = {4.0, 2.0, 1.0, 0.5, 0.25, -4.0};
const double pattern_weights[] = {8.0, 4.0, 2.0, 1.0, 0.5, 0.25, -1.0};

guess_workspace* workspace_of(zx_session_info_& s) {
  return static_cast<guess_workspace*>(session_part_use(s, SP_GUESS_WS));
}

int workspace_grow(guess_workspace& ws, size_t count) {
  if (count <= ws.capacity) return 0;
  if (fault_hit()) return E_NO_MEMORY;
  try {
    ws.codes.resize(count);
    ws.defns.resize(count);
    ws.owners.resize(count);
    ws.minimums.resize(count);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  ws.capacity = count;
  return 0;
}

// After a call with more candidates than a run usually has, the work area
// gives the memory back.
void workspace_trim(guess_workspace& ws) {
  if (ws.capacity <= GUESS_CANDIDATES_KEPT) return;
  std::vector<int32_t>(GUESS_CANDIDATES_KEPT).swap(ws.codes);
  std::vector<defn_record*>(GUESS_CANDIDATES_KEPT).swap(ws.defns);
  std::vector<locale_record*>(GUESS_CANDIDATES_KEPT).swap(ws.owners);
  std::vector<uint32_t>(GUESS_CANDIDATES_KEPT).swap(ws.minimums);
  ws.capacity = GUESS_CANDIDATES_KEPT;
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
    defn_record* r = nullptr;
    locale_record* owner = nullptr;
    if (!defn_find_stored_name_in_locale(s, DK_GUESS, name, codes[i], 0, &index, &r, &owner)) {
      // A locale that is not loaded holds no definition: the candidate drops.
      if (defn_index_get_by_name_in_locale(&s, DK_GUESS, name.c_str(), codes[i], 0, &index) < 0 || index < 0) {
        *missing = true;
        continue;
      }
      if (int rc = defn_record_get_by_locale(&s, DK_GUESS, codes[i], index, &r)) return rc;
    }
    if (*kept == ws.capacity)
      if (int rc = workspace_grow(ws, std::max<size_t>(2 * ws.capacity, GUESS_CANDIDATES_KEPT))) return rc;
    ws.codes[*kept] = codes[i];
    ws.defns[*kept] = r;
    ws.owners[*kept] = owner;
    ws.minimums[*kept] = minimums ? minimums[i] : 0;
    ++*kept;
  }
  return 0;
}

using candidate_result = zx_guess_info::candidate;

// L: the score of the definition's language-guess definition, seen from the
// definition's owning locale (owner, when known).
int lang_score(zx_session_info_& s, const defn_record& r, locale_record* owner, const guess_defn_part& p,
               const char* text, double* l, zx_guess_info* info, candidate_result* rec) {
  *l = 0.0;
  if (p.lang_defn < 0) return 0;
  if (!owner)
    if (int rc = locale_record_get_by_code(&s, r.locale_code, &owner)) return rc;
  defn_record* lang = nullptr;
  if (int rc = defn_resolve(s, *owner, DK_LANG, p.lang_defn, &lang, nullptr)) return rc;
  if (rec) {
    if (fault_hit()) return E_NO_MEMORY;
    if (!info->spare_lang.empty()) {
      rec->lang = info->spare_lang.back();
      info->spare_lang.pop_back();
    } else {
      rec->lang = new (std::nothrow) zx_lang_info;
    }
    if (!rec->lang) return E_NO_MEMORY;
  }
  int32_t score = 0;
  if (int rc = lang_guess_run(s, *lang, p.lang_defn, text, &score, rec ? rec->lang : nullptr)) return rc;
  *l = score;
  return 0;
}

// R: the known-pattern regexlibs.
int known_regexlib_score(zx_session_info_& s, guess_workspace& ws, const guess_defn_part& p, const char* text,
                         double* r_out, candidate_result* rec) {
  *r_out = 0.0;
  if (p.known.empty()) return 0;
  if (rec) {
    if (fault_hit()) return E_NO_MEMORY;
    rec->known.reserve(p.known.size());
  }
  double sum = 0.0;
  for (const guess_known_regexlib& k : p.known) {
    regexlib* lib = nullptr;
    if (int rc = regexlib_get_by_index(&s, k.regexlib, &lib)) return rc;
    int covered = 0, length = 0;
    if (int rc = regexlib_match_count_text(&s, *lib, text, ws.rx, nullptr, &covered, &length); rc < 0) return rc;
    const double term = length > 0 ? static_cast<double>(covered) * guess_known_weight(k.likelihood) / length : 0.0;
    sum += term;
    if (rec) {
      zx_guess_info::known_result& kr = rec->known.open();
      kr.regexlib.assign(library_name<regexlib_kind>(s, k.regexlib));
      kr.likelihood = k.likelihood;
      kr.covered = static_cast<uint32_t>(covered);
      kr.score = term * 1000.0;
      rec->known.close();
    }
  }
  const double r = 1000.0 * sum / static_cast<double>(p.known.size());
  *r_out = r >= 1000.0 ? 1000.0 : r;
  return 0;
}

// *known: a record already found to bear the name (the words of one
// vocabulary or default share their records).
bool has_category(const word_cat_list* list, const char* name, const category_record** known) {
  for (int32_t k = 0; list && k < list->count; ++k) {
    const category_record* c = list->entries[k].category;
    if (!c) continue;
    if (c == *known) return true;
    if (c->name[0] == name[0] && std::strcmp(c->name, name) == 0) {
      *known = c;
      return true;
    }
  }
  return false;
}

// What one candidate's pattern matching works on, and where it records.
struct matching {
  zx_session_info_& s;
  guess_workspace& ws;
  const word_list& words;  // as analysed: word i has list i
  const word_categories& cats;
  zx_guess_info* info;
  zx_guess_info::pattern_result* result;  // with a record: the pattern's
};

// Every uncovered word with a category (of the root's name when compared).
int element_match(matching& mt, size_t seen, const char* root, int32_t* m) {
  *m = 0;
  const category_record* known = nullptr;
  for (size_t i = 0; i < seen; ++i) {
    if (mt.ws.covered[i]) continue;
    const word_cat_list* list = mt.cats.lists[i];
    if (!list || list->count == 0) continue;
    if (root && !has_category(list, root, &known)) continue;
    mt.ws.covered[i] = 1;
    ++*m;
    if (mt.result) {
      const word_token* w = word_list_word(mt.words, static_cast<int32_t>(i));
      zx_guess_info::phrase& ph = mt.result->phrases.open();
      ph.text.assign(w ? w->text : "");
      ph.solutions.clear();
      mt.result->phrases.close();
      mt.result->type = GUESS_PHRASES_WORDS;
    }
  }
  return 0;
}

bool root_has_rules(zx_session_info_& s, const guess_pattern& pattern) {
  if (!pattern.parser || pattern.grammar < 0 || pattern.root.index < 0) return false;
  grammar_slot* slot = nullptr;
  if (grammar_slot_get(&s, pattern.grammar, &slot) != 0 || !slot || !slot->in_use()) return false;
  grammar* g = slot->lib.get();
  grammar_category* c = g ? grammar_category_get(*g, pattern.root.index) : nullptr;
  return c && grammar_category_has_rules(*c);
}

// With a record: the phrase a parse covered, its text from the best
// solution, with copies of all the parse's solutions, best first.
int phrase_record(matching& mt, const parse_solution& best) {
  zx_guess_info& info = *mt.info;
  char text[GUESS_TEXT_MAX + 4];
  if (int rc = solution_span_string_get(best, mt.words, text, GUESS_TEXT_MAX + 1); rc < 0) return rc;
  const int32_t n = ptr_vector_count(&mt.ws.solutions);
  if (n > 0 && info.solution_arena.blocks.empty())
    if (int rc = arena_init(info.solution_arena, GUESS_INFO_ARENA_KB)) return rc;
  arena_enable(&info.solution_arena, 1);
  // Counted in the record before any copy, so that a failure frees them.
  zx_guess_info::phrase& ph = mt.result->phrases.open();
  ph.text.assign(text);
  ph.solutions.clear();
  mt.result->phrases.close();
  mt.result->type = GUESS_PHRASES_PARSED;
  std::vector<parse_solution*>& copies = ph.solutions;
  copies.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    const auto* sol = static_cast<const parse_solution*>(ptr_vector_get(&mt.ws.solutions, k));
    if (!sol) continue;
    parse_solution* copy = nullptr;
    if (int rc = solution_detach_copy(mt.s, *sol, info.solution_arena, &copy)) return rc;
    copies.push_back(copy);
  }
  std::stable_sort(copies.begin(), copies.end(),
                   [](const parse_solution* a, const parse_solution* b) { return a->score > b->score; });
  return 0;
}

// Phrase matching: from each uncovered word, the longest span of uncovered
// words that parses into a solution holding the sought category.  A
// "Phrase" pattern makes one parse in total, over the first run of
// uncovered words.
int phrase_match(matching& mt, const guess_pattern& pattern, size_t seen, int32_t* m) {
  *m = 0;
  guess_workspace& ws = mt.ws;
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
      int rc = parser_run(mt.s, *pattern.parser, mt.cats, static_cast<int32_t>(i), static_cast<int32_t>(last),
                          ws.solutions);
      solution_span span;
      const parse_solution* best = nullptr;
      if (rc >= 0 && solution_list_nonempty(ws.solutions)) best = solution_list_best(ws.solutions);
      if (rc >= 0 && best) rc = solution_category_span_get(mt.s, *best, pattern.sought.name.c_str(), span);
      if (rc >= 0 && span.found) {
        const size_t first = std::max(i, static_cast<size_t>(std::max(span.first_word, 0)));
        const size_t end = std::min(last, static_cast<size_t>(std::max(span.last_word, 0)));
        for (size_t k = first; k <= end; ++k)
          if (!ws.covered[k]) {
            ws.covered[k] = 1;
            ++*m;
          }
        found = true;
        if (mt.result) rc = phrase_record(mt, *best);
        i = end + 1;
      }
      solution_list_release(ws.solutions);
      if (rc < 0) return rc;
      if (once) return 0;
    }
    if (!found) ++i;
  }
  return 0;
}

int pattern_match(matching& mt, const guess_pattern& pattern, size_t n, int32_t* m) {
  *m = 0;
  const size_t seen = std::min(n, GUESS_COVERED_WORDS);
  if (seen == 0) return 0;
  if (root_has_rules(mt.s, pattern)) return phrase_match(mt, pattern, seen, m);
  if (pattern.mode == GUESS_MODE_PHRASE && n > 1) return 0;
  return element_match(mt, seen, pattern.parser ? pattern.root.name.c_str() : nullptr, m);
}

// P and the total of words the patterns matched.
int pattern_score(matching& mt, const guess_defn_part& p, double* p_out, int32_t* matched,
                  candidate_result* rec) {
  *p_out = 0.0;
  *matched = 0;
  const size_t n = mt.cats.count > 0 ? static_cast<size_t>(mt.cats.count) : 0;
  std::fill(mt.ws.covered, mt.ws.covered + GUESS_COVERED_WORDS, uint8_t{0});
  if (rec) {
    if (fault_hit()) return E_NO_MEMORY;
    rec->patterns.reserve(p.patterns.size());
  }
  double sum = 0.0;
  for (const guess_pattern& pattern : p.patterns) {
    if (rec) {
      zx_guess_info::pattern_result& pr = rec->patterns.open();
      pr.type = GUESS_PHRASES_NONE;
      pr.score = 0.0;
      pr.matched = pr.stop = 0;
      pr.phrases.clear();
      rec->patterns.close();
      mt.result = &pr;
    }
    int32_t m = 0;
    if (int rc = pattern_match(mt, pattern, n, &m)) return rc;
    const double term =
        n > 0 ? 1000.0 * (static_cast<double>(m) / static_cast<double>(n)) * guess_pattern_weight(pattern.likelihood)
              : 0.0;
    sum += term;
    *matched += m;
    const bool stop = m > 0 && pattern.stop;
    if (mt.result) {
      mt.result->score = term;
      mt.result->matched = *matched > 0 ? 1 : 0;
      mt.result->stop = stop ? 1 : 0;
    }
    if (stop) break;
  }
  *p_out = sum > 1000.0 ? 1000.0 : sum;
  return 0;
}

// The run's text as chopped for an earlier candidate: candidates with the
// same chopper and the same case rules chop it alike.  Without a record each
// analyses the kept list itself: analysis removes only words normalized to
// nothing and words past its limit, so a list no analysis shortened, or one
// shortened by settings that normalize alike, is what the candidate's own
// chop would become.  With a record each analyses a copy, so that the record
// shows the words as chopped.
struct chop_kept {
  // Not zeroed: chopping and copying set a list up, and releasing one that
  // neither touched finds its runs empty.
  word_list list;
  word_list copy;  // a candidate's copy (with a record)
  bool present = false;
  int32_t chopper = 0;
  const char* tag = nullptr;  // the case rules' language tag (null: general)
  const morph_analyzer_defn* shortened_by = nullptr;  // null: no analysis removed a word
  bool analysed = false;  // the session's last analysis was of this list, unchanged since
  bool chopped = false;   // list holds a chop (or a failed one's remains)
  chop_kept() = default;
  chop_kept(const chop_kept&) = delete;
  chop_kept& operator=(const chop_kept&) = delete;
  ~chop_kept() {
    if (chopped) word_list_release(list);
  }
};

bool same_tag(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

// The list the candidate analyses (*words) and the analysis flags: the kept
// chop when it fits, else a new chop kept for the candidates after it; with
// copy, a copy of it in kept.copy.
int chop_for(zx_session_info_& s, int32_t chopper, const morph_analyzer_defn& settings, const char* text,
             chop_kept& kept, bool copy, word_list** words, int32_t* flags) {
  *words = nullptr;
  *flags = 0;
  const char* tag = case_locale_lang_tag_get(current_locale_code(&s));
  const bool fits = kept.present && kept.chopper == chopper && same_tag(kept.tag, tag) &&
                    (copy || !kept.shortened_by || morph_normalization_same(*kept.shortened_by, settings));
  if (!fits) {
    if (kept.chopped) word_list_release(kept.list);
    kept.present = false;
    kept.shortened_by = nullptr;
    kept.analysed = false;
    kept.chopped = true;
    if (int rc = chop_text(&s, chopper, text, kept.list); rc < 0) return rc;
    kept.present = true;
    kept.chopper = chopper;
    kept.tag = tag;
  }
  if (copy) {
    *words = &kept.copy;  // released by the candidate
    return word_list_copy(&s, kept.list, kept.copy);
  }
  *words = &kept.list;
  if (kept.analysed) *flags = MORPH_WORDS_KEPT;
  return 0;
}

// The score of one candidate, its locale current.
int candidate_score(zx_session_info_& s, guess_workspace& ws, defn_record& r, locale_record* owner, const char* text,
                    chop_kept& kept, int32_t* score, zx_guess_info* info, candidate_result* rec) {
  *score = 0;
  guess_defn_part* p = guess_part(r);
  if (!p) return E_INDEX;
  {
    // Compiled by the first run after an edit; clones may make it at once.
    static std::mutex compiling;
    std::lock_guard<std::mutex> hold(compiling);
    if (!p->compiled)
      if (int rc = guess_defn_compile(s, r); rc < 0) return rc;
  }
  double l = 0.0, rx = 0.0, pp = 0.0;
  if (int rc = lang_score(s, r, owner, *p, text, &l, info, rec)) return rc;
  if (int rc = known_regexlib_score(s, ws, *p, text, &rx, rec)) return rc;
  bool discarded = false;
  if (p->word_analysis) {
    const bool copy = rec != nullptr;
    word_list* words = nullptr;
    int32_t flags = 0;
    int rc = chop_for(s, r.chopper, *p->settings, text, kept, copy, &words, &flags);
    if (rc >= 0 && rec) rc = rec->chopped.copy_from(*words, info->tokens);
    if (rc >= 0 && rec) {
      if (!info->spare_morph.empty()) {
        rec->morph = info->spare_morph.back();  // emptied by the analysis
        info->spare_morph.pop_back();
      } else {
        rc = morph_analyzer_info_create(&rec->morph);
      }
    }
    word_categories* cats = nullptr;  // in the word-analysis work area
    const int32_t before = rc >= 0 ? word_list_count(*words) : 0;
    kept.analysed = false;
    if (rc >= 0) rc = morph_analyze_word_list(&s, *p->settings, *words, flags, &cats, rec ? rec->morph : nullptr);
    if (rc >= 0 && !copy) {
      if (word_list_count(*words) != before) kept.shortened_by = p->settings.get();
      kept.analysed = true;
    }
    int32_t matched = 0;
    if (rc >= 0 && cats) {
      matching mt{s, ws, *words, *cats, info, nullptr};
      rc = pattern_score(mt, *p, &pp, &matched, rec);
    }
    if (copy) word_list_release(kept.copy);
    if (rc < 0) return rc;
    discarded = !p->patterns.empty() && matched == 0;
  }
  const double combined = discarded ? 0.0 : guess_score_combine(l, rx, pp);
  if (rec) {
    rec->lang_score = l;
    rec->known_score = rx;
    rec->vocab_score = 0.0;
    rec->pattern_score = pp;
    rec->score = combined;
    rec->discarded = discarded ? 1 : 0;
  }
  *score = static_cast<int32_t>(combined);
  return 0;
}

int run(zx_session_info_& s, const defn_record& r, const char* text, const int32_t* codes, const uint32_t* minimums,
        int32_t count, int32_t* chosen, int32_t* best, zx_guess_info* info) {
  guess_workspace* ws = workspace_of(s);
  if (!ws) return E_NO_MEMORY;
  const guess_defn_part* current = guess_part(r);
  if (!current) return E_INDEX;
  // Without a current locale nothing is scored.
  int32_t saved_code = -1;
  if (int rc = locale_current_code_get(&s, &saved_code)) return rc;
  const int32_t saved_slot = s.current_locale;  // restored by slot: that cannot fail
  size_t kept = 0;
  bool missing = false;
  const uint32_t force = current->force_choice;
  if (int rc = candidates_filter(s, *ws, r.name, codes, minimums, count, &kept, &missing)) return rc;
  if (info) {
    if (fault_hit()) return E_NO_MEMORY;
    for (size_t i = 0; i < kept; ++i) {
      info->candidates.open();
      info->candidates.close();
    }
  }

  int32_t choice = -1, top = 0;
  chop_kept chopped;
  for (size_t i = 0; i < kept; ++i) {
    int rc = locale_current_set(&s, ws->codes[i]);
    int32_t score = 0;
    if (rc >= 0)
      rc = candidate_score(s, *ws, *ws->defns[i], ws->owners[i], text, chopped, &score, info,
                           info ? &info->candidates[i] : nullptr);
    if (rc < 0) {
      s.current_locale = saved_slot;
      return rc;
    }
    // The candidate's own code, also for a definition it inherits.
    if (info) info->candidates[i].code = ws->codes[i];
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

}  // namespace zx

// ---- the record ----

zx_guess_info::candidate::~candidate() {
  delete lang;
  zx::morph_analyzer_info_free(morph);
  reset();
}

void zx_guess_info::candidate::reset() {
  code = 0;
  known.clear();
  chopped.clear();
  for (size_t i = 0; i < patterns.size(); ++i) {
    pattern_result& pr = patterns[i];
    for (size_t k = 0; k < pr.phrases.size(); ++k) {
      for (parse_solution* sol : pr.phrases[k].solutions) zx::solution_copy_free(sol);
      pr.phrases[k].solutions.clear();
    }
  }
  patterns.clear();
  lang_score = known_score = vocab_score = pattern_score = score = 0.0;
  discarded = 0;
}

zx_guess_info::~zx_guess_info() {
  clear();
  candidates.trim(0);  // before the pool and arena they drew on
  for (zx_lang_info* lang : spare_lang) delete lang;
  for (zx_morph_analyzer_info* morph : spare_morph) zx::morph_analyzer_info_free(morph);
  zx::arena_free(&solution_arena);
  zx::block_pool_destroy(tokens);
}

void zx_guess_info::clear() {
  // Their records are taken out for the next run's candidates (beyond what
  // a run usually has, or without room to keep them, freed).
  auto spare = [](auto*& record, auto& list, auto free) {
    if (!record) return;
    try {
      if (list.size() < zx::GUESS_CANDIDATES_KEPT) list.push_back(record);
      else free(record);
    } catch (const std::bad_alloc&) {
      free(record);
    }
    record = nullptr;
  };
  for (size_t i = 0; i < candidates.size(); ++i) {
    candidate& c = candidates[i];
    spare(c.lang, spare_lang, [](zx_lang_info* r) { delete r; });
    spare(c.morph, spare_morph, zx::morph_analyzer_info_free);
    c.reset();  // its words go back to the pool, its copies are freed
  }
  candidates.clear();
  candidates.trim(zx::GUESS_CANDIDATES_KEPT);
  zx::arena_reset(&solution_arena);
}

namespace zx {

int guess_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) guess_workspace();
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
  if (count < 0 || (count > 0 && !codes)) return E_ARG;
  if (info) info->clear();
  int rc;
  try {
    rc = run(s, r, text, codes, minimums, count, chosen, best, info);
  } catch (const std::bad_alloc&) {
    rc = E_NO_MEMORY;
  }
  if (guess_workspace* ws = workspace_of(s)) workspace_trim(*ws);
  return rc > 0 ? 0 : rc;
}

}  // namespace zx
