// The folder locks of saves beside what other processes and users do: the
// lock file removed or replaced while a save is under way, loads beside it;
// a knowledge base shared with a group after a first save, published to
// readers, or in a folder whose owner is not in its group; children forked
// while the engine holds its locks; and loads beside an editor that saves
// again and again.  Rows that need other users run children as those users
// (uids and gids need no entry in /etc/passwd) and are skipped unless the
// tests run as root.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/file.h>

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

constexpr const char* LOCK_FILE = ".folder.lock";

// Who a child process runs as; root is left as it is.
struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};
const User OWNER{1001, 1001, {1001, 5000}};     // in the group 5000
const User MEMBER{1002, 1002, {1002, 5000}};    // in the group 5000
const User OUTSIDER{1001, 1001, {1001}};        // the folder's owner, not in 5000
const User READER{65534, 65534, {65534}};       // may only read
const User THIRD{1003, 1003, {1003, 5000}};     // in the group 5000

bool root() { return geteuid() == 0; }

// What body returns, computed in a child process (as user, when given).
std::string in_child(const User* user, const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    if (user && (setgroups(user->groups.size(), user->groups.data()) != 0 || setgid(user->gid) != 0 ||
                 setuid(user->uid) != 0))
      _exit(1);
    const std::string said = body();
    _exit(write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 2);
  }
  close(out[1]);
  const std::string said = zxtest::read_to_end(out[0]);
  int status = -1;
  waitpid(child, &status, 0);
  return status == 0 ? said : "the child ended with " + std::to_string(status);
}

int code_of(zx_session_info_* s, const char* iso) {
  int code = -1;
  EXPECT_EQ(zx_locale_code_get_by_iso_name(s, iso, &code), 0);
  return code;
}

// A status, and the last error's text when it failed, as one line.
std::string said(const Session& s, int status) {
  return std::to_string(status) + (status < 0 ? " " + s.last_error_text() : std::string());
}

// A knowledge base whose locale folder holds ENUSA, EN and L1 (which a save
// names) and AF (which it does not), readable by everyone.  A save writes
// each of its files anew with a mark at the end: the set on disk is either
// every file old or every one new.
struct Base {
  TempDir dir;
  std::string root = dir.file("kb"), locale = root + "/locale", lock_file = locale + "/" + LOCK_FILE;
  std::vector<std::string> saved{locale + "/enusa.loc.zem", locale + "/en.loc.zem", locale + "/l1.loc.zem"};
  std::map<std::string, std::string> old;
  Base() {
    Session writer;
    for (const char* iso : {"l1", "en", "enusa", "af"})
      zxtest::encipher_fixture(writer, std::string(TARVEX_TEST_KB) + "/locale/" + iso + ".loc.xml",
                               locale + "/" + iso + ".loc");
    for (const std::string& d : {dir.path(), root, locale}) ::chmod(d.c_str(), 0755);
    for (const std::string& t : saved) old[t] = read_file(t);
  }
  static std::string marked(const std::string& bytes) { return bytes + "+"; }
  // Every file of the save as the saves-th save left it (0: old).
  bool all(int saves) const {
    for (const std::string& t : saved)
      if (read_file(t) != old.at(t) + std::string(static_cast<size_t>(saves), '+')) return false;
    return true;
  }
  bool journal_left() const {
    return fs::exists(locale + "/.save-journal.log") || fs::exists(locale + "/.save-journal.done");
  }
  // The files written anew by the session: each one's bytes marked once
  // more, starting from what is there now.
  void write(zx_session_info_* s, size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i) {
      const std::string bytes = marked(read_file(saved[i]));
      EXPECT_EQ(zx::file_write_all(s, saved[i].c_str(), bytes.data(), bytes.size()), 0) << saved[i];
    }
  }
  // A whole save in a new session, holding the folder pause_ms before it
  // writes: its status and text.
  std::string save(int pause_ms = 0) const {
    Session s(root.c_str());
    zx::save_journal j;
    if (int rc = j.begin(s, saved)) return said(s, rc);
    if (pause_ms) usleep(static_cast<useconds_t>(pause_ms) * 1000);
    write(s, 0, saved.size());
    return said(s, j.commit());
  }
  // A save begun and cut (its process ends, as in_child's do) after its
  // first n files were written: marked, or given bytes when those are given.
  std::string cut(size_t n, const char* bytes = nullptr) const {
    // Neither closed nor ended: the process goes first.
    Session& s = *new Session(root.c_str());
    auto* j = new zx::save_journal();
    if (int rc = j->begin(s, saved)) return said(s, rc);
    for (size_t i = 0; bytes && i < n; ++i)
      EXPECT_EQ(zx::file_write_all(s, saved[i].c_str(), bytes, std::strlen(bytes)), 0);
    if (!bytes) write(s, 0, n);
    return "cut";
  }
  // A save begun and rolled back: the files stay as they are.
  std::string begun() const {
    Session s(root.c_str());
    zx::save_journal j;
    if (int rc = j.begin(s, saved)) return said(s, rc);
    return said(s, j.rollback());
  }
  std::string load(const char* iso) const {
    Session s(root.c_str());
    return said(s, zx_zem_locale_load(s, code_of(s, iso), ZX_LOAD_ALL));
  }
  // Every entry from the knowledge base down given to group (unless -1)
  // and its permission bits added to, as "chgrp -R" and "chmod -R" do.
  void share(gid_t group, mode_t file_bits, mode_t folder_bits) const {
    std::vector<fs::path> all{root};
    for (const auto& e : fs::recursive_directory_iterator(root)) all.push_back(e.path());
    for (const fs::path& p : all) {
      struct stat sb;
      if (lstat(p.c_str(), &sb) != 0 || S_ISLNK(sb.st_mode)) continue;
      if (group != static_cast<gid_t>(-1)) {
        EXPECT_EQ(chown(p.c_str(), static_cast<uid_t>(-1), group), 0);
      }
      EXPECT_EQ(chmod(p.c_str(), (sb.st_mode & 07777) | (S_ISDIR(sb.st_mode) ? folder_bits : file_bits)), 0);
    }
  }
  // The tree given to a user and group, folders 755 and files 644 (or 775
  // and 664).
  void own(uid_t user, gid_t group, bool group_writes) const {
    std::vector<fs::path> all{root};
    for (const auto& e : fs::recursive_directory_iterator(root)) all.push_back(e.path());
    for (const fs::path& p : all) {
      EXPECT_EQ(chown(p.c_str(), user, group), 0);
      EXPECT_EQ(chmod(p.c_str(), (fs::is_directory(p) ? 0755 : 0644) | (group_writes ? 020 : 0)), 0);
    }
  }
};

