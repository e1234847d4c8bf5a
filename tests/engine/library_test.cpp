// The one library-kind protocol, tested once over every kind through its
// exports: loading with reuse and use counts, the one rule of library names,
// failed loads that keep nothing, locks, new files, the locked save and the
// locale header and notes.  What a kind does beyond the protocol is tested in
// its own suite.
//
// Each kind's case below says, apart from the engine's rows, what the
// protocol must look like for it: a fault in a kind's row or hooks shows as a
// difference from these.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/library/chopper/chop.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/phonetics/phx.h"
#include "engine/library/library.h"
#include "engine/library/regexlib/regx.h"
#include "engine/library/scheme/sch.h"
#include "engine/library/vocabulary/vocb_io.h"
#include "engine/library/vocabulary/vocb_vault.h"
#include "engine/locale/locl.h"
#include "engine/locale/zem.h"
#include "engine/store/lock.h"
#include "engine/store/xml.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string FIXTURES = TARVEX_TEST_KB;

std::string last_error_of(zx_session_info_* s) {
  char text[4200] = {0};
  int code = 0;
  zx_error_info_get(s, &code, text);
  return text;
}

// A container fixture written enciphered as path (".zem" is added); a
// damaged one has an empty "Locale ISO Code".
void put_container(zx_session_info_* s, const std::string& fixture, const std::string& path, bool damaged) {
  zx_xml_file* f = nullptr;
  ASSERT_EQ(zx_xml_read(s, (FIXTURES + "/" + fixture).c_str(), ZX_XML_NAME_AS_IS, &f), 0) << fixture;
  if (damaged) {
    ASSERT_EQ(zx::xml_property_set(s, *f, "Locale ISO Code", ""), 0);
  }
  ASSERT_EQ(zx_aaaaxd(s, 0, path.c_str(), ZX_XML_ENCIPHERED, f), 0) << path;
  zx_aaaaxj(s, f);
}

// A vocabulary container fixture as a vault at path (".zmv" is added).
void put_vault(zx_session_info_* s, const std::string& fixture, const std::string& path, bool damaged) {
  zx_xml_file* f = nullptr;
  ASSERT_EQ(zx_xml_read(s, (FIXTURES + "/" + fixture).c_str(), ZX_XML_NAME_AS_IS, &f), 0) << fixture;
  zx::vocab_file content;
  ASSERT_EQ(zx::vocab_file_from_container(s, *f, fixture.c_str(), content), 0);
  zx_aaaaxj(s, f);
  if (damaged) content.locale_iso.clear();
  std::string bytes;
  ASSERT_EQ(zx::vault_format(content, zx::VAULT_CODED, bytes), 0);
  zxtest::write_file(path + ".zmv", bytes);
}

// ---- one case per kind: its files, its exports and what the protocol gives ----

struct kind_case {
  const char* folder;      // its subfolder of the knowledge base
  const char* extension;   // its file extension
  const char* fixture;     // its container fixture under tests/kb
  bool vault;              // stored as a vault
  const char* name;        // the fixture's library as hosts load it
  const char* stem;        // the same library by the name rule
  const char* stored;      // what a name gains on disk
  int reused;              // status of a load that found the library loaded
  int reuse_through_export;
  bool bare_names;         // host names must be bare
  int not_found;           // the lookup by name that finds none (0: no such lookup)
  uint32_t host_flags;     // the settings of the kind's plain host load
  int (*load)(zx_session_info_*, const char*, zx_lock*, int*);  // with a lock: for editing
  int (*unload)(zx_session_info_*, int);
  int (*lookup)(zx_session_info_*, const char*, int*);
  int (*make)(zx_session_info_*, const char*, int*);  // a new library in memory
  int (*create_file)(zx_session_info_*, const char*, const char*, zx_lock*);
  int (*save)(zx_session_info_*, int, zx_lock*);
  int (*head_get)(zx_session_info_*, int, char*, char*, int*, int*);
  int (*head_set)(zx_session_info_*, int, const char*, const char*, int, int);
  int (*notes_set)(zx_session_info_*, int, const char*, const char*);
};

