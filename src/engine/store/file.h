// File access for the whole engine: file types and their extensions, bare
// names looked up along the session's search path, opening, reading and
// deleting files, and the one way every file is written (atomic_writer).
//
// Paths and names are internal UTF-8 text; "/" separates folders.  All I/O is
// binary: bytes go in and out unchanged (the plain container form uses LF,
// the enciphered form CR LF; neither is translated here).
//
// How to use it
//   Reading a whole file:       file_find (or kb_file_find for a name taken
//                                from knowledge-base content), then
//                                file_read_all on the full path.
//   Reading piecewise:           file_open / file_open_path with OF_READ,
//                                file_gets / file_read_bytes, file_close.
//   Writing a file (any file):   atomic_writer: begin, write..., commit.
//                                Never open a target with OF_WRITE to
//                                rewrite it: a failed write would leave it
//                                half-written.  file_write_all is the
//                                one-call form for bytes already in memory.
//   Copying a file:              file_copy (goes through atomic_writer).
//   A name from a file's content (parent locale, ref include, library name):
//                                kb_file_find / kb_file_open, which refuse
//                                anything but a bare name.
//
// Status codes: 0 success; -1 bad file type or unusable name; -801 not found
// (or could not be opened); -802 exists / locked; -803 not found by
// file_find / file_stat_path; -1001 out of memory; -6003 write failure;
// -6004 read failure; -7000 a name refused by the bare-name rule.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

struct zx_session_info_;

