// The chart parser and its row of solution operations.
#include "engine/run/parse/pars_chart.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/grammar/gram.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_soln.h"

namespace zx {

namespace {

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t element_count(const grammar_rule& r) { return static_cast<uint32_t>(r.elements.size()); }

// ---------------------------------------------------------------------------
// The waiting index: per (column, category), the items of the column whose
// next element is that category, chained in column order.

// Null for a category that is not the run's grammar's own.
chart_wait* wait_slot(const chart_state& c, int32_t column, const grammar_category* category) {
  const auto at = static_cast<size_t>(category->index);
  if (at >= c.wait_stride) return nullptr;
  return &c.waits[static_cast<size_t>(column) * c.wait_stride + at];
}

chart_wait* wait_find(const chart_state& c, int32_t column, const grammar_category* category) {
  chart_wait* w = wait_slot(c, column, category);
  return w && w->run == c.run ? w : nullptr;
}

// Room for columns columns of the grammar's categories.  New slots are
// zero, so no run (runs count from 1) finds them valid.
int waits_ensure(chart_state& c, size_t columns, size_t categories) {
  c.wait_stride = categories;
  if (categories && columns > std::numeric_limits<size_t>::max() / sizeof(chart_wait) / categories)
    return E_NO_MEMORY;
  const size_t size = columns * categories;
  if (size <= c.wait_capacity) return 0;
  if (fault_hit()) return E_NO_MEMORY;
  auto* slots = static_cast<chart_wait*>(std::calloc(size, sizeof(chart_wait)));
  if (!slots) return E_NO_MEMORY;
  std::free(c.waits);
  c.waits = slots;
  c.wait_capacity = size;
  return 0;
}

int wait_add(chart_state& c, int32_t column, const grammar_category* category, chart_item* item) {
  chart_wait* w = wait_slot(c, column, category);
  if (!w) return E_PARSER;
  if (w->run != c.run) *w = chart_wait{c.run, nullptr, nullptr};
  item->next = nullptr;
  if (w->tail)
    w->tail->next = item;
  else
    w->head = item;
  w->tail = item;
  return 0;
}

// ---------------------------------------------------------------------------
// Columns and rule marks, kept between runs

chart_column* column_at(const chart_state& c, int32_t i) {
  return static_cast<chart_column*>(ptr_vector_get(&c.columns, i));
}

// A column a run has made sure of (columns_ensure): read without the checks.
chart_column& run_column(const chart_state& c, int32_t i) { return *static_cast<chart_column*>(c.columns.items[i]); }

int columns_ensure(chart_state& c, int32_t count) {
  while (ptr_vector_count(&c.columns) < count) {
    if (fault_hit()) return E_NO_MEMORY;
    auto* col = new (std::nothrow) chart_column();
    if (!col) return E_NO_MEMORY;
    if (int rc = ptr_vector_init(c.pool, &col->items)) {
      delete col;
      return rc;
    }
    ptr_vector_free_hook_set(&col->items, nullptr);  // items belong to the arena
    if (int rc = ptr_vector_push(&c.columns, col)) {
      ptr_vector_destroy(&col->items);
      delete col;
      return rc;
    }
  }
  return 0;
}

int rule_flags_ensure(chart_state& c, size_t size) {
  if (size <= c.rule_flag_size) return 0;
  if (size > std::numeric_limits<size_t>::max() / sizeof(uint64_t)) return E_NO_MEMORY;
  if (fault_hit()) return E_NO_MEMORY;
  auto* flags = static_cast<uint64_t*>(std::calloc(size, sizeof(uint64_t)));
  if (!flags) return E_NO_MEMORY;
  if (c.rule_flag_size) std::memcpy(flags, c.rule_flags, c.rule_flag_size * sizeof(uint64_t));
  std::free(c.rule_flags);
  c.rule_flags = flags;
  c.rule_flag_size = size;
  return 0;
}

// ---------------------------------------------------------------------------
// The parse

constexpr int W_ABANDONED = 202;
// Parse steps gathered before they are charged: most parses are charged
// once, as they end.
constexpr uint64_t CHART_CHARGE_STEPS = 4096;
// Steps weighed so that each stands for about the same time: an item made
// costs CHART_ITEM_STEPS, one dropped CHART_DROP_STEPS, a node of a
// solution's tree CHART_NODE_STEPS, a rule predicted or a word entry read
// one.
constexpr uint64_t CHART_ITEM_STEPS = 10;
constexpr uint64_t CHART_DROP_STEPS = 2;
constexpr uint64_t CHART_NODE_STEPS = 3;
// Bytes of the run's tables made or copied for a step.
constexpr size_t CHART_TABLE_BYTES_PER_STEP = 64;

struct chart_run {
  zx_session_info_& s;
  parser_object& parser;
  chart_state& chart;
  const word_categories& words;
  const grammar_category* root;
  int32_t n;      // words analysed
  int32_t limit;  // items a column may hold
  uint64_t steps = 0;  // work not yet charged to the call
  uint64_t left = 0;   // the call's steps when it was last charged

