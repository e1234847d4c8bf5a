// The extraction run and its work area.
#include "engine/run/extract/extr_run.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_hooks.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_shape.h"
#include "engine/library/scheme/sch.h"
#include "engine/run/extract/extr_info.h"
#include "engine/run/morph/morph.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_soln.h"

namespace zx {

// ---- the work area ----

int extract_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) extract_workspace();
  if (!ws) return E_NO_MEMORY;
  *slot = ws;
  return 0;
}

void extract_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<extract_workspace*>(slot);
  if (!ws) return;
  solution_list_release(ws->solutions);
  word_list_release(ws->cluster);
  word_list_release(ws->words);
  delete ws;
}

extract_workspace* extract_workspace_of(zx_session_info_& s) {
  return static_cast<extract_workspace*>(session_part_use(s, SP_EXTRACT_WS));
}

// ---- the combination search ----

int64_t extract_best_combination(const std::vector<extract_match>& matches, int32_t m, std::vector<int32_t>& chosen,
                                 std::vector<int64_t>& dp, std::vector<int32_t>& next) {
  chosen.clear();
  if (matches.empty() || m <= 0) return -1;
  // min_last[a]: the smallest end of a match starting at a or later (m: none).
  // A gap [a, b] holds a whole match exactly when min_last[a] <= b.
  int32_t min_last[EXTRACT_CLUSTER_MAX + 1];
  std::fill(min_last, min_last + m + 1, m);
  for (const extract_match& x : matches) min_last[x.first] = std::min(min_last[x.first], x.last);
  for (int32_t a = m - 1; a >= 0; --a) min_last[a] = std::min(min_last[a], min_last[a + 1]);
  // dp[e + 1]: the best total of what follows when words up to e are settled;
  // next[e + 1]: the match chosen next there (-1: nothing more fits);
  // sets[e + 1]: the patterns of that best, ascending, for the tie-break.
  dp.assign(static_cast<size_t>(m) + 1, 0);
  next.assign(static_cast<size_t>(m) + 1, -1);
  int32_t sets[EXTRACT_CLUSTER_MAX + 1][EXTRACT_CLUSTER_MAX];
  int32_t sizes[EXTRACT_CLUSTER_MAX + 1] = {0};
  int32_t cand[EXTRACT_CLUSTER_MAX];
  for (int32_t e = m - 1; e >= -1; --e) {
    bool any = false;
    int64_t best = 0;
    int32_t pick = -1;
    const size_t here = static_cast<size_t>(e) + 1;
    for (size_t j = 0; j < matches.size(); ++j) {
      const extract_match& x = matches[j];
      if (x.first <= e) continue;
      // The gap before it must hold no whole match, or the set is not maximal.
      if (x.first - 1 >= e + 1 && min_last[e + 1] <= x.first - 1) continue;
      const size_t after = static_cast<size_t>(x.last) + 1;
      const int64_t total = x.score + dp[after];
      if (any && total < best) continue;
      // The candidate's patterns: x's merged into the rest's, ascending.
      int32_t n = 0;
      bool placed = false;
      for (int32_t k = 0; k < sizes[after]; ++k) {
        if (!placed && x.pattern < sets[after][k]) {
          cand[n++] = x.pattern;
          placed = true;
        }
        cand[n++] = sets[after][k];
      }
      if (!placed) cand[n++] = x.pattern;
      if (any && total == best &&
          !std::lexicographical_compare(cand, cand + n, sets[here], sets[here] + sizes[here]))
        continue;
      any = true;
      best = total;
      pick = static_cast<int32_t>(j);
      std::copy(cand, cand + n, sets[here]);
      sizes[here] = n;
    }
    dp[here] = best;
    next[here] = pick;
  }
  for (int32_t at = next[0]; at >= 0; at = next[static_cast<size_t>(matches[static_cast<size_t>(at)].last) + 1])
    chosen.push_back(at);
  return dp[0];
}

