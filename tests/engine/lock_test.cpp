// Lock files: holds within a session, other holders, secondary files, owner
// and state checks, locking off, and cleanup at session end.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "support/test_support.h"

using zxtest::Session;
using zxtest::TempDir;
using zxtest::write_file;

namespace {

bool exists(const std::string& p) { return std::filesystem::exists(p); }

// A knowledge-base folder on the search path with a few locale files.
struct Kb {
  TempDir dir;
  Session s;
  explicit Kb(bool edit = true) : s(nullptr, edit) {
    EXPECT_EQ(zx_path_set(s, dir.path().c_str()), 0);
    for (const char* n : {"enusa.loc.zem", "frfra.loc.zem", "ENUSA.xml", "enusa.xml"}) write_file(dir.file(n), "x");
  }
  std::string lck(const std::string& n) const { return dir.file(n) + ".lck"; }
};

// A lock file held the way a live holder in another process holds it: the
// file, and the kernel lock on it.
// Another process's editor holding a lock file, as the engine holds one:
// the file opens only for its owner (the folder is not group-writable), its
// kernel lock is held, and so is the mark of a holder that may write it.
struct LiveHolder {
  int fd;
  explicit LiveHolder(const std::string& lck) : fd(::open(lck.c_str(), O_CREAT | O_WRONLY, 0600)) {
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::fchmod(fd, 0600), 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    struct flock mark = {};
    mark.l_type = F_WRLCK;
    mark.l_whence = SEEK_SET;
    mark.l_len = 1;
    EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &mark), 0);
  }
  ~LiveHolder() { ::close(fd); }
};

struct Lock {
  zx_session_info_* s;
  zx_lock* l = nullptr;
  explicit Lock(zx_session_info_* session) : s(session) { EXPECT_EQ(zx_lock_init(s, &l), 0); }
  ~Lock() {
    if (l) zx_lock_free(s, l);
  }
  operator zx_lock*() const { return l; }
};

}  // namespace

TEST(Lock, OneFileTwiceInOneSessionMakesOneLockFile) {
  Kb kb;
  Lock a(kb.s), b(kb.s);
  char path[16388];
  ASSERT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, a, path), 0);
  EXPECT_EQ(std::string(path), kb.dir.file("enusa.loc.zem"));
  EXPECT_TRUE(exists(kb.lck("enusa.loc.zem")));
  EXPECT_EQ(zxtest::read_file(kb.lck("enusa.loc.zem")), "");  // lock files stay empty
  ASSERT_EQ(zx_lock_create(kb.s, "enusa.loc.zem", 7, b, nullptr), 0);
  EXPECT_EQ(zx_lock_free(kb.s, a.l), 0);
  a.l = nullptr;
  EXPECT_TRUE(exists(kb.lck("enusa.loc.zem")));
  EXPECT_EQ(zx::lock_release(kb.s, b), 0);
  EXPECT_FALSE(exists(kb.lck("enusa.loc.zem")));
  EXPECT_EQ(zx::lock_release(kb.s, b), -10000);
  // A released lock can be used again.
  ASSERT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, b, nullptr), 0);
  EXPECT_TRUE(exists(kb.lck("enusa.loc.zem")));
  std::string name;
  EXPECT_EQ(zx::lock_file_name_get(kb.s, b, &name), 0);
  EXPECT_EQ(name, kb.dir.file("enusa.loc.zem"));
}

TEST(Lock, PathsDifferingInCaseAreTwoFiles) {
  Kb kb;
  Lock a(kb.s), b(kb.s);
  ASSERT_EQ(zx_lock_create(kb.s, "ENUSA", 3, a, nullptr), 0);
  ASSERT_EQ(zx_lock_create(kb.s, "enusa", 3, b, nullptr), 0);
  EXPECT_TRUE(exists(kb.lck("ENUSA.xml")));
  EXPECT_TRUE(exists(kb.lck("enusa.xml")));
  zx::lock_release(kb.s, a);
  EXPECT_FALSE(exists(kb.lck("ENUSA.xml")));
  EXPECT_TRUE(exists(kb.lck("enusa.xml")));
}

