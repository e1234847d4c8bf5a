// The chop engine: table pass, rules pass, merge, split, chop info, limits,
// the calling session's work area, and no heap use once that area is warm.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "chop_test_util.h"
#include "engine/run/chop/chop_run.h"
#include "engine/core/sess.h"
#include "support/test_support.h"
#include "tarvex82.h"

// The heap allocations counted while armed (this program's operator new).
#include "support/alloc_count.h"

namespace {
std::atomic<bool>& counting = zxtest::alloc_counting;
std::atomic<long>& allocations = zxtest::alloc_count;
}  // namespace

namespace {

using choptest::edit_session;
using strings = std::vector<std::string>;

struct chopped {
  int rc = 0;
  strings words, separators, suppressed;
  std::string text;
};

strings texts_of(const zx::ptr_vector& v) {
  strings out;
  for (int32_t i = 0; i < v.count; ++i) out.push_back(static_cast<const word_token*>(v.items[i])->text);
  return out;
}

// The chop by places of the same text: the same status and, read in the
// text, the same runs.
void places_agree(zx_session_info_* s, int index, const std::string& text, const chopped& r) {
  zx::chop_places p;
  const int rc = zx::chop_text_places(s, index, text.c_str(), p);
  EXPECT_EQ(rc, r.rc) << text;
  if (rc != 0 || r.rc != 0) return;
  chopped q;
  for (int32_t k = 0; k < p.count; ++k) {
    ASSERT_LE(p.start[k], p.start[k + 1]);
    const std::string run = text.substr(p.start[k], p.start[k + 1] - p.start[k]);
    (p.kind[k] == zx::MARK_TRIM ? q.separators : p.kind[k] == zx::MARK_SUPPRESS ? q.suppressed : q.words).push_back(run);
    if (p.kind[k] != zx::MARK_SUPPRESS) q.text += run;
  }
  EXPECT_EQ(q.words, r.words) << text;
  EXPECT_EQ(q.separators, r.separators) << text;
  EXPECT_EQ(q.suppressed, r.suppressed) << text;
  EXPECT_EQ(q.text, r.text) << text;
}

// Every chop here without a record is also made by places, which must agree.
chopped chop(zx_session_info_* s, int index, const std::string& text, zx_chop_info* info = nullptr) {
  chopped r;
  word_list wl;
  r.rc = zx::chop_run(s, index, text.c_str(), wl, info);
  r.words = texts_of(wl.words);
  r.separators = texts_of(wl.separators);
  r.suppressed = texts_of(wl.suppressed);
  r.text = wl.text;
  zx::word_list_release(wl);
  if (!info) places_agree(s, index, text, r);
  return r;
}

struct source {
  int type, data;
  bool operator==(const source& o) const { return type == o.type && data == o.data; }
};
std::ostream& operator<<(std::ostream& os, const source& s) { return os << "{" << s.type << "," << s.data << "}"; }

std::vector<source> sources(zx_session_info_* s, zx_chop_info* info, int words) {
  std::vector<source> out;
  for (int i = 0; i < words; ++i) {
    source e{-1, -1};
    EXPECT_EQ(zx_chop_info_source_type_get(s, info, i, &e.type), 0);
    EXPECT_EQ(zx_chop_info_source_data_get(s, info, i, &e.data), 0);
    out.push_back(e);
  }
  return out;
}

// A chopper of the edit session with the given table settings.
int table_chopper(edit_session& k, const char* name, int impsep, std::vector<std::pair<int, int>> ops = {}) {
  int c = k.create(name);
  EXPECT_EQ(zx_chopper_table_char_metadata_set_begin(k, c), 0);
  EXPECT_EQ(zx_chopper_table_impsep_flag_set(k, c, impsep), 0);
  for (auto [cp, op] : ops) EXPECT_EQ(zx_chopper_table_char_metadata_set(k, c, cp, "", 0, op), 0);
  EXPECT_EQ(zx_chopper_table_char_metadata_set_end(k, c), 0);
  return c;
}

int regex_rule(edit_session& k, int c, const char* expr, int options) {
  int id = -1;
  EXPECT_EQ(zx_chopper_regex_rule_add(k, c, expr, nullptr, nullptr, options, nullptr, &id), 0);
  EXPECT_EQ(zx_chopper_rules_enabled_set(k, c, 1), 0);
  return id;
}

// ---- the table pass, the split and the built-in choppers ----

TEST(ChopRun, BuiltinChoppersKeepBlanksAsSeparators) {
  zxtest::Session s;
  for (int index : {-1, -2, -3}) {
    chopped r = chop(s, index, "  hello  world ");
    ASSERT_EQ(r.rc, 0) << index;
    EXPECT_EQ(r.words, (strings{"hello", "world"}));
    EXPECT_EQ(r.separators, (strings{"  ", "  ", " "}));
    EXPECT_TRUE(r.suppressed.empty());
    EXPECT_EQ(r.text, "  hello  world ");
  }
  EXPECT_EQ(chop(s, -4, "a").rc, -7000);
  EXPECT_EQ(chop(s, 0, "a").rc, -2001);
}

TEST(ChopRun, TableCases) {
  edit_session k;
  const int suppress = table_chopper(k, "suppress", 0, {{'-', 2}});
  const int on = table_chopper(k, "on", 1);
  const int off = table_chopper(k, "off", 0);
  struct row {
    int chopper;
    const char* text;
    strings words, suppressed;
    const char* kept;
  } rows[] = {
      {suppress, "a-b", {"a", "b"}, {"-"}, "ab"},
      {suppress, "a--b -c", {"a", "b", "c"}, {"--", "-"}, "ab c"},
      {on, "ab12cd", {"ab", "12", "cd"}, {}, "ab12cd"},
      {off, "ab12cd", {"ab12cd"}, {}, "ab12cd"},
      {on, "", {}, {}, ""},
      {on, "x", {"x"}, {}, "x"},
      {on, "é1ü", {"é", "1", "ü"}, {}, "é1ü"},
  };
  for (const row& r : rows) {
    chopped c = chop(k, r.chopper, r.text);
    ASSERT_EQ(c.rc, 0) << r.text;
    EXPECT_EQ(c.words, r.words) << r.text;
    EXPECT_EQ(c.suppressed, r.suppressed) << r.text;
    EXPECT_EQ(c.text, r.kept) << r.text;
  }
}

// Every edit of a table row or of implicit separation reaches the next
// chop, ASCII rows included (the engine reads those from a packed copy).
TEST(ChopRun, TableEditsReachTheNextChop) {
  edit_session k;
  const int c = table_chopper(k, "edits", 0);
  auto set_row = [&](int cp, int classification, int op) {
    ASSERT_EQ(zx_chopper_table_char_metadata_set_begin(k, c), 0);
    ASSERT_EQ(zx_chopper_table_char_metadata_set(k, c, cp, "", classification, op), 0);
    ASSERT_EQ(zx_chopper_table_char_metadata_set_end(k, c), 0);
  };
  auto impsep = [&](int on) { ASSERT_EQ(zx_chopper_table_impsep_flag_set(k, c, on), 0); };
  struct step {
    std::function<void()> edit;
    strings words, suppressed;
    const char* kept;
  } steps[] = {
      {[] {}, {"a-b", "x1é"}, {}, "a-b x1é"},
      {[&] { set_row('-', 6, 0); }, {"a", "-", "b", "x1é"}, {}, "a-b x1é"},
      {[&] { set_row('-', 6, 2); }, {"a", "b", "x1é"}, {"-"}, "ab x1é"},
      {[&] { impsep(1); }, {"a", "b", "x", "1", "é"}, {"-"}, "ab x1é"},
      {[&] { set_row('x', 3, 0); }, {"a", "b", "x1", "é"}, {"-"}, "ab x1é"},
      {[&] { set_row(' ', 0, 0); }, {"a", "b ", "x1", "é"}, {"-"}, "ab x1é"},
      {[&] { set_row('-', 0, 0); set_row(0xE9, 3, 0); }, {"a-b ", "x1é"}, {}, "a-b x1é"},
      {[&] { impsep(0); }, {"a-b x1é"}, {}, "a-b x1é"},
  };
  for (size_t i = 0; i < sizeof steps / sizeof *steps; ++i) {
    steps[i].edit();
    chopped r = chop(k, c, "a-b x1é");
    ASSERT_EQ(r.rc, 0) << i;
    EXPECT_EQ(r.words, steps[i].words) << i;
    EXPECT_EQ(r.suppressed, steps[i].suppressed) << i;
    EXPECT_EQ(r.text, steps[i].kept) << i;
  }
}

// Each run's token holds its bytes exactly, whatever its length, and counts
// its characters; the list's text drops only the suppressed runs.
TEST(ChopRun, TokensHoldTheirRunsWhole) {
  edit_session k;
  const int c = table_chopper(k, "runs", 0, {{'~', 2}});
  for (const char* letter : {"q", "é"}) {
    std::string text, kept;
    strings want;
    for (size_t n = 1; n <= 32; ++n) {
      std::string word;
      for (size_t i = 0; i < n; ++i) word += i % 3 == 2 ? letter : std::string(1, static_cast<char>('a' + i % 26));
      want.push_back(word);
      text += word + (n % 5 ? " " : "~~");
      kept += word + (n % 5 ? " " : "");
    }
    word_list wl;
    ASSERT_EQ(zx::chop_run(k, c, text.c_str(), wl, nullptr), 0);
    ASSERT_EQ(wl.words.count, 32);
    EXPECT_EQ(texts_of(wl.words), want);
    EXPECT_EQ(wl.suppressed.count, 6);
    EXPECT_EQ(std::string(wl.text), kept);
    for (int32_t i = 0; i < wl.words.count; ++i) {
      const word_token* t = zx::word_list_word(wl, i);
      EXPECT_EQ(static_cast<size_t>(t->length), std::strlen(t->text));
      EXPECT_EQ(text.compare(static_cast<size_t>(t->offset), static_cast<size_t>(t->length), t->text), 0);
      const int32_t multi = std::strcmp(letter, "é") == 0 ? (i + 1) / 3 : 0;
      EXPECT_EQ(t->characters, t->length - multi) << i;
    }
    zx::word_list_release(wl);
  }
}

TEST(ChopRun, NeitherTableNorRulesGivesAnEmptyList) {
  edit_session k;
  int c = k.create("none");
  ASSERT_EQ(zx_chopper_table_enabled_set(k, c, 0), 0);
  chopped r = chop(k, c, "some words here");
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.words.empty() && r.separators.empty() && r.suppressed.empty());
  EXPECT_EQ(r.text, "");
}

