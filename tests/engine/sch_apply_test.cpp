// Scheme application: phrase and element lookups, the best pick among equal
// keys, several outputs, output casing and cutting, keyed schemes through a
// stand-in match-code hook, nesting through the output stacks, and no heap
// use once the work area is warm.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "engine/core/call_budget.h"
#include "engine/core/casemap.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/scheme/sch.h"
#include "engine/library/scheme/sch_match.h"
#include "engine/locale/locl.h"
#include "engine/run/scheme/sch_apply.h"
#include "platform/uchar.h"
#include "support/test_support.h"
#include "tarvex82.h"

// The heap allocations counted while armed (this program's operator new).
#include "support/alloc_count.h"

namespace {
// References, not copies: the warm-session test resets and reads the very counters that the
// counting operator new updates.
std::atomic<bool>& counting = zxtest::alloc_counting;
std::atomic<long>& allocations = zxtest::alloc_count;
}  // namespace

namespace {

using zxtest::Session;
using zxtest::TempDir;
using strings = std::vector<std::string>;
using rows_t = std::vector<std::pair<const char*, const char*>>;
namespace fs = std::filesystem;

constexpr int32_t ENUSA = 29840;
constexpr int32_t FRFRA = 35250;
constexpr int32_t TRTUR = 123792;

// What one application gave back. out is read from the caller's buffer up to its first zero byte;
// found is the count of lookups that were answered, so an element scheme can report more than one
// for a single text.
struct applied {
  int rc;
  std::string out;
  int found;
};

// outs holds the first count buffers alone; apply_mult checks the rest for emptiness itself
// instead of returning them.
struct many {
  int rc;
  strings outs;
  int count;
};

// A session on a temporary folder with one loaded locale. Tests work through s, which is borrowed
// from owner, and choose the casing and matching locale by writing a record index into
// s->current_locale.
class SchemeApplyTest : public ::testing::Test {
 protected:
  // Declared before owner, so destroyed after it: the session ends while the folder's object still
  // stands.
  TempDir dir;
  std::unique_ptr<Session> owner;
  zx_session_info_* s = nullptr;
  // Index of the ENUSA record within the session, not its locale code. This is the value
  // current_locale takes.
  int32_t enusa = -1;

  void SetUp() override {
    fs::create_directories(dir.path() + "/scheme");
    owner = std::make_unique<Session>(dir.path().c_str());
    s = owner->get();
    ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
    enusa = add_locale(ENUSA);
  }

  // A loaded locale record, made current, as a locale load leaves it.
  int32_t add_locale(int32_t code) {
    // The code must be in the locale table, because its row is read at once for the iso name and
    // the description.
    int32_t i = -1;
    EXPECT_EQ(zx::locale_record_new(*s, &i), 0);
    zx::locale_record* r = zx::locale_record_at(*s, i);
    const zx::locale_table_row* row = zx::locale_table_row_by_code(code);
    r->code = code;
    std::strcpy(r->iso, row->iso);
    std::strcpy(r->description, row->description);
    // Adding a locale also switches to it. A test that adds a second one and still wants English
    // has to set current_locale back to enusa.
    s->current_locale = i;
    return i;
  }

  // A usable scheme of the entries, with the flags.
  int make(const char* name, uint32_t flags, const rows_t& rows) {
    // The order matters: records go in between import_begin and import_end, and the scheme answers
    // lookups once it is finalized. One that is created but not finalized is refused as being
    // edited, which RefusesBadCalls relies on. import_end may return a positive figure, hence the
    // looser check on it.
    int a = -1;
    EXPECT_EQ(zx_scheme_create_in_memory(s, name, flags, &a), 0);
    zx_scheme_import_begin(s, a);
    for (const auto& r : rows) EXPECT_EQ(zx_scheme_import_record(s, a, r.first, r.second), 0);
    EXPECT_GE(zx_scheme_import_end(s, a), 0);
    EXPECT_EQ(zx_scheme_finalize_in_memory(s, a), 0);
    return a;
  }

  scheme* record(int index) {
    scheme* r = nullptr;
    EXPECT_EQ(zx::scheme_get_by_index(s, index, &r), 0);
    return r;
  }

  // The buffer is filled with 'x' instead of zeros, so the terminator found in the result has to
  // come from the call. It stays at least nine bytes long even for a size of zero or less, and
  // found starts at -1 so that an untouched count cannot pass for "nothing found".
  applied apply(int index, const char* text, int size = 1029) {
    std::vector<char> out(static_cast<size_t>(size > 0 ? size : 1) + 8, 'x');
    int found = -1;
    int rc = zx_transf_scheme_apply(s, index, text, out.data(), size, &found);
    return {rc, out.data(), found};
  }

  // Asks for up to n outputs in buffers of their own. Emptiness is checked for the first 32
  // buffers at most, since one case passes 40 and an output array has 32 slots.
  many apply_mult(int index, const char* text, int n, int size = 1029) {
    std::vector<std::vector<char>> bufs(static_cast<size_t>(n), std::vector<char>(static_cast<size_t>(size), 'x'));
    std::vector<char*> ptrs;
    for (auto& b : bufs) ptrs.push_back(b.data());
    int count = -1;
    int rc = zx_transf_scheme_apply_mult_out(s, index, text, n, size, ptrs.data(), &count);
    many m{rc, {}, count};
    for (int k = 0; k < count; ++k) m.outs.push_back(ptrs[static_cast<size_t>(k)]);
    // Outputs that were not produced are emptied.
    for (int k = count > 0 ? count : 0; k < n && k < 32; ++k) EXPECT_EQ(ptrs[static_cast<size_t>(k)][0], 0) << k;
    return m;
  }

  // Applies with a flag word of the caller's, bypassing the exports.
  applied apply_with(int index, uint32_t flags, const char* text) {
    // The flag word goes to scheme_apply beside the record, so a test can apply a phrase scheme as
    // an element scheme, or with another casing, without changing the record's own flags.
    char out[1100] = {0};
    char* outs[1] = {out};
    int32_t count = 0, found = 0;
    int rc = zx::scheme_apply(s, *record(index), flags, text, 1, sizeof out, 0, outs, &count, &found);
    return {rc, out, found};
  }

