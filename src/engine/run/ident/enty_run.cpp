// The identification run, its work area and its result record.
#include "engine/run/ident/enty_run.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/scheme/sch.h"
#include "engine/run/ident/enty_defn.h"
#include "engine/run/morph/morph.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/morph/morph_info.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_soln.h"
#include "platform/uchar.h"

namespace zx {

// ---- record parts ----

ident_solution_set::~ident_solution_set() {
  for (parse_solution* c : copies) solution_copy_free(c);
}

ident_hit_node::~ident_hit_node() {
  // A value can gather thousands of hits: unlink the chain here, not by
  // nested destructors.
  std::shared_ptr<const ident_hit_node> next = std::move(older);
  while (next && next.use_count() == 1) {
    std::shared_ptr<const ident_hit_node> after = std::move(const_cast<ident_hit_node&>(*next).older);
    next = std::move(after);
  }
}

const ident_pattern_hit* ident_state_hit(const ident_state& st, size_t p) {
  if (p >= st.hits) return nullptr;
  const ident_hit_node* n = st.newest.get();
  for (size_t k = st.hits - 1; n && k > p; --k) n = n->older.get();
  return n ? &n->hit : nullptr;
}

int32_t ident_position_value(const ident_state* row, size_t count, int32_t i) {
  if (i < 0) return -1;
  for (size_t v = 0; v < count; ++v)
    if (row[v].score != 0 && i-- == 0) return static_cast<int32_t>(v);
  return -1;
}

}  // namespace zx

zx_ident_info::zx_ident_info() {
  // The lists' vectors take heap slots as words come, 64 at a time.
  for (word_list* l : {&analysed, &chopped})
    for (zx::ptr_vector* v : {&l->words, &l->separators, &l->suppressed}) v->step = 64;
}

zx_ident_info::~zx_ident_info() {
  clear();
  zx::arena_free(&solution_arena);
  zx::morph_analyzer_info_free(morph);
  zx::word_list_release(analysed);
  zx::word_list_release(chopped);
  zx::block_pool_destroy(tokens);
}

void zx_ident_info::clear() {
  known_value.clear();
  known_index = -1;
  preproc.clear();
  any_matched = 0;
  // Emptied, not given back: the vectors stay for the next run.
  for (word_list* l : {&analysed, &chopped}) {
    for (zx::ptr_vector* v : {&l->words, &l->separators, &l->suppressed}) {
      for (int32_t i = 0; i < v->count; ++i)
        if (auto* t = static_cast<word_token*>(v->items[i])) zx::block_pool_free(t->pool, t);
      v->count = 0;
    }
    l->text[0] = 0;
  }
  zx::word_categories_free(nullptr, categories);
  categories = nullptr;
  identities.clear();
  snapshot_states.clear();
  snapshots = 0;
  zx::arena_reset(&solution_arena);
  if (morph) zx::morph_analyzer_info_clear(*morph);
}

namespace zx {

namespace {

int32_t saturate_add(int32_t a, int32_t b) {
  const int64_t v = int64_t{a} + int64_t{b};
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Copies a word list into the record: its text and every run, the runs from
// the record's own pool, so the record needs no session to be read or freed.
int words_copy(block_pool* pool, const word_list& src, word_list& dst) {
  std::memcpy(dst.text, src.text, sizeof dst.text);
  const ptr_vector* from[] = {&src.words, &src.separators, &src.suppressed};
  ptr_vector* to[] = {&dst.words, &dst.separators, &dst.suppressed};
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < from[k]->count; ++i) {
      word_token* c = nullptr;
      if (int rc = word_token_copy(pool, *static_cast<const word_token*>(from[k]->items[i]), &c)) return rc;
      if (ptr_vector_push(to[k], c)) {
        block_pool_free(pool, c);
        return E_NO_MEMORY;
      }
    }
  return 0;
}

// What one run holds outside the work area's fields, given back on every exit.
struct run_hold {
  zx_session_info_& s;
  ident_workspace& ws;
  word_categories* cats = nullptr;
  bool words = false;
  bool solutions = false;
  void solutions_release() {
    if (solutions) solution_list_release(ws.solutions);
    solutions = false;
  }
  ~run_hold() {
    ws.shared.forget();  // the copies kept hold their parsers
    solutions_release();
    if (cats) word_categories_free(&s, cats);
    if (words) word_list_release(ws.words);
  }
};

// The state of one run.
struct run {
  zx_session_info_& s;
  defn_record& d;
  identification_defn_part& p;
  ident_workspace& ws;
  zx_ident_info* info;
  word_categories* cats = nullptr;
  int32_t n = 0;  // analysed words
  // The copies of the current parse's solutions, made once for every hit
  // the parse decides.
  std::shared_ptr<const ident_solution_set> parse_copies;
  // The current parse: what the search reads of it, its parser and range.
  parse_answer parsed;
  parser_object* parsed_by = nullptr;
  int32_t parsed_first = 0, parsed_last = 0;