  // An item with room for children children, from the arena.
  int item_new(chart_item** out, int32_t children) {
    int status = 0;
    void* p = arena_alloc(&chart.arena->block, sizeof(chart_item) + sizeof(chart_item*) * children, &status);
    if (!p) return status;
    auto* item = new (p) chart_item();
    item->children = children ? reinterpret_cast<chart_item**>(static_cast<char*>(p) + sizeof(chart_item)) : nullptr;
    *out = item;
    return 0;
  }

  // Appends the item to its column (its end), and to the waiting index when
  // it waits for an element.  202 once the column holds more than the limit.
  int store(chart_item* item, bool limited) {
    chart_column& col = run_column(chart, item->end);
    if (!item->complete)
      if (int rc = wait_add(chart, item->end, item->rule->elements[static_cast<size_t>(item->dot)], item)) return rc;
    if (int rc = ptr_vector_push(&col.items, item)) return rc;
    chart.clean = 0;
    if (limited && int64_t{ptr_vector_count(&col.items)} + col.dropped > limit) return W_ABANDONED;
    return 0;
  }

  // An item whose next element is a word category that the word at column e
  // lacks can never advance: it is counted but not kept.  202 once the column
  // holds more than the limit, as if it were kept.
  [[gnu::always_inline]] bool dead(const grammar_category& next, int32_t e) {
    if (grammar_category_has_rules(next) || e >= n) return !grammar_category_has_rules(next);
    steps += word_entries(e);
    return !word_category_entry_find(&s, words, e, next.record.id);
  }
  // A word's entries, each read by a search for one of its categories.
  uint64_t word_entries(int32_t e) const {
    const word_cat_list* l = words.lists[e];
    return l ? static_cast<uint64_t>(l->count) : 0;
  }
  int drop(int32_t e) {
    chart_column& col = run_column(chart, e);
    ++col.dropped;
    steps += CHART_DROP_STEPS;
    chart.clean = 0;
    if (int64_t{ptr_vector_count(&col.items)} + col.dropped > limit) return W_ABANDONED;
    return 0;
  }

  static_assert(MORPH_WORDS_MAX < 256, "a column number fits the low byte of a prediction mark");

  [[gnu::always_inline]] int predict(const grammar_category& x, int32_t e) {
    const grammar_rule_list& rules = *x.rules;
    // Once a category is predicted at a column, every rule of it that fits
    // is there: a later prediction adds nothing.
    // The run made room for every rule id of its grammar.
    const int32_t first_id = rules.front()->id;
    if (first_id < 0 || static_cast<size_t>(first_id) >= chart.rule_flag_size) return E_PARSER;
    const uint64_t mark = chart.run << 8 | static_cast<uint64_t>(e);
    uint64_t& flag = chart.rule_flags[first_id];
    if (flag == mark) return 0;
    flag = mark;
    steps += rules.size();
    for (const auto& r : rules) {
      if (int64_t{element_count(*r)} + e > n) continue;  // one word per element
      if (!r->elements.empty() && dead(*r->elements.front(), e)) {
        if (int rc = drop(e)) return rc;
        continue;
      }
      chart_item* item = nullptr;
      if (int rc = item_new(&item, 0)) return rc;
      item->category = &x;
      item->rule = r.get();
      item->origin = item->end = e;
      item->complete = r->elements.empty();
      if (int rc = store(item, true)) return rc;
    }
    return 0;
  }

  int scan(const grammar_category& x, int32_t e) {
    if (e >= n) return 0;
    steps += word_entries(e);
    const cat_like* entry = word_category_entry_find(&s, words, e, x.record.id);
    if (!entry) return 0;
    chart_column& next = run_column(chart, e + 1);
    for (const chart_item* it = next.scanned; it; it = it->next) {
      ++steps;
      if (it->category == &x) return 0;
    }
    chart_item* item = nullptr;
    if (int rc = item_new(&item, 0)) return rc;
    item->category = &x;
    item->origin = e;
    item->end = e + 1;
    item->complete = 1;
    item->entry.likelihood = entry->likelihood;
    item->entry.category = const_cast<category_record*>(&x.record);
    if (int rc = store(item, false)) return rc;
    item->next = next.scanned;
    next.scanned = item;
    return 0;
  }