  // Reads a fixture's XML and writes it enciphered into the session's scheme folder, where a load
  // by name finds it. A failed ASSERT leaves this helper alone, not its caller, so the caller
  // still has to check its own load.
  void install(const std::string& fixture) {
    zx_xml_file* c = nullptr;
    std::string from = std::string(TARVEX_TEST_KB) + "/scheme/" + fixture + ".sch.xml";
    ASSERT_EQ(zx_xml_read(s, from.c_str(), ZX_XML_NAME_AS_IS, &c), 0) << fixture;
    std::string to = dir.path() + "/scheme/" + fixture + ".sch";
    ASSERT_EQ(zx_aaaaxd(s, 0, to.c_str(), ZX_XML_ENCIPHERED, c), 0);
    zx_aaaaxj(s, c);
  }

  // Reads the session that owner holds, not s. The two differ while a test has pointed s at a
  // session of its own.
  std::string last_error() const { return owner->last_error_text(); }
};

// ---- the cases of one phrase and of element runs ----

TEST_F(SchemeApplyTest, PhraseAndElementCases) {
  // The standard "%" keeps the text and counts as nothing found, so "Keep" comes back with found
  // 0. "//Remove", in either case, empties the text and counts, so "Drop" gives "" with found 1.
  const int phrase = make("phrase", 0,
                          {{"Street", "St"}, {"Keep", "%"}, {"Drop", "//Remove"}, {"drop", "//remove"},
                           {"Main Street", "Main St"}});
  // Longer runs of words are tried before shorter ones. In "in New York City York" the three-word
  // key takes the first York with it and the last York is looked up alone, giving "in NYC Yk" and
  // found 2. A dropped word counts too and leaves no double blank: "12 Drop Street" becomes "12
  // St", also with found 2.
  const int element = make("element", zx::SCH_ELEMENT,
                           {{"Main", "Mn"},
                            {"Street", "St"},
                            {"Main Street", "MainSt"},
                            {"New York City", "NYC"},
                            {"York", "Yk"},
                            {"Drop", "//Remove"},
                            {"Keep", "%"}});
  // Equal keys answer in the order they were added, and the "%" entry yields no output: "Bill"
  // gives William, Willy, Billy. With a single output the first of them is taken.
  const int dups =
      make("dups", zx::SCH_DUPLICATES, {{"Bill", "William"}, {"Bill", "%"}, {"Bill", "Willy"}, {"Bill", "Billy"}});
  // Outputs of several matched words are combined with the first word changing fastest: "A B"
  // gives A1 B1, A2 B1, A1 B2, A2 B2.
  const int dup_element =
      make("dupel", zx::SCH_DUPLICATES | zx::SCH_ELEMENT, {{"A", "A1"}, {"A", "A2"}, {"B", "B1"}, {"B", "B2"}});
  struct row {
    int scheme;
    const char* text;
    const char* out;
    int found;
  } rows[] = {
      {phrase, "Elm", "Elm", 0},
      {phrase, "  Elm  ", "  Elm  ", 0},  // unchanged, blanks and all
      {phrase, "Keep", "Keep", 0},
      {phrase, "Drop", "", 1},
      {phrase, "drop", "", 1},
      {phrase, " Street ", "St", 1},
      {phrase, "Main Street", "Main St", 1},
      {element, "12 Main Street", "12 MainSt", 1},  // the two-word run beats its words
      {element, "Main  Elm   Street", "Mn Elm St", 2},
      {element, "in New York City York", "in NYC Yk", 2},
      {element, "Elm Keep", "Elm Keep", 0},
      {element, "12 Drop Street", "12 St", 2},
      {element, "Drop", "", 1},
      {element, "", "", 0},
      {dups, "Bill", "William", 1},
      {dup_element, "A B", "A1 B1", 2},
  };
  for (const row& r : rows) {
    applied a = apply(r.scheme, r.text);
    EXPECT_EQ(a.rc, 0) << r.text;
    EXPECT_EQ(a.out, r.out) << r.text;
    EXPECT_EQ(a.found, r.found) << r.text;
  }

  // Asking for fewer outputs than there are cuts the list, as with n of 2 for "Bill". A text with
  // no match still makes one output, the text itself, so "Tom" gives a count of 1 and two emptied
  // buffers.
  struct mrow {
    int scheme;
    const char* text;
    int n;
    strings outs;
  } mrows[] = {
      {dups, "Bill", 5, {"William", "Willy", "Billy"}},
      {dups, "Bill", 2, {"William", "Willy"}},
      {dups, "Tom", 3, {"Tom"}},
      {dup_element, "A B", 32, {"A1 B1", "A2 B1", "A1 B2", "A2 B2"}},
      {dup_element, "A x B", 40, {"A1 x B1", "A2 x B1", "A1 x B2", "A2 x B2"}},
  };
  for (const mrow& r : mrows) {
    many m = apply_mult(r.scheme, r.text, r.n);
    EXPECT_EQ(m.rc, 0) << r.text;
    EXPECT_EQ(m.outs, r.outs) << r.text << " " << r.n;
    EXPECT_EQ(m.count, static_cast<int>(r.outs.size()));
  }
}

// Only the first 64 words are looked up; the rest come back as they were.
TEST_F(SchemeApplyTest, ElementSchemeLooksUpTheFirst64Words) {
  const int x = make("x", zx::SCH_ELEMENT, {{"w", "v"}});
  std::string text, expected;
  // Builds 70 words of which words 0 to 63 are expected as "v" and the last six as "w". The blank
  // goes before each word but the first, so neither string ends in one.
  for (int i = 0; i < 70; ++i) {
    text += (i ? " w" : "w");
    expected += std::string(i ? " " : "") + (i < 64 ? "v" : "w");
  }
  applied a = apply(x, text.c_str());
  EXPECT_EQ(a.rc, 0);
  EXPECT_EQ(a.out, expected);
  EXPECT_EQ(a.found, 64);
}

// Runs past the longest key are never looked up, and finding is unchanged.
TEST_F(SchemeApplyTest, ElementSearchStopsAtTheLongestKey) {
  // With keys of at most two words, "a b c a b a" is matched as "a b", "c", "a b". The last "a" is
  // no key by itself and stays as it is, so found is 3.
  const int x = make("x", zx::SCH_ELEMENT | zx::SCH_CASELESS, {{"a b", "AB"}, {"c", "C"}});
  EXPECT_EQ(record(x)->key_words_max, 2);
  applied a = apply(x, "a b c a b a");
  EXPECT_EQ(a.out, "AB C AB a");
  EXPECT_EQ(a.found, 3);
}

// ---- the best pick within a run of equal keys ----

TEST_F(SchemeApplyTest, BestPickOrder) {
  // The table is put together by hand with its run marks and without runs_build. Neighbours with
  // the same non-zero mark form a run, here entries 0 to 2, 3 to 4 and 5 to 6; mark 0 leaves entry
  // 7 on its own.
  scheme r;
  const std::vector<std::tuple<const char*, const char*, int32_t>> entries = {
      {"Jon", "Jonathan", 1}, {"jon", "Jonny", 1},   {"JON", "J.", 1},         // exact, then caseless
      {"KILIM", "A", 2},      {"Kilim", "B", 2},                               // caseless by similarity
      {"Robert", "Rob", 3},   {"Roberto", "Bobby Jr", 3},                      // by standard
      {"Solo", "S", 0},
  };
  for (const auto& e : entries) {
    r.entries.push_back(std::get<0>(e), std::get<1>(e));
    r.entries.set_run_mark(r.entries.size() - 1, std::get<2>(e));
  }
  const int32_t tr = add_locale(TRTUR);
  // i is the entry a lookup is taken to have landed on, and pick is the one expected. "kilim"
  // shows the locale at work: its Turkish upper case has dotted capitals, so it is like "Kilim"
  // (4) and not "KILIM" (3), while in English both are equally like it and the first wins.
  struct row {
    int32_t locale;
    int32_t i;
    const char* text;
    int32_t pick;
  } rows[] = {
      {enusa, 0, "jon", 1},    {enusa, 0, "JON", 2},   {enusa, 2, "Jon", 0},  // the first exact one
      {enusa, 2, "jOn", 0},                                                   // equal similarity: the first
      {tr, 3, "kilim", 4},     {enusa, 3, "kilim", 3},                        // Turkish upper case decides
      {enusa, 5, "Bobby", 6},  {enusa, 6, "zzz", 6},  {enusa, 5, "zzz", 5},   // nothing similar: the entry found
      {enusa, 7, "x", 7},
  };
  for (const row& w : rows) {
    // Set for every row, because adding the Turkish record above left it current.
    s->current_locale = w.locale;
    EXPECT_EQ(zx::scheme_run_best_pick(s, r, w.i, w.text), w.pick) << w.text << " from " << w.i;
  }
  // Bounds are found from a place inside the run: entry 4 gives 3 to 4. An entry without a mark is
  // a run of one, so 7 gives 7 to 7.
  int32_t first = -1, last = -1;
  zx::scheme_run_bounds(r, 4, &first, &last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 4);
  zx::scheme_run_bounds(r, 7, &first, &last);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(last, 7);
}

// The pick among equal keys as it was made before runs were prepared: every
// entry of the run walked for each of the three tests.
int32_t walk_pick(zx_session_info_* s, const scheme& r, int32_t i, const char* text) {
  // Widens from entry i to the whole run while the neighbours carry the same mark. Mark 0 must not
  // be widened, or lone entries standing side by side would be taken for one run.
  int32_t first = i, last = i;
  const int32_t mark = r.entries.run_mark(static_cast<size_t>(i));
  const int32_t n = static_cast<int32_t>(r.entries.size());
  while (mark && first > 0 && r.entries.run_mark(static_cast<size_t>(first - 1)) == mark) --first;
  while (mark && last + 1 < n && r.entries.run_mark(static_cast<size_t>(last + 1)) == mark) ++last;
  auto data = [&r](int32_t e) { return r.entries.data(static_cast<size_t>(e)); };
  // An exact data text ends the search at once, and the first of several equal ones is returned.
  for (int32_t e = first; e <= last; ++e)
    if (std::strcmp(data(e), text) == 0) return e;
  int32_t best = -1;
  // Starts below zero so that the first entry equal but for case is accepted whatever its
  // similarity. The strict comparison below then keeps the earlier of two entries that are equally
  // similar.
  double best_similarity = -1.0;
  for (int32_t e = first; e <= last; ++e) {
    if (zx::uchar_icomp(data(e), text) != 0) continue;
    const double sim = zx::text_similarity(s, 0, data(e), text);
    if (sim > best_similarity) {
      best = e;
      best_similarity = sim;
    }
  }
  if (best >= 0) return best;
  // Last resort: the standards are compared instead of the data. Starting from entry i at 0.0
  // means that when no standard has anything in common with the text, the entry the lookup landed
  // on stands.
  best = i;
  best_similarity = 0.0;
  for (int32_t e = first; e <= last; ++e) {
    const double sim = zx::text_similarity(s, 1, r.entries.standard(static_cast<size_t>(e)), text);
    if (sim > best_similarity) {
      best = e;
      best_similarity = sim;
    }
  }
  return best;
}

// Generated runs of case variants, repeated data and shared standards, in
// the English and Turkish casing: the prepared pick is the walk's, for
// lookups equal to a data text, equal but for case, padded with blanks or
// like a standard; and after the table changes (runs no longer prepared).
// Then schemes made through the exports pick as the walk does over their
// prepared records.
TEST_F(SchemeApplyTest, PreparedRunsPickWhatTheWalkOverEveryEntryPicks) {
  const int32_t tr = add_locale(TRTUR);
  // The literal is split after \x9f because a hex escape runs on over hex digits, and the "e" that
  // follows would be taken into it.
  const strings pool = {"McDonald", "MCDONALD", "Mcdonald", "mcdonald", "Stra\xc3\x9f" "e", "STRASSE",
                        "strasse",  "Kilim",    "KILIM",    "kilim",    "\xc4\xb0stanbul", "istanbul",
                        "ISTANBUL", "Jon",      "jon"};
  const strings standards = {"Mc Donald", "MACDONALD", "%", "Strasse", "St", "Kilim", "Istanbul", "J.", "x"};
  // A fixed seed, and draws made with % on the raw generator output, give the same tables and
  // texts in every run, so a reported round can be found again.
  std::mt19937 rng(130);
  auto draw = [&rng](const strings& from) { return from[rng() % from.size()]; };
  strings texts = pool;
  for (const std::string& p : pool) texts.push_back("  " + p + " ");
  for (const std::string& t : standards) texts.push_back(t);
  texts.push_back("zzz");
  int compared = 0;
  for (int round = 0; round < 200; ++round) {
    scheme r;
    std::vector<int32_t> firsts;
    int32_t mark = 0;
    const int runs = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < runs; ++k) {
      const int m = 1 + static_cast<int>(rng() % 12);
      firsts.push_back(static_cast<int32_t>(r.entries.size()));
      // Marks count runs of two or more and single entries keep 0. Runs of 3, 1 and 2 entries are
      // marked 1 1 1 0 2 2.
      if (m > 1) ++mark;
      for (int e = 0; e < m; ++e) {
        r.entries.push_back(draw(pool), draw(standards));
        r.entries.set_run_mark(r.entries.size() - 1, m > 1 ? mark : 0);
      }
    }
    // Has to follow the last push_back and mark, since a change to the table drops the prepared
    // runs.
    r.entries.runs_build();
    ASSERT_TRUE(r.entries.runs_ready());
    // Pass 0 picks over the prepared runs. The push_back at its end drops them, so pass 1 asks the
    // same from the bare marks. The indexes in firsts stay good because the new entry goes to the
    // end.
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t first : firsts)
        for (const std::string& t : texts) {
          // Drawn anew for each text, so prepared data that held for just one locale's casing
          // would show up as a different pick.
          s->current_locale = rng() % 2 ? tr : enusa;
          zx::call_begin(*s);
          ASSERT_EQ(zx::scheme_run_best_pick(s, r, first, t.c_str()), walk_pick(s, r, first, t.c_str()))
              << t << " from " << first << " in round " << round << " pass " << pass;
          ++compared;
        }
      // A changed table drops its runs; picks walk the run marks as they stand.
      r.entries.push_back("late", "L");
      EXPECT_FALSE(r.entries.runs_ready());
    }
  }
  // The list holds 40 texts: 15 from the pool, the same 15 padded, 9 standards and "zzz". With 200
  // rounds, two passes and at least one run each, that makes 16000 comparisons or more.
  EXPECT_GT(compared, 10000);

  s->current_locale = enusa;
  const rows_t rows = {{"McDonald", "McDonald"}, {"MCDONALD", "MCDONALD"}, {"Mcdonald", "Mcdonald"},
                       {"Jon", "Jonathan"},      {"jon", "Jonny"},         {"JON", "J."}};
  const int x = make("caseless", zx::SCH_CASELESS, rows);
  const scheme& r = *record(x);
  ASSERT_TRUE(r.entries.runs_ready());
  int runs = 0;
  for (const std::string& t : texts) {
    // The key search gets the trimmed text but the walk gets the text as passed. "  Jon "
    // therefore reaches the Jon run, yet is no exact match there and is settled by the later
    // tests. The trim works on the characters in place, so the string is used through c_str() from
    // here on.
    std::string trimmed = t;
    zx::text_trim(&trimmed[0]);
    int32_t at = -1;
    char key[zx::SCHEME_KEY_SIZE];
    ASSERT_EQ(zx::scheme_entry_key_search(s, r, trimmed.c_str(), key, sizeof key, &at), 0);
    const applied a = apply(x, t.c_str());
    // Texts that land on no entry, or on one outside a run, have nothing to pick between and are
    // left out of the count.
    if (at < 0 || r.entries.run_mark(static_cast<size_t>(at)) == 0) continue;
    ++runs;
    const char* expected = r.entries.standard(static_cast<size_t>(walk_pick(s, r, at, t.c_str())));
    EXPECT_EQ(a.out, std::strcmp(expected, "%") ? expected : t) << t;
  }
  // The four McDonald spellings and the two of Jon, plain and padded, are twelve texts equal to a
  // run's key but for case and blanks. The bound keeps the loop from passing by skipping nearly
  // everything.
  EXPECT_GE(runs, 8);
}