namespace {

// Appends text to a token's value, with the separator when the value is not
// empty; the value stops at 1024 bytes, cut on a character boundary.
void value_append(char* value, const std::string& separator, const char* text) {
  size_t n = std::strlen(value);
  auto put = [&](const char* src) {
    size_t len = std::strlen(src);
    if (n + len > EXTRACT_TEXT_MAX) {
      len = EXTRACT_TEXT_MAX - n;
      while (len > 0 && (static_cast<unsigned char>(src[len]) & 0xC0) == 0x80) --len;
    }
    std::memcpy(value + n, src, len);
    n += len;
    value[n] = 0;
  };
  if (n > 0) put(separator.c_str());
  put(text);
}

struct run {
  zx_session_info_& s;
  defn_record& d;
  extraction_defn_part& p;
  extract_workspace& ws;
  zx_extract_info* info = nullptr;   // recorded when given
  extract_cluster* cluster = nullptr;  // the info's current cluster
  word_categories* cats = nullptr;
  word_categories* base = nullptr;  // the last analysis made (cats or before)
  int32_t chopped = 0;  // chopped words taking part

  // Lets the current lists go when they are not the last analysis: the
  // work area's lists of a reuse hold the analysis's lists, which stay.
  void cats_let_go() {
    if (cats == &ws.reused)
      ws.reused.count = 0;
    else if (cats)
      word_categories_free(&s, cats);
  }

  // Frees the current lists and the last analysis made.
  void cats_free() {
    if (cats && cats != base) cats_let_go();
    if (base) word_categories_free(&s, base);
    cats = base = nullptr;
  }

  ~run() {
    ws.shared.forget();  // the copies kept hold their parsers
    cats_free();
    solution_list_release(ws.solutions);
    word_list_release(ws.cluster);
    word_list_release(ws.words);
  }

  bool token_ok(int32_t t) const { return t >= 0 && t < ws.token_count; }

  // Chopped words from..to (inclusive) go to token t.
  int give(int32_t t, int32_t from, int32_t to) {
    if (!token_ok(t)) return 0;
    char text[EXTRACT_TEXT_ROOM];
    if (int rc = word_list_text_range_get(text, sizeof text, ws.words, from, to + 1); rc < 0) return rc;
    value_append(ws.tokens[t].value, p.separator, text);
    return 0;
  }

  int preprocess() {
    return regexlib_list_apply(&s, d.preproc_regexlibs, ws.text, ws.rx, [&](const char* text, int matched) {
      return info ? extract_info_preproc_add(*info, text, matched) : 0;
    });
  }

  int known_words() {
    if (info) info->hits.resize(static_cast<size_t>(chopped));
    int32_t run_token = -1, run_first = 0;
    // The first schemes as found for the first word (null: not yet).
    constexpr size_t KEPT = 8;
    scheme* found_schemes[KEPT] = {};
    for (int32_t w = 0; w < chopped; ++w) {
      int32_t token = -1;
      bool listed = false;
      for (size_t k = 0; k < p.schemes.size(); ++k) {
        const extraction_scheme_entry& e = p.schemes[k];
        if (e.scheme < 0) continue;
        scheme* sch = k < KEPT ? found_schemes[k] : nullptr;
        if (!sch) {
          if (int rc = scheme_get_by_index(&s, e.scheme, &sch)) return rc;
          if (k < KEPT) found_schemes[k] = sch;
        }
        const int found = scheme_entry_find(&s, *sch, word_list_word(ws.words, w)->text, nullptr);
        if (found < 0) return found;
        if (found) {
          listed = true;
          token = token_ok(e.token) ? e.token : -1;
          if (info) {
            extract_known_hit& h = info->hits[static_cast<size_t>(w)];
            h.matched = 1;
            h.scheme = library_name(s, lib_kind::scheme, e.scheme);
            h.scheme_position = static_cast<uint32_t>(k);
            h.token = e.token;
          }
          break;
        }
      }
      // A scheme without a usable token still takes the word out of the clusters.
      ws.assigned[w] = listed ? 1 : 0;
      if (token != run_token) {
        if (run_token >= 0)
          if (int rc = give(run_token, run_first, w - 1)) return rc;
        run_token = token;
        run_first = w;
      }
    }
    if (run_token >= 0)
      if (int rc = give(run_token, run_first, chopped - 1)) return rc;
    return 0;
  }