  int complete(chart_item& j) {
    const chart_wait* w = wait_find(chart, j.origin, j.category);
    if (!w) return 0;
    // Items that join the list during this step are not looked at.
    chart_item* const stop = w->tail;
    for (chart_item* i = w->head;; i = i->next) {
      const size_t after = static_cast<size_t>(i->dot) + 1;
      if (after < i->rule->elements.size() && dead(*i->rule->elements[after], j.end)) {
        if (int rc = drop(j.end)) return rc;
        if (i == stop) break;
        continue;
      }
      chart_item* item = nullptr;
      if (int rc = item_new(&item, i->dot + 1)) return rc;
      item->category = i->category;
      item->rule = i->rule;
      item->origin = i->origin;
      item->end = j.end;
      item->dot = i->dot + 1;
      if (i->dot) std::memcpy(item->children, i->children, sizeof(chart_item*) * static_cast<size_t>(i->dot));
      item->children[i->dot] = &j;
      item->complete = static_cast<uint32_t>(item->dot) == element_count(*item->rule);
      if (int rc = store(item, true)) return rc;
      if (i == stop) break;
    }
    return 0;
  }

  // Each item is charged as it is read (it was made, and is completed or
  // passed over now), and the parse ends where the steps run out.
  int process(int32_t c) {
    chart_column& col = run_column(chart, c);
    for (int32_t k = 0; k < ptr_vector_count(&col.items); ++k) {
      steps += CHART_ITEM_STEPS;
      if (steps >= left) return W_PARSE_STEPS_SPENT;
      auto* item = static_cast<chart_item*>(col.items.items[k]);
      if (item->complete) {
        if (int rc = complete(*item)) return rc;
        continue;
      }
      const grammar_category& x = *item->rule->elements[static_cast<size_t>(item->dot)];
      if (int rc = grammar_category_has_rules(x) ? predict(x, c) : scan(x, c)) return rc;
    }
    return 0;
  }
};

// ---------------------------------------------------------------------------
// Rule trees

bool is_rule(const chart_node& node) { return node.item->rule != nullptr; }

void node_score(parse_solution& sol, const chart_node& node, int32_t levels) {
  const chart_item& item = *node.item;
  if (item.rule) {
    if (node.level < std::min(levels, SOLUTION_LEVELS_MAX)) {
      level_pair& l = sol.levels[node.level];
      l.priority_sum = saturate(int64_t{l.priority_sum} + item.rule->priority);
      l.rule_count = saturate(int64_t{l.rule_count} + 1);
    }
    return;
  }
  sol.score = saturate(int64_t{sol.score} + int64_t{10} * item.entry.likelihood);
}

template <class T>
T* solution_new(parse_solution& sol, size_t count, int* status) {
  return static_cast<T*>(solution_memory(sol, sizeof(T) * count, status));
}

// The nodes below the top node, breadth first, each scored at its level.
// The bfs_next chain is the breadth-first queue itself: children join its
// end as their parent is reached.  A node's children and their pointers
// come in one piece.  Each node is counted into nodes: W_PARSE_STEPS_SPENT
// once they reach cap.
int tree_build(parse_solution& sol, int32_t levels, uint64_t& nodes, uint64_t cap) {
  auto* top = static_cast<chart_node*>(sol.tree);
  chart_node* last = top;
  for (chart_node* node = top; node; node = node->bfs_next) {
    nodes += CHART_NODE_STEPS;
    if (nodes >= cap) return W_PARSE_STEPS_SPENT;
    const chart_item& item = *node->item;
    const int32_t count = item.rule ? item.dot : 0;
    if (!count) continue;
    int status = 0;
    const size_t n = static_cast<size_t>(count);
    void* piece = solution_memory(sol, n * (sizeof(chart_node*) + sizeof(chart_node)), &status);
    if (!piece) return status;
    auto* made = static_cast<chart_node*>(piece);
    node->children = reinterpret_cast<chart_node**>(made + n);
    for (int32_t k = 0; k < count; ++k) {
      chart_node* child = made + k;
      *child = chart_node{item.children[k], nullptr, 0, node->level + 1};
      node->children[node->child_count++] = child;
      last->bfs_next = child;
      last = child;
      node_score(sol, *child, levels);
    }
  }
  node_score(sol, *top, levels);
  return 0;
}

int collect(chart_run& run, ptr_vector& solutions, int32_t first, int32_t last_column, int32_t levels) {
  const chart_column& col = *column_at(run.chart, last_column);
  for (int32_t k = 0; k < ptr_vector_count(&col.items); ++k) {
    const auto* item = static_cast<const chart_item*>(col.items.items[k]);
    if (!item->complete || item->origin != first || item->category != run.root) continue;
    parse_solution* sol = nullptr;
    if (int rc = solution_create(run.s, run.parser, *run.chart.arena, first, last_column - 1, &sol)) return rc;
    static_cast<chart_node*>(sol->tree)->item = item;
    if (int rc = tree_build(*sol, levels, run.steps, run.left)) return rc;
    solution_score_add(*sol, levels);
    if (int rc = ptr_vector_push(&solutions, sol)) return rc;
  }
  return 0;
}

}  // namespace

namespace {
void memo_free(chart_memo* m);
}  // namespace

// ---------------------------------------------------------------------------
// The state

chart_state* chart_state_of(parse_arena& a) { return static_cast<chart_state*>(a.state); }

int chart_state_init(zx_session_info_& s, parse_arena& a) {
  if (fault_hit()) return E_NO_MEMORY;
  auto* c = new (std::nothrow) chart_state();
  if (!c) return E_NO_MEMORY;
  c->arena = &a;
  c->pool = s.pool_320;
  if (int rc = ptr_vector_init(c->pool, &c->columns)) {
    delete c;
    return rc;
  }
  ptr_vector_free_hook_set(&c->columns, nullptr);
  a.state = c;
  return 0;
}

void chart_state_reset(parse_arena& a) {
  chart_state* c = chart_state_of(a);
  if (!c) return;
  if (!c->clean) {
    const int32_t made = ptr_vector_count(&c->columns);
    const int32_t used = c->columns_in_use < 0 ? made : std::min(made, c->columns_in_use + 1);
    for (int32_t i = c->columns_in_use < 0 ? 0 : c->columns_from; i < used; ++i) {
      chart_column& col = *column_at(*c, i);
      ptr_vector_clear(&col.items);
      col.scanned = nullptr;
      col.dropped = 0;
    }
  }
  c->clean = 1;
  c->columns_in_use = -1;
  c->columns_from = 0;
}

void chart_state_free(parse_arena& a) {
  chart_state* c = chart_state_of(a);
  if (!c) return;
  chart_state_reset(a);
  for (int32_t i = 0; i < ptr_vector_count(&c->columns); ++i) {
    chart_column* col = column_at(*c, i);
    ptr_vector_destroy(&col->items);
    delete col;
  }
  ptr_vector_destroy(&c->columns);
  std::free(c->rule_flags);
  std::free(c->waits);
  memo_free(c->memo);
  delete c;
  a.state = nullptr;
}

const chart_column* chart_column_get(const chart_state& chart, int32_t c) { return column_at(chart, c); }

int chart_parse(zx_session_info_& s, parser_object& parser, chart_state& chart, ptr_vector& solutions,
                const word_categories& words, int32_t first, int32_t last, int32_t limit, int32_t levels) {
  const grammar* g = parser_grammar(parser);
  if (!g || !parser.root_category || !chart.arena) return E_PARSER_NOT_SET;
  const int32_t n = word_categories_word_count(words);
  chart.columns_in_use = n;
  if (int rc = rule_flags_ensure(chart, static_cast<size_t>(std::max(g->next_rule_id, 0)))) return rc;
  if (int rc = columns_ensure(chart, n + 1)) return rc;
  const int32_t last_column = static_cast<int32_t>(std::min<int64_t>(int64_t{last} + 1, n));
  if (first < 0 || last_column < first) {
    ZX_REPORT(&s, E_ARG, MSG_WORD_RANGE, first, last, n);
    return E_ARG;
  }
  // Items end at the range's columns and at the one after it: only these
  // are emptied for the next run.
  chart.columns_from = first;
  chart.columns_in_use = std::min(last_column + 1, n);
  // Every category an item can wait for is one of the grammar's own.
  if (int rc = waits_ensure(chart, static_cast<size_t>(n) + 1, g->categories.size())) return rc;
  // Tables as large as a large grammar needs are made (and the rule marks
  // copied) when they grow: the first call to need them pays for them, and
  // so, that calls be charged alike whichever came first, does each call.
  const size_t tables = static_cast<size_t>(std::max(g->next_rule_id, 0)) * sizeof(uint64_t) +
                        (static_cast<size_t>(n) + 1) * g->categories.size() * sizeof(chart_wait);
  if (chart.call != s.call.serial) {
    chart.call = s.call.serial;
    chart.call_table_bytes = 0;
  }
  if (tables > chart.call_table_bytes) {
    const size_t grown = tables - chart.call_table_bytes;
    chart.call_table_bytes = tables;
    if (!parse_charge(s, grown / CHART_TABLE_BYTES_PER_STEP)) return W_PARSE_STEPS_SPENT;
  }
  ++chart.run;  // a new run: marks and the waiting index of the last one lapse
  chart_run run{s, parser, chart, words, parser.root_category, n, limit};
  run.left = s.call.parse_steps;
  // The start item (the root's one-element rule) is never stored: it only
  // predicts the root.
  if (grammar_category_has_rules(*run.root))
    if (int rc = run.predict(*run.root, first)) return rc;
  for (int32_t c = first; c <= last_column; ++c) {
    // A column's work: the items it holds and those it dropped (each made,
    // read once, and completed or passed over), the rules it predicted and
    // the word entries its scans read.  It is charged once enough has
    // gathered, and when the column ends the parse; the rest with the trees
    // below.
    const int rc = run.process(c);
    if (rc || run.steps >= CHART_CHARGE_STEPS) {
      const bool paid = parse_charge(s, run.steps);
      run.steps = 0;
      run.left = s.call.parse_steps;
      if (rc < 0) return rc;
      if (!paid) return W_PARSE_STEPS_SPENT;
      if (rc) return rc;
    }
  }
  const int32_t before = ptr_vector_count(&solutions);
  int rc = collect(run, solutions, first, last_column, levels);
  // The trees made are charged as a column's work is.
  if (!parse_charge(s, run.steps) && rc >= 0) rc = W_PARSE_STEPS_SPENT;
  // A failed collection leaves none of its solutions, as an abandoned parse.
  while (rc && ptr_vector_count(&solutions) > before)
    ptr_vector_remove(&solutions, ptr_vector_get(&solutions, ptr_vector_count(&solutions) - 1));
  return rc;
}

// ---------------------------------------------------------------------------
// The row

namespace {

int chart_arena_init(zx_session_info_& s, parse_arena& a) { return chart_state_init(s, a); }

int chart_run_parse(zx_session_info_& s, const parse_request& r) {
  chart_state* c = chart_state_of(*r.arena);
  if (!c) return E_PARSER_NOT_SET;
  if (r.reuse) return chart_parse_kept(s, *r.parser, *c, *r.solutions, *r.words, r.first, r.last, r.limit, r.levels);
  return chart_parse(s, *r.parser, *c, *r.solutions, *r.words, r.first, r.last, r.limit, r.levels);
}

int chart_solution_init(zx_session_info_&, parse_solution& sol) {
  int status = 0;
  chart_node* top = solution_new<chart_node>(sol, 1, &status);
  if (!top) return status;
  *top = chart_node{};
  sol.tree = top;
  return 0;
}

int chart_span(zx_session_info_&, const parse_solution& sol, const char* abbr, solution_span& out) {
  if (!sol.tree || !static_cast<const chart_node*>(sol.tree)->item) return E_PARSER;
  // The first node breadth first: the tree's nodes are chained in that order.
  for (auto* node = static_cast<const chart_node*>(sol.tree); node; node = node->bfs_next) {
    const char* name = node->item->category->record.name;
    if (name[0] == abbr[0] && std::strcmp(name, abbr) == 0) {
      out = solution_span{1, node->item->origin, node->item->end - 1};
      return 0;
    }
  }
  return 0;
}

// Copies of items through a table keyed by the source item.
struct item_copier {
  parse_solution& copy;
  copy_map map;
  explicit item_copier(parse_solution& c) : copy(c) {}

