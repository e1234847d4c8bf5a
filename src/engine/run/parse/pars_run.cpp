// The parse run, its token fills and the session's parse work area.
#include "engine/run/parse/pars_run.h"

#include <cstring>
#include <new>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn.h"
#include "engine/run/morph/morph.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_defn.h"
#include "engine/run/parse/pars_info.h"
#include "engine/run/parse/pars_soln.h"
#include "platform/uchar.h"

namespace zx {

namespace {

// Appends text to a token value: one space before it when the value holds
// something, the text cut at a character boundary to what is left below
// 1024 bytes.  Nothing (no space either) when none of the text fits.
void value_append(zx_token_& t, const char* text) {
  const size_t add = std::strlen(text);
  if (add == 0) return;
  size_t len = std::strlen(t.value);
  const size_t gap = len ? 1 : 0;
  // One byte short of the maximum counts as full too: the space would take the last byte and leave
  // no room for text.
  if (len + gap >= TOKEN_VALUE_MAX) return;
  const size_t n = uchar_cut_length(text, add, TOKEN_VALUE_MAX - len - gap);
  // The next character may need more bytes than are left. Leaving before the space is written
  // avoids a trailing blank.
  if (n == 0) return;
  if (gap) t.value[len++] = ' ';
  std::memcpy(t.value + len, text, n);
  t.value[len + n] = 0;
}

void token_set(zx_token_& t, int32_t key) {
  t.key = key;
  t.value[0] = 0;
}

const char* piece_text(const ptr_vector& v, int32_t i) { return static_cast<const word_token*>(v.items[i])->text; }

// Appends the text of words [from, to) (the separators between them) to a
// token value holding len bytes, as value_append appends that text, but
// written straight into the value.  false, value untouched, when it does not
// fit whole: then the caller takes the long way, which cuts.
bool range_append_whole(zx_token_& t, size_t& len, const word_list& l, int32_t from, int32_t to) {
  const size_t gap = len ? 1 : 0;
  if (len + gap >= TOKEN_VALUE_MAX) return false;
  // The pieces go in behind the gap while the old terminator stays in place, so a value that held
  // text still reads as before if a later piece does not fit.
  char* const out = t.value + len + gap;
  const size_t room = TOKEN_VALUE_MAX - len - gap;
  size_t n = 0;
  auto put = [&](const char* piece) {
    const size_t k = std::strlen(piece);
    // n never exceeds room, so the subtraction cannot wrap around.
    if (k > room - n) return false;
    std::memcpy(out + n, piece, k);
    n += k;
    return true;
  };
  const ptr_vector& seps = l.separators;
  // The cursor only moves forward over the whole range, which relies on words and separators both
  // being in ascending offset order.
  int32_t sep = 0;
  bool whole = true;
  for (int32_t k = from; k < to && whole; ++k) {
    const auto& w = *static_cast<const word_token*>(l.words.items[k]);
    // Separators are copied only between two words of the range, so those before the first word
    // and after the last are left out.
    if (k > from) {
      const auto& before = *static_cast<const word_token*>(l.words.items[k - 1]);
      // The gap runs from the end of the previous word to the start of this one. With a word at
      // offset 0 of length 1 and the next at offset 3, the separators at offsets 1 and 2 are
      // copied.
      const int32_t lo = before.offset + before.length;
      while (sep < seps.count && static_cast<const word_token*>(seps.items[sep])->offset < lo) ++sep;
      for (; whole && sep < seps.count && static_cast<const word_token*>(seps.items[sep])->offset < w.offset; ++sep)
        whole = put(piece_text(seps, sep));
    }
    whole = whole && put(w.text);
  }
  if (!whole) {
    t.value[len] = 0;  // a first value may have lost its terminator
    return false;
  }
  if (n == 0) return true;  // nothing to add, no space either
  if (gap) t.value[len] = ' ';
  // Appending 6 bytes to a value of 4 gives 4 + 1 + 6 = 11; the caller keeps this length for the
  // next append.
  len += gap + n;
  t.value[len] = 0;
  return true;
}


bool key_in_range(int32_t key) { return key >= 0 && key < static_cast<int32_t>(ZX_TOKENS_MAX); }

// What a run holds outside the work area's own fields, given back on every
// exit.
struct run_hold {
  // Each flag is raised before the step that fills its list, so a step that fails halfway is
  // cleaned up too. Release runs in the reverse order of acquisition: solutions, categories,
  // words.
  zx_session_info_& s;
  parse_workspace& ws;
  word_categories* cats = nullptr;
  bool words = false;
  bool solutions = false;
  ~run_hold() {
    if (solutions) solution_list_release(ws.solutions);
    if (cats) word_categories_free(&s, cats);
    if (words) word_list_release(ws.words);
  }
};

int preprocess(zx_session_info_& s, const defn_record& d, parse_workspace& ws, zx_parse_info* info) {
  return regexlib_list_apply(&s, d.preproc_regexlibs, ws.text, ws.rx, [&](const char* text, int matched) {
    return info ? parse_info_preproc_add(*info, text, matched) : 0;
  });
}

bool has_category(const word_cat_list* l, const char* abbr, int32_t likelihood, bool any_likelihood) {
  if (!l) return false;
  for (int32_t j = 0; j < l->count; ++j) {
    const cat_like& e = l->entries[j];
    // Entries without a category are skipped, since the comparison below reads the category's
    // name.
    if (!e.category || (!any_likelihood && e.likelihood != likelihood)) continue;
    if (std::strcmp(e.category->name, abbr) == 0) return true;
  }
  return false;
}

bool excluded(const parse_defn_part& p, const word_cat_list* l) {
  for (const token_category_entry& x : p.excluded)
    if (has_category(l, x.abbreviation, 0, true)) return true;
  return false;
}

}  // namespace

// ---- the work area ----

int parse_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) parse_workspace();
  if (!ws) return E_NO_MEMORY;
  tokens_reset(ws->tokens);
  std::memset(ws->assigned, 0, sizeof ws->assigned);
  std::memset(ws->taken, 0, sizeof ws->taken);
  ws->text[0] = 0;
  *slot = ws;
  return 0;
}

