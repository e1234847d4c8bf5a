// The rule engine: rules, the trie a prepare compiles, the run and the
// choice among competing matches.
#include "engine/library/phonetics/rulesub.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "engine/core/fault.h"
#include "engine/core/strutil.h"
#include "platform/uchar.h"

namespace zx {

// Element kinds of trie nodes.
enum node_kind : uint8_t {
  NODE_ROOT = 0,
  NODE_WORD_START = 1,
  NODE_WORD_END = 2,
  NODE_LITERAL = 3,
  NODE_ANY = 4,
  NODE_SET = 5,
  NODE_NOT_SET = 6,
};

struct rulesub_node {
  uint8_t kind = NODE_ROOT;
  uint32_t value = 0;          // NODE_LITERAL
  std::vector<uint32_t> set;   // NODE_SET, NODE_NOT_SET: sorted
  int32_t rule = -1;           // the rule (sorted position) that ends here
  int32_t below = INT32_MAX;   // the lowest rule that ends below this node
  int32_t depth = 0;           // elements from the root to this node
  std::vector<rulesub_trie> children;  // in the order compiled
  // For a node of many children: per ASCII element and per marker, the
  // children that match it, in the order compiled (empty: not made).
  std::vector<std::vector<const rulesub_node*>> dispatch;
  // For the same node and any other element: its literal children past
  // ASCII by code point, and the children that are no literal (sets, "."),
  // each with its place among the children (made with dispatch).
  struct placed {
    uint32_t value;  // the code point (wide) or 0 (others)
    uint32_t order;
    const rulesub_node* node;
  };
  struct wide_index {
    std::vector<placed> wide;
    std::vector<placed> others;
  };
  std::unique_ptr<wide_index> beyond_ascii;

  // The children matching x from the dispatch table, or null when it does
  // not cover x.
  const std::vector<const rulesub_node*>* dispatched(uint32_t x) const {
    if (dispatch.empty()) return nullptr;
    if (x < DISPATCH_ASCII) return &dispatch[x];
    if (x == MARK_WORD_START) return &dispatch[DISPATCH_ASCII];
    if (x == MARK_WORD_END) return &dispatch[DISPATCH_ASCII + 1];
    return nullptr;
  }

  static constexpr uint32_t DISPATCH_ASCII = 128;
  static constexpr size_t DISPATCH_MIN_CHILDREN = 8;

