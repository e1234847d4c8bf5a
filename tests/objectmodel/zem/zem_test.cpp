// The knowledge-base object: start and stop, the root and its locales, the
// lock probe, parents and children, and the rules of the locale map.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "objectmodel/locale/ImplementLocale.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "test_locales.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::Log;
using tvpptest::OtherHolder;
using tvpptest::SearchPath;
using tvpptest::TestLocaleKinds;

// Plain int copies of the engine's macros, so they compare with the int status the probe hands
// back and fit the std::vector<int> lists of the probe cases.
constexpr int FILE_NOT_FOUND = ZX_E_FILE_NOT_FOUND;
constexpr int FILE_LOCKED = ZX_E_FILE_LOCKED;
constexpr int FILE_STATUS = ZX_E_FILE_STATUS;

using tvpptest::WhatOf;

// Keeps the order of the list and any duplicates, so comparing the result checks the sorting and
// the count as well as the codes.
std::vector<std::string> Isos(const std::vector<LocaleDescription>& list) {
  std::vector<std::string> isos;
  for (const LocaleDescription& d : list) isos.push_back(d.iso);
  return isos;
}

// Gives each test the one shared object with no root set. Objects declared in a test body, such as
// a Kb or a TestLocaleKinds, are destroyed before TearDown runs; tests that must look at the state
// after the release are therefore plain TESTs that call ReleaseZem themselves.
class ZemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    // A fatal failure here makes gtest skip the test body, so tests may use zem_ without checking
    // it.
    ASSERT_NE(zem_, nullptr);
  }
  void TearDown() override { ReleaseZem(); }

  // The keys of the map: every one has a catalogue row, so all are listed.
  std::vector<std::string> Keys() const {
    std::vector<LocaleDescription> all;
    // With false the country filter is off, so language codes such as EN come back beside ENUSA.
    zem_->AvailableLocales(all, false);
    return Isos(all);
  }

  ZemImp* zem_ = nullptr;
};

// ---- start and stop ----

TEST(ZemLifetime, OneObjectOneSessionGivenBackWhole) {
  // Declared before the object is obtained, so it is still in place when ReleaseZem destroys the
  // locale that Log() counts.
  TestLocaleKinds kinds;
  Zem* first = ObtainZem();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ObtainZem(), first);
  // The object itself is the one live block: the second ObtainZem returned the same pointer and
  // took nothing more from the pool.
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 1u);
  ZemImp* zem = static_cast<ZemImp*>(first);
  // Starts at -1 so that a call that leaves the value untouched cannot pass the check.
  int encoding = -1;
  EXPECT_EQ(zx_session_encoding_get(zem->Session(), &encoding), 0);
  EXPECT_EQ(encoding, 13);
  // An edit session: the active locale holds its file's lock.
  Kb kb({{"enusa"}});
  // Path has to come before ActivateLocale: it fills the map of ISO codes, and a code that is not
  // in the map is refused with an exception.
  first->Path(kb.root());
  ASSERT_NE(first->ActivateLocale("ENUSA"), nullptr);
  EXPECT_EQ(kb.LockFiles(), (std::vector<std::string>{"enusa.loc.zem.lck"}));

  // The locales go (each freeing its lock) before the session closes.
  ReleaseZem();
  EXPECT_EQ(Log().destroyed, 1);
  EXPECT_EQ(ZemImp::Instance(), nullptr);
  // Both blocks are back, the locale's and the object's own; a locale left behind would keep the
  // count above zero.
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 0u);
  EXPECT_TRUE(kb.LockFiles().empty());

  // A new object knows nothing of the former root, so Path is called again before anything is
  // looked up.
  Zem* again = ObtainZem();
  ASSERT_NE(again, nullptr);
  again->Path(kb.root());
  EXPECT_TRUE(static_cast<ZemImp*>(again)->IsAvailable("ENUSA"));
  ReleaseZem();
}