// A process that waits, holding what it took, until the test lets it go.
class Holder {
 public:
  // Runs take in a child (as user, when given); the child waits once it
  // returned true, then runs then (its result the exit status) and ends.
  Holder(const User* user, const std::function<bool()>& take, const std::function<int()>& then = nullptr) {
    int ready[2];
    if (pipe(go_) != 0 || pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (user && (setgroups(user->groups.size(), user->groups.data()) != 0 || setgid(user->gid) != 0 ||
                   setuid(user->uid) != 0))
        _exit(1);
      char byte = take() ? 1 : 0;
      if (write(ready[1], &byte, 1) != 1 || read(go_[0], &byte, 1) < 0) _exit(2);
      _exit(then ? then() : 0);
    }
    char byte = 0;
    taken_ = read(ready[0], &byte, 1) == 1 && byte == 1;
    close(ready[0]);
    close(ready[1]);
  }
  ~Holder() { let_go(); }
  bool taken() const { return taken_; }
  // The child goes on.
  void go() {
    const char byte = 1;
    if (!gone_ && pid_ > 0 && write(go_[1], &byte, 1) != 1) kill(pid_, SIGKILL);
    gone_ = true;
  }
  // The child goes on and ends: its exit status.
  int let_go() {
    if (pid_ <= 0) return status_;
    go();
    int status = -1;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    pid_ = -1;
    close(go_[0]);
    close(go_[1]);
    return status_;
  }

 private:
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
  int status_ = -1;
  bool taken_ = false;
  bool gone_ = false;
};

std::string save_as(const Base& b, const User& user) {
  return in_child(&user, [&b] { return b.save(); });
}

// Every file under folder with its bytes, and the number of its names.
// A folder's lock file is listed without its bytes: they only name the
// process that holds it, and whoever takes it next rewrites them.
std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && !e.is_symlink())
      all[e.path().string()] = e.path().filename() == ".folder.lock" ? "" : read_file(e.path().string());
  return all;
}

// A load's answer that it loaded (a problem a definition reported, 500,
// included).
bool loaded(const std::string& answer) {
  return !answer.empty() && answer[0] != '-' && answer.rfind("the child", 0) != 0;
}

int mode_of(const std::string& path) {
  struct stat sb;
  return lstat(path.c_str(), &sb) == 0 ? static_cast<int>(sb.st_mode & 07777) : -1;
}

long group_of(const std::string& path) {
  struct stat sb;
  return lstat(path.c_str(), &sb) == 0 ? static_cast<long>(sb.st_gid) : -1;
}

long owner_of(const std::string& path) {
  struct stat sb;
  return lstat(path.c_str(), &sb) == 0 ? static_cast<long>(sb.st_uid) : -1;
}

// The lock files of single files ("<file>.lck") in folder.
std::vector<std::string> lock_files_in(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".lck") found.push_back(e.path().filename().string());
  return found;
}

// A session that edits a locale (its files locked), in a process that ends
// holding it: its status and text.
std::string editor_ended(const Base& b, const char* iso) {
  auto* s = new Session(b.root.c_str(), true);  // never closed
  zx_lock* lock = nullptr;
  if (zx_lock_init(*s, &lock) != 0) return "no lock";
  return said(*s, zx_zem_locale_load_edit(*s, code_of(*s, iso), ZX_LOAD_ALL, lock));
}

// AF edited and saved in a new session: the first status that is below 0
// (with its text), or that of the save.
std::string edit_save(const Base& b) {
  Session s(b.root.c_str(), true);
  zx_lock* lock = nullptr;
  if (zx_lock_init(s, &lock) != 0) return "no lock";
  const int code = code_of(s, "AF");
  const int rc = zx_zem_locale_load_edit(s, code, ZX_LOAD_ALL, lock);
  const std::string answer = said(s, rc < 0 ? rc : zx_aaaaeg(s, code, lock));
  zx_lock_free(s, lock);
  return answer;
}

// A lock holds a folder only on the file at the lock file's name: one taken
// after that file was replaced is taken on the new one; a load learns that
// the file it holds was replaced (it reads again then); and a save whose
// lock file was removed or replaced takes the one there now, after the
// loads that hold it.
TEST(FolderLock, ALockHoldsOnlyOnTheFileAtTheLockFilesName) {
  Base b;
  ASSERT_EQ(b.save(), "0");  // the lock file made
  Session s(b.root.c_str());
  const auto replace = [&b] {
    write_file(b.locale + "/new", "");
    ASSERT_EQ(::chmod((b.locale + "/new").c_str(), 0600), 0);
    fs::rename(b.locale + "/new", b.lock_file);
  };
  // Another process holding the folder, as a save or as a load.
  const auto held_by_other = [&b](bool exclusive) {
    return [&b, exclusive] {
      auto* other = new Session(b.root.c_str());
      auto* held = new zx::folder_locks();
      return held->open({b.locale}) == 0 && held->lock(*other, exclusive) == 0 && held->folders()[0].locked;
    };
  };
  zx::save_journal_wait_set(200);
  zx::folder_locks load;
  ASSERT_EQ(load.open({b.locale}), 0);
  replace();
  {
    Holder save(nullptr, held_by_other(true));
    ASSERT_TRUE(save.taken());
    EXPECT_EQ(load.lock(s, false), ZX_E_FILE_LOCKED);
  }
  ASSERT_EQ(load.lock(s, false), 0);
  EXPECT_TRUE(load.in_place());
  replace();
  EXPECT_FALSE(load.in_place());
  load.close();

  zx::folder_locks save;
  ASSERT_EQ(save.open({b.locale}), 0);
  ASSERT_EQ(save.lock(s, true), 0);
  save.hold_for_save(s);
  replace();
  {
    Holder other_load(nullptr, held_by_other(false));
    ASSERT_TRUE(other_load.taken());
    EXPECT_EQ(save.hold_in_place(s, zx::save_journal_deadline()), ZX_E_FILE_LOCKED);
  }
  EXPECT_EQ(save.hold_in_place(s, zx::save_journal_deadline()), 0);
  EXPECT_TRUE(save.in_place());
  fs::remove(b.lock_file);
  EXPECT_EQ(save.hold_in_place(s, zx::save_journal_deadline()), 0);
  EXPECT_TRUE(save.in_place());
  EXPECT_TRUE(fs::exists(b.lock_file));
  zx::save_journal_wait_set(10000);
}

