// The chart parser and its row of solution operations.
#include "engine/run/parse/pars_chart.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/hash.h"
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
// The breadth-first queue

void queue_clear(chart_state& c) {
  c.queue_head = 0;
  c.queue_count = 0;
}

int queue_push(chart_state& c, void* p) {
  if (c.queue_count == c.queue_capacity) {
    const uint64_t grown = c.queue_capacity ? uint64_t{c.queue_capacity} * 2 : CHART_QUEUE_START;
    if (grown > std::numeric_limits<uint32_t>::max() / sizeof(void*)) return E_NO_MEMORY;
    if (fault_hit()) return E_NO_MEMORY;
    auto* q = static_cast<void**>(std::malloc(static_cast<size_t>(grown) * sizeof(void*)));
    if (!q) return E_NO_MEMORY;
    for (uint32_t i = 0; i < c.queue_count; ++i) q[i] = c.queue[(c.queue_head + i) % c.queue_capacity];
    std::free(c.queue);
    c.queue = q;
    c.queue_capacity = static_cast<uint32_t>(grown);
    c.queue_head = 0;
  }
  c.queue[(c.queue_head + c.queue_count) % c.queue_capacity] = p;
  ++c.queue_count;
  return 0;
}

void* queue_pop(chart_state& c) {
  if (!c.queue_count) return nullptr;
  void* p = c.queue[c.queue_head];
  c.queue_head = (c.queue_head + 1) % c.queue_capacity;
  --c.queue_count;
  return p;
}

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

struct chart_run {
  zx_session_info_& s;
  parser_object& parser;
  chart_state& chart;
  const word_categories& words;
  const grammar_category* root;
  int32_t n;      // words analysed
  int32_t limit;  // items a column may hold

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
  bool dead(const grammar_category& next, int32_t e) const {
    return !grammar_category_has_rules(next) && (e >= n || !word_category_entry_find(&s, words, e, next.record.id));
  }
  int drop(int32_t e) {
    chart_column& col = run_column(chart, e);
    ++col.dropped;
    chart.clean = 0;
    if (int64_t{ptr_vector_count(&col.items)} + col.dropped > limit) return W_ABANDONED;
    return 0;
  }

  static_assert(MORPH_WORDS_MAX < 256, "a column number fits the low byte of a prediction mark");