namespace zx {

struct fio_file;

// File types (engine numbering) and the extension each adds.
enum file_type : int {
  FT_DAT = 0,  // "dat"
  FT_SCH = 1,  // "sch"
  FT_MCT = 2,  // "mct"
  FT_XML = 3,  // "xml": plain container files
  FT_TVD = 4,  // "tvd": enciphered container files, older extension
  FT_LCK = 5,  // "lck": lock files
  FT_TVV = 6,  // "tvv": vault vocabulary files, older extension
  FT_ZEM = 7,  // "zem": enciphered container files
  FT_ZMV = 8,  // "zmv": vault vocabulary files
};
constexpr int FILE_TYPE_MAX = 8;

// Engine open flags.
enum open_flag : int {
  OF_READ = 1,
  OF_WRITE = 2,         // never truncates
  OF_CREATE = 4,
  OF_NO_SHARE = 8,      // library option; no effect on POSIX
  OF_EXCLUSIVE = 16,    // with OF_CREATE: an existing file gives -802
  OF_NAME_AS_IS = 32,   // take the name unchanged (no extension added)
  OF_LOCKS = 64,        // carries locks, which a forked child does not share
  OF_LOCK_FILE = OF_WRITE | OF_CREATE | OF_EXCLUSIVE | OF_LOCKS,
};

constexpr size_t FILE_NAME_MAX = 16384;  // working buffers for names and paths
constexpr int E_BAD_NAME = -1;

// Message numbers of this unit.
constexpr int MSG_NOT_BARE_NAME = 800;
constexpr int MSG_WRITE_FAILED = 801;

// The extension of a file type (without "."), or null for a type above 8.
const char* file_type_ext(int type);

// The file library's status numbers as engine codes.
int fio_status_to_code(int status);

// An open file.  Freed by file_close.
struct file_handle {
  fio_file* f = nullptr;
};

// Opens name of the given type with engine flags.  The session's options add
// OF_NO_SHARE (0x10000) and OF_EXCLUSIVE (0x20000).  The name gets the type's
// extension unless OF_NAME_AS_IS.  A name with a folder part, or any name when
// s is null, is opened as it is; a bare name is tried in each search-path
// folder in order (exactly, then case-insensitively) and the first open that
// succeeds wins.  0, -1, -801, -802 (an existing file refused by OF_EXCLUSIVE
// in the last folder tried), -1001, or another mapped code.
int file_open(zx_session_info_* s, const char* name, int type, int flags, file_handle** out);
// Opens exactly that path.  0, or a mapped code with *out null.
int file_open_path(const char* path, int flags, file_handle** out);
// Closes and frees (null is ignored).  0, or -6003 when pending bytes could
// not be written.
int file_close(file_handle* h);
// One line, kept with its line end, into buf (at most size - 1 bytes and a
// terminator).  Bytes read, 0 at end of file, -1 on error.
int file_gets(file_handle* h, char* buf, size_t size);
// Up to size bytes.  Bytes read, 0 at end of file, -1 on error.
long file_read_bytes(file_handle* h, void* buf, size_t size);
// Up to size bytes at offset, the position untouched.  Bytes read (fewer only
// at end of file), -1 on error.
long file_read_at(file_handle* h, void* buf, size_t size, long long offset);
// Size of the open file, or -1.
long long file_size_of(file_handle* h);
// Bytes written (>= 0), or -6003.
long file_puts(file_handle* h, const char* text);
long file_write_bytes(file_handle* h, const void* buf, size_t count);
// Cuts the file at the current position.  0, or -801.
int file_truncate(file_handle* h);
// The kernel's advisory lock of an open file, taken without waiting: 0, -802
// when another open file holds it, -1 when the file system has none.
int file_lock_try(file_handle* h);
// Whether the open file is still the file at path.
bool file_is_at(file_handle* h, const char* path);
// A lock file of one file (type "lck") follows its folder's lock file: only
// those who may write the folder may open it.  A new one, so, put in the
// place of the one at path (made under a temporary name, renamed over it):
// 0, or a mapped code (-801 too when none can be made so).
int file_lock_file_replace(const char* path, file_handle** out);
// The lock file at path made held, marked and as it should be before it
// gets its name (fio_lock_file_create): 0 and *out; -802 when a file is
// there; else a mapped code.
int file_lock_file_create(const char* path, file_handle** out);
// The lock file at path opened as it is, for reading and writing (never
// through a symbolic link), to be held in place where it may not be
// replaced (another user's, in a sticky folder): 0 and *out when it is a
// plain file as it should be, with no second name; else a mapped code.
int file_lock_file_open(const char* path, file_handle** out);
// What is at the name of a lock file of one file, looked at without
// following a link: a plain file (opened for reading in *out, to take or
// test its locks; *fit: as it should be, with no second name), nothing, a
// symbolic link or another entry that is no plain file, a folder, one this
// process may not open (or cannot now: too many open files), or no memory.
enum class lock_file_state { plain, missing, link, folder, denied, failed };
lock_file_state file_lock_file_look(const char* path, file_handle** out, bool* fit);
// The mark a holder that may write a lock file puts on it besides its
// kernel lock: the lock of its first byte, exclusive, which no process
// that may only read the file can take (nothing where the file system has
// no such locks).  And whether another open holds that mark.
void file_lock_file_mark(file_handle* h);
bool file_lock_file_marked(file_handle* h);
// 0, or -801.
int file_delete(const char* path);
// Removes the name the open file has now, wherever it lies (a folder on
// the way to the path it was opened at may lead elsewhere since), when
// that entry is still the file.  0, or -801.
int file_delete_open(file_handle* h);
// 0 and path copied to out when a file (not a folder) exists there; -803 when
// not; -1 when out (size bytes with its terminator) cannot hold the path.
int file_stat_path(const char* path, char* out, size_t size);

// 0 bare name, 1 name with a relative folder part, 2 rooted path, -1 unusable
// (null or empty).  "/", "\", a drive "X:", "." and ".." are folder parts.
int path_kind_get(const char* path);
// folder + "/" + name (no second separator after a folder ending in "/" or
// "\"); a null or empty folder gives the name.  The buffer form cuts at
// size - 1 bytes.
std::string path_join(const std::string& folder, const std::string& name);
void path_join(const char* folder, const char* name, char* out, size_t size);

// The name with the extension rules: a leading "." of ext is ignored; a name
// already ending in "." + ext is kept; the older extension of a pair ("tvd"
// for "zem", "tvv" for "zmv") is replaced; any other name gets "." + ext
// appended (a.xml asked as "zem" gives a.xml.zem).  0, or -1 when the result
// does not fit size bytes with its terminator.
int file_name_with_ext(const char* name, const char* ext, char* out, size_t size);
int file_name_with_ext(const std::string& name, const char* ext, std::string& out);
// With OF_NAME_AS_IS the name unchanged, else file_name_with_ext with the
// type's extension.  0, or -1.
int file_name_build(zx_session_info_* s, int type, int flags, const char* name, char* out, size_t size);

// The full path of an existing file of that type: a name with a folder part
// (or any name when s is null) is checked as it is; a bare name is looked up
// in each search-path folder in order, exactly and then case-insensitively
// (the first match in byte order), as the path's read_instead has it (a
// file a cut save wrote is found as its kept copy, or not at all, for a
// session that may not finish that save).  0, -803 not found, -1 for a bad
// type, an unusable name or an empty search path.
int file_find(zx_session_info_* s, const char* name, int type, char* out, size_t size);
int file_find(zx_session_info_* s, const char* name, int type, std::string& out);

// Where file_find looks for name of that type, the first symbolic link that
// leads to no file, so that a file not found can be told apart from one
// whose link is broken.  0 with its path in out, or -803 when there is none.
int file_find_dangling(zx_session_info_* s, const char* name, int type, std::string& out);
// Whether a folder exists at path.
bool file_folder_exists(const char* path);
// Why a file of that name was not found, for a text: along the search path
// (naming its folders that do not exist), or at the path it gives.
std::string file_not_found_why(zx_session_info_* s, const char* name);

// The entries of every search-path folder, listed once, for callers that
// look up many bare names at a time (file_find lists a folder for every
// name it misses).  has answers as file_find on a bare name would, as long
// as the folders do not change.
class path_listing {
 public:
  // 0, -1 for an empty search path, -1001.
  int load(zx_session_info_* s);
  bool has(const char* name, int type) const;

