// Saves of several files as one: committed, rolled back, and cut by the end
// of the saving process at each stage, then finished by the next recovery
// (a locale load does it first); the targets a save takes; journals planted
// in a knowledge base, which recovery refuses without touching a file; a
// load beside a save under way in another process; and what a reader gets
// from a locale folder in each state, users who may only read it included.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/store/file.h"
#include "engine/store/save_journal.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"

using zxtest::read_file;
using zxtest::Session;
using zxtest::TempDir;
using zxtest::write_file;

namespace {

namespace fs = std::filesystem;

// A folder's lock file stays once a save or a recovery made it.
constexpr const char* LOCK_FILE = ".folder.lock";

// The names in a folder but its lock file.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != LOCK_FILE) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The id of a process that has ended.
long dead_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

int code_of(zx_session_info_* s, const char* iso) {
  int code = -1;
  EXPECT_EQ(zx_locale_code_get_by_iso_name(s, iso, &code), 0);
  return code;
}

// A save of targets whose process ended after write, before its end: the
// exit status of that process.
int save_cut_in_child(zx_session_info_* s, const std::vector<std::string>& targets,
                      const std::function<void()>& write) {
  const pid_t child = fork();
  if (child == 0) {
    auto* j = new zx::save_journal();  // never ended: the process goes first
    if (j->begin(s, targets) != 0) _exit(1);
    write();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Two existing files and one a save makes, over two folders of the search
// path: the journal in "one" names "../two/c.loc.zem".
struct ThreeFiles {
  TempDir dir;
  Session s;
  std::string one = dir.file("one"), two = dir.file("two");
  std::vector<std::string> targets{one + "/a.loc.zem", one + "/b.loc.zem", two + "/c.loc.zem"};
  ThreeFiles() {
    fs::create_directories(one);
    fs::create_directories(two);
    EXPECT_EQ(zx_path_set(s, (one + ";" + two).c_str()), 0);
    write_file(targets[0], "old a");
    write_file(targets[1], "old b");
  }
  void write_new() {
    for (const std::string& t : targets) EXPECT_EQ(zx::file_write_all(s, t.c_str(), "new", 3), 0);
  }
  // A save whose process ended after writing every file, before its end.
  int save_cut_in_child() {
    return ::save_cut_in_child(s, targets, [this] { write_new(); });
  }
  bool old_set() const {
    return read_file(targets[0]) == "old a" && read_file(targets[1]) == "old b" && !fs::exists(targets[2]) &&
           files() == OLD_FILES;
  }
  bool new_set() const {
    for (const std::string& t : targets)
      if (read_file(t) != "new") return false;
    return files() == NEW_FILES;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> all = entries(one);
    for (const std::string& n : entries(two)) all.push_back("two/" + n);
    return all;
  }
  static const std::vector<std::string> OLD_FILES, NEW_FILES;
};
const std::vector<std::string> ThreeFiles::OLD_FILES = {"a.loc.zem", "b.loc.zem"};
const std::vector<std::string> ThreeFiles::NEW_FILES = {"a.loc.zem", "b.loc.zem", "two/c.loc.zem"};

TEST(SaveJournal, CommitKeepsTheNewSetAndRollbackTheOldAndNeitherLeavesAFile) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    ThreeFiles f;
    zx::save_journal j;
    ASSERT_EQ(j.begin(f.s, f.targets), 0);
    f.write_new();
    EXPECT_EQ(commit ? j.commit() : j.rollback(), 0);
    EXPECT_TRUE(commit ? f.new_set() : f.old_set());
  }
  // A journal dropped while open puts the old set back.
  ThreeFiles f;
  {
    zx::save_journal j;
    ASSERT_EQ(j.begin(f.s, f.targets), 0);
    f.write_new();
  }
  EXPECT_TRUE(f.old_set());
}

// The saving process ends (as if killed) after some of its steps; the next
// recovery leaves the old set or the new one, and nothing else.  The save
// names its files relative to the current folder, and the recovery runs
// from another one with the folders named another way.
TEST(SaveJournal, ASaveWhoseProcessEndedIsFinishedByTheNextRecoveryFromAnyFolder) {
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
      if (chdir(f.dir.path().c_str()) != 0) _exit(3);
      Session s;
      if (zx_path_set(s, "one;./two") < 0) _exit(4);
      const std::vector<std::string> relative = {"one/a.loc.zem", "one/b.loc.zem", "two/c.loc.zem"};
      auto* j = new zx::save_journal();  // never ended: the process goes first
      if (j->begin(s, relative) != 0) _exit(1);
      if (c.stage >= ONE_WRITTEN) zx::file_write_all(s, relative[0].c_str(), "new", 3);
      if (c.stage >= ALL_WRITTEN)
        for (const std::string& t : relative) zx::file_write_all(s, t.c_str(), "new", 3);
      if (c.stage == COMMITTED && j->commit() != 0) _exit(2);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    if (c.stage != COMMITTED) {
      // Paths relative to the journal's folder.
      const std::string journal = read_file(f.one + "/.save-journal.log");
      EXPECT_EQ(journal.substr(0, journal.find('\t')), "save journal 3\na.loc.zem") << journal;
      EXPECT_NE(journal.find("\n../two/c.loc.zem\t-\t-\n"), std::string::npos) << journal;
    }
    Session other;
    ASSERT_EQ(zx_path_set(other, (f.dir.path() + "/two/../one;" + f.two).c_str()), 0);
    EXPECT_EQ(zx::save_journal_recover_path(other), 0) << other.last_error_text();
    EXPECT_TRUE(c.newSet ? f.new_set() : f.old_set()) << ::testing::PrintToString(f.files());
  }
}

