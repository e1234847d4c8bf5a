// The file library: POSIX files behind a small handle, with the library's own
// status numbers.  Only the engine's file unit (engine/file.h) calls this; the
// rest of the engine goes through that unit.
//
// All I/O is binary: bytes are read and written exactly as they are (no line
// ending translation).  Texts are internal UTF-8 paths; "/" separates folders.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zx {

// fd itself; or, for a descriptor of 0, 1 or 2, a copy at 3 or above (closed
// on exec) with fd closed.  A host that runs with its standard streams closed
// (a daemon) would otherwise write its log lines into the file that took one
// of them.  -1 with errno (fd closed) when no copy can be had.  Every
// descriptor this library opens passes here; inline, so that the object
// model's own file copies can use it too.
inline int fio_fd_above_std(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int e = errno;
  ::close(fd);
  errno = e;
  return moved;
}

struct fio_file;

// Library status numbers (what fio_open and friends answer).
enum fio_status : int {
  FIO_OK = 0,
  FIO_NO_MEMORY = 2,
  FIO_NOT_FOUND = 3,       // no such file
  FIO_BAD_FOLDER = 4,      // a folder part is missing or is not a folder
  FIO_DENIED = 5,          // no permission
  FIO_IS_FOLDER = 6,       // the path names a folder
  FIO_EXISTS = 7,          // exclusive create of an existing file
  FIO_NAME_TOO_LONG = 8,
  FIO_BAD_ARGUMENT = 9,    // null or empty path, unusable mode
  FIO_TOO_MANY_OPEN = 10,
  FIO_OPEN_FAILED = 11,    // any other reason an open failed
  FIO_WRITE_FAILED = 12,   // no space, I/O error, read-only file system
  FIO_READ_FAILED = 13,
};

// Library mode bits.  Without FIO_MODE_SHARED_CREATE a create is exclusive:
// it fails with FIO_EXISTS when the file exists (what lock files rely on).
// Opening for write never truncates; FIO_MODE_NO_SHARE has no effect on POSIX.
// FIO_MODE_LOCKS: the file is to carry the kernel's locks (fio_lock_try,
// fio_byte_lock_try).  A child the process forks shares the locks of every
// file open at the fork, and would hold them for as long as it lives; such a
// file (and every folder's lock file) is closed in the child instead, never
// unlocked, so that the locks stay the parent's alone.  The child's handle
// then fails every use, and closing it is harmless.  A child started
// without the fork handlers (a bare clone) keeps its copies; fio_close
// therefore gives back every lock taken through a file before it closes it.
enum fio_mode : int {
  FIO_MODE_READ = 1,
  FIO_MODE_WRITE = 2,
  FIO_MODE_CREATE = 4,
  FIO_MODE_NO_SHARE = 8,
  FIO_MODE_SHARED_CREATE = 0x10,
  FIO_MODE_LOCKS = 0x20,
};

// Path kinds of fio_ptype.
enum fio_path_kind : int {
  FIO_PATH_UNUSABLE = 0,  // null or empty
  FIO_PATH_BARE = 1,      // no folder part
  FIO_PATH_RELATIVE = 2,  // has a folder part ("/", "\", ".", "..")
  FIO_PATH_ROOTED = 3,    // starts at a root: "/", "\" or a drive "X:"
};

// Both separators and a drive prefix count, so that a name written on another
// system is never mistaken for a bare one.  "." and ".." are folder parts.
int fio_ptype(const char* path);

// Opens path for reading as a bare descriptor, for readers with buffers of
// their own: non-blocking (a FIFO must not hang the open; the caller checks
// for a regular file), closed on exec, never 0, 1 or 2 (fio_fd_above_std).
// The descriptor, or -1 with errno.
int fio_open_read_fd(const char* path);