  // Puts the pattern mask of pattern k into the match table.
  void keep(int32_t k, int32_t first, int32_t last) {
    const extraction_pattern& P = p.patterns[static_cast<size_t>(k)];
    for (extract_match& x : ws.matches) {
      if (std::memcmp(x.mask, ws.pattern_mask, static_cast<size_t>(ws.mask_length)) != 0) continue;
      if (P.weight > p.patterns[static_cast<size_t>(x.pattern)].weight) x.pattern = k;
      return;
    }
    extract_match x;
    std::memcpy(x.mask, ws.pattern_mask, static_cast<size_t>(ws.mask_length));
    x.pattern = k;
    x.first = first;
    x.last = last;
    ws.matches.push_back(x);
  }

  // Pattern k's parse match in the record: the found category's words, copies
  // of the span's solutions, the first solution's words.
  int record_parse(int32_t k, const solution_span& span) {
    extract_pattern_result& r = cluster->results[static_cast<size_t>(k)];
    r.type = EXTRACT_FOUND_PARSE;
    r.range_start = span.first_word;
    r.range_stop = span.last_word;
    if (int rc = extract_info_solutions_set(s, *info, r, ws.solutions, solution_list_best(ws.solutions))) return rc;
    const auto* first = static_cast<const parse_solution*>(ptr_vector_get(&ws.solutions, 0));
    char text[EXTRACT_TEXT_ROOM] = {0};
    if (first)
      if (int rc = solution_span_string_get(*first, ws.cluster, text, EXTRACT_TEXT_MAX + 1); rc < 0) return rc;
    r.matched = text;
    return 0;
  }

  // The spans pattern k's group moved on from, with the parser its
  // composite picks for this analysis (another parser starts afresh).
  extract_workspace::span_memo& memo_of(int32_t k) {
    extract_workspace::span_memo& memo = ws.memos[ws.twins.first_of(static_cast<size_t>(k))];
    parser_object* picked = nullptr;
    parser_object& composite = *p.patterns[static_cast<size_t>(k)].parser;
    if (!composite.loaded || composite.type != PARSER_COMPOSITE ||
        parser_composite_choose(s, composite, word_categories_word_count(*cats), &picked))
      picked = &composite;
    if (memo.epoch != ws.memo_epoch || memo.parser != picked) {
      memo.epoch = ws.memo_epoch;
      memo.parser = picked;
      std::fill(std::begin(memo.tried), std::end(memo.tried), 0u);
    }
    return memo;
  }

  static uint64_t entry_key(const cat_like& e) {
    const int32_t id = e.category ? e.category->id : -1;
    return uint64_t{static_cast<uint32_t>(id)} << 32 | static_cast<uint32_t>(e.likelihood);
  }

  // Chopped word w as this analysis gives it (its lists, or normalized away
  // for none): one it had otherwise before in the run ends the spans kept.
  void seen(int32_t w, const word_cat_list* l) {
    std::vector<uint64_t>& kept = ws.seen_lists[w];
    uint8_t& state = ws.seen_state[w];
    const uint8_t now = l ? 1 : 2;
    bool same = state == now && (!l || kept.size() == static_cast<size_t>(l->count));
    for (int32_t j = 0; same && l && j < l->count; ++j) same = kept[static_cast<size_t>(j)] == entry_key(l->entries[j]);
    if (same) return;
    if (state) ++ws.memo_epoch;
    state = now;
    kept.clear();
    for (int32_t j = 0; l && j < l->count; ++j) kept.push_back(entry_key(l->entries[j]));
  }

