// The folder locks that keep a locale load from reading half a save, and a
// save from writing where a load reads.
//
// How to use it
//   folder_locks held;
//   held.open(folders)          each folder that exists, with its lock file
//                               when this process can open one;
//   held.lock(s, exclusive, deadline)
//                               all or none: shared for a load, exclusive
//                               for a save or a recovery;
//   ... read, or write ...
//   held.close()                (or its destructor) gives everything back.
//
// Each folder's lock file ".folder.lock" carries the kernel's locks on its
// bytes (fio_byte_lock_try): a save holds byte 1 of its targets' folders
// exclusively from its begin to its end; a locale load holds it shared in
// every folder of the search path while it reads, and recovery looks
// through them shared, holding them exclusively only to finish a journal.
// Each waits for the other up to a bound (10 s, one deadline for a whole
// load or begin) and then gives -802 naming the folder and what holds its
// lock.  A save that waits for loads to end holds byte 0, the gate,
// meanwhile: loads that find it held wait behind it, so that a stream of
// loads cannot keep a save out.  A load that waits holds byte 2 shared
// meanwhile, and a save that holds nothing yet lets such loads in first, so
// that a stream of saves cannot keep loads out either.  A save does not
// block the loads of its own session; every other session, of this process
// too, waits for it as for a save of another process (the kernel's locks
// are held by each open of the lock file, not by the process).
//
// A lock holds a folder only while its file is the one named ".folder.lock"
// there: one removed, or replaced, since it was opened holds nothing up, and
// a lock taken on it is given up and taken again on the file at that name.
//
// Only a process that may write a folder can open its lock file (read and
// write permission for those who may write the folder, the folder's group
// where that group may write it, none for anyone else; never through a
// link; fio_folder_lock_file), so a user who may only read a knowledge
// base can neither block a load nor keep a save out.  A save, or a
// recovery, that finds the lock file otherwise (published with the rest of
// the knowledge base, shared with a group after it was made, made by a user
// who could not give it the folder's group, given a second name by a
// snapshot of the folder by hard links), or finds one it may not open in a
// folder it may write, or a symbolic link or another entry that is no plain
// file at its name, puts a new one as it should be in its place through a
// rename (unless a save holds it): whoever holds the old one, a reader too,
// holds nothing up any more, and neither the snapshot nor what a link leads
// to is touched.  A folder at its name stays, and a save is refused with a
// text that names the folder to remove.  Where it cannot, the refusal says
// why and what would put it right (folder_lock_trouble).  A child the process forks holds none
// of these locks (fio.h, FIO_MODE_LOCKS).
//
// Such a user, or any load where no lock file has been made yet (or one it
// may not open), reads those folders unguarded: the load looks at their
// locale files and journals before and after it reads (unguarded_state),
// and reads again when a save of another process changed them meanwhile
// (locl_load).
//
// Statuses: 0; -802 when a wait ran out (reported, naming the folder, what
// holds its lock, and its journal when it has one); -1001.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct zx_session_info_;
struct search_path;

namespace zx {

struct fio_file;
struct fio_folder;

// The names a save keeps in a folder: the lock file, and its journal while
// the save is open and once it is complete.
constexpr const char* FOLDER_LOCK_FILE = ".folder.lock";
constexpr const char* JOURNAL_OPEN = ".save-journal.log";
constexpr const char* JOURNAL_DONE = ".save-journal.done";

// When a wait for folders gives up: one for a whole load, or begin.
using wait_deadline = std::chrono::steady_clock::time_point;
// Now and the bound (save_journal_wait_set).
wait_deadline save_journal_deadline();
// The bound of every wait for a folder, in milliseconds (tests set it).
void save_journal_wait_set(int ms);
int save_journal_wait_ms();

// "<iso>.loc.zem" (".tvd", ".xml"), in any case: the file of a locale, what
// a save writes and a load reads.
bool locale_file_name(const std::string& name);

// A set of folders (two names of one folder count once), each opened with
// its lock file when this process can open one, and locked together.
class folder_locks {
 public:
  folder_locks() = default;
  ~folder_locks();
  folder_locks(const folder_locks&) = delete;
  folder_locks& operator=(const folder_locks&) = delete;

  // Opens each folder that exists (the others are left out) and the lock
  // files there are.  0, -1001, or -1002 when no descriptor is free for
  // one (reported to s, when given).
  int open(const std::vector<std::string>& paths, zx_session_info_* s = nullptr);
  // Every folder's lock, all or none: shared for a load, exclusive for a
  // save or a recovery (which makes the lock files that are missing, and
  // puts right those that are not as they should be).  Folders that a save
  // of this session holds are left out (its own loads and recoveries go
  // on; another save of it there gives -802 at once), and so are those
  // this process has no lock file of, which stay unguarded.  Waits until
  // the deadline, then -802.
  int lock(zx_session_info_* s, bool exclusive, wait_deadline deadline);
  int lock(zx_session_info_* s, bool exclusive) { return lock(s, exclusive, save_journal_deadline()); }
  void unlock();
  // Whether each folder locked is still locked by the file at its lock
  // file's name (none removed or replaced since).
  bool in_place() const;
  // For a save that holds its folders: the lock of each whose lock file
  // was removed or replaced (or that is not locked) is taken again on the
  // file there now (made when none is), waiting for the loads that hold it.
  // 0, or lock's statuses; a folder it cannot lock is left unlocked.
  int hold_in_place(zx_session_info_* s, wait_deadline deadline);
  // Marks the folders as held by a save of the session s until close.
  void hold_for_save(const zx_session_info_* s);
  void close();
  // Whether a folder is read unguarded: neither locked by this call nor
  // held by a save of this session.
  bool unguarded() const;
  // What each locale file of those folders is now, sorted; and what the
  // one at path is (empty when its folder is not one of them): a file read
  // is one that was there unchanged when it is found in the first.
  void unguarded_state(std::vector<std::string>& out) const;
  std::string unguarded_entry(const std::string& path) const;
  // Whether every open save journal there is one recovery left as it is
  // (a save under way or ended, whose locales are refused), so that the
  // other locale files are a whole set.
  bool unguarded_journals_known(const search_path& path) const;

  struct folder {
    std::string path;  // as given
    fio_folder* handle = nullptr;
    fio_file* lock_file = nullptr;  // null: see lock_status
    int lock_status = 0;            // why there is no lock file (a fio status)
    bool as_it_should_be = true;    // the lock file's owner, group and mode
    bool fix_tried = false;         // a new lock file was tried in its place
    bool locked = false;            // held as lock() was asked
    bool own_save = false;          // held by a save of this session
    bool gate = false;              // its gate held
    bool waiting = false;           // a load's mark that it waits held
    // Read unguarded: neither locked by this call nor held by a save of
    // this session.
    bool unguarded() const { return !locked && !own_save; }
  };
  const std::vector<folder>& folders() const { return folders_; }

 private:
  struct wait_cause;
  int take(folder& f, bool exclusive, bool defer, wait_cause& cause);
  void reopen(folder& f, bool make);
  void lock_file_fix(folder& f);
  void marks_drop();
  std::vector<folder> folders_;
  bool held_for_save_ = false;
  bool exclusive_ = false;  // as lock() was last asked
  uint64_t saver_ = 0;  // the id of the session whose save holds them
};

// Why this process cannot lock a folder (it has no lock file there), for a
// text: the cause, and what would put it right.
std::string folder_lock_trouble(const folder_locks::folder& f);

// The key an entry of a folder (a journal) is known by while it is neither
// replaced nor written.
std::string folder_entry_key(const folder_locks::folder& f, const std::string& name);

}  // namespace zx