  bool pattern_usable(const identification_pattern& q) const {
    return q.value >= 0 && static_cast<size_t>(q.value) < p.values.size();
  }

  bool parse_mode(const identification_pattern& q) const {
    if (p.version < IDENT_VERSION_7 || q.grammar < 0 || !q.parser || !q.parser->root_category) return false;
    return grammar_category_has_rules(*q.parser->root_category);
  }

  ident_pattern_state& state(size_t pi) { return ws.states[pi]; }

  void add(const identification_pattern& q) {
    int32_t& score = ws.scores[static_cast<size_t>(q.value)];
    score = saturate_add(score, q.weight);
  }

  int copies_get(std::shared_ptr<const ident_solution_set>& out) {
    if (!parse_copies && parsed.kept) {
      // A kept answer: the record shows every solution, so the range is
      // parsed again.
      solution_list_release(ws.solutions);
      if (int rc = parser_run(s, *parsed_by, *cats, parsed_first, parsed_last, ws.solutions); rc < 0) return rc;
      parsed.kept = false;
    }
    if (!parse_copies) {
      auto set = std::make_shared<ident_solution_set>();
      set->copies.reserve(static_cast<size_t>(ptr_vector_count(&ws.solutions)));
      if (info->solution_arena.blocks.empty() && ptr_vector_count(&ws.solutions) > 0) {
        if (int rc = arena_init(info->solution_arena, SOLUTION_COPY_ARENA_KB)) return rc;
      }
      arena_enable(&info->solution_arena, 1);
      for (int32_t k = 0; k < ptr_vector_count(&ws.solutions); ++k) {
        parse_solution* c = nullptr;
        if (int rc = solution_detach_copy(s, *static_cast<const parse_solution*>(ptr_vector_get(&ws.solutions, k)),
                                          info->solution_arena, &c))
          return rc;
        set->copies.push_back(c);
      }
      parse_copies = std::move(set);
    }
    out = parse_copies;
    return 0;
  }

  // With a record: the hit of pattern q, with the current parse's solutions
  // or (word >= 0) that word's text.
  int hit(const identification_pattern& q, size_t index, int32_t word) {
    if (!info) return 0;
    const size_t value = static_cast<size_t>(q.value);
    auto node = std::make_shared<ident_hit_node>();
    ident_pattern_hit& h = node->hit;
    h.pattern = static_cast<uint32_t>(index);
    h.root = q.root.name;
    h.sought = q.sought.name;
    h.weight = q.weight;
    h.stop = q.stop;
    if (word >= 0) {
      h.matched = word_list_word(ws.words, word)->text;
    } else {
      if (int rc = copies_get(h.solutions)) return rc;
      if (!h.solutions->copies.empty()) {
        char text[IDENT_TEXT_ROOM];
        if (int rc = solution_span_string_get(*h.solutions->copies.front(), info->analysed, text, IDENT_TEXT_MAX + 1);
            rc < 0)
          return rc;
        h.matched = text;
      }
    }
    zx_ident_info::identity& id = info->identities[value];
    id.value = p.values[value].value;
    id.now.score = ws.scores[value];
    id.now.stop = q.stop;
    node->older = std::move(id.now.newest);
    id.now.newest = std::move(node);
    ++id.now.hits;
    return 0;
  }

  int snapshot() {
    if (!info) return 0;
    for (const zx_ident_info::identity& id : info->identities) info->snapshot_states.push_back(id.now);
    ++info->snapshots;
    return 0;
  }

  // Parses words first..last with q's parser into the work area's vector,
  // or takes the answer kept for them.
  int parse(identification_pattern& q, int32_t first, int32_t last, run_hold& hold) {
    hold.solutions_release();
    parse_copies.reset();
    hold.solutions = true;
    parsed_by = q.parser;
    parsed_first = first;
    parsed_last = last;
    return ws.shared.run(s, *q.parser, *cats, first, last, ws.solutions, parsed);
  }