  // Tries pattern k on the cluster's m analysed words.
  int trial(int32_t k, int32_t m, bool* matched, int32_t* first, int32_t* last) {
    *matched = false;
    std::memset(ws.pattern_mask, 0, sizeof ws.pattern_mask);
    const extraction_pattern& P = p.patterns[static_cast<size_t>(k)];
    if (!P.parser) return 0;  // no grammar: matches nothing
    if (!P.parser->root_category) return E_EXTRACTION_NO_ROOT;
    if (m == 0) return 0;
    const bool phrase = P.mode == EXTRACTION_PHRASE;
    if (grammar_category_has_rules(*P.parser->root_category)) {
      if (!parse_steps_left(s)) return 0;  // the call's parse steps are spent: not found
      const grammar_shape* shape =
          ws.skip_spans ? ws.shapes.get(s, *P.parser, word_categories_word_count(*cats)) : nullptr;
      if (!parse_steps_left(s)) return 0;
      // (Off with the spans skipped: tests compare the two.)
      extract_workspace::span_memo* memo = ws.skip_spans ? &memo_of(k) : nullptr;
      uint32_t scratch = 0;
      uint8_t bits[EXTRACT_CLUSTER_MAX];
      if (shape) shape_bits(*shape, *cats, m, bits);
      for (int32_t i = 0; i < m; ++i) {
        int32_t top = m - 1;  // the last end to try
        if (shape) {
          if (!(bits[i] & SHAPE_FIRST)) continue;
          const int64_t most = int64_t{i} + shape->max_words - 1;
          top = i;
          while (top + 1 < m && top + 1 <= most && (bits[top + 1] & SHAPE_ANY)) ++top;
        }
        scratch = 0;
        uint32_t& tried = memo ? memo->tried[ws.origin[i]] : scratch;
        for (int32_t j = top; j >= i; --j) {
          if (shape && (!(bits[j] & SHAPE_LAST) || j - i + 1 < shape->min_words)) continue;
          const uint32_t span = uint32_t{1} << (ws.origin[j] - ws.origin[i]);
          if (tried & span) continue;
          solution_list_release(ws.solutions);
          parse_answer parsed;
          if (int rc = ws.shared.run(s, *P.parser, *cats, i, j, ws.solutions, parsed)) return rc;
          if (parsed.status == W_PARSE_STEPS_SPENT) return 0;
          if (!parsed.had) {
            tried |= span;
            continue;
          }
          const parse_solution* best = parsed.best;
          for (size_t q = 0; q < P.sought.size() && best; ++q) {
            solution_span span;
            if (int rc = solution_category_span_get(s, *best, P.sought[q].abbreviation.c_str(), span); rc < 0)
              return rc;
            if (!span.found) continue;
            if (!*matched) {
              *matched = true;
              for (int32_t w = i; w <= j; ++w) ws.pattern_mask[w] = MASK_COVERED;
              *first = i;
              *last = j;
              if (cluster) {
                // The record shows every solution: a kept answer's range is parsed again.
                if (parsed.kept) {
                  solution_list_release(ws.solutions);
                  if (int rc = parser_run(s, *P.parser, *cats, i, j, ws.solutions); rc < 0) return rc;
                }
                if (int rc = record_parse(k, span)) return rc;
              }
            }
            // A later sought category covering the same word takes it.
            for (int32_t w = std::max(span.first_word, i); w <= std::min(span.last_word, j); ++w)
              ws.pattern_mask[w] = static_cast<uint8_t>(MASK_COVERED | MASK_SOUGHT | q);
          }
          solution_list_release(ws.solutions);
          if (*matched || phrase) return 0;
          tried |= span;
        }
      }
      return 0;
    }
    if (phrase && m > 1) return 0;
    if (P.sought.empty()) return E_EXTRACTION_NO_SOUGHT;
    const std::string& want = P.sought.front().abbreviation;
    for (int32_t w = 0; w < m; ++w) {
      const word_cat_list* l = cats->lists[w];
      for (int32_t j = 0; l && j < l->count; ++j) {
        const category_record* c = l->entries[j].category;
        if (c && c->name[0] == want[0] && c->name == want) {
          ws.pattern_mask[w] = MASK_COVERED | MASK_SOUGHT;
          *matched = true;
          *first = *last = w;
          if (cluster) {
            extract_pattern_result& r = cluster->results[static_cast<size_t>(k)];
            r.type = EXTRACT_FOUND_WORD;
            r.range_start = r.range_stop = ws.origin[w];
            r.matched = word_list_word(ws.cluster, w)->text;
          }
          return 0;
        }
      }
    }
    return 0;
  }

