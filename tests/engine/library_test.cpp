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

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/library/chopper/chop.h"
#include "engine/library/grammar/gram.h"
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

// ---- one case per kind: its exports, files and what the protocol gives ----

struct grammar_case {
  using kind = zx::grammar_kind;
  static constexpr const char* folder = "grammar";
  static constexpr const char* extension = "gmr";
  static constexpr const char* name = "addr.gmr";   // as hosts load it
  static constexpr const char* stem = "addr";       // the same library by the name rule
  static constexpr const char* stored = ".zem";     // added to a name on disk
  static constexpr int reused = 103;
  static constexpr int reuse_through_export = 0;
  static constexpr bool bare_names = true;
  static constexpr bool index_kept_on_failure = true;
  static constexpr int not_found = -1130;  // the lookup by name, after trying to load
  static constexpr uint32_t host_flags = 0;  // what the kind's host load asks for
  static void install(zx_session_info_* s, const std::string& dir, const char* as, bool damaged = false) {
    put_container(s, "grammar/addr.gmr.xml", dir + "/" + as, damaged);
  }
  static int load(zx_session_info_* s, const char* n, zx_lock* lock, int* index) {
    return zx_aaaace(s, n, lock, index);
  }
  static int unload(zx_session_info_* s, int index) { return zx_aaaacf(s, index); }
  static int lookup(zx_session_info_* s, const char* n, int* index) { return zx_aaaacv(s, n, index); }
  static int make(zx_session_info_* s, const char* n, int* index) { return zx_aaaacl(s, n, index); }
  static int create_file(zx_session_info_* s, const char* folder, const char* n, zx_lock* lock) {
    return zx_aaaacq(s, folder, n, lock);
  }
  static int save(zx_session_info_* s, int index, zx_lock* lock) { return zx_aaaacp(s, index, lock); }
  static int head_get(zx_session_info_* s, int index, char* iso, char* desc, int* code, int* fourth) {
    return zx_aaaacw(s, index, iso, desc, code, fourth);
  }
  static int head_set(zx_session_info_* s, int index, const char* iso, const char* desc, int code) {
    return zx_aaaacx(s, index, iso, desc, code, 0);
  }
  static int notes_set(zx_session_info_* s, int index, const char* vault, const char* desc) {
    return zx_aaabaf(s, index, vault, desc);
  }
};

struct regexlib_case {
  using kind = zx::regexlib_kind;
  static constexpr const char* folder = "regexlib";
  static constexpr const char* extension = "rgx";
  static constexpr const char* name = "names.rgx";
  static constexpr const char* stem = "names";
  static constexpr const char* stored = ".zem";
  static constexpr int reused = 101;
  static constexpr int reuse_through_export = 0;
  static constexpr bool bare_names = false;
  static constexpr bool index_kept_on_failure = false;
  static constexpr int not_found = -1132;
  static constexpr uint32_t host_flags = 0;
  static void install(zx_session_info_* s, const std::string& dir, const char* as, bool damaged = false) {
    put_container(s, "regexlib/names.rgx.xml", dir + "/" + as, damaged);
  }
  static int load(zx_session_info_* s, const char* n, zx_lock* lock, int* index) {
    return zx_aaaakv(s, n, lock, index);
  }
  static int unload(zx_session_info_* s, int index) { return zx_aaaala(s, index); }
  static int lookup(zx_session_info_* s, const char* n, int* index) { return zx_aaaalj(s, n, index); }
  static int make(zx_session_info_* s, const char*, int* index) { return zx_aaaalg(s, index); }
  static int create_file(zx_session_info_* s, const char* folder, const char* n, zx_lock* lock) {
    return zx_aaaaky(s, folder, n, lock);
  }
  static int save(zx_session_info_* s, int index, zx_lock* lock) {
    zx_regexlib* r = nullptr;
    if (int rc = zx::regexlib_get_by_index(s, index, &r)) return rc;
    return zx_aaaakz(s, r, lock);
  }
  static int head_get(zx_session_info_* s, int index, char* iso, char* desc, int* code, int* fourth) {
    return zx_aaaalk(s, index, iso, desc, code, fourth);
  }
  static int head_set(zx_session_info_* s, int index, const char* iso, const char* desc, int code) {
    return zx_aaaall(s, index, iso, desc, code, 0);
  }
  static int notes_set(zx_session_info_* s, int index, const char* vault, const char* desc) {
    return zx_aaabai(s, index, vault, desc);
  }
};