  int get(const chart_item* src, chart_item** out) {
    if (void* found = map.find(src)) {
      *out = static_cast<chart_item*>(found);
      return 0;
    }
    int status = 0;
    void* p = solution_memory(copy, sizeof(chart_item) + sizeof(chart_item*) * static_cast<size_t>(src->dot), &status);
    if (!p) return status;
    auto* item = new (p) chart_item(*src);
    item->children = src->dot ? reinterpret_cast<chart_item**>(static_cast<char*>(p) + sizeof(chart_item)) : nullptr;
    for (int32_t k = 0; k < src->dot; ++k) item->children[k] = nullptr;
    item->next = nullptr;
    if (int rc = map.add(src, item)) return rc;
    *out = item;
    return 0;
  }
};

// The tree copied node by node into the copy's arena, breadth first: the
// source's chain gives the order, and the copy's chain, made as children are
// appended to it, pairs each copied node with its source.
int chart_copy(zx_session_info_&, const parse_solution& src, parse_solution& copy) {
  const auto* top = static_cast<const chart_node*>(src.tree);
  if (!top || !top->item) return E_PARSER;
  item_copier items(copy);
  int status = 0;
  chart_node* to = solution_new<chart_node>(copy, 1, &status);
  if (!to) return status;
  chart_item* top_item = nullptr;
  if (int rc = items.get(top->item, &top_item)) return rc;
  *to = chart_node{top_item, nullptr, 0, top->level};
  chart_node* last = to;
  chart_node* into = to;
  for (const chart_node* from = top; from; from = from->bfs_next, into = into->bfs_next) {
    if (!from->child_count) continue;
    const auto n = static_cast<size_t>(from->child_count);
    void* piece = solution_memory(copy, n * (sizeof(chart_node*) + sizeof(chart_node)), &status);
    if (!piece) return status;
    auto* made = static_cast<chart_node*>(piece);
    into->children = reinterpret_cast<chart_node**>(made + n);
    auto* parent = const_cast<chart_item*>(into->item);
    for (int32_t k = 0; k < from->child_count; ++k) {
      const chart_node* child = from->children[k];
      chart_item* item = nullptr;
      if (int rc = items.get(child->item, &item)) return rc;
      made[k] = chart_node{item, nullptr, 0, child->level};
      into->children[into->child_count++] = &made[k];
      last->bfs_next = &made[k];
      last = &made[k];
      if (k < parent->dot) parent->children[k] = item;
    }
  }
  copy.tree = to;
  return 0;
}

// ---------------------------------------------------------------------------
// Kept answers

// One kept solution: what a run's solution holds besides its parser and arena.
struct memo_solution {
  level_pair levels[SOLUTION_LEVELS_MAX];
  int32_t score = 0;
  int32_t first_word = 0;
  int32_t last_word = 0;
  chart_node* tree = nullptr;
};

struct memo_entry {
  uint64_t hash = 0;
  const uint64_t* key = nullptr;
  size_t key_size = 0;
  int status = 0;    // 0 or 202
  int32_t count = -1;  // solutions kept; -1: seen once, nothing kept yet
  memo_solution* solutions = nullptr;
};

}  // namespace

struct chart_memo {
  arena room{};                    // entries, keys and trees
  memo_entry** slots = nullptr;    // open addressing, 2 x CHART_MEMO_ENTRIES
  size_t count = 0;
  std::vector<uint64_t> key;       // the key being looked up: its first key_size words
  size_t key_size = 0;
};

namespace {

constexpr size_t MEMO_SLOTS = 2 * CHART_MEMO_ENTRIES;
static_assert((MEMO_SLOTS & (MEMO_SLOTS - 1)) == 0, "a power of two");

void memo_free(chart_memo* m) {
  if (!m) return;
  arena_free(&m->room);
  std::free(m->slots);
  delete m;
}

void memo_clear(chart_memo& m) {
  arena_reset(&m.room);
  std::memset(m.slots, 0, MEMO_SLOTS * sizeof(memo_entry*));
  m.count = 0;
}

chart_memo* memo_of(chart_state& c) {
  if (c.memo) return c.memo;
  if (fault_hit()) return nullptr;
  auto* m = new (std::nothrow) chart_memo();
  if (!m) return nullptr;
  m->slots = static_cast<memo_entry**>(std::calloc(MEMO_SLOTS, sizeof(memo_entry*)));
  if (!m->slots || arena_init(m->room, CHART_MEMO_BLOCK_KB)) {
    memo_free(m);
    return nullptr;
  }
  arena_enable(&m->room, 1);
  c.memo = m;
  return m;
}

uint64_t mix(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 29);
}

// Everything a run's answer depends on, into the first used words of key;
// its hash.
uint64_t key_make(std::vector<uint64_t>& key, size_t& used, const grammar& g, const grammar_category* root,
                  const word_categories& words, int32_t first, int32_t last_column, int32_t limit, int32_t levels) {
  constexpr size_t HEAD = 6;
  const int32_t n = word_categories_word_count(words);
  // The run reads the words of the columns it processes, no others.
  const int32_t end = std::min(last_column + 1, n);
  size_t size = HEAD + static_cast<size_t>(std::max(end - first, 0));
  for (int32_t i = first; i < end; ++i)
    if (const word_cat_list* l = words.lists[i]) size += static_cast<size_t>(l->count);
  if (key.size() < size) key.resize(size);  // kept: a warm session does not grow it
  uint64_t* k = key.data();
  k[0] = g.serial;
  k[1] = uint64_t{g.edits} << 32 | static_cast<uint32_t>(root->index);
  k[2] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(root));
  k[3] = uint64_t{static_cast<uint32_t>(n)} << 32 | static_cast<uint32_t>(first);
  k[4] = uint64_t{static_cast<uint32_t>(last_column)} << 32 | static_cast<uint32_t>(limit);
  k[5] = static_cast<uint32_t>(levels);
  size_t at = HEAD;
  for (int32_t i = first; i < end; ++i) {
    const word_cat_list* l = words.lists[i];
    const size_t head = at++;
    for (int32_t j = 0; l && j < l->count; ++j) {
      const cat_like& e = l->entries[j];
      if (!e.category) continue;  // never found by a scan
      k[at++] = uint64_t{static_cast<uint32_t>(e.category->id)} << 32 | static_cast<uint32_t>(e.likelihood);
    }
    k[head] = at - head - 1;
  }
  used = at;
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < at; ++i) h = mix(h, k[i]);
  return h;
}