// Opens path with the mode bits; 0 and *out, or a status (and *out null).
// Only regular files are opened (a folder gives FIO_IS_FOLDER, a FIFO or a
// device FIO_OPEN_FAILED).
int fio_open(const char* path, int mode, fio_file** out);
// Gives back the locks taken through the handle, then closes and frees it
// (null is ignored).  0, or FIO_WRITE_FAILED when buffered bytes could not
// be written.
int fio_close(fio_file* f);
// Reads one line into buf (at most size - 1 bytes, terminated), keeping its
// line end.  Bytes read (> 0), 0 at end of file, -1 on a read error or a
// buffer of size < 2.  A line longer than the buffer comes in pieces.
int fio_gets(fio_file* f, char* buf, size_t size);
// Reads up to size bytes.  Bytes read (0 at end of file), -1 on error.
long fio_getb(fio_file* f, void* buf, size_t size);
// Reads up to size bytes at offset, leaving the position and the buffer as
// they are.  Bytes read (fewer only at end of file), -1 on error.
long fio_read_at(fio_file* f, void* buf, size_t size, long long offset);
// Size of the open file, or -1.
long long fio_fsize(fio_file* f);
// Writes the text (without terminator) / count bytes.  Bytes written, or -1.
long fio_puts(fio_file* f, const char* text);
long fio_putb(fio_file* f, const void* buf, size_t count);
// Flushes buffered writes to the file and to the disk.  0, or -1.
int fio_flush(fio_file* f);
// Cuts the file at the current position.  0, or non-zero on failure.
int fio_trunc(fio_file* f);
// Current position, or -1.
long long fio_tell(fio_file* f);
// 0 when a regular file exists at path, else a status.
int fio_stat(const char* path, int reserved = 0);
// 0 when path names an existing folder, else a status.
int fio_stat_folder(const char* path);
// 0 when the file was deleted, else a status.
int fio_unlink(const char* path);
// Renames from over to (atomic on one file system).  0, else a status.
int fio_rename(const char* from, const char* to);
// Renames from to to only when no to exists, in one step: FIO_EXISTS when it
// does (nothing changed).  0, else a status.
int fio_rename_new(const char* from, const char* to);
// Makes to a second name of the file from (a hard link; never replaces an
// existing to).  0, else a status (FIO_EXISTS when to exists).
int fio_link(const char* from, const char* to);
// The path a write to path reaches: path itself unless it is a symbolic
// link, else the file the chain of links ends at.  0; FIO_NOT_FOUND for a
// link that leads nowhere.
int fio_resolve_link(const std::string& path, std::string& out);
// Size of the file at path, or -1.
long long fio_size(const char* path);
// Sets the permission bits of an open file.  0, or -1.
int fio_chmod(fio_file* f, int mode_bits);
// Who owns the file or folder at path (links followed), and its permission
// bits.  0, or a status.
struct fio_owner {
  unsigned long uid = 0;
  unsigned long gid = 0;
  int mode = 0;  // 07777
};
int fio_owner_of(const char* path, fio_owner& out);
// Gives an open file the group gid: its owner may when a member of that
// group, the superuser always.  0, or -1.
int fio_chgrp(fio_file* f, unsigned long gid);
// Gives an open file the user uid and the group gid (the superuser only).
// 0, or -1.
int fio_chown(fio_file* f, unsigned long uid, unsigned long gid);
// Gives an open file the extended attributes of the file at path (links
// followed) as a careful editor keeps them when it replaces a file: its
// access ACL and the others this process may set (a default ACL belongs to
// folders only).  A file without an access ACL leaves f's as it is (what
// a folder's default ACL gave it).  0, or -1 when its access ACL could not
// be given (the others are kept where they can be).
int fio_xattrs_copy(const char* path, fio_file* f);
// What the system said when the last call of this thread into the library
// failed ("Permission denied", "No space left on device"...), or "" (an
// open that failed for another reason: the path is a folder, say); and
// whether it refused a permission.
std::string fio_last_error_text(bool* denied = nullptr);
// The system's text of an errno value ("" for 0); the errno of this
// thread's last failed call (0: none yet).
std::string fio_error_text(int e);
int fio_last_errno();
// Forgets the last failure, so that the next text is of what fails next.
void fio_last_error_clear();
// How many calls of this thread into the library found no descriptor free
// (too many open files, in this process or the whole system): a caller
// that compares it before and after a step learns that the step failed
// for that, not for what it saw.
unsigned long fio_descriptor_shortages();
// 0 when this process may look up names in the folder at path (search
// permission), else a status (the errno noted).
int fio_folder_searchable(const char* path);
// The attributes of a folder that keep files there from being renamed or
// removed (chattr +a, +i), where the file system has them; 0 otherwise.
enum fio_folder_attribute : int { FIO_ATTR_APPEND_ONLY = 1, FIO_ATTR_IMMUTABLE = 2 };
int fio_folder_attributes(const char* folder);
// Flushes the folder's entry table to disk (after a rename); 0, or -1.
int fio_sync_folder(const char* folder);
// 0 when a regular file exists at path itself (a symbolic link is not
// followed: it gives FIO_OPEN_FAILED, as any other entry that is no regular
// file), FIO_IS_FOLDER, FIO_NOT_FOUND, or another status.
int fio_lstat(const char* path);
// The absolute path of an existing path with every link, "." and ".."
// resolved (as the kernel walks it).  0, or a status.
int fio_real_path(const std::string& path, std::string& out);

