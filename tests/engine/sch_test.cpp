// Standardization schemes: loading with reuse, use counts, preparation,
// editing, bulk import and the locked save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/defn/defn.h"
#include "engine/defn/defn_locale.h"
#include "engine/core/fault.h"
#include "engine/store/lock.h"
#include "engine/locale/locl.h"
#include "engine/library/scheme/sch.h"
#include "engine/library/scheme/sch_file.h"
#include "engine/store/xml.h"
#include "engine/core/sess.h"
#include "engine/locale/zem.h"
#include "support/test_support.h"

using zxtest::Session;
using zxtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Exercises the scheme library both through its host functions and through the zx:: functions
// beneath them, comparing return codes, error texts, key order and run marks with fixed
// expectations. The fixture gives each of its tests a temporary knowledge base folder and a
// session with a current locale. A test writes or creates a scheme there, gets back an index, and
// reads the record behind that index through the helpers. The tests without a fixture build scheme
// values in memory and mostly pass a null session. The last group runs two readers over the same
// files, so that the direct read is held to the results of the container read.
constexpr int32_t ENUSA = 29840;
// Turkish is the second locale because its upper case of "i" differs from the English one, which
// makes visible whose locale formed a key.
constexpr int32_t TRTUR = 123792;

// Members are destroyed in reverse order, so owner, and the session with it, goes while dir is
// still alive. Keep dir declared first.
class SchemeTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<Session> owner;
  // Borrowed from owner and valid only as long as owner lives.
  zx_session_info_* s = nullptr;

  // The locale comes last because it needs the session. Creating a scheme in memory needs a
  // current locale too: without one it answers -601, as CreateNamesTheFileOnce checks.
  void SetUp() override {
    fs::create_directories(dir.path() + "/scheme");
    owner = std::make_unique<Session>(dir.path().c_str());
    s = owner->get();
    ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
    make_current(ENUSA);
  }

  // A loaded locale record made current, as a locale load leaves it.
  zx::locale_record* make_current(int32_t code) {
    // Each call asks for another record and moves current_locale to it, so a test can switch
    // locales as often as it likes. The code must be one the locale table knows, since row is read
    // straight away.
    int32_t i = -1;
    EXPECT_EQ(zx::locale_record_new(*s, &i), 0);
    zx::locale_record* r = zx::locale_record_at(*s, i);
    const zx::locale_table_row* row = zx::locale_table_row_by_code(code);
    r->code = code;
    std::strcpy(r->iso, row->iso);
    std::strcpy(r->description, row->description);
    s->current_locale = i;
    return r;
  }

  // A plain fixture written into the knowledge base in its enciphered form.
  void install(const std::string& fixture) {
    // A failed ASSERT in here ends only this helper, not the calling test, which then goes on
    // without the file.
    zx_xml_file* c = nullptr;
    std::string from = std::string(TARVEX_TEST_KB) + "/scheme/" + fixture + ".sch.xml";
    ASSERT_EQ(zx_xml_read(s, from.c_str(), ZX_XML_NAME_AS_IS, &c), 0) << fixture;
    std::string to = dir.path() + "/scheme/" + fixture + ".sch";
    // The target is named without .zem, yet the file is found as fixture.sch.zem afterwards.
    // ZX_XML_SORT is left out, so the records keep the fixture's own order and a load has real
    // sorting to do.
    ASSERT_EQ(zx_aaaaxd(s, 0, to.c_str(), ZX_XML_ENCIPHERED, c), 0);
    zx_aaaaxj(s, c);
  }

  // Hands out a borrowed pointer to the live record, so what a test reads through it is the
  // library's own state and not a copy.
  scheme* record(int index) {
    scheme* r = nullptr;
    EXPECT_EQ(zx::scheme_get_by_index(s, index, &r), 0);
    return r;
  }

  // Counts the slots in use and not size(), because a slot can still be reached by its index after
  // its last release.
  int schemes_loaded() const {
    int n = 0;
    for (int32_t i = 0; i < s->zem->schemes.size(); ++i) n += s->zem->schemes.at(i)->in_use() ? 1 : 0;
    return n;
  }

  // Reads the table directly, so it also works on usable schemes, where the getters behind listed
  // answer -7010. After a load it shows the keys as prepared: trimmed or upper-cased as the
  // settings say, and sorted.
  std::vector<std::string> keys(int index) {
    std::vector<std::string> out;
    const auto& t = record(index)->entries;
    for (size_t i = 0; i < t.size(); ++i) out.push_back(t.data(i));
    return out;
  }
  // 0 marks a key that stands alone; neighbours with equal keys share one positive number.
  std::vector<int32_t> marks(int index) {
    std::vector<int32_t> out;
    const auto& t = record(index)->entries;
    for (size_t i = 0; i < t.size(); ++i) out.push_back(t.run_mark(i));
    return out;
  }

  // Entries of an editable scheme through the getters, as "data=standard".
  std::vector<std::string> listed(int index) {
    // Starting at -1 makes the loop run zero times if the count is refused and n is left
    // untouched.
    int n = -1;
    EXPECT_EQ(zx_scheme_element_count_get(s, index, &n), 0);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      // The getters take no buffer size, so these arrays must be large enough for the longest text
      // a test puts in.
      char d[1100], st[1100];
      EXPECT_EQ(zx_scheme_element_data_get(s, index, i, d), 0);
      EXPECT_EQ(zx_scheme_element_standard_get(s, index, i, st), 0);
      out.push_back(std::string(d) + "=" + st);
    }
    return out;
  }

  std::string last_error() const { return owner->last_error_text(); }
};

using strings = std::vector<std::string>;

// ---- loading, reuse and use counts ----

TEST_F(SchemeTest, LoadReusesOnlyTheSameSettings) {
  install("streets");
  int a = -1, b = -1, c = -1, d = -1, e = -1;
  // A first load answers 0. Loading again with the same name and settings answers 100 and hands
  // back the same index with one more use on it.
  EXPECT_EQ(zx::scheme_load(s, "streets", 0, -1, 0, nullptr, 0, &a), 0);
  // The name with its extension means the same scheme as the name without it.
  EXPECT_EQ(zx::scheme_load(s, "streets.sch", 0, -1, 0, nullptr, 0, &b), 100);
  EXPECT_EQ(b, a);
  EXPECT_EQ(zx::scheme_load(s, "streets", zx::SCH_CASELESS, -1, 0, nullptr, 0, &c), 0);
  EXPECT_NE(c, a);
  // Settings taken from the file prevent reuse: d and e are asked for in exactly the same way and
  // still get separate records.
  EXPECT_EQ(zx::scheme_load(s, "streets", zx::SCH_FROM_FILE, -1, 0, nullptr, 0, &d), 0);
  EXPECT_EQ(zx::scheme_load(s, "streets", zx::SCH_FROM_FILE, -1, 0, nullptr, 0, &e), 0);
  EXPECT_NE(d, a);
  EXPECT_NE(d, c);
  EXPECT_NE(e, d);
  // Five loads make four records: a and b share one, while c, d and e have their own.
  EXPECT_EQ(schemes_loaded(), 4);
  // The two uses of a go one by one.
  EXPECT_EQ(zx::scheme_release(s, a), 0);
  // The load and its reuse counted two uses. The first release leaves one, so lib is still set;
  // the second takes the last and lib becomes null.
  EXPECT_NE(s->zem->schemes.at(a)->lib, nullptr);
  EXPECT_EQ(zx::scheme_release(s, a), 0);
  EXPECT_EQ(s->zem->schemes.at(a)->lib, nullptr);
}