  bool matches(uint32_t x) const {
    if (kind == NODE_LITERAL) return x == value;  // most nodes: no jump through the table below
    switch (kind) {
      case NODE_WORD_START: return x == MARK_WORD_START;
      case NODE_WORD_END: return x == MARK_WORD_END;
      case NODE_ANY: return true;
      case NODE_SET: return std::binary_search(set.begin(), set.end(), x);
      case NODE_NOT_SET: return !std::binary_search(set.begin(), set.end(), x);
      default: return false;
    }
  }
};

void rulesub_node_free::operator()(rulesub_node* n) const noexcept { delete n; }

namespace {

// A pending text beyond this many elements means rewinding grows it without
// end: rewinding stops as if the budget were used up.
constexpr size_t INPUT_ELEMENTS_MAX = 65536;

const char* const TEXT_MEMORY = "Memory allocation failed";

int fail(char* error, int result, const char* text) {
  std::snprintf(error, RULESUB_ERROR_SIZE, "%s", text);
  return result;
}

bool is_marker(uint32_t x) { return x == MARK_WORD_START || x == MARK_WORD_END; }

size_t utf8_length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Code points of text; false when there are more than max.
bool decode(std::string_view text, size_t max, std::vector<uint32_t>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    int32_t cp = uchar_next(text.data(), text.size(), &pos);
    if (out.size() == max) return false;
    out.push_back(cp < 0 ? uint32_t('?') : static_cast<uint32_t>(cp));
  }
  return true;
}

bool begins_with(const std::vector<uint32_t>& cps, const char* ascii) {
  size_t n = std::strlen(ascii);
  if (cps.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (cps[i] != static_cast<unsigned char>(ascii[i])) return false;
  return true;
}

// Whether the last element of a search is an unescaped "$" outside a set.
bool ends_at_word_end(const std::vector<uint32_t>& cps) {
  bool in_set = false, last_end = false;
  for (size_t i = 0; i < cps.size(); ++i) {
    last_end = false;
    uint32_t c = cps[i];
    if (c == '\\') {
      ++i;
    } else if (in_set) {
      if (c == ']') in_set = false;
    } else if (c == '[') {
      in_set = true;
    } else if (c == '$') {
      last_end = true;
    }
  }
  return last_end && !in_set;
}

// The child of at for the element, added when at has none.
rulesub_node* child_get(rulesub_node& at, uint8_t kind, uint32_t value, std::vector<uint32_t>& set) {
  for (rulesub_trie& c : at.children) {
    if (c->kind != kind) continue;
    if (kind == NODE_LITERAL && c->value != value) continue;
    if ((kind == NODE_SET || kind == NODE_NOT_SET) && c->set != set) continue;
    return c.get();
  }
  if (fault_hit()) throw std::bad_alloc();
  rulesub_trie n(new rulesub_node());
  n->kind = kind;
  n->depth = at.depth + 1;
  n->value = value;
  n->set.swap(set);
  at.children.push_back(std::move(n));
  return at.children.back().get();
}

// Walks the rule's search from the root, adding what is missing: 0 or 11
// with the error text.
int compile(rulesub_node& root, rulesub_rule& rule, int32_t position, char* error) {
  const std::vector<uint32_t>& cps = rule.search;
  const size_t n = cps.size();
  rulesub_node* at = &root;
  int32_t walked = 0, consumed = -1;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = cps[i];
    uint8_t kind = NODE_LITERAL;
    uint32_t value = c;
    std::vector<uint32_t> set;
    if (c == '\\') {
      if (i + 1 < n) value = cps[++i];
    } else if (c == '^') {
      if (i != 0) return fail(error, RS_SYNTAX, "'^' must be first char of rule");
      kind = NODE_WORD_START;
    } else if (c == '$') {
      if (i != n - 1) return fail(error, RS_SYNTAX, "'$' must be last char of rule");
      kind = NODE_WORD_END;
    } else if (c == '.') {
      kind = NODE_ANY;
    } else if (c == '[') {
      kind = NODE_SET;
      ++i;
      if (i < n && cps[i] == '^') {
        kind = NODE_NOT_SET;
        ++i;
      }
      for (; i < n && cps[i] != ']'; ++i) {
        uint32_t m = cps[i];
        if (m == '\\' && i + 1 < n)
          m = cps[++i];
        else if (m == '$')
          m = MARK_WORD_END;
        else if (m == '^')
          m = MARK_WORD_START;
        set.push_back(m);
      }
      if (i >= n) return fail(error, RS_SYNTAX, "No closing ']' in rule");
      std::sort(set.begin(), set.end());
    } else if (c == '/') {
      if (i == 0) return fail(error, RS_SYNTAX, "'/' cannot be first char of rule");
      if (consumed >= 0) return fail(error, RS_SYNTAX, "Extraneous '/' in rule");
      consumed = walked;
      continue;
    }
    at = child_get(*at, kind, value, set);
    ++walked;
  }
  if (at->rule >= 0) return fail(error, RS_SYNTAX, "Duplicate rule found");
  at->rule = position;
  rule.search_length = walked;
  rule.consumed_length = consumed >= 0 ? consumed : walked;
  return RS_OK;
}

// Gives every node of many children its dispatch table, so that a run
// tries only the children an element can match.
void dispatch_make(rulesub_node& node) {
  for (rulesub_trie& c : node.children) dispatch_make(*c);
  if (node.children.size() < rulesub_node::DISPATCH_MIN_CHILDREN) return;
  node.dispatch.assign(rulesub_node::DISPATCH_ASCII + 2, std::vector<const rulesub_node*>());
  for (uint32_t x = 0; x < rulesub_node::DISPATCH_ASCII + 2; ++x) {
    const uint32_t e = x < rulesub_node::DISPATCH_ASCII ? x : x == rulesub_node::DISPATCH_ASCII ? MARK_WORD_START
                                                                                                  : MARK_WORD_END;
    for (const rulesub_trie& c : node.children)
      if (c->matches(e)) node.dispatch[x].push_back(c.get());
  }
  node.beyond_ascii = std::make_unique<rulesub_node::wide_index>();
  rulesub_node::wide_index& b = *node.beyond_ascii;
  for (uint32_t i = 0; i < node.children.size(); ++i) {
    const rulesub_node* c = node.children[i].get();
    if (c->kind == NODE_LITERAL && c->value >= rulesub_node::DISPATCH_ASCII && !is_marker(c->value))
      b.wide.push_back({c->value, i, c});
    else if (c->kind != NODE_LITERAL && c->kind != NODE_WORD_START && c->kind != NODE_WORD_END)
      b.others.push_back({0, i, c});
  }
  std::sort(b.wide.begin(), b.wide.end(),
            [](const rulesub_node::placed& a, const rulesub_node::placed& z) { return a.value < z.value; });
}

// Gives every node the lowest rule a search under way there can still find.
int32_t below_make(rulesub_node& node) {
  for (rulesub_trie& c : node.children)
    node.below = std::min({node.below, below_make(*c), c->rule >= 0 ? c->rule : INT32_MAX});
  return node.below;
}

// Past ASCII, the children of a node of many children that match x: the
// one literal child of x by a binary search, in its place among the sets.
template <class Take>
__attribute__((noinline)) uint64_t wide_children_matching(const rulesub_node& node, uint32_t x, Take&& take) {
  const rulesub_node::wide_index& b = *node.beyond_ascii;
  auto it = std::lower_bound(b.wide.begin(), b.wide.end(), x,
                             [](const rulesub_node::placed& a, uint32_t v) { return a.value < v; });
  const rulesub_node* literal = it != b.wide.end() && it->value == x ? it->node : nullptr;
  const uint32_t literal_order = literal ? it->order : 0;
  for (const rulesub_node::placed& o : b.others) {
    if (literal && literal_order < o.order) {
      take(literal);
      literal = nullptr;
    }
    if (o.node->matches(x)) take(o.node);
  }
  if (literal) take(literal);
  return b.others.size();
}



}  // namespace