// Schemes: loads with a lock are loads for editing, which always read the
// file anew; host loads without one share a record.
struct scheme_case {
  using kind = zx::scheme_kind;
  static constexpr const char* folder = "scheme";
  static constexpr const char* extension = "sch";
  static constexpr const char* name = "streets";
  static constexpr const char* stem = "streets.sch";
  static constexpr const char* stored = ".sch.zem";
  static constexpr int reused = 100;
  static constexpr int reuse_through_export = 100;
  static constexpr bool bare_names = true;
  static constexpr bool index_kept_on_failure = false;
  static constexpr int not_found = 0;  // no lookup by name
  static constexpr uint32_t host_flags = zx::SCH_HOST;
  static void install(zx_session_info_* s, const std::string& dir, const char* as, bool damaged = false) {
    put_container(s, "scheme/streets.sch.xml", dir + "/" + as + ".sch", damaged);
  }
  static int load(zx_session_info_* s, const char* n, zx_lock* lock, int* index) {
    return lock ? zx_scheme_load_edit(s, n, lock, index) : zx_transf_scheme_load(s, n, 0, -1, 0, index);
  }
  static int unload(zx_session_info_* s, int index) { return zx_transf_scheme_unload(s, index); }
  static int lookup(zx_session_info_*, const char*, int*) { return 0; }
  static int make(zx_session_info_* s, const char* n, int* index) { return zx_scheme_create_in_memory(s, n, 0, index); }
  static int create_file(zx_session_info_* s, const char* folder, const char* n, zx_lock* lock) {
    int index = -1;
    return zx_scheme_create(s, folder, n, 0, lock, &index);
  }
  static int save(zx_session_info_* s, int index, zx_lock* lock) { return zx_scheme_write(s, index, lock); }
  static int head_get(zx_session_info_* s, int index, char* iso, char* desc, int* code, int* fourth) {
    return zx_aaaame(s, index, iso, desc, code, fourth);
  }
  static int head_set(zx_session_info_* s, int index, const char* iso, const char* desc, int code) {
    return zx_aaaamf(s, index, iso, desc, code, 0);
  }
  static int notes_set(zx_session_info_* s, int index, const char* vault, const char* desc) {
    return zx_aaabaj(s, index, vault, desc);
  }
};

struct vocabulary_case {
  using kind = zx::vocabulary_kind;
  static constexpr const char* folder = "vocab";
  static constexpr const char* extension = "vcb";
  static constexpr const char* name = "small.vcb";
  static constexpr const char* stem = "small";
  static constexpr const char* stored = ".zmv";
  static constexpr int reused = 102;
  static constexpr int reuse_through_export = 0;
  static constexpr bool bare_names = false;
  static constexpr bool index_kept_on_failure = false;
  static constexpr int not_found = -1131;
  static constexpr uint32_t host_flags = 0;
  static void install(zx_session_info_* s, const std::string& dir, const char* as, bool damaged = false) {
    put_vault(s, "vocab/small.vcb.xml", dir + "/" + as, damaged);
  }
  static int load(zx_session_info_* s, const char* n, zx_lock* lock, int* index) {
    return zx_vocabulary_load(s, n, lock, index);
  }
  static int unload(zx_session_info_* s, int index) { return zx_aaaanw(s, index); }
  static int lookup(zx_session_info_* s, const char* n, int* index) { return zx_aaaaqw(s, n, index); }
  static int make(zx_session_info_* s, const char*, int* index) { return zx_aaaany(s, index); }
  static int create_file(zx_session_info_* s, const char* folder, const char* n, zx_lock* lock) {
    return zx_aaabal(s, folder, n, lock);
  }
  static int save(zx_session_info_* s, int index, zx_lock* lock) { return zx_vocab_save(s, index, lock); }
  static int head_get(zx_session_info_* s, int index, char* iso, char* desc, int* code, int* fourth) {
    return zx_aaaaod(s, index, iso, desc, code, fourth);
  }
  static int head_set(zx_session_info_* s, int index, const char* iso, const char* desc, int code) {
    return zx_aaaaoe(s, index, iso, desc, code, 0);
  }
  static int notes_set(zx_session_info_* s, int index, const char* vault, const char* desc) {
    return zx_aaabag(s, index, vault, desc);
  }
};

