// Regexlibs: the substitution language, the three apply functions, the
// element exports and the matcher's limits.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/library/regexlib/regx.h"
#include "engine/core/sess.h"
#include "support/rx_oracle.h"
#include "support/test_support.h"

using zxtest::Session;

namespace {

// Host texts in these tests are UTF-8.
struct Utf8Session : Session {
  explicit Utf8Session(const char* root = nullptr, bool edit = false) : Session(root, edit) {
    zx_session_encoding_set(get(), 13);
  }
};

// A regexlib in memory, filled through the element exports.
struct Lib {
  zx_regexlib rec;
  Lib(zx_session_info_* s, const std::vector<std::pair<std::string, std::string>>& elements) {
    EXPECT_EQ(zx_aaaalc(s, &rec, static_cast<int>(elements.size())), 0);
    for (size_t i = 0; i < elements.size(); ++i)
      EXPECT_EQ(zx_aaaald(s, &rec, static_cast<int>(i), elements[i].first.c_str(), elements[i].second.c_str(), ""),
                0)
          << elements[i].first;
  }
};

std::string apply(zx_session_info_* s, const zx_regexlib& lib, const std::string& in, int* matched = nullptr) {
  char out[1028 + 4] = {0};
  int rc = zx_aaaali(s, &lib, in.c_str(), out);
  if (matched) *matched = rc;
  return out;
}

bool has_error(const Session& s, int code) {
  int n = s.error_count();
  for (int i = 0; i < n; ++i) {
    int c = 0;
    char text[4200];
    zx_error_info_get_by_index(s, static_cast<unsigned>(i), &c, text);
    if (c == code) return true;
  }
  return false;
}

}  // namespace

struct SubstCase {
  const char* expr;
  const char* subst;
  const char* in;
  const char* out;
  int matched;
};

TEST(RegexSubstitution, Table) {
  const SubstCase cases[] = {
      {R"((\w+) (\w+))", R"(\2 \1)", "john smith", "smith john", 1},
      {"(smith)", R"(\u\1)", "smith", "Smith", 1},
      {"(smith)", R"(\U\1\E!)", "smith", "SMITH!", 1},
      {R"((\w+))", R"(\L\1)", "SMITH", "smith", 1},
      {R"((\w+))", R"(\l\1)", "SMITH", "sMITH", 1},
      {R"((\w+))", R"(\L\u\1)", "SMITH", "Smith", 1},  // the rest stays lower
      {R"((\w+))", R"(\U\l\1)", "smith", "sMITH", 1},
      {R"((\w+))", R"(\U\1\Ex\1)", "ab", "ABxab", 1},
      {"(.+)", R"(\U\1)", "straße", "STRASSE", 1},
      {"(a)", R"([\2])", "a", "[]", 1},                 // a group the pattern lacks
      {"(a)|(b)", R"(<\1\2>)", "ab", "<a><b>", 1},      // group 1 took no part in the second match
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", R"(\9\1\0)", "abcdefghijk", "iaabcdefghijk", 1},
      {"b*", "-", "ab", "-a-", 1},                      // the empty match keeps "a"
      {"x*", "-", "\xC3\xA9z", "-\xC3\xA9-z", 1},      // a whole character is kept
      {"a", R"(x\q\)", "a", "xq", 1},                   // unknown escape literal, lone "\" dropped
      {R"(\d)", "#", "1\xD9\xA3", "#\xD9\xA3", 1},      // \d is ASCII only
      {R"(\w)", "_", "\xC3\xA9", "\xC3\xA9", 0},        // so is \w
      {"z", "y", "abc", "abc", 0},
      {"(*NOTEMPTY)$", "x", "b", "b", 0},                 // options the expression sets hold in machine code
      {"(*UCP)(*NOTEMPTY)a*", "x", "bab", "bxb", 1},
      {"(*NOTEMPTY_ATSTART)a*", "x", "ba", "bx", 1},
  };
  Utf8Session s;
  // The caller-buffer form gives the same texts, one work area serving all.
  auto w = std::make_unique<zx::regexlib_work>();
  for (const SubstCase& c : cases) {
    Lib lib(s, {{c.expr, c.subst}});
    int matched = -1;
    EXPECT_EQ(apply(s, lib.rec, c.in, &matched), c.out) << c.expr << " / " << c.subst;
    EXPECT_EQ(matched, c.matched) << c.expr;
    char out[1025];
    EXPECT_EQ(zx::regexlib_apply_text(s, lib.rec, c.in, out, *w), c.matched) << c.expr;
    EXPECT_STREQ(out, c.out) << c.expr << " / " << c.subst;
  }
  EXPECT_EQ(s.error_count(), 0);
}

TEST(RegexSubstitution, OutputIsCutAtACharacterBoundary) {
  Utf8Session s;
  Lib lib(s, {{"a", "\xC3\xA9"}});
  std::string in = "b" + std::string(600, 'a');
  zx_options_set(s, 1 | ZX_OPT_TRUNCATE_WARNING);
  std::string out = apply(s, lib.rec, in);
  ASSERT_EQ(out.size(), 1023u);  // 1024 would split a character
  EXPECT_EQ(out.substr(0, 3), "b\xC3\xA9");
  EXPECT_EQ(out.substr(1021), "\xC3\xA9");
  EXPECT_EQ(s.last_error_code(), 9002);

  zx_errors_clear(s);
  zx_options_set(s, 1);  // silent by default
  EXPECT_EQ(apply(s, lib.rec, in).size(), 1023u);
  EXPECT_EQ(s.error_count(), 0);

  auto w = std::make_unique<zx::regexlib_work>();
  char buf[1025];
  ASSERT_EQ(zx::regexlib_apply_text(s, lib.rec, in.c_str(), buf, *w), 1);
  EXPECT_EQ(std::string(buf), out);
}