TEST(Lock, ALiveHoldersLockFileRefusesAndLeavesTheLockInactive) {
  Kb kb;
  {
    LiveHolder holder(kb.lck("enusa.loc.zem"));
    Lock a(kb.s);
    EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, a, nullptr), -802);
    EXPECT_EQ(kb.s.last_error_code(), -802);
    EXPECT_NE(kb.s.last_error_text().find(kb.dir.file("enusa.loc.zem") + "' is locked"), std::string::npos)
        << kb.s.last_error_text();
    EXPECT_EQ(zx::lock_release(kb.s, a), -10000);
    std::string name;
    EXPECT_EQ(zx::lock_file_name_get(kb.s, a, &name), -10000);
    EXPECT_TRUE(exists(kb.lck("enusa.loc.zem")));  // someone else's: never removed
    EXPECT_EQ(zx_lock_free(kb.s, a.l), 0);
    a.l = nullptr;
    EXPECT_TRUE(exists(kb.lck("enusa.loc.zem")));
  }
  // Another session of the same process is another holder too.
  std::filesystem::remove(kb.lck("enusa.loc.zem"));
  Session other;
  ASSERT_EQ(zx_path_set(other, kb.dir.path().c_str()), 0);
  Lock mine(kb.s), theirs(other);
  ASSERT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, mine, nullptr), 0);
  EXPECT_EQ(zx_lock_create(other, "enusa.loc", 7, theirs, nullptr), -802);
}

TEST(Lock, ALockHeldByAnotherProcessRefuses) {
  Kb kb;
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zx_session_info_* s = nullptr;
    int rc = zx_init(&s, nullptr);
    zx_lock* l = nullptr;
    if (rc >= 0) rc = zx_path_set(s, kb.dir.path().c_str());
    if (rc >= 0) rc = zx_lock_init(s, &l);
    if (rc >= 0) rc = zx_lock_create(s, "enusa.loc", 7, l, nullptr);
    char c = rc == 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);  // hold until the parent has tried
    zx_lock_free(s, l);
    zx_close(s);
    _exit(rc == 0 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  Lock a(kb.s);
  EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, a, nullptr), -802);
  EXPECT_EQ(zx::lock_release(kb.s, a), -10000);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  // Released by the other process: now it can be had.
  EXPECT_FALSE(exists(kb.lck("enusa.loc.zem")));
  EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, a, nullptr), 0);
}

TEST(Lock, SecondaryFiles) {
  Kb kb;
  for (int i = 0; i < 11; ++i) write_file(kb.dir.file("lib" + std::to_string(i) + ".zem"), "x");
  Lock a(kb.s);
  EXPECT_EQ(zx::lock_acquire(kb.s, "lib0", 7, a, nullptr), 0);  // primary
  // The primary again is already held: no new entry.
  EXPECT_EQ(zx::lock_acquire(kb.s, "lib0", 7, a, nullptr), 0);
  EXPECT_EQ(a.l->secondary_count, 0);
  for (int i = 1; i <= 10; ++i) {
    std::string full;
    ASSERT_EQ(zx::lock_acquire(kb.s, ("lib" + std::to_string(i)).c_str(), 7, a, &full), 0) << i;
    EXPECT_EQ(full, kb.dir.file("lib" + std::to_string(i) + ".zem"));
  }
  EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, a, nullptr), -802);  // an eleventh further file
  EXPECT_FALSE(exists(kb.lck("enusa.loc.zem")));
  EXPECT_NE(kb.s.last_error_text().find("at most 10 further files"), std::string::npos) << kb.s.last_error_text();

  int held = -1;
  std::string full;
  EXPECT_EQ(zx::lock_file_check(kb.s, "lib7", 7, a, &held, &full), 0);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(full, kb.dir.file("lib7.zem"));
  EXPECT_EQ(zx::lock_file_check(kb.s, "frfra.loc", 7, a, &held, &full), 0);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(full, "");
  EXPECT_EQ(zx::lock_file_check(kb.s, "nosuch", 7, a, &held, &full), -803);

  EXPECT_EQ(zx::lock_release(kb.s, a), 0);
  for (int i = 0; i <= 10; ++i) EXPECT_FALSE(exists(kb.lck("lib" + std::to_string(i) + ".zem"))) << i;
  EXPECT_EQ(zx::lock_file_check(kb.s, "lib0", 7, a, &held, &full), 0);
  EXPECT_EQ(held, 0);  // an inactive lock holds nothing
  // A secondary file locked elsewhere: the lock keeps what it had.
  Lock b(kb.s);
  ASSERT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, b, nullptr), 0);
  {
    LiveHolder holder(kb.lck("frfra.loc.zem"));
    EXPECT_EQ(zx_lock_create(kb.s, "frfra.loc", 7, b, nullptr), -802);
    EXPECT_EQ(b.l->secondary_count, 0);
  }
  EXPECT_EQ(zx::lock_acquire(kb.s, "nosuch", 7, b, nullptr), -803);
  EXPECT_TRUE(exists(kb.lck("enusa.loc.zem")));
}

