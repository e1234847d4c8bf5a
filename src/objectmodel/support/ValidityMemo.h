// A definition's "valid" kept between runs.  Checking a whole definition
// walks every box and looks each library file up along the search path (a
// folder listing per miss), far more than a run costs; so the answer is
// kept until something it stands on changes:
//   - the edit count, bumped by NoteEdit wherever knowledge-base content may
//     change: every write to a definition, a datatype or a locale passes the
//     writable check, which notes it; a box added, removed or moved in a
//     group notes it too; a locale object made or ended notes it;
//   - the search path: the knowledge base object notes an edit when it
//     sets one, and the answer keeps the session's path, so that a path
//     set on the session by any other way drops it too; an answer whose
//     files were found along a relative path keeps the current folder
//     too, and holds in that folder only;
//   - every file found: one gone or changed drops the answer.  Where the
//     system can watch their folders, any change there is noticed with one
//     read per check; elsewhere each file is looked at again (one stat).
//     A watch does not follow a symbolic link's target, nor see a link on
//     the way switched: a file reached through a link anywhere on its path
//     is always looked at again.
// Edits are seen at once, by every check.  Files and the search path are
// looked at again by each Valid(), but a run's own check (RunCheck) takes
// an answer looked at in the last millisecond as it is: the run works on
// the libraries loaded already, which a file gone from disk does not
// change, and one system call a run (the watch's read, or a stat per file)
// costs where system calls are dear as much as half the engine's run.
// Only "valid" is kept: an invalid definition is checked again each time.
// Not thread-safe beyond what the definitions are: one thread per object.
#pragma once

#include <sys/types.h>

#include "tarvex82.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "objectmodel/support/ThreadMark.h"

namespace TVPP {

// The edit count, and its bump.
std::uint64_t EditGeneration();
void NoteEdit();

// What a file looked like when it was found.
struct FoundFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  // Stats path; false when it is not there.
  bool Take(const std::string& full);
  // Still there and unchanged.
  bool Unchanged() const;
};

// While one lives (on this thread), every library file found is noted in
// it; a nested one hands its files to the one around it when it ends, so
// a definition that embeds another keeps the other's files too.
class FoundFilesRecording {
 public:
  FoundFilesRecording();
  ~FoundFilesRecording();
  FoundFilesRecording(const FoundFilesRecording&) = delete;
  FoundFilesRecording& operator=(const FoundFilesRecording&) = delete;

  std::vector<FoundFile>& Files() { return files_; }
  const std::vector<FoundFile>& Files() const { return files_; }
  // A file could not be noted (out of memory): no answer may be kept.
  void MarkIncomplete() { incomplete_ = true; }
  bool Incomplete() const { return incomplete_; }
  // The live recording on this thread, or null.
  static FoundFilesRecording* Live();

 private:
  FoundFilesRecording* outer_;
  std::vector<FoundFile> files_;
  bool incomplete_ = false;
};

// Folder watching on or off for the whole process (tests: the look per
// file where no watch can be set).
void FolderWatchForTests(bool on);

// While one lives (on this thread), a kept answer looked at within the
// last RUN_TRUST is taken as it is: a run's own check.
using RunCheck = ThreadMark<struct RunCheckTag>;
inline constexpr std::chrono::milliseconds RUN_TRUST{1};
// Tests: how long a run trusts a look (RUN_TRUST unless set).
void RunTrustForTests(std::chrono::steady_clock::duration trust);

class ValidityMemo {
 public:
  // A kept "valid" that still holds under session's search path (within a
  // RunCheck, one looked at lately is taken as it is); a live recording
  // gets the files it stands on.
  bool Holds(zx_session_info_* session) const;
  // Keeps "valid" as checked at generation (taken before the check) under
  // session's search path with the files recording noted.
  void Keep(std::uint64_t generation, const FoundFilesRecording& recording, zx_session_info_* session);
  void Forget() { generation_ = 0; }

 private:
  std::uint64_t generation_ = 0;  // 0: nothing kept (the count starts at 1)
  std::string searchPath_;
  std::string folder_;  // the current folder relative files were found from, else empty
  std::vector<FoundFile> files_;
  bool watched_ = false;       // the files' folders are watched ...
  std::uint64_t changes_ = 0;  // ... and had seen this many changes
  mutable std::chrono::steady_clock::time_point looked_;  // when the answer was last looked at
};

}  // namespace TVPP
