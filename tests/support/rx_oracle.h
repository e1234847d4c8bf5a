// What the regular-expression library itself answers, asked directly and
// apart from the engine's adapter and its reader of expressions: the
// bytes an expression matches at a start, what a search finds, and the
// least step limit a match needs.  The tests hold the reader and the
// adapter's filters against it.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rxoracle {

struct code_free {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
using code_ptr = std::unique_ptr<pcre2_code, code_free>;
struct data_free {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct context_free {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};

// The expression compiled as the engine compiles it (UTF-8), with machine
// code when asked and the platform gives it; null when it does not compile.
inline code_ptr compiled(const std::string& x, bool machine = false) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ptr c(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(x.data()), x.size(), PCRE2_UTF | PCRE2_USE_OFFSET_LIMIT,
                           &error, &offset, nullptr));
  if (c && machine) pcre2_jit_compile(c.get(), PCRE2_JIT_COMPLETE);
  return c;
}

// The ASCII bytes b for which the expression, anchored at the start of
// 32 b, matches and takes at least one of them.
inline std::bitset<128> ascii_taken_at_start(const std::string& x) {
  std::bitset<128> out;
  const code_ptr c = compiled(x);
  if (!c) return out;
  std::unique_ptr<pcre2_match_data, data_free> md(pcre2_match_data_create_from_pattern(c.get(), nullptr));
  for (unsigned b = 0; b < 128; ++b) {
    const std::string subject(32, static_cast<char>(b));
    const int rc = pcre2_match(c.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                               PCRE2_ANCHORED, md.get(), nullptr);
    if (rc > 0 && pcre2_get_ovector_pointer(md.get())[1] > 0) out.set(b);
  }
  return out;
}

struct found {
  bool matched = false;
  size_t start = 0, end = 0;
};

// The library's own search from start, without limits.
inline found search(const std::string& x, const std::string& subject, size_t start) {
  found f;
  const code_ptr c = compiled(x);
  if (!c) return f;
  std::unique_ptr<pcre2_match_data, data_free> md(pcre2_match_data_create_from_pattern(c.get(), nullptr));
  const int rc =
      pcre2_match(c.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0, md.get(), nullptr);
  if (rc > 0) {
    f.matched = true;
    f.start = pcre2_get_ovector_pointer(md.get())[0];
    f.end = pcre2_get_ovector_pointer(md.get())[1];
  }
  return f;
}

// The library's match held to start by an offset limit (as the engine
// holds an anchored match), by the machine code or the interpreter, under
// a step limit of limit: matched or not, or limited when it reached it.
struct held {
  found f;
  bool limited = false;
};
inline held held_at(const std::string& x, const std::string& subject, size_t start, bool machine, uint32_t limit) {
  held h;
  const code_ptr c = compiled(x, machine);
  if (!c) return h;
  std::unique_ptr<pcre2_match_data, data_free> md(pcre2_match_data_create_from_pattern(c.get(), nullptr));
  std::unique_ptr<pcre2_match_context, context_free> mc(pcre2_match_context_create(nullptr));
  pcre2_set_offset_limit(mc.get(), start);
  pcre2_set_match_limit(mc.get(), limit);
  const int rc = pcre2_match(c.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                             machine ? 0 : PCRE2_NO_JIT, md.get(), mc.get());
  h.limited = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
              rc == PCRE2_ERROR_JIT_STACKLIMIT;
  if (rc > 0) {
    h.f.matched = true;
    h.f.start = pcre2_get_ovector_pointer(md.get())[0];
    h.f.end = pcre2_get_ovector_pointer(md.get())[1];
  }
  return h;
}

// The least step limit under which a match anchored at the subject's start
// ends (matching or not), by the machine code or the interpreter; 0 when
// it needs more than most.
inline uint32_t least_limit(const std::string& x, const std::string& subject, bool machine, uint32_t most) {
  const code_ptr c = compiled(x, machine);
  if (!c) return 0;
  std::unique_ptr<pcre2_match_data, data_free> md(pcre2_match_data_create_from_pattern(c.get(), nullptr));
  std::unique_ptr<pcre2_match_context, context_free> mc(pcre2_match_context_create(nullptr));
  pcre2_set_offset_limit(mc.get(), 0);
  pcre2_set_depth_limit(mc.get(), 1u << 30);
  pcre2_set_heap_limit(mc.get(), 1u << 30);
  auto ends = [&](uint32_t limit) {
    pcre2_set_match_limit(mc.get(), limit);
    return pcre2_match(c.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                       machine ? 0 : PCRE2_NO_JIT, md.get(), mc.get()) != PCRE2_ERROR_MATCHLIMIT;
  };
  if (!ends(most)) return 0;
  uint32_t low = 0, high = most;  // low fails, high ends
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    (ends(mid) ? high : low) = mid;
  }
  return high;
}