  int predict(const grammar_category& x, int32_t e) {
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
    const cat_like* entry = word_category_entry_find(&s, words, e, x.record.id);
    if (!entry) return 0;
    chart_column& next = run_column(chart, e + 1);
    for (const chart_item* it = next.scanned; it; it = it->next)
      if (it->category == &x) return 0;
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

  int process(int32_t c) {
    chart_column& col = run_column(chart, c);
    for (int32_t k = 0; k < ptr_vector_count(&col.items); ++k) {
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
// come in one piece.
int tree_build(parse_solution& sol, int32_t levels) {
  auto* top = static_cast<chart_node*>(sol.tree);
  chart_node* last = top;
  for (chart_node* node = top; node; node = node->bfs_next) {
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
    if (int rc = tree_build(*sol, levels)) return rc;
    solution_score_add(*sol, levels);
    if (int rc = ptr_vector_push(&solutions, sol)) return rc;
  }
  return 0;
}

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
  if (fault_hit() || !(c->queue = static_cast<void**>(std::malloc(CHART_QUEUE_START * sizeof(void*))))) {
    ptr_vector_destroy(&c->columns);
    delete c;
    return E_NO_MEMORY;
  }
  c->queue_capacity = CHART_QUEUE_START;
  a.state = c;
  return 0;
}

void chart_state_reset(parse_arena& a) {
  chart_state* c = chart_state_of(a);
  if (!c) return;
  if (!c->clean) {
    const int32_t made = ptr_vector_count(&c->columns);
    const int32_t used = c->columns_in_use < 0 ? made : std::min(made, c->columns_in_use + 1);
    for (int32_t i = 0; i < used; ++i) {
      chart_column& col = *column_at(*c, i);
      ptr_vector_clear(&col.items);
      col.scanned = nullptr;
      col.dropped = 0;
    }
  }
  c->clean = 1;
  c->columns_in_use = -1;
  queue_clear(*c);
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
  std::free(c->queue);
  std::free(c->rule_flags);
  std::free(c->waits);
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
  // Every category an item can wait for is one of the grammar's own.
  if (int rc = waits_ensure(chart, static_cast<size_t>(n) + 1, g->categories.size())) return rc;
  ++chart.run;  // a new run: marks and the waiting index of the last one lapse
  chart_run run{s, parser, chart, words, parser.root_category, n, limit};
  // The start item (the root's one-element rule) is never stored: it only
  // predicts the root.
  if (grammar_category_has_rules(*run.root))
    if (int rc = run.predict(*run.root, first)) return rc;
  for (int32_t c = first; c <= last_column; ++c)
    if (int rc = run.process(c)) return rc;
  const int32_t before = ptr_vector_count(&solutions);
  const int rc = collect(run, solutions, first, last_column, levels);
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
  hash_table map{};
  item_copier(parse_solution& c) : copy(c) {}
  ~item_copier() { hash_table_free(&map); }

  int get(const chart_item* src, chart_item** out) {
    if (uintptr_t found = hash_table_lookup(&map, src, 0)) {
      *out = reinterpret_cast<chart_item*>(found);
      return 0;
    }
    int status = 0;
    void* p = solution_memory(copy, sizeof(chart_item) + sizeof(chart_item*) * static_cast<size_t>(src->dot), &status);
    if (!p) return status;
    auto* item = new (p) chart_item(*src);
    item->children = src->dot ? reinterpret_cast<chart_item**>(static_cast<char*>(p) + sizeof(chart_item)) : nullptr;
    for (int32_t k = 0; k < src->dot; ++k) item->children[k] = nullptr;
    item->next = nullptr;
    if (hash_table_insert(&map, src, 0, reinterpret_cast<uintptr_t>(item)) < 0) return E_NO_MEMORY;
    *out = item;
    return 0;
  }
};

// The tree copied node by node into the copy's arena, breadth first (the
// queue holds source and copy in turn).
int chart_copy(zx_session_info_& s, const parse_solution& src, parse_solution& copy) {
  parse_arena* a = parse_arena_of(s, PARSER_CHART);
  chart_state* c = a ? chart_state_of(*a) : nullptr;
  const auto* top = static_cast<const chart_node*>(src.tree);
  if (!c || !top || !top->item) return E_PARSER;
  item_copier items(copy);
  if (int rc = hash_table_init(&items.map, HASH_KEY_INT_PTR, 0, 0)) return rc;
  int status = 0;
  chart_node* to = solution_new<chart_node>(copy, 1, &status);
  if (!to) return status;
  chart_item* top_item = nullptr;
  if (int rc = items.get(top->item, &top_item)) return rc;
  *to = chart_node{top_item, nullptr, 0, top->level};
  chart_node* last = to;
  queue_clear(*c);
  int rc = queue_push(*c, const_cast<chart_node*>(top));
  if (!rc) rc = queue_push(*c, to);
  while (!rc && c->queue_count) {
    const auto* from = static_cast<const chart_node*>(queue_pop(*c));
    auto* into = static_cast<chart_node*>(queue_pop(*c));
    if (!from->child_count) continue;
    into->children = solution_new<chart_node*>(copy, static_cast<size_t>(from->child_count), &status);
    if (!into->children) return status;
    auto* parent = const_cast<chart_item*>(into->item);
    for (int32_t k = 0; k < from->child_count && !rc; ++k) {
      const chart_node* child = from->children[k];
      chart_node* made = solution_new<chart_node>(copy, 1, &status);
      if (!made) return status;
      chart_item* item = nullptr;
      if ((rc = items.get(child->item, &item))) break;
      *made = chart_node{item, nullptr, 0, child->level};
      into->children[into->child_count++] = made;
      last->bfs_next = made;
      last = made;
      if (k < parent->dot) parent->children[k] = item;
      rc = queue_push(*c, const_cast<chart_node*>(child));
      if (!rc) rc = queue_push(*c, made);
    }
  }
  queue_clear(*c);
  if (rc) return rc;
  copy.tree = to;
  return 0;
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