  bool spent() const { return parsed.status == W_PARSE_STEPS_SPENT; }

  // Whether category name is in the solution.
  int holds(const parse_solution* best, const std::string& name, bool* found) {
    *found = false;
    if (!best) return 0;
    solution_span span;
    if (int rc = solution_category_span_get(s, *best, name.c_str(), span); rc < 0) return rc;
    *found = span.found != 0;
    return 0;
  }

  // Hands the outcome of pattern pi's parse on to the later patterns with
  // the same root (version 7).  had: the parse had solutions; best: its
  // best solution.
  int share(size_t pi, bool had, const parse_solution* best) {
    if (p.version != IDENT_VERSION_7) return 0;
    const identification_pattern& P = p.patterns[pi];
    const bool p_phrase = (P.options & IDENT_PHRASE) != 0;
    for (size_t qi = pi + 1; qi < p.patterns.size(); ++qi) {
      identification_pattern& Q = p.patterns[qi];
      ident_pattern_state& QS = state(qi);
      if (QS.match != 0 || !pattern_usable(Q) || Q.grammar != P.grammar || Q.root.index != P.root.index)
        continue;
      const bool q_phrase = (Q.options & IDENT_PHRASE) != 0;
      if (!had) {
        if (!p_phrase || q_phrase) QS.parse = QS.match = 2;
        continue;
      }
      QS.parse = 1;
      // Same sought category or not, the answer is whether Q's sought
      // category is in the deciding parse's best solution.
      bool there = false;
      if (int rc = holds(best, Q.sought.name, &there)) return rc;
      if (p_phrase)
        QS.match = there ? 1 : 2;
      else if (!q_phrase && there)
        QS.match = 1;
      if (QS.match != 1) continue;
      add(Q);
      if (int rc = hit(Q, qi, -1)) return rc;
      if (Q.stop) break;
    }
    return 0;
  }

  int phrase(size_t pi, run_hold& hold, bool* found) {
    identification_pattern& P = p.patterns[pi];
    ident_pattern_state& PS = state(pi);
    PS.parse = PS.match = 2;
    *found = false;
    if (int rc = parse(P, 0, n - 1, hold)) return rc;
    if (spent()) return 0;
    const bool had = parsed.had;
    const parse_solution* best = parsed.best;
    if (had) {
      PS.parse = 1;
      if (int rc = holds(best, P.sought.name, found)) return rc;
      if (*found) {
        PS.match = 1;
        add(P);
        if (int rc = hit(P, pi, -1)) return rc;
      }
    }
    if (!(*found && P.stop))
      if (int rc = share(pi, had, best)) return rc;
    hold.solutions_release();
    return 0;
  }

  int element(size_t pi, run_hold& hold, bool* found) {
    identification_pattern& P = p.patterns[pi];
    *found = false;
    const int32_t words = std::min(n, IDENT_ELEMENT_WORDS);
    // A span its grammar's shape rules out has no parse: it is passed over
    // as one whose parse finds nothing.
    const grammar_shape* shape = ws.shapes.get(s, *P.parser, word_categories_word_count(*cats));
    if (!parse_steps_left(s)) return 0;  // the rest counts as not found
    uint8_t bits[IDENT_ELEMENT_WORDS];
    if (shape) shape_bits(*shape, *cats, words, bits);
    for (int32_t start = 0; start < words;) {
      int32_t next = start + 1;
      int32_t top = words - 1;  // the last end that may parse
      if (shape) {
        const int64_t most = int64_t{start} + shape->max_words - 1;
        top = (bits[start] & SHAPE_FIRST) ? start : start - 1;
        while (top >= start && top + 1 < words && top + 1 <= most && (bits[top + 1] & SHAPE_ANY)) ++top;
      }
      for (int32_t end = words - 1; end >= start; --end) {
        if (end > top || (shape && (!(bits[end] & SHAPE_LAST) || end - start + 1 < shape->min_words))) continue;
        if (int rc = parse(P, start, end, hold)) return rc;
        if (spent()) return 0;  // the rest counts as not found
        if (!parsed.had) continue;
        const parse_solution* best = parsed.best;
        bool there = false;
        if (int rc = holds(best, P.sought.name, &there)) return rc;
        if (there) {
          *found = true;
          state(pi).parse = state(pi).match = 1;
          add(P);
          if (int rc = hit(P, pi, -1)) return rc;
          if (!P.stop)
            if (int rc = share(pi, true, best)) return rc;
          next = end + 1;
        }
        break;
      }
      hold.solutions_release();
      start = next;
    }
    return 0;
  }

