// Loading locale files with their parents, releasing them, edit loads under
// locks, writing a locale back and importing a container.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/defn/defn_common.h"
#include "engine/defn/defn_locale.h"
#include "engine/core/fault.h"
#include "engine/store/lock.h"
#include "engine/locale/locl.h"
#include "engine/defn/locl_load.h"
#include "engine/core/sess.h"
#include "support/in_folder.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

namespace fs = std::filesystem;
using zxtest::Session;
using zxtest::TempDir;

// The fixtures chain ENUSA to EN to L1, so most tests load ENUSA and then look for the other two.
constexpr int L1 = 800000, EN = 29000, ENUSA = 29840, FR = 35000, DE = 39000, DEDEU = 39276, IT = 55000,
              NL = 28000;

// A knowledge base in a temporary folder whose locale files are the plain
// fixtures enciphered by the engine's own writer (as the loader reads them).
class Kb {
 public:
  // An iso of "en" becomes locale/en.loc.zem, or locale/en.loc.tvd when ext is "tvd". Failures are
  // recorded with EXPECT because gtest's ASSERT macros return from the function and so cannot be
  // used in a constructor.
  explicit Kb(std::initializer_list<const char*> isos, const char* ext = "zem") {
    fs::create_directories(dir_.file("locale"));
    // A session of its own does the writing, so nothing it records shows up in the session a test
    // examines.
    Session writer;
    for (const char* iso : isos) {
      std::string src = std::string(TARVEX_TEST_KB) + "/locale/" + iso + ".loc.xml";
      zx_xml_file* c = nullptr;
      EXPECT_EQ(zx_xml_read(writer, src.c_str(), ZX_XML_NAME_AS_IS, &c), 0) << src;
      std::string out = dir_.file("locale/") + iso + ".loc";
      EXPECT_EQ(zx_aaaaxd(writer, 0, out.c_str(), ZX_XML_ENCIPHERED, c), 0);
      zx_aaaaxj(writer, c);
      // The writer appends ".zem" to the name it is given, so another storage form is made by
      // renaming its result.
      if (std::string(ext) != "zem") fs::rename(out + ".zem", out + "." + ext);
    }
  }
  const char* root() const { return dir_.path().c_str(); }
  std::string file(const std::string& name) const { return dir_.file("locale/" + name); }

 private:
  // Tests declare the Kb before their Session, so the session is destroyed first and this folder
  // object outlives it.
  TempDir dir_;
};

// With no current locale the getter sets the code to -1 and records an error, so a test that
// counts errors must have a current locale before it calls this.
int current(zx_session_info_* s) {
  int code = -1;
  zx_locale_get(s, &code);
  return code;
}

bool loaded(zx_session_info_* s, int code) { return zx::locale_is_loaded(s, code) == 1; }

// A code without a record counts as 0, so 0 means "not loaded" rather than a record that nobody
// holds.
int uses(zx_session_info_* s, int code) {
  int32_t at = -1;
  if (zx::locale_record_index_by_code(s, code, &at)) return 0;
  return zx::locale_record_at(*s, at)->uses;
}

// Looks through the whole error list, not just the last entry; the code and the text must stand in
// the same entry to count.
bool error_listed(zx_session_info_* s, int code, const std::string& part) {
  for (const auto& [c, t] : zxtest::listed_errors(s))
    if (c == code && t.find(part) != std::string::npos) return true;
  return false;
}

// Joins the names in index order, so a comparison with the result checks the order of the
// datatypes as well as which ones are visible.
std::string datatype_names(zx_session_info_* s) {
  int n = 0;
  zx_datatype_count_get(s, &n);
  std::string all;
  for (int i = 0; i < n; ++i) {
    char name[400] = {0};
    zx_datatype_name_get_by_index(s, i, name);
    all += std::string(all.empty() ? "" : ",") + name;
  }
  return all;
}

TEST(LocaleLoad, ParentsLoadFirstAndTheChildIsCurrent) {
  Kb kb({"l1", "en", "enusa"});
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, ENUSA, 0x2), 0);
  EXPECT_EQ(current(s), ENUSA);
  EXPECT_TRUE(loaded(s, EN));
  EXPECT_TRUE(loaded(s, L1));
  // EN is held by ENUSA and L1 by EN. Loading the child gives its ancestors no further use of
  // their own, so both counts are 1.
  EXPECT_EQ(uses(s, EN), 1);
  EXPECT_EQ(uses(s, L1), 1);
  // A clean load leaves no entry (the parents' file names are no ISO codes,
  // and probing them records nothing).
  int errors = -1;
  EXPECT_EQ(zx_error_count_get(s, &errors), 0);
  EXPECT_EQ(errors, 0);
  // Own datatypes first, then the inherited ones, nearest parent first.
  EXPECT_EQ(datatype_names(s), "Phone,Name,Text");
}