TEST_F(SchemeTest, HostLoadsCountOneUseEach) {
  install("streets");
  int a = -1, b = -1;
  EXPECT_EQ(zx_transf_scheme_load(s, "streets", 0, -1, 0, &a), 0);
  EXPECT_EQ(zx_transf_scheme_load(s, "streets", 0, -1, 0, &b), 100);
  EXPECT_EQ(a, b);
  // Takes off one of the two uses. The options and the lookup below must still work on the other.
  EXPECT_EQ(zx_transf_scheme_unload(s, a), 0);
  uint32_t flags = 0;
  int m = 0, sens = 5;
  EXPECT_EQ(zx_transf_scheme_options_get(s, a, &flags, &m, &sens), 0);
  // The load was given flags 0, so SCH_HOST was added by the host function itself.
  EXPECT_EQ(flags, zx::SCH_HOST);
  EXPECT_EQ(m, -1);
  EXPECT_EQ(sens, 0);
  std::string standard;
  // The lookup answers 1 for found and 0 for not found, so 0 does not mean success here as it does
  // for most calls in these tests.
  EXPECT_EQ(zx::scheme_entry_find(s, *record(a), "Ave", &standard), 1);
  EXPECT_EQ(standard, "Avenue");
  // With the last use gone the index stands for nothing, and the next call answers -2001 although
  // the number itself has not changed.
  EXPECT_EQ(zx_transf_scheme_unload(s, a), 0);
  EXPECT_EQ(zx_transf_scheme_options_get(s, a, &flags, &m, &sens), -2001);
}

TEST_F(SchemeTest, LoadChecksItsArguments) {
  // Starts at a value that no call here returns, so the -1 checked below must have been written by
  // the failing load.
  int i = 7;
  EXPECT_EQ(zx_transf_scheme_load(nullptr, "streets", 0, -1, 0, &i), -101);
  EXPECT_EQ(zx_transf_scheme_load(s, nullptr, 0, -1, 0, &i), -7000);
  EXPECT_EQ(zx_transf_scheme_load(s, "streets", 0, -1, 0, nullptr), -7000);
  EXPECT_EQ(zx_transf_scheme_load(s, "missing", 0, -1, 0, &i), -801);
  EXPECT_EQ(i, -1);
  // The path would lead back into the scheme folder, but a name with path parts is refused for its
  // form. A plain name that has no file gets -801 instead.
  EXPECT_EQ(zx_transf_scheme_load(s, "../scheme/streets", 0, -1, 0, &i), -7000);
  uint32_t f = 0;
  int m = 0;
  // Two faults at once show the order of the checks: a null output is answered with -7000 before
  // the null session. With the outputs in place the session's -101 comes through.
  EXPECT_EQ(zx_transf_scheme_options_get(nullptr, 0, &f, &m, nullptr), -7000);
  EXPECT_EQ(zx_transf_scheme_options_get(nullptr, 0, &f, &m, &m), -101);
  EXPECT_EQ(zx_transf_scheme_unload(s, -1), -2001);
}

// Fails the load at each of its counted steps in turn and checks that no failure leaves a record
// behind.
TEST_F(SchemeTest, LoadUnderMemoryFailuresKeepsNothing) {
  install("caseless");
  int index = -1;
  // A step number far out of reach lets the load succeed while its steps are counted.
  zx::fault_arm(1 << 30);
  ASSERT_EQ(zx_transf_scheme_load(s, "caseless", 0, -1, 0, &index), 0);
  const int steps = zx::fault_steps_seen();
  zx::fault_disarm();
  ASSERT_EQ(zx_transf_scheme_unload(s, index), 0);
  // Without a few steps to fail, the loop below would pass without testing much.
  ASSERT_GT(steps, 2);
  for (int step = 1; step <= steps; ++step) {
    zx::fault_arm(step);
    int rc = zx_transf_scheme_load(s, "caseless", 0, -1, 0, &index);
    zx::fault_disarm();
    // A load may get over a failed step and still succeed. It must be unloaded then, or the next
    // round would reuse the record and answer 100 without running through the steps.
    if (rc == 0) {
      EXPECT_EQ(zx_transf_scheme_unload(s, index), 0);
      continue;
    }
    EXPECT_EQ(rc, -1001) << step;
    EXPECT_EQ(index, -1);
    EXPECT_EQ(schemes_loaded(), 0) << step;
  }
  // 0 and not 100 shows that the failed rounds left nothing to reuse.
  EXPECT_EQ(zx_transf_scheme_load(s, "caseless", 0, -1, 0, &index), 0);
}

// ---- settings and preparation ----

TEST_F(SchemeTest, KeysAreTrimmedSortedAndRunsMarkedByDefault) {
  install("streets");
  int a = -1;
  // SCH_FROM_FILE only tells the load where to take the settings from. It is not kept, so the
  // flags below hold SCH_HOST alone.
  ASSERT_EQ(zx_transf_scheme_load(s, "streets", zx::SCH_FROM_FILE, -1, 0, &a), 0);
  EXPECT_EQ(record(a)->flags, zx::SCH_HOST);  // no "Trim Whitespace": trimmed
  EXPECT_EQ(keys(a), (strings{"Ave", "Blvd", "Rd", "St", "St"}));
  // The two "St" keys are neighbours after sorting and form run 1; the three single keys keep 0.
  EXPECT_EQ(marks(a), (std::vector<int32_t>{0, 0, 0, 1, 1}));
  // Stable: the file's order among equal keys is kept.
  EXPECT_STREQ(record(a)->entries.standard(3), "Street");
  EXPECT_EQ(record(a)->sorted_by, zx::scheme_key::data);
  char name[4200];
  // Gives the name without folder or extension, just as it was passed to the load.
  EXPECT_EQ(zx_aaaamc(s, a, name), 0);
  EXPECT_STREQ(name, "streets");
}

// Checks that case follows the locale in the scheme's header and not the session's current one,
// using English and Turkish rules for "i".
TEST_F(SchemeTest, CaselessKeysAreUpperCasedByTheSchemesOwnLocale) {
  install("caseless");
  int a = -1;
  ASSERT_EQ(zx_transf_scheme_load(s, "caseless", zx::SCH_FROM_FILE, -1, 0, &a), 0);
  // The load passed none of these flags except SCH_FROM_FILE, so element, caseless and no-trim
  // come from the file.
  EXPECT_EQ(record(a)->flags, zx::SCH_HOST | zx::SCH_ELEMENT | zx::SCH_CASELESS | zx::SCH_NO_TRIM);
  // " MT" keeps its blank because of SCH_NO_TRIM, and a blank sorts before the letters.
  EXPECT_EQ(keys(a), (strings{" MT", "AVE", "ISTANBUL", "ST", "ST"}));
  EXPECT_EQ(marks(a), (std::vector<int32_t>{0, 0, 0, 1, 1}));

  // A Turkish scheme: made while a Turkish locale is current, so its header
  // is Turkish, and "i" becomes the two bytes of U+0130 in its keys.
  make_current(TRTUR);
  // The order matters: the Turkish locale has to be current before the scheme is created.
  // Finalizing then upper-cases by that header.
  int t = -1;
  ASSERT_EQ(zx_scheme_create_in_memory(s, "turkish", zx::SCH_CASELESS, &t), 0);
  ASSERT_EQ(zx_scheme_entry_add(s, t, "istanbul", "Istanbul"), 0);
  ASSERT_EQ(zx_scheme_finalize_in_memory(s, t), 0);
  EXPECT_EQ(keys(t), (strings{"\xC4\xB0STANBUL"}));

  // Keys and lookups follow the scheme's locale, whichever is current.
  struct row {
    int32_t current;
    int scheme;
    const char* text;
    // 1 if the lookup must find the text. The one 0 is "ISTANBUL" in the Turkish scheme: its plain
    // "I" stays as it is in upper case, while the key begins with the dotted capital U+0130.
    // Lower-case "istanbul" does match, because its "i" turns into that letter.
    int found;
  } rows[] = {
      {TRTUR, a, "istanbul", 1}, {TRTUR, a, "ave", 1},      {ENUSA, a, "istanbul", 1},
      {ENUSA, t, "istanbul", 1}, {ENUSA, t, "ISTANBUL", 0}, {TRTUR, t, "istanbul", 1},
  };
  // The current locale is switched before each lookup, so a lookup that used it by mistake would
  // give the wrong answer in some row.
  for (const row& r : rows) {
    make_current(r.current);
    std::string standard;
    EXPECT_EQ(zx::scheme_entry_find(s, *record(r.scheme), r.text, &standard), r.found) << r.current << r.text;
  }
}