// A save of ENUSA, EN and L1 in another process waits after its first file
// while something is done to its folder: its lock file removed, a file
// renamed over it (a clean-up, a sync or a restore of the folder), or
// nothing; then ENUSA is loaded by a user who may write the folder, or one
// who may only read it, or the files are saved too.  The load never reads
// the save's locales half written, and neither it nor the other save undoes
// the save, which then ends with every file new and says so; the other
// save is told that a save is under way, to be tried again after it.
TEST(FolderLock, ASaveUnderWayStaysWholeWhateverBecomesOfItsLockFile) {
  const auto remove_lock_file = [](const Base& b) { fs::remove(b.lock_file); };
  const struct Row {
    const char* what;
    std::function<void(const Base&)> tamper;  // may be null
    const User* loader;                       // null: this process
    bool saves;                               // a save instead of a load
    const char* says;                         // in its answer, when not null
  } rows[] = {
      {"the lock file removed", remove_lock_file, nullptr, false, nullptr},
      {"a file renamed over the lock file",
       [](const Base& b) {
         write_file(b.locale + "/restored", "");
         fs::rename(b.locale + "/restored", b.lock_file);
       },
       nullptr, false, nullptr},
      {"a load by a user who may write the folder", nullptr, nullptr, false, nullptr},
      {"a load by a user who may only read the folder", nullptr, &READER, false, nullptr},
      {"the lock file removed, then a save", remove_lock_file, nullptr, true,
       "is being saved by another process, whose journal '"},
  };
  zx::save_journal_wait_set(300);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.loader && !root()) {
      std::printf("skipped (needs root to run a user who may only read): %s\n", row.what);
      continue;
    }
    Base b;
    ASSERT_EQ(b.save(), "0");  // the lock file made
    Session* s = nullptr;
    zx::save_journal* j = nullptr;  // the child's, never freed: it ends first
    Holder saver(
        nullptr,
        [&] {
          s = new Session(b.root.c_str());
          j = new zx::save_journal();
          if (j->begin(*s, b.saved) != 0) return false;
          b.write(*s, 0, 1);
          return true;
        },
        [&] {
          b.write(*s, 1, b.saved.size());
          return j->commit() == 0 ? 0 : 1;
        });
    ASSERT_TRUE(saver.taken());
    if (row.tamper) row.tamper(b);
    const auto step = [&b, &row] { return row.saves ? b.save() : b.load("ENUSA"); };
    const std::string loaded = row.loader ? in_child(row.loader, step) : step();
    EXPECT_EQ(loaded.substr(0, 5), "-802 ") << loaded;
    if (row.says) {
      EXPECT_NE(loaded.find(row.says), std::string::npos) << loaded;
      EXPECT_NE(loaded.find("tried again once that one has ended"), std::string::npos) << loaded;
    }
    EXPECT_TRUE(fs::exists(b.locale + "/.save-journal.log"));
    EXPECT_EQ(saver.let_go(), 0);
    EXPECT_TRUE(b.all(2));
    EXPECT_FALSE(b.journal_left());
  }
  zx::save_journal_wait_set(10000);
}