// Exports whose arguments differ from the others'.
int scheme_load(zx_session_info_* s, const char* n, zx_lock* lock, int* index) {
  return lock ? zx_scheme_load_edit(s, n, lock, index) : zx_transf_scheme_load(s, n, 0, -1, 0, index);
}
int scheme_make(zx_session_info_* s, const char* n, int* index) { return zx_scheme_create_in_memory(s, n, 0, index); }
int scheme_create_file(zx_session_info_* s, const char* folder, const char* n, zx_lock* lock) {
  int index = -1;
  return zx_scheme_create(s, folder, n, 0, lock, &index);
}
int chopper_load(zx_session_info_* s, const char* n, zx_lock* lock, int* index) {
  return lock ? zx_chopper_edit(s, n, lock, index) : zx_chopper_load(s, n, index);
}
int regexlib_make(zx_session_info_* s, const char*, int* index) { return zx_aaaalg(s, index); }
int regexlib_save(zx_session_info_* s, int index, zx_lock* lock) {
  zx_regexlib* r = nullptr;
  if (int rc = zx::regexlib_get_by_index(s, index, &r)) return rc;
  return zx_aaaakz(s, r, lock);
}
int vocabulary_make(zx_session_info_* s, const char*, int* index) { return zx_aaaany(s, index); }
// Phonetics libraries have no load export: match definitions load them by
// name, and editors through the protocol under a lock.
int phonetics_load(zx_session_info_* s, const char* n, zx_lock* lock, int* index) {
  if (lock) return zx::library_load_export<zx::phonetics_kind>(*s, n, lock, zx::load_request{}, index);
  int32_t at = -1;
  int rc = zx::sonvex_lib_load_by_name(*s, n, at);
  *index = at;
  return rc;
}

// Schemes: loads with a lock are loads for editing, which read the file anew;
// host loads without one share a record.  Choppers: their lookup by name is
// their own (chopper_test).
// clang-format off
constexpr kind_case cases[] = {
  {"grammar", "gmr", "grammar/addr.gmr.xml", false, "addr.gmr", "addr", ".zem", 103, 0, true, -1130, 0, zx_aaaace, zx_aaaacf, zx_aaaacv, zx_aaaacl, zx_aaaacq, zx_aaaacp, zx_aaaacw, zx_aaaacx, zx_aaabaf},
  {"regexlib", "rgx", "regexlib/names.rgx.xml", false, "names.rgx", "names", ".zem", 101, 0, false, -1132, 0, zx_aaaakv, zx_aaaala, zx_aaaalj, regexlib_make, zx_aaaaky, regexlib_save, zx_aaaalk, zx_aaaall, zx_aaabai},
  {"scheme", "sch", "scheme/streets.sch.xml", false, "streets", "streets.sch", ".sch.zem", 100, 100, true, 0, zx::SCH_HOST, scheme_load, zx_transf_scheme_unload, nullptr, scheme_make, scheme_create_file, zx_scheme_write, zx_aaaame, zx_aaaamf, zx_aaabaj},
  {"vocab", "vcb", "vocab/small.vcb.xml", true, "small.vcb", "small", ".zmv", 102, 0, false, -1131, 0, zx_vocabulary_load, zx_aaaanw, zx_aaaaqw, vocabulary_make, zx_aaabal, zx_vocab_save, zx_aaaaod, zx_aaaaoe, zx_aaabag},
  {"chopinfo", "chp", "chopinfo/basic.chp.xml", false, "basic.chp", "basic", ".zem", 105, 0, false, 0, 0, chopper_load, zx_chopper_unload, nullptr, zx_chopper_create, zx_chopper_edit_new, zx_chopper_save, zx_chopper_locale_info_get, zx_chopper_locale_info_set, zx_chopper_vault_info_set},
  {"sonvex", "phx", "sonvex/names.phx.xml", false, "names.phx", "names", ".zem", 104, 104, false, 0, 0, phonetics_load, zx_aaaaik, nullptr, zx_aaaaim, zx_aaaaij, zx_aaaaip, zx_aaaair, zx_aaaais, zx_aaabah},
};
// clang-format on