// A definition whose token cannot be read is invalid, and the load says so.
TEST(LocaleLoad, ABrokenTokenMakesTheLoadReportProblems) {
  Kb kb({"l1", "en", "engbr"});
  Session s(kb.root());
  // 500 is a load that went through with problems: unlike the negative results, it still makes the
  // locale current. The 0x40 flag brings in the definitions of kind 4 that are looked up below.
  EXPECT_EQ(zx_zem_locale_load(s, 29826, 0x2 | 0x40), 500);
  EXPECT_EQ(current(s), 29826);
  int32_t index = -1, valid = -1;
  // The broken definition stays in its table with its valid mark at 0. The lookup passes
  // NAME_NONSURFACED, where the write test further down finds its intact definition with 0.
  ASSERT_EQ(zx::defn_index_get_by_name(s, 4, "Broken Token", zx::NAME_NONSURFACED, &index), 0);
  ASSERT_EQ(zx::defn_valid_get(s, 4, index, &valid), 0);
  EXPECT_EQ(valid, 0);
}

// An include no kind reads (a misspelt datatype here) is not dropped
// unseen: the load reports it, naming the file and the include.
TEST(LocaleLoad, AnIncludeNoKindReadsIsReported) {
  // EN is left out here because the block below builds its file by hand from altered text.
  Kb kb({"l1"});
  {
    Session writer;
    std::string text = zxtest::read_file(std::string(TARVEX_TEST_KB) + "/locale/en.loc.xml");
    const size_t at = text.find("<include name=\"Datatype\">");
    ASSERT_NE(at, std::string::npos);
    // 25 is the length of the whole tag <include name="Datatype">; a different count would damage
    // the XML around it and the load would fail for another reason.
    text.replace(at, 25, "<include name=\"Datatyp\">");
    const std::string plain = kb.file("en.loc.xml");
    zxtest::write_file(plain, text);
    zx_xml_file* c = nullptr;
    ASSERT_EQ(zx_xml_read(writer, plain.c_str(), ZX_XML_NAME_AS_IS, &c), 0);
    EXPECT_EQ(zx_aaaaxd(writer, 0, kb.file("en.loc").c_str(), ZX_XML_ENCIPHERED, c), 0);
    zx_aaaaxj(writer, c);
    // With the plain copy gone, the enciphered en.loc.zem is the one form of EN left in the folder
    // for the load to find.
    fs::remove(plain);
  }
  Session s(kb.root());
  EXPECT_EQ(zx_zem_locale_load(s, EN, ZX_LOAD_ALL), 500);
  // The load returns the general 500, while the specific cause is in the error list under -320.
  EXPECT_TRUE(error_listed(s, -320, "The include 'Datatyp' of en.loc"));
}

TEST(LocaleLoad, LoadingAgainChangesNothingAndOneUnloadFreesTheChain) {
  Kb kb({"l1", "en", "enusa"});
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, ENUSA, 0x2), 0);
  // EN is already loaded through its child, so this call adds no use. The count stays at 1, which
  // is why the single unload of ENUSA below can free the chain.
  EXPECT_EQ(zx_zem_locale_load(s, EN, 0x2), 0);
  EXPECT_EQ(zx_zem_locale_load(s, ENUSA, 0x2), 0);
  EXPECT_EQ(current(s), ENUSA);
  EXPECT_EQ(uses(s, ENUSA), 1);
  EXPECT_EQ(uses(s, EN), 1);

  // The use count of ENUSA goes from 1 to 0, which gives back its use of EN, which in turn gives
  // back the use of L1.
  EXPECT_EQ(zx_zem_locale_unload(s, ENUSA), 0);
  EXPECT_FALSE(loaded(s, ENUSA));
  EXPECT_FALSE(loaded(s, EN));
  EXPECT_FALSE(loaded(s, L1));
  EXPECT_EQ(current(s), -1);
  // Unloading a locale that is no longer loaded, or a code the table does not have, counts as
  // success.
  EXPECT_EQ(zx_zem_locale_unload(s, ENUSA), 0);
  EXPECT_EQ(zx_zem_locale_unload(s, 12345), 0);
}

TEST(LocaleLoad, ALoadedParentGainsOneUsePerChild) {
  Kb kb({"l1", "en", "enusa"});
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, EN, 0x2), 0);
  ASSERT_EQ(zx_zem_locale_load(s, ENUSA, 0x2), 0);
  // One use comes from the explicit load and one from ENUSA. L1 stays at 1 because EN holds it
  // once, however many uses EN itself has.
  EXPECT_EQ(uses(s, EN), 2);
  EXPECT_EQ(uses(s, L1), 1);
  EXPECT_EQ(zx_zem_locale_unload(s, ENUSA), 0);
  EXPECT_TRUE(loaded(s, EN));
  EXPECT_TRUE(loaded(s, L1));
  // The first unload took EN from 2 to 1; this one takes it to 0, and L1 goes with it.
  EXPECT_EQ(zx_zem_locale_unload(s, EN), 0);
  EXPECT_FALSE(loaded(s, L1));
}