memo_entry** memo_slot(chart_memo& m, uint64_t hash) {
  for (size_t i = static_cast<size_t>(hash) & (MEMO_SLOTS - 1);; i = (i + 1) & (MEMO_SLOTS - 1)) {
    memo_entry* e = m.slots[i];
    if (!e) return &m.slots[i];
    if (e->hash == hash && e->key_size == m.key_size &&
        std::memcmp(e->key, m.key.data(), m.key_size * sizeof(uint64_t)) == 0)
      return &m.slots[i];
  }
}

// The kept answer replayed into the run's arena.
int memo_replay(zx_session_info_& s, parser_object& parser, chart_state& chart, const memo_entry& e,
                ptr_vector& solutions) {
  const int32_t before = ptr_vector_count(&solutions);
  int rc = 0;
  for (int32_t k = 0; k < e.count && !rc; ++k) {
    const memo_solution& m = e.solutions[k];
    parse_solution* sol = nullptr;
    if ((rc = solution_create(s, parser, *chart.arena, m.first_word, m.last_word, &sol))) break;
    sol->tree = m.tree;
    std::memcpy(sol->levels, m.levels, sizeof sol->levels);
    sol->score = m.score;
    rc = ptr_vector_push(&solutions, sol);
  }
  while (rc && ptr_vector_count(&solutions) > before)
    ptr_vector_remove(&solutions, ptr_vector_get(&solutions, ptr_vector_count(&solutions) - 1));
  return rc ? rc : e.status;
}