// The casing engine skips lookups of words no key begins with: the check may
// say "maybe" freely but "no" only when no lookup of a text that begins with
// the word could find a key.
TEST_F(SchemeApplyTest, KeyMayBeginRulesOutOnlyWordsNoKeyBeginsWith) {
  // Hides the fixture's make: these schemes are built by hand, outside the session, with a locale
  // code in the head that decides their casing. Sorting comes last because the check works on
  // sorted keys.
  auto make = [](std::vector<std::string> keys, uint32_t flags, int32_t locale) {
    scheme r;
    r.flags = flags;
    r.head.locale.code = locale;
    for (const std::string& k : keys) r.entries.push_back(k, k);
    zx::scheme_entries_sort(r, zx::scheme_key::data);
    return r;
  };
  const scheme caseless = make({"D'ANGELO", "DE LA", "M\xc3\x9cLLER", "VAN", "VAN DER", "\xc3\x98YSTEIN"}, zx::SCH_CASELESS, ENUSA);
  const scheme exact = make({"VAN", "van der"}, 0, ENUSA);
  const scheme turkish = make({"\xc4\xb0STANBUL"}, zx::SCH_CASELESS, TRTUR);
  const scheme english = make({"\xc4\xb0STANBUL"}, zx::SCH_CASELESS, ENUSA);
  scheme by_code = make({"X"}, zx::SCH_CASELESS, ENUSA);
  // Keys sorted by match code say nothing about how the text begins, so the check must answer
  // "maybe" for any word. The same is expected below of a scheme still being edited.
  by_code.sorted_by = zx::scheme_key::match_code;
  scheme editable = make({"X"}, zx::SCH_CASELESS | zx::SCH_EDITABLE, ENUSA);
  // Keys added and sorted again: their first bytes count as well.
  scheme grown = make({"VAN"}, zx::SCH_CASELESS, ENUSA);
  grown.entries.push_back("ZED", "Zed");
  zx::scheme_entries_sort(grown, zx::scheme_key::data);
  // A word must match a key's beginning byte for byte once cased, blanks included: "vander" is
  // ruled out although "VAN DER" is a key. Empty words and words with a leading blank get "maybe".
  // "istanbul" begins the dotted key under Turkish casing and not under English.
  struct row {
    const scheme* r;
    const char* word;
    bool may;
  } rows[] = {
      {&caseless, "van", true},       {&caseless, "Va", true},           {&caseless, "vander", false},
      {&caseless, "de", true},        {&caseless, "del", false},         {&caseless, "d'", true},
      {&caseless, "m\xc3\xbcller", true}, {&caseless, "m\xc3\xbc", true}, {&caseless, "mu", false},
      {&caseless, "m\xc3\xbcllers", false}, {&caseless, "\xc3\xb8y", true}, {&caseless, "zo\xc3\xab", false},
      {&caseless, "zzz", false},      {&caseless, "", true},             {&caseless, " x", true},
      {&caseless, "x\xc2\xa0", false}, {&caseless, "\xc3\xb8y\xc2\xa0", true}, {&caseless, "van\t", true},
      {&exact, "VAN", true},          {&exact, "van", true},             {&exact, "Van", false},
      {&turkish, "istanbul", true},   {&english, "istanbul", false},     {&turkish, "is", true},
      {&by_code, "zzz", true},        {&editable, "zzz", true},
      {&grown, "ze", true},           {&grown, "va", true},              {&grown, "x", false},
  };
  for (const row& w : rows)
    EXPECT_EQ(zx::scheme_key_may_begin(*w.r, w.word, std::strlen(w.word)), w.may) << w.word;
}