// Each row must fail with its own code, name the cause in the error text, set the index to -1 and
// leave no record.
TEST_F(SchemeTest, BadSettingsFailCleanly) {
  install("streets");
  install("keyed");
  install("nosens");
  install("badtrim");
  struct row {
    const char* name;
    uint32_t flags;
    // Index of the match definition for the load, or -1 for none. "keyed" names its definition in
    // the file, and a name not found gives -2002; an index not found gives -2001.
    int match_defn;
    int code;
    const char* text;
  } rows[] = {
      {"streets", zx::SCH_DUPLICATES | zx::SCH_MATCH_CODE, 0, -7011, "duplicate keys"},
      {"nosens", zx::SCH_FROM_FILE, -1, -303, "Sensitivity"},
      {"keyed", zx::SCH_FROM_FILE, -1, -2002, "Match definition 'Name' of scheme 'keyed'"},
      {"badtrim", zx::SCH_FROM_FILE, -1, -1, "Maybe"},
      // No match definition at index 0 in the current locale.
      {"streets", zx::SCH_MATCH_CODE, 0, -2001, "Match definition '0' of scheme 'streets'"},
  };
  // The first row has no definition at index 0 either, but answers -7011. The clash of duplicates
  // with match codes is therefore reported before the definition is looked up.
  for (const row& r : rows) {
    int i = 5;
    EXPECT_EQ(zx_transf_scheme_load(s, r.name, r.flags, r.match_defn, 85, &i), r.code) << r.name;
    EXPECT_EQ(i, -1);
    EXPECT_NE(last_error().find(r.text), std::string::npos) << last_error();
  }
  EXPECT_EQ(schemes_loaded(), 0);
}

// The definition exists here, unlike in the test before, so the load gets past the lookup by index
// and fails later, when the keys need match codes.
TEST_F(SchemeTest, MatchCodeKeyedSchemeFailsOnADefinitionThatIsNotValid) {
  install("streets");
  zx::locale_record* l = make_current(ENUSA);  // with one match definition, new and so not valid
  ASSERT_EQ(zx::defn_inherited_table_create(*s, *l), 0);
  // Table 4 holds the match definitions. The same number is passed to the allocation, and the two
  // must agree.
  zx::defn_table& t = zx::locale_defs_of(*l).tables[4];
  zx::defn_record* r = nullptr;
  ASSERT_EQ(zx::defn_table_alloc(*s, 4, t, l->code, &r), 0);
  ASSERT_EQ(zx::defn_name_apply(*s, t, *r, "Name"), 0);
  int i = 5;
  // The sole record in the new table answers to index 0. The code is -411 and not the -2001 given
  // for a missing definition.
  EXPECT_EQ(zx_transf_scheme_load(s, "streets", zx::SCH_MATCH_CODE, 0, 85, &i), -411);
  EXPECT_EQ(i, -1);
  EXPECT_NE(last_error().find("match code"), std::string::npos) << last_error();
  EXPECT_EQ(schemes_loaded(), 0);
}

// ---- dedupe and runs, with match codes too ----

scheme table(uint32_t flags, std::vector<std::vector<const char*>> rows) {
  // Each row is data, standard and, if there is a third text, a match code. push_back takes only
  // the first two, so the code is set afterwards on the last entry. The result is raw: nothing is
  // trimmed, sorted or marked until a test asks for it.
  scheme r;
  r.flags = flags;
  for (auto& row : rows) {
    r.entries.push_back(row[0], row[1]);
    if (row.size() > 2) r.entries.set_match_code(r.entries.size() - 1, row[2]);
  }
  return r;
}

std::vector<std::string> pairs(const scheme& r) {
  // Lists the entries in table order, so a comparison checks the sorting as well as the content.
  std::vector<std::string> out;
  for (size_t i = 0; i < r.entries.size(); ++i)
    out.push_back(std::string(r.entries.data(i)) + "=" + r.entries.standard(i));
  return out;
}

// Which entries count as equal depends on the flags and on the key; among equal ones the last
// added survives.
TEST(SchemeDedup, KeepsTheLastOfEqualEntries) {
  struct row {
    uint32_t flags;
    zx::scheme_key key;
    std::vector<std::vector<const char*>> in;
    // How many entries the call must report as removed.
    size_t dropped;
    strings out;
  } rows[] = {
      // case-sensitive: one entry per data, the last one added
      {0, zx::scheme_key::data, {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "2"}}, 2, {"a=2", "b=3"}},
      // case-insensitive: equal data with equal standards only, also apart
      {zx::SCH_CASELESS, zx::scheme_key::data, {{"a", "x"}, {"a", "y"}, {"a", "x"}, {"b", "x"}}, 1,
       {"a=y", "a=x", "b=x"}},
      // keyed by match code: same code and same data
      {zx::SCH_MATCH_CODE, zx::scheme_key::match_code,
       {{"Bob", "Robert", "B1"}, {"Rob", "Robert", "B1"}, {"Bob", "Bobby", "B1"}, {"Al", "Alan", "A1"}}, 1,
       {"Al=Alan", "Rob=Robert", "Bob=Bobby"}},
  };
  // In the first row "b=1" gives way to "b=3", and one of the two "a=2" goes. In the caseless row
  // the first "a=x" is dropped in favour of the third entry, which is why "a=y" now comes before
  // "a=x". In the third row "Bob=Robert" goes because "Bob=Bobby" has the same code and data,
  // while "Rob" stays beside it under code B1.
  for (const row& r : rows) {
    scheme t = table(r.flags, r.in);
    EXPECT_EQ(zx::scheme_entries_dedup(t, r.key), r.dropped);
    EXPECT_EQ(pairs(t), r.out);
    // Removing duplicates leaves the table sorted by the key it was given, and the scheme records
    // both facts.
    EXPECT_EQ(t.sorted, 1);
    EXPECT_EQ(t.sorted_by, r.key);
  }
}

// The table must already have equal keys side by side, because a run is a stretch of neighbours.
TEST(SchemeRuns, NumberRunsOfEqualKeys) {
  scheme t = table(zx::SCH_MATCH_CODE, {{"a", "", "1"}, {"b", "", "1"}, {"c", "", "2"}, {"d", "", "3"},
                                        {"e", "", "3"}, {"f", "", "3"}, {"g", "", "4"}});
  t.entries.set_run_mark(6, 9);  // stale marks are cleared
  zx::scheme_runs_mark(t, zx::scheme_key::match_code);
  std::vector<int32_t> got;
  for (size_t i = 0; i < t.entries.size(); ++i) got.push_back(t.entries.run_mark(i));
  // Only runs use up a number: code 2 stands alone and gets 0, so the three entries with code 3
  // are run 2 and not run 3.
  EXPECT_EQ(got, (std::vector<int32_t>{1, 1, 0, 2, 2, 2, 0}));
  // All the data differ, so marking again by data must also wipe the marks that the codes left.
  zx::scheme_runs_mark(t, zx::scheme_key::data);
  for (size_t i = 0; i < t.entries.size(); ++i) EXPECT_EQ(t.entries.run_mark(i), 0);
}

