// A save that writes several files (a locale and the locales a change of it
// reaches) as one: after a failure, or a crash at any point, either every
// file is new or every one is old; and a load in another process sees every
// file of a save old or every one new.
//
// How to use it
//   save_journal j;
//   j.begin(s, targets)     takes the folders of the targets for the save,
//                           keeps each existing target's bytes in a copy
//                           beside it (a file of its own, made by the saving
//                           user with the target's mode and group, which no
//                           write over the target can change) and writes the
//                           journal beside the first target;
//   write each target       (atomic_writer, as any file write: the journal
//                           records what each write puts there before the
//                           target is replaced);
//   j.commit()  or  j.rollback()
//   A journal destroyed while open is rolled back.
//
// Targets are locale files ("<iso>.loc.zem", ".tvd" or ".xml") in folders of
// the session's search path, named by a path as file_find gives it (rooted,
// or relative to the current folder as the search path's folders are).  A
// target that is a symbolic link stands for the file it leads to, which must
// lie in a folder of the search path too: a link leading out of them is
// refused, as the journal and the kept copy would lie where no recovery
// looks.
//
// Files: "<folder>/.save-journal.log" lists each target, its kept copy and
// what the target held ("-" and "-" for a target that did not exist), the
// paths relative to the journal's folder, so that they mean the same from
// any current folder and in a copy of the knowledge base; a line "end"
// closes the list.  After it, a line "wrote" for each write of a target,
// with what it holds, appended and flushed before that target is replaced.
// What a file holds is its size and a hash of its bytes ("<size>:<16 hex
// digits>"), the same in a copy.  Commit renames it to
// ".save-journal.done" before the kept copies go.  The process that saves
// holds the kernel's lock of the journal's byte 0 exclusively while it is
// open (which no user who may only read the journal can take), so that a
// journal whose lock is free belongs to a save that ended without
// finishing.
//
// Folder locks: each folder's lock file ".folder.lock", whose bytes
// carry the kernel's locks (fio_byte_lock_try): a save holds byte 1 of its
// targets' folders exclusively from begin to its end; a locale load holds
// it shared in every folder of the search path while it reads, and recovery
// looks through them shared, holding them exclusively only to finish a
// journal.  Each waits for the other up to a bound (10 s, one deadline for
// a whole load or begin) and then gives -802 naming the folder and what
// holds its lock.  A save that waits for loads to end holds byte 0, the
// gate, meanwhile: loads that find it held wait behind it, so that a stream
// of loads cannot keep a save out.  A load that waits holds byte 2 shared
// meanwhile, and a save that holds nothing yet lets such loads in first, so
// that a stream of saves cannot keep loads out either.  The saves of this
// process do not block its own loads.
//
// A lock holds a folder only while its file is the one named ".folder.lock"
// there: one removed, or replaced, since it was opened holds nothing up, and
// a lock taken on it is given up and taken again on the file at that name.
// A load whose lock file went meanwhile reads again; a save looks once its
// journal is written (from then on a load finds the journal), and waits for
// the loads that hold the lock file now there.  Whatever became of the lock
// file, a ".log" journal whose own lock (byte 0, held exclusively by the
// saving process) is held belongs to a save under way, which recovery never
// rolls back; and a journal is given its name only where none is, so two
// saves that each believe they hold a folder cannot both go on: the second
// is refused (-802), told that a save is under way there, to be tried
// again once it has ended.
//
// Only a process that may write a folder can open its lock file (read and
// write permission for those who may write the folder, the folder's group
// where that group may write it, none for anyone else; never through a
// link; fio_folder_lock_file), so a user who may only read a knowledge
// base can neither block a load nor keep a save out.  A save, or a
// recovery, that finds the lock file otherwise (published with the rest of
// the knowledge base, shared with a group after it was made, made by a user
// who could not give it the folder's group), or finds one it may not open
// in a folder it may write, puts a new one as it should be in its place
// (unless a save holds it): whoever holds the old one, a reader too, holds
// nothing up any more.  Where it cannot, the refusal says why and what would
// put it right.  A child the process forks holds none of these locks, nor
// a journal's (fio.h, FIO_MODE_LOCKS), and has no save under way: its
// writes are recorded in no journal of its parent's, and a save_journal
// object it inherited is not open there (it undoes nothing).
//
// Such a user, or any load where no lock file has been made yet (or one it
// may not open), reads those folders unguarded: the load looks at their
// locale files and journals before and after it reads, and reads again when
// a save of another process changed them meanwhile (locl_load).  Recovery
// finishes a journal only in a folder it holds exclusively; elsewhere it
// reads the journal, and loads refuse only the locales a ".log" journal
// names ("waits for a process that can write the folder"), and wait up to
// the bound first while the saving process still holds the journal.
//
// Recovery (run by the first locale load of a session along a search path,
// again when a load finds a journal it has not seen, and by
// zx_save_journal_recover): the temporary files of ended processes are
// removed (their kept copies too, once no journal is left to name them), a
// ".log" journal of an ended save is rolled back, a ".done" one completed
// (the kept copies removed), and the journal goes.  Rolling back puts back
// only what is still as the save wrote it (its kept copy renamed over it,
// or a target that did not exist removed); a target still as the save
// found it is left; a target that holds anything else was changed since
// (restored by hand, say): it is kept as it is, and a warning
// (W_KEPT_AS_CHANGED, message 57) names it.  A journal of an older engine
// ("save journal 2", which records neither) is rolled back as that engine
// did: each kept copy renamed over its target, each new target removed.
// Knowledge-base files are data users hand each other, so a journal is
// used only when it proves itself the engine's: at most JOURNAL_MAX bytes,
// whole, every target a locale file in a folder of the search path, every
// kept copy beside its target under the kept-copy name, each a regular
// file (no link).  Any
// other journal is reported (-6003, message 57 naming it) and left as it is
// with every file it names: no locale is loaded along that search path
// until it is dealt with.  A journal that is sound but cannot be finished
// here stays too; then only the locales it names are refused.  So does a
// journal of this version whose save was made along another search path:
// sound, but naming locale files in folders that exist out of this one;
// the text names those folders, as a process along a search path that
// holds them finishes it.
//
// Statuses: 0; -6003 (recorded with a message naming the file and what
// failed, also when a target's folder cannot be locked for the save); -802
// when a wait for a folder ran out; -1 for a target that is no locale file
// in a folder of the search path (recorded, naming it); -6005 for a target
// that the session locked under that path, which leads to another file now
// (the current folder changed since): nothing is made anywhere then.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