TEST(Lock, OwnerStateAndArgumentChecks) {
  Kb kb;
  Session other;
  Lock a(kb.s), foreign(other);
  EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, foreign, nullptr), -10001);
  EXPECT_EQ(zx::lock_release(kb.s, foreign), -10001);
  EXPECT_EQ(zx_lock_free(kb.s, foreign.l), -10001);  // and frees nothing
  std::string name;
  EXPECT_EQ(zx::lock_file_name_get(kb.s, foreign, &name), -10001);
  EXPECT_EQ(zx::lock_release(kb.s, a), -10000);

  EXPECT_EQ(zx_lock_init(nullptr, &a.l), -101);
  EXPECT_EQ(zx_lock_init(kb.s, nullptr), -7000);
  EXPECT_EQ(zx_lock_create(nullptr, "enusa.loc", 7, a, nullptr), -101);
  EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, nullptr, nullptr), -7000);
  EXPECT_EQ(kb.s.last_error_text(), "'lock' is null.");
  EXPECT_EQ(zx_lock_create(kb.s, nullptr, 7, a, nullptr), -7000);
  EXPECT_EQ(kb.s.last_error_text(), "'fname' is null.");
  EXPECT_EQ(zx_lock_create(kb.s, "nosuch", 7, a, nullptr), -803);
  EXPECT_EQ(kb.s.last_error_text(), "File 'nosuch.zem' to lock was not found along the search path.");
  EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 9, a, nullptr), -1);
  EXPECT_EQ(zx_lock_free(kb.s, nullptr), 0);
  EXPECT_EQ(zx_lock_free(nullptr, a), -101);
  // A host may lock a file by its full path.
  EXPECT_EQ(zx_lock_create(kb.s, kb.dir.file("frfra.loc").c_str(), 7, a, nullptr), 0);
  EXPECT_TRUE(exists(kb.lck("frfra.loc.zem")));
}

// A lock object outlives a session the host closed; a later session that the
// allocator gives the same address is still another session to it.
TEST(Lock, ALockObjectOfAClosedSessionIsForeignToALaterSessionAtItsAddress) {
  TempDir dir;
  write_file(dir.file("enusa.loc.zem"), "x");
  write_file(dir.file("frfra.loc.zem"), "x");
  alignas(zx_session_info_) static unsigned char room[sizeof(zx_session_info_)];
  zx_session_info_* closed = new (room) zx_session_info_();
  ASSERT_EQ(zx::session_init(*closed, nullptr), 0);
  ASSERT_EQ(zx_path_set(closed, dir.path().c_str()), 0);
  zx_lock* stale = nullptr;
  ASSERT_EQ(zx_lock_init(closed, &stale), 0);
  ASSERT_EQ(zx_lock_create(closed, "enusa.loc", 7, stale, nullptr), 0);
  EXPECT_EQ(zx::session_teardown(closed), 0);
  closed->~zx_session_info_();
  zx_session_info_* next = new (room) zx_session_info_();
  ASSERT_EQ(zx::session_init(*next, nullptr), 0);
  ASSERT_EQ(zx_path_set(next, dir.path().c_str()), 0);
  EXPECT_EQ(zx_lock_create(next, "frfra.loc", 7, stale, nullptr), -10001);
  EXPECT_EQ(zx::lock_release(next, stale), -10001);
  EXPECT_EQ(zx_lock_free(next, stale), -10001);
  EXPECT_FALSE(exists(dir.file("frfra.loc.zem.lck")));
  EXPECT_EQ(zx::session_teardown(next), 0);
  next->~zx_session_info_();
  delete stale;  // the host forgot it; the record outlives the session
}

TEST(Lock, LockingSwitchedOffCreatesNothing) {
  Kb kb;
  zx_options_set(kb.s, 1 | ZX_OPT_LOCKING_OFF);
  Lock a(kb.s);
  char path[16388] = "unchanged";
  EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, a, path), 0);
  EXPECT_STREQ(path, "");
  EXPECT_FALSE(exists(kb.lck("enusa.loc.zem")));
  EXPECT_EQ(zx::lock_release(kb.s, a), -10000);
  EXPECT_EQ(zx_lock_free(kb.s, a.l), 0);
  a.l = nullptr;
}