// The first entry with the key by searching the sorted table, written apart
// from the hash the lookups use.
int32_t first_with_key(const scheme& r, const std::string& key) {
  for (size_t i = 0; i < r.entries.size(); ++i) {
    // The column to compare follows sorted_by. The key must come in the form the table holds,
    // upper-cased for a caseless scheme, since the comparison is exact.
    const char* k = r.sorted_by == zx::scheme_key::data ? r.entries.data(i) : r.entries.match_code(i);
    if (key == k) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t searched(const scheme& r, const char* text) {
  // Passes the text as the caller has it and lets the search form the key in this buffer, so
  // upper-casing is under test too.
  char key[zx::SCHEME_KEY_SIZE];
  // -1 is a real answer, meaning not found, so -2 is used to show a search that wrote nothing.
  int32_t at = -2;
  EXPECT_EQ(zx::scheme_entry_key_search(nullptr, r, text, key, sizeof key, &at), 0);
  return at;
}

// Holds the hash to a plain walk through the table. With equal keys both must give the first
// entry: the first table sorts to a, a, ab, b, b, "b c", so "b" has to give 3 and not 4.
TEST(SchemeKeyIndex, FindsTheFirstEntryOfEachKeyAsTheSortedTableDoes) {
  struct row {
    uint32_t flags;
    zx::scheme_key key;
    std::vector<std::vector<const char*>> in;
    // The texts to look up, among them ones that must miss. "a " is one of those: the search does
    // not trim, so the trailing blank keeps it from matching "a".
    strings asked;
  } rows[] = {
      {0, zx::scheme_key::data,
       {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"ab", "4"}, {"b c", "5"}, {"a", "6"}},
       {"a", "b", "ab", "b c", "c", "", "A", "a ", "b c d"}},
      // upper-cased keys: a lookup in any case finds them
      {zx::SCH_CASELESS, zx::scheme_key::data,
       {{"st", "Street"}, {"Ave", "Avenue"}, {"ST", "Saint"}, {"\xc3\xa9t\xc3\xa9", "Summer"}},
       {"st", "St", "ST", "ave", "\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9", "rd"}},
  };
  for (const row& r : rows) {
    scheme t = table(r.flags, r.in);
    // A scheme built by hand has no locale of its own, and upper-casing goes by the scheme's
    // locale.
    t.head.locale.code = ENUSA;
    ASSERT_EQ(zx::scheme_prepare(nullptr, t, "t"), 0);
    // false asks for the index over the data, true for the one over the match codes.
    ASSERT_TRUE(t.entries.key_index_ready(false));
    for (const std::string& a : r.asked) {
      std::string key = a;
      // The walk compares exactly, so its key is upper-cased first, while the search below gets
      // the text untouched.
      if (r.flags & zx::SCH_CASELESS) zx::scheme_text_upper(t, key);
      EXPECT_EQ(searched(t, a.c_str()), first_with_key(t, key)) << a;
    }
  }
  // Keyed by match code: the codes are looked up as they are.
  scheme m = table(zx::SCH_MATCH_CODE, {{"Bob", "Robert", "B1"}, {"Al", "Alan", "A1"}, {"Rob", "Robert", "B1"}});
  // This table is not run through scheme_prepare, so the sort and the index are done by hand. The
  // sort comes first, because the index answers with positions: afterwards "Al" is at 0 and B1 is
  // first found at 1.
  zx::scheme_entries_sort(m, zx::scheme_key::match_code);
  m.entries.key_index_build(true);
  for (const char* code : {"A1", "B1", "C1", ""})
    EXPECT_EQ(m.entries.key_index_find(code, std::strlen(code), true), first_with_key(m, code)) << code;
  // An index over the codes does not count as one over the data.
  EXPECT_FALSE(m.entries.key_index_ready(false));
}

// A lookup after any change of the table answers from the table as it is
// now, never from the hash made before.
TEST(SchemeKeyIndex, EveryChangeOfTheTableDropsIt) {
  using change = void (*)(scheme&);
  // One entry for each way to change the table. data_in_place and rows hand out direct access to
  // what the table holds, so calling them has to drop the index just as a setter does. A new
  // function that changes the entries belongs in this list.
  const std::pair<const char*, change> changes[] = {
      {"push_back", [](scheme& t) { t.entries.push_back("c", "9"); }},
      {"insert", [](scheme& t) { t.entries.insert(0, "c", "9"); }},
      {"erase", [](scheme& t) { t.entries.erase(0); }},
      {"set_data", [](scheme& t) { t.entries.set_data(0, "c"); }},
      {"data_in_place", [](scheme& t) { t.entries.data_in_place(0)[0] = 'c'; }},
      {"set_match_code", [](scheme& t) { t.entries.set_match_code(0, "X"); }},
      {"match_codes_clear", [](scheme& t) { t.entries.match_codes_clear(); }},
      {"rows", [](scheme& t) { std::swap(t.entries.rows()[0], t.entries.rows()[1]); }},
      {"rows_dropped", [](scheme& t) { t.entries.rows_dropped(0); }},
      {"clear", [](scheme& t) { t.entries.clear(); }},
      {"moved from", [](scheme& t) { scheme_entries away(std::move(t.entries)); }},
  };
  for (const auto& [name, apply] : changes) {
    // A fresh table for each change, so that one change cannot hide the result of another.
    scheme t = table(0, {{"a", "1"}, {"b", "2"}});
    ASSERT_EQ(zx::scheme_prepare(nullptr, t, "t"), 0);
    // The index must be there beforehand, or finding none after the change would prove nothing.
    ASSERT_TRUE(t.entries.key_index_ready(false)) << name;
    apply(t);
    EXPECT_FALSE(t.entries.key_index_ready(false)) << name;
  }
  // Copies keep it along with the entries it was made for.
  scheme t = table(0, {{"a", "1"}, {"b", "2"}});
  ASSERT_EQ(zx::scheme_prepare(nullptr, t, "t"), 0);
  // The copy has the same entries at the same positions, so the index still holds for it and a
  // search works without another prepare.
  scheme copy = t;
  EXPECT_TRUE(copy.entries.key_index_ready(false));
  EXPECT_EQ(searched(copy, "b"), 1);

  // An entry renamed and the table sorted again: the new key is found, the
  // old one no more.
  t.entries.set_data(0, "c");
  zx::scheme_entries_sort(t, zx::scheme_key::data);
  EXPECT_EQ(searched(t, "c"), 1);
  EXPECT_EQ(searched(t, "a"), -1);
  EXPECT_EQ(searched(t, "b"), 0);
}

// A name that already ends in .sch or .sch.zem stays as it is. "sch" alone has no dot, so it is a
// plain name and gets the extension.
TEST(SchemeFileName, AddsTheExtensionOnce) {
  EXPECT_EQ(zx::scheme_file_name("abc"), "abc.sch");
  EXPECT_EQ(zx::scheme_file_name("abc.sch"), "abc.sch");
  EXPECT_EQ(zx::scheme_file_name("abc.sch.zem"), "abc.sch.zem");
  EXPECT_EQ(zx::scheme_file_name("sch"), "sch.sch");
}

// ---- editing ----

TEST_F(SchemeTest, CreateNamesTheFileOnce) {
  zx_lock* lock = nullptr;
  ASSERT_EQ(zx_lock_init(s, &lock), 0);
  int a = -1, b = -1;
  std::string folder = dir.path() + "/scheme";
  // Creating already puts the file on disk, before any write, and with a lock given a .lck file
  // appears beside it.
  EXPECT_EQ(zx_scheme_create(s, folder.c_str(), "fresh", 0, lock, &a), 0);
  EXPECT_TRUE(fs::exists(folder + "/fresh.sch.zem"));
  EXPECT_TRUE(fs::exists(folder + "/fresh.sch.zem.lck"));
  // The lock is optional. Here the name brings its own extension, which must not be doubled.
  EXPECT_EQ(zx_scheme_create(s, folder.c_str(), "other.sch", 0, nullptr, &b), 0);
  EXPECT_TRUE(fs::exists(folder + "/other.sch.zem"));
  EXPECT_FALSE(fs::exists(folder + "/other.sch.sch.zem"));
  int bad = 3;
  EXPECT_EQ(zx_scheme_create(s, folder.c_str(), "../evil", 0, nullptr, &bad), -7000);
  EXPECT_EQ(bad, -1);
  EXPECT_EQ(zx_scheme_create_in_memory(s, "", 0, &bad), -7000);
  // A new scheme takes its header from the current locale, so with none current it cannot be made.
  s->current_locale = -1;
  EXPECT_EQ(zx_scheme_create_in_memory(s, "x", 0, &bad), -601);
  // Only the two good creates count; the refused ones hold no slot.
  EXPECT_EQ(schemes_loaded(), 2);
  // Unloading with the lock also removes the .lck file, so the file is free for another editor.
  EXPECT_EQ(zx_scheme_unload_edit(s, a, lock), 0);
  EXPECT_FALSE(fs::exists(folder + "/fresh.sch.zem.lck"));
  zx_lock_free(s, lock);
}

TEST_F(SchemeTest, ImportAddDeleteAndGetters) {
  int a = -1;
  ASSERT_EQ(zx_scheme_create_in_memory(s, "edit", 0, &a), 0);
  EXPECT_EQ(zx_scheme_import_begin(s, a), 0);
  // Five records become three: " Ave " is trimmed, the one without data is left out, and the
  // second "St" replaces the first.
  for (auto rec : std::vector<std::pair<const char*, const char*>>{
           {"St", "Street"}, {" Ave ", "Avenue"}, {"", "nothing"}, {"St", "Saint"}, {"Rd", "Road"}})
    EXPECT_EQ(zx_scheme_import_record(s, a, rec.first, rec.second), 0);
  // The positive 7004 reports that duplicates were dropped, yet the import has succeeded, as the
  // list below shows.
  EXPECT_EQ(zx_scheme_import_end(s, a), 7004);
  EXPECT_EQ(listed(a), (strings{"Ave=Avenue", "Rd=Road", "St=Saint"}));

  // The text is trimmed before the comparison, so " St" meets the "St" already there. A single add
  // refuses a duplicate with the negative -7004, where an import would only report it.
  EXPECT_EQ(zx_scheme_entry_add(s, a, " St", "Street"), -7004);
  EXPECT_EQ(s->last_error.code, -7004);
  // Case counts in a case-sensitive scheme only.
  EXPECT_EQ(zx_scheme_entry_add(s, a, "ST", "Street"), 0);
  EXPECT_EQ(zx_scheme_entry_delete(s, a, "ST"), 0);
  // Empty data is accepted with 0 but adds nothing, as the list below shows.
  EXPECT_EQ(zx_scheme_entry_add(s, a, "", "x"), 0);
  EXPECT_EQ(zx_scheme_entry_add(s, a, "Blvd", "Boulevard"), 0);
  // Deleting trims as adding does, and deleting data that is not there counts as success.
  EXPECT_EQ(zx_scheme_entry_delete(s, a, "Rd "), 0);
  EXPECT_EQ(zx_scheme_entry_delete(s, a, "absent"), 0);
  EXPECT_EQ(listed(a), (strings{"Ave=Avenue", "Blvd=Boulevard", "St=Saint"}));

  char text[1100];
  // Three entries are left, so index 3 is the first one past the end.
  EXPECT_EQ(zx_scheme_element_data_get(s, a, 3, text), -7000);
  EXPECT_EQ(zx_scheme_element_data_get(s, a, -1, text), -7000);
  EXPECT_EQ(zx_scheme_import_record(s, a, nullptr, "x"), -7000);

  // The unknown top bit is dropped without an error, and SCH_EDITABLE stays although the caller
  // did not pass it. Setting options therefore cannot take a scheme out of editing.
  EXPECT_EQ(zx_transf_scheme_options_set(s, a, zx::SCH_CASELESS | 0x80000000u, 3, 90), 0);
  uint32_t flags = 0;
  int m = 0, sens = 0;
  EXPECT_EQ(zx_transf_scheme_options_get(s, a, &flags, &m, &sens), 0);
  EXPECT_EQ(flags, zx::SCH_CASELESS | zx::SCH_EDITABLE);
  EXPECT_EQ(zx_transf_scheme_options_set(s, a, zx::SCH_DUPLICATES | zx::SCH_MATCH_CODE, 0, 90), -7011);

  // Clears the settings along with the entries: SCH_CASELESS set above is gone, and only
  // SCH_EDITABLE remains.
  EXPECT_EQ(zx_aaaapb(s, a), 0);
  EXPECT_EQ(listed(a), strings{});
  EXPECT_EQ(zx_transf_scheme_options_get(s, a, &flags, &m, &sens), 0);
  EXPECT_EQ(flags, zx::SCH_EDITABLE);
}

// Adding "ave" beside "AVE" would become a second key AVE once prepared.
TEST_F(SchemeTest, CaselessAddComparesUpperCasedData) {
  int a = -1;
  ASSERT_EQ(zx_scheme_create_in_memory(s, "caseless", zx::SCH_CASELESS, &a), 0);
  ASSERT_EQ(zx_scheme_entry_add(s, a, "AVE", "Avenue"), 0);
  // All three become AVE once trimmed and upper-cased. The entries themselves keep the spelling
  // they were added with until the scheme is finalized, which is why the list still shows "avenue"
  // in lower case.
  for (const char* same : {"ave", " Ave ", "AVE"}) EXPECT_EQ(zx_scheme_entry_add(s, a, same, "x"), -7004) << same;
  EXPECT_NE(last_error().find("already holds"), std::string::npos) << last_error();
  EXPECT_EQ(zx_scheme_entry_add(s, a, "avenue", "Avenue"), 0);
  EXPECT_EQ(listed(a), (strings{"AVE=Avenue", "avenue=Avenue"}));
}

// The same three records go through three settings: duplicates allowed keeps all, caseless drops
// only the pair equal in data and standard, and the plain scheme keeps just the last entry for
// "k".
TEST_F(SchemeTest, ImportKeepsDuplicatesWhenAsked) {
  struct row {
    uint32_t flags;
    int result;
    strings out;
  } rows[] = {
      {zx::SCH_DUPLICATES, 0, {"k=1", "k=2", "k=2"}},
      {zx::SCH_CASELESS, 7004, {"k=1", "k=2"}},
      {0, 7004, {"k=2"}},
  };
  for (const row& r : rows) {
    int a = -1;
    ASSERT_EQ(zx_scheme_create_in_memory(s, "dups", r.flags, &a), 0);
    // The codes of these calls are not checked here; the outcome shows in the result of the
    // import's end and in the list.
    zx_scheme_import_begin(s, a);
    zx_scheme_import_record(s, a, "k", "1");
    zx_scheme_import_record(s, a, "k", "2");
    zx_scheme_import_record(s, a, "k", "2");
    EXPECT_EQ(zx_scheme_import_end(s, a), r.result) << r.flags;
    EXPECT_EQ(listed(a), r.out) << r.flags;
  }
}

// A loaded scheme answers -7010 to each editing call tried here, while reading from it as the
// source of a merge is allowed.
TEST_F(SchemeTest, UsableSchemesRefuseEdits) {
  install("streets");
  int u = -1, e = -1;
  ASSERT_EQ(zx_transf_scheme_load(s, "streets", 0, -1, 0, &u), 0);
  ASSERT_EQ(zx_scheme_create_in_memory(s, "edit", zx::SCH_CASELESS, &e), 0);
  EXPECT_EQ(zx_scheme_entry_add(s, e, "st", "Street"), 0);
  int n = 0;
  EXPECT_EQ(zx_scheme_import_begin(s, u), -7010);
  EXPECT_EQ(zx_scheme_entry_add(s, u, "x", "y"), -7010);
  EXPECT_EQ(zx_scheme_element_count_get(s, u, &n), -7010);
  EXPECT_EQ(zx_aaaapb(s, u), -7010);
  // The target comes first and the source second. The call fails because u is the target; with the
  // two swapped, further down, it succeeds.
  EXPECT_EQ(zx_aaaauu(s, u, e), -7010);
  EXPECT_EQ(zx_scheme_locale_set(s, u, ENUSA), -7010);
  EXPECT_NE(last_error().find("'streets' is not editable"), std::string::npos);

  // Merging into the editable one takes the entries it lacks.
  EXPECT_EQ(zx_aaaauu(s, e, u), 0);
  // Both of its "St" entries are new to e: only e's own entries are searched.
  EXPECT_EQ(listed(e),
            (strings{"Ave=Avenue", "Blvd=Boulevard", "Rd=Road", "St=Street", "St=Saint", "st=Street"}));

  // Finalizing prepares the entries and ends editing for good: the add that follows gets -7010
  // just like one on a loaded scheme.
  EXPECT_EQ(zx_scheme_finalize_in_memory(s, e), 0);
  EXPECT_EQ(zx_scheme_entry_add(s, e, "x", "y"), -7010);
  // "St", "St" and "st" all become ST, so three entries now share one key and form run 1.
  EXPECT_EQ(keys(e), (strings{"AVE", "BLVD", "RD", "ST", "ST", "ST"}));
  EXPECT_EQ(marks(e), (std::vector<int32_t>{0, 0, 0, 1, 1, 1}));
}

TEST_F(SchemeTest, FailedFinalizeKeepsTheSchemeEditable) {
  int a = -1;
  ASSERT_EQ(zx_scheme_create_in_memory(s, "keyed", zx::SCH_MATCH_CODE, &a), 0);
  EXPECT_EQ(zx_scheme_entry_add(s, a, "Bob", "Robert"), 0);
  // No match definition can be found, so the codes cannot be made. The list below proves the
  // scheme still editable, since its getters would answer -7010 on a finalized one.
  EXPECT_EQ(zx_scheme_finalize_in_memory(s, a), -2001);
  EXPECT_EQ(listed(a), strings{"Bob=Robert"});
}

TEST_F(SchemeTest, LocaleHeaderAndNotes) {
  int a = -1;
  ASSERT_EQ(zx_scheme_create_in_memory(s, "hdr", 0, &a), 0);
  char iso[64], desc[400];
  // Set to 7 so that the 0 expected below must have been written by the call.
  int code = 0, reserved = 7;
  EXPECT_EQ(zx_aaaame(s, a, iso, desc, &code, &reserved), 0);
  EXPECT_STREQ(iso, "ENUSA");
  EXPECT_EQ(code, ENUSA);
  EXPECT_EQ(reserved, 0);
  // A code the locale table does not know is refused. A known one brings its ISO code and
  // description from the table.
  EXPECT_EQ(zx_scheme_locale_set(s, a, 4), -1104);
  EXPECT_EQ(zx_scheme_locale_set(s, a, TRTUR), 0);
  // The last output may be null when the caller has no use for it.
  EXPECT_EQ(zx_aaaame(s, a, iso, desc, &code, nullptr), 0);
  EXPECT_STREQ(iso, "TRTUR");
  EXPECT_STREQ(desc, "Turkish (Turkey)");
  // Here the caller supplies the texts too, but the code is still checked against the table.
  EXPECT_EQ(zx_aaaamf(s, a, "XX", "Made up", 4, 0), -1104);
  // With a known code the caller's description is kept: the header then says "US" and not the
  // table's own text.
  EXPECT_EQ(zx_aaaamf(s, a, "ENUSA", "US", ENUSA, 0), 0);
  EXPECT_EQ(zx_aaaame(s, a, iso, desc, &code, nullptr), 0);
  EXPECT_STREQ(desc, "US");
  EXPECT_EQ(zx_aaabaj(s, a, "vault", "notes"), 0);
  EXPECT_STREQ(record(a)->head.notes.vault_name, "vault");
  EXPECT_STREQ(record(a)->head.notes.description, "notes");
}

// The records are chosen for what a save could damage: a leading blank, characters that XML must
// escape, and letters outside ASCII.
TEST_F(SchemeTest, WriteAndReloadGiveTheSameScheme) {
  std::string folder = dir.path() + "/scheme";
  zx_lock* lock = nullptr;
  ASSERT_EQ(zx_lock_init(s, &lock), 0);
  int a = -1;
  ASSERT_EQ(zx_scheme_create(s, folder.c_str(), "saved", zx::SCH_ELEMENT | zx::SCH_CASELESS | zx::SCH_NO_TRIM,
                             lock, &a),
            0);
  zx_scheme_import_begin(s, a);
  zx_scheme_import_record(s, a, " mt", "Mount");
  zx_scheme_import_record(s, a, "st", "Street & <Saint>");
  zx_scheme_import_record(s, a, "\xC3\xA9t\xC3\xA9", "summer");
  EXPECT_EQ(zx_scheme_import_end(s, a), 0);
  zx_aaabaj(s, a, "vault", "notes");
  // Taken before the write, while the scheme is open for editing, as the measure for the reloaded
  // one.
  strings before = listed(a);
  EXPECT_EQ(zx_scheme_write(s, a, lock), 0);
  // Gives up the file's lock, so that the load for editing below can take it again with the same
  // lock object.
  EXPECT_EQ(zx_scheme_unload_edit(s, a, lock), 0);

  int b = -1;
  ASSERT_EQ(zx_scheme_load_edit(s, "saved", lock, &b), 0);
  EXPECT_TRUE(fs::exists(folder + "/saved.sch.zem.lck"));
  EXPECT_EQ(listed(b), before);
  uint32_t flags = 0;
  int m = 0, sens = 0;
  EXPECT_EQ(zx_transf_scheme_options_get(s, b, &flags, &m, &sens), 0);
  // The three settings come back from the file, and SCH_EDITABLE is added by this kind of load.
  // SCH_HOST is absent, unlike after a host load.
  EXPECT_EQ(flags, zx::SCH_EDITABLE | zx::SCH_ELEMENT | zx::SCH_CASELESS | zx::SCH_NO_TRIM);
  EXPECT_STREQ(record(b)->head.notes.vault_name, "vault");
  EXPECT_EQ(record(b)->head.locale.code, ENUSA);

  // A second editor of the file is refused while the lock is held.
  Session other(dir.path().c_str());
  // A separate session on the same folder with a lock object of its own, so the refusal comes from
  // the lock on the file and not from state within one session.
  zx_lock* lock2 = nullptr;
  ASSERT_EQ(zx_lock_init(other, &lock2), 0);
  int c = 5;
  EXPECT_EQ(zx_scheme_load_edit(other, "saved", lock2, &c), -802);
  EXPECT_EQ(c, -1);
  zx_lock_free(other, lock2);
  // The unload needs the lock, so it has to come before the lock is freed.
  EXPECT_EQ(zx_scheme_unload_edit(s, b, lock), 0);
  zx_lock_free(s, lock);
}

TEST_F(SchemeTest, WriteRefusesALockOnAnotherFile) {
  install("streets");
  std::string folder = dir.path() + "/scheme";
  // Kept to prove that the refused write left the locked file as it was.
  std::string original = zxtest::read_file(folder + "/streets.sch.zem");
  zx_lock* lock = nullptr;
  ASSERT_EQ(zx_lock_init(s, &lock), 0);
  ASSERT_EQ(zx_lock_create(s, "streets.sch", 7, lock, nullptr), 0);
  int a = -1;
  ASSERT_EQ(zx_scheme_create_in_memory(s, "other", 0, &a), 0);
  // The lock is held, but on streets and not on this scheme's file, so the write is refused.
  EXPECT_EQ(zx_scheme_write(s, a, lock), -7000);
  EXPECT_EQ(zxtest::read_file(folder + "/streets.sch.zem"), original);
  zx_lock* idle = nullptr;
  ASSERT_EQ(zx_lock_init(s, &idle), 0);
  // A lock object that was set up but never locked anything gets a different code, -10000.
  EXPECT_EQ(zx_scheme_write(s, a, idle), -10000);
  zx_lock_free(s, idle);
  zx_lock_free(s, lock);
}

}  // namespace