TEST(ZemLifetime, NoMemoryNoObject) {
  // Makes the next request to the pool fail, once: the ObtainZem further down succeeds without any
  // reset.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(ObtainZem(), nullptr);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 0u);
  EXPECT_EQ(ZemImp::Instance(), nullptr);
  Zem* zem = ObtainZem();
  EXPECT_NE(zem, nullptr);
  ReleaseZem();
  ReleaseZem();  // with no object it does nothing more
}

// ---- the root ----

TEST_F(ZemTest, PathRefusesWhatIsNoFolder) {
  Kb kb({{"enusa"}});
  // A good root goes in first, so that each refusal below has something to leave unchanged.
  zem_->Path(kb.root());
  const std::string missing = kb.root() + "/none";
  const std::string file = kb.Locale("enusa.loc.zem");
  // Three kinds of refusal: a folder that does not exist, a path that exists but is a file, and an
  // empty path.
  for (const std::string& bad : {missing, file, std::string()}) {
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { zem_->Path(bad); }),
              "Error: Invalid path or path could not be accessed: " + bad);
    EXPECT_EQ(zem_->Root(), kb.root());
    EXPECT_TRUE(zem_->IsAvailable("ENUSA"));
    // The root is kept twice, in the object and in the session's search path. A refused Path must
    // change neither, or the map and the engine would look at different folders.
    EXPECT_NE(SearchPath(zem_->Session()).find(kb.root() + "/locale"), std::string::npos);
  }
}

TEST_F(ZemTest, TheMapHoldsEveryStoredForm) {
  Kb kb({{"enusa", Form::Zem}, {"en", Form::Tvd}, {"l1", Form::Plain}, {"nlnld", Form::Zem}});
  zem_->Path(kb.root());
  // One stored form of any kind is enough for a key. The keys are the file names in upper case and
  // come back sorted, not in the order the files were added: "nlnld" is added last and listed last
  // only because of its letters.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"EN", "ENUSA", "L1", "NLNLD"}));
  // Path only fills in the keys; a locale object is not made until ActivateLocale,
  // LoadLocaleShallow or UsageOfLibrary needs one.
  for (const std::string& iso : Keys()) EXPECT_EQ(zem_->LocaleIfLoaded(iso), nullptr);

  Kb other({{"af"}});
  zem_->Path(other.root());
  // The second Path replaces the map instead of adding to it, so none of the four earlier codes
  // remains.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"AF"}));
  EXPECT_EQ(zem_->Root(), other.root());
}

// ---- available locales ----

TEST_F(ZemTest, AvailableLocalesWithDescriptionsAndCountryFilter) {
  Kb kb({{"l1"}, {"en"}, {"af"}, {"enusa"}, {"afzaf"}});
  zem_->Path(kb.root());
  std::vector<LocaleDescription> all;
  zem_->AvailableLocales(all, false);
  EXPECT_EQ(Isos(all), (std::vector<std::string>{"AF", "AFZAF", "EN", "ENUSA", "L1"}));
  std::vector<LocaleDescription> countries = {LocaleDescription()};  // cleared first
  zem_->AvailableLocales(countries, true);
  // The filter keeps codes that name a country: of the five, AF, EN and L1 drop out. The order
  // stays sorted, which is why index 0 is AFZAF and index 1 is ENUSA from here on.
  EXPECT_EQ(Isos(countries), (std::vector<std::string>{"AFZAF", "ENUSA"}));
  EXPECT_EQ(countries[1].description, "English (United States)");
  for (const LocaleDescription& d : all) {
    EXPECT_FALSE(d.lockedByOther) << d.iso;
    EXPECT_EQ(d.lockStatus, 0);
    EXPECT_EQ(d.lockMessage, "");
  }

  OtherHolder other(kb.root());
  other.Hold("enusa.loc", ZX_FILE_ZEM);
  // The lock fields describe the moment of the call, so the list has to be fetched again to see
  // the new holder.
  zem_->AvailableLocales(countries, true);
  EXPECT_TRUE(countries[1].lockedByOther);
  EXPECT_EQ(countries[1].lockStatus, FILE_LOCKED);
  EXPECT_FALSE(countries[0].lockedByOther);
}