TEST(RegexApply, ChainsElementsAndReportsAnyMatch) {
  Utf8Session s;
  Lib chain(s, {{"a", "b"}, {"b", "c"}});
  int matched = 0;
  EXPECT_EQ(apply(s, chain.rec, "a", &matched), "c");
  EXPECT_EQ(matched, 1);

  Lib first_only(s, {{"a", "b"}, {"x", "y"}});
  EXPECT_EQ(apply(s, first_only.rec, "a", &matched), "b");
  EXPECT_EQ(matched, 1);

  EXPECT_EQ(zx_aaaalh(s, &first_only.rec, "zzx"), 1);
  EXPECT_EQ(zx_aaaalh(s, &first_only.rec, "zzz"), 0);

  auto w = std::make_unique<zx::regexlib_work>();
  char out[1025];
  EXPECT_EQ(zx::regexlib_apply_text(s, chain.rec, "xay", out, *w), 1);
  EXPECT_STREQ(out, "xcy");
  EXPECT_EQ(zx::regexlib_apply_text(s, chain.rec, "xyz", out, *w), 0);
  EXPECT_STREQ(out, "xyz");
  EXPECT_EQ(zx::regexlib_any_match_text(s, first_only.rec, "zzx", w->caps), 1);
  EXPECT_EQ(zx::regexlib_any_match_text(s, first_only.rec, "zzz", w->caps), 0);
  EXPECT_EQ(zx::regexlib_any_match_text(s, first_only.rec, "x\xC3", w->caps), 0);  // not UTF-8
  EXPECT_EQ(zx::regexlib_any_match_text(s, first_only.rec, nullptr, w->caps), -7000);
}