TEST(ChopRun, OpenTableEditRefusesToChop) {
  edit_session k;
  int c = k.create("editing");
  ASSERT_EQ(zx_chopper_table_char_metadata_set_begin(k, c), 0);
  EXPECT_EQ(chop(k, c, "a b").rc, -901);
}

// ---- the rules pass and the merge ----

TEST(ChopRun, RulesOnlyExpressionMakesWords) {
  edit_session k;
  int c = k.create("hash");
  ASSERT_EQ(zx_chopper_table_enabled_set(k, c, 0), 0);
  int id = regex_rule(k, c, "#", 3);
  zx_chop_info* info = nullptr;
  ASSERT_EQ(zx_chop_info_init(k, &info), 0);
  chopped r = chop(k, c, "x#y", info);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.words, (strings{"x", "#", "y"}));
  EXPECT_EQ(sources(k, info, 3), (std::vector<source>{{0, 0}, {2, id}, {2, id}}));
  zx_chop_info_free(k, info);
}

// At each position the first rule in order that applies (its
// prerequisite holds for the flags the last winner set) and matches there
// wins; the engine tries only the rules that can.  Choppers of rules with
// prerequisites and output flags, some matching empty, some tried at every
// position, few and many, against that rule taken as written: each rule at
// each position.
TEST(ChopRun, RulesWinAsTriedInOrderAtEveryPosition) {
  struct rule {
    const char* expression;
    const char* prereq;  // "", a flag or its negation
    const char* output;
    int options;
  };
  const char* expressions[] = {"a", "b+", "ab", "ba?", "c", "[ab]{2}", "a(?=b)", "(?<=a)b", "b*", "ca+b",
                               "(*NO_START_OPT)ab"};
  const char* prereqs[] = {"", "F", "!F", "G", "!G"};
  const char* outputs[] = {"", "F", "G", "F,G"};
  auto holds = [](const std::string& prereq, bool f, bool g) {
    if (prereq.empty()) return true;
    const bool negated = prereq[0] == '!';
    return (prereq.back() == 'F' ? f : g) != negated;
  };
  std::mt19937 random(20261217);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int trial = 0; trial < 200; ++trial) {
    edit_session k;
    const int c = k.create("order");
    ASSERT_EQ(zx_chopper_table_enabled_set(k, c, 0), 0);
    ASSERT_EQ(zx_chopper_rules_enabled_set(k, c, 1), 0);
    // Some choppers past 64 rules (the engine keeps the waiting ones apart).
    std::vector<rule> rules(1 + pick(8) + (trial % 3 ? 0 : 64));
    std::vector<zx::rx::pattern_ptr> compiled;
    for (rule& r : rules) {
      r = {expressions[pick(std::size(expressions))], prereqs[pick(std::size(prereqs))],
           outputs[pick(std::size(outputs))], 1 + static_cast<int>(pick(3))};
      int id = -1;
      ASSERT_EQ(zx_chopper_regex_rule_add(k, c, r.expression, *r.prereq ? r.prereq : nullptr,
                                          *r.output ? r.output : nullptr, r.options, nullptr, &id),
                0);
      zx::rx::compile_error err;
      compiled.push_back(zx::rx::compile(r.expression, std::strlen(r.expression), true, err));
    }
    for (int t = 0; t < 5; ++t) {
      std::string text;
      for (size_t n = pick(40); n > 0; --n) text += "ab c"[pick(4)];
      // The rules as written.
      std::vector<size_t> cuts;
      bool f = false, g = false;
      for (size_t pos = 0; pos < text.size();) {
        size_t won = rules.size(), end = pos;
        for (size_t i = 0; i < rules.size() && won == rules.size(); ++i) {
          if (!holds(rules[i].prereq, f, g)) continue;
          zx::rx::captures caps;
          zx::rx::step_budget budget{UINT64_MAX / 2, false};
          if (zx::rx::match(*compiled[i], text.data(), text.size(), pos, zx::rx::ANCHORED, caps, budget) ==
              zx::rx::match_result::matched) {
            won = i;
            end = caps.end0();
          }
        }
        if (won == rules.size()) {
          ++pos;
          continue;
        }
        f = std::strchr(rules[won].output, 'F') != nullptr;
        g = std::strchr(rules[won].output, 'G') != nullptr;
        if (rules[won].options & 1) cuts.push_back(pos);
        if (rules[won].options & 2) cuts.push_back(end);
        pos = end > pos ? end : pos + 1;
      }
      strings want;
      size_t from = 0;
      std::sort(cuts.begin(), cuts.end());
      for (size_t cut : cuts)
        if (cut > from && cut < text.size()) {
          want.push_back(text.substr(from, cut - from));
          from = cut;
        }
      if (from < text.size()) want.push_back(text.substr(from));
      const chopped got = chop(k, c, text);
      ASSERT_EQ(got.rc, 0);
      EXPECT_EQ(got.words, want) << "trial " << trial << " on '" << text << "'";
    }
  }
}