  // Chooses the best matches and hands their words to the tokens.
  int use(int32_t m) {
    const int32_t patterns = static_cast<int32_t>(p.patterns.size());
    const int64_t count = static_cast<int64_t>(ws.matches.size());
    for (extract_match& x : ws.matches) {
      const extraction_pattern& P = p.patterns[static_cast<size_t>(x.pattern)];
      int64_t sought = 0;
      for (int32_t w = 0; w < m; ++w)
        if (x.mask[w] & MASK_SOUGHT) ++sought;
      x.score = (int64_t{P.weight} * 100 + sought) * 100 + (count - int64_t{P.pattern_index});
    }
    ws.best_total = extract_best_combination(ws.matches, m, ws.chosen, ws.dp, ws.next);
    (void)patterns;
    for (int32_t w = 0; w < m; ++w) ws.results[w] = {};
    for (int32_t c : ws.chosen) {
      const extract_match& x = ws.matches[static_cast<size_t>(c)];
      const extraction_pattern& P = p.patterns[static_cast<size_t>(x.pattern)];
      if (cluster) cluster->results[static_cast<size_t>(x.pattern)].winner = 1;
      for (int32_t w = 0; w < m; ++w) {
        if (!(x.mask[w] & MASK_COVERED)) continue;
        ws.results[w].flags |= MASK_COVERED;
        ws.results[w].pattern = x.pattern;
        if (x.mask[w] & MASK_SOUGHT) {
          const size_t q = x.mask[w] & MASK_INDEX;
          if (q < P.sought.size()) ws.results[w].token = P.sought[q].token;
        }
      }
    }
    int32_t run_token = -1, run_first = 0;
    for (int32_t w = 0; w <= m; ++w) {
      const int32_t token = w < m ? ws.results[w].token : -1;
      if (w < m && token == run_token) continue;
      if (run_token >= 0)
        if (int rc = give(run_token, ws.origin[run_first], ws.origin[w - 1])) return rc;
      run_token = token;
      run_first = w;
    }
    return 0;
  }

  // The lists of chopped words p0..q copied from the last analysis made
  // into new ones in the analysis' arena; false (nothing changed) when a
  // word of them is not in it.
  bool analysis_reused(int32_t p0, int32_t q, int32_t* m, int* rc) {
    *rc = 0;
    auto* mw = static_cast<morph_workspace*>(s.parts[SP_MORPH_WS]);
    if (info || !base || !mw || q - p0 + 1 > EXTRACT_CLUSTER_MAX) return false;
    for (int32_t w = p0; w <= q; ++w)
      if (ws.analysed_at[w] < 0) return false;
    if (cats != base) cats_let_go();
    cats = nullptr;
    cluster = nullptr;  // no record: the cluster's word list was never made
    // The work area's lists refer to the last analysis's own lists of the
    // same words: the parsers only read them, and they are let go without
    // being emptied (cats_let_go).
    word_categories& fresh = ws.reused;
    fresh.where = &mw->work;
    fresh.count = 0;
    for (int32_t w = p0; w <= q; ++w) {
      fresh.lists[fresh.count] = base->lists[ws.analysed_at[w]];
      fresh.texts[fresh.count++] = nullptr;
    }
    cats = &fresh;
    *m = q - p0 + 1;
    for (int32_t i = 0; i < *m; ++i) ws.origin[i] = p0 + i;
    return true;
  }

