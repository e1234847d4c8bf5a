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
//                           user with the target's mode, group, access ACL
//                           and extended attributes (its owner too, made by
//                           the superuser), readable
//                           by the folder's group where that group may write
//                           the folder, which no write over the target can
//                           change, given its name only once it is whole)
//                           and writes the journal beside the first target
//                           (readable by whoever may read a file it names,
//                           and by the folder's group as the kept copies);
//   write each target       (atomic_writer, as any file write: the journal
//                           records what each write puts there before the
//                           target is replaced);
//   j.commit()  or  j.rollback()
//   A journal destroyed while open is rolled back, and so is one whose
//   session is closed (save_journals_end).  Only the writes of the
//   saving session are recorded; another session's are its own, as another
//   process's are.  Sessions are told apart by their ids, never their
//   addresses.  A commit first checks that each target the save wrote
//   holds what it wrote last there: one changed meanwhile fails the
//   commit, which rolls back.  A rollback first
//   checks that each kept copy it would put back holds what the save kept:
//   where one differs it puts nothing back, and the journal stays.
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
// Folder locks (folder_lock.h): a save holds its targets' folders
// exclusively from begin to its end; a locale load holds every folder of
// the search path shared while it reads.  A load whose lock file went
// meanwhile reads again; a save looks once its journal is written (from
// then on a load finds the journal), and waits for the loads that hold the
// lock file now there.  Whatever became of the lock file, a ".log" journal
// whose own lock (byte 0, held exclusively by the saving process) is held
// belongs to a save under way, which recovery never rolls back; and a
// journal is given its name only where none is, so two saves that each
// believe they hold a folder cannot both go on: the second is refused
// (-802), told that a save is under way there, to be tried again once it
// has ended.  A child the process forks has no save under way: its writes
// are recorded in no journal of its parent's, and a save_journal object it
// inherited is not open there (it undoes nothing).
//
// A load that reads a folder unguarded (folder_lock.h) looks at its
// journals before and after it reads.  Recovery
// finishes a journal only in a folder it holds exclusively; elsewhere it
// reads the journal, and loads read the locales a ".log" journal names as
// its save found them, each file it wrote from its kept copy (checked
// against what the journal recorded) or as not there where it made it
// (search_path::read_instead); where the kept copies do not allow that,
// they refuse those locales ("waits for a process that can write the
// folder").  While the saving process still holds the journal they wait up
// to the bound first, and so they do while a recovery of another process
// finishes it (which holds its byte 1 shared meanwhile, as the kept copies
// go): then they read the set it leaves.  A load that read around a journal
// that went, or was being finished, meanwhile reads again.
//
// A save that finds, once it holds its folders, the journal of a save that
// ended since its recovery looked finishes it there and then, when every
// file it names lies in those folders.
//
// In a sticky folder only a file's owner, the folder's owner or the
// superuser may rename or remove it: a save over a file of another user's
// is refused at begin, naming the sticky bit and that user, before
// anything is made; a journal whose files (its own, its kept copies, the
// files its rollback would put back) are another user's is left to them,
// its locales read as its save found them (as a user who may only read
// the folder reads them), and a save there is refused, naming them.
//
// A save writes only into the folders it locked.  Each is checked where
// the save goes on by path: a write of the saving session to a folder
// named as one of them (the path given to begin, or the one it leads to)
// that is another folder now is refused, and so are a commit and a
// rollback once one of them is no longer at its path (moved away, another
// put there).  Nothing more is done there by path: the journal, with what
// the save wrote, stays in the folder moved away for the next recovery.
//
// Recovery (run by the first locale load of a session along a search path,
// again when a load finds a journal it has not seen, and by
// zx_save_journal_recover): the temporary files of ended writers are
// removed, each once no writer holds its lock (fio_temp_claim), whatever
// process-id namespace it ran in (their kept copies too, whose locks their
// save holds until it ends, once no journal is left to name them, where
// they hold what their files hold; any other is what a file held before a
// save whose journal went, and stays, named in warning 6003), a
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
// commit and rollback give -6003 for a folder replaced (reported, naming
// it), and commit gives it unreported once the session was closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/folder_lock.h"
#include "platform/fio.h"