TEST(LocaleLoad, UnloadingALocaleOnlyItsChildrenHoldLeavesItToThem) {
  Kb kb({"l1", "en", "enusa"});
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, ENUSA, 0x2), 0);
  // Neither EN nor L1 was loaded explicitly, so there is no hold to give back. The calls succeed
  // and change nothing, which keeps the inherited datatypes in place for ENUSA.
  EXPECT_EQ(zx_zem_locale_unload(s, EN), 0);
  EXPECT_EQ(zx_zem_locale_unload(s, L1), 0);
  EXPECT_TRUE(loaded(s, EN));
  EXPECT_TRUE(loaded(s, L1));
  EXPECT_EQ(datatype_names(s), "Phone,Name,Text");

  // An explicit hold next to a child's goes with one unload, once.
  ASSERT_EQ(zx_zem_locale_load(s, ENUSA, 0x2), 0);
  // Empties the session so that EN can be loaded before its child. Loaded in the other order, as
  // in the earlier test, EN would gain no hold of its own.
  ASSERT_EQ(zx_zem_locale_unload(s, ENUSA), 0);
  ASSERT_EQ(zx_zem_locale_load(s, EN, 0x2), 0);
  ASSERT_EQ(zx_zem_locale_load(s, ENUSA, 0x2), 0);
  // EN goes from 2 uses to 1 here. The second unload finds no explicit hold left and must not take
  // the use that belongs to ENUSA, so the count stays at 1.
  EXPECT_EQ(zx_zem_locale_unload(s, EN), 0);
  EXPECT_EQ(zx_zem_locale_unload(s, EN), 0);
  EXPECT_EQ(uses(s, EN), 1);
  EXPECT_EQ(datatype_names(s), "Phone,Name,Text");
  EXPECT_EQ(zx_zem_locale_unload(s, ENUSA), 0);
  for (int code : {ENUSA, EN, L1}) EXPECT_FALSE(loaded(s, code)) << code;
}

TEST(LocaleLoad, FlagsSelectWhatIsRead) {
  // With no flags the locale is loaded and current but has no datatypes; 0x2 adds the datatypes
  // and 0x4 the parse definitions, each independently of the other.
  struct Case {
    int flags;
    int result;
    const char* datatypes;
  } cases[] = {
      {0, 0, ""},
      {0x2, 0, "Phone,Name,Text"},
      // ENUSA holds a parse definition without the grammar it needs: it is
      // read with a problem.
      {0x2 | 0x4, 500, "Phone,Name,Text"},
      {0x4, 500, ""},
  };
  Kb kb({"l1", "en", "enusa"});
  for (const Case& c : cases) {
    // A new session per row, since a locale loaded with the flags of one row would still be there
    // for the next.
    Session s(kb.root());
    EXPECT_EQ(zx_zem_locale_load(s, ENUSA, c.flags), c.result) << c.flags;
    EXPECT_EQ(current(s), ENUSA);
    EXPECT_EQ(datatype_names(s), c.datatypes) << c.flags;
    // Kind 5 is the parse definitions. Without 0x4 the count has to be 0, which shows they were
    // skipped and not merely read without complaint.
    if (!(c.flags & 0x4)) {
      int32_t parse = -1;
      EXPECT_EQ(zx::defn_count_get(s, 5, &parse), 0);
      EXPECT_EQ(parse, 0) << c.flags;
    }
  }
}

TEST(LocaleLoad, AFailedLoadLeavesThePreviousLocaleCurrent) {
  Kb kb({"l1", "nl"});
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, 0x2), 0);
  // FR has a row in the table but no file in this folder, hence -801.
  EXPECT_EQ(zx_zem_locale_load(s, FR, 0x2), -801);
  EXPECT_EQ(current(s), L1);
  EXPECT_FALSE(loaded(s, FR));

  // The NL file exists but names a parent, "Nowhere", that is not a known ISO name. The load gives
  // the same -1102 as a direct lookup of an unknown name.
  EXPECT_EQ(zx_zem_locale_load(s, NL, 0x2), -1102);
  EXPECT_TRUE(error_listed(s, -1102, "Nowhere"));
  EXPECT_EQ(current(s), L1);
  EXPECT_FALSE(loaded(s, NL));
  // No row has the code 4242, so this fails with -1101 before any file matters.
  EXPECT_EQ(zx_zem_locale_load(s, 4242, 0), -1101);
}

TEST(LocaleLoad, ParentChainsThatLoopOrLeaveTheSearchPathFailCleanly) {
  struct Case {
    int code;
    int result;
    const char* message_part;
  } cases[] = {
      {FR, -400, "fr.loc"},     // names itself
      {DE, -400, "de"},         // DE -> DEDEU -> DE
      {IT, -7000, "../en.loc"}, // a folder part
  };
  Kb kb({"l1", "en", "fr", "de", "dedeu", "it"});
  for (const Case& c : cases) {
    Session s(kb.root());
    // L1 is loaded first so that the checks below can tell "left as it was" from "nothing loaded".
    ASSERT_EQ(zx_zem_locale_load(s, L1, 0x2), 0);
    EXPECT_EQ(zx_zem_locale_load(s, c.code, 0x2), c.result) << c.code;
    EXPECT_TRUE(error_listed(s, c.result, c.message_part)) << c.code;
    EXPECT_EQ(current(s), L1);
    // EN is in the list because en.loc does exist here: the IT fixture reaches for it through
    // "../en.loc", and the folder part alone must stop it.
    for (int code : {FR, DE, DEDEU, IT, EN}) EXPECT_FALSE(loaded(s, code)) << code;
    // A failed load that had already taken a use of L1 and not given it back would show up as 2.
    EXPECT_EQ(uses(s, L1), 1);
  }
}

