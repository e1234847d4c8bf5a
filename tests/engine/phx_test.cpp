// Phonetics libraries through their exports: rules in memory and their runs,
// the engine's statuses, loading by name, bad files, the locked save, the
// edit copy, the lock release shared with regexlibs, and applying a library
// for match codes.  The library protocol itself is tested in library_test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/defn/defn_hooks.h"
#include "engine/library/library.h"
#include "engine/library/phonetics/phx.h"
#include "engine/locale/zem.h"
#include "engine/store/lock.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string FIXTURES = TARVEX_TEST_KB;

struct rule {
  const char* search;
  const char* replacement;
  // From 10 to 90, both included. Where matches compete the higher value wins: with ABC at 50 and
  // B at 90, "ABC" becomes "AYC".
  int priority;
  // Bits: 1 starts a new word after the rule, 2 scans the replacement again, 4 keeps the matched
  // text and shields it from other rules.
  int flags;
};

// A UTF-8 session on a copy of the phonetics fixtures (so that locks and
// saves never touch the source tree).
class Phonetics : public ::testing::Test {
 protected:
  // Declared before owner, so the session is destroyed first and its directory outlives it.
  zxtest::TempDir dir;
  std::unique_ptr<zxtest::Session> owner;
  // Borrowed from owner; not to be closed by a test.
  zx_session_info_* s = nullptr;

  void SetUp() override {
    fs::create_directories(folder());
    for (const auto& e : fs::directory_iterator(FIXTURES + "/sonvex")) fs::copy_file(e.path(), folder() + "/" + e.path().filename().string());
    owner = open();
    s = owner->get();
  }
  std::string folder() const { return dir.path() + "/sonvex"; }
  // Each call gives a separate session on the same directory, which lets two sessions compete for
  // one lock file or read what the other saved.
  std::unique_ptr<zxtest::Session> open() const {
    auto session = std::make_unique<zxtest::Session>(dir.path().c_str(), true);
    // Needed for each session opened here, as the run table passes and expects UTF-8 bytes, such
    // as two for "é".
    zx_session_encoding_set(session->get(), 13);
    return session;
  }
  std::string last_error() const { return owner->last_error_text(); }

  // A library in memory with the rules, prepared.
  int library(const std::vector<rule>& rules, bool prepare = true) {
    int32_t index = -1;
    // EXPECT is used because ASSERT needs a function returning void. After a failure the helper
    // goes on and returns whatever index it has.
    EXPECT_EQ(zx_aaaaim(s, "test", &index), 0);
    for (const rule& r : rules) {
      int32_t at = -1;
      EXPECT_EQ(zx_aaaain(s, index, r.search, r.replacement, r.priority, r.flags, &at), 0) << r.search;
    }
    if (prepare) {
      EXPECT_EQ(zx_aaaaio(s, index), 0) << last_error();
    }
    return index;
  }
  std::string apply(int index, const std::string& text, int* rc, int limit = 1024) {
    char out[ZX_PHONETICS_TEXT_SIZE];
    // Filled without a terminator, so the export must write its own, also when it refuses to run
    // and the expected text is empty.
    std::memset(out, 'x', sizeof out);
    *rc = zx_aaaaiq(s, index, text.c_str(), out, limit);
    return out;
  }
  // Counts occupied slots directly in the engine, which shows whether a failed load or a last
  // release left one behind.
  int slots_in_use() const {
    int n = 0;
    auto& t = s->zem->slots<zx::phonetics_kind>();
    for (int32_t i = 0; i < t.size(); ++i) n += t.at(i)->in_use() ? 1 : 0;
    return n;
  }
  // A directory iterator gives no fixed order, so tests compare this with an empty list or a
  // single name.
  std::vector<std::string> lock_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path().extension() == ".lck") out.push_back(e.path().filename().string());
    return out;
  }
  // The edit copy's rules as "search>replacement:priority:flags".
  std::vector<std::string> edit_copy() const {
    // If the call left the -1 in place the loop would not run and the list would come back empty.
    int32_t count = -1;
    EXPECT_EQ(zx_aaaaif(s, &count), 0);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) {
      char search[ZX_PHONETICS_TEXT_SIZE], replacement[ZX_PHONETICS_TEXT_SIZE];
      int32_t priority = 0, flags = 0;
      EXPECT_EQ(zx_aaaaig(s, i, search, replacement, &priority, &flags), 0);
      out.push_back(std::string(search) + ">" + replacement + ":" + std::to_string(priority) + ":" +
                    std::to_string(flags));
    }
    return out;
  }
};