// Why the last write, flush or close of an open file failed, for a text
// that says so (no space, an I/O error, a read-only file system...).
enum fio_cause : int {
  FIO_CAUSE_NONE = 0,
  FIO_CAUSE_NO_SPACE,   // the disk is full, or the quota used up
  FIO_CAUSE_IO,         // the device reported an input/output error
  FIO_CAUSE_READ_ONLY,  // the file system takes no writes
  FIO_CAUSE_TOO_LARGE,  // past the largest file the file system allows
  FIO_CAUSE_OTHER,
};
int fio_failure_cause(const fio_file* f);

// An open folder: its identity, its kernel lock, and names looked up in it.
struct fio_folder;
struct fio_folder_id {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const fio_folder_id& o) const { return device == o.device && inode == o.inode; }
  bool operator<(const fio_folder_id& o) const {
    return device != o.device ? device < o.device : inode < o.inode;
  }
};
// Opens an existing folder (links followed).  0 and *out, or a status.
int fio_folder_open(const char* path, fio_folder** out);
void fio_folder_close(fio_folder* f);
// Equal for every name of one folder.
fio_folder_id fio_folder_identity(const fio_folder* f);
// The same for a folder given by path, without keeping it open.  0, or a
// status.
int fio_folder_identity_of(const char* path, fio_folder_id& out);
// Whether the folder has an entry of that name (a link is not followed).
bool fio_folder_has(const fio_folder* f, const char* name);
// What an entry of the folder is now (a symbolic link: what it leads to):
// the same while it is neither replaced nor written.
struct fio_entry_id {
  unsigned long long inode = 0;
  long long size = -1;
  long long modified_ns = 0;
};
// 0 and *out, or a status (FIO_NOT_FOUND when there is no such entry).
int fio_folder_entry_id(const fio_folder* f, const char* name, fio_entry_id& out);

// The folder's lock file name, opened for reading and writing, never
// through a symbolic link: 0 and *out; FIO_NOT_FOUND when it is not there
// and make is false; FIO_DENIED when this process may not open it so (or
// make it: a folder it may not write, a read-only file system);
// FIO_OPEN_FAILED when the entry is no plain file (a symbolic link, a
// folder, a FIFO), which is left as it is.
// A lock file is as it should be when it gives read and write permission
// to the classes of users that may write the folder and to no one else,
// belongs to the folder's group where that group may write the folder (a
// user who may only read the folder can then neither open it nor lock it;
// in a folder with a default ACL, the group entries that ACL gave it say
// who may instead), and has no second name (a snapshot of the folder by
// hard links shares it, and its locks, with another folder).
// One this process makes gets that (made by the superuser, the folder's
// owner and group too); where it cannot take the folder's group, its group
// class gets nothing, unless the folder has a default ACL (whose group
// entries that would mask).  *as_it_should_be (may be null) tells whether
// the one opened is so.
int fio_folder_lock_file(fio_folder* f, const char* name, bool make, fio_file** out,
                         bool* as_it_should_be = nullptr);