TEST(LocaleEdit, AnEditLoadLocksTheChainAndUnloadReleasesIt) {
  Kb kb({"l1", "en", "enusa"});
  // Both sessions are opened for editing on the same folder, so they compete for the same lock
  // files.
  Session a(kb.root(), true);
  Session b(kb.root(), true);
  zx_lock* la = nullptr;
  zx_lock* lb = nullptr;
  ASSERT_EQ(zx_lock_init(a, &la), 0);
  ASSERT_EQ(zx_lock_init(b, &lb), 0);
  ASSERT_EQ(zx_zem_locale_load_edit(a, ENUSA, 0x2, la), 0);
  // A lock file is the name of the stored file plus ".lck", one for the locale and one for each
  // ancestor.
  for (const char* f : {"enusa.loc.zem.lck", "en.loc.zem.lck", "l1.loc.zem.lck"})
    EXPECT_TRUE(fs::exists(kb.file(f))) << f;

  EXPECT_EQ(zx_zem_locale_load_edit(b, ENUSA, 0x2, lb), -802);
  EXPECT_TRUE(error_listed(b, -802, kb.file("enusa.loc.zem") + "' is locked"));
  EXPECT_FALSE(loaded(b, ENUSA));
  EXPECT_FALSE(loaded(b, EN));
  // A refused load must leave its lock inactive, or b could not use the same lock for the load
  // that succeeds below.
  EXPECT_EQ(lb->active, 0);

  EXPECT_EQ(zx_zem_locale_unload_edit(a, ENUSA, la), 0);
  for (const char* f : {"enusa.loc.zem.lck", "en.loc.zem.lck", "l1.loc.zem.lck"})
    EXPECT_FALSE(fs::exists(kb.file(f))) << f;
  EXPECT_EQ(zx_zem_locale_load_edit(b, ENUSA, 0x2, lb), 0);
  zx_lock_free(a, la);
  zx_lock_free(b, lb);
}

// A knowledge base the editor may not write: the edit load is refused as a
// lock file that cannot be created (-6003, naming the file), not "not found".
TEST(LocaleEdit, AReadOnlyKnowledgeBaseRefusesTheLock) {
  Kb kb({"l1", "en", "enusa"});
  ASSERT_EQ(::chmod(kb.root(), 0755), 0);
  // Read and search permission stay, so the files can still be opened, but no lock file can be
  // created beside them. The root above is opened to 0755 so that the unprivileged user can reach
  // this folder.
  ASSERT_EQ(::chmod(kb.file("").c_str(), 0555), 0);
  const std::string root = kb.root(), file = kb.file("enusa.loc.zem");
  // The checks run through return codes, a different number for each, and the expectation after
  // the call prints the number of the one that failed.
  int failed = zxtest::run_unprivileged([&] {
    zx_session_info_* s = nullptr;
    zx_lock* l = nullptr;
    if (zx_aaaavg(&s, root.c_str()) < 0 || zx_lock_init(s, &l) != 0) return 1;
    if (zx_zem_locale_load_edit(s, ENUSA, 0x2, l) != -6003) return 2;
    if (!error_listed(s, -6003, file)) return 3;
    if (l->active || loaded(s, ENUSA)) return 4;
    if (zx_zem_locale_load(s, ENUSA, 0x2) != 0) return 5;  // reading needs no lock
    zx_lock_free(s, l);
    zx_close(s);
    return 0;
  });
  ::chmod(kb.file("").c_str(), 0755);
  EXPECT_EQ(failed, 0) << "failed check " << failed;
}

TEST(LocaleEdit, AChildLoadedUnderALockAlsoLocksItsLoadedAncestors) {
  Kb kb({"l1", "en", "enusa"});
  Session s(kb.root(), true);
  zx_lock* parent_lock = nullptr;
  zx_lock* child_lock = nullptr;
  ASSERT_EQ(zx_lock_init(s, &parent_lock), 0);
  ASSERT_EQ(zx_lock_init(s, &child_lock), 0);
  ASSERT_EQ(zx_zem_locale_load_edit(s, EN, 0x2, parent_lock), 0);
  ASSERT_EQ(zx_zem_locale_load_edit(s, ENUSA, 0x2, child_lock), 0);
  // The count covers the ancestors and not ENUSA itself. They are locked again for the child
  // although parent_lock in the same session already holds them.
  EXPECT_EQ(child_lock->secondary_count, 2);  // en and l1
  EXPECT_EQ(uses(s, EN), 2);
  EXPECT_EQ(uses(s, L1), 1);
  EXPECT_EQ(zx_zem_locale_unload_edit(s, ENUSA, child_lock), 0);
  EXPECT_EQ(child_lock->active, 0);
  // Both locks held en.loc.zem; releasing the child's must leave the lock file in place while
  // parent_lock still needs it.
  EXPECT_TRUE(fs::exists(kb.file("en.loc.zem.lck")));
  EXPECT_EQ(zx_zem_locale_unload_edit(s, EN, parent_lock), 0);
  EXPECT_FALSE(loaded(s, L1));
  EXPECT_FALSE(fs::exists(kb.file("l1.loc.zem.lck")));
  zx_lock_free(s, parent_lock);
  zx_lock_free(s, child_lock);
}

