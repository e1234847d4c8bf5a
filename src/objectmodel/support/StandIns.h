// Our stand-ins for the outside file and character libraries the object
// model was written against: paths on std::filesystem, and the engine's own
// rule for comparing names without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zx_session_info_;

namespace TVPP {

// 0 when the path exists (file or folder), else nonzero.
int FileStat(const std::string& path);
// True when the path is a symbolic link that leads to no file.
bool LinkLeadsNowhere(const std::string& path);
// True when the path names an existing folder.
bool FolderExists(const std::string& path);
// The path as it reads from the current folder now: a relative one joined
// to it (links and ".." are left for the walk of whoever opens it), a rooted
// one as it is; empty when the current folder cannot be had.
std::string AbsolutePath(const std::string& path);
// The folder and the file name joined with one separator.
std::string FileJoin(const std::string& folder, const std::string& name);
// The folder part (empty when there is none) and the file name of a path.
void FileSplit(const std::string& path, std::string& folder, std::string& name);
// 0 when the file was removed, else nonzero (a missing file too).
int FileDelete(const std::string& path);
// True for a name without any folder part: not empty, no separator ("/" or
// "\\"), no drive ("C:"), not "." or "..".  Names read from knowledge-base
// content are followed only when bare.
bool IsBareFileName(const std::string& name);
// Copies source to target through the engine (zx_file_copy_new), never
// replacing a file: made as every file a save makes (the folder's group
// and bits), linked into place only when whole.  0 on success; nonzero,
// with no target made, when the target exists or anything fails.
int FileCopy(zx_session_info_* session, const std::string& source, const std::string& target);
// Moves source to target only when the target does not exist (a file of
// that name made meanwhile by anyone is never replaced): 0 when moved;
// nonzero, with source left where it was, otherwise.
int FileMoveNoReplace(const std::string& source, const std::string& target);
// The file a symbolic link at path leads to when that file lies in none of
// folders (each compared as the folder it is, links followed): a save would
// write it outside them.  Empty when path is no link, leads into one of
// them, or leads nowhere.
std::string LinkLeadingOutOf(const std::string& path, const std::vector<std::string>& folders);
// Whether files can be made and replaced in the folder.
bool FolderWritable(const std::string& folder);
// What a file is, to tell whether it is still the one read: where it is
// (device, inode), its size and times, and a hash of its bytes.  known is
// false when the file could not be read.
struct FileIdentity {
  bool known = false;
  unsigned long long device = 0, inode = 0;
  long long size = -1, modifiedNs = 0, changedNs = 0;
  uint64_t hash = 0;
};
FileIdentity FileIdentityOf(const std::string& path);
// Whether the file at path holds what it held when identity was taken: the
// same file untouched, or other bytes equal to them (a copy put back).
bool FileStillHolds(const std::string& path, const FileIdentity& identity);
// Tests only: the copy after the next count copies fails while writing.
// A negative count (the default) injects nothing.
void FileCopyFailAfter(int count);

// Whether two UTF-8 texts are equal ignoring case, by full case folding
// ("Straße" equals "STRASSE"); ill-formed text compares byte for byte.
bool EqualIgnoringCase(const std::string& a, const std::string& b);

}  // namespace TVPP