// The engine's locale load finishes an interrupted save before reading.
TEST(SaveJournal, ALocaleLoadRollsBackAnInterruptedSave) {
  TempDir dir;
  fs::create_directories(dir.file("locale"));
  const std::string file = dir.file("locale/enusa.loc.zem");
  write_file(file, "not a locale file");
  const pid_t child = fork();
  if (child == 0) {
    Session s(dir.path().c_str());
    auto* j = new zx::save_journal();
    if (j->begin(s, {file}) != 0) _exit(1);
    zx::file_write_all(s, file.c_str(), "cut", 3);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(read_file(file), "cut");
  Session s;
  ASSERT_EQ(zx_zem_path_set(s, dir.path().c_str()), 0);
  zx_zem_locale_load(s, code_of(s, "ENUSA"), ZX_LOAD_ALL);  // the file itself is no locale
  EXPECT_EQ(read_file(file), "not a locale file");
  EXPECT_EQ(entries(dir.file("locale")), std::vector<std::string>{"enusa.loc.zem"});
}

// A locale file that is a symbolic link into another folder of the search
// path is written through, and its journal and kept copy lie there; a link
// leading out of those folders, or nowhere, is refused with a text naming it.
TEST(SaveJournal, ALinkedFileIsWrittenThroughWithinTheSearchPathAndRefusedOutOfIt) {
  TempDir dir;
  Session s;
  fs::create_directories(dir.file("locale"));
  fs::create_directories(dir.file("shared"));
  fs::create_directories(dir.file("outside"));
  ASSERT_EQ(zx_path_set(s, (dir.file("locale") + ";" + dir.file("shared")).c_str()), 0);
  const std::string real = dir.file("shared/en.loc.zem"), linked = dir.file("locale/en.loc.zem");
  write_file(real, "old");
  fs::create_symlink(real, linked);
  for (bool commit : {false, true}) {
    zx::save_journal j;
    ASSERT_EQ(j.begin(s, {linked}), 0);
    EXPECT_TRUE(fs::exists(dir.file("shared/.save-journal.log")));
    ASSERT_EQ(zx::file_write_all(s, linked.c_str(), "new", 3), 0);
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(read_file(real), "new");
    EXPECT_EQ(commit ? j.commit() : j.rollback(), 0);
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(read_file(real), commit ? "new" : "old");
    EXPECT_EQ(entries(dir.file("shared")), std::vector<std::string>{"en.loc.zem"});
  }
  const std::string out = dir.file("outside/fr.loc.zem"), leads_out = dir.file("locale/fr.loc.zem");
  write_file(out, "outside");
  fs::create_symlink(out, leads_out);
  const std::string dangling = dir.file("locale/gone.loc.zem");
  fs::create_symlink(dir.file("shared/none"), dangling);
  const struct {
    std::string target;
    int status;
    const char* text;
  } refused[] = {{leads_out, -1, "leads out of the folders of the search path"},
                 {dangling, -6003, "symbolic link that leads to no file"}};
  for (const auto& r : refused) {
    zx::save_journal j;
    EXPECT_EQ(j.begin(s, {dir.file("locale/en.loc.zem"), r.target}), r.status);
    EXPECT_NE(s.last_error_text().find(r.target), std::string::npos) << s.last_error_text();
    EXPECT_NE(s.last_error_text().find(r.text), std::string::npos) << s.last_error_text();
  }
  EXPECT_EQ(read_file(out), "outside");
  EXPECT_EQ(entries(dir.file("outside")), std::vector<std::string>{"fr.loc.zem"});
  EXPECT_EQ(entries(dir.file("shared")), std::vector<std::string>{"en.loc.zem"});
  EXPECT_FALSE(fs::exists(dir.file("shared/none")));
}

// What a save may name: a locale file in a folder of the search path, by a
// path; anything else is refused before a file is touched (-1, naming it).
TEST(SaveJournal, BeginRefusesATargetThatIsNoLocaleFileInTheSearchPath) {
  TempDir dir;
  Session s;
  fs::create_directories(dir.file("locale/sub.loc.zem"));
  fs::create_directories(dir.file("elsewhere"));
  write_file(dir.file("locale/notes.txt"), "notes");
  ASSERT_EQ(zx_path_set(s, dir.file("locale").c_str()), 0);
  const struct {
    std::string target;
    const char* text;
  } rows[] = {
      {"en.loc.zem", "bare name"},
      {"elsewhere/en.loc.zem", "no folder of the search path"},  // relative to the current folder
      {dir.file("elsewhere/en.loc.zem"), "no folder of the search path"},
      {dir.file("locale/sub.loc.zem"), "is a folder"},
      {dir.file("locale/") + std::string(20000, 'x') + ".loc.zem", "too long"},
      {dir.file("locale/a\tb.loc.zem"), "no locale file"},
      {dir.file("locale/notes.txt"), "no locale file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target.substr(0, 80));
    const std::string first = dir.file("locale/en.loc.zem");
    const char* targets[] = {first.c_str(), row.target.c_str()};
    zx_save_journal* j = reinterpret_cast<zx_save_journal*>(1);
    EXPECT_EQ(zx_save_journal_begin(s, targets, 2, &j), -1);
    EXPECT_EQ(j, nullptr);
    EXPECT_NE(s.last_error_text().find(row.text), std::string::npos) << s.last_error_text();
    EXPECT_NE(s.last_error_text().find(row.target.substr(0, 60)), std::string::npos) << s.last_error_text();
    EXPECT_EQ(entries(dir.file("locale")), (std::vector<std::string>{"notes.txt", "sub.loc.zem"}));
  }
}

// One file named several ways (twice, through "." and through a link) is
// one entry of the journal.
TEST(SaveJournal, BeginNamesEachFileOnceHoweverItIsNamed) {
  TempDir dir;
  Session s;
  fs::create_directories(dir.file("locale"));
  ASSERT_EQ(zx_path_set(s, dir.file("locale").c_str()), 0);
  write_file(dir.file("locale/en.loc.zem"), "en");
  fs::create_symlink(dir.file("locale/en.loc.zem"), dir.file("locale/alias.loc.zem"));
  std::vector<std::string> targets(1000, dir.file("locale/en.loc.zem"));
  targets.push_back(dir.file("locale/./en.loc.zem"));
  targets.push_back(dir.file("locale/alias.loc.zem"));
  targets.push_back(dir.file("locale/fr.loc.zem"));
  zx::save_journal j;
  ASSERT_EQ(j.begin(s, targets), 0);
  const std::string journal = read_file(dir.file("locale/.save-journal.log"));
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 4) << journal;
  EXPECT_EQ(journal.rfind("\nfr.loc.zem\t-\t-\nend\n"), journal.size() - 20) << journal;
  EXPECT_EQ(j.rollback(), 0);
  EXPECT_EQ(read_file(dir.file("locale/en.loc.zem")), "en");
}

// A knowledge base is data users hand each other: a journal planted in one
// (or an engine journal edited after a crash) must not make a load delete,
// replace or move any file.  Each is refused (-6003, naming it), left where
// it is, and every load along the path is refused until it is dealt with.
struct Planted {
  TempDir dir;
  Session s;
  const long dead = dead_pid();
  std::string kb = dir.file("kb"), out = dir.file("outside");
  Planted() {
    for (const char* f : {"kb/locale", "kb/vocab", "extra", "outside"}) fs::create_directories(dir.file(f));
    write_file(kb + "/locale/en.loc.zem", "en");
    write_file(out + "/victim.loc.zem", "victim");
    write_file(out + "/" + kept("victim", 1), "kept bytes");
    write_file(out + "/.victim.loc.zem." + std::to_string(dead) + ".7.tmp", "a temporary file");
    write_file(out + "/journal.txt", "save journal 2\n" + out + "/victim.loc.zem\t-\nend\n");
    fs::create_symlink(out, kb + "/locale/lnk");
    EXPECT_EQ(zx_path_set(s, (kb + "/locale;" + kb + "/vocab;" + dir.file("extra")).c_str()), 0);
  }
  std::string kept(const std::string& locale, int n) const {
    return "." + locale + ".loc.zem." + std::to_string(dead) + "." + std::to_string(n) + ".kept";
  }
  // Every entry under the folder: its kind, and its bytes or where it leads.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (e.path().filename() == LOCK_FILE) continue;
      const std::string name = e.path().string().substr(dir.path().size());
      if (e.is_symlink())
        all[name] = "link " + fs::read_symlink(e.path()).string();
      else if (e.is_regular_file())
        all[name] = "file " + read_file(e.path().string());
      else
        all[name] = "folder";
    }
    return all;
  }
};