// Puts a new lock file, as it should be, in the place of the folder's one
// (made under a temporary name, renamed over it): one that users who may
// only read the folder may have open, or that this process may not open,
// stops holding anything up.  0 and *out; FIO_DENIED when this process
// cannot make one as it should be there (it may not write the folder, is
// not in the folder's group, or the folder is sticky and the file not its
// own); nothing is changed then.
int fio_folder_lock_file_replace(fio_folder* f, const char* name, fio_file** out);
// Makes the lock file of one file at path, held (its kernel lock and the
// exclusive lock of its first byte, taken by this open) and given the bits
// and group above before it gets its name (made under a temporary name,
// given the name only where none is), so that no other process ever finds
// it there unheld or not as it should be.  0 and *out; FIO_EXISTS when a
// file is at path; another status.
int fio_lock_file_create(const char* path, fio_file** out);
// The lock file of one file at path opened for reading and writing as it
// is, never through a symbolic link, to be held in place where it cannot
// be replaced (a sticky folder, another user's file): 0 and *out when it
// is a plain file as it should be (above: its folder's bits and group, no
// second name); FIO_DENIED when this process may not open it so;
// FIO_OPEN_FAILED when it is not as it should be; or another status.
int fio_lock_file_open(const char* path, fio_file** out);
// The lock file of one file at path as it is, opened for reading (to take
// or test its locks), never through a symbolic link: 0 and *out, and
// whether it is as it should be (above); FIO_NOT_FOUND, FIO_IS_FOLDER,
// FIO_OPEN_FAILED when the entry is a symbolic link or no plain file,
// FIO_DENIED when this process may not read it, or another status.
int fio_lock_file_look(const char* path, fio_file** out, bool* as_it_should_be);
// Whether the open file is the folder's entry name now (not removed or
// replaced since it was opened; a symbolic link is not followed).
bool fio_folder_entry_is(const fio_folder* f, const char* name, const fio_file* file);
// What stands between this process and a folder's lock file, for a text.
enum fio_entry_kind : int { FIO_ENTRY_FILE = 0, FIO_ENTRY_FOLDER, FIO_ENTRY_LINK, FIO_ENTRY_OTHER };
struct fio_lock_file_facts {
  bool exists = false;     // the entry is there
  int kind = FIO_ENTRY_FILE;
  long owner = -1;         // its user, group and permission bits
  long group = -1;
  int mode = 0;
  long folder_group = -1;  // the folder's group and permission bits
  int folder_mode = 0;
  long user = -1;          // this process's user
  bool may_write_folder = false;
  bool in_folder_group = false;
  bool read_only = false;  // the file system takes no writes
};
void fio_folder_lock_file_facts(const fio_folder* f, const char* name, fio_lock_file_facts& out);

// The kernel's lock of one byte of an open file, held by that open (two
// opens in one process exclude each other too) and given back when it is
// closed or the process ends.  Shared needs the file open for reading,
// exclusive for writing.
enum fio_lock_kind : int { FIO_LOCK_NONE = 0, FIO_LOCK_SHARED, FIO_LOCK_EXCLUSIVE };
// Takes (or, with FIO_LOCK_NONE, gives back) the lock without waiting:
// FIO_OK, FIO_EXISTS when another open holds one that conflicts,
// FIO_OPEN_FAILED when the file system offers none.
int fio_byte_lock_try(fio_file* f, long long at, int kind);
// The kind of lock another open holds at that byte that would keep kind
// out (FIO_LOCK_NONE: none, or the file system offers no such locks).
int fio_byte_lock_holder(fio_file* f, long long at, int kind);