TEST(ChopRun, EmptyMatchStillMovesOn) {
  edit_session k;
  int c = k.create("empty");
  ASSERT_EQ(zx_chopper_table_enabled_set(k, c, 0), 0);
  regex_rule(k, c, "x*", 1);
  chopped r = chop(k, c, "abé");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.words, (strings{"a", "b", "é"}));
}

TEST(ChopRun, MergeKeepsTrimmedRunsAndGivesTiesToTheTable) {
  edit_session k;
  int c = k.create("merge");  // blanks TRIM as in every new table
  int blank = regex_rule(k, c, " ", 3);
  int cee = regex_rule(k, c, "c", 1);
  zx_chop_info* info = nullptr;
  ASSERT_EQ(zx_chop_info_init(k, &info), 0);
  // The rule's boundary between the two blanks falls inside a trimmed run.
  chopped r = chop(k, c, "a  b", info);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.words, (strings{"a", "b"}));
  EXPECT_EQ(r.separators, (strings{"  "}));
  // "c" after a blank: both passes start a word there and the table wins;
  // "c" inside "abcd": only the rule does.
  r = chop(k, c, "ab cd abcd", info);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.words, (strings{"ab", "cd", "ab", "cd"}));
  EXPECT_EQ(sources(k, info, 4), (std::vector<source>{{0, 0}, {1, ' '}, {1, ' '}, {2, cee}}));
  (void)blank;
  zx_chop_info_free(k, info);
  // Without a record the chop by places agrees on the merged runs too.
  for (const char* text : {"a  b", "ab cd abcd", " c c  "}) EXPECT_EQ(chop(k, c, text).rc, 0) << text;
}