TEST(SaveJournal, APlantedOrDamagedJournalIsRefusedAndKeptAndNothingIsTouched) {
  const struct Row {
    const char* what;
    const char* folder;  // under the fixture
    const char* name;
    std::function<std::string(const Planted&)> content;  // empty: the setup makes it
    std::function<void(const Planted&)> setup;
  } rows[] = {
      {"an absolute path", "kb/locale", ".save-journal.log",
       [](const Planted& p) { return "save journal 2\n" + p.out + "/victim.loc.zem\t-\nend\n"; }, nullptr},
      {"a path up and out", "kb/locale", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\n../../outside/victim.loc.zem\t-\nend\n"); }, nullptr},
      {"a path through a link inside", "kb/locale", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\nlnk/victim.loc.zem\t-\nend\n"); }, nullptr},
      {"an outside file renamed over another", "kb/locale", ".save-journal.log",
       [](const Planted& p) {
         return "save journal 2\n../../outside/victim.loc.zem\t../../outside/" + p.kept("victim", 1) + "\nend\n";
       },
       nullptr},
      {"an outside file moved in", "kb/locale", ".save-journal.log",
       [](const Planted& p) { return "save journal 2\nen.loc.zem\tlnk/" + p.kept("victim", 1) + "\nend\n"; },
       nullptr},
      {"a target that is a link out", "kb/locale", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\nfr.loc.zem\t-\nend\n"); },
       [](const Planted& p) { fs::create_symlink(p.out + "/victim.loc.zem", p.kb + "/locale/fr.loc.zem"); }},
      {"a kept copy that is a link out", "kb/locale", ".save-journal.log",
       [](const Planted& p) { return "save journal 2\nen.loc.zem\t" + p.kept("en", 3) + "\nend\n"; },
       [](const Planted& p) { fs::create_symlink(p.out + "/victim.loc.zem", p.kb + "/locale/" + p.kept("en", 3)); }},
      {"a kept copy under another name", "kb/locale", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\nen.loc.zem\tfr.loc.zem\nend\n"); },
       [](const Planted& p) { write_file(p.kb + "/locale/fr.loc.zem", "fr"); }},
      {"a completed save's kept copy outside", "kb/locale", ".save-journal.done",
       [](const Planted& p) { return "save journal 2\nen.loc.zem\t../../outside/" + p.kept("victim", 1) + "\nend\n"; },
       nullptr},
      {"a file that is no locale file", "kb/locale", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\nnotes.txt\t-\nend\n"); },
       [](const Planted& p) { write_file(p.kb + "/locale/notes.txt", "notes"); }},
      {"another library folder", "kb/vocab", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\n../../outside/victim.loc.zem\t-\nend\n"); }, nullptr},
      {"a folder given to zx_path_set", "extra", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\n../outside/victim.loc.zem\t-\nend\n"); }, nullptr},
      {"an earlier form under another name", "kb/locale", ".save-journal.99999.1.log",
       [](const Planted& p) { return "save journal 1\n" + p.out + "/victim.loc.zem\t-\nend\n"; }, nullptr},
      {"a journal that is a link out", "kb/locale", ".save-journal.log", nullptr,
       [](const Planted& p) { fs::create_symlink(p.out + "/journal.txt", p.kb + "/locale/.save-journal.log"); }},
      {"CR LF line ends", "kb/locale", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\r\nen.loc.zem\t-\r\nend\r\n"); }, nullptr},
      {"no end line", "kb/locale", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\nen.loc.zem\t-\n"); }, nullptr},
      {"a file named twice", "kb/locale", ".save-journal.log",
       [](const Planted&) { return std::string("save journal 2\nen.loc.zem\t-\n../locale/en.loc.zem\t-\nend\n"); },
       nullptr},
      {"an oversized journal", "kb/locale", ".save-journal.log", nullptr,
       [](const Planted& p) {
         const std::string path = p.kb + "/locale/.save-journal.log";
         write_file(path, "save journal 2\nen.loc.zem\t-\n");
         fs::resize_file(path, zx::JOURNAL_MAX + 1);  // sparse
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Planted p;
    const std::string journal = p.dir.file(row.folder) + "/" + row.name;
    if (row.content) write_file(journal, row.content(p));
    if (row.setup) row.setup(p);
    const auto before = p.snapshot();
    EXPECT_EQ(zx_save_journal_recover(p.s), -6003);
    EXPECT_NE(p.s.last_error_text().find("'" + journal + "'"), std::string::npos) << p.s.last_error_text();
    // Every load refuses, a reload too.
    for (int load = 0; load < 2; ++load) {
      EXPECT_EQ(zx_zem_locale_load(p.s, code_of(p.s, "EN"), ZX_LOAD_ALL), -6003);
      EXPECT_NE(p.s.last_error_text().find(journal), std::string::npos) << p.s.last_error_text();
    }
    EXPECT_EQ(p.snapshot(), before);
  }
}

// An engine journal whose line ends were changed by a copy is kept and
// reported, and finished once it is whole again.
TEST(SaveJournal, ADamagedJournalIsKeptAndReportedUntilItIsWholeAgain) {
  ThreeFiles f;
  ASSERT_EQ(f.save_cut_in_child(), 0);
  const std::string journal = f.one + "/.save-journal.log", whole = read_file(journal);
  std::string crlf;
  for (char c : whole) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write_file(journal, crlf);
  const std::vector<std::string> cut = f.files();
  EXPECT_EQ(zx_zem_locale_load(f.s, code_of(f.s, "EN"), ZX_LOAD_ALL), -6003);
  EXPECT_NE(f.s.last_error_text().find("CR LF"), std::string::npos) << f.s.last_error_text();
  EXPECT_EQ(f.files(), cut);
  EXPECT_EQ(read_file(f.targets[0]), "new");
  write_file(journal, whole);
  EXPECT_NE(zx_zem_locale_load(f.s, code_of(f.s, "EN"), ZX_LOAD_ALL), -6003);
  EXPECT_TRUE(f.old_set());
}

// A kept copy that the commit cannot remove stays named by the completed
// journal, and the next recovery removes both; a kept copy of an ended
// process that no journal names, and that holds what its file holds, goes
// too, unless its save holds its lock (a save of another process-id
// namespace, whose id may be free here).
TEST(SaveJournal, AKeptCopyACommitCouldNotRemoveGoesWithTheNextRecovery) {
  ThreeFiles f;
  zx::save_journal j;
  ASSERT_EQ(j.begin(f.s, f.targets), 0);
  f.write_new();
  zx::io_fault_arm(1);  // the first kept copy's removal
  EXPECT_EQ(j.commit(), 0);
  zx::io_fault_disarm();
  EXPECT_TRUE(fs::exists(f.one + "/.save-journal.done"));
  EXPECT_EQ(f.files().size(), 5u);
  const std::string stray = f.two + "/.c.loc.zem." + std::to_string(dead_pid()) + ".4.kept";
  write_file(stray, "new");
  const int saver = open(stray.c_str(), O_RDONLY);
  ASSERT_EQ(flock(saver, LOCK_EX), 0);
  EXPECT_EQ(zx::save_journal_recover_path(f.s), 0) << f.s.last_error_text();
  EXPECT_TRUE(fs::exists(stray));
  close(saver);
  EXPECT_EQ(zx::save_journal_recover_path(f.s), 0) << f.s.last_error_text();
  EXPECT_TRUE(f.new_set()) << ::testing::PrintToString(f.files());
}

// A target whose bytes cannot be kept (a link refused, say) fails the
// begin with a text naming that target, read before the entries go.
TEST(SaveJournal, AKeepThatFailsNamesItsFileAndLeavesNothing) {
  ThreeFiles f;
  zx::save_journal j;
  zx::io_fault_arm(2);  // the second target's kept copy
  EXPECT_EQ(j.begin(f.s, f.targets), -6003);
  zx::io_fault_disarm();
  EXPECT_NE(f.s.last_error_text().find(fs::canonical(f.targets[1]).string()), std::string::npos)
      << f.s.last_error_text();
  EXPECT_FALSE(j.open());
  EXPECT_TRUE(f.old_set()) << ::testing::PrintToString(f.files());
}

// A save cut after its first file, then its files restored by hand before
// the next recovery: that puts back only what is still as the save wrote
// it, keeps what was changed since (a warning names each), and leaves no
// journal or kept copy.  Each restore is as long as what the save wrote:
// only the bytes tell them apart.  Recovery is run on its own, or by a
// locale load, whose error list keeps the warning and whose status says
// that something is to be looked at.
TEST(SaveJournal, RecoveryPutsBackOnlyWhatTheSaveWroteAndKeepsWhatWasRestoredByHand) {
  enum Restore { NOTHING, IN_PLACE, RENAMED_INTO_PLACE };
  for (bool by_load : {false, true})
  for (Restore restore : {NOTHING, IN_PLACE, RENAMED_INTO_PLACE}) {
    SCOPED_TRACE(restore);
    SCOPED_TRACE(by_load ? "by a load" : "by zx_save_journal_recover");
    ThreeFiles f;
    ASSERT_EQ(save_cut_in_child(f.s, f.targets,
                                [&f] { EXPECT_EQ(zx::file_write_all(f.s, f.targets[0].c_str(), "new", 3), 0); }),
              0);
    ASSERT_EQ(read_file(f.targets[0]), "new");
    std::vector<std::string> restored;
    for (const std::string& t : f.targets) {
      restored.push_back("r-" + t.substr(t.size() - 9, 1));
      if (restore == IN_PLACE) write_file(t, restored.back());  // a cp over the file: the same inode
      if (restore == RENAMED_INTO_PLACE) {
        write_file(t + ".copy", restored.back());
        fs::rename(t + ".copy", t);
      }
    }
    std::string warned;
    if (by_load) {
      // EN and its parent in a third folder of the path: a load that succeeds.
      const std::string locales = f.dir.file("locales");
      for (const char* iso : {"l1", "en"})
        zxtest::encipher_fixture(f.s, std::string(TARVEX_TEST_KB) + "/locale/" + iso + ".loc.xml",
                                 locales + "/" + iso + ".loc");
      ASSERT_EQ(zx_path_set(f.s, (f.one + ";" + f.two + ";" + locales).c_str()), 0);
      zx_errors_clear(f.s);
      EXPECT_EQ(zx_zem_locale_load(f.s, code_of(f.s, "EN"), ZX_LOAD_ALL), restore == NOTHING ? 0 : ZX_W_LOCALE_LOAD)
          << f.s.last_error_text();
    } else {
      EXPECT_EQ(zx_save_journal_recover(f.s), restore == NOTHING ? 0 : zx::W_KEPT_AS_CHANGED)
          << f.s.last_error_text();
    }
    for (const auto& [code, text] : zxtest::listed_errors(f.s))
      if (code == zx::W_KEPT_AS_CHANGED) warned = text;
    if (restore == NOTHING) {
      EXPECT_TRUE(f.old_set()) << ::testing::PrintToString(f.files());
      EXPECT_EQ(warned, "");
      continue;
    }
    EXPECT_EQ(f.files(), ThreeFiles::NEW_FILES);
    for (size_t i = 0; i < f.targets.size(); ++i) EXPECT_EQ(read_file(f.targets[i]), restored[i]);
    for (const char* name : {"one/a.loc.zem", "one/b.loc.zem", "two/c.loc.zem"})
      EXPECT_NE(warned.find(name), std::string::npos) << warned;
  }
}

// What one locale load or save gives: its status and the last error's text.
struct Loaded {
  int status = 0;
  std::string text;
};

// What body, run in a child process, gives for each of its steps.
std::vector<Loaded> reported_by_child(const std::function<void(std::vector<Loaded>&)>& body) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    std::vector<Loaded> steps;
    body(steps);
    std::string report;
    for (const Loaded& step : steps) report += std::to_string(step.status) + "\t" + step.text + "\n";
    if (write(out[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(2);
    _exit(0);
  }
  close(out[1]);
  const std::string report = zxtest::read_to_end(out[0]);
  waitpid(child, nullptr, 0);
  std::vector<Loaded> steps;
  for (size_t at = 0; at < report.size();) {
    const size_t tab = report.find('\t', at), end = report.find('\n', at);
    if (tab == std::string::npos || end == std::string::npos) break;
    steps.push_back({std::stoi(report.substr(at, tab - at)), report.substr(tab + 1, end - tab - 1)});
    at = end + 1;
  }
  return steps;
}

// A session looks through its folders once (a dead writer's temporary file
// planted later stays), and again when a load finds a journal or the path
// is set again.
TEST(SaveJournal, RecoveryRunsOncePerSessionAndPathAndWhenAJournalAppears) {
  ThreeFiles f;
  const std::string temp = f.one + "/.a.loc.zem." + std::to_string(dead_pid()) + ".1.tmp";
  const int en = code_of(f.s, "EN");
  write_file(temp, "cut");
  zx_zem_locale_load(f.s, en, ZX_LOAD_ALL);
  EXPECT_FALSE(fs::exists(temp));
  write_file(temp, "cut");
  zx_zem_locale_load(f.s, en, ZX_LOAD_ALL);
  EXPECT_TRUE(fs::exists(temp));

  ASSERT_EQ(f.save_cut_in_child(), 0);
  EXPECT_NE(zx_zem_locale_load(f.s, en, ZX_LOAD_ALL), -6003);
  EXPECT_FALSE(fs::exists(f.targets[2]));
  EXPECT_EQ(read_file(f.targets[0]), "old a");

  write_file(temp, "cut");
  ASSERT_EQ(zx_path_set(f.s, (f.one + ";" + f.two).c_str()), 0);
  zx_zem_locale_load(f.s, en, ZX_LOAD_ALL);
  EXPECT_FALSE(fs::exists(temp));
}

// A load waits for a save under way in another process; when the wait runs
// out, its status and text name the folder and the save's journal, whichever
// of the load's folders it found held first (the journal lies beside the
// save's first target, in either).
TEST(SaveJournal, ALoadWaitsForASaveUnderWayAndGivesUpNamingIt) {
  for (bool journal_in_two : {false, true}) {
    SCOPED_TRACE(journal_in_two);
    ThreeFiles f;
    std::vector<std::string> targets = f.targets;
    if (journal_in_two) std::reverse(targets.begin(), targets.end());
    const std::string journal = (journal_in_two ? f.two : f.one) + "/.save-journal.log";
    int go[2], ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      zx::save_journal j;
      char byte = j.begin(f.s, targets) == 0 ? 1 : 0;
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
      f.write_new();
      _exit(j.commit() == 0 ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    Session reader;
    ASSERT_EQ(zx_path_set(reader, (f.one + ";" + f.two).c_str()), 0);
    zx::save_journal_wait_set(100);
    EXPECT_EQ(zx_zem_locale_load(reader, code_of(reader, "EN"), ZX_LOAD_ALL), ZX_E_FILE_LOCKED);
    EXPECT_NE(reader.last_error_text().find("'" + journal + "'"), std::string::npos) << reader.last_error_text();
    zx::save_journal_wait_set(10000);
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    EXPECT_NE(zx_zem_locale_load(reader, code_of(reader, "EN"), ZX_LOAD_ALL), ZX_E_FILE_LOCKED);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(f.new_set());
    for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
  }
}

// A save waiting for a load to end holds the folder's gate: a load that
// comes meanwhile waits behind the save instead of keeping it out.
TEST(SaveJournal, ALoadThatComesWhileASaveWaitsForLoadsWaitsBehindIt) {
  ThreeFiles f;
  {
    zx::save_journal first;  // makes the folders' lock files
    ASSERT_EQ(first.begin(f.s, f.targets), 0);
    ASSERT_EQ(first.rollback(), 0);
  }
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t loader = fork();
  if (loader == 0) {  // a long load: the folders held shared
    zx::folder_locks held;
    char byte = held.open({f.one, f.two}) == 0 && held.lock(f.s, false) == 0 ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  const pid_t saver = fork();
  if (saver == 0) {
    zx::save_journal j;
    if (j.begin(f.s, f.targets) != 0) _exit(1);
    f.write_new();
    _exit(j.commit() == 0 ? 0 : 1);
  }
  // Loads get through until the save holds its gate, then wait behind it.
  Session reader;
  ASSERT_EQ(zx_path_set(reader, (f.one + ";" + f.two).c_str()), 0);
  zx::save_journal_wait_set(20);
  bool behind = false;
  for (int tries = 0; tries < 500 && !behind; ++tries)
    behind = zx_zem_locale_load(reader, code_of(reader, "EN"), ZX_LOAD_ALL) == ZX_E_FILE_LOCKED &&
             reader.last_error_text().find("held by a save waiting there") != std::string::npos;
  zx::save_journal_wait_set(10000);
  EXPECT_TRUE(behind) << reader.last_error_text();
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  int status = -1;
  waitpid(loader, &status, 0);
  EXPECT_EQ(status, 0);
  waitpid(saver, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(f.new_set()) << ::testing::PrintToString(f.files());
  for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
}

// A knowledge base whose locale folder holds ENUSA (with EN and L1) and AF
// (with L1), readable by everyone and writable by its owner only, and a
// folder outside it.  A save names ENUSA's and EN's files; AF is named by
// none.
struct LocaleFolder {
  TempDir dir;
  Session s;
  std::string root = dir.file("kb"), locale = root + "/locale", outside = dir.file("outside");
  std::vector<std::string> saved{locale + "/enusa.loc.zem", locale + "/en.loc.zem"};
  pid_t locker = -1;  // a child holding a save or locks
  int go[2] = {-1, -1};
  zx_save_journal* ended = nullptr;  // begun by a session closed before its end
  LocaleFolder() {
    fs::create_directories(outside);
    for (const char* iso : {"l1", "en", "enusa", "af"})
      zxtest::encipher_fixture(s, std::string(TARVEX_TEST_KB) + "/locale/" + iso + ".loc.xml",
                               locale + "/" + iso + ".loc");
    write_file(outside + "/mine", "mine");
    for (const std::string& d : {dir.path(), root, locale}) ::chmod(d.c_str(), 0755);
    EXPECT_EQ(zx_zem_path_set(s, root.c_str()), 0);
  }
  ~LocaleFolder() {
    if (locker > 0) {
      const char byte = 0;
      if (write(go[1], &byte, 1) != 1) kill(locker, SIGKILL);
      waitpid(locker, nullptr, 0);
    }
    for (int fd : go)
      if (fd >= 0) close(fd);
    // Its session's close ended it: freed through any session, a commit
    // refused.
    if (ended) {
      EXPECT_EQ(zx_save_journal_end(s, ended, 1), ZX_E_WRITE);
      EXPECT_NE(s.last_error_text().find("closed"), std::string::npos) << s.last_error_text();
    }
  }
  // The save's files written again as they are, each to a new file.
  void write_saved() {
    for (const std::string& t : saved) {
      const std::string bytes = read_file(t);
      EXPECT_EQ(zx::file_write_all(s, t.c_str(), bytes.data(), bytes.size()), 0);
    }
  }
  int save() {
    zx::save_journal j;
    if (int rc = j.begin(s, saved)) return rc;
    write_saved();
    return j.commit();
  }
  // A save whose process ended after writing its files, before its end.
  void save_cut() { EXPECT_EQ(save_cut_in_child(s, saved, [this] { write_saved(); }), 0); }
  // A session that began a save of three files and wrote the first is
  // closed without ending it: the close puts that file back.  A new session
  // at the closed one's address (as an allocator gives it) then loads the
  // old set, which is on disk with nothing of the save left.  Both live in
  // one room, as zx_init and zx_close would make and free them.
  void closed_mid_save() {
    const std::vector<std::string> three{locale + "/l1.loc.zem", saved[1], saved[0]};
    std::vector<std::string> old;
    for (const std::string& t : three) old.push_back(read_file(t));
    const std::vector<std::string> listed = entries(locale);
    alignas(zx_session_info_) static unsigned char room[sizeof(zx_session_info_)];
    zx_session_info_* saving = new (room) zx_session_info_();
    ASSERT_EQ(zx::session_init(*saving, root.c_str()), 0);
    const char* paths[] = {three[0].c_str(), three[1].c_str(), three[2].c_str()};
    ASSERT_EQ(zx_save_journal_begin(saving, paths, 3, &ended), 0);
    const std::string bytes = old[0] + "+";
    ASSERT_EQ(zx::file_write_all(saving, three[0].c_str(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(zx::session_teardown(saving), ZX_W_SAVE_ROLLED_BACK);
    saving->~zx_session_info_();
    zx_session_info_* next = new (room) zx_session_info_();
    ASSERT_EQ(zx::session_init(*next, root.c_str()), 0);
    EXPECT_GE(zx_zem_locale_load(next, code_of(next, "ENUSA"), ZX_LOAD_ALL), 0);
    EXPECT_EQ(zx::session_teardown(next), 0);
    next->~zx_session_info_();
    for (size_t i = 0; i < three.size(); ++i) EXPECT_EQ(read_file(three[i]), old[i]) << three[i];
    EXPECT_EQ(entries(locale), listed);
  }
  // A session begins a save of three files and writes the first; another
  // session of the process ends its journal, committing or rolling back:
  // refused, naming the save's session, with nothing done.  The saving
  // session writes on and ends the save itself, as asked.
  void ended_elsewhere() {
    const std::vector<std::string> three{locale + "/l1.loc.zem", saved[1], saved[0]};
    std::vector<std::string> old;
    for (const std::string& t : three) old.push_back(read_file(t));
    for (int commit : {0, 1}) {
      SCOPED_TRACE(commit);
      Session other(root.c_str());
      zx_session_info_* saving = nullptr;
      ASSERT_EQ(zx_init(&saving, root.c_str()), 0);
      const char* paths[] = {three[0].c_str(), three[1].c_str(), three[2].c_str()};
      zx_save_journal* j = nullptr;
      ASSERT_EQ(zx_save_journal_begin(saving, paths, 3, &j), 0);
      const auto write = [&](size_t i) {
        const std::string bytes = old[i] + "+";
        EXPECT_EQ(zx::file_write_all(saving, three[i].c_str(), bytes.data(), bytes.size()), 0);
      };
      write(0);
      EXPECT_EQ(zx_save_journal_end(other, j, commit), ZX_E_LOCK_OTHER_SESSION);
      for (const char* text : {"/locale/.save-journal.log' belongs to the save of session", "still open"})
        EXPECT_NE(other.last_error_text().find(text), std::string::npos) << other.last_error_text();
      EXPECT_TRUE(read_file(three[0]) == old[0] + "+");
      EXPECT_TRUE(fs::exists(locale + "/.save-journal.log"));
      write(1);
      write(2);
      EXPECT_EQ(zx_save_journal_end(saving, j, commit), 0);
      for (size_t i = 0; i < three.size(); ++i)
        EXPECT_TRUE(read_file(three[i]) == old[i] + (commit ? "+" : "")) << three[i];
      // Nothing of it left open for the close to roll back.
      EXPECT_EQ(zx_close(saving), 0);
    }
    for (size_t i = 0; i < three.size(); ++i) write_file(three[i], old[i]);
  }
  // A save under way in another process: begun, its files written, and
  // held until the fixture goes.
  void save_held() {
    in_child([this] {
      zx::save_journal* j = new zx::save_journal();  // never ended: the process goes first
      if (j->begin(s, saved) != 0) return false;
      write_saved();
      return true;
    });
  }
  // A user who may only read the folder takes every lock it can there: the
  // folder's own, each file's, and its lock file's (which it cannot open).
  void lock_as_reader(bool exclusive) {
    in_child([this, exclusive] {
      if (setgid(65534) != 0 || setuid(65534) != 0) return false;
      const int mode = exclusive ? LOCK_EX : LOCK_SH;
      const int folder = open(locale.c_str(), O_RDONLY | O_DIRECTORY);
      if (folder < 0 || flock(folder, mode | LOCK_NB) != 0) return false;
      for (const auto& e : fs::directory_iterator(locale)) {
        const int fd = open(e.path().c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) continue;
        flock(fd, mode | LOCK_NB);
        struct flock range = {};
        range.l_type = F_RDLCK;
        fcntl(fd, F_OFD_SETLK, &range);
      }
      return true;
    });
  }
  // Runs setup in a child process that then waits, holding what it took,
  // until the fixture goes.
  void in_child(const std::function<bool()>& setup) {
    ASSERT_EQ(pipe(go), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    locker = fork();
    if (locker == 0) {
      char byte = setup() ? 1 : 0;
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
      _exit(0);
    }
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    close(ready[0]);
    close(ready[1]);
  }
  // Every entry beside the knowledge base: its kind, and its bytes or where
  // it leads.
  std::map<std::string, std::string> around() const {
    std::map<std::string, std::string> all;
    for (auto e = fs::recursive_directory_iterator(dir.path()); e != fs::recursive_directory_iterator(); ++e) {
      if (e->path() == root) {
        e.disable_recursion_pending();
        continue;
      }
      all[e->path().string()] = e->is_symlink() ? "link " + fs::read_symlink(e->path()).string()
                                : e->is_regular_file() ? "file " + read_file(e->path().string())
                                                       : "folder";
    }
    return all;
  }
};

// ENUSA and then AF loaded in a fresh process, as the user "nobody" when
// asked (this process being root).
std::vector<Loaded> load_in_child(const std::string& root, bool as_nobody) {
  return reported_by_child([&](std::vector<Loaded>& out) {
    if (as_nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
    Session s(root.c_str());
    for (const char* iso : {"ENUSA", "AF"}) {
      const int status = zx_zem_locale_load(s, code_of(s, iso), ZX_LOAD_ALL);
      out.push_back({status, status < 0 ? s.last_error_text() : ""});
    }
  });
}

// Each state of a locale folder: what a reader (who may only read it, or
// who may write it) gets for a locale a save names (ENUSA) and one it does
// not (AF), what a save gets meanwhile, and that nothing appears beside the
// knowledge base.  A user who may only read the folder shuts no one out and
// is shut out of nothing but the locales an unfinished save names.
TEST(SaveJournal, WhatAReaderGetsFromALocaleFolderInEachState) {
  constexpr int LOADS = 0, NOT_TRIED = 1;
  const struct Row {
    const char* what;
    std::function<void(LocaleFolder&)> setup;
    bool nobody_reads;    // else a user who may write it
    bool nobody_locks;    // the row needs a user who may only read (root only)
    int enusa;            // LOADS, or the status
    const char* text;     // in ENUSA's refusal
    int save;             // NOT_TRIED, or what a save gets
    const char* save_text;
  } rows[] = {
      {"a crashed save's journal, read as the save found its files", [](LocaleFolder& f) { f.save_cut(); }, true,
       true, LOADS, "", NOT_TRIED, ""},
      {"a save under way in another process", [](LocaleFolder& f) { f.save_held(); }, true, true,
       ZX_E_FILE_LOCKED, "a save under way in another process", NOT_TRIED, ""},
      {"a completed save's journal, its kept copies left",
       [](LocaleFolder& f) {
         zx::save_journal j;
         ASSERT_EQ(j.begin(f.s, f.saved), 0);
         f.write_saved();
         zx::io_fault_arm(1);  // the first kept copy stays
         EXPECT_EQ(j.commit(), 0);
         zx::io_fault_disarm();
         ASSERT_TRUE(fs::exists(f.locale + "/.save-journal.done"));
       },
       true, true, LOADS, "", NOT_TRIED, ""},
      {"the gate a link out of the knowledge base",
       [](LocaleFolder& f) {
         fs::create_symlink(f.outside + "/gate", f.locale + "/.save-journal.wait");
         ASSERT_EQ(f.save(), 0);
         zx::folder_locks load;  // a save waits for it at the gate, and gives up
         ASSERT_EQ(load.open({f.locale}), 0);
         ASSERT_EQ(load.lock(f.s, false), 0);
         EXPECT_EQ(f.save(), ZX_E_FILE_LOCKED);
       },
       false, false, LOADS, "", NOT_TRIED, ""},
      {"the lock file a link out of the knowledge base, which a save replaces",
       [](LocaleFolder& f) { fs::create_symlink(f.outside + "/lock", f.locale + "/.folder.lock"); }, false, false,
       LOADS, "", 0, ""},
      {"the folder locked exclusively by a user who may only read it",
       [](LocaleFolder& f) {
         ASSERT_EQ(f.save(), 0);  // its lock file made
         f.lock_as_reader(true);
       },
       false, true, LOADS, "", 0, ""},
      {"the folder locked shared by a user who may only read it",
       [](LocaleFolder& f) {
         ASSERT_EQ(f.save(), 0);
         f.lock_as_reader(false);
       },
       false, true, LOADS, "", 0, ""},
      {"a session closed mid-save, then a new session of this process (at its address, where the allocator "
       "gives it that) loads",
       [](LocaleFolder& f) { f.closed_mid_save(); }, false, false, LOADS, "", 0, ""},
      {"a save's journal ended through another session of this process, rolling back and committing",
       [](LocaleFolder& f) { f.ended_elsewhere(); }, false, false, LOADS, "", 0, ""},
  };
  zx::save_journal_wait_set(200);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if ((row.nobody_reads || row.nobody_locks) && geteuid() != 0) {
      std::printf("skipped (needs root to run a user who may only read): %s\n", row.what);
      continue;
    }
    LocaleFolder f;
    const auto before = f.around();
    row.setup(f);
    const std::vector<Loaded> loads = load_in_child(f.root, row.nobody_reads);
    ASSERT_EQ(loads.size(), 2u);
    if (row.enusa == LOADS) {
      EXPECT_GE(loads[0].status, 0) << loads[0].text;
    } else {
      EXPECT_EQ(loads[0].status, row.enusa);
      EXPECT_NE(loads[0].text.find(row.text), std::string::npos) << loads[0].text;
      EXPECT_NE(loads[0].text.find(f.locale + "/enusa.loc.zem"), std::string::npos) << loads[0].text;
    }
    EXPECT_GE(loads[1].status, 0) << loads[1].text;
    if (row.save != NOT_TRIED) {
      EXPECT_EQ(f.save(), row.save) << f.s.last_error_text();
      EXPECT_NE(f.s.last_error_text().find(row.save_text), std::string::npos) << f.s.last_error_text();
    }
    EXPECT_EQ(f.around(), before);
  }
  zx::save_journal_wait_set(10000);
}

// A save along a wider search path ("locale;extra"), cut: a process along
// "locale" alone refuses only the locales its journal names, saying which
// folders a search path needs to finish it, and touches nothing; one along
// the wider path finishes it.
TEST(SaveJournal, AJournalOfAWiderSearchPathRefusesOnlyItsLocalesUntilAProcessAlongItFinishesIt) {
  LocaleFolder f;
  const std::string extra = f.dir.file("extra"), enusa = f.locale + "/enusa.loc.zem";
  fs::create_directories(extra);
  const std::string old_enusa = read_file(enusa);
  const std::vector<std::string> targets{enusa, extra + "/de.loc.zem"};
  Session wider;
  ASSERT_EQ(zx_path_set(wider, (f.locale + ";" + extra).c_str()), 0);
  ASSERT_EQ(save_cut_in_child(wider, targets,
                              [&] {
                                for (const std::string& t : targets) zx::file_write_all(wider, t.c_str(), "cut", 3);
                              }),
            0);
  const auto before = f.around();
  const std::vector<std::string> cut = entries(f.locale);
  Session narrow(f.root.c_str());
  for (const char* iso : {"ENUSA", "DE", "AF"}) {
    SCOPED_TRACE(iso);
    const int status = zx_zem_locale_load(narrow, code_of(narrow, iso), ZX_LOAD_ALL);
    if (std::string(iso) == "AF") {
      EXPECT_GE(status, 0) << narrow.last_error_text();
      continue;
    }
    EXPECT_EQ(status, -6003);
    EXPECT_NE(narrow.last_error_text().find("another search path"), std::string::npos) << narrow.last_error_text();
    EXPECT_NE(narrow.last_error_text().find("'" + fs::canonical(extra).string() + "'"), std::string::npos)
        << narrow.last_error_text();
  }
  EXPECT_EQ(f.around(), before);
  EXPECT_EQ(entries(f.locale), cut);
  EXPECT_EQ(read_file(enusa), "cut");
  EXPECT_EQ(zx_save_journal_recover(wider), 0) << wider.last_error_text();
  EXPECT_EQ(read_file(enusa), old_enusa);
  EXPECT_FALSE(fs::exists(extra + "/de.loc.zem"));
  EXPECT_GE(zx_zem_locale_load(narrow, code_of(narrow, "ENUSA"), ZX_LOAD_ALL), 0) << narrow.last_error_text();
}

// The knowledge base is replaced at its path while a save of three of its
// files is under way (mv kb old && cp -a fresh kb) after none, one or all
// of them were written: the save writes nothing into the folder now there,
// which keeps its own set, and is refused, naming the folder; the base
// moved away is read whole too.
TEST(SaveJournal, ABaseReplacedDuringASaveGetsNothingOfItAndTheSaveIsRefused) {
  for (size_t before_swap : {0, 1, 3}) {
    SCOPED_TRACE(before_swap);
    LocaleFolder f;
    const std::vector<std::string> three{f.locale + "/l1.loc.zem", f.saved[1], f.saved[0]};
    const std::string fresh = f.dir.file("fresh"), moved = f.dir.file("old");
    fs::copy(f.root, fresh, fs::copy_options::recursive);
    // The copy holds what the base held before the save.
    std::map<std::string, std::string> before;
    for (const std::string& t : three) before[t.substr(f.locale.size())] = read_file(t);
    const auto whole = [&before](const std::string& root) {
      for (const auto& [name, bytes] : before)
        if (read_file(root + "/locale" + name) != bytes) return false;
      return true;
    };
    const std::string folder = fs::canonical(f.locale).string();
    zx::save_journal j;
    ASSERT_EQ(j.begin(f.s, three), 0);
    for (size_t i = 0; i <= three.size(); ++i) {
      if (i == before_swap) {
        fs::rename(f.root, moved);
        fs::copy(fresh, f.root, fs::copy_options::recursive);
      }
      if (i == three.size()) break;
      const std::string bytes = read_file(three[i]) + "+";
      EXPECT_EQ(zx::file_write_all(f.s, three[i].c_str(), bytes.data(), bytes.size()),
                i < before_swap ? 0 : ZX_E_WRITE);
    }
    EXPECT_EQ(j.commit(), ZX_E_WRITE);
    EXPECT_NE(f.s.last_error_text().find("'" + folder + "'"), std::string::npos) << f.s.last_error_text();
    EXPECT_NE(f.s.last_error_text().find("replaced"), std::string::npos) << f.s.last_error_text();
    EXPECT_TRUE(whole(f.root));
    EXPECT_EQ(entries(f.locale), entries(fresh + "/locale"));
    for (const std::string& root : {f.root, moved}) {
      SCOPED_TRACE(root);
      Session s(root.c_str());
      EXPECT_GE(zx_zem_locale_load(s, code_of(s, "ENUSA"), ZX_LOAD_ALL), 0) << s.last_error_text();
      EXPECT_TRUE(whole(root));
      EXPECT_EQ(entries(root + "/locale"), entries(fresh + "/locale"));
    }
  }
}

}  // namespace

namespace {

// The kept copies in a folder.
std::vector<std::string> kept_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& name : entries(folder))
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".kept") == 0) out.push_back(folder + "/" + name);
  return out;
}

// The texts of the entries of a code in the session's error list.
std::string listed(zx_session_info_* s, int code) {
  std::string all;
  for (const auto& [c, text] : zxtest::listed_errors(s))
    if (c == code) all += text + "\n";
  return all;
}

}  // namespace

// Someone who could write the files anyway tampers with a save: nothing is
// finished silently into a set that is neither the old one nor the new
// one, nothing that holds bytes of the save is deleted unseen, and what
// differs is named.  Each row ends with the set on disk (a, b and the new
// c; "-" for none), the kept copies left, the status and the warning or
// refusal that names what differs.
TEST(SaveJournal, TamperingIsNamedAndNeverFinishedSilentlyIntoAMixedSet) {
  enum Step { CUT, IN_PROCESS };
  const struct Row {
    const char* what;
    std::function<int(ThreeFiles&)> run;  // the status of the step that meets the tampering
    std::vector<std::string> on_disk;     // a, b, c
    size_t kept_left;
    int status;
    int code;         // of the entry that names it
    const char* named;  // in that entry
  } rows[] = {
      {"the journal renamed, then the saving process ended",
       [](ThreeFiles& f) {
         EXPECT_EQ(save_cut_in_child(f.s, f.targets,
                                     [&f] {
                                       EXPECT_EQ(zx::file_write_all(f.s, f.targets[0].c_str(), "new", 3), 0);
                                       fs::rename(f.one + "/.save-journal.log", f.one + "/journal.bak");
                                     }),
                   0);
         return zx_save_journal_recover(f.s);
       },
       {"new", "old b", "-"}, 1, zx::W_KEPT_AS_CHANGED, zx::W_KEPT_AS_CHANGED, "/.a.loc.zem."},
      {"a kept copy of its own, of the same size, cut later",
       [](ThreeFiles& f) {
         EXPECT_EQ(save_cut_in_child(f.s, f.targets,
                                     [&f] {
                                       f.write_new();
                                       write_file(kept_in(f.one).at(0), "old x");
                                     }),
                   0);
         return zx_save_journal_recover(f.s);
       },
       {"new", "new", "new"}, 2, ZX_E_WRITE, ZX_E_WRITE, "/.a.loc.zem."},
      {"a kept copy swapped for another of the same size, the save then undone",
       [](ThreeFiles& f) {
         zx::save_journal j;
         EXPECT_EQ(j.begin(f.s, f.targets), 0);
         f.write_new();
         const std::vector<std::string> kept = kept_in(f.one);
         fs::rename(kept.at(0), f.one + "/swap");
         fs::rename(kept.at(1), kept.at(0));
         fs::rename(f.one + "/swap", kept.at(1));
         return j.rollback();
       },
       {"new", "new", "new"}, 2, ZX_E_WRITE, ZX_E_WRITE, "/.a.loc.zem."},
      {"a file restored by hand to its old bytes while the save went on",
       [](ThreeFiles& f) {
         zx::save_journal j;
         EXPECT_EQ(j.begin(f.s, f.targets), 0);
         f.write_new();
         write_file(f.targets[0], "old a");
         return j.commit();
       },
       {"old a", "old b", "-"}, 0, ZX_E_WRITE, ZX_E_WRITE, "/one/a.loc.zem'"},
      {"a file given other bytes by hand while the save went on",
       [](ThreeFiles& f) {
         zx::save_journal j;
         EXPECT_EQ(j.begin(f.s, f.targets), 0);
         f.write_new();
         write_file(f.targets[1], "b by hand");
         return j.commit();
       },
       {"old a", "b by hand", "-"}, 0, ZX_E_WRITE, zx::W_KEPT_AS_CHANGED, "/one/b.loc.zem'"},
      {"a file made by the save removed by hand while it went on",
       [](ThreeFiles& f) {
         zx::save_journal j;
         EXPECT_EQ(j.begin(f.s, f.targets), 0);
         f.write_new();
         fs::remove(f.targets[2]);
         return j.commit();
       },
       {"old a", "old b", "-"}, 0, ZX_E_WRITE, ZX_E_WRITE, "/two/c.loc.zem'"},
      {"a kept copy of an ended process that no journal names, other than its file",
       [](ThreeFiles& f) {
         write_file(f.one + "/.b.loc.zem." + std::to_string(dead_pid()) + ".3.kept", "older b");
         return zx_save_journal_recover(f.s);
       },
       {"old a", "old b", "-"}, 1, zx::W_KEPT_AS_CHANGED, zx::W_KEPT_AS_CHANGED, "/.b.loc.zem."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ThreeFiles f;
    zx_errors_clear(f.s);
    EXPECT_EQ(row.run(f), row.status) << f.s.last_error_text();
    std::vector<std::string> on_disk;
    for (const std::string& t : f.targets) on_disk.push_back(fs::exists(t) ? read_file(t) : "-");
    EXPECT_EQ(on_disk, row.on_disk);
    EXPECT_EQ(kept_in(f.one).size() + kept_in(f.two).size(), row.kept_left);
    EXPECT_NE(listed(f.s, row.code).find(row.named), std::string::npos) << listed(f.s, row.code);
  }
}

// A save that finds, once it holds its folders, the journal of a save that
// ended meanwhile finishes it there and goes on.  And a recovery that kept
// a file changed by hand says so in its status, and a load in its own,
// with messages off too, when nothing is recorded.
TEST(SaveJournal, ASaveFinishesADeadJournalItFindsAndKeptFilesShowInTheStatusWithMessagesOff) {
  {
    ThreeFiles f;
    ASSERT_EQ(f.save_cut_in_child(), 0);
    // The cut save's journal comes back only while the next save waits for
    // a load of another process, after its recovery looked.
    const std::string journal = f.one + "/.save-journal.log", aside = f.dir.file("journal");
    fs::rename(journal, aside);
    int go[2], ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t loader = fork();
    if (loader == 0) {
      zx::folder_locks held;
      char byte = held.open({f.one, f.two}) == 0 && held.lock(f.s, false) == 0 ? 1 : 0;
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
      _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    zx::save_journal j;
    int begun = 1;
    std::thread saver([&] { begun = j.begin(f.s, {f.targets[0], f.targets[2]}); });
    usleep(300000);
    fs::rename(aside, journal);
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    waitpid(loader, nullptr, 0);
    saver.join();
    ASSERT_EQ(begun, 0) << f.s.last_error_text();
    EXPECT_EQ(read_file(f.targets[0]), "old a");
    EXPECT_EQ(read_file(f.targets[1]), "old b");
    EXPECT_FALSE(fs::exists(f.targets[2]));
    ASSERT_EQ(zx::file_write_all(f.s, f.targets[0].c_str(), "next", 4), 0);
    EXPECT_EQ(j.commit(), 0) << f.s.last_error_text();
    EXPECT_EQ(f.files(), ThreeFiles::OLD_FILES);
    EXPECT_EQ(read_file(f.targets[0]), "next");
    for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
  }
  for (bool by_load : {false, true}) {
    SCOPED_TRACE(by_load ? "a load" : "zx_save_journal_recover");
    ThreeFiles f;
    ASSERT_EQ(f.save_cut_in_child(), 0);
    write_file(f.targets[1], "b by hand");
    const std::string locales = f.dir.file("locales");
    for (const char* iso : {"l1", "en"})
      zxtest::encipher_fixture(f.s, std::string(TARVEX_TEST_KB) + "/locale/" + iso + ".loc.xml",
                               locales + "/" + iso + ".loc");
    ASSERT_EQ(zx_path_set(f.s, (f.one + ";" + f.two + ";" + locales).c_str()), 0);
    zx_errors_clear(f.s);
    f.s.get()->messages_allowed = 0;
    EXPECT_EQ(by_load ? zx_zem_locale_load(f.s, code_of(f.s, "EN"), ZX_LOAD_ALL) : zx_save_journal_recover(f.s),
              by_load ? ZX_W_LOCALE_LOAD : zx::W_KEPT_AS_CHANGED);
    EXPECT_EQ(f.s.error_count(), 0);
    EXPECT_EQ(read_file(f.targets[1]), "b by hand");
    EXPECT_EQ(read_file(f.targets[0]), "old a");
  }
}

// A daemon runs with its standard streams closed and logs to descriptor 2
// all the same.  Killed in the middle of a save: the engine kept none of the
// base's files on 0, 1 or 2, so its log lines went into none of them; the
// next load reads the whole old set and the next save goes through.
TEST(SaveJournal, ADaemonWithoutStandardStreamsKeepsItsLogOutOfTheBase) {
  LocaleFolder f;
  std::map<std::string, std::string> old;
  for (const std::string& t : f.saved) old[t] = read_file(t);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t daemon = fork();
  if (daemon == 0) {
    close(report[0]);
    for (int fd : {0, 1, 2}) close(fd);
    std::string said;
    {
      Session s(f.root.c_str());
      auto* j = new zx::save_journal();  // never ended: the process goes first
      if (int rc = j->begin(s, f.saved)) said = "begin " + std::to_string(rc);
      const std::string bytes = read_file(f.saved[0]) + "new";
      zx::file_write_all(s, f.saved[0].c_str(), bytes.data(), bytes.size());
      for (int fd : {0, 1, 2}) {
        char to[4096] = {0};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (readlink(link.c_str(), to, sizeof to - 1) > 0) said += " fd " + std::to_string(fd) + " is " + to;
      }
      for (int line = 0; line < 3; ++line)
        if (write(2, "daemon: a line of its log\n", 26) < 0) continue;
      if (write(report[1], said.data(), said.size()) < 0) _exit(3);
      kill(getpid(), SIGKILL);
    }
    _exit(2);
  }
  close(report[1]);
  const std::string said = zxtest::read_to_end(report[0]);
  int status = 0;
  waitpid(daemon, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(said, "");
  Session reader(f.root.c_str());
  EXPECT_GE(zx_zem_locale_load(reader, code_of(reader, "ENUSA"), ZX_LOAD_ALL), 0) << reader.last_error_text();
  for (const std::string& t : f.saved) EXPECT_TRUE(read_file(t) == old[t]) << t << " is not as the save found it";
  EXPECT_EQ(f.save(), 0) << f.s.last_error_text();
}

// The journal records its paths from its own folder, one line of fields
// separated by tabs each: a tab or a line end in a folder above the base is
// none of its business, and such a base saves and loads back.  Only a path
// the journal would record with one is refused.
TEST(SaveJournal, ATabOrALineEndAboveTheBaseIsNoneOfTheJournalsBusiness) {
  for (const char* odd : {"tab\there", "line\nend"}) {
    SCOPED_TRACE(odd);
    TempDir dir;
    const std::string root = dir.file(odd) + "/kb", locale = root + "/locale";
    Session saver(root.c_str());
    for (const char* iso : {"l1", "en", "enusa"})
      zxtest::encipher_fixture(saver, std::string(TARVEX_TEST_KB) + "/locale/" + iso + ".loc.xml",
                               locale + "/" + iso + ".loc");
    const std::string enusa = locale + "/enusa.loc.zem", en = locale + "/en.loc.zem";
    const char* targets[] = {enusa.c_str(), en.c_str()};
    zx_save_journal* j = nullptr;
    ASSERT_EQ(zx_save_journal_begin(saver, targets, 2, &j), 0) << saver.last_error_text();
    for (const char* target : targets) {
      zx_xml_file* c = nullptr;
      ASSERT_EQ(zx_xml_read(saver, target, ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &c), 0) << target;
      EXPECT_EQ(zx_aaaaxf(saver, c, "Saved", "yes"), 0);
      EXPECT_EQ(zx_aaaaxd(saver, 0, target, ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, c), 0) << saver.last_error_text();
      zx_aaaaxj(saver, c);
    }
    EXPECT_EQ(zx_save_journal_end(saver, j, 1), 0) << saver.last_error_text();
    EXPECT_EQ(entries(locale), (std::vector<std::string>{"en.loc.zem", "enusa.loc.zem", "l1.loc.zem"}));
    Session reader(root.c_str());
    EXPECT_GE(zx_zem_locale_load(reader, code_of(reader, "ENUSA"), ZX_LOAD_ALL), 0) << reader.last_error_text();
    zx_xml_file* back = nullptr;
    ASSERT_EQ(zx_xml_read(reader, enusa.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &back), 0);
    char saved[1029] = {0};
    EXPECT_EQ(zx_aaaaxh(reader, back, "Saved", saved), 0);
    EXPECT_STREQ(saved, "yes");
    zx_aaaaxj(reader, back);

    // A save over two folders of the search path names the second one's
    // file from the first: through the odd name only when it lies below
    // the folders both share.
    for (const std::string& other : {dir.file(odd) + "/other", dir.file("plain") + "/" + odd}) {
      const bool named_through_it = other.find(dir.file(odd)) != 0;
      fs::create_directories(other);
      write_file(other + "/de.loc.zem", "de");
      Session wide;
      ASSERT_EQ(zx_path_set(wide, (locale + ";" + other).c_str()), 0);
      zx::save_journal j2;
      const int begun = j2.begin(wide, {enusa, other + "/de.loc.zem"});
      if (!named_through_it) {
        EXPECT_EQ(begun, 0) << wide.last_error_text();
        EXPECT_EQ(j2.rollback(), 0);
        continue;
      }
      EXPECT_EQ(begun, -1);
      EXPECT_NE(wide.last_error_text().find("tab or a line end"), std::string::npos) << wide.last_error_text();
      EXPECT_EQ(entries(other), std::vector<std::string>{"de.loc.zem"});
    }
  }
}