TEST_F(ZemTest, AvailableLocalesFromPathLeavesTheObjectAsItWas) {
  Kb own({{"l1"}, {"en"}});
  Kb other({{"af"}, {"afzaf"}, {"enusa"}});
  std::vector<LocaleDescription> listed;
  // No root of its own yet: the session keeps the given one.
  zem_->AvailableLocalesFromPath(other.root(), listed, false);
  EXPECT_EQ(Isos(listed), (std::vector<std::string>{"AF", "AFZAF", "ENUSA"}));
  EXPECT_NE(SearchPath(zem_->Session()).find(other.root()), std::string::npos);
  // The session now points at the other root, yet the object has not taken over its locales: only
  // Path fills the map.
  EXPECT_TRUE(Keys().empty());

  zem_->Path(own.root());
  OtherHolder holder(other.root());
  holder.Hold("afzaf.loc", ZX_FILE_ZEM);
  // Now the object has a root of its own. The listing needs the session on the other root for a
  // while, and the checks below make sure that the own root, its map and its search path are back
  // afterwards.
  zem_->AvailableLocalesFromPath(other.root(), listed, true);
  EXPECT_EQ(Isos(listed), (std::vector<std::string>{"AFZAF", "ENUSA"}));
  // The lock state is that of the given root: AFZAF is held there and is first in the filtered
  // list.
  EXPECT_TRUE(listed[0].lockedByOther);
  EXPECT_FALSE(listed[1].lockedByOther);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"EN", "L1"}));
  EXPECT_EQ(zem_->Root(), own.root());
  EXPECT_NE(SearchPath(zem_->Session()).find(own.root()), std::string::npos);
  EXPECT_EQ(SearchPath(zem_->Session()).find(other.root()), std::string::npos);

  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { zem_->AvailableLocalesFromPath(own.root() + "/x", listed, false); }),
            "Error: Invalid path or path could not be accessed: " + own.root() + "/x");
  // The two entries of the previous call are gone, so a caller that catches the exception does not
  // go on with an old list.
  EXPECT_TRUE(listed.empty());
}

// ---- the lock probe ----

struct ProbeCase {
  // Becomes the last part of the gtest name, so it must be unique and made of letters and digits.
  const char* name;
  // The same file may appear twice with different forms, which puts both forms side by side in the
  // folder.
  std::vector<tvpptest::LocaleFile> files;
  int heldType;  // 0: nobody holds; ZX_FILE_ZEM or ZX_FILE_TVD: another holder has that form; -1: this session holds ".zem"
  bool locked;
  std::vector<int> codes;  // the status the probe may report
};

// gtest finds this by the type's namespace and prints the case name on failure instead of the raw
// bytes of the struct.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class LockProbe : public ZemTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(LockProbe, ReportsTheEngineStatusAndLeavesNoLockBehind) {
  const ProbeCase& c = GetParam();
  Kb kb;
  // All files must be there before Path, which builds the map from what it finds.
  for (const auto& f : c.files) kb.Add(f.file, f.form);
  zem_->Path(kb.root());
  // Stays null unless this session takes the lock itself, and is then also the sign that there is
  // nothing to free.
  zx_lock* own = nullptr;
  {
    // Lives in the inner block so that its lock is released at the closing brace, before the final
    // check that no lock file is left.
    OtherHolder other(kb.root());
    if (c.heldType > 0) other.Hold("enusa.loc", c.heldType);
    if (c.heldType < 0) {
      ASSERT_EQ(zx_lock_init(zem_->Session(), &own), 0);
      // The probe runs on this same session, so a lock taken here is not another's and the locale
      // must be reported as free.
      ASSERT_EQ(zx_lock_create(zem_->Session(), "enusa.loc", ZX_FILE_ZEM, own, nullptr), 0);
    }
    // A held case has a lock file before the probe starts, so the probe is measured by an
    // unchanged count, not by zero.
    const size_t locksBefore = kb.LockFiles().size();
    // Junk start values prove that the probe writes both results even when the locale is free:
    // 12345 must become 0 and "stale" must become empty.
    int code = 12345;
    std::string message = "stale";
    EXPECT_EQ(zem_->LocaleLockedByOther("ENUSA", code, message), c.locked);
    if (c.locked) {
      EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end()) << code;
      // rfind with position 0 finds only a match at the very start, so this checks the prefix,
      // which must carry the same number as the returned code.
      EXPECT_EQ(message.rfind("TV error " + std::to_string(code) + ": ", 0), 0u) << message;
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(message, "");
    }
    EXPECT_EQ(kb.LockFiles().size(), locksBefore);
    if (own) {
      EXPECT_EQ(zx_lock_free(zem_->Session(), own), 0);
    }
  }
  EXPECT_TRUE(kb.LockFiles().empty());
}