  // Analyses chopped words p0..q into the cluster list; m the analysed words.
  int analyse(int32_t p0, int32_t q, int32_t* m) {
    int reuse_rc = 0;
    if (analysis_reused(p0, q, m, &reuse_rc)) return reuse_rc;
    cats_free();
    if (info) word_list_release(ws.cluster);  // without a record it stays empty
    cluster = nullptr;
    if (info) {
      char text[EXTRACT_TEXT_ROOM];
      if (int rc = word_list_text_range_get(text, sizeof text, ws.words, p0, q + 1)) return rc;
      if (int rc = extract_info_cluster_add(*info, p0, q, text, p.patterns.size(), &cluster)) return rc;
    }
    const int32_t n = q - p0 + 1;
    if (cluster) {
      if (int rc = word_list_slice(&s, ws.words, p0, q, ws.cluster)) return rc;
      if (int rc = morph_analyze_word_list(&s, *p.settings, ws.cluster, 0, &cats, cluster->morph); rc < 0) return rc;
      if (int rc = cluster->words.copy_from(ws.cluster, info->tokens)) return rc;
    } else if (int rc = morph_analyze_word_range(&s, *p.settings, ws.words, p0, q, &cats); rc < 0) {
      // Without a record the cluster's words are analysed where they are
      // chopped: only the record shows them as a list of their own.
      return rc;
    }
    base = cats;
    *m = std::min(cats->count, EXTRACT_CLUSTER_MAX);
    // The analysis keeps each word's normalized text by its chopped position;
    // words normalized to nothing left the list, so the kept ones map back
    // in order.
    const auto* mw = static_cast<const morph_workspace*>(s.parts[SP_MORPH_WS]);
    int32_t i = 0;
    for (int32_t k = 0; k < n && i < *m; ++k)
      if (!mw || mw->slots[k][0]) ws.origin[i++] = p0 + k;
    for (; i < *m; ++i) ws.origin[i] = p0 + i;
    std::fill(ws.analysed_at, ws.analysed_at + EXTRACT_WORDS_MAX, -1);
    for (i = 0; i < *m; ++i) ws.analysed_at[ws.origin[i]] = i;
    for (int32_t w = p0; w <= q && w < EXTRACT_WORDS_MAX; ++w)
      seen(w, ws.analysed_at[w] >= 0 ? cats->lists[ws.analysed_at[w]] : nullptr);
    return 0;
  }

  // Each pattern's twin: patterns in order of what their trial depends on,
  // the first of each run of equals standing for the others.
  void twins_find() {
    const size_t count = p.patterns.size();
    auto before = [&](uint32_t a, uint32_t b) {
      const extraction_pattern& A = p.patterns[a];
      const extraction_pattern& B = p.patterns[b];
      if (A.parser != B.parser) return std::less<const void*>()(A.parser, B.parser);
      if (A.mode != B.mode) return A.mode < B.mode;
      auto name_before = [](const extraction_sought_cat& x, const extraction_sought_cat& y) {
        return x.abbreviation < y.abbreviation;
      };
      return std::lexicographical_compare(A.sought.begin(), A.sought.end(), B.sought.begin(), B.sought.end(),
                                          name_before);
    };
    ws.twins.group(count, before);
  }