// ---- the entry table ----

TEST(SchemeEntries, TextsOfItsOwnStoreCopyAndSparseStoresShrink) {
  scheme_entries t;
  t.push_back("alpha", "A");
  // Texts of the table itself, taken while the store grows.
  for (int i = 0; i < 200; ++i) t.push_back(t.data(static_cast<size_t>(i)), t.standard(static_cast<size_t>(i)));
  EXPECT_EQ(t.size(), 201u);
  EXPECT_STREQ(t.data(200), "alpha");
  EXPECT_STREQ(t.standard(200), "A");
  t.insert(1, "beta", "");
  EXPECT_STREQ(t.data(1), "beta");
  EXPECT_STREQ(t.standard(1), "");
  // Shorter in place, longer appended, empty at offset 0.
  t.set_data(0, "al");
  EXPECT_STREQ(t.data(0), "al");
  // Again a text of the table itself, this time longer than the "al" it replaces, so it cannot go
  // in the same place.
  t.set_data(0, t.data(2));
  EXPECT_STREQ(t.data(0), "alpha");
  t.set_match_code(3, "CODE");
  EXPECT_STREQ(t.match_code(3), "CODE");
  EXPECT_STREQ(t.match_code(4), "");
  t.match_codes_clear();
  EXPECT_STREQ(t.match_code(3), "");
  // The copy must have a store of its own: it still has its 202 entries after t is cut down to
  // three.
  scheme_entries copy = t;
  EXPECT_STREQ(copy.data(1), "beta");
  // Erasing most entries leaves at most about twice the live texts.
  while (t.size() > 3) t.erase(2);
  EXPECT_STREQ(t.data(0), "alpha");
  EXPECT_STREQ(t.data(1), "beta");
  EXPECT_STREQ(t.data(2), "alpha");
  EXPECT_LE(t.store_bytes(), 4096u + 64u);
  EXPECT_EQ(copy.size(), 202u);
  t.clear();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.store_bytes(), 0u);
}