const std::vector<int> LOCKED = {FILE_LOCKED};
// Either status is accepted for a file that is not there; the cases do not depend on which one the
// engine picks.
const std::vector<int> NOT_FOUND = {FILE_NOT_FOUND, FILE_STATUS};

// A true result means that the lock could not be had, not that somebody holds it: Missing and
// OnlyPlain expect true with no holder at all, and only the code tells them from a real lock. The
// lambda at the end turns the case name into the test name, as in
// Cases/LockProbe.ReportsTheEngineStatusAndLeavesNoLockBehind/Free.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockProbe,
    ::testing::Values(ProbeCase{"Free", {{"enusa"}}, 0, false, {}},
                      ProbeCase{"ZemHeldByOther", {{"enusa"}}, ZX_FILE_ZEM, true, LOCKED},
                      ProbeCase{"OnlyTvdHeldByOther", {{"enusa", Form::Tvd}}, ZX_FILE_TVD, true, LOCKED},
                      // The ".tvd" beside it is not what the engine reads.
                      ProbeCase{"BothFormsZemHeld", {{"enusa", Form::Zem}, {"enusa", Form::Tvd}}, ZX_FILE_ZEM, true, LOCKED},
                      ProbeCase{"BothFormsNoneHeld", {{"enusa", Form::Zem}, {"enusa", Form::Tvd}}, 0, false, {}},
                      ProbeCase{"Missing", {{"en"}}, 0, true, NOT_FOUND},
                      // Only a plain file: no stored form to lock.
                      ProbeCase{"OnlyPlain", {{"enusa", Form::Plain}}, 0, true, NOT_FOUND},
                      ProbeCase{"HeldByThisSession", {{"enusa"}}, -1, false, {}}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST_F(ZemTest, ProbeOnAnotherRootPutsTheRootBack) {
  Kb own({{"en"}});
  Kb other({{"enusa"}});
  OtherHolder holder(other.root());
  holder.Hold("enusa.loc", ZX_FILE_ZEM);
  int code = 0;
  std::string message;

  // No root of its own: the session keeps the given one.
  EXPECT_TRUE(zem_->LocaleLockedByOther(other.root(), "ENUSA", code, message));
  EXPECT_EQ(code, FILE_LOCKED);
  EXPECT_NE(SearchPath(zem_->Session()).find(other.root()), std::string::npos);

  // From here on there is an own root to go back to, so the same probe must give the same answer
  // and then leave no trace of the other root in the search path.
  zem_->Path(own.root());
  EXPECT_TRUE(zem_->LocaleLockedByOther(other.root(), "ENUSA", code, message));
  EXPECT_EQ(SearchPath(zem_->Session()).find(other.root()), std::string::npos);
  EXPECT_EQ(zem_->Root(), own.root());

  // A probe that throws after the other root was set puts the own one back
  // too: the engine refuses an overlong ISO code when cut texts are errors.
  zx_options_set(zem_->Session(), zx_options_get(zem_->Session()) | ZX_OPT_TRUNCATE_ERROR);
  // Forty characters are too long for an ISO code, which makes the probe throw after the switch to
  // the other root and before its normal end.
  const std::string overlong(40, 'E');
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { zem_->LocaleLockedByOther(other.root(), overlong, code, message); })
                .rfind("TV error " + std::to_string(ZX_E_TRUNCATED) + ": ", 0),
            0u);
  EXPECT_EQ(SearchPath(zem_->Session()).find(other.root()), std::string::npos);
  EXPECT_NE(SearchPath(zem_->Session()).find(own.root()), std::string::npos);

  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { zem_->LocaleLockedByOther(own.root() + "/x", "EN", code, message); }),
            "Error: Invalid path or path could not be accessed: " + own.root() + "/x");
  // After all these probes the holder's lock is the only one left; a probe that kept its own would
  // show up in either folder.
  EXPECT_TRUE(other.LockFiles().size() == 1 && own.LockFiles().empty());
}

