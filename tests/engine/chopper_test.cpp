// Choppers in the loaded knowledge base: loading with use counts, names,
// creating, saving and reloading under a lock, failed loads, and the two
// built-in choppers of every session.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "chop_test_util.h"
#include "engine/library/chopper/chop.h"
#include "engine/core/fault.h"
#include "engine/store/lock.h"
#include "engine/core/sess.h"
#include "engine/locale/zem.h"

using choptest::edit_session;
using choptest::fixtures;

namespace {

// Looks at the folder's own entries and doesn't descend into subfolders. The tests use it after
// closing, to see that the lock file went away.
bool has_lock_files(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".lck") return true;
  return false;
}

// Saving tests work on a copy in a temporary folder, so the shared fixtures stay as they are for
// the other tests. The name is the one on disk, including the .xml ending that load calls leave
// out.
void copy_fixture(const std::string& name, const zxtest::TempDir& dir) {
  std::filesystem::copy_file(fixtures() + "/" + name, dir.file(name));
}

// A name that isn't loaded gives status 0 and index -1, so the status check holds for misses as
// well. The -9 would show an index that was not written.
int index_by_name(zx_session_info_* s, const char* name) {
  int index = -9;
  EXPECT_EQ(zx_chopper_index_get_by_name(s, name, &index), 0);
  return index;
}

// Frees the lock handle when the test leaves its scope, also after a failed ASSERT. Declare it
// after the session: locals are destroyed in reverse order, and zx_lock_free needs the session.
struct lock_holder {
  zx_session_info_* s;
  zx_lock* lock = nullptr;
  explicit lock_holder(zx_session_info_* session) : s(session) { EXPECT_EQ(zx_lock_init(s, &lock), 0); }
  ~lock_holder() { zx_lock_free(s, lock); }
};

}  // namespace

// Lookup by name folds case, unlike creation, which treats made.chp and MADE.chp as two names. The
// extension is part of the name, so "basic" alone finds nothing.
TEST(Chopper, IndexByNameIgnoresCaseButNotTheExtension) {
  zxtest::Session s;
  ASSERT_EQ(zx_path_set(s, fixtures().c_str()), 0);
  int c = -1;
  ASSERT_EQ(zx_chopper_load(s, "basic.chp", &c), 0);
  EXPECT_EQ(index_by_name(s, "BASIC.CHP"), c);
  EXPECT_EQ(index_by_name(s, "basic"), -1);
}

// Missing rules are no load error: the rule switch reads 0 and the list is empty, with both
// exports returning 0. The reserved value starts at -1 to show that 0 is really written.
TEST(Chopper, FileWithoutRulesLoadsWithRulesOff) {
  zxtest::Session s;
  ASSERT_EQ(zx_path_set(s, fixtures().c_str()), 0);
  int c = -1;
  ASSERT_EQ(zx_chopper_load(s, "norules.chp", &c), 0);
  int enabled = -1, n = -1;
  EXPECT_EQ(zx_chopper_rules_enabled_get(s, c, &enabled), 0);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(zx_chopper_rules_list_count(s, c, &n), 0);
  EXPECT_EQ(n, 0);
  char iso[32], desc[400];
  int code = 0, reserved = -1;
  EXPECT_EQ(zx_chopper_locale_info_get(s, c, iso, desc, &code, &reserved), 0);
  EXPECT_STREQ(iso, "ENUSA");
  EXPECT_EQ(code, 29840);
  EXPECT_EQ(reserved, 0);
}

TEST(Chopper, MissingFileLeavesNoSlot) {
  zxtest::Session s;
  ASSERT_EQ(zx_path_set(s, fixtures().c_str()), 0);
  int c = 3;
  EXPECT_EQ(zx_chopper_load(s, "absent.chp", &c), -801);
  EXPECT_EQ(c, -1);
  EXPECT_NE(s.last_error_text().find("Chopper 'absent.chp' could not be read"), std::string::npos);
  // The slot array is checked directly, because a slot left behind by the failed load need not
  // show up in a lookup by name.
  EXPECT_EQ(s.get()->zem->choppers.size(), 0);
}

TEST(Chopper, CreateNeedsAFreeNameAndACurrentLocale) {
  edit_session s;
  int c = s.create("made.chp");
  int again = 7;
  EXPECT_EQ(zx_chopper_create(s, "MADE.chp", &again), 0) << "names compare exactly";
  // Without its extension the name counts as taken by made.chp. The refusal sets the index to -1;
  // it doesn't hand back the chopper that holds the name.
  EXPECT_EQ(zx_chopper_create(s, "made", &again), -8500);
  EXPECT_EQ(again, -1);
  char iso[32], desc[400];
  int code = 0, reserved = 0;
  // No locale was passed to create. The values come from the current locale that edit_session set
  // up, which is why creating without one is refused below.
  EXPECT_EQ(zx_chopper_locale_info_get(s, c, iso, desc, &code, &reserved), 0);
  EXPECT_STREQ(iso, "ENUSA");
  EXPECT_STREQ(desc, "English (United States)");

  // Without a current locale nothing is created and no slot is taken.
  zxtest::Session bare(nullptr, true);
  int index = 7;
  EXPECT_EQ(zx_chopper_create(bare, "x.chp", &index), -601);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(bare.get()->zem->choppers.size(), 0);
  EXPECT_EQ(index_by_name(bare, "x.chp"), -1);

  zxtest::Session plain;
  // This session lacks both the edit right and a locale; -902 and not -601 shows that the edit
  // right is checked first.
  EXPECT_EQ(zx_chopper_create(plain, "x.chp", &index), -902);
}