struct zx_session_info_;
struct search_path;

namespace zx {

// The largest journal: a save names a handful of files.
constexpr size_t JOURNAL_MAX = 1 << 20;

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
  // What the close of the session that began it does: an open save is
  // rolled back (true then) and the journal ended; a commit of it is
  // refused (-6003) from then on, a rollback gives 0.
  bool end_with_session();
  bool ended_with_session() const { return ended_with_session_; }
  // The id of the session whose open save this is (0: none), and the
  // journal's path.
  uint64_t session() const { return open() ? session_ : 0; }
  const std::string& path() const { return path_; }

 private:
  friend std::string save_journal_before_replace(const zx_session_info_* s, const std::string& target,
                                                 const std::string& temp);
  int fail(const std::string& file, const std::string& why);
  void close();
  void kept_copies_drop();
  std::string record_written(size_t entry, const std::string& temp);
  bool inherited() const;
  int refuse_inherited();
  std::string replaced_folder() const;
  std::string replaced_for(const std::string& target, const fio_folder_id& now) const;
  int refuse_replaced(const std::string& folder);

  zx_session_info_* s_ = nullptr;
  uint64_t session_ = 0;  // s_'s id
  bool ended_with_session_ = false;
  std::string folder_;  // the journal's
  std::string path_;    // the journal
  std::vector<journal_entry> entries_;
  // Each folder of the save by the paths it was named and found by, with
  // the identity of the folder it locked.
  std::vector<std::pair<std::string, fio_folder_id>> named_;
  fio_file* lock_ = nullptr;
  std::vector<fio_file*> kept_held_;  // the kept copies' locks
  long owner_ = 0;  // the process that began the save
  folder_locks folders_;
};

// What the close of session s does first (session_saves_end): each save it
// left open is rolled back and its locks and journal let go.  Whether
// there was one.
bool save_journals_end(zx_session_info_& s);

// Finishes the recorded saves of ended processes in every folder of the
// session's search path.  0; W_KEPT_AS_CHANGED when it kept a file that
// differs from what it expected (counted in the path's kept_as_changed
// too, messages on or off); -6003 when one is refused or cannot be
// finished (here: its journal then stays, and a session that may not
// finish it does not read around it), -802 when the wait for the folders
// ran out or a save under way holds a journal there.
int save_journal_recover_path(zx_session_info_* s);
// What a locale load does first: recovery when the session has not yet
// looked through a folder of its search path or a journal it has not seen
// is there (waiting until the deadline for a save under way in a folder it
// cannot lock), then hold holds the folders shared until it is destroyed.
// 0, -6003 when a journal is refused, -802 when a wait ran out.  The
// locales a journal left unfinished names are in the path's
// locales_refused.
int save_journal_before_load(zx_session_info_* s, folder_locks& hold, wait_deadline deadline);

// Whether the journals in the folders of hold (but those a save of this
// session holds) are the ones recovery left, each as it left them and none
// being finished by another process: what a load read through the path's
// read_instead is then the set recovery meant.
bool save_journals_as_left(const folder_locks& hold, const search_path& path);

// Why nothing is locked or written at path: it is a save's kept copy (one
// the session reads in the place of its file names who can finish that
// save), or a name made from one; "" for any other.
std::string kept_copy_read_only(const zx_session_info_* s, const std::string& path);

// The key of a locale in the path's locales_refused: the name its file
// (a bare name or a path) is loaded by, "enusa" for "enusa.loc.zem", in
// lower case.
std::string journal_locale_key(const std::string& file);

// Called by atomic_writer::commit with its session, its target and its
// finished temporary file, just before the rename: an open save of that
// session that names the target records in its journal what it writes
// there.  "" to go on, else why the write fails.
std::string save_journal_before_replace(const zx_session_info_* s, const std::string& target,
                                        const std::string& temp);

// The warning of a recovery that kept a target changed by hand since its
// save began, or a kept copy that no journal names (the message names
// each).
constexpr int W_KEPT_AS_CHANGED = 6003;

}  // namespace zx