struct chopper_case {
  using kind = zx::chopper_kind;
  static constexpr const char* folder = "chopinfo";
  static constexpr const char* extension = "chp";
  static constexpr const char* name = "basic.chp";
  static constexpr const char* stem = "basic";
  static constexpr const char* stored = ".zem";
  static constexpr int reused = 105;
  static constexpr int reuse_through_export = 0;
  static constexpr bool bare_names = false;
  static constexpr bool index_kept_on_failure = false;
  static constexpr int not_found = 0;  // its lookup by name is its own (chopper_test)
  static constexpr uint32_t host_flags = 0;
  static void install(zx_session_info_* s, const std::string& dir, const char* as, bool damaged = false) {
    put_container(s, "chopinfo/basic.chp.xml", dir + "/" + as, damaged);
  }
  static int load(zx_session_info_* s, const char* n, zx_lock* lock, int* index) {
    return lock ? zx_chopper_edit(s, n, lock, index) : zx_chopper_load(s, n, index);
  }
  static int unload(zx_session_info_* s, int index) { return zx_chopper_unload(s, index); }
  static int lookup(zx_session_info_*, const char*, int*) { return 0; }
  static int make(zx_session_info_* s, const char* n, int* index) { return zx_chopper_create(s, n, index); }
  static int create_file(zx_session_info_* s, const char* folder, const char* n, zx_lock* lock) {
    return zx_chopper_edit_new(s, folder, n, lock);
  }
  static int save(zx_session_info_* s, int index, zx_lock* lock) { return zx_chopper_save(s, index, lock); }
  static int head_get(zx_session_info_* s, int index, char* iso, char* desc, int* code, int* fourth) {
    return zx_chopper_locale_info_get(s, index, iso, desc, code, fourth);
  }
  static int head_set(zx_session_info_* s, int index, const char* iso, const char* desc, int code) {
    return zx_chopper_locale_info_set(s, index, iso, desc, code, 0);
  }
  static int notes_set(zx_session_info_* s, int index, const char* vault, const char* desc) {
    return zx_chopper_vault_info_set(s, index, vault, desc);
  }
};

// A knowledge base in a temporary folder with the kind's good library and a
// damaged copy of it, and an edit session on it with a current locale.
template <class Case>
class LibraryKind : public ::testing::Test {
 protected:
  using Kind = typename Case::kind;
  zxtest::TempDir dir;
  std::unique_ptr<zxtest::Session> owner;
  zx_session_info_* s = nullptr;

  void SetUp() override {
    for (const char* f : {"chopinfo", "grammar", "regexlib", "scheme", "vocab"}) fs::create_directories(folder(f));
    owner = open();
    s = owner->get();
    Case::install(s, folder(Case::folder), Case::name);
    Case::install(s, folder(Case::folder), bad_name().c_str(), true);
  }

  std::string folder(const char* f) const { return dir.path() + "/" + f; }
  std::string kind_folder() const { return folder(Case::folder); }
  // The path of a library file of the kind.
  std::string stored(const char* n) const { return kind_folder() + "/" + n + Case::stored; }
  // The damaged copy: "bad" with the good one's extension.
  std::string bad_name() const {
    const char* ext = std::strchr(Case::name, '.');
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
};

struct lock_holder {
  zx_session_info_* s;
  zx_lock* lock = nullptr;
  explicit lock_holder(zx_session_info_* session) : s(session) { EXPECT_EQ(zx_lock_init(s, &lock), 0); }
  ~lock_holder() { zx_lock_free(s, lock); }
};

using Kinds = ::testing::Types<grammar_case, regexlib_case, scheme_case, vocabulary_case, chopper_case>;
class KindNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return T::folder;
  }
};
TYPED_TEST_SUITE(LibraryKind, Kinds, KindNames);

// ---- loading with reuse, uses and slots ----

TYPED_TEST(LibraryKind, LoadingTwiceSharesTheSlotAndUsesGoOneByOne) {
  auto* s = this->s;
  int a = -1, b = -1;
  ASSERT_EQ(TypeParam::load(s, TypeParam::name, nullptr, &a), 0) << this->last_error();
  EXPECT_EQ(TypeParam::load(s, TypeParam::name, nullptr, &b), TypeParam::reuse_through_export);
  EXPECT_EQ(b, a);
  zx::load_request request;
  request.name = TypeParam::name;
  request.flags = TypeParam::host_flags;
  int32_t c = -1;
  EXPECT_EQ(zx::library_load<typename TypeParam::kind>(*s, request, c), TypeParam::reused);
  EXPECT_EQ(c, a);
  EXPECT_EQ(this->uses(a), 3);
  for (int left = 2; left >= 0; --left) {
    EXPECT_EQ(TypeParam::unload(s, a), 0);
    EXPECT_EQ(this->uses(a), left);
  }
  EXPECT_EQ(TypeParam::unload(s, a), -2001);  // nothing left to give back
  EXPECT_EQ(TypeParam::unload(s, a + 7), -2001);
  // The free slot is taken by the next library; other indices stay put.
  int other = -1, again = -1;
  ASSERT_EQ(TypeParam::make(s, "other", &other), 0);
  EXPECT_EQ(other, a);
  ASSERT_EQ(TypeParam::load(s, TypeParam::name, nullptr, &again), 0);
  EXPECT_NE(again, other);
  EXPECT_EQ(this->in_use(s), 2);
}