TEST_F(ZemTest, ProbeThatThrowsWithNoOwnRootKeepsTheGivenOne) {
  Kb other({{"enusa"}});
  // Adds the flag to the options already set instead of replacing them. It is what turns the
  // overlong code into an exception.
  zx_options_set(zem_->Session(), zx_options_get(zem_->Session()) | ZX_OPT_TRUNCATE_ERROR);
  int code = 0;
  std::string message;
  EXPECT_THROW(zem_->LocaleLockedByOther(other.root(), std::string(40, 'E'), code, message), ExceptionSingle);
  // Without an own root there is nothing to put back, so the session stays on the given root after
  // an exception just as it does after a normal return.
  EXPECT_NE(SearchPath(zem_->Session()).find(other.root()), std::string::npos);
  EXPECT_TRUE(Keys().empty());
}

// Lock failures: an entry naming the file, a dead holder's lock taken over,
// a lock file that cannot be made (-6003).
TEST_F(ZemTest, ProbeMessageNamesTheLockedFile) {
  Kb kb({{"enusa"}});
  zem_->Path(kb.root());
  OtherHolder other(kb.root());
  other.Hold("enusa.loc", ZX_FILE_ZEM);
  int code = 0;
  std::string message;
  ASSERT_TRUE(zem_->LocaleLockedByOther("ENUSA", code, message));
  EXPECT_EQ(code, FILE_LOCKED);
  EXPECT_NE(message.find("enusa.loc.zem"), std::string::npos) << message;
  EXPECT_EQ(message.find("No further details"), std::string::npos) << message;
}

// A lock file counts only while a process holds it; its mere presence must not make the locale
// look locked.
TEST_F(ZemTest, ProbeTakesOverADeadHoldersLock) {
  Kb kb({{"enusa"}});
  zem_->Path(kb.root());
  // A lock file nobody holds, as a killed process leaves it.
  tvpptest::fs::path stale = kb.Locale("enusa.loc.zem.lck");
  { std::ofstream(stale.string()); }
  int code = 0;
  std::string message;
  EXPECT_FALSE(zem_->LocaleLockedByOther("ENUSA", code, message));
  EXPECT_EQ(code, 0);
  // The stale file is gone too: the probe took the lock over and removed it like one of its own.
  EXPECT_TRUE(kb.LockFiles().empty());
}