TEST(LocaleEdit, AFailedEditLoadKeepsNothingAndGivesTheLockBack) {
  Kb kb({"l1", "en", "enusa", "de", "dedeu"});
  Session s(kb.root(), true);
  zx_lock* lock = nullptr;
  ASSERT_EQ(zx_lock_init(s, &lock), 0);
  // DE leads to DEDEU and back to DE, so the failure comes after the chain has been entered; the
  // locks taken on the way must be gone too.
  EXPECT_EQ(zx_zem_locale_load_edit(s, DE, 0x2, lock), -400);
  EXPECT_EQ(lock->active, 0);
  EXPECT_FALSE(fs::exists(kb.file("de.loc.zem.lck")));
  EXPECT_FALSE(fs::exists(kb.file("dedeu.loc.zem.lck")));

  // Every allocation step of a whole chain's edit load, failed in turn.
  zx::fault_arm(1 << 30);
  // Armed at a step far beyond reach, nothing fails and this load just counts its allocation
  // steps. The count has to be read before disarming.
  ASSERT_EQ(zx_zem_locale_load_edit(s, ENUSA, 0x2, lock), 0);
  const int steps = zx::fault_steps_seen();
  zx::fault_disarm();
  ASSERT_EQ(zx_zem_locale_unload_edit(s, ENUSA, lock), 0);
  // Guards against a loop that tests nothing because hardly any steps were counted.
  ASSERT_GT(steps, 5);
  for (int step = 1; step <= steps; ++step) {
    zx::fault_arm(step);
    int rc = zx_zem_locale_load_edit(s, ENUSA, 0x2, lock);
    // Disarmed before any check, so that the pending failure cannot strike in the unload or in the
    // checks themselves.
    zx::fault_disarm();
    // A load may succeed despite the failed step. It is then unloaded, so that either way the next
    // round starts with nothing loaded and no lock held.
    if (rc == 0) {
      EXPECT_EQ(zx_zem_locale_unload_edit(s, ENUSA, lock), 0);
    } else {
      // The result must be negative. A positive one such as 500 would mean a locale loaded with
      // problems, not a refused load.
      EXPECT_LT(rc, 0) << step;
      EXPECT_EQ(current(s), -1) << step;
    }
    for (int code : {ENUSA, EN, L1}) EXPECT_FALSE(loaded(s, code)) << step;
    EXPECT_EQ(lock->active, 0) << step;
    EXPECT_FALSE(fs::exists(kb.file("en.loc.zem.lck"))) << step;
  }
  zx_lock_free(s, lock);
}

TEST(LocaleWrite, OnlyAnEditSessionWritesAndOnlyFilesTheLockHolds) {
  Kb kb({"l1", "en", "enusa"});
  {
    // Without the second argument the session is not an edit session, and the write is refused
    // with -902 even though a lock is passed.
    Session normal(kb.root());
    zx_lock* lock = nullptr;
    ASSERT_EQ(zx_lock_init(normal, &lock), 0);
    EXPECT_EQ(zx_aaaaeg(normal, ENUSA, lock), -902);
    zx_lock_free(normal, lock);
  }
  Session s(kb.root(), true);
  zx_lock* held = nullptr;
  zx_lock* other = nullptr;
  ASSERT_EQ(zx_lock_init(s, &held), 0);
  ASSERT_EQ(zx_lock_init(s, &other), 0);
  ASSERT_EQ(zx_zem_locale_load_edit(s, ENUSA, 0x2, held), 0);
  // This lock belongs to the right session but holds no file, so the write is refused with -6005;
  // a null lock is an argument error, -7000.
  EXPECT_EQ(zx_aaaaeg(s, ENUSA, other), -6005);
  EXPECT_EQ(zx_aaaaeg(s, ENUSA, nullptr), -7000);

  int phone = -1;
  ASSERT_EQ(zx_datatype_index_get_by_name(s, "Phone", &phone), 0);
  ASSERT_EQ(zx_aaaabl(s, phone, "Telephone"), 0);
  // Makes EN current so that the write has to find ENUSA by the code it is given; writing the
  // current locale instead would store the wrong one.
  ASSERT_EQ(zx_locale_set(s, EN), 0);
  EXPECT_EQ(zx_aaaaeg(s, ENUSA, held), 0);
  EXPECT_EQ(current(s), EN);  // writing leaves the current locale alone
  EXPECT_EQ(zx_zem_locale_unload_edit(s, ENUSA, held), 0);
  zx_lock_free(s, held);
  zx_lock_free(s, other);

  // Reads the result from disk in a new session, so the new name cannot come from records still in
  // memory.
  Session fresh(kb.root());
  ASSERT_EQ(zx_zem_locale_load(fresh, ENUSA, 0x2), 0);
  EXPECT_EQ(datatype_names(fresh), "Telephone,Name,Text");
  char parent[32] = {0};
  // Reads the parent's name from the file without loading it as a locale. L1 has no parent and
  // gives -1.
  EXPECT_EQ(zx_parent_locale_nonloaded_get_from_file(fresh, "ENUSA", parent), 0);
  EXPECT_STREQ(parent, "EN");
  EXPECT_EQ(zx_parent_locale_nonloaded_get_from_file(fresh, "L1", parent), -1);
}