void parse_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<parse_workspace*>(slot);
  if (!ws) return;
  solution_list_release(ws->solutions);
  word_list_release(ws->words);
  delete ws;
}

parse_workspace* parse_workspace_of(zx_session_info_& s) {
  return static_cast<parse_workspace*>(session_part_use(s, SP_PARSE_WS));
}

void tokens_reset(zx_token_* tokens) {
  for (size_t k = 0; k < ZX_TOKENS_MAX; ++k) token_set(tokens[k], TOKEN_KEY_EMPTY);
}

// ---- token fills ----

int parse_solution_to_tokens(zx_session_info_& s, const defn_record& d, const parse_solution& sol,
                             const word_list& words, zx_token_* tokens) {
  // Every slot gets its own index as key, including slots for which the definition has no token.
  for (size_t k = 0; k < ZX_TOKENS_MAX; ++k) token_set(tokens[k], static_cast<int32_t>(k));
  // Mirrors the length of each value so that appending need not measure it again. It must match
  // the value whenever range_append_whole is called.
  size_t lengths[ZX_TOKENS_MAX] = {};
  const int32_t count = word_list_count(words);
  for (const defn_token& t : d.tokens) {
    const parse_token_part* tp = parse_token_part_of(t);
    if (!tp || !key_in_range(t.key)) continue;
    zx_token_& out = tokens[t.key];
    size_t& len = lengths[t.key];
    // Texts are joined in the order of the token's categories, not in the order of the input: if
    // the second category covers earlier words, they still come second. Definition tokens with the
    // same key add to the same value.
    for (uint32_t c = 0; c < tp->count; ++c) {
      solution_span span;
      if (int rc = solution_category_span_get(s, sol, tp->categories[c].abbreviation, span); rc < 0) return rc;
      if (!span.found) continue;
      // The span's last word is inclusive and the range's end is not: words 2..4 become [2, 5).
      const int32_t from = span.first_word, to = span.last_word + 1;
      // range_append_whole indexes the word list directly, so the bounds are checked first. A
      // range out of bounds or too long for the value goes through the buffer below.
      if (from >= 0 && to >= from && to <= count && range_append_whole(out, len, words, from, to)) continue;
      char text[TOKEN_VALUE_MAX + 1];
      if (int rc = word_list_text_range_get(text, sizeof text, words, from, to); rc < 0) return rc;
      value_append(out, text);
      // value_append does not report how much it added, so the length is measured again.
      len = std::strlen(out.value);
    }
  }
  return 0;
}