// The order matters: edit_new takes the lock and puts the file on disk, create makes the record in
// memory, save writes it under that lock, and close removes the lock file. The values set in
// between differ from a new chopper's defaults, so a part lost on the way shows after reloading.
TEST(Chopper, SaveAndReloadKeepsTableRulesAndNotes) {
  zxtest::TempDir dir;
  edit_session s(dir.path());
  lock_holder lock(s);
  ASSERT_EQ(zx_chopper_edit_new(s, dir.path().c_str(), "saved.chp", lock.lock), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("saved.chp.zem")));
  int c = s.create("saved.chp");
  ASSERT_EQ(zx_chopper_table_char_metadata_set_begin(s, c), 0);
  ASSERT_EQ(zx_chopper_table_char_metadata_set(s, c, 0x00E9, "E ACUTE", 3, 0), 0);
  ASSERT_EQ(zx_chopper_table_char_metadata_set(s, c, '-', "HYPHEN-MINUS", 0, 2), 0);
  ASSERT_EQ(zx_chopper_table_char_metadata_set_end(s, c), 0);
  ASSERT_EQ(zx_chopper_table_impsep_flag_set(s, c, 1), 0);
  ASSERT_EQ(zx_chopper_rules_enabled_set(s, c, 1), 0);
  ASSERT_EQ(zx_chopper_rules_init_flag_add(s, c, "Start", nullptr), 0);
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "w.vcb", nullptr, "Start | (Mid & !End)", "Mid", 3, "kept", nullptr), 0);
  ASSERT_EQ(zx_chopper_regex_rule_add(s, c, "[0-9]+", "Mid", "End", 2, nullptr, nullptr), 0);
  ASSERT_EQ(zx_chopper_vault_info_set(s, c, "vault name", "what it is"), 0);
  ASSERT_EQ(zx_chopper_locale_info_set(s, c, "FRFRA", "French (France)", 26000, 0), 0);
  ASSERT_EQ(zx_chopper_save(s, c, lock.lock), 0) << s.s.last_error_text();
  ASSERT_EQ(zx_chopper_close(s, lock.lock), 0);
  EXPECT_FALSE(has_lock_files(dir.path()));
  // Loading a chopper that is already in memory returns the existing one, as the clone test shows.
  // Without this unload the checks below would not read the saved file.
  ASSERT_EQ(zx_chopper_unload(s, c), 0);

  int r = -1;
  ASSERT_EQ(zx_chopper_load(s, "saved.chp", &r), 0) << s.s.last_error_text();
  int n = 0, cl = -1, op = -1, flag = 0;
  EXPECT_EQ(zx_chopper_table_char_count_get(s, r, &n), 0);
  // 128 ASCII rows plus the one for 0xE9; the changed hyphen keeps its old row.
  EXPECT_EQ(n, 129);
  EXPECT_EQ(zx_chopper_table_char_metadata_get_by_codepoint(s, r, 0xE9, &cl, &op), 0);
  EXPECT_EQ(cl, 3);
  EXPECT_EQ(zx_chopper_table_char_metadata_get_by_codepoint(s, r, '-', &cl, &op), 0);
  EXPECT_EQ(op, 2);
  EXPECT_EQ(zx_chopper_table_impsep_flag_get(s, r, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(zx_chopper_rules_list_count(s, r, &n), 0);
  // An ASSERT, because rules_list_get fills the two-element array below and has no size argument.
  ASSERT_EQ(n, 2);
  int ids[2];
  ASSERT_EQ(zx_chopper_rules_list_get(s, r, ids), 0);
  char text[1100];
  // The rules come back in the order they were added: ids[0] is the vocabulary rule with its
  // prerequisite and notes, ids[1] the regex rule with options 2.
  EXPECT_EQ(zx_chopper_rule_prereq_get(s, r, ids[0], text), 0);
  EXPECT_STREQ(text, "Start | (Mid & !End)");
  EXPECT_EQ(zx_chopper_rule_notes_get(s, r, ids[0], text), 0);
  EXPECT_STREQ(text, "kept");
  EXPECT_EQ(zx_chopper_rule_regex_get(s, r, ids[1], text), 0);
  EXPECT_STREQ(text, "[0-9]+");
  int options = 0;
  EXPECT_EQ(zx_chopper_rule_options_get(s, r, ids[1], &options), 0);
  EXPECT_EQ(options, 2);
  char iso[32], desc[400];
  int code = 0, reserved = 0;
  EXPECT_EQ(zx_chopper_locale_info_get(s, r, iso, desc, &code, &reserved), 0);
  EXPECT_STREQ(iso, "FRFRA");
  EXPECT_EQ(code, 26000);
  chopper* rec = nullptr;
  ASSERT_EQ(zx::chopper_get_by_index(s, r, &rec), 0);
  EXPECT_STREQ(rec->head.notes.vault_name, "vault name");
  EXPECT_STREQ(rec->head.notes.description, "what it is");
}

TEST(Chopper, SavingAPlainFileKeepsItPlain) {
  zxtest::TempDir dir;
  copy_fixture("basic.chp.xml", dir);
  edit_session s(dir.path());
  lock_holder lock(s);
  int c = -1;
  ASSERT_EQ(zx_chopper_edit(s, "basic.chp", lock.lock, &c), 0) << s.s.last_error_text();
  ASSERT_EQ(zx_chopper_save(s, c, lock.lock), 0) << s.s.last_error_text();
  // The save has to go back into the file the chopper was read from. A .zem file beside it, as
  // edit_new makes for a new chopper, would mean that the form had changed.
  EXPECT_NE(zxtest::read_file(dir.file("basic.chp.xml")).find("<?xml"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("basic.chp.zem")));
  ASSERT_EQ(zx_chopper_close(s, lock.lock), 0);
  EXPECT_FALSE(has_lock_files(dir.path()));

  zxtest::Session plain;
  EXPECT_EQ(zx_chopper_edit(plain, "basic.chp", lock.lock, &c), -902);
}

TEST(ChopperBuiltin, EverySessionHasTwoAndIndicesBelowMinusThreeAreRefused) {
  zxtest::Session s;
  struct {
    int index;
    const char* name;
  } cases[] = {{-1, "Zandrel Whitespace-Only Chopper"},
               {-2, "Zandrel Whitespace-Only Chopper"},
               {-3, "Zandrel Whitespace and CJK Chopper"}};
  for (const auto& k : cases) {
    chopper* c = nullptr;
    ASSERT_EQ(zx::chopper_builtin_get(s, k.index, &c), 0);
    EXPECT_EQ(c->name, k.name);
    EXPECT_STREQ(c->head.notes.vault_name, k.name);
    EXPECT_STREQ(c->head.notes.description, "For internal use only");
    EXPECT_EQ(c->table.rows.size(), 128u);
    EXPECT_EQ(c->table.use_table, 1);
    EXPECT_EQ(c->rules.enabled, 0);
    EXPECT_EQ(c->builtin_uses, 1);
    char iso[32], desc[400];
    int code = 0, reserved = 0;
    EXPECT_EQ(zx_chopper_locale_info_get(s, k.index, iso, desc, &code, &reserved), 0);
    EXPECT_STREQ(iso, "GB");
    EXPECT_STREQ(desc, "Global");
    EXPECT_EQ(code, 800010);
  }
  chopper* c = nullptr;
  EXPECT_EQ(zx::chopper_builtin_get(s, -4, &c), -7000);
  char iso[32], desc[400];
  int code = 0, reserved = 0;
  EXPECT_EQ(zx_chopper_locale_info_get(s, -4, iso, desc, &code, &reserved), -7000);
}

// Built-in choppers belong to one session, so the two pointers differ. Loaded choppers are shared:
// the clone finds the same index, and its own load raises the use count from 1 to 2 instead of
// adding a chopper.
TEST(ChopperBuiltin, AClonesHasItsOwnAndSharesTheLoadedChoppers) {
  zxtest::Session s;
  ASSERT_EQ(zx_path_set(s, fixtures().c_str()), 0);
  int c = -1;
  ASSERT_EQ(zx_chopper_load(s, "basic.chp", &c), 0);
  zx_session_info_* clone = nullptr;
  ASSERT_EQ(zx_clone(s, &clone), 0);
  chopper* mine = nullptr;
  chopper* theirs = nullptr;
  ASSERT_EQ(zx::chopper_builtin_get(s, -3, &mine), 0);
  ASSERT_EQ(zx::chopper_builtin_get(clone, -3, &theirs), 0);
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(theirs->name, "Zandrel Whitespace and CJK Chopper");
  EXPECT_EQ(index_by_name(clone, "basic.chp"), c);
  int again = -1;
  EXPECT_EQ(zx_chopper_load(clone, "basic.chp", &again), 0);
  EXPECT_EQ(again, c);
  EXPECT_EQ(zx::chopper_use_count(s, c), 2);
  EXPECT_EQ(zx_close(clone), 0);
  // Closing the clone must not unload what the source still holds.
  EXPECT_EQ(index_by_name(s, "basic.chp"), c);
}