// A locale file that went from under its lock is written nowhere, and the
// texts name the file the lock holds and what became of it, not a locale
// that was neither loaded nor edited.
TEST(LocaleWrite, AFileGoneFromUnderItsLockIsNamedWithWhatBecameOfIt) {
  const struct {
    const char* what;
    const char* from;  // renamed, below the root
    const char* to;
    int status;
    std::vector<std::string> texts;  // in the write's refusal, the root put in front of each path
  } rows[] = {
      {"moved into another folder of the search path", "locale/enusa.loc.zem", "vocab/enusa.loc.zem", -6005,
       {"'/vocab/enusa.loc.zem', is not locked for writing", "'/locale/enusa.loc.zem', is gone (moved or removed"}},
      {"its folder renamed", "locale", "locale-old", -803,
       {"'/locale/enusa.loc.zem', is gone with its folder '/locale', which no longer exists"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Kb kb({"l1", "en", "enusa"});
    const std::string root = kb.root();
    // The folder must exist before the session is opened, as the first row moves the file into it.
    fs::create_directories(root + "/vocab");
    Session s(kb.root(), true);
    zx_lock* lock = nullptr;
    ASSERT_EQ(zx_lock_init(s, &lock), 0);
    ASSERT_EQ(zx_zem_locale_load_edit(s, ENUSA, 0x2, lock), 0);
    fs::rename(root + "/" + row.from, root + "/" + row.to);
    EXPECT_EQ(zx_aaaaeg(s, ENUSA, lock), row.status);
    for (std::string text : row.texts) {
      // Puts the root after each quote that opens a path: with a root of /tmp/kb, "'/locale"
      // becomes "'/tmp/kb/locale". The search goes on root.size() + 2 characters later, past the
      // slash that follows the inserted root; starting again at the quote would find the same "'/"
      // without end.
      for (size_t at = text.find("'/"); at != std::string::npos; at = text.find("'/", at + root.size() + 2))
        text.insert(at + 1, root);
      EXPECT_NE(s.last_error_text().find(text), std::string::npos) << s.last_error_text();
    }
    // The write must not recreate the file at its old place.
    EXPECT_EQ(fs::exists(root + "/locale/enusa.loc.zem"), false);
    // A file read along the path says which of its folders are gone.
    zx_xml_file* c = nullptr;
    // In the first row the locale folder still exists and must not be named; in the second it has
    // been renamed away and must be. DE has no file in either, so the read fails with -801 both
    // times.
    const bool gone = std::string(row.to) == "locale-old";
    EXPECT_EQ(zx_xml_read(s, "de.loc", ZX_XML_ENCIPHERED, &c), -801);
    EXPECT_EQ(s.last_error_text().find("'" + root + "/locale'") != std::string::npos, gone) << s.last_error_text();
    zx_lock_free(s, lock);
  }
}

// A session on a relative root that moves to a folder holding another
// knowledge base of that name writes neither: the path its lock holds leads
// to another file now.  Its own lock files go with its lock, wherever the
// current folder is then; the other's is not touched.
TEST(LocaleWrite, ARelativeRootFollowedFromAnotherFolderWritesNothing) {
  Kb mine({"l1", "en", "enusa"});
  const fs::path root(mine.root());
  zxtest::TempDir elsewhere;
  // The copy gets the same last folder name as the original, so one relative root leads to either
  // of them depending on the current folder.
  const fs::path other = fs::path(elsewhere.path()) / root.filename();
  fs::copy(root, other, fs::copy_options::recursive);
  const auto bytes = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string locale = "locale/enusa.loc.zem";
  // Both files are recorded before the edit, to show later which of the two changed and when.
  const std::string mine_before = bytes(root / locale), other_before = bytes(other / locale);
  const fs::path planted = other / "locale/enusa.loc.lck";

  zxtest::InFolder here(root.parent_path());
  Session s(root.filename().c_str(), true);
  zx_lock* lock = nullptr;
  ASSERT_EQ(zx_lock_init(s, &lock), 0);
  ASSERT_EQ(zx_zem_locale_load_edit(s, ENUSA, 0x2, lock), 0);
  int phone = -1;
  ASSERT_EQ(zx_datatype_index_get_by_name(s, "Phone", &phone), 0);
  ASSERT_EQ(zx_aaaabl(s, phone, "Telephone"), 0);

  here.Move(elsewhere.path());
  { std::ofstream(planted) << "held by another session"; }
  EXPECT_EQ(zx_aaaaeg(s, ENUSA, lock), -6005);
  EXPECT_NE(s.last_error_text().find("leads to another file now"), std::string::npos) << s.last_error_text();
  // Comparing inside EXPECT_TRUE prints the message on failure instead of two files full of
  // enciphered bytes.
  EXPECT_TRUE(bytes(other / locale) == other_before) << "the other knowledge base was written";
  EXPECT_TRUE(bytes(root / locale) == mine_before);
  // Nor does a save begun on the file the lock holds make anything there.
  std::string held;
  ASSERT_EQ(zx::lock_file_name_get(s, lock, &held), 0);
  const char* target = held.c_str();
  zx_save_journal* journal = nullptr;
  // The journal checks the target against the session's lock as well: it returns -6005, leaves the
  // pointer null and creates no .folder.lock in the other folder.
  EXPECT_EQ(zx_save_journal_begin(s, &target, 1, &journal), -6005);
  EXPECT_NE(s.last_error_text().find("another file than the one this session locked"), std::string::npos)
      << s.last_error_text();
  EXPECT_EQ(journal, nullptr);
  EXPECT_FALSE(fs::exists(other / "locale/.folder.lock"));

  // Back in the first folder the same relative path leads to the locked file again, and the write
  // succeeds with the edit still in memory.
  here.Move(root.parent_path());
  EXPECT_EQ(zx_aaaaeg(s, ENUSA, lock), 0);
  EXPECT_FALSE(bytes(root / locale) == mine_before) << "the edit was not written";
  EXPECT_TRUE(fs::exists(root / "locale/enusa.loc.zem.lck"));
  // Moves away once more before unloading, so the lock file has to be removed from where it was
  // made and not from where the relative path now points.
  here.Move(elsewhere.path());
  EXPECT_EQ(zx_zem_locale_unload_edit(s, ENUSA, lock), 0);
  zx_lock_free(s, lock);
  EXPECT_FALSE(fs::exists(root / "locale/enusa.loc.zem.lck"));
  EXPECT_TRUE(fs::exists(planted));
  EXPECT_TRUE(bytes(other / locale) == other_before) << "the other knowledge base was written";
}

// Definitions go back into the locale file and come out again on the next load.
TEST(LocaleWrite, DefinitionsSurviveWriteAndReload) {
  Kb kb({"l1", "en", "enusa"});
  {
    Session s(kb.root(), true);
    zx_lock* lock = nullptr;
    ASSERT_EQ(zx_lock_init(s, &lock), 0);
    // 0x40 loads the definitions of kind 4 along with the datatypes, so that they are in memory to
    // be renamed and written.
    ASSERT_EQ(zx_zem_locale_load_edit(s, ENUSA, 0x2 | 0x40, lock), 0);
    int32_t match = -1;
    ASSERT_EQ(zx::defn_index_get_by_name(s, 4, "Phone Match", 0, &match), 0);
    zx::defn_record* r = nullptr;
    zx::locale_record* l = nullptr;
    ASSERT_EQ(zx::defn_record_get(s, 4, match, &r), 0);
    ASSERT_EQ(zx::locale_current_record_get(s, &l), 0);
    // The rename works on the table and the record directly, so both must come from the locale
    // that is current, here ENUSA.
    ASSERT_EQ(zx::defn_name_apply(*s.get(), zx::locale_defs_of(*l).tables[4], *r, "Telephone Match"), 0);
    EXPECT_EQ(zx_aaaaeg(s, ENUSA, lock), 0);
    EXPECT_EQ(zx_zem_locale_unload_edit(s, ENUSA, lock), 0);
    zx_lock_free(s, lock);
  }
  Session fresh(kb.root());
  ASSERT_EQ(zx_zem_locale_load(fresh, ENUSA, 0x2 | 0x40), 0);
  int32_t count = -1, match = -1;
  EXPECT_EQ(zx::defn_count_get(fresh, 4, &count), 0);
  // A count of 1 shows the renamed definition took the place of the old one rather than being
  // added beside it.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(zx::defn_index_get_by_name(fresh, 4, "Telephone Match", 0, &match), 0);
  EXPECT_EQ(match, 0);
}

TEST(LocaleWrite, AHeldOlderFileIsWrittenUnderTheEncipheredNameTheLockTakesFirst) {
  Kb kb({"l1", "en", "enusa"}, "tvd");
  Session s(kb.root(), true);
  zx_lock* lock = nullptr;
  ASSERT_EQ(zx_lock_init(s, &lock), 0);
  ASSERT_EQ(zx_zem_locale_load_edit(s, ENUSA, 0x2, lock), 0);
  // The lock is named after the .tvd file that was found. The write then creates the .zem form,
  // which comes under the same lock, and freeing the lock removes its lock file.
  EXPECT_TRUE(fs::exists(kb.file("enusa.loc.tvd.lck")));
  EXPECT_EQ(zx_aaaaeg(s, ENUSA, lock), 0);
  EXPECT_TRUE(fs::exists(kb.file("enusa.loc.zem")));
  EXPECT_TRUE(fs::exists(kb.file("enusa.loc.zem.lck")));
  zx_lock_free(s, lock);
  EXPECT_FALSE(fs::exists(kb.file("enusa.loc.zem.lck")));

  Session fresh(kb.root());
  EXPECT_EQ(zx_zem_locale_load(fresh, ENUSA, 0x2), 0);
  EXPECT_EQ(datatype_names(fresh), "Phone,Name,Text");
}

TEST(LocaleImport, ImportsIntoTheCurrentLocale) {
  Kb kb({"l1"});
  Session s(kb.root());
  zx_xml_file* c = nullptr;
  std::string src = std::string(TARVEX_TEST_KB) + "/locale/en.loc.xml";
  ASSERT_EQ(zx_xml_read(s, src.c_str(), ZX_XML_NAME_AS_IS, &c), 0);
  // With no locale current there is nothing to import into, hence -601. The container stays usable
  // after the refused calls and is imported below.
  EXPECT_EQ(zx_locale_import(s, c), -601);
  EXPECT_EQ(zx_locale_import(nullptr, c), -101);
  EXPECT_EQ(zx_locale_import(s, nullptr), -7000);
  ASSERT_EQ(zx_zem_locale_load(s, L1, 0x2), 0);
  EXPECT_EQ(zx_locale_import(s, c), 0);
  // Text was already there from L1 and keeps its place; the imported Name follows it.
  EXPECT_EQ(datatype_names(s), "Text,Name");
  zx_aaaaxj(s, c);

  zx_xml_file* made = nullptr;
  // Builds a container from the current locale to show what the import left alone: the description
  // is still that of L1, and the parent is still empty although the imported EN file has one.
  ASSERT_EQ(zx_locale_file_xml_create(s, &made), 0);
  char value[1100] = {0};
  EXPECT_EQ(zx_aaaaxh(s, made, "Locale Description", value), 0);
  EXPECT_STREQ(value, "ISO-8859-1 (Latin-1)");
  EXPECT_EQ(zx_aaaaxh(s, made, "Parent Locale", value), 0);
  EXPECT_STREQ(value, "");
  zx_aaaaxj(s, made);
}

TEST(DemoKnowledgeBase, EnusaLoadsWithItsParentsAndDatatypes) {
  Session s(TARVEX_DEMO_KB);
  // 0xffe sets bits 1 to 11 and leaves bit 0 clear.
  ASSERT_EQ(zx_zem_locale_load(s, ENUSA, 0xffe), 0);
  EXPECT_EQ(datatype_names(s), "Address,Phone,Contact,Name,E-mail,Text");  // Text comes from L1
  int name = -1, tokens = 0;
  ASSERT_EQ(zx_datatype_index_get_by_name(s, "Name", &name), 0);
  ASSERT_EQ(zx_datatype_token_count_get(s, name, &tokens), 0);
  EXPECT_EQ(tokens, 5);
  char parent[32] = {0};
  EXPECT_EQ(zx_parent_locale_nonloaded_get_from_file(s, "EN", parent), 0);
  EXPECT_STREQ(parent, "L1");
  for (const char* lib : {"blanks.rgx", "name_norm.rgx", "phone_digits.rgx", "email_norm.rgx"}) {
    int32_t index = -1;
    EXPECT_EQ(zx_aaaakv(s, lib, nullptr, &index), 0) << lib;
  }
  int scheme = -1;
  EXPECT_EQ(zx_transf_scheme_load(s, "street_types", 0, -1, 0, &scheme), 0);
  for (const char* lib : {"given_names.vcb", "family_names.vcb", "name_affixes.vcb"}) {
    int index = -1, words = 0;
    EXPECT_EQ(zx_vocabulary_load(s, lib, nullptr, &index), 0) << lib;
    EXPECT_EQ(zx_aaaaoi(s, index, &words), 0);
    // A vocabulary that loads but is nearly empty would pass the check on the result alone.
    EXPECT_GT(words, 20) << lib;
  }
  int grammar = -1;
  EXPECT_EQ(zx_aaaacv(s, "names.gmr", &grammar), 0);
  int chopper = -1, rules = 0;
  ASSERT_EQ(zx_chopper_load(s, "names.chp", &chopper), 0);
  ASSERT_EQ(zx_chopper_rules_list_count(s, chopper, &rules), 0);
  // Stops the test unless there are exactly two rules, which also keeps the list within the eight
  // ids reserved below.
  ASSERT_EQ(rules, 2);
  int ids[8] = {0};
  ASSERT_EQ(zx_chopper_rules_list_get(s, chopper, ids), 0);
  for (int i = 0; i < rules; ++i) {
    int bits = -1;
    EXPECT_EQ(zx_chopper_rule_errors_get(s, chopper, ids[i], &bits), 0);
    EXPECT_EQ(bits, 0) << "rule " << i;  // its expression compiles, its vocabulary loads
  }
  struct Sample {
    const char* text;
    std::vector<std::string> words;
  } samples[] = {
      {"Dr. Mary Ann Jones-Smith, Jr.", {"Dr.", "Mary", "Ann", "Jones-Smith", ",", "Jr."}},  // the comma stays a word
      {"WILLIAM SMITHJR", {"WILLIAM", "SMITH", "JR"}},  // the suffix rule
      {"12B Elm Street #5", {"12", "B", "Elm", "Street", "#5"}},
      {"(217) 555,0123", {"217", "555", ",", "0123"}},  // brackets trimmed
  };
  for (const Sample& sample : samples) {
    static char words[16][ZX_CHOP_WORD_SIZE];
    // Goes in as the number of words the buffer can hold and comes out as the number found, so it
    // must be set again for each sample.
    int count = 16;
    ASSERT_GE(zx_aaaaxb(s, chopper, sample.text, words, &count), 0) << sample.text;
    std::vector<std::string> got(words, words + count);
    EXPECT_EQ(got, sample.words) << sample.text;
  }
}

}  // namespace