// Carries the session because zx_lock_free needs it. A lock_ptr must therefore be destroyed before
// its session, which declaring it after the session ensures.
struct lock_free {
  zx_session_info_* s;
  void operator()(zx_lock* l) const { zx_lock_free(s, l); }
};
using lock_ptr = std::unique_ptr<zx_lock, lock_free>;
lock_ptr new_lock(zx_session_info_* s) {
  zx_lock* l = nullptr;
  EXPECT_EQ(zx_lock_init(s, &l), 0);
  return lock_ptr(l, lock_free{s});
}

// ---- runs through the exports ----

TEST_F(Phonetics, RunTable) {
  std::string long_in, long_out;
  for (int i = 0; i < 300; ++i) {
    long_in += "\xC3\xA9";  // é
    long_out += "e";
  }
  // The part of a search after "/" must follow but is not consumed: "AB/D" turns "ABD" into "XD"
  // and leaves "ABE" alone. Rewinding shrinks "AAAA" to "A", one pair at a time, while A to A
  // makes no progress, uses up its budget and gives 8002 with the text unchanged. A limit of 5
  // bytes holds two "é" of two bytes each, a negative limit gives empty text, and one above the
  // buffer's usual 1024 does no harm to a short text.
  const struct {
    std::vector<rule> rules;
    std::string in, out;
    int status;
    int limit;
  } cases[] = {
      // The caret matches at every word start, not only the text's.
      {{{"^K", "G", 50, 0}}, "KATE KEMP", "GATE GEMP", 0, 1024},
      {{{"E$", "", 50, 0}}, "KATE KEMP JOE", "KAT KEMP JO", 0, 1024},
      {{{"AB/D", "X", 50, 0}}, "ABD ABE", "XD ABE", 0, 1024},
      {{{"ABC", "X", 50, 0}, {"B", "Y", 90, 0}}, "ABC", "AYC", 0, 1024},
      {{{"A", "X", 10, 0}, {"BC", "Y", 90, 0}}, "ABC", "XY", 0, 1024},
      // IGNORE keeps its match and shields it from the rule for H.
      {{{"PH", "F", 90, 4}, {"H", "", 50, 0}}, "PHIL HIPH", "PHIL IPH", 0, 1024},
      {{{"H", "", 50, 0}}, "PHIL", "PIL", 0, 1024},
      // Flag 1: what follows an applied rule starts a new word.
      {{{"X", "Y", 50, 1}, {"^A", "B", 50, 0}}, "XA", "YB", 0, 1024},
      {{{"X", "Y", 50, 0}, {"^A", "B", 50, 0}}, "XA", "YA", 0, 1024},
      // REWIND scans the replacement again, within its budget.
      {{{"AA", "A", 50, 2}}, "AAAA B", "A B", 0, 1024},
      {{{"A", "A", 50, 2}}, "A", "A", 8002, 1024},
      // Output cut at the caller's limit (whole characters only).
      {{{"Q", "K", 50, 0}}, "ABCDEFG", "ABCD", 8003, 4},
      {{{"Q", "K", 50, 0}}, "\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", 8003, 5},
      {{{"Q", "K", 50, 0}}, "AB", "", 8003, -3},
      {{{"Q", "K", 50, 0}}, "ABC", "ABC", 0, 5000},
      {{{"Q", "K", 50, 0}}, "", "", 0, 1024},
      // Words split at any white space; "^ $" stands for the space between.
      {{{"^K", "G", 50, 0}}, "KATE\xC2\xA0KEMP", "GATE\xC2\xA0GEMP", 0, 1024},
      {{{"^ $", "", 50, 0}, {"^B", "P", 50, 0}}, "A B", "AP", 0, 1024},
      // Long input is rewritten whole, never cut.
      {{{"\xC3\xA9", "e", 50, 0}}, long_in, long_out, 0, 1024},
  };
  for (const auto& c : cases) {
    int index = library(c.rules);
    // No case expects -5, so a status that was not stored fails the comparison.
    int rc = -5;
    EXPECT_EQ(apply(index, c.in, &rc, c.limit), c.out) << c.in;
    EXPECT_EQ(rc, c.status) << c.in;
    // Each case releases its library, so a rule set does not stay loaded for the next one.
    EXPECT_EQ(zx_aaaaik(s, index), 0);
  }
}