// ---- the straight read of a scheme file ----

struct string_sink : zx::xml_sink {
  std::string out;
  // Appending to a string gives nothing to report, so each piece is accepted and the cipher in
  // front never sees a failed write.
  bool put(const char* data, size_t len) override {
    out.append(data, len);
    return true;
  }
};

// Adds ways to put exact texts on disk and a reference result to compare the straight read with.
class SchemeStraightTest : public SchemeTest {
 protected:
  // The plain text written enciphered as the scheme file name.sch.zem.
  void put_file(const std::string& name, const std::string& text) {
    // The cipher passes its output on to plain, which despite its name ends up with the enciphered
    // bytes. This way even text that is not well-formed XML can be stored enciphered.
    string_sink plain;
    zx::xml_cipher_sink cipher(s, plain);
    ASSERT_TRUE(cipher.put(text.data(), text.size()));
    // Pushes out what the cipher still holds; without it the file could lack its end.
    ASSERT_TRUE(cipher.flush());
    zxtest::write_file(dir.path() + "/scheme/" + name + ".sch.zem", plain.out);
  }

  // A fixture written in key order, as the engine saves a scheme.
  void install_sorted(const std::string& fixture, const std::string& from_folder) {
    zx_xml_file* c = nullptr;
    std::string from = from_folder + "/scheme/" + fixture + ".sch.xml";
    ASSERT_EQ(zx_xml_read(s, from.c_str(), ZX_XML_NAME_AS_IS, &c), 0) << fixture;
    std::string to = dir.path() + "/scheme/" + fixture + ".sch";
    // ZX_XML_SORT is the difference from install: the records are stored in key order.
    ASSERT_EQ(zx_aaaaxd(s, 0, to.c_str(), ZX_XML_ENCIPHERED | ZX_XML_SORT, c), 0);
    zx_aaaaxj(s, c);
  }