TEST(ChopRun, MergeByPriority) {
  // t and r are mark strings ('.' = 4); the merged marks follow the owner.
  struct row {
    const char* t;
    const char* r;
    const char* merged;
  } rows[] = {
      {"0..1..0", "0..0...", "0..1..0"},  // rule boundary inside a trimmed run: ignored
      {"0.....0", "0..0...", "0..0..0"},  // rule boundary inside a word: taken
      {"0..2..0", "0......", "0..2..0"},
      {"0.1...0", "0..0...", "0.1...0"},
      {"0......", "1......", "1......"},  // 1 outranks 0
  };
  for (const row& w : rows) {
    size_t n = std::strlen(w.t);
    std::vector<uint8_t> t(n + 1), r(n + 1);
    for (size_t i = 0; i < n; ++i) {
      t[i] = w.t[i] == '.' ? 4 : static_cast<uint8_t>(w.t[i] - '0');
      r[i] = w.r[i] == '.' ? 4 : static_cast<uint8_t>(w.r[i] - '0');
    }
    zx::chop_marks_merge(t.data(), r.data(), n, nullptr, nullptr, nullptr);
    std::string got;
    for (size_t i = 0; i < n; ++i) got += t[i] == 4 ? '.' : static_cast<char>('0' + t[i]);
    EXPECT_EQ(got, w.merged) << w.t << " / " << w.r;
  }
}