// The type of a kind's case, for the typed suite.
template <class Kind, int Row>
struct case_of {
  using kind = Kind;
  static constexpr const kind_case& c = cases[Row];
};

// The case's fixture installed in dir as the library as (a name without an
// extension gains the kind's).
void install(zx_session_info_* s, const kind_case& k, const std::string& dir, const std::string& as, bool damaged) {
  const std::string path = dir + "/" + as + (as.find('.') == std::string::npos ? std::string(".") + k.extension : "");
  if (k.vault)
    put_vault(s, k.fixture, path, damaged);
  else
    put_container(s, k.fixture, path, damaged);
}

// A knowledge base in a temporary folder with the kind's good library and a
// damaged copy of it, and an edit session on it with a current locale.
template <class Case>
class LibraryKind : public ::testing::Test {
 protected:
  using Kind = typename Case::kind;
  static constexpr const kind_case& k = Case::c;
  zxtest::TempDir dir;
  std::unique_ptr<zxtest::Session> owner;
  zx_session_info_* s = nullptr;

  void SetUp() override {
    for (const char* f : {"chopinfo", "grammar", "regexlib", "scheme", "sonvex", "vocab"}) fs::create_directories(folder(f));
    owner = open();
    s = owner->get();
    install(s, k, folder(k.folder), k.name, false);
    install(s, k, folder(k.folder), bad_name(), true);
  }

  std::string folder(const char* f) const { return dir.path() + "/" + f; }
  std::string kind_folder() const { return folder(k.folder); }
  // The path of a library file of the kind.
  std::string stored(const char* n) const { return kind_folder() + "/" + n + k.stored; }
  // The damaged copy: "bad" with the good one's extension.
  std::string bad_name() const {
    const char* ext = std::strchr(k.name, '.');
    return std::string("bad") + (ext ? ext : "");
  }

  // An edit session on the knowledge base with ENUSA current.
  std::unique_ptr<zxtest::Session> open() const {
    auto session = std::make_unique<zxtest::Session>(dir.path().c_str(), true);
    zx_session_info_* ss = session->get();
    int32_t i = -1;
    EXPECT_EQ(zx::locale_record_new(*ss, &i), 0);
    zx::locale_record* r = zx::locale_record_at(*ss, i);
    r->code = zx::LOCALE_ENUSA;
    std::strcpy(r->iso, "ENUSA");
    std::strcpy(r->description, "English (United States)");
    EXPECT_EQ(zx::locale_current_set(ss, zx::LOCALE_ENUSA), 0);
    return session;
  }

  zx::slot_table<Kind>& slots(zx_session_info_* ss) const { return ss->zem->template slots<Kind>(); }
  int uses(int index) const {
    const auto* sl = slots(s).at(index);
    return sl && sl->in_use() ? sl->uses : 0;
  }
  int in_use(zx_session_info_* ss) const {
    int n = 0;
    for (int32_t i = 0; i < slots(ss).size(); ++i) n += slots(ss).at(i)->in_use() ? 1 : 0;
    return n;
  }
  std::vector<std::string> lock_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(kind_folder()))
      if (e.path().extension() == ".lck") out.push_back(e.path().filename().string());
    return out;
  }
  std::string last_error() const { return owner->last_error_text(); }

  // The kind's library loaded in ss (under the lock when one is given).
  int loaded(zx_session_info_* ss, zx_lock* lock) const {
    int index = -1;
    EXPECT_EQ(k.load(ss, k.name, lock, &index), 0) << last_error_of(ss);
    return index;
  }
};

// A lock object of a session, freed (with whatever it holds) at scope end.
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