bool memo_full(const chart_memo& m) {
  return m.count >= CHART_MEMO_ENTRIES || m.room.index + 1 >= CHART_MEMO_BLOCKS || !m.room.oversized.empty();
}

// A key seen for the first time: noted, nothing kept (most inputs of a
// batch that are seen once are never seen again).  Nothing is noted when
// memory runs short (the answers kept so far are dropped then).
void memo_note(chart_memo& m, memo_entry** slot, uint64_t hash) {
  if (memo_full(m)) {
    memo_clear(m);
    slot = memo_slot(m, hash);
  }
  int rc = 0;
  auto* e = static_cast<memo_entry*>(arena_alloc(&m.room, sizeof(memo_entry), &rc));
  auto* key = static_cast<uint64_t*>(arena_alloc(&m.room, m.key_size * sizeof(uint64_t), &rc));
  if (!e || !key) {
    memo_clear(m);
    return;
  }
  std::memcpy(key, m.key.data(), m.key_size * sizeof(uint64_t));
  *e = memo_entry{hash, key, m.key_size, 0, -1, nullptr};
  *slot = e;
  ++m.count;
}

// A key seen again: the run's answer (its solutions from index before on)
// is kept in the noted entry.  Nothing is kept when memory runs short.
void memo_keep(zx_session_info_& s, chart_memo& m, memo_entry& e, int status, const ptr_vector& solutions,
               int32_t before) {
  const int32_t count = ptr_vector_count(&solutions) - before;
  if (count > CHART_MEMO_SOLUTIONS) return;
  if (memo_full(m)) {
    memo_clear(m);
    return;
  }
  int rc = 0;
  auto* kept = static_cast<memo_solution*>(
      arena_alloc(&m.room, sizeof(memo_solution) * static_cast<size_t>(count ? count : 1), &rc));
  if (!kept) {
    memo_clear(m);
    return;
  }
  // The trees go through the copy of a standalone solution, into the room.
  parse_solution shell;
  shell.copied = 1;
  shell.own_arena = &m.room;
  shell.shared_arena = 1;
  for (int32_t k = 0; k < count; ++k) {
    const auto& sol = *static_cast<const parse_solution*>(ptr_vector_get(&solutions, before + k));
    if (chart_copy(s, sol, shell)) {
      memo_clear(m);
      return;
    }
    memo_solution& ms = *new (&kept[k]) memo_solution();
    std::memcpy(ms.levels, sol.levels, sizeof ms.levels);
    ms.score = sol.score;
    ms.first_word = sol.first_word;
    ms.last_word = sol.last_word;
    ms.tree = static_cast<chart_node*>(shell.tree);
  }
  e.status = status;
  e.solutions = kept;
  e.count = count;
}