TEST(Lock, CloseDeletesTheLockFilesStillHeld) {
  TempDir dir;
  write_file(dir.file("enusa.loc.zem"), "x");
  write_file(dir.file("grammar.zem"), "x");
  write_file(dir.file("frfra.loc.zem"), "x");
  zx_session_info_* s = nullptr;
  ASSERT_EQ(zx_aaaavg(&s, nullptr), 0);
  ASSERT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  zx_lock *a = nullptr, *b = nullptr;
  ASSERT_EQ(zx_lock_init(s, &a), 0);
  ASSERT_EQ(zx_lock_init(s, &b), 0);
  ASSERT_EQ(zx_lock_create(s, "enusa.loc", 7, a, nullptr), 0);
  ASSERT_EQ(zx_lock_create(s, "grammar", 7, a, nullptr), 0);
  ASSERT_EQ(zx_lock_create(s, "enusa.loc", 7, b, nullptr), 0);
  ASSERT_EQ(zx_lock_create(s, "frfra.loc", 7, b, nullptr), 0);
  ASSERT_EQ(zx::lock_release(s, b), 0);  // frfra goes; enusa is still held by a
  EXPECT_FALSE(std::filesystem::exists(dir.file("frfra.loc.zem.lck")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("enusa.loc.zem.lck")));
  LiveHolder other(dir.file("frfra.loc.zem.lck"));  // now another holder's: must survive
  EXPECT_EQ(zx_close(s), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("enusa.loc.zem.lck")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("grammar.zem.lck")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("frfra.loc.zem.lck")));
  delete a;  // the host forgot them; the records outlive the session
  delete b;
}

TEST(Lock, OutOfMemoryLeavesNoLockFileAndAnInactiveLock) {
  Kb kb;
  // Each attempt in a fresh session, so that the registry entry is new too.
  auto attempt = [&](int arm, int* steps) {
    Session s;
    EXPECT_EQ(zx_path_set(s, kb.dir.path().c_str()), 0);
    Lock a(s);
    zx::fault_arm(arm);
    int rc = zx_lock_create(s, "enusa.loc", 7, a, nullptr);
    if (steps) *steps = zx::fault_steps_seen();
    zx::fault_disarm();
    int released = zx::lock_release(s, a);
    EXPECT_EQ(released, rc == 0 ? 0 : -10000) << "step " << arm;
    return rc;
  };
  int steps = 0;
  ASSERT_EQ(attempt(1 << 30, &steps), 0);
  ASSERT_GE(steps, 2);
  for (int i = 1; i <= steps; ++i) {
    EXPECT_EQ(attempt(i, nullptr), -1001) << "step " << i;
    EXPECT_FALSE(exists(kb.lck("enusa.loc.zem"))) << "step " << i;
  }
}

namespace {

// A child process: opens an edit session on folder, locks "enusa.loc", starts
// writing the locked file without finishing, says so on the pipe and waits
// to be killed.
pid_t crashing_writer(const std::string& folder, int ready) {
  pid_t child = fork();
  if (child != 0) return child;
  zx_session_info_* s = nullptr;
  int rc = zx_aaaavg(&s, nullptr);
  zx_lock* l = nullptr;
  if (rc >= 0) rc = zx_path_set(s, folder.c_str());
  if (rc >= 0) rc = zx_lock_init(s, &l);
  if (rc >= 0) rc = zx_lock_create(s, "enusa.loc", 7, l, nullptr);
  zx::atomic_writer w;
  if (rc >= 0) rc = w.begin(s, (folder + "/enusa.loc.zem").c_str());
  if (rc >= 0) rc = w.puts("half of it");
  char c = rc == 0 ? 'y' : 'n';
  (void)!write(ready, &c, 1);
  for (;;) pause();
}

std::vector<std::string> temp_files(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) out.push_back(n);
  }
  return out;
}

}  // namespace