// The kernel tells no holder of such a lock: one that holds a folder's
// lock file exclusively writes its process id into it (held), and takes
// it out again (not held); holder reads it: the id, or 0.
void fio_lock_file_holder_set(fio_file* f, bool held);
long fio_lock_file_holder(fio_file* f);
// Whether the process of that id is stopped (SIGSTOP, a debugger), where
// the system tells.
bool fio_process_stopped(long pid);

// Takes the kernel's advisory lock (flock) of the open file without waiting:
// FIO_OK, FIO_EXISTS when another open file holds it (a live holder), or
// FIO_OPEN_FAILED when the file system offers no such lock.  The lock goes
// with the file's last descriptor, so a process that ends gives it back.
int fio_lock_try(fio_file* f);
// Whether the open file is the file at path now (not one removed or
// replaced since it was opened).
bool fio_is_at(fio_file* f, const char* path);
// Removes the name the open file has now, wherever that lies (a folder on
// the way to the path it was opened at may have been replaced since), when
// that entry is still the file.  0, or a status (nothing removed).
int fio_unlink_open(fio_file* f);
// Whether no process of that id exists any more on this machine, as this
// process sees it: one of another process-id namespace (a container sharing
// the folder) may live under an id that is free here, or is another's.
bool fio_process_gone(long pid);

// A writer's temporary file (made exclusively under a name with its process
// id, which the sweep of ended writers' files looks at) carries its writer's
// lock (flock) from the moment it is made until its name goes: a file whose
// lock no one holds has no writer, whatever namespace the writer ran in.
// Takes that lock on f, just made at path: FIO_OK when f holds it and path
// is still f's file; FIO_EXISTS when a sweep took the file meanwhile (make
// another under another name).  A file system without such locks: FIO_OK.
int fio_temp_claim(fio_file* f, const char* path);
// Gives the lock back (a file renamed to a name that no sweep looks at).
void fio_temp_release(fio_file* f);
// The temporary file at path (never through a symbolic link) opened for
// reading, with its writer's lock taken: FIO_OK and *out (the lock held
// until it is closed) when no writer holds it and path is still that file,
// or the file system offers no such locks; FIO_EXISTS when a writer holds
// it; another status when it cannot be opened or is no plain file.
int fio_temp_take(const char* path, fio_file** out);
// Removes path when it is still the file f (from fio_temp_take): 0, or a
// status (nothing removed).
int fio_temp_remove(fio_file* f, const char* path);
// A second descriptor of f's open file, which keeps its locks once f is
// closed (listed as f is: a forked child closes it).  The locks taken
// through f are given back when the second one is closed, not f.  0, or a
// status.
int fio_dup(fio_file* f, fio_file** out);

// Whether the folder of path is sticky and keeps this process from
// renaming or removing the entry at path (a link is not followed): one
// that belongs to another user, in a folder this user does not own, for a
// user who is not the superuser.  *owner: the entry's user.
bool fio_sticky_keeps(const char* path, unsigned long* owner);
// Whether the folder at path has a default ACL, which gives the files made
// in it their group entries (and their mask, which a chmod of the group
// bits sets).
bool fio_default_acl(const char* folder);
// Whether this process may make and remove entries in the folder at path.
bool fio_folder_writable(const char* folder);
// This process's id.
long fio_process_id();
// Has the three called at each fork of the process: prepare before it in
// the parent, then parent in the parent or child in the child.  0, or -1.
int fio_on_fork(void (*prepare)(), void (*parent)(), void (*child)());
// Sleeps about ms milliseconds.
void fio_sleep_ms(int ms);

// Splits path at its last separator ("/" or "\"): folder (without the
// separator; "/" for a file in the root, "" for a bare name) and name.
void fio_split(const std::string& path, std::string& folder, std::string& name);
// folder + "/" + name, without doubling a separator the folder ends with.
std::string fio_join(const std::string& folder, const std::string& name);

// The names of the entries of a folder (not "." and ".."), sorted by bytes.
// 0, or a status.
int fio_list_folder(const char* folder, std::vector<std::string>& names);

}  // namespace zx