TEST_F(Phonetics, StatesAndTheirStatuses) {
  // Left unprepared on purpose: rules can still be added in this state, but a run gives -1 and
  // empty text.
  int index = library({{"A", "B", 50, 0}}, false);
  int rc = 0;
  EXPECT_EQ(apply(index, "A", &rc), "");
  EXPECT_EQ(rc, -1);  // not prepared
  EXPECT_EQ(last_error(), "Phonetics rules applied with a problem: Rules are not prepared");
  int32_t at = -5;
  EXPECT_EQ(zx_aaaain(s, index, "B", "C", 50, 0, &at), 0);
  // Rule indices count from zero, so the second rule gets 1.
  EXPECT_EQ(at, 1);
  EXPECT_EQ(zx_aaaain(s, index, "[B", "C", 50, 0, &at), 0);  // syntax is checked by the prepare
  EXPECT_EQ(zx_aaaaio(s, index), -8001);
  EXPECT_EQ(last_error(), "The rules of phonetics library 'test' cannot be prepared: No closing ']' in rule");

  index = library({{"A", "B", 50, 0}});
  EXPECT_EQ(zx_aaaaio(s, index), -1);  // once only
  EXPECT_EQ(zx_aaaain(s, index, "B", "C", 50, 0, &at), -1);
  EXPECT_EQ(at, -1);
  // The message counts rules from one: the refused rule would have had index 1 and is called rule
  // 2.
  EXPECT_EQ(last_error(), "Phonetics library 'test', rule 2: Rules cannot be added after prepare");
  EXPECT_EQ(zx_aaaain(s, index, "B", "C", 50, 6, &at), -1);
  EXPECT_EQ(apply(index, "A", &rc), "B");  // the library still runs its rules
  // The temporary vector lives until the end of the full expression, so the buffer is valid
  // throughout the call.
  EXPECT_EQ(zx_aaaaiq(s, index + 5, "A", std::vector<char>(ZX_PHONETICS_TEXT_SIZE).data(), 1024), -2001);
  EXPECT_EQ(zx_aaaaio(s, -1), -2001);
}

TEST_F(Phonetics, PriorityOutsideTheRangeIsRefusedWhateverTheIndex) {
  int index = library({}, false);
  // The nearest values outside each end. The priority is checked before the library index: index
  // 999 gives -7000 here, but -2001 at the end of the test, where the priority is valid.
  for (int priority : {9, 91}) {
    for (int at : {index, 999, -1}) {
      int32_t rule_index = 7;
      EXPECT_EQ(zx_aaaain(s, at, "A", "B", priority, 0, &rule_index), -7000) << priority << " " << at;
      EXPECT_EQ(rule_index, -1);
    }
  }
  int32_t rule_index = -1;
  EXPECT_EQ(zx_aaaain(s, index, "A", "B", 10, 0, &rule_index), 0);
  EXPECT_EQ(zx_aaaain(s, index, "B", "B", 90, 0, &rule_index), 0);
  // The second accepted rule gets index 1, so the refused calls before it added nothing.
  EXPECT_EQ(rule_index, 1);
  EXPECT_EQ(zx_aaaain(s, 999, "A", "B", 50, 0, &rule_index), -2001);
}

