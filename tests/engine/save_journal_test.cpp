// Saves of several files as one: committed, rolled back, and cut by the end
// of the saving process at each stage, then finished by the next recovery
// (a locale load does it first).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/store/file.h"
#include "engine/store/save_journal.h"
#include "support/test_support.h"

using zxtest::read_file;
using zxtest::Session;
using zxtest::TempDir;
using zxtest::write_file;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two existing files and one a save makes.
struct ThreeFiles {
  TempDir dir;
  Session s;
  std::vector<std::string> targets{dir.file("a.loc.zem"), dir.file("b.loc.zem"), dir.file("c.loc.zem")};
  ThreeFiles() {
    write_file(targets[0], "old a");
    write_file(targets[1], "old b");
  }
  void write_new() {
    for (const std::string& t : targets) EXPECT_EQ(zx::file_write_all(s, t.c_str(), "new", 3), 0);
  }
  bool old_set() const {
    return read_file(targets[0]) == "old a" && read_file(targets[1]) == "old b" && !fs::exists(targets[2]);
  }
  bool new_set() const {
    for (const std::string& t : targets)
      if (read_file(t) != "new") return false;
    return true;
  }
  std::vector<std::string> files() const { return entries(dir.path()); }
};

const std::vector<std::string> OLD_FILES = {"a.loc.zem", "b.loc.zem"};
const std::vector<std::string> NEW_FILES = {"a.loc.zem", "b.loc.zem", "c.loc.zem"};

TEST(SaveJournal, CommitKeepsTheNewSetAndRollbackTheOldAndNeitherLeavesAFile) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    ThreeFiles f;
    zx::save_journal j;
    ASSERT_EQ(j.begin(f.s, f.targets), 0);
    f.write_new();
    EXPECT_EQ(commit ? j.commit() : j.rollback(), 0);
    EXPECT_TRUE(commit ? f.new_set() : f.old_set());
    EXPECT_EQ(f.files(), commit ? NEW_FILES : OLD_FILES);
  }
  // A journal dropped while open puts the old set back.
  ThreeFiles f;
  {
    zx::save_journal j;
    ASSERT_EQ(j.begin(f.s, f.targets), 0);
    f.write_new();
  }
  EXPECT_TRUE(f.old_set());
  EXPECT_EQ(f.files(), OLD_FILES);
}

// The saving process ends (as if killed) after some of its steps; the next
// recovery leaves the old set or the new one, and nothing else.
TEST(SaveJournal, ASaveWhoseProcessEndedIsFinishedByTheNextRecovery) {
  enum Stage { BEGUN, ONE_WRITTEN, ALL_WRITTEN, COMMITTED };
  const struct {
    Stage stage;
    bool newSet;
  } cases[] = {{BEGUN, false}, {ONE_WRITTEN, false}, {ALL_WRITTEN, false}, {COMMITTED, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    ThreeFiles f;
    const pid_t child = fork();
    if (child == 0) {
      auto* j = new zx::save_journal();  // never ended: the process goes first
      if (j->begin(f.s, f.targets) != 0) _exit(1);
      if (c.stage >= ONE_WRITTEN) zx::file_write_all(f.s, f.targets[0].c_str(), "new", 3);
      if (c.stage >= ALL_WRITTEN) f.write_new();
      if (c.stage == COMMITTED && j->commit() != 0) _exit(2);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    if (c.stage != COMMITTED) {
      EXPECT_GT(f.files().size(), 3u);
    }
    EXPECT_EQ(zx::save_journal_recover(f.s, f.dir.path()), 0);
    EXPECT_TRUE(c.newSet ? f.new_set() : f.old_set());
    EXPECT_EQ(f.files(), c.newSet ? NEW_FILES : OLD_FILES);
  }
}

TEST(SaveJournal, ASaveUnderWayIsLeftAloneByRecovery) {
  ThreeFiles f;
  zx::save_journal j;
  ASSERT_EQ(j.begin(f.s, f.targets), 0);
  f.write_new();
  // Another session (as another process would) sees the journal held.
  Session other;
  EXPECT_EQ(zx::save_journal_recover(other, f.dir.path()), 0);
  EXPECT_TRUE(f.new_set());
  EXPECT_EQ(j.commit(), 0);
  EXPECT_EQ(f.files(), NEW_FILES);
}

// The engine's locale load finishes an interrupted save before reading.
TEST(SaveJournal, ALocaleLoadRollsBackAnInterruptedSave) {
  TempDir dir;
  fs::create_directories(dir.file("locale"));
  const std::string file = dir.file("locale/enusa.loc.zem");
  write_file(file, "not a locale file");
  const pid_t child = fork();
  if (child == 0) {
    Session s;
    auto* j = new zx::save_journal();
    if (j->begin(s, {file}) != 0) _exit(1);
    zx::file_write_all(s, file.c_str(), "cut", 3);
    _exit(0);
  }
  waitpid(child, nullptr, 0);
  ASSERT_EQ(read_file(file), "cut");
  Session s;
  ASSERT_EQ(zx_zem_path_set(s, dir.path().c_str()), 0);
  int code = -1;
  ASSERT_EQ(zx_locale_code_get_by_iso_name(s, "ENUSA", &code), 0);
  zx_zem_locale_load(s, code, ZX_LOAD_ALL);  // the file itself is no locale
  EXPECT_EQ(read_file(file), "not a locale file");
  EXPECT_EQ(entries(dir.file("locale")), std::vector<std::string>{"enusa.loc.zem"});
}

// A file reached through a symbolic link: the write and the kept copy go to
// the file the link leads to, and the link stays; a link that leads nowhere
// is refused with a text naming it.
TEST(SaveJournal, ALinkedFileIsWrittenThroughAndPutBackThrough) {
  TempDir dir;
  Session s;
  fs::create_directories(dir.file("real"));
  const std::string real = dir.file("real/en.loc.zem"), linked = dir.file("en.loc.zem");
  write_file(real, "old");
  fs::create_symlink(real, linked);
  for (bool commit : {false, true}) {
    zx::save_journal j;
    ASSERT_EQ(j.begin(s, {linked}), 0);
    ASSERT_EQ(zx::file_write_all(s, linked.c_str(), "new", 3), 0);
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(read_file(real), "new");
    EXPECT_EQ(commit ? j.commit() : j.rollback(), 0);
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(read_file(real), commit ? "new" : "old");
    EXPECT_EQ(entries(dir.file("real")), std::vector<std::string>{"en.loc.zem"});
  }
  const std::string dangling = dir.file("gone.loc.zem");
  fs::create_symlink(dir.file("real/none"), dangling);
  EXPECT_EQ(zx::file_write_all(s, dangling.c_str(), "x", 1), -6003);
  EXPECT_NE(s.last_error_text().find(dangling), std::string::npos) << s.last_error_text();
  EXPECT_NE(s.last_error_text().find("symbolic link"), std::string::npos) << s.last_error_text();
  zx::save_journal j;
  EXPECT_EQ(j.begin(s, {dangling}), -6003);
  EXPECT_FALSE(fs::exists(dir.file("real/none")));
}

}  // namespace