TEST_F(ZemTest, ALockFileThatCannotBeMadeIsReportedNamingTheFile) {
  Kb kb({{"enusa"}});
  zem_->Path(kb.root());
  namespace fs = tvpptest::fs;
  // Read and execute without write: the folders can still be entered and the locale file read, but
  // no lock file can be created in them.
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  for (const std::string& folder : {kb.root(), kb.root() + "/locale"}) fs::permissions(folder, readOnly);
  const std::string file = kb.Locale("enusa.loc.zem");
  // Runs without privileges because the superuser is not bound by permission bits and could create
  // the lock file anyway. The result names the check that failed: 1 for a locale reported free, 2
  // for a wrong status or prefix, 3 for a message without the file, 0 when all hold.
  const int failed = tvpptest::RunUnprivileged([&] {
    int code = 0;
    std::string message;
    if (!zem_->LocaleLockedByOther("ENUSA", code, message)) return 1;
    if (code != ZX_E_WRITE || message.rfind("TV error " + std::to_string(code) + ": ", 0) != 0) return 2;
    return message.find(file) == std::string::npos ? 3 : 0;
  });
  // Write access comes back before the result is checked and before the Kb goes out of scope, so
  // the folders can be changed again whatever the outcome.
  for (const std::string& folder : {kb.root(), kb.root() + "/locale"}) fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(failed, 0) << "failed check " << failed;
}

// ---- parents and children ----

TEST_F(ZemTest, ParentsAsTheLocaleFilesNameThem) {
  Kb kb({{"l1"}, {"en"}, {"enusa"}, {"af"}, {"afzaf"}, {"nlnld"}, {"nl", Form::Plain}});
  zem_->Path(kb.root());
  EXPECT_EQ(zem_->GetParentIsoFromFile("L1"), "");     // a root's file names none
  EXPECT_EQ(zem_->GetParentIsoFromFile("ENUSA"), "EN");
  EXPECT_EQ(zem_->GetParentIsoFromFile("AFZAF"), "");  // no property
  EXPECT_EQ(zem_->GetParentIsoFromFile("NL"), "");     // only a plain file
  EXPECT_EQ(zem_->GetParentIsoFromFile("DE"), "");     // no file

  // The file's parent, else the catalogue's.
  EXPECT_EQ(zem_->ParentIso("ENUSA"), "EN");
  // The file wins over the catalogue: this file names EN, while the catalogue alone would give NL.
  EXPECT_EQ(zem_->ParentIso("NLNLD"), "EN");
  // The file names no parent, so the catalogue's answer is used, even though ENZAF is not among
  // the locales of this root.
  EXPECT_EQ(zem_->ParentIso("AFZAF"), "ENZAF");
  EXPECT_EQ(zem_->ParentIso("AF"), "L1");
  EXPECT_EQ(zem_->ParentIso("L1"), "");

  std::vector<std::string> children = {"stale"};
  zem_->GetChildLocaleIsoCodes("EN", children);
  // Children follow the same rule as ParentIso, so NLNLD is listed under EN because of its file,
  // and the next call finds nothing under NL.
  EXPECT_EQ(children, (std::vector<std::string>{"ENUSA", "NLNLD"}));
  zem_->GetChildLocaleIsoCodes("NL", children);
  EXPECT_TRUE(children.empty());
  zem_->GetChildLocaleIsoCodes("AF", children);
  EXPECT_TRUE(children.empty());
  zem_->GetChildLocaleIsoCodes("L1", children);
  // Direct children only: ENUSA is below L1 too, but through EN. NL is listed although it has just
  // a plain file, since its parent comes from the catalogue.
  EXPECT_EQ(children, (std::vector<std::string>{"AF", "EN", "NL"}));
}

TEST_F(ZemTest, ParentsAreReadAgainAfterPath) {
  Kb kb({{"en"}, {"nlnld"}});
  zem_->Path(kb.root());
  EXPECT_EQ(zem_->ParentIso("NLNLD"), "EN");
  // Another file for the same locale: no parent named.
  tvpptest::fs::remove(kb.Locale("nlnld.loc.zem"));
  // The AFZAF file names no parent. Renamed to nlnld it gives NLNLD a file without that property,
  // so a fresh read has to fall back to the catalogue's NL.
  kb.Add("afzaf", Form::Zem);
  tvpptest::fs::rename(kb.Locale("afzaf.loc.zem"), kb.Locale("nlnld.loc.zem"));
  EXPECT_EQ(zem_->ParentIso("NLNLD"), "EN");  // kept until the next Path
  zem_->Path(kb.root());
  EXPECT_EQ(zem_->ParentIso("NLNLD"), "NL");
}