// A case-insensitive scheme without duplicates answers each key by its run.
TEST_F(SchemeApplyTest, PhraseOfARunGivesOneOutput) {
  // " st " equals both keys but for case and blanks. The test asks for one output from the run and
  // leaves open which of the two it is.
  const int x = make("x", zx::SCH_CASELESS, {{"st", "Street"}, {"ST", "Saint"}});
  applied a = apply(x, " st ");
  EXPECT_EQ(a.rc, 0);
  EXPECT_EQ(a.found, 1);
  EXPECT_TRUE(a.out == "Street" || a.out == "Saint") << a.out;
}

// ---- output casing, trimming and cutting ----

TEST_F(SchemeApplyTest, OutputsAreTrimmedAndCasedByTheFlags) {
  // With several casing flags set, proper wins over lower and lower over upper. Blanks around the
  // standard are gone from the output in all six rows.
  struct row {
    uint32_t flags;
    const char* out;
  } rows[] = {
      {0, "mIXed wORDS"},
      {zx::SCH_OUT_UPPER, "MIXED WORDS"},
      {zx::SCH_OUT_LOWER, "mixed words"},
      {zx::SCH_OUT_PROPER, "Mixed Words"},
      {zx::SCH_OUT_UPPER | zx::SCH_OUT_LOWER, "mixed words"},
      {zx::SCH_OUT_UPPER | zx::SCH_OUT_LOWER | zx::SCH_OUT_PROPER, "Mixed Words"},
  };
  for (const row& r : rows) {
    const int x = make("x", r.flags, {{"x", "  mIXed wORDS "}});
    EXPECT_EQ(apply(x, "x").out, r.out) << r.flags;
  }
  // The caller's flag word decides for one application; the record keeps its own.
  const int x = make("plain", 0, {{"x", "mIXed wORDS"}, {"a", "one"}, {"b", "two"}});
  EXPECT_EQ(apply_with(x, zx::SCH_OUT_PROPER, "x").out, "Mixed Words");
  // Casing touches what the scheme supplied, not words without a match: "a" and "b" become "ONE"
  // and "TWO" while "c" stays small.
  EXPECT_EQ(apply_with(x, zx::SCH_ELEMENT | zx::SCH_OUT_UPPER, "a b c").out, "ONE TWO c");
  EXPECT_EQ(record(x)->flags, 0u);
  EXPECT_EQ(apply(x, "a b").out, "a b");

  // Proper and upper case follow the current locale, plain ASCII too.
  const int t = make("t", zx::SCH_OUT_PROPER, {{"x", "istanbul ilk"}});
  const int u = make("u", zx::SCH_OUT_UPPER, {{"x", "istanbul ilk"}, {"y", "Kilim"}, {"z", "ok"}});
  EXPECT_EQ(apply(t, "x").out, "Istanbul Ilk");
  EXPECT_EQ(apply(u, "x").out, "ISTANBUL ILK");
  EXPECT_EQ(apply(u, "y").out, "KILIM");
  // The schemes were made while English was current and are not made again, so the changed outputs
  // below show that casing follows the locale at the time of the application.
  add_locale(TRTUR);
  EXPECT_EQ(apply(t, "x").out, "\xC4\xB0stanbul \xC4\xB0lk");
  EXPECT_EQ(apply(u, "x").out, "\xC4\xB0STANBUL \xC4\xB0LK");
  EXPECT_EQ(apply(u, "y").out, "K\xC4\xB0L\xC4\xB0M");
  EXPECT_EQ(apply(u, "z").out, "OK");
}