// ---- chop info ----

TEST(ChopRun, InfoSourcesAndReuse) {
  edit_session k;
  const int on = table_chopper(k, "on", 1);
  zx_chop_info* info = nullptr;
  ASSERT_EQ(zx_chop_info_init(k, &info), 0);
  chopped r = chop(k, on, "ab12 x", info);
  ASSERT_EQ(r.words, (strings{"ab", "12", "x"}));
  EXPECT_EQ(sources(k, info, 3), (std::vector<source>{{0, 0}, {3, '1'}, {1, ' '}}));
  // The table in use and rules off: no rule sources, and no rules marks.
  EXPECT_NE(info->table_marks, nullptr);
  EXPECT_EQ(info->rules_marks, nullptr);

  // The same record for a second chop reports that chop only.
  r = chop(k, on, "z", info);
  ASSERT_EQ(r.words, (strings{"z"}));
  EXPECT_EQ(sources(k, info, 1), (std::vector<source>{{0, 0}}));
  int type = 0;
  EXPECT_EQ(zx_chop_info_source_type_get(k, info, 1, &type), -2001);
  EXPECT_EQ(zx_chop_info_source_type_get(k, info, -1, &type), -2001);
  EXPECT_EQ(zx_chop_info_source_type_get(k, nullptr, 0, &type), -7000);
  EXPECT_EQ(zx_chop_info_free(k, info), 0);
  EXPECT_EQ(zx_chop_info_free(k, nullptr), 0);
}

// ---- vocabulary rules ----

struct turkish_fixture {
  zxtest::TempDir dir;
  edit_session k{dir.path()};
  int chopper = -1;
  int rule = -1;
  turkish_fixture() {
    std::string src = std::string(TARVEX_TEST_KB) + "/vocab/turkish.vcb.xml";
    EXPECT_EQ(zx_aaaaof(k, 0, src.c_str(), "turkish.vcb"), 0) << k.s.last_error_text();
    chopper = k.create("tr");
    EXPECT_EQ(zx_chopper_table_enabled_set(k, chopper, 0), 0);
    EXPECT_EQ(zx_chopper_vocab_rule_add(k, chopper, "turkish.vcb", nullptr, nullptr, nullptr, 3, nullptr, &rule), 0);
    int bits = -1;
    EXPECT_EQ(zx_chopper_rule_errors_get(k, chopper, rule, &bits), 0);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(zx_chopper_rules_enabled_set(k, chopper, 1), 0);
  }
};