  // The entries the container reading builds for a load with flags.
  void container_entries(const std::string& file, uint32_t flags, zx::zx_xml_file_ptr& f, scheme& want) {
    zx_xml_file* raw = nullptr;
    ASSERT_EQ(zx::xml_file_read(s, file.c_str(), ZX_XML_ENCIPHERED | ZX_XML_SORT, &raw), 0) << file;
    // The caller's pointer takes ownership at once, so a failed check further down leaks nothing.
    // The caller also needs the file itself, to compare the properties.
    f.reset(raw);
    // Of the flags only no-trim affects how entries are built, so the others are masked out.
    want.flags = flags & zx::SCH_NO_TRIM;
    // With SCH_FROM_FILE the file's own property overrides the flag, and a file without it is
    // trimmed.
    if (flags & zx::SCH_FROM_FILE) {
      int trim = 1;
      ASSERT_EQ(zx::xml_property_bool_get(nullptr, *f, "Trim Whitespace", 1, &trim, nullptr), 0);
      want.flags = trim ? 0u : uint32_t{zx::SCH_NO_TRIM};
    }
    zx::scheme_entries_build(want, *f);
  }
};

TEST_F(SchemeStraightTest, BuildsWhatTheContainerReadingBuilds) {
  const std::string demo = TARVEX_DEMO_KB;
  // Fixtures as they are (out of key order, keys with blanks around) and in
  // key order; the demonstration schemes as the build wrote them.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"caseless", "as is"}, {"streets", "as is"}, {"keyed", TARVEX_TEST_KB},
      {"lang_weights", TARVEX_TEST_KB}, {"lang_en", ""}, {"us_states", ""}, {"proper_names", ""},
      {"nicknames", ""},  {"street_types", ""}, {"known_orgs", ""},
  };
  for (const auto& [name, from] : files) {
    if (from.empty()) {
      // The demonstration knowledge base's own file, as the build wrote it.
      fs::copy_file(demo + "/scheme/" + name + ".sch.zem", dir.path() + "/scheme/" + name + ".sch.zem",
                    fs::copy_options::overwrite_existing);
    } else if (from == "as is") {
      install(name);
    } else {
      install_sorted(name, from);
    }
    if (name == "us_states") {
      // Lines ended by LF alone read as with CR LF.
      const std::string path = dir.path() + "/scheme/us_states.sch.zem";
      std::string text = zxtest::read_file(path);
      // Removes each CR that stands before an LF in the stored file; the entries read from it must
      // not change.
      for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
      zxtest::write_file(path, text);
    }
    const std::string file = name + ".sch";
    // Covers both trim settings and the case where the file decides.
    for (uint32_t flags : {0u, uint32_t{zx::SCH_NO_TRIM}, uint32_t{zx::SCH_FROM_FILE}}) {
      const int errors = owner->error_count();
      zx::zx_xml_file_ptr props;
      scheme_entries got;
      ASSERT_EQ(zx::scheme_file_read_straight(s, file, flags, props, got), 0) << name;
      // A read that succeeds must not leave an error in the session.
      EXPECT_EQ(owner->error_count(), errors);
      zx::zx_xml_file_ptr f;
      scheme want;
      container_entries(file, flags, f, want);
      // Equal sizes are required before the loop, since it uses one index for both tables.
      ASSERT_EQ(got.size(), want.entries.size()) << name << " " << flags;
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_STREQ(got.data(i), want.entries.data(i)) << name << " " << i;
        ASSERT_STREQ(got.standard(i), want.entries.standard(i)) << name << " " << i;
      }
      ASSERT_EQ(props->property_count, f->property_count) << name;
      for (int32_t p = 0; p < f->property_count; ++p) {
        EXPECT_STREQ(props->properties[p].name, f->properties[p].name) << name;
        EXPECT_STREQ(props->properties[p].value, f->properties[p].value) << name;
      }
    }
  }
}