std::unique_ptr<phonetics_work> phonetics_work_create() {
  try {
    if (fault_hit()) throw std::bad_alloc();
    auto w = std::make_unique<phonetics_work>();
    // Room for the largest text: every character a word of its own, with
    // both markers.
    const size_t elements = 3 * RULESUB_TEXT_MAX;
    w->input.reserve(elements);
    w->scanned.reserve(elements);
    w->output.reserve(elements);
    w->matches.reserve(256);
    w->match_ends.reserve(256);
    w->active.reserve(256);
    w->added.reserve(256);
    w->choices.reserve(256);
    return w;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<rulesub> rulesub_create() {
  if (fault_hit()) return nullptr;
  return std::unique_ptr<rulesub>(new (std::nothrow) rulesub());
}

int rulesub_rule_add(rulesub& r, std::string_view search, std::string_view replacement, int32_t priority,
                     int32_t flags) {
  if (r.state != RULESUB_NEW) return fail(r.error, RS_STATE, "Rules cannot be added after prepare");
  if ((flags & RULE_REWIND) && (flags & RULE_IGNORE))
    return fail(r.error, RS_STATE, "Can't use REWIND and IGNORE flag together");
  try {
    if (fault_hit()) throw std::bad_alloc();
    rulesub_rule rule;
    const int number = static_cast<int>(r.rules.size()) + 1;
    if (!decode(search, RULE_TEXT_MAX, rule.search) || !decode(replacement, RULE_TEXT_MAX, rule.replacement)) {
      char text[RULESUB_ERROR_SIZE];
      std::snprintf(text, sizeof text, "Rule %d: a search or replacement longer than %d characters", number,
                    static_cast<int>(RULE_TEXT_MAX));
      return fail(r.error, RS_SYNTAX, text);
    }
    if (rule.search.empty()) return fail(r.error, RS_STATE, "Search or replace string not specified");
    // A space never lies inside a word: these searches stand for one.
    if (begins_with(rule.search, "^ $") || begins_with(rule.search, "^\\ $")) rule.search.assign(1, ' ');
    if (rule.search.front() == '^') rule.anchored.push_back(MARK_WORD_START);
    rule.anchored.insert(rule.anchored.end(), rule.replacement.begin(), rule.replacement.end());
    if (ends_at_word_end(rule.search)) rule.anchored.push_back(MARK_WORD_END);
    rule.priority = priority;
    rule.flags = flags;
    rule.number = number;
    r.rules.push_back(std::move(rule));
  } catch (const std::bad_alloc&) {
    return fail(r.error, RS_MEMORY, TEXT_MEMORY);
  }
  r.error[0] = 0;
  return RS_OK;
}

int rulesub_prepare(rulesub& r) {
  r.error[0] = 0;
  if (r.state != RULESUB_NEW) return fail(r.error, RS_STATE, "Invalid state for prepare");
  // Higher priority first; equal priorities keep the order they were added in.
  std::sort(r.rules.begin(), r.rules.end(), [](const rulesub_rule& a, const rulesub_rule& b) {
    return a.priority != b.priority ? a.priority > b.priority : a.number < b.number;
  });
  for (size_t i = 0; i < r.rules.size(); ++i) r.rules[i].number = static_cast<int32_t>(i);
  try {
    if (fault_hit()) throw std::bad_alloc();
    rulesub_trie root(new rulesub_node());
    for (size_t i = 0; i < r.rules.size(); ++i)
      if (int rc = compile(*root, r.rules[i], static_cast<int32_t>(i), r.error)) return rc;
    dispatch_make(*root);
    below_make(*root);
    r.trie = std::move(root);
  } catch (const std::bad_alloc&) {
    return fail(r.error, RS_MEMORY, TEXT_MEMORY);
  }
  r.state = RULESUB_PREPARED;
  return RS_OK;
}

namespace {

// The choice kept as matches come, in the order found.  The stated
// selection takes the first match of the highest rank, or, when matches end
// before it begins, the selection among those (the first match ends before
// it begins: that is the test).  So a match changes the choice only when it
// outranks every match before it, and then the choice is either that match
// or the one made when the matches ending before it began were all in.
// choices[i] is the choice among matches[0 .. i].
struct match_choice {
  int32_t rank = INT32_MAX;  // the highest rank so far (lowest rule number)

  // Adds matches[i] (those before it added) and gives the choice.
  size_t add(const std::vector<rulesub_rule>& rules, const int32_t* matches, const int32_t* ends, size_t i,
             std::vector<uint32_t>& choices) {
    const rulesub_rule& rule = rules[static_cast<size_t>(matches[i])];
    size_t chosen = i > 0 ? choices[i - 1] : 0;
    if (rule.number < rank) {
      rank = rule.number;
      chosen = i;
      const int32_t begin = ends[i] - rule.search_length + 1;
      if (begin > ends[0]) chosen = choices[before(ends, i, begin) - 1];
    }
    choices.push_back(static_cast<uint32_t>(chosen));
    return chosen;
  }

  // How many of the first count matches end before position begin.
  static size_t before(const int32_t* ends, size_t count, int32_t begin) {
    return static_cast<size_t>(std::lower_bound(ends, ends + count, begin) - ends);
  }
};

}  // namespace

size_t rulesub_match_select(const std::vector<rulesub_rule>& rules, const int32_t* matches, const int32_t* ends,
                            size_t count, std::vector<uint32_t>& choices) {
  choices.clear();
  match_choice choice;
  size_t chosen = 0;
  for (size_t i = 0; i < count; ++i) chosen = choice.add(rules, matches, ends, i, choices);
  return chosen;
}

size_t rulesub_match_select(const std::vector<rulesub_rule>& rules, const int32_t* matches, const int32_t* ends,
                            size_t count) {
  std::vector<uint32_t> choices;
  return rulesub_match_select(rules, matches, ends, count, choices);
}

int rulesub_run(const rulesub& r, phonetics_work& w, std::string_view input, char* out, size_t limit,
                uint64_t& steps) {
  w.error[0] = 0;
  out[0] = 0;
  if (input.empty()) return RS_OK;
  if (r.state != RULESUB_PREPARED || !r.trie) return fail(w.error, RS_STATE, "Rules are not prepared");
  try {
    w.input.clear();
    w.scanned.clear();
    w.output.clear();
    w.matches.clear();
    w.match_ends.clear();
    w.choices.clear();
    w.active.clear();
    w.added.clear();

    // The element stream, in text order (built in output, then turned over
    // onto the input so that it pops in text order).
    bool in_word = false;
    size_t pos = 0;
    while (pos < input.size()) {
      uint32_t cp = static_cast<unsigned char>(input[pos]);
      bool space = false;
      if (cp < 0x80) {
        // ASCII, the common case: its white space without a table look-up.
        ++pos;
        space = cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
      } else {
        const int32_t decoded = uchar_next(input.data(), input.size(), &pos);
        cp = decoded < 0 ? uint32_t('?') : static_cast<uint32_t>(decoded);
        space = codepoint_is_space(static_cast<int32_t>(cp)) != 0;
      }
      if (space) {
        if (in_word) w.output.push_back(MARK_WORD_END);
        in_word = false;
      } else if (!in_word) {
        w.output.push_back(MARK_WORD_START);
        in_word = true;
      }
      w.output.push_back(cp);
    }
    if (in_word) w.output.push_back(MARK_WORD_END);
    w.input.assign(w.output.rbegin(), w.output.rend());
    w.output.clear();

    uint64_t budget = static_cast<uint64_t>(w.input.size()) * r.rules.size() * 2;
    bool circular = false;
    size_t out_bytes = 0;
    // Elements go out as they are decided, markers left out, up to the first
    // that does not fit.
    char* cursor = out;
    size_t space = limit;
    bool cut = false;
    auto put = [&](uint32_t x) {
      if (is_marker(x)) return;
      out_bytes += utf8_length(x);
      if (cut) return;
      if (x - 1 < 0x7F) {  // ASCII but the terminator, as codepoint_put writes it
        if (space == 0) {
          cut = true;
          return;
        }
        *cursor++ = static_cast<char>(x);
        --space;
      } else if (codepoint_put(static_cast<int32_t>(x), &cursor, &space) == 0) {
        cut = true;
      }
    };
    const rulesub_node* root = r.trie.get();
    match_choice choice;
    size_t chosen = 0;
    auto take = [&w](const rulesub_node* c, int32_t p) {
      if (c->rule >= 0) {
        w.matches.push_back(c->rule);
        w.match_ends.push_back(p);
      }
      if (!c->children.empty()) w.added.push_back(c);
    };
    // Whether no search under way can change the choice.  Only a match that
    // outranks every match found changes it (match_choice), to itself when
    // no match ends before it begins, else to the choice made once the
    // matches ending before it began were in.  The choice settles when
    // every search that can still find such a match began after the first
    // match ended, and the choice was the same once the matches ending
    // before it began were in.  (A search yet to begin begins after every
    // match found: if it finds one that outranks them, the choice stands.)
    auto settled = [&] {
      const int32_t next = static_cast<int32_t>(w.scanned.size());
      for (const rulesub_node* a : w.active) {
        if (a->below >= choice.rank) continue;
        const int32_t start = next - a->depth;  // where its search began
        if (start <= w.match_ends[0]) return false;
        if (w.choices[match_choice::before(w.match_ends.data(), w.matches.size(), start) - 1] != chosen)
          return false;
      }
      return true;
    };
    // Drops the scanned elements before position from, and the matches and
    // searches that began there: what is left is what scanning from there
    // would have found, in the same order.  Gives the searches looked over
    // and the matches kept.
    auto carry = [&](size_t from) -> uint64_t {
      const size_t searches = w.active.size();
      choice = match_choice();
      w.choices.clear();
      if (from == w.scanned.size()) {
        w.scanned.clear();
        w.matches.clear();
        w.match_ends.clear();
        w.active.clear();
        return searches;
      }
      const int32_t shift = static_cast<int32_t>(from);
      w.scanned.erase(w.scanned.begin(), w.scanned.begin() + shift);
      size_t kept = 0;
      for (size_t i = 0; i < w.matches.size(); ++i) {
        const int32_t end = w.match_ends[i] - shift;
        if (end < r.rules[static_cast<size_t>(w.matches[i])].search_length - 1) continue;
        w.matches[kept] = w.matches[i];
        w.match_ends[kept] = end;
        chosen = choice.add(r.rules, w.matches.data(), w.match_ends.data(), kept++, w.choices);
      }
      w.matches.resize(kept);
      w.match_ends.resize(kept);
      kept = 0;
      const int32_t next = static_cast<int32_t>(w.scanned.size()) + shift;  // before the scanned were dropped
      for (const rulesub_node* a : w.active)
        if (next - a->depth >= shift) w.active[kept++] = a;
      w.active.erase(w.active.begin() + static_cast<std::ptrdiff_t>(kept), w.active.end());
      return searches + w.matches.size();
    };
    // Every step of the trie counts against the caller's steps; past them
    // the run stops and what is pending goes out as it stands.  An element's
    // steps are counted, then weighed against what is left.
    bool out_of_steps = false;
    uint64_t left = steps;  // in a register: the caller's count may alias anything

    while (!w.input.empty() && out_bytes <= limit) {
      const uint32_t x = w.input.back();
      w.input.pop_back();
      const int32_t p = static_cast<int32_t>(w.scanned.size());
      w.scanned.push_back(x);
      // The root first, then the nodes the previous element reached, the
      // latest first; nodes reached now wait for the next element.
      w.added.clear();
      const size_t found = w.matches.size();
      // The element and each node tried for it; a node of few children
      // tries at most DISPATCH_MIN_CHILDREN, one of many only those the
      // element can match, or past ASCII its sets.
      uint64_t used = 1 + w.active.size();
      const rulesub_node* node = root;
      for (size_t i = w.active.size();; node = w.active[--i]) {
        if (const std::vector<const rulesub_node*>* some = node->dispatched(x)) {
          for (const rulesub_node* c : *some) take(c, p);
        } else if (node->dispatch.empty()) {
          for (const rulesub_trie& c : node->children)
            if (c->matches(x)) take(c.get(), p);
        } else {
          used += wide_children_matching(*node, x, [&](const rulesub_node* c) { take(c, p); });
        }
        if (i == 0) break;
      }
      for (size_t i = found; i < w.matches.size(); ++i)  // the choice kept up to date
        chosen = choice.add(r.rules, w.matches.data(), w.match_ends.data(), i, w.choices);
      used += w.matches.size() - found;  // each match weighed as it is found
      if (used > left) {
        left = 0;
        out_of_steps = true;
        break;
      }
      left -= used;
      w.active.swap(w.added);
      if (w.input.empty()) w.active.clear();

      // Apply matches while the choice is settled.  A match that changes
      // nothing after what it replaced carries the scan on: searching again
      // from there would find what was found from there, in the same order.
      while (w.active.empty() || (!w.matches.empty() && settled())) {
        if (w.matches.empty()) {
          for (uint32_t e : w.scanned) put(e);
          w.scanned.clear();
          break;
        }
        const rulesub_rule& rule = r.rules[static_cast<size_t>(w.matches[chosen])];
        const size_t start = static_cast<size_t>(w.match_ends[chosen] - rule.search_length + 1);
        const size_t rest = start + static_cast<size_t>(rule.consumed_length);
        for (size_t i = 0; i < start; ++i) put(w.scanned[i]);
        bool consumed_text = false;
        for (size_t i = start; i < rest; ++i) consumed_text = consumed_text || !is_marker(w.scanned[i]);
        const bool rewinds = (rule.flags & RULE_REWIND) && budget > 0;
        // A rule that took only markers puts none back: that would match again.
        const bool new_word = (rule.flags & RULE_NEW_WORD) && consumed_text;
        if (rewinds || new_word)  // what follows is scanned again
          for (size_t i = w.scanned.size(); i-- > rest;) w.input.push_back(w.scanned[i]);
        if (rewinds) {
          if (--budget == 0) circular = true;
          for (size_t i = rule.anchored.size(); i-- > 0;) w.input.push_back(rule.anchored[i]);
          if (w.input.size() > INPUT_ELEMENTS_MAX) {
            budget = 0;
            circular = true;
          }
        } else if (rule.flags & RULE_IGNORE) {
          for (size_t i = start; i < rest; ++i) put(w.scanned[i]);
        } else {
          for (uint32_t e : rule.anchored) put(e);
        }
        if (new_word) w.input.push_back(MARK_WORD_START);
        // The match applied, the searches looked over and the matches kept.
        const uint64_t looked = 1 + carry(rewinds || new_word ? w.scanned.size() : rest);
        if (looked > left) {
          left = 0;
          out_of_steps = true;
          break;
        }
        left -= looked;
        if (rewinds || new_word || out_bytes > limit) break;
      }
      if (out_of_steps) break;
    }

    steps = left;
    if (out_of_steps) {
      // The text not rewritten yet, as it stands.
      for (uint32_t e : w.scanned) put(e);
      for (size_t i = w.input.size(); i-- > 0 && out_bytes <= limit;) put(w.input[i]);
    }
    *cursor = 0;
    if (cut) return fail(w.error, RS_TRUNCATED, "Output was truncated");
    // Steps spent stop the run as circular rewinding does; the text says
    // which it was.
    if (out_of_steps && circular)
      return fail(w.error, RS_CIRCULAR,
                  "Rules with REWIND flag caused circular replacement, and rewriting then spent the steps one call "
                  "may take; the rest of the text was left as it stands.");
    if (out_of_steps)
      return fail(w.error, RS_CIRCULAR,
                  "Rewriting spent the steps one call may take; the rest of the text was left as it stands.");
    if (circular) return fail(w.error, RS_CIRCULAR, "Rules with REWIND flag caused circular replacement.");
    return RS_OK;
  } catch (const std::bad_alloc&) {
    out[0] = 0;
    return fail(w.error, RS_MEMORY, TEXT_MEMORY);
  }
}

std::string codepoints_text(const std::vector<uint32_t>& cps) {
  std::string out;
  char buf[4];
  for (uint32_t cp : cps) {
    int n = uchar_intcopy(static_cast<int32_t>(cp), buf, sizeof buf);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace zx