// A writer killed while it holds a lock and is half-way through a save: the
// next session takes its lock over with a warning, and the next write into
// the folder removes its temporary file.
TEST(Lock, AKilledHoldersLockIsTakenOverAndItsTemporaryFileRemoved) {
  Kb kb;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = crashing_writer(kb.dir.path(), ready[1]);
  ASSERT_GE(child, 0);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  Lock live(kb.s);
  EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, live, nullptr), -802) << "the holder still lives";
  ASSERT_EQ(kill(child, SIGKILL), 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  close(ready[0]);
  close(ready[1]);
  ASSERT_TRUE(exists(kb.lck("enusa.loc.zem")));
  ASSERT_EQ(temp_files(kb.dir.path()).size(), 1u);

  Lock a(kb.s);
  ASSERT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, a, nullptr), 0);
  EXPECT_EQ(kb.s.last_error_code(), 802);
  EXPECT_NE(kb.s.last_error_text().find(kb.lck("enusa.loc.zem")), std::string::npos) << kb.s.last_error_text();
  EXPECT_TRUE(exists(kb.lck("enusa.loc.zem")));

  // Taken over, the lock refuses others as any live lock does.
  Session other(nullptr, true);
  ASSERT_EQ(zx_path_set(other, kb.dir.path().c_str()), 0);
  Lock theirs(other);
  EXPECT_EQ(zx_lock_create(other, "enusa.loc", 7, theirs, nullptr), -802);

  std::string target;
  ASSERT_EQ(zx::lock_file_name_get(kb.s, a, &target), 0);
  ASSERT_EQ(zx::file_write_all(kb.s, target.c_str(), "whole", 5), 0);
  EXPECT_EQ(zxtest::read_file(target), "whole");
  EXPECT_TRUE(temp_files(kb.dir.path()).empty());
  EXPECT_EQ(zx::lock_release(kb.s, a), 0);
  EXPECT_FALSE(exists(kb.lck("enusa.loc.zem")));
}

// A lock file that nothing holds is taken over; one whose folder cannot be
// written gives -6003 naming the file and saying why; a missing file is
// "not found", not "locked".
TEST(Lock, StatusesSayWhatHappened) {
  Kb kb;
  write_file(kb.lck("frfra.loc.zem"), "");  // left by a holder long gone
  Lock a(kb.s);
  ASSERT_EQ(zx_lock_create(kb.s, "frfra.loc", 7, a, nullptr), 0);
  EXPECT_EQ(kb.s.last_error_code(), 802);
  EXPECT_EQ(zx::lock_release(kb.s, a), 0);
  EXPECT_FALSE(exists(kb.lck("frfra.loc.zem")));

  // In a child without root's right to write anywhere: the folder is
  // read-only to it.
  ASSERT_EQ(::chmod(kb.dir.path().c_str(), 0555), 0);
  const std::string folder = kb.dir.path(), file = kb.dir.file("enusa.loc.zem");
  int failed = zxtest::run_unprivileged([&] {
    zx_session_info_* s = nullptr;
    zx_lock* l = nullptr;
    if (zx_aaaavg(&s, nullptr) < 0 || zx_path_set(s, folder.c_str()) != 0 || zx_lock_init(s, &l) != 0) return 1;
    if (zx_lock_create(s, "enusa.loc", 7, l, nullptr) != -6003) return 2;
    int errors = 0, code = 0;
    char text[4200] = {0};
    zx_error_count_get(s, &errors);
    zx_error_info_get(s, &code, text);
    const std::string t = text;
    if (errors != 1 || code != -6003) return 3;
    if (t.find("could not be created") == std::string::npos || t.find(file) == std::string::npos) return 4;
    if (t.find("Permission denied") == std::string::npos) return 6;  // the system's own cause
    if (zx::lock_release(s, l) != -10000) return 5;
    zx_lock_free(s, l);
    zx_close(s);
    return 0;
  });
  ::chmod(kb.dir.path().c_str(), 0700);
  EXPECT_EQ(failed, 0) << "failed check " << failed;
}

namespace {

int mode_of(const std::string& path) {
  struct stat sb;
  return ::lstat(path.c_str(), &sb) == 0 ? static_cast<int>(sb.st_mode & 07777) : -1;
}

// What check returns, run in a child process as the user uid in the groups
// given (the first is its own).
int as_user(uid_t uid, const std::vector<gid_t>& groups, const std::function<int()>& check) {
  const pid_t child = fork();
  if (child < 0) return 100;
  if (child == 0) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(groups[0]) != 0 || ::setuid(uid) != 0) _exit(101);
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 102;
  return WEXITSTATUS(status);
}

}  // namespace