  int clusters() {
    int32_t at = 0;
    while (at < chopped) {
      if (ws.assigned[at]) {
        ++at;
        continue;
      }
      int32_t q = at;
      while (q + 1 < chopped && !ws.assigned[q + 1] && q + 1 - at < EXTRACT_CLUSTER_MAX) ++q;
      int32_t m = 0;
      if (int rc = analyse(at, q, &m)) return rc;
      ws.matches.clear();
      ws.chosen.clear();
      ws.best_total = -1;
      ws.mask_length = m;
      // A new analysis: nothing kept of the last one.
      ws.shared.forget();
      ws.twins.renew();
      for (size_t k = 0; k < p.patterns.size(); ++k) {
        const extraction_pattern& P = p.patterns[k];
        if (ws.hit_counts[k] >= static_cast<uint32_t>(P.max_matches)) continue;
        // A trial that found nothing finds nothing again.
        uint8_t& fruitless = ws.twins.fruitless(k);
        if (fruitless) continue;
        bool matched = false;
        int32_t first = 0, last = 0;
        if (int rc = trial(static_cast<int32_t>(k), m, &matched, &first, &last)) return rc;
        if (matched)
          keep(static_cast<int32_t>(k), first, last);
        else if (parse_steps_left(s))
          fruitless = 1;
      }
      if (int rc = use(m)) return rc;
      int32_t covered = 0;
      for (int32_t i = 0; i < m; ++i) {
        if (!(ws.results[i].flags & MASK_COVERED)) continue;
        ++covered;
        ws.assigned[ws.origin[i]] = 1;
        if (i == 0 || !(ws.results[i - 1].flags & MASK_COVERED) || ws.results[i - 1].pattern != ws.results[i].pattern)
          ++ws.hit_counts[static_cast<size_t>(ws.results[i].pattern)];
      }
      // Words the analysis dropped never come back.
      if (covered > 0 && covered < m) {
        uint64_t kept[EXTRACT_WORDS_MAX / 64] = {};
        for (int32_t i = 0; i < m; ++i) {
          const auto o = static_cast<uint32_t>(ws.origin[i]);
          if (o < static_cast<uint32_t>(EXTRACT_WORDS_MAX)) kept[o >> 6] |= uint64_t{1} << (o & 63);
        }
        for (int32_t w = at; w <= q; ++w)
          if (!((kept[w >> 6] >> (w & 63)) & 1u)) ws.assigned[w] = 1;
      } else {
        at = q + 1;
      }
    }
    return 0;
  }
};

void tokens_reset_to(extract_workspace& ws, int32_t count) {
  ws.token_count = count;
  for (int32_t t = 0; t < static_cast<int32_t>(EXTRACTION_TOKENS_MAX); ++t) {
    ws.tokens[t].key = t;
    ws.tokens[t].value[0] = 0;
  }
}

int run_all(zx_session_info_& s, defn_record& d, extraction_defn_part& p, extract_workspace& ws, const char* text,
            zx_extract_info* info) {
  const size_t n = std::min(std::strlen(text), EXTRACT_TEXT_MAX);
  std::memcpy(ws.text, text, n);
  ws.text[n] = 0;
  run r{s, d, p, ws};
  r.info = info;
  if (int rc = r.preprocess()) return rc;
  if (int rc = chop_run(&s, d.chopper, ws.text, ws.words, nullptr); rc < 0) return rc;
  if (info)
    if (int rc = extract_info_chopped_set(*info, ws.words)) return rc;
  r.chopped = std::min(word_list_count(ws.words), EXTRACT_WORDS_MAX);
  std::fill(ws.assigned, ws.assigned + EXTRACT_WORDS_MAX, 0u);
  std::fill(ws.analysed_at, ws.analysed_at + EXTRACT_WORDS_MAX, -1);
  if (int rc = r.known_words()) return rc;
  if (p.use_parser && p.settings) {
    ws.shared.begin();
    for (const extraction_pattern& P : p.patterns)
      if (P.parser) ws.shared.note(P.parser);
    r.twins_find();
    if (ws.memos.size() < p.patterns.size()) ws.memos.resize(p.patterns.size());
    // Nothing is kept of an earlier run.
    ++ws.memo_epoch;
    std::fill(ws.seen_state, ws.seen_state + EXTRACT_WORDS_MAX, uint8_t{0});
    if (int rc = r.clusters()) return rc;
  }
  return 0;
}

}  // namespace

int extract_run(zx_session_info_& s, defn_record& d, const char* text, zx_token_* tokens, int32_t* count,
                zx_extract_info* info) {
  *count = 0;
  if (info) extract_info_clear(*info);
  extraction_defn_part* p = extraction_defn_part_of(d);
  if (!d.valid || !p || d.tokens.size() > EXTRACTION_TOKENS_MAX) return E_EXTRACTION_DEFN_INVALID;
  extract_workspace* ws = extract_workspace_of(s);
  if (!ws) return E_NOT_SET;
  {
    // Prepared by the first run after an edit; clones may make it at once.
    static std::mutex preparing;
    std::lock_guard<std::mutex> hold(preparing);
    if (!p->prepared)
      if (int rc = extraction_defn_prepare(s, d)) return rc;
  }
  if (!extraction_datatype(s, d)) return E_EXTRACTION_DEFN_INVALID;
  try {
    tokens_reset_to(*ws, static_cast<int32_t>(d.tokens.size()));
    ws->hit_counts.assign(p->patterns.size(), 0);
    ws->matches.clear();
    ws->chosen.clear();
    if (int rc = run_all(s, d, *p, *ws, text ? text : "", info)) {
      tokens_reset_to(*ws, 0);
      return rc;
    }
  } catch (const std::bad_alloc&) {
    tokens_reset_to(*ws, 0);
    return E_NO_MEMORY;
  }
  // A value is text: its bytes up to the terminator go out.
  for (int32_t t = 0; t < ws->token_count; ++t) {
    tokens[t].key = ws->tokens[t].key;
    std::memcpy(tokens[t].value, ws->tokens[t].value, std::strlen(ws->tokens[t].value) + 1);
  }
  *count = ws->token_count;
  return 0;
}

}  // namespace zx