TEST_F(ZemTest, LibraryIsLoadedAsksTheEngine) {
  Kb kb({{"l1"}, {"en"}, {"enusa"}, {"af"}});
  zem_->Path(kb.root());
  EXPECT_FALSE(zem_->LibraryIsLoaded("enusa.loc"));
  int code = -1;
  ASSERT_EQ(zx_locale_code_get_by_iso_name(zem_->Session(), "ENUSA", &code), 0);
  // Loads through the engine directly, past the object's map, so a true answer below can only come
  // from asking the session.
  ASSERT_GE(zx_zem_locale_load(zem_->Session(), code, -1), 0);
  EXPECT_TRUE(zem_->LibraryIsLoaded("enusa.loc"));
  EXPECT_TRUE(zem_->LibraryIsLoaded("en.loc"));  // loaded as its parent
  // Being available in the root is not enough; nothing has loaded AF.
  EXPECT_FALSE(zem_->LibraryIsLoaded("af.loc"));
}

// ---- the locale map ----

TEST_F(ZemTest, SavingWithNoActiveLocaleWritesNothing) {
  Kb kb({{"enusa"}});
  zem_->Path(kb.root());
  // The time of the last write is the evidence: Save must return without touching the file or
  // taking a lock.
  const auto written = std::filesystem::last_write_time(kb.Locale("enusa.loc.zem"));
  EXPECT_FALSE(zem_->MustConvertOnSave());
  zem_->Save();
  EXPECT_EQ(std::filesystem::last_write_time(kb.Locale("enusa.loc.zem")), written);
  EXPECT_TRUE(kb.LockFiles().empty());
}

TEST_F(ZemTest, UnknownIsoCodesAreRefusedByName) {
  TestLocaleKinds kinds;
  Kb kb({{"enusa"}});
  zem_->Path(kb.root());
  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> notLoaded;
  // "AF" is a catalogue locale, but not one the root holds; "enusa" is not
  // the key "ENUSA".
  for (const std::string iso : {"AF", "enusa", ""}) {
    // The message repeats the code exactly as given, so a wrong case such as "enusa" stays visible
    // to the caller.
    const std::string expected = "Error: Locale not supported: " + iso;
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { zem_->ActivateLocale(iso); }), expected);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { zem_->LoadLocaleShallow(iso); }), expected);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { zem_->UsageOfLibrary("x.sch", iso, false, loaded, notLoaded); }),
              expected);
  }
  // The code is checked before anything is built, so none of the refused calls made a locale
  // object.
  EXPECT_EQ(Log().made, 0);
}

TEST_F(ZemTest, ShallowThenDeepThenTheSameDeep) {
  TestLocaleKinds kinds;
  Kb kb({{"l1"}, {"en"}, {"enusa"}});
  zem_->Path(kb.root());

  LocaleImp* shallow = zem_->LoadLocaleShallow("ENUSA");
  ASSERT_NE(shallow, nullptr);
  EXPECT_TRUE(shallow->IsShallow());
  EXPECT_EQ(zem_->LoadLocaleShallow("ENUSA"), shallow);
  // The null entry shows that LoadedLocales clears the list first; the shallow ENUSA is then left
  // out, so the list ends up empty.
  std::vector<Locale*> loaded = {nullptr};
  zem_->LoadedLocales(loaded);
  EXPECT_TRUE(loaded.empty());

  Locale* deep = zem_->ActivateLocale("ENUSA");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(Log().destroyed, 1);  // the shallow one went
  EXPECT_EQ(deep->ISO(), "ENUSA");
  // ENUSA lies two parents below the root: ENUSA to EN to L1.
  EXPECT_EQ(deep->Level(), 2u);
  EXPECT_EQ(zem_->ActivateLocale("ENUSA"), deep);
  // A shallow request is satisfied by the deep object and never turns it back into a shallow one.
  // The cast gives both sides the same pointer type to compare.
  EXPECT_EQ(dynamic_cast<Locale*>(zem_->LoadLocaleShallow("ENUSA")), deep);
  EXPECT_EQ(dynamic_cast<Locale*>(zem_->LocaleIfLoaded("ENUSA")), deep);
  // One shallow and one deep object; the repeated calls made none.
  EXPECT_EQ(Log().made, 2);

  zem_->LoadLocaleShallow("EN");
  Locale* root = zem_->ActivateLocale("L1");
  zem_->LoadedLocales(loaded);
  EXPECT_EQ(loaded, (std::vector<Locale*>{deep, root}));  // key order, deep ones only
  // The object itself and three locales: deep ENUSA, shallow EN and deep L1.
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 4u);

  // A new root destroys every object, saved or not.
  zem_->Path(kb.root());
  // The shallow ENUSA replaced earlier plus the three that were alive until now. Pointers such as
  // deep and root must not be used after this call.
  EXPECT_EQ(Log().destroyed, 4);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 1u);
  EXPECT_EQ(zem_->LocaleIfLoaded("ENUSA"), nullptr);
  EXPECT_TRUE(zem_->IsAvailable("ENUSA"));
}