// A file's lock file opens only for those who may write its folder, as the
// folder's own lock file does: read and write for the classes of users that
// may write the folder, in the folder's group; a user who may only read the
// folder cannot open it, and so cannot lock it to hold editors up.  One
// left by a holder long gone that is not so is taken over and made so;
// one that a member of the folder's group may not open (made before the
// folder was shared) is put right by a new one renamed over it.
TEST(Lock, ALockFileOpensOnlyForThoseWhoMayWriteItsFolder) {
  const bool root = ::geteuid() == 0;
  const struct {
    mode_t folder;
    int lock_file;
  } rows[] = {{0755, 0600}, {0775, 0660}, {0777, 0666}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder);
    Kb kb;
    ASSERT_EQ(::chmod(kb.dir.path().c_str(), row.folder), 0);
    const std::string lck = kb.lck("enusa.loc.zem");
    for (bool stale : {false, true}) {
      if (stale) write_file(lck, "");  // left by a holder long gone, as the umask made it
      Lock a(kb.s);
      ASSERT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, a, nullptr), 0) << kb.s.last_error_text();
      EXPECT_EQ(mode_of(lck), row.lock_file);
      if (root) {
        // One who may only read the folder.
        const int opened = as_user(65534, {65534}, [&lck] {
          const int fd = ::open(lck.c_str(), O_RDONLY);
          return fd >= 0 ? 1 : 0;
        });
        EXPECT_EQ(opened, row.folder == 0777 ? 1 : 0);
      }
      EXPECT_EQ(zx::lock_release(kb.s, a), 0);
    }
  }
  if (!root) {
    std::printf("skipped (needs root to run other users): a lock file a member may not open\n");
    return;
  }
  constexpr gid_t GROUP = 5000;
  Kb kb;
  const std::string folder = kb.dir.path(), lck = kb.lck("enusa.loc.zem");
  ASSERT_EQ(::chown(folder.c_str(), 1001, GROUP), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
  write_file(lck, "");
  ASSERT_EQ(::chown(lck.c_str(), 1001, 1001), 0);
  ASSERT_EQ(::chmod(lck.c_str(), 0600), 0);
  const int taken = as_user(1002, {1002, GROUP}, [&folder, &lck] {
    Session s(nullptr, true);
    zx_lock* l = nullptr;
    if (zx_path_set(s, folder.c_str()) != 0 || zx_lock_init(s, &l) != 0) return 1;
    if (zx_lock_create(s, "enusa.loc", 7, l, nullptr) != 0) return 2;
    if (s.last_error_code() != 802) return 3;
    struct stat sb;
    if (::stat(lck.c_str(), &sb) != 0 || (sb.st_mode & 07777) != 0660 || sb.st_gid != GROUP) return 4;
    return zx_lock_free(s, l) == 0 ? 0 : 5;
  });
  EXPECT_EQ(taken, 0);
  EXPECT_FALSE(exists(lck));
}