TEST(PhoneticsStatus, EngineResultsMap) {
  // Pairs of engine result and interface status. The positive statuses 8002 and 8003 still come
  // with output text; the 3 shows that a result without an entry of its own becomes -1.
  const int map[][2] = {{0, 0}, {1, -1001}, {2, 8003}, {10, -1}, {11, -8001}, {20, 8002}, {3, -1}};
  for (const auto& m : map) EXPECT_EQ(zx::sonvex_status_map(m[0]), m[1]) << m[0];
}

// ---- loading by name ----

TEST_F(Phonetics, LoadingByNameSharesOneSlot) {
  int32_t a = -1, b = -1;
  ASSERT_EQ(zx::sonvex_lib_load_by_name(*s, "names", a), 0) << last_error();
  // The name with its extension finds the library already loaded, and 104 says so. The call still
  // counts as a use, which the releases below have to match.
  EXPECT_EQ(zx::sonvex_lib_load_by_name(*s, "names.phx", b), 104);
  EXPECT_EQ(b, a);
  EXPECT_EQ(slots_in_use(), 1);
  // A loaded library is prepared and runs.
  int rc = -5;
  EXPECT_EQ(apply(a, "KELLY PHYLE", &rc), "GELI FIL");
  EXPECT_EQ(rc, 0);
  // Definitions reach it by kind; their uses count like any other.
  int32_t c = -1;
  EXPECT_EQ(zx::library_load(*s, zx::lib_kind::phonetics, "names.phx", 0, 4096, &c), 0);
  EXPECT_EQ(c, a);
  EXPECT_EQ(zx::library_name(*s, zx::lib_kind::phonetics, a), "names");
  EXPECT_EQ(zx::library_use_add(*s, zx::lib_kind::phonetics, a), 0);
  // Four uses were taken: two loads by name, library_load and library_use_add. The first three
  // releases only lower the count, and a fifth finds no library.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(zx_aaaaik(s, a), 0) << i;
  EXPECT_EQ(slots_in_use(), 0);  // the last release freed it
  EXPECT_EQ(zx_aaaaik(s, a), -2001);
}

TEST_F(Phonetics, BadFilesKeepNothingAndSayWhy) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"badpriority.phx", "Phonetics library 'badpriority.phx', rule 2: the priority 95 is outside 10 to 90"},
      {"threecols.phx", "Phonetics library 'threecols.phx', rule 1: fewer than four fields"},
      {"textnumbers.phx", "Phonetics library 'textnumbers.phx', rule 2: the priority is not a whole number"},
      {"badsyntax.phx", "The rules of phonetics library 'badsyntax.phx' cannot be prepared: '^' must be first char of rule"},
  };
  // Turning messages off may change only the error list; the status, the cleared index, the empty
  // slot and the released lock must be the same.
  for (bool messages : {true, false}) {
    zx_error_allow_msgs_set(s, messages ? 1 : 0);
    for (const auto& c : cases) {
      zx_errors_clear(s);
      lock_ptr lock = new_lock(s);
      // Starts at 7 so that the -1 afterwards shows the failed load cleared it.
      int32_t index = 7;
      EXPECT_EQ(zx::sonvex_lib_load_by_name(*s, c.name, index, lock.get()), -8001) << c.name;
      EXPECT_EQ(index, -1);
      EXPECT_EQ(slots_in_use(), 0);
      // The load had the lock to work with, so a refusal must give back its hold and remove the
      // lock file as well.
      EXPECT_EQ(lock->active, 0);
      EXPECT_TRUE(lock_files().empty());
      if (messages) {
        EXPECT_EQ(last_error(), c.text);
        EXPECT_EQ(owner->last_error_code(), -8001);
      } else {
        EXPECT_EQ(owner->error_count(), 0) << c.name;
      }
    }
  }
  int32_t index = 7;
  // A file that is not there gives -801, while one that is found but cannot be used gives -8001.
  EXPECT_EQ(zx::sonvex_lib_load_by_name(*s, "missing", index), -801);
  EXPECT_EQ(index, -1);
}