using Kinds = ::testing::Types<case_of<zx::grammar_kind, 0>, case_of<zx::regexlib_kind, 1>, case_of<zx::scheme_kind, 2>,
                               case_of<zx::vocabulary_kind, 3>, case_of<zx::chopper_kind, 4>,
                               case_of<zx::phonetics_kind, 5>>;
class KindNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return T::c.folder;
  }
};
TYPED_TEST_SUITE(LibraryKind, Kinds, KindNames);

// ---- loading with reuse, uses and slots ----

TYPED_TEST(LibraryKind, LoadingTwiceSharesTheSlotAndUsesGoOneByOne) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  int a = -1, b = -1;
  ASSERT_EQ(k.load(s, k.name, nullptr, &a), 0) << this->last_error();
  EXPECT_EQ(k.load(s, k.name, nullptr, &b), k.reuse_through_export);
  EXPECT_EQ(b, a);
  zx::load_request request;
  request.name = k.name;
  request.flags = k.host_flags;
  int32_t c = -1;
  EXPECT_EQ(zx::library_load<typename TypeParam::kind>(*s, request, c), k.reused);
  EXPECT_EQ(c, a);
  EXPECT_EQ(this->uses(a), 3);
  for (int left = 2; left >= 0; --left) {
    EXPECT_EQ(k.unload(s, a), 0);
    EXPECT_EQ(this->uses(a), left);
  }
  EXPECT_EQ(k.unload(s, a), -2001);  // nothing left to give back
  EXPECT_EQ(k.unload(s, a + 7), -2001);
  // The free slot is taken by the next library; other indices stay put.
  int other = -1, again = -1;
  ASSERT_EQ(k.make(s, "other", &other), 0);
  EXPECT_EQ(other, a);
  ASSERT_EQ(k.load(s, k.name, nullptr, &again), 0);
  EXPECT_NE(again, other);
  EXPECT_EQ(this->in_use(s), 2);
}

TYPED_TEST(LibraryKind, NamesAgreeUpToTheFirstDot) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  int a = -1, b = -1;
  ASSERT_EQ(k.load(s, k.name, nullptr, &a), 0) << this->last_error();
  ASSERT_EQ(k.load(s, k.stem, nullptr, &b), k.reuse_through_export) << this->last_error();
  EXPECT_EQ(b, a);
  EXPECT_EQ(this->uses(a), 2);
  EXPECT_EQ(this->in_use(s), 1);
  // The loaded file is known by its kind's extension.
  const std::string file =
      std::string(k.stem).substr(0, std::string(k.stem).find('.')) + "." + k.extension;
  EXPECT_EQ(zx_zem_file_is_loaded(s, file.c_str()), 0) << file;
  EXPECT_EQ(zx_zem_file_is_loaded(s, (std::string("other.") + k.extension).c_str()), -1);
}

TYPED_TEST(LibraryKind, LookupByNameAddsNoUse) {
  const kind_case& k = TypeParam::c;
  if (k.not_found == 0) GTEST_SKIP() << "no lookup by the protocol's name rule";
  auto* s = this->s;
  int a = -1, found = -5;
  EXPECT_EQ(k.lookup(s, "missing", &found), k.not_found);
  EXPECT_EQ(found, -1);
  EXPECT_EQ(this->in_use(s), 0);
  ASSERT_EQ(k.load(s, k.name, nullptr, &a), 0);
  EXPECT_EQ(k.lookup(s, k.stem, &found), 0);
  EXPECT_EQ(found, a);
  EXPECT_EQ(this->uses(a), 1);
  EXPECT_EQ(k.lookup(s, nullptr, &found), -7000);
}

// ---- failed loads keep nothing ----