// What stands at a lock file's name: a symbolic link (wherever it leads) is
// replaced by a lock file, never followed, and what it leads to keeps its
// bytes; a second name of another file is taken over as any lock file whose
// holder ended; a folder there is refused, naming the folder to remove.
TEST(Lock, ALinkAtALockFilesNameIsReplacedAndAFolderThereRefused) {
  const struct Row {
    const char* what;
    std::function<void(const Kb&, const std::string& lck)> put;
    int status;
    const char* says;
  } rows[] = {
      {"a symbolic link to another file",
       [](const Kb& kb, const std::string& lck) { std::filesystem::create_symlink(kb.dir.file("other"), lck); }, 0,
       nullptr},
      {"a symbolic link that leads nowhere",
       [](const Kb& kb, const std::string& lck) { std::filesystem::create_symlink(kb.dir.file("none"), lck); }, 0,
       nullptr},
      {"a symbolic link to a folder",
       [](const Kb& kb, const std::string& lck) { std::filesystem::create_symlink(kb.dir.file("sub"), lck); }, 0,
       nullptr},
      {"a second name of another file",
       [](const Kb& kb, const std::string& lck) { std::filesystem::create_hard_link(kb.dir.file("other"), lck); }, 0,
       nullptr},
      {"a folder", [](const Kb&, const std::string& lck) { std::filesystem::create_directory(lck); }, -6003,
       "' is where its lock file belongs. To put it right, remove that folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Kb kb;
    write_file(kb.dir.file("other"), "other bytes");
    std::filesystem::create_directory(kb.dir.file("sub"));
    const std::string lck = kb.lck("enusa.loc.zem");
    row.put(kb, lck);
    Lock a(kb.s);
    EXPECT_EQ(zx_lock_create(kb.s, "enusa.loc", 7, a, nullptr), row.status) << kb.s.last_error_text();
    if (row.says) {
      EXPECT_NE(kb.s.last_error_text().find("'" + lck + row.says), std::string::npos) << kb.s.last_error_text();
      EXPECT_TRUE(std::filesystem::is_directory(lck));
    } else {
      struct stat sb;
      ASSERT_EQ(lstat(lck.c_str(), &sb), 0);
      EXPECT_TRUE(S_ISREG(sb.st_mode));
      EXPECT_EQ(sb.st_nlink, 1u);
    }
    EXPECT_EQ(zxtest::read_file(kb.dir.file("other")), "other bytes");
    EXPECT_TRUE(std::filesystem::is_empty(kb.dir.file("sub")));
    EXPECT_FALSE(exists(kb.dir.file("none")));
  }
}

// Editors in many processes lock one file at once, and one in three ends
// while it holds the lock (its lock file left for the next to take over):
// never do two hold it at once (one that looked at a lock file as another
// took it over never puts its own in the place of the new one), and a lock
// file left so goes with the next lock in its folder.
TEST(Lock, EditorsTakingOverEachOthersLockFilesNeverHoldOneFileTogether) {
  constexpr int PROCESSES = 4, HOLDS = 200;
  struct Shared {
    std::atomic<int> holder, holds, together, failed;
  };
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  Shared* shared = new (mem) Shared();
  Kb kb;
  const std::string folder = kb.dir.path();
  std::vector<pid_t> editors;
  for (int p = 0; p < PROCESSES; ++p) {
    const pid_t editor = fork();
    if (editor == 0) {
      for (int n = 0; shared->holds < HOLDS; ++n) {
        // Each attempt a process of its own, which may end holding the lock.
        const pid_t attempt = fork();
        if (attempt == 0) {
          zx_session_info_* s = nullptr;
          zx_lock* lock = nullptr;
          if (zx_aaaavg(&s, nullptr) < 0 || zx_path_set(s, folder.c_str()) < 0 || zx_lock_init(s, &lock) != 0)
            _exit(1);
          const int rc = zx_lock_create(s, "enusa.loc", 7, lock, nullptr);
          if (rc < 0) _exit(rc == -802 ? 0 : 1);
          const int me = getpid();
          if (shared->holder.exchange(me) != 0) ++shared->together;
          ++shared->holds;
          usleep(100);
          int still = me;
          shared->holder.compare_exchange_strong(still, 0);
          if (n % 3 == 0) _exit(0);  // ends holding it
          zx_lock_free(s, lock);
          zx_close(s);
          _exit(0);
        }
        int status = -1;
        if (waitpid(attempt, &status, 0) != attempt || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++shared->failed;
      }
      _exit(0);
    }
    editors.push_back(editor);
  }
  for (const pid_t editor : editors) ASSERT_EQ(waitpid(editor, nullptr, 0), editor);
  EXPECT_GE(shared->holds.load(), HOLDS);
  EXPECT_EQ(shared->together.load(), 0);
  EXPECT_EQ(shared->failed.load(), 0);
  // One more ends holding it: the next lock there removes what it left.
  const pid_t ended = fork();
  if (ended == 0) {
    zx_session_info_* s = nullptr;
    zx_lock* lock = nullptr;
    _exit(zx_aaaavg(&s, nullptr) >= 0 && zx_path_set(s, folder.c_str()) >= 0 && zx_lock_init(s, &lock) == 0 &&
                  zx_lock_create(s, "enusa.loc", 7, lock, nullptr) >= 0
              ? 0
              : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(ended, &status, 0), ended);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(exists(kb.lck("enusa.loc.zem")));
  {
    Lock last(kb.s);
    EXPECT_EQ(zx_lock_create(kb.s, "frfra.loc", 7, last, nullptr), 0);
    EXPECT_FALSE(exists(kb.lck("enusa.loc.zem")));
  }
  EXPECT_FALSE(exists(kb.lck("frfra.loc.zem")));
  munmap(mem, sizeof(Shared));
}