// Users who may write a knowledge base save it, however it came to be
// shared; users who may only read it hold no save up, whatever lock they
// take; and a user who cannot make a lock file the others can open, or
// whom a file's bytes or the folder are refused, is told why, and what
// would put it right.
TEST(FolderLock, WhoMayWriteABaseSavesItAndWhoMayOnlyReadItHoldsNothingUp) {
  if (!root()) GTEST_SKIP() << "needs root to run other users";
  // A reader's lock on the lock file published with the base: byte 1 (a
  // load's) held by its open, or the whole file held by the process.
  const auto reader_lock = [](const Base& b, bool whole) {
    return [&b, whole] {
      const int fd = open(b.lock_file.c_str(), O_RDONLY);
      struct flock range;
      std::memset(&range, 0, sizeof range);
      range.l_type = F_RDLCK;
      range.l_whence = SEEK_SET;
      range.l_start = whole ? 0 : 1;
      range.l_len = whole ? 0 : 1;
      return fd >= 0 && fcntl(fd, whole ? F_SETLK : F_OFD_SETLK, &range) == 0;
    };
  };
  const struct Row {
    const char* what;
    std::function<void(Base&)> run;
  } rows[] = {
      {"members of a group in turns, the folder 775 without setgid",
       [](Base& b) {
         b.own(1001, 1001, false);
         ASSERT_EQ(chown(b.locale.c_str(), 1001, 5000), 0);
         ASSERT_EQ(chmod(b.locale.c_str(), 0775), 0);
         // L1 made by the first save.
         fs::remove(b.saved[2]);
         b.old[b.saved[2]] = "";
         for (int round = 0; round < 4; ++round) {
           const User& user = round % 2 ? MEMBER : OWNER;
           SCOPED_TRACE(user.uid);
           ASSERT_EQ(save_as(b, user), "0");
           EXPECT_TRUE(b.all(round + 1));
           // Each file the saver's, in the folder's group, readable by it
           // (the one the first save made, writable too): modes are kept.
           for (const std::string& t : b.saved) {
             struct stat sb;
             ASSERT_EQ(::stat(t.c_str(), &sb), 0);
             EXPECT_EQ(sb.st_uid, user.uid) << t;
             EXPECT_EQ(sb.st_gid, 5000u) << t;
             EXPECT_EQ(sb.st_mode & 0060, t == b.saved[2] ? 0060u : 0040u) << t;
           }
         }
         // A member refused a file's bytes (a save keeps them first), and a
         // user outside the group writing there: why, and the way out.
         ASSERT_EQ(::chmod(b.saved[1].c_str(), 0600), 0);  // the member's, since the last round
         const User stranger{1003, 1003, {1003}};
         const struct {
           const User* user;
           std::function<std::string()> step;
           const char* way_out;
         } refused[] = {{&OWNER, [&b] { return b.save(); }, "chmod g+r"},
                        {&stranger,
                         [&b] {
                           Session s(b.root.c_str());
                           return said(s, zx::file_write_all(s, b.saved[0].c_str(), "x", 1));
                         },
                         "chmod g+w"}};
         for (const auto& r : refused) {
           SCOPED_TRACE(r.way_out);
           const std::string text = in_child(r.user, r.step);
           EXPECT_EQ(text.substr(0, 1), "-") << text;
           EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
           EXPECT_NE(text.find(r.way_out), std::string::npos) << text;
           EXPECT_TRUE(b.all(4));
         }
       }},
      {"shared with a group after a first save (chgrp -R, chmod -R g+w)",
       [](Base& b) {
         b.own(1001, 1001, false);
         EXPECT_EQ(save_as(b, OWNER), "0");
         b.share(5000, 020, 020);
         EXPECT_EQ(mode_of(b.lock_file), 0620);
         EXPECT_EQ(save_as(b, MEMBER), "0");
         EXPECT_TRUE(b.all(2));
         EXPECT_EQ(mode_of(b.lock_file), 0660);
         EXPECT_EQ(group_of(b.lock_file), 5000);
       }},
      {"published (chmod -R a+rX), a reader holding a load's byte of the lock file, then the whole file",
       [&reader_lock](Base& b) {
         b.own(1001, 1001, false);
         EXPECT_EQ(save_as(b, OWNER), "0");
         for (bool whole : {false, true}) {
           b.share(static_cast<gid_t>(-1), 0444, 0555);
           EXPECT_EQ(mode_of(b.lock_file), 0644);
           Holder reader(&READER, reader_lock(b, whole));
           ASSERT_TRUE(reader.taken());
           EXPECT_EQ(save_as(b, OWNER), "0");
           EXPECT_EQ(mode_of(b.lock_file), 0600);
         }
         EXPECT_EQ(in_child(&READER, [&b] { return b.load("AF"); }), "0");
         EXPECT_TRUE(b.all(3));
       }},
      {"a group-writable folder whose owner is not in its group",
       [](Base& b) {
         b.own(1001, 5000, true);
         // The owner makes the lock file, which cannot take the folder's
         // group; a member puts one the group can open in its place.
         EXPECT_EQ(in_child(&OUTSIDER, [&b] { return b.begun(); }), "0");
         EXPECT_EQ(save_as(b, MEMBER), "0");
         EXPECT_EQ(mode_of(b.lock_file), 0660);
         EXPECT_EQ(group_of(b.lock_file), 5000);
         const std::string refused = save_as(b, OUTSIDER);
         EXPECT_EQ(refused.substr(0, 6), "-6003 ") << refused;
         for (const char* text : {"not being in the folder's group 5000", "add this user to that group",
                                  "removed by its owner or an administrator"})
           EXPECT_NE(refused.find(text), std::string::npos) << refused;
         EXPECT_TRUE(b.all(1));
       }},
      {"a member after a cut save of an owner with a private umask",
       [](Base&) {
         for (mode_t mask : {077, 027, 007, 022}) {
           SCOPED_TRACE(mask);
           Base b;
           b.own(1001, 5000, true);
           EXPECT_EQ(in_child(&OWNER,
                              [&b, mask] {
                                umask(mask);
                                return b.cut(2);
                              }),
                     "cut");
           EXPECT_TRUE(b.journal_left());
           const std::string load = in_child(&MEMBER, [&b] { return b.load("ENUSA"); });
           EXPECT_TRUE(loaded(load)) << load;
           EXPECT_TRUE(b.all(0));
           EXPECT_FALSE(b.journal_left());
           EXPECT_EQ(save_as(b, MEMBER), "0");
           EXPECT_TRUE(b.all(1));
         }
       }},
      {"a stale lock file of one file, made readable by all and held by a reader",
       [](Base& b) {
         b.own(1001, 1001, false);
         const std::string lck = b.locale + "/af.loc.zem.lck";
         const auto edit_save = [&b] {
           Session s(b.root.c_str(), true);
           zx_lock* lock = nullptr;
           if (zx_lock_init(s, &lock) != 0) return std::string("no lock");
           const int code = code_of(s, "AF");
           const int rc = zx_zem_locale_load_edit(s, code, ZX_LOAD_ALL, lock);
           if (rc < 0) return said(s, rc);
           return said(s, zx_aaaaeg(s, code, lock));
         };
         for (int hold : {LOCK_SH, LOCK_EX}) {
           SCOPED_TRACE(hold);
           // An editor that ended without letting go.
           EXPECT_EQ(in_child(&OWNER,
                              [&b] {
                                auto* s = new Session(b.root.c_str(), true);  // never closed
                                zx_lock* lock = nullptr;
                                return said(*s, zx_lock_init(*s, &lock) == 0
                                                    ? zx_lock_create(*s, "af.loc", ZX_FILE_ZEM, lock, nullptr)
                                                    : -1);
                              }),
                     "0");
           ASSERT_TRUE(fs::exists(lck));
           b.share(static_cast<gid_t>(-1), 0444, 0555);
           Holder reader(&READER, [&lck, hold] {
             const int fd = open(lck.c_str(), O_RDONLY);
             return fd >= 0 && flock(fd, hold | LOCK_NB) == 0;
           });
           ASSERT_TRUE(reader.taken());
           EXPECT_EQ(in_child(&OWNER, edit_save), "0");
           EXPECT_FALSE(fs::exists(lck));
         }
       }},
      {"a hard-link snapshot, a link or a special file at the folder's lock file, before a save and after a crash",
       [](Base&) {
         const struct Kind {
           const char* what;
           std::function<void(const Base&, const std::string& outside)> put;
         } kinds[] = {
             {"a snapshot of the folder by hard links (cp -al)",
              [](const Base& b, const std::string& outside) {
                for (const auto& e : fs::directory_iterator(b.locale))
                  fs::create_hard_link(e.path(), outside + "/" + e.path().filename().string());
              }},
             {"a second name of an outside file of the owner's",
              [](const Base& b, const std::string& outside) {
                write_file(outside + "/file", "outside bytes");
                ASSERT_EQ(chown((outside + "/file").c_str(), 1001, 1001), 0);
                fs::remove(b.lock_file);
                fs::create_hard_link(outside + "/file", b.lock_file);
              }},
             {"a symbolic link to an outside file",
              [](const Base& b, const std::string& outside) {
                write_file(outside + "/file", "outside bytes");
                fs::remove(b.lock_file);
                fs::create_symlink(outside + "/file", b.lock_file);
              }},
             {"a symbolic link that leads nowhere",
              [](const Base& b, const std::string& outside) {
                fs::remove(b.lock_file);
                fs::create_symlink(outside + "/none", b.lock_file);
              }},
             {"a symbolic link to an outside folder",
              [](const Base& b, const std::string& outside) {
                fs::create_directories(outside + "/in");
                write_file(outside + "/in/file", "outside bytes");
                fs::remove(b.lock_file);
                fs::create_symlink(outside + "/in", b.lock_file);
              }},
             {"a FIFO of the owner's",
              [](const Base& b, const std::string&) {
                fs::remove(b.lock_file);
                ASSERT_EQ(mkfifo(b.lock_file.c_str(), 0600), 0);
                ASSERT_EQ(chown(b.lock_file.c_str(), 1001, 1001), 0);
              }},
         };
         for (const Kind& kind : kinds) {
           SCOPED_TRACE(kind.what);
           Base b;
           b.own(1001, 1001, false);
           const std::string outside = b.dir.file("outside");
           fs::create_directories(outside);
           ASSERT_EQ(save_as(b, OWNER), "0");  // the lock file made
           kind.put(b, outside);
           auto before = contents(outside);
           EXPECT_EQ(save_as(b, OWNER), "0");
           EXPECT_TRUE(b.all(2));
           struct stat sb;
           ASSERT_EQ(lstat(b.lock_file.c_str(), &sb), 0);
           EXPECT_TRUE(S_ISREG(sb.st_mode));
           EXPECT_EQ(sb.st_nlink, 1u);
           EXPECT_EQ(contents(outside), before);
           // Cut, then put there again: the next load finishes the save.
           EXPECT_EQ(in_child(&OWNER, [&b] { return b.cut(1); }), "cut");
           fs::remove_all(outside);
           fs::create_directories(outside);
           kind.put(b, outside);
           before = contents(outside);
           const std::string load = in_child(&OWNER, [&b] { return b.load("ENUSA"); });
           EXPECT_TRUE(loaded(load)) << load;
           EXPECT_TRUE(b.all(2));
           EXPECT_FALSE(b.journal_left());
           EXPECT_EQ(contents(outside), before);
         }
       }},
      {"a folder at the folder's lock file",
       [](Base& b) {
         b.own(1001, 1001, false);
         ASSERT_TRUE(fs::create_directory(b.lock_file));
         ASSERT_EQ(chown(b.lock_file.c_str(), 1001, 1001), 0);
         const std::string refused = save_as(b, OWNER);
         EXPECT_EQ(refused.substr(0, 6), "-6003 ") << refused;
         EXPECT_NE(refused.find("remove the folder '"), std::string::npos) << refused;
         EXPECT_NE(refused.find("/locale/.folder.lock'"), std::string::npos) << refused;
         EXPECT_TRUE(b.all(0));
         EXPECT_EQ(in_child(&OWNER, [&b] { return b.load("AF"); }), "0");
         EXPECT_TRUE(fs::is_directory(b.lock_file));
       }},
      {"a sticky team folder (3775, 1777) after a cut save of a member's",
       [](Base&) {
         const struct Shape {
           mode_t mode;
           gid_t folder_group, file_group;
         } shapes[] = {{03775, 5000, 5000}, {01777, 0, 1001}};
         for (const Shape& shape : shapes) {
           SCOPED_TRACE(shape.mode);
           Base b;
           b.own(1001, shape.file_group, true);
           ASSERT_EQ(chown(b.locale.c_str(), 0, shape.folder_group), 0);
           ASSERT_EQ(chmod(b.locale.c_str(), shape.mode), 0);
           // Files no load can read: only the kept copies give the old set.
           EXPECT_EQ(in_child(&OWNER, [&b] { return b.cut(3, "cut"); }), "cut");
           for (const char* iso : {"ENUSA", "EN", "L1"}) {
             const std::string load = in_child(&MEMBER, [&b, iso] { return b.load(iso); });
             EXPECT_TRUE(loaded(load)) << iso << ": " << load;
           }
           // What the member may not finish, or replace, is refused, naming
           // the sticky bit and the user who can.
           const auto refused = [](const std::string& said) {
             EXPECT_EQ(said.substr(0, 6), "-6003 ") << said;
             for (const char* text : {"sticky bit", "user 1001"}) EXPECT_NE(said.find(text), std::string::npos) << said;
           };
           refused(in_child(&MEMBER, [&b] {
             Session s(b.root.c_str());
             return said(s, zx_save_journal_recover(s));
           }));
           refused(save_as(b, MEMBER));
           EXPECT_EQ(read_file(b.saved[0]), "cut");
           const std::string load = in_child(&OWNER, [&b] { return b.load("ENUSA"); });
           EXPECT_TRUE(loaded(load)) << load;
           EXPECT_TRUE(b.all(0));
           refused(save_as(b, MEMBER));
           refused(in_child(&MEMBER, [&b] {
             Session s(b.root.c_str());
             return said(s, zx::file_write_all(s, b.saved[0].c_str(), "x", 1));
           }));
           // Nothing left behind: no temporary file, no second name of a file.
           for (const auto& e : fs::directory_iterator(b.locale)) {
             const std::string name = e.path().filename().string();
             EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) << name;
             EXPECT_EQ(e.hard_link_count(), 1u) << name;
           }
           EXPECT_TRUE(b.all(0));
           EXPECT_EQ(save_as(b, OWNER), "0");
           EXPECT_TRUE(b.all(1));
           EXPECT_FALSE(b.journal_left());
         }
       }},
      {"a sticky team folder (3775) of a member's files, after another member's editor ended or its save was cut",
       [](Base&) {
         {
           Base b;
           b.own(1002, 5000, true);
           ASSERT_EQ(chown(b.locale.c_str(), 0, 5000), 0);
           ASSERT_EQ(chmod(b.locale.c_str(), 03775), 0);
           const std::string lck = b.locale + "/af.loc.zem.lck";
           const std::string ended = in_child(&OWNER, [&b] { return editor_ended(b, "AF"); });
           EXPECT_TRUE(loaded(ended)) << ended;
           ASSERT_TRUE(fs::exists(lck));
           // The files' owner takes them over in place, again and again.
           for (int round = 0; round < 2; ++round) EXPECT_EQ(in_child(&MEMBER, [&b] { return edit_save(b); }), "0");
           EXPECT_EQ(owner_of(lck), 1001);
           // One the member may not open either: the sticky bit and its user named.
           ASSERT_EQ(chmod(lck.c_str(), 0600), 0);
           const std::string refused = in_child(&MEMBER, [&b] { return edit_save(b); });
           EXPECT_EQ(refused.substr(0, 6), "-6003 ") << refused;
           for (const char* text : {"sticky bit", "user 1001", lck.c_str()})
             EXPECT_NE(refused.find(text), std::string::npos) << refused;
           // Its owner's next load removes those its editor left.
           EXPECT_EQ(in_child(&OWNER, [&b] { return b.load("AF"); }), "0");
           EXPECT_EQ(lock_files_in(b.locale), std::vector<std::string>());
           EXPECT_EQ(in_child(&MEMBER, [&b] { return edit_save(b); }), "0");
         }
         Base b;
         b.own(1001, 5000, true);
         ASSERT_EQ(chown(b.locale.c_str(), 0, 5000), 0);
         ASSERT_EQ(chmod(b.locale.c_str(), 03775), 0);
         EXPECT_EQ(in_child(&OWNER,
                            [&b] {
                              const std::string ended = editor_ended(b, "ENUSA");
                              return loaded(ended) ? b.cut(1) : ended;
                            }),
                   "cut");
         // The member takes the lock files over; its save is refused for the
         // cut one, naming the sticky bit and the member who can finish it.
         const std::string refused = in_child(&MEMBER, [&b] {
           Session s(b.root.c_str(), true);
           zx_lock* lock = nullptr;
           if (zx_lock_init(s, &lock) != 0) return std::string("no lock");
           const int rc = zx_lock_create(s, "enusa.loc", ZX_FILE_ZEM, lock, nullptr);
           zx::save_journal j;
           return said(s, rc < 0 ? rc : j.begin(s, b.saved));
         });
         EXPECT_EQ(refused.substr(0, 6), "-6003 ") << refused;
         for (const char* text : {"sticky bit", "user 1001"}) EXPECT_NE(refused.find(text), std::string::npos) << refused;
         EXPECT_EQ(refused.find("could not be created"), std::string::npos) << refused;
         const std::string load = in_child(&OWNER, [&b] { return b.load("ENUSA"); });
         EXPECT_TRUE(loaded(load)) << load;
         EXPECT_TRUE(b.all(0));
         EXPECT_EQ(lock_files_in(b.locale), std::vector<std::string>());
       }},
      {"an administrator's save in a sticky team folder (3775) of a member's files, whole and cut",
       [](Base& b) {
         b.own(1002, 5000, true);
         ASSERT_EQ(chown(b.locale.c_str(), 0, 5000), 0);
         ASSERT_EQ(chmod(b.locale.c_str(), 03775), 0);
         const auto the_members = [&b] {
           for (const std::string& t : b.saved) {
             EXPECT_EQ(owner_of(t), 1002) << t;
             EXPECT_EQ(group_of(t), 5000) << t;
             EXPECT_EQ(mode_of(t), 0664) << t;
           }
         };
         EXPECT_EQ(b.save(), "0");
         the_members();
         EXPECT_EQ(save_as(b, MEMBER), "0");
         EXPECT_TRUE(b.all(2));
         // Cut, and put back by the administrator's next load.
         EXPECT_EQ(in_child(nullptr, [&b] { return b.cut(2); }), "cut");
         const std::string load = b.load("ENUSA");
         EXPECT_TRUE(loaded(load)) << load;
         EXPECT_TRUE(b.all(2));
         the_members();
         EXPECT_EQ(save_as(b, MEMBER), "0");
         EXPECT_TRUE(b.all(3));
       }},
      {"a file's own ACL and extended attributes across a member's save, and a member's cut save put back",
       [](Base& b) {
         b.own(1001, 5000, true);
         const std::string en = b.saved[1];
         ASSERT_EQ(std::system(("setfacl -m u:1003:--- '" + en + "'").c_str()), 0)
             << "setfacl (Debian's package acl) is needed";
         ASSERT_EQ(setxattr(en.c_str(), "user.origin", "team", 4, 0), 0);
         const auto attributes = [](const std::string& path) {
           std::string all;
           for (const char* name : {"system.posix_acl_access", "user.origin"}) {
             char value[512];
             const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
             all += std::string(name) + "=" + (n < 0 ? "none" : std::string(value, static_cast<size_t>(n))) + ";";
           }
           return all;
         };
         const std::string before = attributes(en);
         const auto third_reads = [](const std::string& path) {
           return in_child(&THIRD, [&path] { return std::string(open(path.c_str(), O_RDONLY) >= 0 ? "read" : "refused"); });
         };
         EXPECT_EQ(third_reads(en), "refused");
         EXPECT_EQ(save_as(b, MEMBER), "0");
         EXPECT_EQ(attributes(en), before);
         EXPECT_EQ(third_reads(en), "refused");
         EXPECT_EQ(third_reads(b.saved[0]), "read");
         // The copy a cut save keeps, and what its undoing puts back, too.
         EXPECT_EQ(in_child(&MEMBER, [&b] { return b.cut(2); }), "cut");
         for (const auto& e : fs::directory_iterator(b.locale)) {
           const std::string name = e.path().filename().string();
           if (name.rfind(".en.loc.zem.", 0) == 0 && e.path().extension() == ".kept") {
             EXPECT_EQ(attributes(e.path().string()), before) << name;
             EXPECT_EQ(third_reads(e.path().string()), "refused") << name;
           }
         }
         const std::string load = in_child(&OWNER, [&b] { return b.load("ENUSA"); });
         EXPECT_TRUE(loaded(load)) << load;
         EXPECT_TRUE(b.all(1));
         EXPECT_EQ(attributes(en), before);
         EXPECT_EQ(third_reads(en), "refused");
       }},
      {"lock files of editors that ended, and of an edit whose save was refused after its root link was swapped",
       [](Base& b) {
         b.own(1001, 1001, false);
         const std::string ended = in_child(&OWNER, [&b] { return editor_ended(b, "ENUSA"); });
         EXPECT_TRUE(loaded(ended)) << ended;
         EXPECT_NE(lock_files_in(b.locale), std::vector<std::string>());
         EXPECT_EQ(in_child(&OWNER, [&b] { return b.load("AF"); }), "0");
         EXPECT_EQ(lock_files_in(b.locale), std::vector<std::string>());
         const std::string link = b.dir.file("link"), other = b.dir.file("other");
         fs::copy(b.root, other, fs::copy_options::recursive);
         fs::create_directory_symlink(b.root, link);
         const std::string refused = in_child(nullptr, [&] {
           Session s(link.c_str(), true);
           zx_lock* lock = nullptr;
           if (zx_lock_init(s, &lock) != 0) return std::string("no lock");
           const int code = code_of(s, "ENUSA");
           const int rc = zx_zem_locale_load_edit(s, code, ZX_LOAD_ALL, lock);
           if (rc < 0) return said(s, rc);
           std::error_code failed;
           fs::remove(link, failed);
           fs::create_directory_symlink(other, link, failed);
           const std::string answer = said(s, zx_aaaaeg(s, code, lock));
           zx_lock_free(s, lock);
           return answer;
         });
         EXPECT_EQ(refused.substr(0, 6), "-6005 ") << refused;
         EXPECT_EQ(lock_files_in(b.locale), std::vector<std::string>());
         EXPECT_EQ(lock_files_in(other + "/locale"), std::vector<std::string>());
         EXPECT_TRUE(b.all(0));
       }},
      {"a folder whose default ACL gives a group its files (root's, 775), members with umask 077",
       [](Base& b) {
         ASSERT_EQ(chmod(b.locale.c_str(), 0775), 0);
         ASSERT_EQ(std::system(("setfacl -m g:5000:rwx,d:g:5000:rwx '" + b.locale + "'").c_str()), 0)
             << "setfacl (Debian's package acl) is needed";
         const auto with_umask = [](const std::function<std::string()>& step) {
           return [step] {
             umask(077);
             return step();
           };
         };
         int saves = 0;
         for (const User* user : {&OWNER, &MEMBER, &OWNER}) {
           SCOPED_TRACE(user->uid);
           EXPECT_EQ(in_child(user, with_umask([&b] { return b.save(); })), "0");
           EXPECT_TRUE(b.all(++saves));
           // Its group entries kept: the mask, in the group bits, not taken away.
           EXPECT_EQ(mode_of(b.lock_file) & 0060, 0060);
         }
         // Each member finishes the other's cut save.
         for (const User* user : {&OWNER, &MEMBER}) {
           SCOPED_TRACE(user->uid);
           EXPECT_EQ(in_child(user, with_umask([&b] { return b.cut(2); })), "cut");
           EXPECT_EQ(mode_of(b.locale + "/.save-journal.log") & 0060, 0060);
           const User* other = user == &OWNER ? &MEMBER : &OWNER;
           const std::string load = in_child(other, with_umask([&b] { return b.load("ENUSA"); }));
           EXPECT_TRUE(loaded(load)) << load;
           EXPECT_TRUE(b.all(saves));
           EXPECT_FALSE(b.journal_left());
           EXPECT_EQ(in_child(other, with_umask([&b] { return b.save(); })), "0");
           EXPECT_TRUE(b.all(++saves));
         }
       }},
      {"a reader's first load after a cut save of the base it may only read",
       [](Base&) {
         for (size_t written : {1, 2, 3}) {
           SCOPED_TRACE(written);
           Base b;
           b.own(1001, 1001, false);
           b.share(static_cast<gid_t>(-1), 0444, 0555);
           // Files no load can read: only the kept copies give the old set.
           EXPECT_EQ(in_child(&OWNER, [&b, written] { return b.cut(written, "cut"); }), "cut");
           for (const char* iso : {"ENUSA", "EN", "L1"}) {
             const std::string load = in_child(&READER, [&b, iso] { return b.load(iso); });
             EXPECT_TRUE(loaded(load)) << iso << ": " << load;
           }
           EXPECT_EQ(read_file(b.saved[0]), "cut");
           EXPECT_TRUE(b.journal_left());
           const std::string load = in_child(&OWNER, [&b] { return b.load("ENUSA"); });
           EXPECT_TRUE(loaded(load)) << load;
           EXPECT_TRUE(b.all(0));
         }
       }},
      {"an edit read around a member's cut save in a sticky team folder (the folder that member's, 3775)",
       [](Base& b) {
         b.own(1001, 5000, true);
         ASSERT_EQ(chmod(b.locale.c_str(), 03775), 0);
         EXPECT_EQ(in_child(&OWNER, [&b] { return b.cut(1); }), "cut");
         std::string kept;
         for (const auto& e : fs::directory_iterator(b.locale))
           if (e.path().filename().string().rfind(".enusa.loc.zem.", 0) == 0) kept = e.path().string();
         ASSERT_NE(kept, "");
         const auto before = contents(b.locale);
         // ENUSA is read from the kept copy: its edit load, a lock of its
         // file, a write of it (after a save of the real paths was refused,
         // as it is) and a write at a name made from the kept copy are each
         // refused, naming the member who can finish the save.
         const std::string answers = in_child(&MEMBER, [&b, &kept] {
           Session s(b.root.c_str(), true);
           zx_lock* lock = nullptr;
           if (zx_lock_init(s, &lock) != 0) return std::string("no lock");
           const int enusa = code_of(s, "ENUSA");
           std::string out = said(s, zx_zem_locale_load_edit(s, enusa, ZX_LOAD_ALL, lock));
           std::vector<char> path(ZX_PATH_SIZE);
           out += "\n" + said(s, zx_lock_create(s, "enusa.loc", ZX_FILE_ZEM, lock, path.data()));
           const char* paths[] = {b.saved[0].c_str(), b.saved[1].c_str(), b.saved[2].c_str()};
           zx_save_journal* j = nullptr;
           out += "\n" + said(s, zx_save_journal_begin(s, paths, 3, &j));
           out += "\n" + said(s, zx_aaaaeg(s, enusa, lock));
           out += "\n" + said(s, zx::file_write_all(s, (kept + ".zem").c_str(), "x", 1));
           return out;
         });
         std::vector<std::string> lines;
         for (size_t at = 0; at <= answers.size();) {
           const size_t end = std::min(answers.find('\n', at), answers.size());
           lines.push_back(answers.substr(at, end - at));
           at = end + 1;
         }
         ASSERT_EQ(lines.size(), 5u) << answers;
         for (size_t i = 0; i < lines.size(); ++i) {
           EXPECT_EQ(lines[i].substr(0, 6), "-6003 ") << i << ": " << lines[i];
           for (const char* text : {"sticky bit", "user 1001"}) {
             if (i < 4) {
               EXPECT_NE(lines[i].find(text), std::string::npos) << i << ": " << lines[i];
             }
           }
         }
         EXPECT_EQ(contents(b.locale), before);
         const std::string load = in_child(&OWNER, [&b] { return b.load("ENUSA"); });
         EXPECT_TRUE(loaded(load)) << load;
         EXPECT_TRUE(b.all(0));
       }},
      {"readers in threads beside root's load that finishes a cut save, many rounds",
       [](Base& b) {
         // Each round root's save is cut after its second file (no load can
         // read those files), and root's load puts the old set back while
         // a reader loads ENUSA in three threads, before, during and after:
         // every one of its loads reads the old set, waiting for that load
         // within the documented bound when it must.
         zx::save_journal_wait_set(10000);
         for (int round = 0; round < 20; ++round) {
           SCOPED_TRACE(round);
           ASSERT_EQ(in_child(nullptr, [&b] { return b.cut(2, "cut"); }), "cut");
           std::atomic<bool> stop{false};
           std::atomic<int> refused{0}, loads{0};
           std::vector<std::thread> readers;
           Holder reader(
               &READER,
               [&] {
                 for (int t = 0; t < 3; ++t)
                   readers.emplace_back([&] {
                     do {
                       const std::string load = b.load("ENUSA");
                       if (!loaded(load) && refused++ == 0) std::fprintf(stderr, "refused: %s\n", load.c_str());
                       ++loads;
                     } while (!stop);
                   });
                 while (loads < 3) usleep(100);
                 return true;
               },
               [&] {
                 stop = true;
                 for (std::thread& t : readers) t.join();
                 return std::min(refused.load(), 100);
               });
           ASSERT_TRUE(reader.taken());
           const std::string load = b.load("ENUSA");
           EXPECT_TRUE(loaded(load)) << load;
           EXPECT_EQ(reader.let_go(), 0);
           EXPECT_TRUE(b.all(0));
           EXPECT_FALSE(b.journal_left());
         }
         zx::save_journal_wait_set(300);
       }},
  };
  zx::save_journal_wait_set(300);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Base b;
    row.run(b);
    EXPECT_FALSE(b.journal_left());
  }
  zx::save_journal_wait_set(10000);
}