// The size counts the terminator: size 6 holds the five bytes of "CAF\xC3\x89", and size 1 holds
// an empty text. A cut is no error, so the return code stays 0.
TEST_F(SchemeApplyTest, OutputsAreCutAtACharacterBoundary) {
  const int x = make("cafe", zx::SCH_DUPLICATES, {{"cafe", "CAF\xC3\x89"}, {"cafe", "CAF\xC3\x89S"}});
  struct row {
    const char* text;
    int size;
    const char* out;
  } rows[] = {
      {"cafe", 5, "CAF"},  // size 5 ends inside the two bytes of the accented letter
      {"cafe", 6, "CAF\xC3\x89"},
      {"cafe", 1, ""},
      {"CAF\xC3\x89!", 5, "CAF"},  // a text that matched nothing is cut too
  };
  for (const row& r : rows) {
    applied a = apply(x, r.text, r.size);
    EXPECT_EQ(a.rc, 0) << r.size;
    EXPECT_EQ(a.out, r.out) << r.size;
  }
  // The longer standard is cut down to the same text as the first, and both are still returned:
  // outputs made equal by the cut are not merged.
  EXPECT_EQ(apply_mult(x, "cafe", 2, 6).outs, (strings{"CAF\xC3\x89", "CAF\xC3\x89"}));
}

// ---- refusals ----

