// The rule engine's run written plainly from its statement, apart from the
// engine's run: its own trie of the prepared rules (no dispatch tables),
// windows that last until no search is under way, every match of a window
// collected and the stated selection among them, made by recursion.  It
// spends no steps, so it gives the result a run has when its steps never
// run out.  Tests compare the engine's run with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/strutil.h"
#include "engine/library/phonetics/rulesub.h"
#include "platform/uchar.h"

namespace zxtest {

struct rulesub_answer {
  int result = 0;
  std::string out;
  bool operator==(const rulesub_answer& o) const { return result == o.result && out == o.out; }
};

inline std::ostream& operator<<(std::ostream& os, const rulesub_answer& a) {
  return os << a.result << " \"" << a.out << "\"";
}

namespace reference_detail {

enum kind { START, END, LITERAL, ANY, SET, NOT_SET };

struct element {
  kind k = LITERAL;
  std::vector<uint32_t> values;  // the literal, or the set (sorted)
  bool operator==(const element& o) const { return k == o.k && values == o.values; }
  bool matches(uint32_t x) const {
    bool in = false;
    for (uint32_t v : values) in = in || v == x;
    switch (k) {
      case START: return x == zx::MARK_WORD_START;
      case END: return x == zx::MARK_WORD_END;
      case ANY: return true;
      case NOT_SET: return !in;
      default: return in;
    }
  }
};

struct node {
  element e;
  int rule = -1;
  std::vector<size_t> children;  // in the order made
};

struct parsed {
  std::vector<element> elements;
  size_t consumed = 0;
};

// A prepared rule's search as elements (its syntax was checked by the prepare).
inline parsed parse(const std::vector<uint32_t>& s) {
  parsed p;
  bool slash = false;
  for (size_t i = 0; i < s.size(); ++i) {
    element e;
    const uint32_t c = s[i];
    if (c == '\\') {
      e.values.push_back(i + 1 < s.size() ? s[++i] : c);
    } else if (c == '^') {
      e.k = START;
    } else if (c == '$') {
      e.k = END;
    } else if (c == '.') {
      e.k = ANY;
    } else if (c == '[') {
      e.k = SET;
      if (s[++i] == '^') {
        e.k = NOT_SET;
        ++i;
      }
      for (; s[i] != ']'; ++i) {
        uint32_t m = s[i];
        if (m == '\\')
          m = s[++i];
        else if (m == '$')
          m = zx::MARK_WORD_END;
        else if (m == '^')
          m = zx::MARK_WORD_START;
        e.values.push_back(m);
      }
      std::sort(e.values.begin(), e.values.end());
    } else if (c == '/') {
      p.consumed = p.elements.size();
      slash = true;
      continue;
    } else {
      e.values.push_back(c);
    }
    p.elements.push_back(e);
  }
  if (!slash) p.consumed = p.elements.size();
  return p;
}

struct found {
  int rule;
  size_t end;
};

// The stated selection over m[0 .. n).
inline size_t select(const std::vector<found>& m, size_t n, const std::vector<parsed>& rules) {
  auto lowest = [&](size_t last) {  // the first match of m[0 .. last] with the lowest rule
    size_t best = 0;
    for (size_t i = 1; i <= last; ++i)
      if (m[i].rule < m[best].rule) best = i;
    return best;
  };
  size_t k = lowest(n - 1);
  while (k > 0) {
    const size_t first = m[k].end + 1 - rules[static_cast<size_t>(m[k].rule)].elements.size();
    size_t before = 0;  // matches below k that end before m[k] begins
    while (before < k && m[before].end < first) ++before;
    if (before == 0) return k;
    const size_t a = select(m, before, rules);
    const size_t l = a > 0 ? lowest(a - 1) : 0;
    k = a > 0 && m[l].rule < m[a].rule ? l : a;
  }
  return k;
}

}  // namespace reference_detail

// The run of a prepared rulesub on input, its output cut at limit bytes.
inline rulesub_answer rulesub_reference(const rulesub& r, std::string_view input, size_t limit) {
  using namespace reference_detail;
  rulesub_answer answer;
  std::vector<parsed> rules;
  std::vector<node> trie(1);
  for (const zx::rulesub_rule& rule : r.rules) {
    rules.push_back(parse(rule.search));
    size_t at = 0;
    for (const element& e : rules.back().elements) {
      size_t next = 0;
      for (size_t c : trie[at].children)
        if (trie[c].e == e) next = c;
      if (next == 0) {
        trie.push_back(node{e, -1, {}});
        next = trie.size() - 1;
        trie[at].children.push_back(next);
      }
      at = next;
    }
    trie[at].rule = static_cast<int>(rules.size() - 1);
  }

  // The element stream: each word between its markers.
  std::vector<uint32_t> stream;
  bool in_word = false;
  for (size_t pos = 0; pos < input.size();) {
    const int32_t cp = zx::uchar_next(input.data(), input.size(), &pos);
    const uint32_t x = cp < 0 ? uint32_t('?') : static_cast<uint32_t>(cp);
    const bool space = zx::codepoint_is_space(static_cast<int32_t>(x)) != 0;
    if (space && in_word) stream.push_back(zx::MARK_WORD_END);
    if (!space && !in_word) stream.push_back(zx::MARK_WORD_START);
    in_word = !space;
    stream.push_back(x);
  }
  if (in_word) stream.push_back(zx::MARK_WORD_END);
  std::vector<uint32_t> pending(stream.rbegin(), stream.rend());  // pops in text order

  uint64_t budget = pending.size() * r.rules.size() * 2;
  bool circular = false;
  std::vector<uint32_t> out, scanned;
  size_t out_bytes = 0;
  auto put = [&](uint32_t x) {
    if (x == zx::MARK_WORD_START || x == zx::MARK_WORD_END) return;
    out.push_back(x);
    out_bytes += x < 0x80 ? 1 : x < 0x800 ? 2 : x < 0x10000 ? 3 : 4;
  };
  std::vector<found> matches;
  std::vector<size_t> active, added, order;
  // Past the limit nothing more is written: the rest changes no result.
  while (!pending.empty() && out_bytes <= limit) {
    const uint32_t x = pending.back();
    pending.pop_back();
    const size_t p = scanned.size();
    scanned.push_back(x);
    order.assign(1, 0);  // the root, then the latest reached first
    order.insert(order.end(), active.rbegin(), active.rend());
    added.clear();
    for (size_t n : order)
      for (size_t c : trie[n].children) {
        if (!trie[c].e.matches(x)) continue;
        if (trie[c].rule >= 0) matches.push_back({trie[c].rule, p});
        if (!trie[c].children.empty()) added.push_back(c);
      }
    active = added;
    if (pending.empty()) active.clear();
    if (!active.empty()) continue;
    if (matches.empty()) {
      for (uint32_t e : scanned) put(e);
      scanned.clear();
      continue;
    }
    const found chosen = matches[select(matches, matches.size(), rules)];
    const zx::rulesub_rule& rule = r.rules[static_cast<size_t>(chosen.rule)];
    const size_t start = chosen.end + 1 - rules[static_cast<size_t>(chosen.rule)].elements.size();
    const size_t rest = start + rules[static_cast<size_t>(chosen.rule)].consumed;
    for (size_t i = 0; i < start; ++i) put(scanned[i]);
    bool text = false;
    for (size_t i = start; i < rest; ++i)
      text = text || (scanned[i] != zx::MARK_WORD_START && scanned[i] != zx::MARK_WORD_END);
    for (size_t i = scanned.size(); i-- > rest;) pending.push_back(scanned[i]);
    if ((rule.flags & zx::RULE_REWIND) && budget > 0) {
      if (--budget == 0) circular = true;
      for (size_t i = rule.anchored.size(); i-- > 0;) pending.push_back(rule.anchored[i]);
      if (pending.size() > 65536) {  // the engine's bound on a growing pending text
        budget = 0;
        circular = true;
      }
    } else if (rule.flags & zx::RULE_IGNORE) {
      for (size_t i = start; i < rest; ++i) put(scanned[i]);
    } else {
      for (uint32_t e : rule.anchored) put(e);
    }
    if ((rule.flags & zx::RULE_NEW_WORD) && text) pending.push_back(zx::MARK_WORD_START);
    scanned.clear();
    matches.clear();
  }

  // Whole characters up to the limit.
  std::string bytes(limit + 4, '\0');
  char* cursor = bytes.data();
  size_t space = limit;
  bool cut = false;
  for (uint32_t x : out)
    if (zx::codepoint_put(static_cast<int32_t>(x), &cursor, &space) == 0) {
      cut = true;
      break;
    }
  answer.out.assign(bytes.data(), static_cast<size_t>(cursor - bytes.data()));
  answer.result = cut ? zx::RS_TRUNCATED : circular ? zx::RS_CIRCULAR : zx::RS_OK;
  return answer;
}

}  // namespace zxtest