TYPED_TEST(LibraryKind, MissingOrNonBareNamesKeepNothing) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  const std::string missing = std::string("missing.") + k.extension;
  const std::string climbing = std::string("../") + k.folder + "/" + k.name;
  for (const std::string& n : {missing, climbing}) {
    lock_ptr lock = new_lock(s);
    int index = 7;
    int rc = k.load(s, n.c_str(), lock.get(), &index);
    EXPECT_LT(rc, 0) << n;
    if (n == climbing && k.bare_names) {
      EXPECT_EQ(rc, -7000);
    }
    EXPECT_EQ(index, -1) << n;  // -1 first: a failure leaves no stale index
    EXPECT_EQ(this->in_use(s), 0) << n;
    EXPECT_EQ(lock->active, 0) << n;
    EXPECT_TRUE(this->lock_files().empty()) << n;
  }
}

TYPED_TEST(LibraryKind, BadFileUnderALockKeepsNoSlotAndNoLock) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  lock_ptr lock = new_lock(s);
  int index = 7;
  EXPECT_EQ(k.load(s, this->bad_name().c_str(), lock.get(), &index), -1102);  // no ISO code
  EXPECT_EQ(index, -1);
  EXPECT_EQ(this->in_use(s), 0);
  EXPECT_EQ(lock->active, 0);
  EXPECT_TRUE(this->lock_files().empty());
}

TYPED_TEST(LibraryKind, FailedLoadGivesBackOnlyItsOwnHold) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  lock_ptr lock = new_lock(s);
  int good = -1, bad = -1;
  ASSERT_EQ(k.load(s, k.name, lock.get(), &good), 0) << this->last_error();
  const int32_t held = lock->secondary_count;
  EXPECT_LT(k.load(s, this->bad_name().c_str(), lock.get(), &bad), 0);
  EXPECT_EQ(lock->active, 1);
  EXPECT_EQ(lock->secondary_count, held);
  const std::string good_lock = fs::path(this->stored(k.name)).filename().string() + ".lck";
  EXPECT_EQ(this->lock_files(), std::vector<std::string>{good_lock});
}

TYPED_TEST(LibraryKind, FileLockedElsewhereIsRefused) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  auto other = this->open();
  lock_ptr mine = new_lock(s), theirs = new_lock(*other);
  int a = -1, b = 3;
  ASSERT_EQ(k.load(s, k.name, mine.get(), &a), 0) << this->last_error();
  EXPECT_EQ(this->lock_files().size(), 1u);
  EXPECT_EQ(k.load(*other, k.name, theirs.get(), &b), -802);
  EXPECT_EQ(b, -1);
  // The refusal is on the error list, naming the file.
  bool named = false;
  int count = 0;
  zx_error_count_get(*other, &count);
  for (int i = 0; i < count; ++i) {
    int code = 0;
    char text[ZX_ERROR_TEXT_SIZE] = {0};
    zx_error_info_get_by_index(*other, static_cast<unsigned>(i), &code, text);
    if (code == -802 && std::string(text).find(this->stored(k.name) + "' is locked") != std::string::npos) named = true;
  }
  EXPECT_TRUE(named) << last_error_of(*other);
  EXPECT_EQ(this->in_use(*other), 0);
  EXPECT_EQ(theirs->active, 0);
  ASSERT_EQ(zx::lock_release(s, mine.get()), 0);
  EXPECT_TRUE(this->lock_files().empty());
  EXPECT_EQ(k.load(*other, k.name, theirs.get(), &b), 0);
}

TYPED_TEST(LibraryKind, LoadUnderALockTakesTheFileAlsoWhenItIsLoaded) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  int a = -1, b = -1;
  ASSERT_EQ(k.load(s, k.name, nullptr, &a), 0);
  EXPECT_TRUE(this->lock_files().empty());
  {
    lock_ptr lock = new_lock(s);
    ASSERT_EQ(k.load(s, k.stem, lock.get(), &b), 0) << this->last_error();
    EXPECT_EQ(lock->active, 1);
    EXPECT_EQ(this->lock_files().size(), 1u);
  }
  EXPECT_TRUE(this->lock_files().empty());
}