  int word_category(size_t pi, bool* found) {
    const identification_pattern& P = p.patterns[pi];
    *found = false;
    for (int32_t w = 0; w < n; ++w) {
      const word_cat_list* l = cats->lists[w];
      bool has = false;
      for (int32_t j = 0; l && j < l->count && !has; ++j)
        has = l->entries[j].category && P.root.name == l->entries[j].category->name;
      if (!has) continue;
      *found = true;
      add(P);
      if (int rc = hit(P, pi, w)) return rc;
    }
    return 0;
  }

  // Each pattern's twin: patterns in order of what their search depends
  // on, the first of each run of equals standing for the others.
  void twins_find() {
    const size_t count = p.patterns.size();
    auto before = [&](uint32_t a, uint32_t b) {
      const identification_pattern& A = p.patterns[a];
      const identification_pattern& B = p.patterns[b];
      if (A.parser != B.parser) return std::less<const void*>()(A.parser, B.parser);
      const uint32_t a_phrase = A.options & IDENT_PHRASE, b_phrase = B.options & IDENT_PHRASE;
      if (a_phrase != b_phrase) return a_phrase < b_phrase;
      return A.sought.name < B.sought.name;
    };
    ws.twins.group(count, before);
  }

  int score(run_hold& hold) {
    hold.words = true;
    if (int rc = chop_run(&s, d.chopper, ws.text, ws.words, nullptr); rc < 0) return rc;
    if (word_list_count(ws.words) == 0) return 0;
    if (info)
      if (int rc = words_copy(info->tokens, ws.words, info->chopped)) return rc;
    if (int rc = morph_analyze_word_list(&s, *p.settings, ws.words, 0, &hold.cats, info ? info->morph : nullptr); rc < 0) return rc;
    cats = hold.cats;
    n = std::min(word_list_count(ws.words), cats->count);
    if (info) {
      if (int rc = words_copy(info->tokens, ws.words, info->analysed)) return rc;
      if (int rc = word_categories_copy(&s, nullptr, *cats, &info->categories, 1)) return rc;
    }
    if (n == 0) return 0;
    ws.states.assign(p.patterns.size(), ident_pattern_state{});
    ws.shared.begin();
    for (const identification_pattern& P : p.patterns)
      if (pattern_usable(P) && parse_mode(P)) ws.shared.note(P.parser);
    twins_find();
    for (size_t pi = 0; pi < p.patterns.size(); ++pi) {
      identification_pattern& P = p.patterns[pi];
      bool found = false;
      if (!pattern_usable(P)) {
        // Names no value: it votes for nothing, but keeps its snapshot.
      } else if (parse_mode(P)) {
        if (state(pi).match == 1) {
          found = true;
        } else if (state(pi).match == 0 && parse_steps_left(s)) {
          // (Once the call's parse steps are spent, it counts as not found.)
          const bool by_phrase = (P.options & IDENT_PHRASE) != 0;
          uint8_t& fruitless = ws.twins.fruitless(static_cast<size_t>(pi));
          // An element search that found nothing finds nothing again.
          if (by_phrase || !fruitless) {
            const int rc = by_phrase ? phrase(pi, hold, &found) : element(pi, hold, &found);
            if (rc) return rc;
            if (!by_phrase && !found && parse_steps_left(s)) fruitless = 1;
          }
        }
      } else if (int rc = word_category(pi, &found)) {
        return rc;
      }
      if (int rc = snapshot()) return rc;
      if (found && P.stop) break;
    }
    return 0;
  }
};

int preprocess(zx_session_info_& s, const defn_record& d, const identification_defn_part& p, ident_workspace& ws,
               zx_ident_info* info) {
  const std::vector<int32_t>& list = ident_legacy_lists(p.version) ? d.norm_regexlibs : d.preproc_regexlibs;
  return regexlib_list_apply(&s, list, ws.text, ws.rx, [&](const char* text, int matched) {
    if (info) {
      info->preproc.push_back({text, matched ? 1u : 0u});
      if (matched) info->any_matched = 1;
    }
    return 0;
  });
}

// The known identity whose scheme holds the whole text: its index, or -1.
int known_find(zx_session_info_& s, const identification_defn_part& p, const char* text, int32_t* at) {
  *at = -1;
  for (size_t k = 0; k < p.known.size(); ++k) {
    const known_identity& ki = p.known[k];
    if (ki.value < 0 || static_cast<size_t>(ki.value) >= p.values.size() || ki.scheme < 0) continue;
    scheme* sch = nullptr;
    if (int rc = scheme_get_by_index(&s, ki.scheme, &sch)) return rc;
    const int found = scheme_entry_find(&s, *sch, text, nullptr);
    if (found < 0) return found;
    if (found) {
      *at = static_cast<int32_t>(k);
      return 0;
    }
  }
  return 0;
}

void answer_set(char* answer, const std::string& text) {
  const size_t n = std::min(text.size(), IDENT_VALUE_MAX);
  std::memcpy(answer, text.data(), n);
  answer[n] = 0;
}

int run_all(zx_session_info_& s, defn_record& d, identification_defn_part& p, ident_workspace& ws, const char* text,
            char* answer, zx_ident_info* info) {
  int32_t fallback = -1;
  ws.scores.assign(p.values.size(), 0);
  ws.states.clear();
  for (size_t v = 0; v < p.values.size(); ++v)
    if (p.values[v].is_default) fallback = static_cast<int32_t>(v);
  if (fallback >= 0) answer_set(answer, p.values[static_cast<size_t>(fallback)].value);
  if (info) {
    if (!info->tokens && block_pool_create(&info->tokens, sizeof(word_token))) return E_NO_MEMORY;
    info->identities.resize(p.values.size());
  }

  uchar_trim(text, ws.text, IDENT_TEXT_MAX + 1);
  int32_t known = -1;
  if (int rc = known_find(s, p, ws.text, &known)) return rc;
  if (known >= 0) {
    const std::string& value = p.values[static_cast<size_t>(p.known[static_cast<size_t>(known)].value)].value;
    answer_set(answer, value);
    if (info) {
      info->known_value = value;
      info->known_index = known;
    }
    return 0;
  }
  if (int rc = preprocess(s, d, p, ws, info)) return rc;

  run_hold hold{s, ws};
  run r{s, d, p, ws, info, nullptr, 0, {}, {}, nullptr, 0, 0};
  if (int rc = r.score(hold)) return rc;

  int32_t best = 0, leader = -1;
  bool shared = false;
  for (size_t v = 0; v < p.values.size(); ++v) {
    const int32_t score = ws.scores[v];
    if (score > best) {
      best = score;
      leader = static_cast<int32_t>(v);
      shared = false;
    } else if (score == best) {
      shared = true;
    }
  }
  if (leader >= 0 && !shared) answer_set(answer, p.values[static_cast<size_t>(leader)].value);
  return 0;
}

}  // namespace

// ---- the work area ----

int ident_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) ident_workspace();
  if (!ws) return E_NO_MEMORY;
  *slot = ws;
  return 0;
}

void ident_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<ident_workspace*>(slot);
  if (!ws) return;
  solution_list_release(ws->solutions);
  word_list_release(ws->words);
  delete ws;
}

ident_workspace* ident_workspace_of(zx_session_info_& s) {
  return static_cast<ident_workspace*>(session_part_use(s, SP_IDENT_WS));
}

// ---- the run ----

int ident_run(zx_session_info_& s, defn_record& d, const char* text, char* answer, zx_ident_info* info) {
  answer[0] = 0;
  if (info) info->clear();
  identification_defn_part* p = ident_part(d);
  if (!d.valid || !p) return E_IDENT_DEFN_INVALID;
  {
    // An edit leaves the definition to be compiled by its next run; clones
    // sharing it may make that run at once.
    static std::mutex compiling;
    std::lock_guard<std::mutex> hold(compiling);
    if (!p->compiled || !p->settings)
      if (int rc = identification_defn_compile(s, d)) return rc;
  }
  ident_workspace* ws = ident_workspace_of(s);
  if (!ws) return E_NO_MEMORY;  // the work area could not be made
  try {
    return run_all(s, d, *p, *ws, text ? text : "", answer, info);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
}

}  // namespace zx