TEST(RegexMatchCount, CountsMatchesCoverageAndLength) {
  struct {
    std::vector<std::pair<std::string, std::string>> elements;
    const char* text;
    int count, covered, length;
  } cases[] = {
      {{{"ab", ""}}, "ab ab", 2, 4, 5},
      {{{"ab", ""}, {"b ", ""}}, "ab ab", 3, 5, 5},  // overlapping matches count once in coverage
      {{{"x*", ""}}, "abc", 4, 0, 3},                // an empty match still moves forward
      {{{"x*", ""}}, "\xC3\xA9", 2, 0, 2},           // by a whole character
      {{{"z", ""}}, "", 0, 0, 0},
  };
  Utf8Session s;
  for (const auto& c : cases) {
    Lib lib(s, c.elements);
    int count = -1, covered = -1, length = -1;
    EXPECT_EQ(zx::regexlib_match_count(s, &lib.rec, c.text, &count, &covered, &length), 0);
    EXPECT_EQ(count, c.count) << c.text;
    EXPECT_EQ(covered, c.covered) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

TEST(RegexCompile, ErrorNamesExpressionOffsetAndText) {
  Utf8Session s;
  EXPECT_EQ(zx_aaaale(s, "ab(c"), -4100);
  EXPECT_EQ(s.last_error_code(), -4100);
  std::string text = s.last_error_text();
  EXPECT_NE(text.find("'ab(c'"), std::string::npos) << text;
  EXPECT_NE(text.find("offset 4"), std::string::npos) << text;
  EXPECT_NE(text.find("missing closing parenthesis"), std::string::npos) << text;

  EXPECT_EQ(zx_aaaale(s, "(?i)\xC4\xB1stanbul"), 0);  // dotless i, as Turkish expressions use
  EXPECT_EQ(zx_aaaale(s, std::string(5000, 'a').c_str()), 0);  // taken in at 4096 bytes
  EXPECT_EQ(zx_aaaale(nullptr, "a"), -101);
  EXPECT_EQ(zx_aaaale(s, nullptr), -7000);
}

TEST(RegexCompile, OverlongExpressionIsRefused) {
  Utf8Session s;
  zx::regexlib_element e;
  std::string big(zx::rx::max_expression_bytes + 1, 'a');
  EXPECT_EQ(zx::regexlib_element_init(s, &e, big.c_str(), nullptr, nullptr, 0), -302);
  EXPECT_EQ(zx::regexlib_element_init(s, &e, "", nullptr, nullptr, 0), -302);
  ASSERT_EQ(zx::regexlib_element_init(s, &e, "a", nullptr, nullptr, 7), 0);
  EXPECT_EQ(e.substitution, "");
  EXPECT_EQ(e.options, 7);
  EXPECT_EQ(e.encoding, -1);
}

TEST(RegexLimits, CatastrophicBacktrackingStopsWithAWarning) {
  for (bool jit : {false, true}) {
    Utf8Session s;
    zx_regexlib lib;
    lib.elements.resize(1);
    ASSERT_EQ(zx::regexlib_element_init(s, &lib.elements[0], "(a+)+$", "x", nullptr, 1), 0);
    ASSERT_EQ(zx::regexlib_element_compile(s, lib.elements[0], jit), 0);
    std::string subject = std::string(1024, 'a') + "b";
    std::string out;
    EXPECT_EQ(zx::regexlib_apply_text(s, lib, subject, out), 0) << jit;
    EXPECT_EQ(out, subject);
    EXPECT_TRUE(has_error(s, zx::W_MATCH_LIMIT)) << jit;
    int count = -1, covered = -1, length = -1;
    zx::regexlib_match_count(s, &lib, subject.c_str(), &count, &covered, &length);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(length, 1025);
  }
}

// One step budget serves every match of a call.  A match the budget pays
// for gives what the matcher's own search gives, whether it ran whole or
// one start position at a time; one it cannot pay for gives limit and
// spends the budget, so that every later match gives limit at once.
TEST(RegexLimits, AStepBudgetChangesNoMatchItPaysFor) {
  struct Case {
    const char* expression;
    std::string subject;
  } cases[] = {
      // Heavy at every start before the match at the end.
      {"(?:a|a){10}(?:a|a|a)b|xy", std::string(40, 'a') + "xy"},
      {"(?:a|a){10}(?:a|a|a)b|xy", std::string(40, 'a')},
      {"(a+)+$|q", std::string(20, 'a') + "q"},
      {"\\b\\w+(?=\\d)", "alpha beta7 gamma"},
      {"\\Gab|b", "aab"},  // a search-start assertion: never one position at a time
      // Matches at once, then pays for the look-aheads' reads to the end:
      // a budget that cannot pay that is spent, and the match gives limit.
      {"(*UCP)(*napla:(?:(?:\\b|\\B).)*\\z)(*napla:(?:(?:\\b|\\B).)*\\z)", std::string(1024, 'a')},
  };
  for (const Case& c : cases) {
    zx::rx::compile_error err;
    zx::rx::pattern_ptr p = zx::rx::compile(c.expression, std::strlen(c.expression), true, err);
    ASSERT_TRUE(p) << c.expression;
    zx::rx::captures caps;
    zx::rx::step_budget whole{UINT64_MAX / 2, false};
    const zx::rx::match_result want = zx::rx::match(*p, c.subject.data(), c.subject.size(), 0, 0, caps, whole);
    const size_t want_start = caps.start0(), want_end = caps.end0();
    bool some_spent = false, some_paid = false;
    for (uint64_t steps = 1; steps < 64000000; steps = steps * 3 + 7) {
      zx::rx::step_budget budget{steps, false};
      const zx::rx::match_result got = zx::rx::match(*p, c.subject.data(), c.subject.size(), 0, 0, caps, budget);
      if (budget.spent) {
        some_spent = true;
        EXPECT_EQ(got, zx::rx::match_result::limit) << c.expression << " " << steps;
        EXPECT_EQ(budget.left, 0u);
        EXPECT_EQ(zx::rx::match(*p, "xy", 2, 0, 0, caps, budget), zx::rx::match_result::limit);
        continue;
      }
      some_paid = true;
      EXPECT_LE(budget.left, steps);
      ASSERT_EQ(got, want) << c.expression << " " << steps;
      if (got == zx::rx::match_result::matched) {
        EXPECT_EQ(caps.start0(), want_start) << c.expression << " " << steps;
        EXPECT_EQ(caps.end0(), want_end) << c.expression << " " << steps;
      }
    }
    EXPECT_TRUE(some_spent) << c.expression;
    EXPECT_TRUE(some_paid) << c.expression;
  }
}

// The exports keep their match data in the session from call to call, so
// the matcher's backtracking memory is there already when a call needs it;
// what a call is charged for that memory stays what a fresh session would
// be charged: a function of the expression, the text and the settings.
TEST(RegexLimits, AnExportsChargeIsTheSameWhateverCallsCameBefore) {
  auto charged = [](zx_session_info_* s) { return zx::CALL_EXPRESSION_STEPS - s->call.expressions.left; };
  // Interpreted, each letter a point to go back to: the frames grow with
  // the run of letters.
  auto lib_in = [](zx_session_info_* s, zx_regexlib& lib) {
    lib.elements.resize(1);
    ASSERT_EQ(zx::regexlib_element_init(s, &lib.elements[0], "(?:(a)|(b))*c", "x", nullptr, 1), 0);
    ASSERT_EQ(zx::regexlib_element_compile(s, lib.elements[0], false), 0);
  };
  const std::string text = std::string(300, 'a') + "c", larger = std::string(900, 'a') + "c";
  struct Way {
    const char* name;
    std::function<int(zx_session_info_*, const zx_regexlib&, const std::string&)> call;
  };
  const Way ways[] = {
      {"apply",
       [](zx_session_info_* s, const zx_regexlib& lib, const std::string& t) {
         char out[1028 + 4];
         return zx_aaaali(s, &lib, t.c_str(), out);
       }},
      {"any match", [](zx_session_info_* s, const zx_regexlib& lib,
                       const std::string& t) { return zx_aaaalh(s, &lib, t.c_str()); }},
  };
  for (const Way& w : ways) {
    Utf8Session fresh;
    zx_regexlib lib;
    lib_in(fresh, lib);
    ASSERT_EQ(w.call(fresh, lib, text), 1) << w.name;
    const uint64_t first = charged(fresh);
    ASSERT_EQ(w.call(fresh, lib, text), 1) << w.name;
    EXPECT_EQ(charged(fresh), first) << w.name << ": the same call again";

    Utf8Session grown;
    zx_regexlib grown_lib;
    lib_in(grown, grown_lib);
    ASSERT_EQ(w.call(grown, grown_lib, larger), 1) << w.name;
    EXPECT_GT(charged(grown), first) << w.name;
    ASSERT_EQ(w.call(grown, grown_lib, text), 1) << w.name;
    EXPECT_EQ(charged(grown), first) << w.name << ": after a larger call";
    EXPECT_FALSE(has_error(grown, zx::W_MATCH_LIMIT)) << w.name;
  }
}

// The library keeps the frames a match grew in its match data, and checks a
// heap limit only when it grows them: a pattern with a heap limit of its
// own must not run further for frames grown by another pattern or in
// another call.
TEST(RegexLimits, AHeapLimitHoldsWhateverFramesEarlierMatchesGrew) {
  auto compiled = [](const std::string& x) {
    zx::rx::compile_error err;
    zx::rx::pattern_ptr p = zx::rx::compile(x.data(), x.size(), false, err);
    EXPECT_TRUE(p) << x << ": " << err.text;
    return p;
  };
  const zx::rx::pattern_ptr grower = compiled("(?:(a)|(b))*c");
  std::string groups;
  for (int k = 0; k < 20; ++k) groups += "(a)|";
  const struct {
    const char* what;
    zx::rx::pattern_ptr bound;
    std::string text;
  } rows[] = {
      {"the same expression", compiled("(*LIMIT_HEAP=100)(?:(a)|(b))*c"), std::string(2000, 'a') + "c"},
      {"a capture more", compiled("(*LIMIT_HEAP=200)(?:(a)|(b)|(c))*d"), std::string(2000, 'a') + "d"},
      // Below the 20 KB any match data's frames start at.
      {"a limit below the start", compiled("(*LIMIT_HEAP=10)(?:" + groups + "(b))*c"), std::string(6, 'a') + "c"},
  };
  const std::string big = std::string(3000, 'a') + "c", small = "aac";
  enum class before { nothing, another_call, this_call, a_small_match };
  for (const auto& r : rows) {
    ASSERT_TRUE(r.bound && grower);
    auto run = [&](before b, uint64_t& charged) {
      zx::rx::captures caps;
      if (b != before::nothing) {
        const std::string& t = b == before::a_small_match ? small : big;
        zx::rx::step_budget grow{zx::CALL_EXPRESSION_STEPS, false, b == before::this_call ? 2u : 1u};
        EXPECT_EQ(zx::rx::match(*grower, t.data(), t.size(), 0, 0, caps, grow), zx::rx::match_result::matched);
      }
      zx::rx::step_budget budget{zx::CALL_EXPRESSION_STEPS, false, 2};
      const zx::rx::match_result m = zx::rx::match(*r.bound, r.text.data(), r.text.size(), 0, 0, caps, budget);
      charged = zx::CALL_EXPRESSION_STEPS - budget.left;
      return m;
    };
    uint64_t fresh = 0, after = 0;
    EXPECT_EQ(run(before::nothing, fresh), zx::rx::match_result::limit) << r.what;
    EXPECT_FALSE(fresh == zx::CALL_EXPRESSION_STEPS) << r.what << ": stopped by the heap, not the budget";
    for (before b : {before::another_call, before::this_call, before::a_small_match}) {
      EXPECT_EQ(run(b, after), zx::rx::match_result::limit) << r.what;
      EXPECT_EQ(after, fresh) << r.what;
    }
  }
}

// A first-byte scan that rules an element out reads the text as a match
// would: it is charged to the call, so that a library of many elements
// that cannot match ends at the budget like any other (warning 4101),
// applied or counted (plain elements are counted by a scan of their own).
TEST(RegexLimits, ScansThatRuleElementsOutAreCharged) {
  Utf8Session s;
  std::vector<std::pair<std::string, std::string>> elements;
  for (int i = 0; i < 100; ++i) elements.push_back({"q" + std::to_string(i) + "z", "x"});
  Lib lib(s, elements);
  const std::string text(1024, 'a');
  zx::rx::step_budget& budget = static_cast<zx_session_info_*>(s)->call.expressions;
  auto w = std::make_unique<zx::regexlib_work>();
  const std::function<void()> calls[] = {
      [&] {
        char out[1030];
        EXPECT_EQ(zx::regexlib_apply_text(s, lib.rec, text.c_str(), out, *w), 0);
        EXPECT_EQ(out, text);
      },
      [&] {
        int count = -1;
        zx::regexlib_match_count_text(s, lib.rec, text.c_str(), *w, &count, nullptr, nullptr);
        EXPECT_EQ(count, 0);
      },
  };
  for (const auto& call : calls) {
    budget = {1000000, false};
    call();
    EXPECT_GE(1000000 - budget.left, 100u * (1 + 1024 / 64));  // a scan of the text each
    EXPECT_FALSE(has_error(s, zx::W_MATCH_LIMIT));
    budget = {1000, false};
    call();
    EXPECT_TRUE(budget.spent);
    EXPECT_TRUE(has_error(s, zx::W_MATCH_LIMIT));
    zx_errors_clear(s);
  }
}

// A search for a literal prefix compares it wherever its first byte
// stands: it is charged a step for each such place, and little where the
// byte is rare (a scan of the text), or where the literal every match
// holds is not in the text at all.
TEST(RegexLimits, APrefixSearchIsChargedThePlacesItCompares) {
  const std::string dense(1024, 'a');
  std::string rare;
  while (rare.size() < 1024) rare += "bcd ";
  struct Case {
    const char* expression;
    const std::string& subject;
    uint64_t least, most;  // steps charged
  } cases[] = {
      {"aaaaaaab[0-9]aaaaaaaaaaaa", dense, 1000, 2000},
      {"(?i)aaaaaaab1a", dense, 1000, 2000},
      {"aaaaaaab1a", dense, 1, 400},
      {"aaaaaaab[0-9]aaaaaaaaaaaa", rare, 1, 400},
      {"(?i)aaaaaaab1a", rare, 1, 400},
  };
  for (const Case& c : cases) {
    zx::rx::compile_error err;
    const zx::rx::pattern_ptr p = zx::rx::compile(c.expression, std::strlen(c.expression), true, err);
    ASSERT_TRUE(p) << c.expression;
    zx::rx::captures caps;
    zx::rx::step_budget search{1000000, false}, test{1000000, false};
    EXPECT_EQ(zx::rx::match(*p, c.subject.data(), c.subject.size(), 0, 0, caps, search),
              zx::rx::match_result::no_match);
    EXPECT_FALSE(zx::rx::may_match(*p, c.subject.data(), c.subject.size(), 0, 0, test));
    for (const zx::rx::step_budget* b : {&search, &test}) {
      EXPECT_GE(1000000 - b->left, c.least) << c.expression;
      EXPECT_LE(1000000 - b->left, c.most) << c.expression;
    }
  }
}

// A search over a long subject counts its start positions, and a dear
// expression's goes one position at a time: either way it finds what a
// match anchored at each position in turn finds first, from any start.
TEST(RegexLimits, LongSubjectsFindWhatEachPositionInTurnFinds) {
  const char* expressions[] = {"\\bStreet\\b", "[0-9]+(st|nd|rd|th)\\b", "(?i)avenue", "a[bc]+d", "[a-z]+\\d",
                               "(?=a)[^\\pN]*+x", "(\\w+)\\s+\\1\\b", "q(?:zx|yw)7o", "\\s*$", "x*",
                               "aaax7", "aaaaaaab", "(?i)aAx7"};
  std::string prose, letters(700, 'a'), mixed;
  while (prose.size() < 900) prose += "The 3rd Avenue runs by Street 21st and abcbd the the end ";
  for (int i = 0; mixed.size() < 1000; ++i) mixed += std::string(static_cast<size_t>(i % 40), 'a') + "x7 ";
  letters += "x";
  for (const char* x : expressions) {
    zx::rx::compile_error err;
    const zx::rx::pattern_ptr p = zx::rx::compile(x, std::strlen(x), true, err);
    ASSERT_TRUE(p) << x;
    for (const std::string* subject : {&prose, &letters, &mixed}) {
      for (size_t start : {size_t{0}, size_t{5}, subject->size() / 2}) {
        zx::rx::captures caps;
        zx::rx::step_budget budget{UINT64_MAX / 2, false};
        size_t want = SIZE_MAX, want_end = 0;
        for (size_t at = start; at <= subject->size() && want == SIZE_MAX; ++at)
          if (zx::rx::match(*p, subject->data(), subject->size(), at, zx::rx::ANCHORED, caps, budget) ==
              zx::rx::match_result::matched) {
            want = caps.start0();
            want_end = caps.end0();
          }
        const zx::rx::match_result got = zx::rx::match(*p, subject->data(), subject->size(), start, 0, caps, budget);
        ASSERT_EQ(got == zx::rx::match_result::matched, want != SIZE_MAX) << x << " from " << start;
        if (want != SIZE_MAX) {
          EXPECT_EQ(caps.start0(), want) << x << " from " << start;
          EXPECT_EQ(caps.end0(), want_end) << x << " from " << start;
        }
      }
    }
  }
}

// A match anchored at one start, which the machine code may take past a
// skip on to every later start, is charged each start the library tries.
TEST(RegexLimits, AnchoredMatchesPastASkipPayEachStartTried) {
  for (const char* x : {"a|.(*SKIP)x", ".(*SKIP)x|a", "a|(?:.(*SKIP:m)x)", "(?i)\\Qxx\\E\\p{^Cf}*|\\h*.(?:(*SKIP))+?x"}) {
    zx::rx::compile_error err;
    const zx::rx::pattern_ptr p = zx::rx::compile(x, std::strlen(x), true, err);
    ASSERT_TRUE(p) << x;
    for (size_t n : {size_t{40}, size_t{1000}}) {
      const std::string subject(n, '1');
      const size_t tried = rxoracle::furthest_start_held(x, subject);
      zx::rx::captures caps;
      zx::rx::step_budget budget{UINT64_MAX / 2, false};
      EXPECT_EQ(zx::rx::match(*p, subject.data(), n, 0, zx::rx::ANCHORED, caps, budget),
                zx::rx::match_result::no_match);
      EXPECT_GE(UINT64_MAX / 2 - budget.left, tried) << x << " on " << n;
    }
  }
}

TEST(RegexLimits, InvalidUtf8SubjectNeverMatches) {
  Utf8Session s;
  Lib lib(s, {{".", "x"}});
  const char* bad[] = {"a\xC3", "\xFF" "a", "a\xED\xA0\x80", "\xC0\xAF"};
  for (const char* text : bad) {
    std::string out = "untouched";
    EXPECT_EQ(zx::regexlib_apply_text(s, lib.rec, text, out), 0);
    EXPECT_EQ(out, text);
    int count = -1;
    zx::regexlib_match_count(s, &lib.rec, text, &count, nullptr, nullptr);
    EXPECT_EQ(count, 0);
    zx::rx::captures caps;
    EXPECT_EQ(zx::regexlib_element_exec(s, lib.rec.elements[0], text, std::strlen(text), 0, 0, caps), 0);
  }
  // A start offset inside a character is no match either.
  zx::rx::captures caps;
  EXPECT_EQ(zx::regexlib_element_exec(s, lib.rec.elements[0], "\xC3\xA9", 2, 1, 0, caps), 0);
  EXPECT_EQ(zx::regexlib_element_exec(s, lib.rec.elements[0], "\xC3\xA9", 2, 0, zx::rx::ANCHORED, caps), 1);
  EXPECT_EQ(caps.end0(), 2u);
}

// A match skips the library when no byte from the start (anchored: the
// byte at the start) can begin a match, or no literal prefix stands there;
// the answers must be those of the library's full run, which
// (*NO_START_OPT) forces: caseless and multi-byte first characters,
// look-behind before the first character, a fixed first byte or letter, a
// required last byte, literal prefixes plain, caseless and cut before a
// repeat, an empty match, patterns anchored by themselves.
TEST(RegexAnchored, StartBytePrefilterAgreesWithTheFullMatch) {
  Utf8Session s;
  const char* patterns[] = {"(?i)(?<=[a-z]{2})(?:JR|SR|III|II|IV)(?![a-z])", "\\d+(?=[A-Za-z])", "#",
                            "(?i)k", "(?i)\xC3\xA9", "(?i)s", "x*", "(?i)stra\xC3\x9F" "e", "[^a]",
                            "^(?i)(i{2,3}|iv|vi{1,3}|x)$", "^[#b]", "\\A(?i)k", "Sm", "(?i)\\bsmi\\b", "(?i)jr",
                            "ab?c", "iv|vi", "S\\.s", "stra\xC3\x9F" "e", "\\bIV\\b", "a\\Kb", "b[#b]"};
  const char* subjects[] = {"SMITHJR Oliver 12B", "K\xE2\x84\xAA k", "\xC5\xBFs S", "\xC3\x89 \xC3\xA9",
                            "a#b##", "STRASSE stra\xC3\x9F" "e", "", "iv", "VIII", "\xE2\x84\xAA", "b#",
                            "Smith smi SMI Jr jR", "ac abc abbc S.s", "ab a ab"};
  for (const char* pattern : patterns) {
    Lib lib(s, {{pattern, ""}, {std::string("(*NO_START_OPT)") + pattern, ""}});
    for (const char* subject : subjects) {
      const size_t len = std::strlen(subject);
      for (size_t start = 0; start <= len; ++start) {
        if (start < len && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) continue;  // inside a character
        for (unsigned flags : {unsigned{zx::rx::ANCHORED}, 0u}) {
          zx::rx::captures a, b;
          const int fast = zx::regexlib_element_exec(s, lib.rec.elements[0], subject, len, start, flags, a);
          const int full = zx::regexlib_element_exec(s, lib.rec.elements[1], subject, len, start, flags, b);
          ASSERT_EQ(fast, full) << pattern << " on " << subject << " at " << start << " flags " << flags;
          if (fast == 1) {
            EXPECT_EQ(a.start0(), b.start0()) << pattern << " on " << subject << " at " << start;
            EXPECT_EQ(a.end0(), b.end0()) << pattern << " on " << subject << " at " << start;
          }
        }
      }
      // Substitution over the whole text agrees as well.
      std::string x, y;
      bool cut = false;
      EXPECT_EQ(zx::regexlib_element_substitute(s, lib.rec.elements[0], subject, x, cut),
                zx::regexlib_element_substitute(s, lib.rec.elements[1], subject, y, cut))
          << pattern << " on " << subject;
      EXPECT_EQ(x, y) << pattern << " on " << subject;
    }
  }
}

// The first-byte test rules out what it can and nothing that matches.
TEST(RegexAnchored, FirstBytesRuleOutSubjects) {
  struct Case {
    const char* pattern;
    const char* subject;
    size_t start;
    unsigned flags;
    bool may;
  } cases[] = {
      {"^(?i)(ii|iv|x)$", "mary", 0, 0, false},  // anchored by the pattern: the first byte decides
      {"^(?i)(ii|iv|x)$", "IV", 0, 0, true},
      {"^(?i)(ii|iv|x)$", "mix", 0, 0, false},
      {"(?i)(ii|iv|x)$", "mix", 0, 0, true},  // unanchored: any byte from the start
      {"(?i)(ii|iv|x)$", "mary", 0, 0, false},
      {"#", "a#b", 2, 0, false},
      {"#", "a#b", 1, zx::rx::ANCHORED, true},
      {"(?i)k", "\xE2\x84\xAA", 0, 0, true},  // the Kelvin sign is a caseless "k"
      {"x*", "abc", 0, 0, true},                 // may match empty: no first byte
      {"#", "", 0, 0, false},
  };
  for (const Case& c : cases) {
    zx::rx::compile_error err;
    zx::rx::pattern_ptr p = zx::rx::compile(c.pattern, std::strlen(c.pattern), true, err);
    ASSERT_TRUE(p) << c.pattern;
    EXPECT_EQ(zx::rx::may_match(*p, c.subject, std::strlen(c.subject), c.start, c.flags), c.may)
        << c.pattern << " on " << c.subject;
  }
  // A longer subject is read several bytes a step: the one byte that can
  // start a match counts wherever it lies from the start on, and only there.
  zx::rx::compile_error err;
  zx::rx::pattern_ptr hash = zx::rx::compile("#", 1, true, err);
  ASSERT_TRUE(hash);
  for (size_t len = 1; len <= 11; ++len)
    for (size_t at = 0; at <= len; ++at)  // at == len: no such byte
      for (size_t start = 0; start < len; ++start) {
        std::string subject(len, 'a');
        if (at < len) subject[at] = '#';
        EXPECT_EQ(zx::rx::may_match(*hash, subject.data(), len, start, 0), at < len && at >= start)
            << subject << " from " << start;
      }
}

TEST(RegexMatchCount, PlainElementsCountAsTheMatcherDoes) {
  Utf8Session s;
  // Plain forms (literals, classes, word boundaries, Latin-1 letters) and
  // near misses that must stay with the matcher.
  const char* patterns[] = {"(?i)SCH", "(?i)\\bZ", "(?i)UNG\\b", "(?i)\\bY\\b", "(?i)[\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F]",
                            "(?i)CI\xC3\x93N\\b", "(?i)\\b[LDJNMSTC]'", "(?i)[AEIO]\\b", "(?i)\\bLES?\\b", "ee",
                            "(?i)a_1", "A-B", "(?i)\\b\\b", "(?i)k", "(?i)\xC5\xBF", "(?i)[\xC5\x92]",
                            "(?i)aa", "(?i)\\bd'", "\\bX", "\xC3\xA4", "(?i)\xC3\x9F", "(?i)\xC3\xBF",
                            "(?i)[\xC3\x97\xC3\x84]", "(?i)\xC3\xA9\\b", "(?i)S", "(?i)\\bI"};
  const char* texts[] = {"Schule und Schlange", "zum Zug, Zeit z", "Ordnung ungleich UNG", "y Y yes my y_ y1 y",
                          "L'homme d'un c'est", "casa bella io", "les LES lesbian des", "eee Eee", "A_1 a_1a",
                          "A-B a-b", "aaaaa AAa", "k K kelvin", "s S", "Xx xX_X", "", "_", "a", "d'd' d'",
                          // Latin-1 letters and characters whose other case crosses into ASCII or Latin-1
                          "stra\xC3\x9F" "e STRA\xC3\x9F" "E \xC3\x84rger \xC3\xA4rger \xC3\xBC\xC3\x9C",
                          "canci\xC3\xB3n CANCI\xC3\x93N canci\xC3\xB3nes", "\xC3\xA9Z \xC3\xA9z \xC3\xA9y\xC3\xA9",
                          "\xE2\x84\xAA \xE2\x84\xAA K", "\xC5\xBF\xC5\xBF S", "\xE1\xBA\x9E \xC3\x9F",
                          "\xC3\xBF \xC5\xB8", "\xC4\xB0 \xC4\xB1 i I", "\xC3\x97 \xC3\xB7 \xE2\x80\x99 caf\xC3\xA9",
                          // past 63 bytes (scanned byte by byte, not a word of positions at a time)
                          "Die Stra\xC3\x9F" "e zum Zug: Schule, canci\xC3\xB3n y LES d'un caf\xC3\xA9 \xC3\x84rger; eee aa_1 yY k",
                          "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz Z"};
  for (const char* pattern : patterns) {
    Lib one(s, {{pattern, ""}});
    Lib other(s, {{pattern, ""}});
    other.rec.elements[0].plain = zx::regexlib_plain{};  // always the matcher
    for (const char* text : texts) {
      int count[2] = {0, 0}, covered[2] = {0, 0}, length[2] = {0, 0};
      zx::regexlib_match_count(s, &one.rec, text, &count[0], &covered[0], &length[0]);
      zx::regexlib_match_count(s, &other.rec, text, &count[1], &covered[1], &length[1]);
      EXPECT_EQ(count[0], count[1]) << pattern << " on " << text;
      EXPECT_EQ(covered[0], covered[1]) << pattern << " on " << text;
    }
  }
  // What takes the plain form and what does not.
  const std::pair<const char*, bool> forms[] = {{"(?i)SCH", true}, {"(?i)\\bY\\b", true}, {"(?i)\\b[LDJNMSTC]'", true},
                                                {"(?i)[\xC3\x84\xC3\x96]", true}, {"(?i)\\bLES?\\b", false},
                                                {"(?i)\xC5\xBF", false}, {"(?i)[\xC5\x92]", false},
                                                {"(?i)\\b\\b", false}, {"a|b", false}, {"a.b", false}};
  for (const auto& f : forms) {
    Lib one(s, {{f.first, ""}});
    EXPECT_EQ(one.rec.elements[0].plain.usable, f.second) << f.first;
  }
}

TEST(RegexElements, EditAndReadBack) {
  Utf8Session s;
  zx_regexlib lib;
  ASSERT_EQ(zx_aaaalc(s, &lib, 2), 0);
  char expr[4097], subst[4097], notes[4097];
  ASSERT_EQ(zx_regexlib_element_info_get(s, &lib, 1, expr, subst, notes), 0);
  EXPECT_STREQ(expr, "");
  EXPECT_EQ(lib.elements[1].options, 1);

  ASSERT_EQ(zx_aaaald(s, &lib, 1, "(x)", nullptr, "a note"), 0);
  ASSERT_EQ(zx_regexlib_element_info_get(s, &lib, 1, expr, subst, notes), 0);
  EXPECT_STREQ(expr, "(x)");
  EXPECT_STREQ(subst, "");
  EXPECT_STREQ(notes, "a note");
  EXPECT_EQ(lib.elements[1].encoding, 13);  // the session's

  // A failed compilation keeps the texts; the element then never matches.
  EXPECT_EQ(zx_aaaald(s, &lib, 0, "(y", "z", nullptr), -4100);
  ASSERT_EQ(zx_regexlib_element_info_get(s, &lib, 0, expr, subst, notes), 0);
  EXPECT_STREQ(expr, "(y");
  EXPECT_EQ(apply(s, lib, "xy"), "y");

  struct {
    int rc;
    int got;
  } errors[] = {
      {-101, zx_aaaald(nullptr, &lib, 0, "a", "", "")},
      {-1, zx_aaaald(s, nullptr, 0, "a", "", "")},
      {-2001, zx_aaaald(s, &lib, 2, "a", "", "")},
      {-2001, zx_aaaald(s, &lib, -1, "a", "", "")},
      {-7000, zx_aaaald(s, &lib, 0, nullptr, "", "")},
      {-7000, zx_aaaald(s, &lib, 0, "", "", "")},
      {-1, zx_aaaalc(s, nullptr, 1)},
      {-7000, zx_aaaalc(s, &lib, -1)},
      {-7000, zx_aaaalc(s, &lib, ZX_REGEXLIB_ELEMENTS_MAX + 1)},
      {-7000, zx_aaaalc(s, &lib, 50000000)},
      {-7000, zx_aaaalc(s, &lib, INT_MAX)},
      {-2001, zx_regexlib_element_info_get(s, &lib, 2, expr, subst, notes)},
      {-7000, zx_regexlib_element_info_get(s, &lib, 0, expr, nullptr, notes)},
      {-1, zx_aaaali(s, nullptr, "a", expr)},
      {-7000, zx_aaaali(s, &lib, "a", nullptr)},
      {-1, zx_aaaalh(s, nullptr, "a")},
      {-1, zx_aaaalf(s, nullptr, "a")},
  };
  for (const auto& e : errors) EXPECT_EQ(e.got, e.rc);
  EXPECT_EQ(zx_aaaalf(s, expr, "plain"), 0);
  EXPECT_STREQ(expr, "plain");

  EXPECT_EQ(lib.elements.size(), 2u) << "a refused count changes nothing";
  ASSERT_EQ(zx_aaaalc(s, &lib, ZX_REGEXLIB_ELEMENTS_MAX), 0);
  EXPECT_EQ(lib.elements.size(), static_cast<size_t>(ZX_REGEXLIB_ELEMENTS_MAX));
  ASSERT_EQ(zx_aaaalc(s, &lib, 0), 0);
  EXPECT_TRUE(lib.elements.empty());
}

TEST(RegexCase, TurkishCaselessMatchingFollowsGeneralRules) {
  // No locale-specific matching: (?i)i pairs with I only, never with the
  // dotted capital I or the dotless i.
  Utf8Session s;
  Lib lib(s, {{"(?i)^i$", ""}});
  EXPECT_EQ(zx_aaaalh(s, &lib.rec, "I"), 1);
  EXPECT_EQ(zx_aaaalh(s, &lib.rec, "\xC4\xB0"), 0);
  EXPECT_EQ(zx_aaaalh(s, &lib.rec, "\xC4\xB1"), 0);
}

TEST(RegexCase, UpperLengths) {
  struct {
    const char* text;
    const char* tag;
    int length, upper;
  } cases[] = {
      {"abc", nullptr, 3, 3},
      {"stra\xC3\x9F" "e", nullptr, 7, 7},   // sharp s becomes SS
      {"i", "tr", 1, 2},                        // dotted capital I in Turkish
      {"i", nullptr, 1, 1},
      {"\xC3\x89" "A", nullptr, 3, 3},
      {"", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    int length = -1, upper = -1;
    zx::text_upper_lengths(c.text, c.tag, &length, &upper);
    EXPECT_EQ(length, c.length) << c.text;
    EXPECT_EQ(upper, c.upper) << c.text;
  }
}

// ------------------------------------------------------------------
// Regexlibs in the loaded knowledge base and their files.

namespace {

zx_regexlib* record_at(zx_session_info_* s, int32_t index) {
  zx_regexlib* r = nullptr;
  EXPECT_EQ(zx::regexlib_get_by_index(s, index, &r), 0);
  return r;
}

std::vector<std::string> lock_files(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".lck") out.push_back(e.path().filename().string());
  return out;
}

// A knowledge base in a temporary folder with copies of fixture regexlibs.
struct TempKb {
  zxtest::TempDir dir;
  std::string regexlib_dir;
  explicit TempKb(std::initializer_list<const char*> files) {
    regexlib_dir = dir.file("regexlib");
    std::filesystem::create_directories(regexlib_dir);
    for (const char* f : files)
      zxtest::write_file(regexlib_dir + "/" + f,
                         zxtest::read_file(std::string(TARVEX_TEST_KB) + "/regexlib/" + f));
  }
};

struct Lock {
  zx_session_info_* s;
  zx_lock* lock = nullptr;
  explicit Lock(zx_session_info_* session) : s(session) { EXPECT_EQ(zx_lock_init(s, &lock), 0); }
  ~Lock() { zx_lock_free(s, lock); }
};

}  // namespace

TEST(RegexlibLoad, FileWithTheOlderSubstitutionColumnLoadsCompiled) {
  Utf8Session s(TARVEX_TEST_KB);
  int32_t a = -1;
  ASSERT_EQ(zx_aaaakv(s, "names.rgx", nullptr, &a), 0);
  // The older column "Substitution" was read; the elements are compiled.
  char out[1032];
  EXPECT_EQ(zx_aaaali(s, record_at(s, a), "  smith, john ", out), 1);
  EXPECT_STREQ(out, "John Smith");
  EXPECT_EQ(record_at(s, a)->elements[0].encoding, 0);  // the locale's default encoding

  // A new library counts as used while it is empty.
  int32_t fresh = -1, next = -1;
  ASSERT_EQ(zx_aaaalg(s, &fresh), 0);
  ASSERT_EQ(zx_aaaalg(s, &next), 0);
  EXPECT_NE(next, fresh);
  EXPECT_EQ(zx_aaaakx(s, record_at(s, a)), 0);  // released by its handle
  EXPECT_EQ(zx_aaaakx(s, record_at(s, fresh)), 0);
  EXPECT_EQ(zx_aaaakx(s, nullptr), -1);
}

TEST(RegexlibLoad, BadFilesLeaveNoSlotAndNoLock) {
  struct {
    const char* name;
    int rc;
    const char* text;
  } cases[] = {
      {"norecords.rgx", -302, "has no records"},
      {"nooptions.rgx", -302, "Column \"Options\" is missing"},
      {"emptyexpr.rgx", -302, "empty in record 2"},
      {"badexpr.rgx", -4100, "'(ab'"},
      {"missing.rgx", -803, "not found"},
      // One more than the exports build.
      {"huge.rgx", -302, "holds 100001 records; at most 100000 are read"},
  };
  TempKb kb({"norecords.rgx.xml", "nooptions.rgx.xml", "emptyexpr.rgx.xml", "badexpr.rgx.xml"});
  std::string records;
  for (int i = 0; i <= ZX_REGEXLIB_ELEMENTS_MAX; ++i)
    records += "<record><field column=\"Regex\">a</field><field column=\"Substitution V7\"></field>"
               "<field column=\"Options\">1</field></record>";
  zxtest::write_file(kb.regexlib_dir + "/huge.rgx.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tvxml><file type=\"Regexlib\" version=\"7.0\">"
                     "<property name=\"Locale ISO Code\">ENUSA</property>"
                     "<property name=\"Locale Description\">English (United States)</property>"
                     "<property name=\"Locale Code\">29840</property><data length=\"100001\"><layout width=\"3\">"
                     "<column type=\"string\">Regex</column><column type=\"string\">Substitution V7</column>"
                     "<column type=\"int\">Options</column></layout>" +
                         records + "</data></file></tvxml>");
  Utf8Session s(kb.dir.path().c_str());
  for (const auto& c : cases) {
    Lock lock(s);
    int32_t index = 5;
    EXPECT_EQ(zx_aaaakv(s, c.name, lock.lock, &index), c.rc) << c.name;
    EXPECT_EQ(index, -1);
    EXPECT_NE(s.last_error_text().find(c.text), std::string::npos) << c.name << ": " << s.last_error_text();
    int32_t found = 0;
    EXPECT_EQ(zx_aaaalj(s, c.name, &found), -1132) << c.name;
    EXPECT_TRUE(lock_files(kb.regexlib_dir).empty()) << c.name;
  }
  // Without compiling, the bad expression loads (for editing).
  int32_t index = -1;
  EXPECT_EQ(zx_aaaakw(s, "badexpr.rgx", nullptr, &index), 0);
}

TEST(RegexlibLoad, EditingLoadIsCompiledWhenALaterLoadNeedsIt) {
  Utf8Session s(TARVEX_TEST_KB);
  int32_t a = -1, b = -1;
  ASSERT_EQ(zx_aaaakw(s, "names.rgx", nullptr, &a), 0);
  char out[1032];
  EXPECT_EQ(zx_aaaali(s, record_at(s, a), "smith, john", out), 0);
  ASSERT_EQ(zx_aaaakv(s, "names.rgx", nullptr, &b), 0);
  EXPECT_EQ(b, a);
  EXPECT_EQ(zx_aaaali(s, record_at(s, a), "smith, john", out), 1);
  EXPECT_STREQ(out, "John Smith");
}

TEST(RegexlibSave, SaveAndReloadKeepElementOrder) {
  TempKb kb({"names.rgx.xml"});
  const std::vector<std::array<const char*, 3>> elements = {
      {"z+", "Z", "first"}, {"(a)(b)", "\\2\\1", ""}, {"\\s", "_", "third \xC3\xA9"}};
  {
    Utf8Session s(kb.dir.path().c_str(), true);
    Lock lock(s);
    int32_t index = -1;
    ASSERT_EQ(zx_aaaakw(s, "names.rgx", lock.lock, &index), 0);
    zx_regexlib* r = record_at(s, index);
    ASSERT_EQ(zx_aaaalc(s, r, static_cast<int>(elements.size())), 0);
    for (size_t i = 0; i < elements.size(); ++i)
      ASSERT_EQ(zx_aaaald(s, r, static_cast<int>(i), elements[i][0], elements[i][1], elements[i][2]), 0);
    ASSERT_EQ(zx_aaabak(s, r, "vault", "saved again"), 0);
    ASSERT_EQ(zx_aaaakz(s, r, lock.lock), 0);
  }
  std::string text = zxtest::read_file(kb.regexlib_dir + "/names.rgx.xml");
  EXPECT_NE(text.find(">Substitution V7<"), std::string::npos);
  EXPECT_EQ(text.find(">Substitution<"), std::string::npos);

  Utf8Session s(kb.dir.path().c_str());
  int32_t index = -1, count = -1;
  ASSERT_EQ(zx_aaaakv(s, "names.rgx", nullptr, &index), 0);
  ASSERT_EQ(zx_aaaaux(s, index, &count), 0);
  ASSERT_EQ(count, 3);
  for (size_t i = 0; i < elements.size(); ++i) {
    char expr[4097], subst[4097], notes[4097];
    ASSERT_EQ(zx_regexlib_element_info_get(s, record_at(s, index), static_cast<int>(i), expr, subst, notes), 0);
    EXPECT_STREQ(expr, elements[i][0]);
    EXPECT_STREQ(subst, elements[i][1]);
    EXPECT_STREQ(notes, elements[i][2]);
  }
  EXPECT_STREQ(record_at(s, index)->head.notes.description, "saved again");
}

TEST(RegexlibSave, NewLibraryInANewFile) {
  TempKb kb({});
  Utf8Session s(kb.dir.path().c_str(), true);
  {
    Lock lock(s);
    ASSERT_EQ(zx_aaaaky(s, nullptr, "fresh.rgx", lock.lock), 0);
    EXPECT_EQ(lock_files(kb.regexlib_dir).size(), 1u);
    int32_t index = -1;
    ASSERT_EQ(zx_aaaalg(s, &index), 0);
    zx_regexlib* r = record_at(s, index);
    ASSERT_EQ(zx_aaaall(s, index, "ENUSA", "English (United States)", 29840, 0), 0);
    ASSERT_EQ(zx_aaabai(s, index, "fresh", "made here"), 0);
    ASSERT_EQ(zx_aaaalc(s, r, 1), 0);
    // An element left without an expression would make an unreadable file.
    EXPECT_EQ(zx_aaaakz(s, r, lock.lock), -302);
    ASSERT_EQ(zx_aaaald(s, r, 0, "x", "y", nullptr), 0);
    ASSERT_EQ(zx_aaaakz(s, r, lock.lock), 0);
    EXPECT_EQ(zx_aaaakz(s, r, nullptr), -7000);
    EXPECT_EQ(zx_aaaaky(s, nullptr, "../escape.rgx", lock.lock), -7000);
  }
  EXPECT_TRUE(lock_files(kb.regexlib_dir).empty());
  EXPECT_TRUE(std::filesystem::exists(kb.regexlib_dir + "/fresh.rgx.zem"));
  Utf8Session reader(kb.dir.path().c_str());
  int32_t index = -1;
  ASSERT_EQ(zx_aaaakv(reader, "fresh.rgx", nullptr, &index), 0);
  char out[1032];
  EXPECT_EQ(zx_aaaali(reader, record_at(reader, index), "axa", out), 1);
  EXPECT_STREQ(out, "aya");
}

TEST(RegexCompile, TurkishLocalesCompileAndCaseByGeneralRules) {
  for (int32_t code : {123000, 123792, 800005}) {
    Utf8Session s;
    int32_t i = -1;
    ASSERT_EQ(zx::locale_record_new(*s.get(), &i), 0);
    zx::locale_record_at(*s.get(), i)->code = code;
    ASSERT_EQ(zx::locale_current_set(s, code), 0);
    EXPECT_EQ(zx_aaaale(s, "(?i)istanbul"), 0) << code;
    Lib lib(s, {{"(i\\w+)", "\\U\\1"}});
    EXPECT_EQ(apply(s, lib.rec, "istanbul"), "ISTANBUL") << code;
  }
}