TYPED_TEST(LibraryKind, NamesAgreeUpToTheFirstDot) {
  auto* s = this->s;
  int a = -1, b = -1;
  ASSERT_EQ(TypeParam::load(s, TypeParam::name, nullptr, &a), 0) << this->last_error();
  ASSERT_EQ(TypeParam::load(s, TypeParam::stem, nullptr, &b), TypeParam::reuse_through_export) << this->last_error();
  EXPECT_EQ(b, a);
  EXPECT_EQ(this->uses(a), 2);
  EXPECT_EQ(this->in_use(s), 1);
  // The loaded file is known by its kind's extension.
  const std::string file =
      std::string(TypeParam::stem).substr(0, std::string(TypeParam::stem).find('.')) + "." + TypeParam::extension;
  EXPECT_EQ(zx_zem_file_is_loaded(s, file.c_str()), 0) << file;
  EXPECT_EQ(zx_zem_file_is_loaded(s, (std::string("other.") + TypeParam::extension).c_str()), -1);
}

TYPED_TEST(LibraryKind, LookupByNameAddsNoUse) {
  if (TypeParam::not_found == 0) GTEST_SKIP() << "no lookup by the protocol's name rule";
  auto* s = this->s;
  int a = -1, found = -5;
  EXPECT_EQ(TypeParam::lookup(s, "missing", &found), TypeParam::not_found);
  EXPECT_EQ(found, -1);
  EXPECT_EQ(this->in_use(s), 0);
  ASSERT_EQ(TypeParam::load(s, TypeParam::name, nullptr, &a), 0);
  EXPECT_EQ(TypeParam::lookup(s, TypeParam::stem, &found), 0);
  EXPECT_EQ(found, a);
  EXPECT_EQ(this->uses(a), 1);
  EXPECT_EQ(TypeParam::lookup(s, nullptr, &found), -7000);
}

// ---- failed loads keep nothing ----

TYPED_TEST(LibraryKind, MissingOrNonBareNamesKeepNothing) {
  auto* s = this->s;
  const std::string missing = std::string("missing.") + TypeParam::extension;
  const std::string climbing = std::string("../") + TypeParam::folder + "/" + TypeParam::name;
  for (const std::string& n : {missing, climbing}) {
    lock_holder lock(s);
    int index = 7;
    int rc = TypeParam::load(s, n.c_str(), lock.lock, &index);
    EXPECT_LT(rc, 0) << n;
    if (n == climbing && TypeParam::bare_names) {
      EXPECT_EQ(rc, -7000);
    }
    EXPECT_EQ(index, TypeParam::index_kept_on_failure ? 7 : -1) << n;
    EXPECT_EQ(this->in_use(s), 0) << n;
    EXPECT_EQ(lock.lock->active, 0) << n;
    EXPECT_TRUE(this->lock_files().empty()) << n;
  }
}

TYPED_TEST(LibraryKind, BadFileUnderALockKeepsNoSlotAndNoLock) {
  auto* s = this->s;
  lock_holder lock(s);
  int index = 7;
  EXPECT_EQ(TypeParam::load(s, this->bad_name().c_str(), lock.lock, &index), -1102);  // no ISO code
  EXPECT_EQ(index, TypeParam::index_kept_on_failure ? 7 : -1);
  EXPECT_EQ(this->in_use(s), 0);
  EXPECT_EQ(lock.lock->active, 0);
  EXPECT_TRUE(this->lock_files().empty());
}