// ---- the file ----

TEST_F(Phonetics, SavedLibraryReadsBackInPriorityOrder) {
  // Added out of priority order, with three rules at 50, so that both the sorting and the order
  // among equals show in the saved file.
  int index = library({{"C", "c", 50, 0}, {"A", "a", 90, 0}, {"^ $", "", 50, 1}, {"D", "d", 10, 2}, {"B", "b", 50, 4}});
  EXPECT_EQ(zx_aaaais(s, index, "ENGBR", "English (United Kingdom)", 29826, 0), 0);
  {
    lock_ptr lock = new_lock(s);
    // The order matters: zx_aaaaij takes the lock on the file, zx_aaaaip saves under that lock,
    // and zx_aaaail gives it back.
    ASSERT_EQ(zx_aaaaij(s, folder().c_str(), "order.phx", lock.get()), 0) << last_error();
    ASSERT_EQ(zx_aaaaip(s, index, lock.get()), 0) << last_error();
    EXPECT_EQ(zx_aaaail(s, lock.get()), 0);
    EXPECT_TRUE(lock_files().empty());
  }
  ASSERT_EQ(zx_aaaaid(s, "order.phx", nullptr), 0) << last_error();
  // Highest priority first, and equal ones in the order they were added: C, the space rule, then
  // B. The search "^ $" reads back as a single space.
  const std::vector<std::string> expected = {"A>a:90:0", "C>c:50:0", " >:50:1", "B>b:50:4", "D>d:10:2"};
  EXPECT_EQ(edit_copy(), expected);
  char iso[ZX_LOCALE_ISO_SIZE], description[ZX_LOCALE_DESCRIPTION_SIZE];
  // Starts at 9 so that the 0 read back shows it was written.
  int32_t code = 0, fourth = 9;
  EXPECT_EQ(zx_aaaaih(s, iso, description, &code, &fourth), 0);
  EXPECT_STREQ(iso, "ENGBR");
  EXPECT_STREQ(description, "English (United Kingdom)");
  EXPECT_EQ(code, 29826);
  EXPECT_EQ(fourth, 0);

  // Loaded in another session, it rewrites alike.
  auto other = open();
  int32_t loaded = -1;
  ASSERT_EQ(zx::sonvex_lib_load_by_name(*other->get(), "order", loaded), 0) << other->last_error_text();
  char mine[ZX_PHONETICS_TEXT_SIZE], theirs[ZX_PHONETICS_TEXT_SIZE];
  EXPECT_EQ(zx_aaaaiq(s, index, "AB CD", mine, 1024), 0);
  EXPECT_EQ(zx_aaaaiq(*other, loaded, "AB CD", theirs, 1024), 0);
  // A and C become lower case, and the space between the words is removed. B stays upper case
  // because flag 4 keeps the matched text instead of using the replacement.
  EXPECT_STREQ(mine, "aBcd");
  EXPECT_STREQ(theirs, mine);
}

// ---- the edit copy ----