TEST_F(SchemeApplyTest, RefusesBadCalls) {
  const int plain = make("plain", 0, {{"a", "b"}});
  const int dups = make("dups", zx::SCH_DUPLICATES, {{"a", "b"}});
  int editable = -1;
  ASSERT_EQ(zx_scheme_create_in_memory(s, "editing", 0, &editable), 0);
  // outs[1] is null on purpose, for the case with a count of 2. count starts at 7, so the check
  // after the loop can tell a reset count from an untouched one.
  char out[64] = "x", *outs[2] = {out, nullptr};
  int found = 0, count = 7;
  // An empty text means that just the return code is checked, as with a null session, which has no
  // message to read.
  struct row {
    std::function<int()> call;
    int expected;
    const char* text;
  } rows[] = {
      {[&] { return zx_transf_scheme_apply(nullptr, plain, "a", out, 64, &found); }, -101, ""},
      {[&] { return zx_transf_scheme_apply(s, plain, nullptr, out, 64, &found); }, -7000, "'input' is null"},
      {[&] { return zx_transf_scheme_apply(s, plain, "a", nullptr, 64, &found); }, -7000, "'output' is null"},
      {[&] { return zx_transf_scheme_apply(s, plain, "a", out, 64, nullptr); }, -7000, "'found' is null"},
      {[&] { return zx_transf_scheme_apply(s, plain, "a", out, 0, &found); }, -7000, "'size'"},
      {[&] { return zx_transf_scheme_apply(s, 99, "a", out, 64, &found); }, -2001, ""},
      {[&] { return zx_transf_scheme_apply(s, -1, "a", out, 64, &found); }, -2001, ""},
      {[&] { return zx_transf_scheme_apply(s, editable, "a", out, 64, &found); }, -7009, "'editing' is being edited"},
      {[&] { return zx_transf_scheme_apply_mult_out(nullptr, dups, "a", 1, 64, outs, &count); }, -101, ""},
      {[&] { return zx_transf_scheme_apply_mult_out(s, dups, "a", 1, 64, nullptr, &count); }, -7000,
       "'outputs' is null"},
      {[&] { return zx_transf_scheme_apply_mult_out(s, dups, "a", 1, 64, outs, nullptr); }, -7000,
       "'produced' is null"},
      {[&] { return zx_transf_scheme_apply_mult_out(s, dups, "a", 0, 64, outs, &count); }, -7000, "'count'"},
      {[&] { return zx_transf_scheme_apply_mult_out(s, dups, "a", 2, 64, outs, &count); }, -7000,
       "'outputs[1]' is null"},
      {[&] { return zx_transf_scheme_apply_mult_out(s, 99, "a", 1, 64, outs, &count); }, -2001, ""},
      {[&] { return zx_transf_scheme_apply_mult_out(s, plain, "a", 1, 64, outs, &count); }, -7011,
       "'plain' keeps no duplicate"},
  };
  int i = 0;
  for (const row& r : rows) {
    EXPECT_EQ(r.call(), r.expected) << i;
    if (*r.text) {
      EXPECT_NE(last_error().find(r.text), std::string::npos) << i << ": " << last_error();
    }
    ++i;
  }
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out[0], 0);  // emptied before the scheme was refused
}

// ---- schemes keyed by match codes, through a stand-in hook ----

// Codes are the upper-cased consonants; a text with "fail" in it has none.
// A scheme index in inner is applied to the text first, as a match-code run
// applies its own schemes.
struct stand_in {
  // Static because compute is called as a plain function with no object. The values outlive a
  // test, so the fixture resets them in SetUp.
  static std::vector<int32_t> seen;  // the current locale at each call
  static int inner;
  // "Jon", "Jean" and "Jn" all give "JN" and so share a run. "Bob" gives "BB", but "Bobby" gives
  // "BBBY", as y is not among the vowels left out, and finds nothing. The locale is noted before
  // the "fail" test, so failing calls are recorded as well.
  static int compute(zx_session_info_* s, int32_t, int32_t, const char* text, char* out, size_t size) {
    seen.push_back(zx::current_locale_code(s));
    if (std::strstr(text, "fail")) return -411;
    char standard[1100] = {0};
    if (inner >= 0) {
      scheme* r = nullptr;
      if (int rc = zx::scheme_get_by_index(s, inner, &r)) return rc;
      char* outs[1] = {standard};
      int32_t count = 0, found = 0;
      if (int rc = zx::scheme_apply(s, *r, r->flags, text, 1, sizeof standard, 0, outs, &count, &found)) return rc;
      // Points the rest of the function at the local buffer, which lives until the code has been
      // made from it.
      text = standard;
    }
    std::string code;
    for (const char* p = text; *p; ++p)
      if (std::isalpha(static_cast<unsigned char>(*p)) && !std::strchr("aeiouAEIOU", *p))
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    // strncpy writes no terminator when the code fills the space, so the last byte is set by hand.
    std::strncpy(out, code.c_str(), size - 1);
    out[size - 1] = 0;
    return 0;
  }
};
std::vector<int32_t> stand_in::seen;
int stand_in::inner = -1;

class KeyedSchemeTest : public SchemeApplyTest {
 protected:
  zx::scheme_matchcode_override hook{stand_in::compute};
  int keyed = -1;
  int32_t france = -1;

  void SetUp() override {
    SchemeApplyTest::SetUp();
    stand_in::seen.clear();
    stand_in::inner = -1;
    // ENUSA holds the match definition "Name" that the fixture names.
    zx::locale_record* l = zx::locale_record_at(*s, enusa);
    // The match definition has to be in place before the scheme that names it is loaded.
    ASSERT_EQ(zx::defn_inherited_table_create(*s, *l), 0);
    zx::defn_table& t = zx::locale_defs_of(*l).tables[4];
    zx::defn_record* r = nullptr;
    ASSERT_EQ(zx::defn_table_alloc(*s, 4, t, l->code, &r), 0);
    ASSERT_EQ(zx::defn_name_apply(*s, t, *r, "Name"), 0);
    install("keyed");
    ASSERT_EQ(zx_transf_scheme_load(s, "keyed", ZX_SCHEME_FROM_FILE, -1, 0, &keyed), 0) << last_error();
    EXPECT_EQ(record(keyed)->match_locale, ENUSA);
    // Leaves a locale current that is not the scheme's match locale, so a lookup that failed to
    // switch would be seen.
    france = add_locale(FRFRA);
    // Drops whatever calls the load made, so that seen holds those of the test body.
    stand_in::seen.clear();
  }
};