 private:
  std::unordered_set<std::string> folded_;  // ASCII case folded
};

// Reads the whole file at path into out.  0, -801, -6004, -1001.
int file_read_all(const char* path, std::string& out);

// Names from knowledge-base content: only bare names (no "/", "\", drive
// "X:", "." or "..") are accepted.  Anything else records -7000 with message
// 800 naming the file (when s is given) and returns -7000.
int kb_name_check(zx_session_info_* s, const char* name);
// kb_name_check, then file_find / file_open along the session's search path
// (a null session gives -1: there is no path to resolve the name along).
int kb_file_find(zx_session_info_* s, const char* name, int type, std::string& out);
int kb_file_open(zx_session_info_* s, const char* name, int type, int flags, file_handle** out);

// Writes a file so that it is either fully replaced or left as it was: bytes
// go to a temporary file in the target's folder; commit flushes it to disk,
// renames it over the target and flushes the folder.  Any failure (the
// folder flush too: the old file is then put back) removes the temporary
// file, leaves the target whole and gives -6003, or the code given to
// report_as (recorded with message 801, the target's name and what failed
// when a session was given).  An existing target's permission bits, access
// ACL and other extended attributes are kept (a target whose ACL cannot be
// given to the new file is refused), its owner and group by the superuser,
// and its group where this user may give it; in a folder its group
// may write, a member of that group gives the file the folder's group, and
// a new file read and write for that group besides what the umask gives.
// A target that is a symbolic link is written through: the file the
// link leads to is replaced and the link stays (a link that leads nowhere
// is refused).  A target the folder's sticky bit keeps this user from
// replacing (another user's) is refused at begin, naming the bit and its
// owner.  Destroying an uncommitted writer discards it.  begin also
// removes the temporary files that writers which have ended (killed
// mid-write) left in the folder: the writer holds its temporary file's
// lock until its name goes (fio_temp_claim), so that a writer in another
// process-id namespace (a container sharing the folder) is told apart
// from one that ended; a process on another machine sharing the folder
// may not be.
class atomic_writer {
 public:
  atomic_writer() = default;
  ~atomic_writer();
  atomic_writer(const atomic_writer&) = delete;
  atomic_writer& operator=(const atomic_writer&) = delete;

  // Creates the temporary file beside target.  0, -6003 (folder missing or
  // not writable), -1 (unusable name), -1001.
  int begin(zx_session_info_* s, const char* target);
  // The status a failure gives and records (the writers of knowledge-base
  // files report theirs as -6001).
  void report_as(int code) { fail_code_ = code; }
  // 0, or -6003; after a failure every later call fails too.
  int write(const void* data, size_t n);
  int puts(const char* text);
  // 0, or -6003 (the target is then untouched).
  int commit();
  // The same for a new file, which never replaces one: the target's name
  // is given only where none is.  0, -802 (a file of that name is there,
  // left as it is), or -6003.
  int commit_new();
  // Drops the temporary file; the target is untouched.
  void discard();
  const std::string& target() const { return target_; }

 private:
  int fail(const char* why);
  bool take_owner(const std::string& folder);
  zx_session_info_* s_ = nullptr;
  file_handle* h_ = nullptr;
  std::string target_;
  std::string temp_;
  fio_file* held_ = nullptr;  // the temporary file's lock, from the commit on
  int fail_code_ = -6003;
  bool failed_ = false;
};

// How often a file call of this thread found no descriptor free (too many
// open files): a step that saw it grow failed for that.  And the system's
// text of the last failed file call of this thread ("" when none).
unsigned long file_descriptor_shortages();
std::string file_last_cause();
// Why an attribute of the folder (chattr +a, +i) keeps files there from
// being replaced by a rename or removed, and who can lift it: a text, or
// "" when it has none.
std::string file_folder_attribute_why(const std::string& folder);

// What the file system said about a failed write, flush or close (a cause
// of fio_failure_cause): a text, or null when it gave no reason worth
// telling apart.
const char* write_cause_text(int cause);
// step, with the reason the file system gave for f's last failure when it
// gave one worth telling.
std::string write_step_failed(const char* step, const fio_file* f);

// One-call atomic write of bytes in memory.  0, -6003 (or fail_code), -1,
// -1001.
int file_write_all(zx_session_info_* s, const char* path, const void* data, size_t n, int fail_code = -6003);
// Removes the files that writers which have ended left in folder under a
// name ".NAME.<pid>.<n>" + tail (".tmp": what atomic_writer::begin does
// first): each only when no writer holds its lock, and its process id is
// not that of a live process here (an older writer held no lock).  names,
// when given, is the folder's listing.
void file_dead_temps_remove(const std::string& folder, const char* tail = ".tmp",
                            const std::vector<std::string>* names = nullptr);
// Why the sticky bit of its folder keeps this user from replacing or
// removing the file at path, which belongs to owner, and who can: a text.
std::string file_sticky_why(const std::string& path, unsigned long owner);
// Copies the file from over to (atomically, as atomic_writer).  0, -801
// (source missing), -6004, -6003, -1001.
int file_copy(zx_session_info_* s, const char* from, const char* to);
// Copies the file from to a new file to, never replacing one (commit_new):
// made as every file a writer makes, with the folder's group and bits.
// 0, -802 (to is there), -801, -6004, -6003, -1001.
int file_copy_new(zx_session_info_* s, const char* from, const char* to);

}  // namespace zx