// What one match anchored at the subject's start does, by the machine code
// or the interpreter, with a callout before every item of the expression:
// the items it passes (callouts made) and the least step limit under which
// it ends (0: more than most).
struct passes {
  uint64_t items = 0;
  uint32_t least_limit = 0;
};
inline passes items_passed(const std::string& x, const std::string& subject, bool machine, uint32_t most) {
  passes out;
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ptr c(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(x.data()), x.size(),
                           PCRE2_UTF | PCRE2_USE_OFFSET_LIMIT | PCRE2_AUTO_CALLOUT, &error, &offset, nullptr));
  if (!c) return out;
  if (machine) pcre2_jit_compile(c.get(), PCRE2_JIT_COMPLETE);
  std::unique_ptr<pcre2_match_data, data_free> md(pcre2_match_data_create_from_pattern(c.get(), nullptr));
  std::unique_ptr<pcre2_match_context, context_free> mc(pcre2_match_context_create(nullptr));
  pcre2_set_offset_limit(mc.get(), 0);
  pcre2_set_depth_limit(mc.get(), 1u << 30);
  pcre2_set_heap_limit(mc.get(), 1u << 30);
  uint64_t calls = 0;
  pcre2_set_callout(
      mc.get(), [](pcre2_callout_block*, void* n) { return ++*static_cast<uint64_t*>(n), 0; }, &calls);
  auto ends = [&](uint32_t limit) {
    calls = 0;
    pcre2_set_match_limit(mc.get(), limit);
    return pcre2_match(c.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                       machine ? 0 : PCRE2_NO_JIT, md.get(), mc.get()) != PCRE2_ERROR_MATCHLIMIT;
  };
  if (!ends(most)) return out;
  uint32_t low = 0, high = most;
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    (ends(mid) ? high : low) = mid;
  }
  ends(high);
  out.items = calls;
  out.least_limit = high;
  return out;
}

// Where one match anchored at start enters the item at pattern offset at,
// by the machine code or the interpreter, with a callout before every item
// (no limits): the subject offset of each entry.  A callout before an item
// is made each time the match comes to it.
inline std::vector<size_t> entries_at(const std::string& x, const std::string& subject, size_t start, size_t at,
                                      bool machine) {
  struct seen {
    size_t at;
    std::vector<size_t> where;
  } s{at, {}};
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ptr c(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(x.data()), x.size(), PCRE2_UTF | PCRE2_AUTO_CALLOUT, &error,
                           &offset, nullptr));
  if (!c) return s.where;
  if (machine) pcre2_jit_compile(c.get(), PCRE2_JIT_COMPLETE);
  std::unique_ptr<pcre2_match_data, data_free> md(pcre2_match_data_create_from_pattern(c.get(), nullptr));
  std::unique_ptr<pcre2_match_context, context_free> mc(pcre2_match_context_create(nullptr));
  pcre2_set_depth_limit(mc.get(), 1u << 30);
  pcre2_set_heap_limit(mc.get(), 1u << 30);
  pcre2_set_callout(
      mc.get(),
      [](pcre2_callout_block* b, void* data) {
        auto* s = static_cast<seen*>(data);
        if (b->pattern_position == s->at) s->where.push_back(b->current_position);
        return 0;
      },
      &s);
  pcre2_match(c.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
              PCRE2_ANCHORED | (machine ? 0 : PCRE2_NO_JIT), md.get(), mc.get());
  return s.where;
}

// The furthest start the machine code tries for a match held to the
// subject's start by an offset limit (no limits else).
inline size_t furthest_start_held(const std::string& x, const std::string& subject) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ptr c(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(x.data()), x.size(),
                           PCRE2_UTF | PCRE2_USE_OFFSET_LIMIT | PCRE2_AUTO_CALLOUT, &error, &offset, nullptr));
  if (!c) return 0;
  pcre2_jit_compile(c.get(), PCRE2_JIT_COMPLETE);
  std::unique_ptr<pcre2_match_data, data_free> md(pcre2_match_data_create_from_pattern(c.get(), nullptr));
  std::unique_ptr<pcre2_match_context, context_free> mc(pcre2_match_context_create(nullptr));
  pcre2_set_offset_limit(mc.get(), 0);
  size_t furthest = 0;
  pcre2_set_callout(
      mc.get(),
      [](pcre2_callout_block* b, void* data) {
        auto* f = static_cast<size_t*>(data);
        if (b->start_match > *f) *f = b->start_match;
        return 0;
      },
      &furthest);
  pcre2_match(c.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, md.get(), mc.get());
  return furthest;
}

// How many characters the library's grapheme cluster takes at the start
// of a text.
class clusters {
 public:
  clusters() : c_(compiled("^\\X")), md_(pcre2_match_data_create_from_pattern(c_.get(), nullptr)) {}
  size_t length(const std::string& text) {
    if (pcre2_match(c_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md_.get(), nullptr) <= 0)
      return 0;
    size_t n = 0;
    const size_t end = pcre2_get_ovector_pointer(md_.get())[1];
    for (size_t k = 0; k < end; ++k) n += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
    return n;
  }

 private:
  code_ptr c_;
  std::unique_ptr<pcre2_match_data, data_free> md_;
};

}  // namespace rxoracle