TEST_F(KeyedSchemeTest, LookupsRunInTheMatchCodeLocaleAndRestoreTheCallers) {
  struct row {
    int32_t current;
    const char* text;
    const char* out;
    int found;
  } rows[] = {
      {france, "jon", "Jonathan", 1},  // of the run Jean, Jon: the one equal but for case
      {france, "Jean", "Jean", 1},     // the exact one
      {france, "Jn", "Jonathan", 1},   // the one whose standard is most like the text
      {france, "Bob", "Robert", 1},
      {france, "Bobby", "Bobby", 0},
      {enusa, "Bob", "Robert", 1},
  };
  for (const row& r : rows) {
    s->current_locale = r.current;
    applied a = apply(keyed, r.text);
    EXPECT_EQ(a.rc, 0) << r.text;
    EXPECT_EQ(a.out, r.out) << r.text;
    EXPECT_EQ(a.found, r.found) << r.text;
    EXPECT_EQ(s->current_locale, r.current) << r.text;
  }
  std::string standard;
  s->current_locale = france;
  EXPECT_EQ(zx::scheme_entry_find(s, *record(keyed), "Jon", &standard), 1);
  EXPECT_EQ(standard, "Jean");  // the plain lookup takes the run's first
  EXPECT_EQ(s->current_locale, france);
  // Compares with a list of the same length made up of ENUSA, so each call must have run in the
  // match locale. The count of seven is one call for each of the six rows and one for
  // scheme_entry_find.
  EXPECT_EQ(stand_in::seen, std::vector<int32_t>(stand_in::seen.size(), ENUSA));
  EXPECT_EQ(stand_in::seen.size(), 7u);

  // A failing hook: its code comes back, and so does the caller's locale.
  EXPECT_EQ(apply(keyed, "fail").rc, -411);
  EXPECT_EQ(s->current_locale, france);
  EXPECT_NE(last_error().find("'keyed'"), std::string::npos) << last_error();
  EXPECT_EQ(zx::scheme_entry_find(s, *record(keyed), "fail", &standard), -411);
  EXPECT_EQ(s->current_locale, france);
  // Both the two-word run and the second word contain "fail", so the hook refuses whichever is
  // looked up and the whole application ends with its code.
  EXPECT_EQ(apply_with(keyed, zx::SCH_ELEMENT, "Bob fail").rc, -411);
  EXPECT_EQ(s->current_locale, france);
}

// The hook applies a scheme of its own while the outer application holds its
// arrays and buffers: each level keeps its own.
TEST_F(KeyedSchemeTest, NestedApplicationsKeepTheirOwnArrays) {
  // Set after the keyed scheme was loaded, so its own codes were made without the inner scheme.
  // For a lookup, "Elm Street" first becomes "Elm St" and then the code "LMST"; without the inner
  // step it would be "LMSTRT".
  stand_in::inner = make("inner", zx::SCH_ELEMENT | zx::SCH_CASELESS, {{"Street", "St"}});
  applied a = apply(keyed, "Elm Street");
  EXPECT_EQ(a.out, "Elm Street address");
  a = apply_with(keyed, zx::SCH_ELEMENT, "Bob Elm Street");
  EXPECT_EQ(a.rc, 0);
  EXPECT_EQ(a.out, "Robert Elm Street address");
  EXPECT_EQ(a.found, 2);
  scheme_workspace* ws = zx::scheme_workspace_of(s);
  EXPECT_EQ(ws->depth, 0);
  EXPECT_EQ(ws->results.used, 0);
  EXPECT_EQ(ws->lookups.used, 0);
  // Two frames and two arrays, one for the outer level and one for the inner, are kept for later
  // calls, while the depth and both used counts are back at zero.
  EXPECT_EQ(ws->frames.size(), 2u);
  EXPECT_EQ(ws->results.arrays.size(), 2u);
}

// What the demo shows.
TEST(DemoKnowledgeBase, StreetTypesAbbreviateAddresses) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
  ASSERT_EQ(zx_zem_locale_load(s, ENUSA, 0xffe), 0);
  int scheme = -1;
  ASSERT_EQ(zx_transf_scheme_load(s, "street_types", ZX_SCHEME_FROM_FILE, -1, 0, &scheme), 0);
  char out[ZX_SCHEME_TEXT_SIZE];
  int found = 0;
  // Just "Street" is a key here: the house number and "#5" come back as they were, and found is 1.
  EXPECT_EQ(zx_transf_scheme_apply(s, scheme, "12B Elm Street #5", out, sizeof out, &found), 0);
  EXPECT_STREQ(out, "12B Elm St #5");
  EXPECT_EQ(found, 1);
}

// ---- output stacks and the work area ----

TEST(SchemeOutputStack, TakesAndGivesBackInStackOrder) {
  scheme_output_stack st;
  zx::scheme_output_stack_init(st);
  // A pop with nothing pushed is refused and not counted. The later pops check that it still holds
  // once arrays have been used and returned.
  EXPECT_EQ(zx::scheme_output_stack_pop(st), -7000);
  scheme_output_array *a = nullptr, *b = nullptr, *again = nullptr;
  ASSERT_EQ(zx::scheme_output_stack_push(st, &a), 0);
  ASSERT_EQ(zx::scheme_output_stack_push(st, &b), 0);
  EXPECT_NE(a, b);
  ASSERT_NE(a->slots[0], nullptr);
  EXPECT_EQ(a->slots[1], nullptr);  // made when first used
  ASSERT_NE(zx::scheme_output_slot(*a, 1), nullptr);
  // Slots run from 0 to 31; an index past them gives null, not a new buffer.
  EXPECT_EQ(zx::scheme_output_slot(*a, 32), nullptr);
  EXPECT_EQ(zx::scheme_output_stack_pop(st), 0);
  ASSERT_EQ(zx::scheme_output_stack_push(st, &again), 0);
  EXPECT_EQ(again, b);  // kept for reuse
  // The second push after the pop made no third array: a pop lowers the count in use and leaves
  // the array in the list until the stack is freed.
  EXPECT_EQ(st.arrays.size(), 2u);
  EXPECT_EQ(zx::scheme_output_stack_pop(st), 0);
  EXPECT_EQ(zx::scheme_output_stack_pop(st), 0);
  EXPECT_EQ(zx::scheme_output_stack_pop(st), -7000);
  zx::scheme_output_stack_free(st);
  EXPECT_TRUE(st.arrays.empty());
}