int chart_rule_top(const parse_solution& sol, const void** node) {
  if (!sol.tree) return E_PARSER;
  *node = sol.tree;
  return 0;
}

int chart_rule_info(const zx_solution_rule& h, solution_rule_info& out) {
  out = solution_rule_info{};
  const auto* node = static_cast<const chart_node*>(h.node);
  if (!node || !node->item) return E_PARSER;
  const chart_item& item = *node->item;
  out.parent = item.category->record.name;
  out.priority = item.rule ? item.rule->priority : 0;
  out.rule = item.rule;
  for (int32_t k = 0; k < node->child_count; ++k) out.child_rules += is_rule(*node->children[k]);
  return 0;
}

int chart_rule_child(const zx_solution_rule& h, uint32_t k, const void** out) {
  const auto* node = static_cast<const chart_node*>(h.node);
  if (!node) return E_PARSER;
  for (int32_t i = 0; i < node->child_count; ++i) {
    if (!is_rule(*node->children[i])) continue;
    if (k-- == 0) {
      *out = node->children[i];
      return 0;
    }
  }
  return E_INDEX;
}

int chart_rule_words(const zx_solution_rule& h, int32_t* first, int32_t* end) {
  const auto* node = static_cast<const chart_node*>(h.node);
  if (!node || !node->item) return E_PARSER;
  *first = node->item->origin;
  *end = node->item->end;
  return 0;
}

}  // namespace