TEST_F(ZemTest, NoMemoryForALocaleLeavesNoObject) {
  TestLocaleKinds kinds;
  Kb kb({{"enusa"}, {"en"}});
  zem_->Path(kb.root());
  // Each armed failure is used up by one request, so it is armed again before every call that
  // should run out of memory.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(zem_->ActivateLocale("ENUSA"), nullptr);
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(zem_->LoadLocaleShallow("EN"), nullptr);
  // A failed attempt leaves the code in the map without an object, which is why ActivateLocale can
  // succeed for ENUSA at the end.
  EXPECT_EQ(zem_->LocaleIfLoaded("ENUSA"), nullptr);
  EXPECT_EQ(zem_->LocaleIfLoaded("EN"), nullptr);
  // Where the object is needed, running out of memory is an error.
  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> notLoaded;
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { zem_->UsageOfLibrary("x.sch", "EN", false, loaded, notLoaded); }),
            "Error: Out of memory");
  EXPECT_EQ(Log().made, 0);
  EXPECT_NE(zem_->ActivateLocale("ENUSA"), nullptr);
}

TEST_F(ZemTest, UsageOfLibraryAsksTheLocaleObject) {
  TestLocaleKinds kinds;
  Kb kb({{"enusa"}, {"en"}});
  zem_->Path(kb.root());
  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> notLoaded;
  zem_->UsageOfLibrary("streets.sch", "EN", false, loaded, notLoaded);
  ASSERT_NE(zem_->LocaleIfLoaded("EN"), nullptr);
  EXPECT_TRUE(zem_->LocaleIfLoaded("EN")->IsShallow());  // it stays
  Locale* deep = zem_->ActivateLocale("ENUSA");
  // The deep object is already there, so it answers the query itself; no shallow one is made
  // beside it or in its place.
  zem_->UsageOfLibrary("names.rgx", "ENUSA", false, loaded, notLoaded);
  EXPECT_EQ(Log().libraryQueries, (std::vector<std::string>{"EN streets.sch", "ENUSA names.rgx"}));
  EXPECT_EQ(dynamic_cast<Locale*>(zem_->LocaleIfLoaded("ENUSA")), deep);
}

TEST(ZemRelease, DestroysTheLocaleObjects) {
  TestLocaleKinds kinds;
  Kb kb({{"enusa"}, {"en"}});
  Zem* zem = ObtainZem();
  zem->Path(kb.root());
  zem->ActivateLocale("ENUSA");
  // One deep and one shallow object, to show that the release destroys both kinds: the count must
  // be 2.
  static_cast<ZemImp*>(zem)->LoadLocaleShallow("EN");
  ReleaseZem();
  EXPECT_EQ(Log().destroyed, 2);
}

}  // namespace
