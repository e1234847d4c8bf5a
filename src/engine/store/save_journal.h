// A save that writes several files (a locale and the locales a change of it
// reaches) as one: after a failure, or a crash at any point, either every
// file is new or every one is old.
//
// How to use it
//   save_journal j;
//   j.begin(s, targets)     the journal is written beside the first target
//                           and each existing target's bytes are kept under
//                           a second name (a hard link: the atomic write that
//                           replaces the target leaves them there);
//   write each target       (atomic_writer, as any file write);
//   j.commit()  or  j.rollback()
//   A journal destroyed while open is rolled back.
//
// Files: "<folder>/.save-journal.<pid>.<n>.log" lists each target and its
// kept copy ("-" for a target that did not exist), closed by a line "end";
// commit renames it to ".done" before the kept copies go.  The process that
// saves holds the kernel's lock of the journal while it is open, so that a
// journal whose lock is free belongs to a save that ended without finishing.
//
// Recovery (save_journal_recover, run before a locale is loaded): a ".log"
// journal of an ended save is rolled back (each kept copy renamed over its
// target, each new target removed), a ".done" one completed (the kept copies
// removed); then the journal goes, and the temporary files of ended writers.
// A journal without its "end" line was cut before any target was touched and
// is only removed.
//
// Statuses: 0; -6003 (recorded with message 801 naming the file and what
// failed); -1 for an unusable target name.
#pragma once

#include <string>
#include <vector>

struct zx_session_info_;

namespace zx {

struct fio_file;

class save_journal {
 public:
  save_journal() = default;
  ~save_journal();
  save_journal(const save_journal&) = delete;
  save_journal& operator=(const save_journal&) = delete;

  // Targets are full paths; a symbolic link stands for the file it leads to.
  // On failure nothing is kept and no journal is left.
  int begin(zx_session_info_* s, const std::vector<std::string>& targets);
  // Every target written: the new set stands.  On failure the targets are
  // put back (a failed commit is a failed save).
  int commit();
  // Every target back as it was.  When a step fails the journal stays, for
  // the next recovery to finish.
  int rollback();
  bool open() const { return lock_ != nullptr; }

 private:
  struct entry {
    std::string target;
    std::string kept;  // empty: the target did not exist
  };
  int fail(const std::string& file, const char* why);
  void close();

  zx_session_info_* s_ = nullptr;
  std::string path_;  // the journal
  std::vector<entry> entries_;
  fio_file* lock_ = nullptr;
};

// Finishes the recorded saves of ended processes in folder.  0, or -6003
// when one cannot be finished (its journal then stays).
int save_journal_recover(zx_session_info_* s, const std::string& folder);
// The same for every folder of the session's search path.
int save_journal_recover_path(zx_session_info_* s);

}  // namespace zx