// Writers in containers that share a volume: one in a process-id namespace
// of its own (where the other's process id names no process, or another
// one) writes the same folder as one outside it, again and again, each
// sweeping the temporary files of writers that ended; no write or save of
// either fails.
TEST(FolderLock, WritersInAnotherPidNamespaceNeverRemoveEachOthersLiveFiles) {
  if (!root()) GTEST_SKIP() << "needs root to make a process-id namespace";
  // One step of a writer: whether it went through.
  using Step = std::function<bool(const Base&)>;
  const Step write = [](const Base& b) {
    Session s(b.root.c_str());
    const std::string path = b.locale + "/w" + std::to_string(getpid()) + ".dat";
    return zx::file_write_all(s, path.c_str(), "bytes", 5) == 0;
  };
  const Step save = [](const Base& b) { return b.save() == "0"; };
  const struct Row {
    const char* what;
    bool outside_saves;  // else it writes, as the one inside does
    int times_outside, times_inside;
  } rows[] = {
      {"writes of a file each", false, 150, 150},
      {"saves of the locale files beside writes of a file", true, 20, 300},
  };
  // The failures of a writer, as its exit status.
  const auto writer = [](const Step& step, int times, const Base& b) {
    int failed = 0;
    for (int i = 0; i < times; ++i) failed += step(b) ? 0 : 1;
    _exit(std::min(failed, 100));
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Base b;
    const pid_t outside = fork();
    if (outside == 0) writer(row.outside_saves ? save : write, row.times_outside, b);
    const pid_t inside = fork();
    if (inside == 0) {
      if (unshare(CLONE_NEWPID) != 0) _exit(101);
      const pid_t first = fork();  // the first process of the new namespace
      if (first == 0) writer(write, row.times_inside, b);
      int status = -1;
      _exit(first > 0 && waitpid(first, &status, 0) == first && WIFEXITED(status) ? WEXITSTATUS(status) : 102);
    }
    for (const pid_t child : {outside, inside}) {
      int status = -1;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << (child == outside ? "outside" : "inside") << " the namespace";
    }
    EXPECT_TRUE(b.all(row.outside_saves ? row.times_outside : 0));
  }
}