TYPED_TEST(LibraryKind, AllocationFailuresKeepNothing) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  for (int step = 1;; ++step) {
    lock_ptr lock = new_lock(s);
    int index = -1;
    zx::fault_arm(step);
    int rc = k.load(s, k.name, lock.get(), &index);
    const int seen = zx::fault_steps_seen();
    zx::fault_disarm();
    if (rc == 0) {
      EXPECT_GT(step, 2);  // the sweep met the load's allocations
      EXPECT_EQ(this->in_use(s), 1);
      break;
    }
    EXPECT_LT(rc, 0) << step;
    EXPECT_EQ(this->in_use(s), 0) << step;
    EXPECT_EQ(lock->active, 0) << step;
    EXPECT_TRUE(this->lock_files().empty()) << step;
    ASSERT_LT(step, seen + 2) << "a failure was not reported";
  }
}

// ---- new files and the locked save ----

TYPED_TEST(LibraryKind, NewFileIsLockedAndAnExistingFileStaysWhole) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  const std::string dir = this->kind_folder();
  {
    lock_ptr lock = new_lock(s);
    ASSERT_EQ(k.create_file(s, dir.c_str(), "fresh", lock.get()), 0) << this->last_error();
    EXPECT_TRUE(fs::exists(this->stored("fresh")));
    EXPECT_EQ(this->lock_files().size(), 1u);
  }
  EXPECT_TRUE(this->lock_files().empty());
  const std::string path = this->stored(k.name);
  const std::string before = zxtest::read_file(path);
  {
    lock_ptr lock = new_lock(s);
    ASSERT_EQ(k.create_file(s, dir.c_str(), k.name, lock.get()), 0) << this->last_error();
    EXPECT_EQ(zxtest::read_file(path), before);
  }
  // The folder is given apart: the name may not lead out of it.
  lock_ptr lock = new_lock(s);
  const std::string climbing = std::string("../") + k.folder + "/escape";
  EXPECT_EQ(k.create_file(s, dir.c_str(), climbing.c_str(), lock.get()), -7000);
  EXPECT_EQ(lock->active, 0);
  EXPECT_FALSE(fs::exists(this->folder(k.folder) + "/escape" + k.stored));
}

TYPED_TEST(LibraryKind, HeaderAndNotesSurviveTheLockedSave) {
  const kind_case& k = TypeParam::c;
  {
    auto* s = this->s;
    lock_ptr lock = new_lock(s);
    const int a = this->loaded(s, lock.get());
    EXPECT_EQ(k.head_set(s, a, "FRFRA", "French (France)", 35250, 0), 0) << this->last_error();
    EXPECT_EQ(k.notes_set(s, a, "vault name", "what it is"), 0);
    ASSERT_EQ(k.save(s, a, lock.get()), 0) << this->last_error();
  }
  EXPECT_TRUE(this->lock_files().empty());
  auto reader = this->open();
  lock_ptr lock = new_lock(*reader);
  const int b = this->loaded(*reader, lock.get());
  char iso[32] = "junk", desc[400] = "junk";
  int code = 0, fourth = 9;
  EXPECT_EQ(k.head_get(*reader, b, iso, desc, &code, &fourth), 0);
  EXPECT_STREQ(iso, "FRFRA");
  EXPECT_STREQ(desc, "French (France)");
  EXPECT_EQ(code, 35250);
  EXPECT_EQ(fourth, 0);
  typename TypeParam::kind::library* lib = nullptr;
  ASSERT_EQ(zx::library_at<typename TypeParam::kind>(*reader->get(), b, lib), 0);
  EXPECT_STREQ(lib->head.notes.vault_name, "vault name");
  EXPECT_STREQ(lib->head.notes.description, "what it is");
}