TYPED_TEST(LibraryKind, FailedLoadGivesBackOnlyItsOwnHold) {
  auto* s = this->s;
  lock_holder lock(s);
  int good = -1, bad = -1;
  ASSERT_EQ(TypeParam::load(s, TypeParam::name, lock.lock, &good), 0) << this->last_error();
  const int32_t held = lock.lock->secondary_count;
  EXPECT_LT(TypeParam::load(s, this->bad_name().c_str(), lock.lock, &bad), 0);
  EXPECT_EQ(lock.lock->active, 1);
  EXPECT_EQ(lock.lock->secondary_count, held);
  const std::string good_lock = fs::path(this->stored(TypeParam::name)).filename().string() + ".lck";
  EXPECT_EQ(this->lock_files(), std::vector<std::string>{good_lock});
}

TYPED_TEST(LibraryKind, FileLockedElsewhereIsRefused) {
  auto* s = this->s;
  auto other = this->open();
  lock_holder mine(s), theirs(*other);
  int a = -1, b = 3;
  ASSERT_EQ(TypeParam::load(s, TypeParam::name, mine.lock, &a), 0) << this->last_error();
  EXPECT_EQ(this->lock_files().size(), 1u);
  EXPECT_EQ(TypeParam::load(*other, TypeParam::name, theirs.lock, &b), -802);
  EXPECT_EQ(b, TypeParam::index_kept_on_failure ? 3 : -1);
  EXPECT_EQ(this->in_use(*other), 0);
  EXPECT_EQ(theirs.lock->active, 0);
  ASSERT_EQ(zx::lock_release(s, mine.lock), 0);
  EXPECT_TRUE(this->lock_files().empty());
  EXPECT_EQ(TypeParam::load(*other, TypeParam::name, theirs.lock, &b), 0);
}

TYPED_TEST(LibraryKind, LoadUnderALockTakesTheFileAlsoWhenItIsLoaded) {
  auto* s = this->s;
  int a = -1, b = -1;
  ASSERT_EQ(TypeParam::load(s, TypeParam::name, nullptr, &a), 0);
  EXPECT_TRUE(this->lock_files().empty());
  {
    lock_holder lock(s);
    ASSERT_EQ(TypeParam::load(s, TypeParam::stem, lock.lock, &b), 0) << this->last_error();
    EXPECT_EQ(lock.lock->active, 1);
    EXPECT_EQ(this->lock_files().size(), 1u);
  }
  EXPECT_TRUE(this->lock_files().empty());
}

TYPED_TEST(LibraryKind, AllocationFailuresKeepNothing) {
  auto* s = this->s;
  for (int step = 1;; ++step) {
    lock_holder lock(s);
    int index = -1;
    zx::fault_arm(step);
    int rc = TypeParam::load(s, TypeParam::name, lock.lock, &index);
    const int seen = zx::fault_steps_seen();
    zx::fault_disarm();
    if (rc == 0) {
      EXPECT_GT(step, 2);  // the sweep met the load's allocations
      EXPECT_EQ(this->in_use(s), 1);
      break;
    }
    EXPECT_LT(rc, 0) << step;
    EXPECT_EQ(this->in_use(s), 0) << step;
    EXPECT_EQ(lock.lock->active, 0) << step;
    EXPECT_TRUE(this->lock_files().empty()) << step;
    ASSERT_LT(step, seen + 2) << "a failure was not reported";
  }
}

// ---- new files and the locked save ----

TYPED_TEST(LibraryKind, NewFileIsLockedAndAnExistingFileStaysWhole) {
  auto* s = this->s;
  const std::string dir = this->kind_folder();
  {
    lock_holder lock(s);
    ASSERT_EQ(TypeParam::create_file(s, dir.c_str(), "fresh", lock.lock), 0) << this->last_error();
    EXPECT_TRUE(fs::exists(this->stored("fresh")));
    EXPECT_EQ(this->lock_files().size(), 1u);
  }
  EXPECT_TRUE(this->lock_files().empty());
  const std::string path = this->stored(TypeParam::name);
  const std::string before = zxtest::read_file(path);
  {
    lock_holder lock(s);
    ASSERT_EQ(TypeParam::create_file(s, dir.c_str(), TypeParam::name, lock.lock), 0) << this->last_error();
    EXPECT_EQ(zxtest::read_file(path), before);
  }
  // The folder is given apart: the name may not lead out of it.
  lock_holder lock(s);
  const std::string climbing = std::string("../") + TypeParam::folder + "/escape";
  EXPECT_EQ(TypeParam::create_file(s, dir.c_str(), climbing.c_str(), lock.lock), -7000);
  EXPECT_EQ(lock.lock->active, 0);
  EXPECT_FALSE(fs::exists(this->folder(TypeParam::folder) + "/escape" + TypeParam::stored));
}