TEST(ChopRun, TurkishVocabularyRuleKeepsCharacterEdges) {
  turkish_fixture f;
  choptest::current_locale(f.k, 123000);  // Turkish: "i" upper-cases to "İ"
  struct row {
    const char* text;
    strings words;
  } rows[] = {
      {"İstanbul ili", {"İstanbul", " ", "ili"}},
      {"ili İstanbul", {"ili", " ", "İstanbul"}},
      {"ilim", {"ili", "m"}},  // the longest word that is a prefix
  };
  for (const row& r : rows) {
    chopped c = chop(f.k, f.chopper, r.text);
    ASSERT_EQ(c.rc, 0) << r.text;
    EXPECT_EQ(c.words, r.words) << r.text;
  }
}

TEST(ChopRun, VocabularyRuleFollowsTheLocaleAndCategory) {
  turkish_fixture f;
  // Under the general rules "ili" upper-cases to "ILI", not a word here.
  chopped c = chop(f.k, f.chopper, "ili İstanbul");
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(c.words, (strings{"ili ", "İstanbul"}));
  choptest::current_locale(f.k, 123000);
  ASSERT_EQ(zx_chopper_rule_vocab_category_set(f.k, f.chopper, f.rule, "CITY"), 0);
  c = chop(f.k, f.chopper, "ili İstanbul");
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(c.words, (strings{"ili ", "İstanbul"}));
}

// ---- the calling session's work area ----

TEST(ChopRun, CloneChopsAfterItsSourceCloses) {
  zx_session_info_* source = nullptr;
  ASSERT_EQ(zx_init(&source, nullptr), 0);
  ASSERT_EQ(zx_path_set(source, choptest::fixtures().c_str()), 0);
  int c = -1;
  ASSERT_EQ(zx_chopper_load(source, "words.chp", &c), 0);
  zx_session_info_* clone = nullptr;
  ASSERT_EQ(zx_clone(source, &clone), 0);
  ASSERT_EQ(zx_close(source), 0);

  char words[8][ZX_CHOP_WORD_SIZE];
  for (int round = 0; round < 2; ++round) {
    int count = 8;
    ASSERT_EQ(zx_aaaaxb(clone, c, "ab12-cd#x y", words, &count), 0);
    ASSERT_EQ(count, 6);
    strings got(words, words + count);
    EXPECT_EQ(got, (strings{"ab", "12", "cd", "#", "x", "y"}));
  }
  EXPECT_EQ(zx_close(clone), 0);
}

// ---- lengths, bad text, exports ----