TEST_F(Phonetics, EditCopyHoldsTheFileAsText) {
  ASSERT_EQ(zx_aaaaid(s, "names.phx", nullptr), 0) << last_error();
  const std::vector<std::string> expected = {"^K>G:50:0", "PH>F:80:0", "E$>:40:0", "Y>I:50:0", "LL>L:70:0"};
  EXPECT_EQ(edit_copy(), expected);  // file order, as written

  char search[ZX_PHONETICS_TEXT_SIZE] = "junk", replacement[ZX_PHONETICS_TEXT_SIZE] = "junk";
  int32_t priority = 7, flags = 7;
  // Five rules have indices 0 to 4, so 5 is the first one outside. A refused index overwrites the
  // junk with empty texts, priority 50 and flags 0 instead of leaving old values.
  for (int32_t i : {5, -1, 1000}) {
    EXPECT_EQ(zx_aaaaig(s, i, search, replacement, &priority, &flags), -2001);
    EXPECT_STREQ(search, "");
    EXPECT_STREQ(replacement, "");
    EXPECT_EQ(priority, 50);
    EXPECT_EQ(flags, 0);
  }
  // An editor lists what a load would refuse.
  ASSERT_EQ(zx_aaaaid(s, "badpriority.phx", nullptr), 0);
  EXPECT_EQ(edit_copy(), (std::vector<std::string>{"PH>F:80:0", "CK>K:95:0"}));
  ASSERT_EQ(zx_aaaaid(s, "threecols.phx", nullptr), 0);
  // The rule with fewer than four fields is left out and the one after it is still listed, whereas
  // the out-of-range priority above is shown as it stands.
  EXPECT_EQ(edit_copy(), (std::vector<std::string>{"PH>F:80:0"}));

  EXPECT_EQ(zx_aaaaii(s), 0);
  EXPECT_TRUE(edit_copy().empty());
  ASSERT_EQ(zx_aaaaid(s, "names.phx", nullptr), 0);
  EXPECT_LT(zx_aaaaid(s, "missing.phx", nullptr), 0);
  EXPECT_TRUE(edit_copy().empty());  // a failed read drops the old copy too
}

TEST_F(Phonetics, EditCopyUnderALockTakesOnlyItsOwnHold) {
  {
    lock_ptr lock = new_lock(s);
    ASSERT_EQ(zx_aaaaid(s, "names.phx", lock.get()), 0);
    // The lock file is named after the file on disk, so "names.phx" gives names.phx.xml.lck.
    EXPECT_EQ(lock_files(), std::vector<std::string>{"names.phx.xml.lck"});
    // The same file locked by another session is refused.
    auto other = open();
    // Declared after other, so this lock is freed while its session is still open.
    lock_ptr theirs = new_lock(*other);
    EXPECT_EQ(zx_aaaaid(*other, "names.phx", theirs.get()), -802);
    // A bad header gives back this read's hold, not the lock's earlier one.
    zx_xml_file* f = nullptr;
    ASSERT_EQ(zx_xml_read(s, (folder() + "/names.phx.xml").c_str(), ZX_XML_NAME_AS_IS, &f), 0);
    // An empty ISO code is enough to make the header unreadable, although the rules are the same
    // as in names.phx.
    ASSERT_EQ(zx::xml_property_set(s, *f, "Locale ISO Code", ""), 0);
    ASSERT_EQ(zx_aaaaxd(s, 0, (folder() + "/noiso.phx").c_str(), 0, f), 0);
    zx_aaaaxj(s, f);
    EXPECT_EQ(zx_aaaaid(s, "noiso.phx", lock.get()), -1102);
    EXPECT_EQ(last_error(), "The locale header of phonetics library 'noiso.phx' cannot be read.");
    // The lock still counts the hold on names.phx, so a failed read must release what it took
    // itself and not the whole lock.
    EXPECT_EQ(lock->active, 1);
    EXPECT_EQ(lock_files(), std::vector<std::string>{"names.phx.xml.lck"});
    EXPECT_TRUE(edit_copy().empty());
  }
  // Leaving the block destroyed the lock_ptr, and freeing the lock removed the file it still held.
  EXPECT_TRUE(lock_files().empty());
}