TYPED_TEST(LibraryKind, HeaderAndNotesSurviveTheLockedSave) {
  {
    auto* s = this->s;
    lock_holder lock(s);
    int a = -1;
    ASSERT_EQ(TypeParam::load(s, TypeParam::name, lock.lock, &a), 0) << this->last_error();
    EXPECT_EQ(TypeParam::head_set(s, a, "FRFRA", "French (France)", 35250), 0) << this->last_error();
    EXPECT_EQ(TypeParam::notes_set(s, a, "vault name", "what it is"), 0);
    ASSERT_EQ(TypeParam::save(s, a, lock.lock), 0) << this->last_error();
  }
  EXPECT_TRUE(this->lock_files().empty());
  auto reader = this->open();
  lock_holder lock(*reader);
  int b = -1;
  ASSERT_EQ(TypeParam::load(*reader, TypeParam::name, lock.lock, &b), 0) << reader->last_error_text();
  char iso[32] = "junk", desc[400] = "junk";
  int code = 0, fourth = 9;
  EXPECT_EQ(TypeParam::head_get(*reader, b, iso, desc, &code, &fourth), 0);
  EXPECT_STREQ(iso, "FRFRA");
  EXPECT_STREQ(desc, "French (France)");
  EXPECT_EQ(code, 35250);
  EXPECT_EQ(fourth, 0);
  typename TypeParam::kind::library* lib = nullptr;
  ASSERT_EQ(zx::library_at<typename TypeParam::kind>(*reader->get(), b, lib), 0);
  EXPECT_STREQ(lib->head.notes.vault_name, "vault name");
  EXPECT_STREQ(lib->head.notes.description, "what it is");
}

TYPED_TEST(LibraryKind, HeaderAndNotesExportsRefuseABadIndexAndCutLongTexts) {
  auto* s = this->s;
  lock_holder lock(s);
  int a = -1;
  ASSERT_EQ(TypeParam::load(s, TypeParam::name, lock.lock, &a), 0) << this->last_error();
  char iso[32] = "junk", desc[400] = "junk";
  int code = 5, fourth = 9;
  EXPECT_EQ(TypeParam::head_get(s, a + 1, iso, desc, &code, &fourth), -2001);
  EXPECT_STREQ(iso, "");  // the outputs are cleared first
  EXPECT_STREQ(desc, "");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(TypeParam::head_set(s, a + 1, "ENUSA", "x", 29840), -2001);
  EXPECT_EQ(TypeParam::notes_set(s, a + 1, "x", "y"), -2001);
  EXPECT_EQ(TypeParam::notes_set(s, a, nullptr, "y"), -7000);
  EXPECT_EQ(TypeParam::head_set(s, a, "ENUSA", nullptr, 29840), -7000);

  // Notes are cut at a character boundary, with the options' warning.
  zx_session_encoding_set(s, 13);
  zx_options_set(s, 1 | ZX_OPT_TRUNCATE_WARNING);
  std::string accents;
  for (int i = 0; i < 600; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(TypeParam::notes_set(s, a, accents.c_str(), "d"), 9002);
  typename TypeParam::kind::library* lib = nullptr;
  ASSERT_EQ(zx::library_at<typename TypeParam::kind>(*s, a, lib), 0);
  EXPECT_EQ(std::strlen(lib->head.notes.vault_name), 1024u);
  EXPECT_STREQ(lib->head.notes.description, "d");
  EXPECT_EQ(TypeParam::head_set(s, a, "ENUSA", accents.c_str(), 29840), 9002);
  EXPECT_EQ(std::strlen(lib->head.locale.description), 320u);
}

TYPED_TEST(LibraryKind, SaveNeedsALockThatHoldsAFile) {
  auto* s = this->s;
  lock_holder lock(s), idle(s);
  int a = -1;
  ASSERT_EQ(TypeParam::load(s, TypeParam::name, lock.lock, &a), 0) << this->last_error();
  const std::string before = zxtest::read_file(this->stored(TypeParam::name));
  EXPECT_EQ(TypeParam::save(s, a, idle.lock), -10000);
  EXPECT_EQ(this->last_error(), "The file is not locked for writing.");
  EXPECT_EQ(TypeParam::save(s, a, nullptr), -7000);
  EXPECT_EQ(TypeParam::save(s, a + 1, lock.lock), -2001);
  EXPECT_EQ(zxtest::read_file(this->stored(TypeParam::name)), before);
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