// The white-space chop answers one-word texts from the chopper's table: its
// places must be the chop's own for every kind of text.
TEST_F(SchemeApplyTest, WhiteSpaceChopGivesTheChopsPlaces) {
  std::string longest(1024, 'a'), over(1025, 'a');
  const std::string texts[] = {"SMITH", "o'brien", "Mary Ann", " lead", "trail ", "a-b", "a.b,c;d", "12th",
                               "x\ty", "MIXEDcase09", "caf\xc3\xa9", "\xc3\xa9t\xc3\xa9", "!", "()[]{}", "\"q\"",
                               "a\x7f", "", longest, over};
  for (const std::string& t : texts) {
    zx::chop_places chopped, answered;
    const int want = zx::chop_text_places(s, zx::SCHEME_WHITESPACE_CHOPPER, t.c_str(), chopped);
    // Compared with the chop's own return code and not with 0, so a text that the chop refuses
    // must be refused here in the same way. The two long texts are one byte apart in length.
    const int got = zx::scheme_whitespace_places(s, t.c_str(), answered);
    ASSERT_EQ(got, want) << t;
    ASSERT_EQ(answered.count, chopped.count) << t;
    for (int32_t r = 0; r < chopped.count; ++r) {
      EXPECT_EQ(answered.start[r], chopped.start[r]) << t << " run " << r;
      EXPECT_EQ(answered.kind[r], chopped.kind[r]) << t << " run " << r;
    }
    // start holds one place more than there are runs. It is compared when there is at least one
    // run; for none, no place is looked at.
    if (chopped.count > 0) {
      EXPECT_EQ(answered.start[chopped.count], chopped.start[chopped.count]) << t;
    }
  }
  // Every ASCII character between two letters.
  for (int b = 1; b < 0x80; ++b) {
    const char t[] = {'a', static_cast<char>(b), 'b', 0};
    zx::chop_places chopped, answered;
    ASSERT_EQ(zx::scheme_whitespace_places(s, t, answered), zx::chop_text_places(s, -2, t, chopped)) << b;
    ASSERT_EQ(answered.count, chopped.count) << b;
    for (int32_t r = 0; r <= chopped.count && chopped.count > 0; ++r) EXPECT_EQ(answered.start[r], chopped.start[r]) << b;
  }
}

TEST_F(SchemeApplyTest, MemoryFailuresLeaveTheWorkAreaBalanced) {
  // Fails the first step that can fail, then the second and so on, until a pass ends without
  // reaching its fault. That last pass must succeed with the full result. A new session each time
  // keeps memory warmed by an earlier pass from hiding a step.
  for (int nth = 1;; ++nth) {
    Session fresh(dir.path().c_str());
    s = fresh.get();
    add_locale(ENUSA);
    const int x = make("x", zx::SCH_ELEMENT | zx::SCH_DUPLICATES, {{"a", "1"}, {"a", "2"}, {"b", "3"}});
    std::vector<char> b1(64), b2(64);
    char* outs[2] = {b1.data(), b2.data()};
    int count = 0;
    // Armed after the scheme is made, so the failures fall within the application alone.
    zx::fault_arm(nth);
    int rc = zx_transf_scheme_apply_mult_out(s, x, "a b", 2, 64, outs, &count);
    // Read before disarming: it tells a pass whose fault was reached, which must return -1001,
    // from the one that ran to its end.
    const bool hit = zx::fault_steps_seen() >= nth;
    zx::fault_disarm();
    scheme_workspace* ws = zx::scheme_workspace_of(s);
    EXPECT_EQ(ws->depth, 0) << nth;
    EXPECT_EQ(ws->results.used, 0) << nth;
    EXPECT_EQ(ws->lookups.used, 0) << nth;
    if (!hit) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(std::string(outs[0]) + "|" + outs[1], "1 3|2 3");
      break;
    }
    EXPECT_EQ(rc, -1001) << nth;
    // Keeps the loop from running on if the fault count never falls behind nth.
    ASSERT_LT(nth, 50);
  }
  // The last pass left s pointing at a session that is gone; the fixture's own is put back.
  s = owner->get();
}

TEST_F(SchemeApplyTest, WarmSessionAppliesWithoutHeap) {
  const int element = make("streets", zx::SCH_ELEMENT | zx::SCH_CASELESS | zx::SCH_OUT_PROPER,
                           {{"Street", "st"}, {"Avenue", "ave"}, {"Saint", "st"}, {"Mount", "mt"}, {"north", "n"}});
  const int runs = make("runs", zx::SCH_CASELESS, {{"st", "Street"}, {"ST", "Saint"}, {"St", "Stone"}});
  const int dups = make("dups", zx::SCH_DUPLICATES | zx::SCH_ELEMENT, {{"a", "1"}, {"a", "2"}, {"b", "3"}});
  // The phrase is 18 bytes, so 50 copies make 900 bytes and 150 words, well past the 64 that are
  // looked up and still within the output buffer.
  std::string long_text;
  while (long_text.size() < 900) long_text += "north main street ";
  char out[1029], m1[64], m2[64];
  char* outs[2] = {m1, m2};
  // Uses literals and buffers made beforehand, because the counter would also count the test's own
  // allocations. The texts take different paths: element lookups with casing, a text past the word
  // limit, a pick within a run ("sT" equals no key exactly) and several outputs.
  auto round = [&] {
    int found = 0, count = 0;
    ASSERT_EQ(zx_transf_scheme_apply(s, element, "12 North Main Street", out, sizeof out, &found), 0);
    ASSERT_STREQ(out, "12 N Main St");
    ASSERT_EQ(zx_transf_scheme_apply(s, element, long_text.c_str(), out, sizeof out, &found), 0);
    ASSERT_EQ(zx_transf_scheme_apply(s, runs, "sT", out, sizeof out, &found), 0);
    ASSERT_EQ(found, 1);
    ASSERT_EQ(zx_transf_scheme_apply_mult_out(s, dups, "a b", 2, 64, outs, &count), 0);
    ASSERT_EQ(count, 2);
  };
  round();  // warms the stacks, frames and the chop pools
  // Zeroed before arming and disarmed before the check, so neither the warming round nor the test
  // framework's reporting is counted.
  allocations = 0;
  counting = true;
  for (int i = 0; i < 20; ++i) round();
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