TEST(ChopRun, TextLimitsAndBadUtf8) {
  zxtest::Session s;
  std::string limit;
  while (limit.size() + 4 <= 1024) limit += "abc ";
  limit.resize(1024, 'z');
  chopped r = chop(s, -1, limit);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.words.size(), 256u);
  EXPECT_EQ(r.text, limit);
  EXPECT_EQ(chop(s, -1, limit + "z").rc, -2000);
  const char* bad[] = {"a\x80", "\xC0\x80", "ab\xED\xA0\x80", "x \xE2\x82", "\xF5\x80\x80\x80", "\xFF"};
  for (const char* b : bad) EXPECT_EQ(chop(s, -1, b).rc, -3020) << b;

  // Through the interface the text conversion meets bad UTF-8 first: by
  // default it keeps the well-formed prefix, as a cut error it refuses.
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
  char words[4][ZX_CHOP_WORD_SIZE];
  int count = 4;
  ASSERT_EQ(zx_chop_string_with_info(s, -1, "ab c\x80" "d", words, &count, nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(words[1], "c");
  zx_options_set(s, zx_options_get(s) | ZX_OPT_TRUNCATE_ERROR);
  for (const char* b : bad) {
    count = 4;
    EXPECT_EQ(zx_chop_string_with_info(s, -1, b, words, &count, nullptr), -9002);
    EXPECT_EQ(count, 0);
  }
  count = 4;
  EXPECT_EQ(zx_aaaaxb(s, -1, (limit + "z").c_str(), words, &count), -9002);
}

// A word that the session encoding makes longer than a word buffer is cut
// so that it and its terminator (two bytes in UCS-2) fit: the last buffer
// handed in is written no further than its end.
TEST(ChopRun, LongWordInUcs2FitsItsBuffer) {
  zxtest::Session s;
  ASSERT_EQ(zx_session_encoding_set(s, 14), 0);
  std::string text;
  for (int i = 0; i < 600; ++i) text += std::string("\0a", 2);
  text += std::string("\0\0", 2);
  std::unique_ptr<char[][ZX_CHOP_WORD_SIZE]> words(new char[1][ZX_CHOP_WORD_SIZE]);
  std::memset(words[0], 'x', ZX_CHOP_WORD_SIZE);
  int count = 1;
  ASSERT_EQ(zx_aaaaxb(s, -1, text.data(), words.get(), &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(words[0][ZX_CHOP_WORD_SIZE - 2], 0);
  EXPECT_EQ(words[0][ZX_CHOP_WORD_SIZE - 1], 0);
  EXPECT_EQ(std::memcmp(words[0], text.data(), ZX_CHOP_WORD_SIZE - 2), 0);
}

TEST(ChopRun, ExportArgumentsAndCount) {
  zxtest::Session s;
  char words[2][ZX_CHOP_WORD_SIZE];
  int count = 1;
  ASSERT_EQ(zx_chop_string_with_info(s, -1, "first second", words, &count, nullptr), 0);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(words[0], "first");
  count = 2;
  ASSERT_EQ(zx_aaaaxb(s, -1, "", words, &count), 0);
  EXPECT_EQ(count, 0);

  count = 0;
  EXPECT_EQ(zx_aaaaxb(s, -1, "a", words, &count), -7000);
  count = 1;
  EXPECT_EQ(zx_aaaaxb(s, -1, nullptr, words, &count), -7000);
  EXPECT_EQ(zx_aaaaxb(s, -1, "a", nullptr, &count), -7000);
  EXPECT_EQ(zx_aaaaxb(s, -1, "a", words, nullptr), -7000);
  EXPECT_EQ(zx_aaaaxb(nullptr, -1, "a", words, &count), -101);
  EXPECT_EQ(zx_chop_info_init(nullptr, nullptr), -101);
  EXPECT_EQ(zx_aaaaxb(s, 3, "a", words, &count), -2001);
  EXPECT_EQ(count, 0);
}

// ---- no heap use per chop once the work area is warm ----

TEST(ChopRun, WarmWorkAreaChopsWithoutHeap) {
  turkish_fixture f;
  regex_rule(f.k, f.chopper, "[0-9]+", 3);
  ASSERT_EQ(zx_chopper_table_enabled_set(f.k, f.chopper, 1), 0);
  zx_chop_info* info = nullptr;
  ASSERT_EQ(zx_chop_info_init(f.k, &info), 0);
  std::string long_text;
  while (long_text.size() < 1000) long_text += "istanbul 42 main street, ";
  const std::string texts[] = {"ili 12 Main Street", "John Q. Public-Smith", long_text};
  auto run_all = [&] {
    for (const std::string& t : texts)
      for (zx_chop_info* record : {info, static_cast<zx_chop_info*>(nullptr)}) {
        word_list wl;
        ASSERT_EQ(zx::chop_run(f.k, f.chopper, t.c_str(), wl, record), 0);
        ASSERT_GT(wl.words.count, 0);
        zx::word_list_release(wl);
      }
  };
  run_all();  // warms the pools and the expression's match data
  chop_workspace* ws = zx::chop_workspace_of(f.k);
  const size_t chunks = zx::block_pool_chunk_count(ws->tokens);
  allocations = 0;
  counting = true;
  for (int i = 0; i < 20; ++i) run_all();
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(zx::block_pool_chunk_count(ws->tokens), chunks);
  zx_chop_info_free(f.k, info);
}

}  // namespace