TEST(PhoneticsEditCopy, IsFreedWithTheSession) {
  // Under LeakSanitizer a copy left behind by zx_close fails this test.
  zx_session_info_* s = nullptr;
  // Opened with zx_init instead of the Session helper so that the status of zx_close can be
  // checked.
  ASSERT_EQ(zx_init(&s, TARVEX_TEST_KB), 0);
  ASSERT_EQ(zx_aaaaid(s, "names.phx", nullptr), 0);
  int32_t count = 0;
  EXPECT_EQ(zx_aaaaif(s, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(zx_close(s), 0);
}

// ---- locks ----

TEST_F(Phonetics, LockReleaseIsOneFunctionForPhoneticsAndRegexlibs) {
  // Both exported names must resolve to one address, so either releases a lock taken for the other
  // kind of library.
  EXPECT_EQ(reinterpret_cast<void*>(&zx_aaaalb), reinterpret_cast<void*>(&zx_aaaail));
  // A null lock is nothing to release and gives 0, as does a lock that holds nothing. A null
  // session is still refused with -101, even with no lock given.
  EXPECT_EQ(zx_aaaail(s, nullptr), 0);
  lock_ptr idle = new_lock(s);
  EXPECT_EQ(zx_aaaail(s, idle.get()), 0);
  lock_ptr lock = new_lock(s);
  ASSERT_EQ(zx_aaaaid(s, "names.phx", lock.get()), 0);
  auto other = open();
  EXPECT_EQ(zx_aaaalb(*other, lock.get()), -10001);  // another session's lock stays held
  EXPECT_EQ(lock->active, 1);
  EXPECT_EQ(zx_aaaalb(s, lock.get()), 0);
  EXPECT_EQ(lock->active, 0);
  EXPECT_TRUE(lock_files().empty());
  EXPECT_EQ(zx_aaaail(nullptr, nullptr), -101);
}

// ---- applying a library for match codes ----

TEST_F(Phonetics, ApplyTakesWholeTextsAndReportsProblems) {
  int32_t index = -1;
  ASSERT_EQ(zx::sonvex_lib_load_by_name(*s, "names", index), 0);
  rulesub* r = nullptr;
  ASSERT_EQ(zx::library_at<zx::phonetics_kind>(*s, index, r), 0);
  char out[zx::PHONETICS_OUTPUT_MAX + 1];
  EXPECT_EQ(zx::sonvex_lib_apply(*s, *r, "PHYLLIS KELLY", out), 0);
  EXPECT_STREQ(out, "FILIS GELI");
  // The input is not cut at 1024 bytes: the last word still counts.
  std::string text(1400, 'A');
  text += " KEMP";
  // The library has no rule for A, so the 1400 letters alone overfill the 1024-byte output, and
  // the run reports 8003 with the text cut there.
  EXPECT_EQ(zx::sonvex_lib_apply(*s, *r, text.c_str(), out), 8003);
  EXPECT_EQ(std::strlen(out), 1024u);
  EXPECT_EQ(last_error(), "Phonetics rules applied with a problem: Output was truncated");
  EXPECT_EQ(owner->last_error_code(), 8003);

  int in_memory = library({{"A", "", 50, 0}});
  ASSERT_EQ(zx::library_at<zx::phonetics_kind>(*s, in_memory, r), 0);
  EXPECT_EQ(zx::sonvex_lib_apply(*s, *r, text.c_str(), out), 0);
  // Dropping each A leaves room, so the output holds what followed byte 1400 of the input. Had the
  // input been cut at 1024 bytes, the result would be empty.
  EXPECT_STREQ(out, " KEMP");
}

TEST_F(Phonetics, ClonesShareLibrariesAndRunInTheirOwnWorkAreas) {
  zx_session_info_* reader = nullptr;
  auto normal = std::make_unique<zxtest::Session>(dir.path().c_str(), false);
  int32_t index = -1;
  ASSERT_EQ(zx::sonvex_lib_load_by_name(*normal->get(), "names", index), 0);
  // Cloned after the load, so the same index reaches the library from both sessions without
  // loading it again.
  ASSERT_EQ(zx_clone(normal->get(), &reader), 0);
  // Separate work areas keep a run in one session from overwriting the state of a run in the
  // other.
  EXPECT_NE(zx::phonetics_work_of(*reader), zx::phonetics_work_of(*normal->get()));
  char a[ZX_PHONETICS_TEXT_SIZE], b[ZX_PHONETICS_TEXT_SIZE];
  EXPECT_EQ(zx_aaaaiq(normal->get(), index, "KELLY", a, 1024), 0);
  EXPECT_EQ(zx_aaaaiq(reader, index, "KELLY", b, 1024), 0);
  EXPECT_STREQ(a, "GELI");
  EXPECT_STREQ(b, a);
  zx_close(reader);
}

}  // namespace