int parse_equal_slices(const defn_record& d, const word_list& words, zx_token_* tokens) {
  const int32_t t_count = defn_token_count_capped(d);
  // Also keeps the division below from dividing by zero.
  if (t_count == 0) return E_PARSER;
  const int32_t n = word_list_count(words);
  // The extra 1 makes the slices cover every word, at the price of short or empty ones at the end.
  // 7 words over 3 tokens give slices of 3, 3 and 1; 6 words give 3, 3 and none.
  const int32_t chunk = n / t_count + 1;
  char text[TOKEN_VALUE_MAX + 1];
  for (int32_t i = 0; i < t_count; ++i) {
    zx_token_& out = tokens[i];
    token_set(out, i);
    const int32_t from = i * chunk;
    if (from >= n) continue;
    const int32_t to = from + chunk < n ? from + chunk : n;
    if (int rc = word_list_text_range_get(text, sizeof text, words, from, to); rc < 0) return rc;
    value_append(out, text);
  }
  return 0;
}

int parse_nosol_assign(zx_session_info_&, defn_record& d, const word_list& words, const word_categories& cats,
                       parse_workspace& ws, zx_token_* tokens) {
  parse_defn_part* p = parse_defn_part_of(d);
  if (!p) return E_ARG;
  const int32_t t_count = defn_token_count_capped(d);
  // The shorter of the two lists bounds the loops, so that w is valid in both. Words past the cap
  // below go to no token.
  int32_t n = word_list_count(words) < cats.count ? word_list_count(words) : cats.count;
  if (n > MORPH_WORDS_MAX) n = MORPH_WORDS_MAX;

  // The work area outlives the run, so marks from an earlier text must be wiped.
  std::memset(ws.assigned, 0, sizeof ws.assigned);
  std::memset(ws.taken, 0, sizeof ws.taken);
  bool set[ZX_TOKENS_MAX] = {};
  size_t first_entry[ZX_TOKENS_MAX] = {};
  size_t entries = 0;
  for (int32_t t = 0; t < t_count; ++t) {
    token_set(tokens[t], TOKEN_KEY_EMPTY);
    // Lays the entries of all tokens end to end in one counter array. Tokens with 2, 0 and 3
    // entries start at 0, 2 and 2, five counters in all, and entry k of token t is counted at
    // first_entry[t] + k.
    first_entry[t] = entries;
    if (const parse_token_part* tp = parse_token_part_of(d.tokens[static_cast<size_t>(t)])) entries += tp->nosol.size();
  }
  ws.nosol_taken.assign(entries, 0);

  // Likelihood is the outermost loop, so a word goes to a token matching at an earlier likelihood
  // even if a token earlier in the definition would match at a later one. Within one likelihood,
  // the definition's token order decides.
  for (int32_t likelihood : NOSOL_LIKELIHOODS) {
    for (int32_t t = 0; t < t_count; ++t) {
      parse_token_part* tp = parse_token_part_of(d.tokens[static_cast<size_t>(t)]);
      if (!tp || tp->nosol.empty()) continue;
      for (int32_t w = 0; w < n; ++w) {
        if (ws.assigned[w]) continue;
        for (size_t k = 0; k < tp->nosol.size(); ++k) {
          const token_category_entry& c = tp->nosol[k];
          int32_t& took = ws.nosol_taken[first_entry[t] + k];
          if (!has_category(cats.lists[w], c.abbreviation, likelihood, false)) continue;
          // The count carries over from one likelihood to the next, and a max_words of 0 or less
          // means no limit. With a limit of 2, a third matching word may still be taken by another
          // entry or another token.
          if (c.max_words > 0 && took >= c.max_words) continue;  // full: the next category
          set[t] = true;
          ws.taken[t][w] = 1;
          ws.assigned[w] = 1;
          ++took;
          break;
        }
      }
    }
  }

  const int32_t unknown = parse_defn_unknown_token(d);
  if (unknown >= 0 && unknown < t_count)
    for (int32_t w = 0; w < n; ++w) {
      // Exclusion applies only here: a word claimed above keeps its token even if it has an
      // excluded category. Assigned is not set, as nothing reads it after this loop.
      if (ws.assigned[w] || excluded(*p, cats.lists[w])) continue;
      set[unknown] = true;
      ws.taken[unknown][w] = 1;
    }

  for (int32_t t = 0; t < t_count; ++t) {
    token_set(tokens[t], t);
    if (!set[t]) continue;
    // Values are built only now so that words come in input order, whichever pass claimed them:
    // word 1 taken in a late pass still precedes word 3 taken in the first. They are joined by
    // single spaces, not by their original separators.
    for (int32_t w = 0; w < n; ++w)
      if (ws.taken[t][w]) value_append(tokens[t], word_list_word(words, w)->text);
  }
  return 0;
}