struct zx_session_info_;
struct search_path;

namespace zx {

struct fio_file;
struct fio_folder;

// The largest journal: a save names a handful of files.
constexpr size_t JOURNAL_MAX = 1 << 20;

// When a wait for folders gives up: one for a whole load, or begin.
using wait_deadline = std::chrono::steady_clock::time_point;
// Now and the bound (save_journal_wait_set).
wait_deadline save_journal_deadline();

// A set of folders (two names of one folder count once), each opened with
// its lock file when this process can open one, and locked together.
class folder_locks {
 public:
  folder_locks() = default;
  ~folder_locks();
  folder_locks(const folder_locks&) = delete;
  folder_locks& operator=(const folder_locks&) = delete;

  // Opens each folder that exists (the others are left out) and the lock
  // files there are.  0, or -1001.
  int open(const std::vector<std::string>& paths);
  // Every folder's lock, all or none: shared for a load, exclusive for a
  // save or a recovery (which makes the lock files that are missing, and
  // puts right those that are not as they should be).  Folders that a save
  // of this process holds are left out (its own loads and recoveries go
  // on; another save there gives -802 at once), and so are those this
  // process has no lock file of, which stay unguarded.  Waits until the
  // deadline, then -802 (reported, naming the folder, what holds its lock,
  // and its journal when it has one).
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
  // Marks the folders as held by a save of this process until close.
  void hold_for_save();
  void close();
  // Whether a folder is read unguarded: neither locked by this call nor
  // held by a save of this process.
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
    bool own_save = false;          // held by a save of this process
    bool gate = false;              // its gate held
    bool waiting = false;           // a load's mark that it waits held
    // Read unguarded: neither locked by this call nor held by a save of
    // this process.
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
};

// One file of a save, as its journal records it.
struct journal_entry {
  std::string target;  // the real path
  std::string kept;    // its kept copy; empty: the target did not exist
  std::string found;   // what the target held when the save began, "" when it did not exist
  std::vector<std::string> wrote;  // what the save put there, each write
  bool checked = true;  // false: an older engine's journal, which records neither
};

class save_journal {
 public:
  save_journal() = default;
  ~save_journal();
  save_journal(const save_journal&) = delete;
  save_journal& operator=(const save_journal&) = delete;

  // On failure nothing is kept and no journal is left.
  int begin(zx_session_info_* s, const std::vector<std::string>& targets);
  // Every target written: the new set stands.  On failure the targets are
  // put back (a failed commit is a failed save).  A kept copy that cannot
  // be removed leaves the ".done" journal for the next recovery.
  int commit();
  // Every target back as it was.  When a step fails the journal stays, for
  // the next recovery to finish.
  int rollback();
  // A journal a forked child inherited stays its parent's: it is not open
  // there, begin only forgets it, and commit and rollback refuse (-6003).
  bool open() const { return lock_ != nullptr && !inherited(); }

 private:
  friend std::string save_journal_before_replace(const std::string& target, const std::string& temp);
  int fail(const std::string& file, const std::string& why);
  void close();
  void kept_copies_drop();
  std::string record_written(size_t entry, const std::string& temp);
  bool inherited() const;
  int refuse_inherited();

  zx_session_info_* s_ = nullptr;
  std::string folder_;  // the journal's
  std::string path_;    // the journal
  std::vector<journal_entry> entries_;
  fio_file* lock_ = nullptr;
  long owner_ = 0;  // the process that began the save
  folder_locks folders_;
};

// Finishes the recorded saves of ended processes in every folder of the
// session's search path.  0, -6003 when one is refused or cannot be
// finished (here: its journal then stays), -802 when the wait for the
// folders ran out or a save under way holds a journal there.
int save_journal_recover_path(zx_session_info_* s);
// What a locale load does first: recovery when the session has not yet
// looked through a folder of its search path or a journal it has not seen
// is there (waiting until the deadline for a save under way in a folder it
// cannot lock), then hold holds the folders shared until it is destroyed.
// 0, -6003 when a journal is refused, -802 when a wait ran out.  The
// locales a journal left unfinished names are in the path's
// locales_refused.
int save_journal_before_load(zx_session_info_* s, folder_locks& hold, wait_deadline deadline);

// The key of a locale in the path's locales_refused: the name its file
// (a bare name or a path) is loaded by, "enusa" for "enusa.loc.zem", in
// lower case.
std::string journal_locale_key(const std::string& file);

// Called by atomic_writer::commit with its target and its finished
// temporary file, just before the rename: an open save of this process
// that names the target records in its journal what it writes there.  ""
// to go on, else why the write fails.
std::string save_journal_before_replace(const std::string& target, const std::string& temp);

// The warning of a recovery that kept a target changed by hand since its
// save began (the message names each).
constexpr int W_KEPT_AS_CHANGED = 6003;

// The bound of every wait for a folder, in milliseconds (tests set it).
void save_journal_wait_set(int ms);
int save_journal_wait_ms();

}  // namespace zx