// A code the locale table does not know would be saved and then refused by
// every load: the setter refuses it and nothing changes.
TYPED_TEST(LibraryKind, AnUnknownLocaleCodeIsRefusedAndChangesNothing) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  lock_ptr lock = new_lock(s);
  const int a = this->loaded(s, lock.get());
  char before_iso[32], before_desc[400];
  int before_code = 0, fourth = 0;
  ASSERT_EQ(k.head_get(s, a, before_iso, before_desc, &before_code, &fourth), 0);
  for (int code : {-1, INT_MIN, 1 << 20}) {
    EXPECT_EQ(k.head_set(s, a, "FRFRA", "French (France)", code, 0), -1104) << code;
    EXPECT_EQ(this->owner->last_error_code(), -1104);
    EXPECT_NE(this->last_error().find(std::to_string(code)), std::string::npos) << this->last_error();
    char iso[32], desc[400];
    int now = 0;
    ASSERT_EQ(k.head_get(s, a, iso, desc, &now, &fourth), 0);
    EXPECT_STREQ(iso, before_iso);
    EXPECT_STREQ(desc, before_desc);
    EXPECT_EQ(now, before_code);
  }
}

TYPED_TEST(LibraryKind, HeaderAndNotesExportsRefuseABadIndexAndCutLongTexts) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  lock_ptr lock = new_lock(s);
  const int a = this->loaded(s, lock.get());
  char iso[32] = "junk", desc[400] = "junk";
  int code = 5, fourth = 9;
  EXPECT_EQ(k.head_get(s, a + 1, iso, desc, &code, &fourth), -2001);
  EXPECT_STREQ(iso, "");  // the outputs are cleared first
  EXPECT_STREQ(desc, "");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(k.head_set(s, a + 1, "ENUSA", "x", 29840, 0), -2001);
  EXPECT_EQ(k.notes_set(s, a + 1, "x", "y"), -2001);
  EXPECT_EQ(k.notes_set(s, a, nullptr, "y"), -7000);
  EXPECT_EQ(k.head_set(s, a, "ENUSA", nullptr, 29840, 0), -7000);

  // Notes are cut at a character boundary, with the options' warning.
  zx_session_encoding_set(s, 13);
  zx_options_set(s, 1 | ZX_OPT_TRUNCATE_WARNING);
  std::string accents;
  for (int i = 0; i < 600; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(k.notes_set(s, a, accents.c_str(), "d"), 9002);
  typename TypeParam::kind::library* lib = nullptr;
  ASSERT_EQ(zx::library_at<typename TypeParam::kind>(*s, a, lib), 0);
  EXPECT_EQ(std::strlen(lib->head.notes.vault_name), 1024u);
  EXPECT_STREQ(lib->head.notes.description, "d");
  EXPECT_EQ(k.head_set(s, a, "ENUSA", accents.c_str(), 29840, 0), 9002);
  EXPECT_EQ(std::strlen(lib->head.locale.description), 320u);
}

TYPED_TEST(LibraryKind, SaveNeedsALockThatHoldsAFile) {
  const kind_case& k = TypeParam::c;
  auto* s = this->s;
  lock_ptr lock = new_lock(s), idle = new_lock(s);
  const int a = this->loaded(s, lock.get());
  const std::string before = zxtest::read_file(this->stored(k.name));
  EXPECT_EQ(k.save(s, a, idle.get()), -10000);
  EXPECT_EQ(this->last_error(), "The file is not locked for writing.");
  EXPECT_EQ(k.save(s, a, nullptr), -7000);
  EXPECT_EQ(k.save(s, a + 1, lock.get()), -2001);
  EXPECT_EQ(zxtest::read_file(this->stored(k.name)), before);
}

// The one rule of library names, apart from any kind.
TEST(LibraryNames, AgreeUpToTheFirstDotOfEach) {
  const struct {
    const char* slot;
    const char* name;
    bool same;
  } cases[] = {
      {"basic.chp", "basic", true},      {"basic", "basic.chp", true},       {"names.rgx", "names.other", true},
      {"names.rgx", "names.rgx", true},  {"abc", "abcd", false},             {"abc.x", "abd.x", false},
      {"enusa.loc", "ENUSA.loc", false}, {"", "", false},                    {"", ".rgx", false},
      {"a.b.c", "a.x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(zx::library_names_agree(c.slot, c.name), c.same) << c.slot << " ~ " << c.name;
}

}  // namespace