// ---- the run ----

int parse_run(zx_session_info_& s, defn_record& d, const char* text, zx_token_* tokens, int32_t* count,
              zx_parse_info* info) {
  // Comes before the checks, so a refused run does not leave the previous run's results in the
  // record.
  if (info) parse_info_clear(*info);
  parse_defn_part* p = parse_defn_part_of(d);
  if (!d.valid || !p) return E_PARSE_CATEGORY;  // -408: not valid
  if (p->grammar < 0) return E_PARSE_NO_GRAMMAR;
  if (d.vocabs.empty()) return E_PARSE_NO_VOCABULARY;
  if (!p->parser_bound || !p->parser || !p->settings)
    if (int rc = parse_defn_parser_bind(s, d)) return rc;
  parse_workspace* ws = parse_workspace_of(s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  // Reset early so that a run that fails on the way does not keep the previous run's answer.
  ws->solved = false;

  const char* in = text ? text : "";
  const size_t n = uchar_cut_length(in, std::strlen(in), PARSE_TEXT_MAX);
  std::memcpy(ws->text, in, n);
  ws->text[n] = 0;
  if (int rc = preprocess(s, d, *ws, info)) return rc;

  run_hold hold{s, *ws};
  hold.words = true;
  if (int rc = chop_run(&s, d.chopper, ws->text, ws->words, nullptr); rc < 0) return rc;
  // The words must be copied now, because word analysis works on this same list next.
  if (info)
    if (int rc = parse_info_chopped_set(*info, ws->words)) return rc;
  if (int rc = morph_analyze_word_list(&s, *p->settings, ws->words, 0, &hold.cats, info ? info->morph : nullptr);
      rc < 0)
    return rc;
  hold.solutions = true;
  ws->solutions = ptr_vector{};
  // Batches repeat a few dozen shapes of category lists: the chart may answer
  // from the session's kept answers.
  const int parsed = parser_run(s, *p->parser, *hold.cats, 0, hold.cats->count - 1, ws->solutions, true);
  // Only negative statuses stop here. The positive 201 and 202 go on, so tokens are still filled,
  // and the status is returned at the end.
  if (parsed < 0) return parsed;
  ws->solved = solution_list_nonempty(ws->solutions);

  int filled;
  const parse_solution* best = nullptr;
  // Solutions without a best one fall back to equal slices. Without any solution, the no-solution
  // categories assign the words if the definition has them, and equal slices serve otherwise.
  if (solution_list_nonempty(ws->solutions)) {
    best = solution_list_best(ws->solutions);
    filled = best ? parse_solution_to_tokens(s, d, *best, ws->words, tokens)
                  : parse_equal_slices(d, ws->words, tokens);
  } else {
    filled = parse_defn_nosol_present(d) ? parse_nosol_assign(s, d, ws->words, *hold.cats, *ws, tokens)
                                         : parse_equal_slices(d, ws->words, tokens);
  }
  *count = defn_token_count_capped(d);
  if (filled < 0) return filled;
  // The record keeps copies; the run's own go back below like a plain run's.
  if (info)
    if (int rc = parse_info_results_set(s, *info, d, ws->words, *hold.cats, ws->solutions, best, parsed)) return rc;
  // The parser's own positive status takes precedence over the no-solution warning.
  if (parsed > 0) return parsed;
  return solution_list_nonempty(ws->solutions) ? filled : W_PARSE_NO_SOLUTION;
}

}  // namespace zx