// Files the straight read does not take are left to the container reading,
// which answers as it always did: the load's status and its message are the
// container reading's own, and a file it reads gives the same entries.
TEST_F(SchemeStraightTest, DeclinesWhatItDoesNotTakeAndTheLoadAnswersAsBefore) {
  // Valid pieces from which most rows are put together, so each of those files differs from a good
  // one in one respect.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvxml>\n<file type=\"scheme\" version=\"7.0\">\n"
      "<property name=\"Locale ISO Code\">ENUSA</property>\n<property name=\"Locale Description\">English"
      "</property>\n<property name=\"Locale Code\">29840</property>\n";
  const std::string recs = "<record key=\"a\"><value>1</value></record><record key=\"b\"><value>2</value></record>";
  const std::string tail = "</data>\n</file>\n</tvxml>\n";
  std::string other_type = head;
  // Replaces the first "scheme" in the head, which is the one in the type attribute.
  other_type.replace(other_type.find("scheme"), 6, "vocabulary");
  struct row {
    const char* what;
    std::string text;
  } rows[] = {
      {"fewer records", head + "<data length=\"3\">" + recs + tail},
      {"more records", head + "<data length=\"1\">" + recs + tail},
      {"no record count", head + "<data>" + recs + tail},
      {"two values", head + "<data length=\"1\"><record key=\"a\"><value>1</value><value>2</value></record>" + tail},
      {"unknown element", head + "<data length=\"2\">" + recs + "<extra/>" + tail},
      {"a layout", head + "<data length=\"1\"><layout width=\"1\"><column type=\"int\">n</column></layout>"
                          "<record key=\"a\"><field column=\"n\">5</field><value>1</value></record>" + tail},
      {"an include", head + "<include name=\"x\"><file type=\"scheme\" version=\"7.0\"><data length=\"0\"></data>"
                            "</file></include><data length=\"2\">" + recs + tail},
      {"another type", other_type + "<data length=\"2\">" + recs + tail},
      {"no data", head + "</file>\n</tvxml>\n"},
      {"property after the data", head + "<data length=\"2\">" + recs + "</data><property name=\"x\">y</property>"
                                         "</file></tvxml>"},
      {"cut short", head + "<data length=\"2\">" + recs},
      {"not well formed", head + "<data length=\"2\">" + recs + "</dat>" + tail},
      {"entity declared", "<?xml version=\"1.0\"?><!DOCTYPE tvxml [<!ENTITY e \"x\">]><tvxml></tvxml>"},
      {"empty", ""},
      {"lines not base64", "raw:PD94bWwgdmVyc2lvbj0iMS4wIj8+\r\n@@@@\r\n"},
  };
  // Each file gets a name of its own, so no load can be answered by reusing a scheme from an
  // earlier row.
  int n = 0;
  for (const row& r : rows) {
    const std::string name = "bad" + std::to_string(n++);
    // The "raw:" mark at the start means the rest goes to disk as it stands, without the cipher.
    if (r.text.rfind("raw:", 0) == 0)
      zxtest::write_file(dir.path() + "/scheme/" + name + ".sch.zem", r.text.substr(4));
    else
      put_file(name, r.text);
    const std::string file = name + ".sch";
    const int errors = owner->error_count();
    zx::zx_xml_file_ptr props;
    scheme_entries got;
    // Declining is not an error: both outputs stay empty and the session's error count is
    // unchanged, so the container reading starts from a clean state.
    EXPECT_EQ(zx::scheme_file_read_straight(s, file, 0, props, got), zx::SCHEME_DECLINED) << r.what;
    EXPECT_FALSE(props) << r.what;
    EXPECT_TRUE(got.empty()) << r.what;
    EXPECT_EQ(got.store_bytes(), 0u) << r.what;
    EXPECT_EQ(owner->error_count(), errors) << r.what;
    // The container reading's answer.
    zx_xml_file* raw = nullptr;
    const int want = zx::xml_file_read(s, file.c_str(), ZX_XML_ENCIPHERED | ZX_XML_SORT, &raw);
    // Saved now, because the load below may record errors of its own and change the last one.
    const std::string want_text = want < 0 ? last_error() : "";
    // Takes ownership whether the read succeeded or not; raw is still null if nothing was handed
    // out.
    zx::zx_xml_file_ptr f(raw);
    int index = -1;
    // The number of errors so far is also the index of the first one the load will add, which must
    // be the container reading's own message.
    const size_t before = zxtest::listed_errors(s).size();
    const int rc = zx_transf_scheme_load(s, name.c_str(), 0, -1, 0, &index);
    if (want < 0) {
      EXPECT_EQ(rc, want) << r.what;
      const auto listed = zxtest::listed_errors(s);
      ASSERT_GT(listed.size(), before) << r.what;
      EXPECT_EQ(listed[before].second, want_text) << r.what;
      EXPECT_EQ(index, -1) << r.what;
      continue;
    }
    // The container reading accepted this file, so the load has to accept it as well.
    ASSERT_GE(rc, 0) << r.what;
    scheme built;
    zx::scheme_entries_build(built, *f);
    const scheme* loaded = record(index);
    ASSERT_EQ(loaded->entries.size(), built.entries.size()) << r.what;
    // The load has sorted its entries, so the reference must be sorted by the same key before the
    // two are compared one by one.
    zx::scheme_entries_sort(built, zx::scheme_key::data);
    for (size_t i = 0; i < built.entries.size(); ++i) {
      EXPECT_STREQ(loaded->entries.data(i), built.entries.data(i)) << r.what;
      EXPECT_STREQ(loaded->entries.standard(i), built.entries.standard(i)) << r.what;
    }
    // Must come after the comparison, since loaded points into the record that this gives up.
    EXPECT_EQ(zx_transf_scheme_unload(s, index), 0);
  }
}