int chart_parse_kept(zx_session_info_& s, parser_object& parser, chart_state& chart, ptr_vector& solutions,
                     const word_categories& words, int32_t first, int32_t last, int32_t limit, int32_t levels) {
  const grammar* g = parser_grammar(parser);
  const int32_t n = word_categories_word_count(words);
  const int32_t last_column = static_cast<int32_t>(std::min<int64_t>(int64_t{last} + 1, n));
  chart_memo* m = nullptr;
  if (g && parser.root_category && chart.arena && first >= 0 && last_column >= first && n <= CHART_MEMO_WORDS)
    m = memo_of(chart);
  if (!m) return chart_parse(s, parser, chart, solutions, words, first, last, limit, levels);
  const uint64_t hash = key_make(m->key, m->key_size, *g, parser.root_category, words, first, last_column, limit, levels);
  memo_entry** slot = memo_slot(*m, hash);
  memo_entry* seen = *slot;
  if (seen && seen->count >= 0) return memo_replay(s, parser, chart, *seen, solutions);
  const int32_t before = ptr_vector_count(&solutions);
  const int rc = chart_parse(s, parser, chart, solutions, words, first, last, limit, levels);
  if (rc == 0 || rc == W_ABANDONED) {
    if (seen)
      memo_keep(s, *m, *seen, rc, solutions, before);
    else
      memo_note(*m, slot, hash);
  }
  return rc;
}

size_t chart_memo_count(const chart_state& chart) { return chart.memo ? chart.memo->count : 0; }

const parser_kind chart_parser_kind = {
    "chart",
    chart_arena_init,
    chart_state_reset,
    chart_state_free,
    nullptr,  // parser_init
    nullptr,  // parser_load
    nullptr,  // parser_clear
    chart_run_parse,
    chart_solution_init,
    nullptr,  // solution_release: all of it is in an arena
    chart_span,
    chart_copy,
    chart_rule_top,
    chart_rule_info,
    chart_rule_child,
    chart_rule_words,
};

}  // namespace zx