// A child that a process forks while the engine holds locks (a worker pool,
// a host that starts helpers without exec) holds none of them: once that
// process ended, other processes take them as if there were no child.  Nor
// has it a part in a save under way there: a write of one of its files is
// the child's own, recorded in no journal of the parent's, and the
// parent's journal object, begun anew in the child, undoes nothing.  A
// child started without the fork handlers (a bare clone) keeps the
// parent's descriptors open, but none of their locks once the parent's
// save ended.
TEST(FolderLock, AChildForkedWhileLocksAreHeldHoldsNoneOfThem) {
  Session* saving = nullptr;
  zx::save_journal* journal = nullptr;  // the forking process's, never freed: it ends first
  // A save of a session of its own, begun and its first file written.
  zx_session_info_* closing = nullptr;
  zx_save_journal* ended = nullptr;  // the forking process's, never freed: it ends first
  const auto save_begun = [&](const Base& b) {
    const char* paths[] = {b.saved[0].c_str(), b.saved[1].c_str(), b.saved[2].c_str()};
    if (zx_init(&closing, b.root.c_str()) != 0 || zx_save_journal_begin(closing, paths, 3, &ended) != 0)
      return false;
    b.write(closing, 0, 1);
    return true;
  };
  // While the child lives on: the next save goes in at once, and nothing of
  // the one before is left.
  const auto save_gone = [](const Base& b) {
    EXPECT_EQ(b.save(), "0");
    EXPECT_TRUE(b.all(2));
    EXPECT_FALSE(b.journal_left());
  };
  const struct Row {
    const char* what;
    std::function<bool(const Base&)> take;      // in the process that forks
    std::function<bool(const Base&)> in_child;  // in the child, may be null: whether it went as it should
    std::function<int(const Base&)> then;       // in the forking process once the child ran; may be null
    std::function<void(const Base&)> check;
    bool raw = false;  // the child started by a bare clone, which runs no fork handlers
  } rows[] = {
      {"a save under way, its files written and its journal begun anew in the child",
       [&](const Base& b) {
         saving = new Session(b.root.c_str());
         journal = new zx::save_journal();
         if (journal->begin(*saving, b.saved) != 0) return false;
         b.write(*saving, 0, 1);
         return true;
       },
       [&](const Base& b) {
         const std::string bytes = read_file(b.saved[0]);
         const bool wrote = zx::file_write_all(*saving, b.saved[0].c_str(), bytes.data(), bytes.size()) == 0;
         // Refused, as the parent's save holds the folder.
         return journal->begin(*saving, {b.locale + "/af.loc.zem"}) == ZX_E_FILE_LOCKED && wrote;
       },
       [&](const Base& b) {
         b.write(*saving, 1, b.saved.size());
         return journal->commit() == 0 ? 0 : 1;
       },
       [](const Base& b) {
         EXPECT_TRUE(b.all(2));
         EXPECT_FALSE(b.journal_left());
       }},
      {"a load's hold of the folder",
       [](const Base& b) {
         auto* s = new Session(b.root.c_str());
         auto* held = new zx::folder_locks();
         return held->open({b.locale}) == 0 && held->lock(*s, false) == 0 && held->folders()[0].locked;
       },
       nullptr, nullptr, [](const Base& b) { EXPECT_EQ(b.save(), "0"); }},
      {"a save under way (cut when the process ends)",
       [](const Base& b) {
         auto* s = new Session(b.root.c_str());
         auto* j = new zx::save_journal();
         if (j->begin(*s, b.saved) != 0) return false;
         b.write(*s, 0, 1);
         return true;
       },
       nullptr, nullptr,
       [](const Base& b) {
         EXPECT_EQ(b.load("AF"), "0");
         EXPECT_TRUE(b.all(1));  // the first save only
         EXPECT_FALSE(b.journal_left());
       }},
      {"an edit lock of ENUSA's file",
       [](const Base& b) {
         auto* s = new Session(b.root.c_str(), true);
         zx_lock* lock = nullptr;
         return zx_lock_init(*s, &lock) == 0 && zx_lock_create(*s, "enusa.loc", ZX_FILE_ZEM, lock, nullptr) == 0;
       },
       nullptr, nullptr,
       [](const Base& b) {
         Session s(b.root.c_str(), true);
         zx_lock* lock = nullptr;
         ASSERT_EQ(zx_lock_init(s, &lock), 0);
         EXPECT_EQ(zx_lock_create(s, "enusa.loc", ZX_FILE_ZEM, lock, nullptr), 0) << s.last_error_text();
         zx_lock_free(s, lock);
       }},
      {"a save rolled back and its session closed while a child started without the fork handlers lives",
       save_begun, nullptr,
       [&](const Base&) { return zx_save_journal_end(closing, ended, 0) == 0 && zx_close(closing) == 0 ? 0 : 1; },
       save_gone, true},
      {"a session closed mid-save while a child started without the fork handlers lives", save_begun, nullptr,
       [&](const Base&) { return zx_close(closing) == ZX_W_SAVE_ROLLED_BACK ? 0 : 1; }, save_gone, true},
  };
  zx::save_journal_wait_set(300);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Base b;
    ASSERT_EQ(b.save(), "0");  // the lock file made
    int lives[2];
    ASSERT_EQ(pipe(lives), 0);
    {
      // The forked child lives until lives is closed here.
      Holder parent(
          nullptr,
          [&] {
            int started[2];
            if (!row.take(b) || pipe(started) != 0) return false;
            char byte = 0;
            const pid_t child =
                row.raw ? static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr)) : fork();
            if (child == 0) {
              close(lives[1]);
              byte = !row.in_child || row.in_child(b) ? 1 : 0;
              if (write(started[1], &byte, 1) != 1) _exit(1);
              while (read(lives[0], &byte, 1) < 0) {
              }
              _exit(0);
            }
            return read(started[0], &byte, 1) == 1 && byte == 1;
          },
          row.then ? std::function<int()>([&] { return row.then(b); }) : nullptr);
      ASSERT_TRUE(parent.taken());
      EXPECT_EQ(parent.let_go(), 0);
    }
    row.check(b);
    close(lives[0]);
    close(lives[1]);
  }
  zx::save_journal_wait_set(10000);
}

// An editor saves again and again, each save holding the folder a while and
// the next one beginning at once; loads by a user who may write the folder
// get in between two saves, each within the bound.
TEST(FolderLock, LoadsBesideAnEditorSavingBackToBackGetInWithinTheBound) {
  constexpr int BOUND_MS = 3000, LOADS = 8;
  Base b;
  zx::save_journal_wait_set(BOUND_MS);
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  Holder editor(
      nullptr, [&b] { return b.save() == "0"; },
      [&] {
        close(stop[1]);
        for (int saves = 0; saves < 1000; ++saves) {
          pollfd over{stop[0], POLLIN, 0};
          if (poll(&over, 1, 0) != 0) return 0;
          if (b.save(150) != "0") return 1;
        }
        return 2;
      });
  ASSERT_TRUE(editor.taken());
  editor.go();
  for (int i = 0; i < LOADS; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(b.load("AF"), "0");
    using std::chrono::milliseconds;
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start).count(), BOUND_MS);
  }
  close(stop[1]);
  EXPECT_EQ(editor.let_go(), 0);
  close(stop[0]);
  zx::save_journal_wait_set(10000);
}

}  // namespace
