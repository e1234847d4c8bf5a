/*
 * Opens, finds, names and replaces files for the engine on top of the fio_ calls, whose statuses
 * become E_ codes. A bare name gets the extension of its type and is then looked for folder by
 * folder along the session's search path, in its exact spelling first and then without regard to
 * ASCII case; a relative or rooted path skips that search. Replacement goes through atomic_writer:
 * begin makes a locked hidden temporary file beside the target, write fills it, and commit or
 * commit_new flushes it and gives it the target's name. Temporary names carry the process id, by
 * which file_dead_temps_remove picks out those of processes that are gone.
 */
#include "engine/store/file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/path.h"
#include "engine/core/sess.h"
#include "engine/store/save_journal.h"
#include "platform/fio.h"

namespace zx {

namespace {

// Indexed by the file type number, so the order is fixed: type 0 gives "dat", type 4 "tvd".
// file_type_ext checks a type against FILE_TYPE_MAX before it reads here, so the table needs an
// entry for each number up to that limit.
const char* const type_ext[] = {"dat", "sch", "mct", "xml", "tvd", "lck", "tvv", "zem", "zmv"};

// Folds A to Z alone, whatever the locale; bytes of accented letters compare as they are.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_folded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Creation is shared unless OF_EXCLUSIVE takes that bit away again, which is why the bit is set
// first and cleared last. atomic_writer relies on the exclusive form to learn that a temporary
// name is already taken.
int library_mode(int flags) {
  int mode = FIO_MODE_SHARED_CREATE;
  if (flags & OF_READ) mode |= FIO_MODE_READ;
  if (flags & OF_WRITE) mode |= FIO_MODE_WRITE;
  if (flags & OF_CREATE) mode |= FIO_MODE_CREATE;
  if (flags & OF_NO_SHARE) mode |= FIO_MODE_NO_SHARE;
  if (flags & OF_LOCKS) mode |= FIO_MODE_LOCKS;
  if (flags & OF_EXCLUSIVE) mode &= ~FIO_MODE_SHARED_CREATE;
  return mode;
}

// The session can add restrictions to a caller's flags but lifts none. Without a session the flags
// pass unchanged.
int session_flags(zx_session_info_* s, int flags) {
  if (!s) return flags;
  if (s->options & 0x10000u) flags |= OF_NO_SHARE;
  if (s->options & 0x20000u) flags |= OF_EXCLUSIVE;
  return flags;
}

// Borrowed from the session: the pointer is good only while s->path lives and its folder list
// stays in place. Null means that there is no search path, which is not the same as an empty one.
const std::vector<std::string>* folders_of(zx_session_info_* s) {
  return (s && s->path) ? &s->path->folders : nullptr;
}

// The first entry of folder whose name equals name regardless of ASCII case
// (entries in byte order, so the choice does not depend on the disk).
bool case_insensitive_match(const std::string& folder, const std::string& name, std::string& full) {
  std::vector<std::string> names;
  if (fio_list_folder(folder.c_str(), names) != FIO_OK) return false;
  for (const std::string& n : names) {
    // The exact spelling is skipped because the callers have tried it before they come here. A
    // match must also pass fio_stat, or the search goes on to the next entry; full keeps its old
    // value when nothing fits.
    if (n != name && equal_folded(n, name)) {
      std::string candidate = path_join(folder, n);
      if (fio_stat(candidate.c_str()) == FIO_OK) {
        full = candidate;
        return true;
      }
    }
  }
  return false;
}

// Copies the whole text or nothing: a text of 7 characters needs a size of at least 8 for the
// closing zero. A shortened file name could be the name of another file, so one that does not fit
// is refused.
bool copy_out(const std::string& text, char* out, size_t size) {
  if (!out || size == 0 || text.size() >= size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Shared by begin and commit, so that two writers in one process, or the two hidden names of one
// commit, get different numbers. Atomic because writers may run in several threads.
std::atomic<unsigned> temp_counter{0};

// Why no temporary file could be made in folder, and what to do, for a text.
std::string not_created_why(const std::string& folder) {
  // The cause is the last error the library recorded, so this has to be called straight after the
  // failed creation, before another fio_ call can change it.
  bool denied = false;
  const std::string cause = fio_last_error_text(&denied);
  std::string why = "the temporary file could not be created" + (cause.empty() ? "" : " (" + cause + ")");
  if (denied)
    why += "; a file is written beside itself and renamed over the old one, which needs permission to write the "
           "folder '" + (folder.empty() ? std::string(".") : folder) + "': its owner can give it (for a group "
           "that shares the folder, chgrp it to that group and chmod g+w)";
  return why;
}

// The process id in a name ".NAME.<pid>.<n>" + tail (a temporary file of
// atomic_writer, a kept copy of a save), or 0 when the name is not one.
long temp_file_pid(const std::string& name, const std::string& tail) {
  // Works from the end of the name backwards, since NAME may itself hold dots and digits. For
  // ".a.123.4.tmp" with the tail ".tmp", end is 8, the number "4" starts at 7 and the process id
  // "123" at 3, and the result is 123.
  if (name.size() < tail.size() + 4 || name[0] != '.' ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return 0;
  size_t end = name.size() - tail.size();
  // Finds the run of digits that ends just before stop and sets start to its first digit. The run
  // must not be empty and must follow a dot; the limit of 18 digits keeps std::stol within a
  // 64-bit long.
  auto digits_before = [&](size_t stop, size_t& start) {
    start = stop;
    while (start > 1 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    return start < stop && start > 1 && name[start - 1] == '.' && stop - start <= 18;
  };
  size_t n_start, pid_start;
  // n_start - 1 is the dot between the two numbers. A pid_start below 3 would leave no character
  // for NAME between the first dot and the one before the process id.
  if (!digits_before(end, n_start) || !digits_before(n_start - 1, pid_start) || pid_start < 3) return 0;
  return std::stol(name.substr(pid_start, n_start - 1 - pid_start));
}

}  // namespace

unsigned long file_descriptor_shortages() { return fio_descriptor_shortages(); }

std::string file_last_cause() { return fio_last_error_text(); }

// An empty result means that neither attribute is set; begin takes any other text as its reason to
// refuse. The immutable attribute is tested first because it forbids more than the append-only
// one.
std::string file_folder_attribute_why(const std::string& folder) {
  const int attributes = fio_folder_attributes(folder.empty() ? "." : folder.c_str());
  const std::string where = "the folder '" + (folder.empty() ? std::string(".") : folder) + "' has the ";
  if (attributes & FIO_ATTR_IMMUTABLE)
    return where + "immutable attribute (chattr +i): no file there may be made, renamed or removed; an "
                   "administrator can lift it (chattr -i)";
  if (attributes & FIO_ATTR_APPEND_ONLY)
    return where + "append-only attribute (chattr +a): files there may be made and written, but not renamed or "
                   "removed, and a file is saved by a rename over the old one; an administrator can lift it "
                   "(chattr -a)";
  return "";
}

// Null for any other cause, which leaves the wording to the caller: write_step_failed then gives
// the bare step, and atomic_writer::write a general text.
const char* write_cause_text(int cause) {
  switch (cause) {
    case FIO_CAUSE_NO_SPACE: return "the disk is full (or the quota is used up)";
    case FIO_CAUSE_IO: return "the disk reported an input/output error";
    case FIO_CAUSE_READ_ONLY: return "the file system is read-only";
    case FIO_CAUSE_TOO_LARGE: return "the file would pass the largest size the file system allows";
    default: return nullptr;
  }
}

std::string write_step_failed(const char* step, const fio_file* f) {
  const char* cause = write_cause_text(fio_failure_cause(f));
  return cause ? std::string(step) + ": " + cause : std::string(step);
}

// Removes the temporary files in folder that ended processes left behind. A caller that has
// already listed the folder passes its names; otherwise the folder is listed here, and one that
// cannot be listed is left alone without an error.
void file_dead_temps_remove(const std::string& folder, const char* tail, const std::vector<std::string>* names) {
  std::vector<std::string> listed;
  if (!names) {
    if (fio_list_folder(folder.empty() ? "." : folder.c_str(), listed) != FIO_OK) return;
    names = &listed;
  }
  const long self = fio_process_id();
  for (const std::string& n : *names) {
    // The lock its writer holds decides; the process id only adds caution
    // (an older writer holds none, and a live one of another namespace may
    // go by an id that is free here).
    long pid = temp_file_pid(n, tail);
    // Names of another form give 0 and are passed over. This process's own files are skipped too,
    // since other writers in it may still be at work on them.
    if (pid <= 0 || pid == self || !fio_process_gone(pid)) continue;
    std::string full = path_join(folder, n);
    fio_file* taken = nullptr;
    // Taking the file fails while a writer holds its lock, and then it stays. The name is removed
    // before the close, so the lock is held until the name is gone.
    if (fio_temp_take(full.c_str(), &taken) != FIO_OK) continue;
    fio_temp_remove(taken, full.c_str());
    fio_close(taken);
  }
}

std::string file_sticky_why(const std::string& path, unsigned long owner) {
  std::string folder, name;
  fio_split(path, folder, name);
  const std::string user = "user " + std::to_string(owner);
  return "the folder '" + (folder.empty() ? std::string(".") : folder) +
         "' has the sticky bit, so only a file's owner (" + user + " for '" + name +
         "'), the folder's owner or an administrator may replace or remove it there: " + user +
         " can save it, or an administrator; or remove the sticky bit (chmod -t) to let the folder's other "
         "writers replace it";
}

const char* file_type_ext(int type) { return (type >= 0 && type <= FILE_TYPE_MAX) ? type_ext[type] : nullptr; }

// Maps a library status to an engine code. Six statuses share E_FILE_NOT_FOUND, so a caller cannot
// tell them apart; open_impl takes that code as its cue to try another spelling. A status not
// listed gives -1.
int fio_status_to_code(int status) {
  switch (status) {
    case 0: return 0;
    case 2: return E_NO_MEMORY;
    case 3: case 4: case 5: case 6: case 8: case 11: return E_FILE_NOT_FOUND;
    case 7: return E_FILE_LOCKED;
    case 9: return E_ARG;
    case 10: return E_TOO_MANY_FILES;
    case 12: return E_WRITE;
    case 13: return E_READ;
    default: return -1;
  }
}

// On success the caller owns *out and must give it to file_close; on any failure *out is null and
// nothing is left to free.
int file_open_path(const char* path, int flags, file_handle** out) {
  if (out) *out = nullptr;
  if (!out || !path || !path[0]) return E_BAD_NAME;
  // An injected fault takes the same way out as a failed allocation, before anything has been
  // opened.
  if (fault_hit()) return E_NO_MEMORY;
  file_handle* h = new (std::nothrow) file_handle();
  if (!h) return E_NO_MEMORY;
  int st = fio_open(path, library_mode(flags), &h->f);
  if (st != FIO_OK) {
    delete h;
    return fio_status_to_code(st);
  }
  *out = h;
  return 0;
}

// The handle is deleted even when the close fails, so it must not be used again or closed a second
// time. The result still matters after writing: it can be the first sign that bytes were lost. A
// null handle counts as closed.
int file_close(file_handle* h) {
  if (!h) return 0;
  int st = fio_close(h->f);
  delete h;
  return st == 0 ? 0 : E_WRITE;
}

int file_gets(file_handle* h, char* buf, size_t size) { return h ? fio_gets(h->f, buf, size) : -1; }

long file_read_bytes(file_handle* h, void* buf, size_t size) { return h ? fio_getb(h->f, buf, size) : -1; }

long file_read_at(file_handle* h, void* buf, size_t size, long long offset) {
  return h ? fio_read_at(h->f, buf, size, offset) : -1;
}

long long file_size_of(file_handle* h) { return h ? fio_fsize(h->f) : -1; }

long file_puts(file_handle* h, const char* text) {
  long n = h ? fio_puts(h->f, text) : -1;
  return n < 0 ? E_WRITE : n;
}

long file_write_bytes(file_handle* h, const void* buf, size_t count) {
  long n = h ? fio_putb(h->f, buf, count) : -1;
  return n < 0 ? E_WRITE : n;
}

int file_truncate(file_handle* h) { return (h && fio_trunc(h->f) == 0) ? 0 : E_FILE_NOT_FOUND; }

// Someone else's lock comes back from the library as FIO_EXISTS and is told apart as
// E_FILE_LOCKED; other failures become E_BAD_NAME.
int file_lock_try(file_handle* h) {
  if (!h) return E_BAD_NAME;
  int st = fio_lock_try(h->f);
  return st == FIO_OK ? 0 : st == FIO_EXISTS ? E_FILE_LOCKED : E_BAD_NAME;
}

bool file_is_at(file_handle* h, const char* path) { return h && fio_is_at(h->f, path); }

// The lock file is replaced by its bare name inside a folder that is opened first, so the whole
// step works on that one folder even if its path comes to lead elsewhere meanwhile.
int file_lock_file_replace(const char* path, file_handle** out) {
  *out = nullptr;
  if (!path || !path[0]) return E_BAD_NAME;
  if (fault_hit()) return E_NO_MEMORY;
  std::string folder, name;
  fio_split(path, folder, name);
  fio_folder* opened = nullptr;
  if (int st = fio_folder_open(folder.empty() ? "." : folder.c_str(), &opened)) return fio_status_to_code(st);
  // Closes the folder on every return below, including the one that succeeds: the caller gets the
  // file, not the folder.
  std::unique_ptr<fio_folder, void (*)(fio_folder*)> in(opened, fio_folder_close);
  file_handle* h = new (std::nothrow) file_handle();
  if (!h) return E_NO_MEMORY;
  if (int st = fio_folder_lock_file_replace(in.get(), name.c_str(), &h->f)) {
    delete h;
    return fio_status_to_code(st);
  }
  *out = h;
  return 0;
}

int file_lock_file_create(const char* path, file_handle** out) {
  *out = nullptr;
  if (!path || !path[0]) return E_BAD_NAME;
  if (fault_hit()) return E_NO_MEMORY;
  file_handle* h = new (std::nothrow) file_handle();
  if (!h) return E_NO_MEMORY;
  if (int st = fio_lock_file_create(path, &h->f)) {
    delete h;
    return fio_status_to_code(st);
  }
  *out = h;
  return 0;
}

int file_lock_file_open(const char* path, file_handle** out) {
  *out = nullptr;
  if (!path || !path[0]) return E_BAD_NAME;
  if (fault_hit()) return E_NO_MEMORY;
  file_handle* h = new (std::nothrow) file_handle();
  if (!h) return E_NO_MEMORY;
  if (int st = fio_lock_file_open(path, &h->f)) {
    delete h;
    return fio_status_to_code(st);
  }
  *out = h;
  return 0;
}

// Sorts what stands at path into a state. Only plain hands a handle to the caller, who then owns
// it; in the other states *out stays null and the wrapper is freed here.
lock_file_state file_lock_file_look(const char* path, file_handle** out, bool* fit) {
  *out = nullptr;
  if (fault_hit()) return lock_file_state::failed;
  file_handle* h = new (std::nothrow) file_handle();
  if (!h) return lock_file_state::failed;
  switch (fio_lock_file_look(path, &h->f, fit)) {
    case FIO_OK:
      *out = h;
      return lock_file_state::plain;
    case FIO_NOT_FOUND: delete h; return lock_file_state::missing;
    case FIO_IS_FOLDER: delete h; return lock_file_state::folder;
    // This status is how the library reports a symbolic link here; file_find_dangling reads
    // fio_lstat in the same way.
    case FIO_OPEN_FAILED: delete h; return lock_file_state::link;
    case FIO_NO_MEMORY: delete h; return lock_file_state::failed;
    default: delete h; return lock_file_state::denied;
  }
}

// The mark is an exclusive lock on byte 0 and not a change to the file's content, so it ends with
// the lock. Whether the attempt succeeded is not reported.
void file_lock_file_mark(file_handle* h) {
  if (h) fio_byte_lock_try(h->f, 0, FIO_LOCK_EXCLUSIVE);
}

bool file_lock_file_marked(file_handle* h) {
  // Asks which lock stands against a shared one on byte 0. A shared holder is not a mark, hence
  // the comparison with the exclusive kind.
  return h && fio_byte_lock_holder(h->f, 0, FIO_LOCK_SHARED) == FIO_LOCK_EXCLUSIVE;
}

int file_delete(const char* path) { return fio_unlink(path) == FIO_OK ? 0 : E_FILE_NOT_FOUND; }

int file_delete_open(file_handle* h) { return h && fio_unlink_open(h->f) == FIO_OK ? 0 : E_FILE_NOT_FOUND; }

// out is optional: with null this just tests that the file is there. A buffer too small for the
// path gives E_BAD_NAME and is left all zero, although the file exists.
int file_stat_path(const char* path, char* out, size_t size) {
  if (out && size) std::memset(out, 0, size);
  if (!path || fio_stat(path) != FIO_OK) return E_FILE_STATUS;
  if (out && !copy_out(path, out, size)) {
    if (size) std::memset(out, 0, size);
    return E_BAD_NAME;
  }
  return 0;
}

// The numbers carry meaning for the callers: 0 is a bare name, to be looked for along the search
// path; above 0 is a path used directly; below 0 is refused.
int path_kind_get(const char* path) {
  switch (fio_ptype(path)) {
    case FIO_PATH_BARE: return 0;
    case FIO_PATH_RELATIVE: return 1;
    case FIO_PATH_ROOTED: return 2;
    default: return -1;
  }
}

std::string path_join(const std::string& folder, const std::string& name) { return fio_join(folder, name); }

// Unlike copy_out this shortens a result that does not fit: a joined path of 10 characters in a
// buffer of 8 keeps the first 7 and a closing zero. It gives no sign of that, so the buffer has to
// be large enough.
void path_join(const char* folder, const char* name, char* out, size_t size) {
  if (!out || size == 0) return;
  std::string joined = path_join(std::string(folder ? folder : ""), std::string(name ? name : ""));
  size_t n = joined.size() < size ? joined.size() : size - 1;
  std::memcpy(out, joined.data(), n);
  out[n] = 0;
}

// Adds ext unless the name already ends in it. "a" with "dat" gives "a.dat", "a.dat" stays, and
// "a.b" becomes "a.b.dat", since a foreign extension is kept as part of the name. The comparison
// minds case: "a.DAT" becomes "a.DAT.dat". out is cleared before name is read, so the two must not
// be the same string.
int file_name_with_ext(const std::string& name, const char* ext, std::string& out) {
  out.clear();
  if (!ext) return E_BAD_NAME;
  if (ext[0] == '.') ++ext;
  // Only the last component can carry an extension.
  size_t base = name.find_last_of("/\\");
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = name.rfind('.');
  // In "dir.x/a" the last dot is at 3 and the last component starts at 6, so the dot belongs to
  // the folder and the result is "dir.x/a.dat" for "dat".
  if (dot == std::string::npos || dot < base) {
    out = name + "." + ext;
    return 0;
  }
  std::string have = name.substr(dot + 1);
  if (have == ext) {
    out = name;
  } else if ((have == "tvd" && std::strcmp(ext, "zem") == 0) || (have == "tvv" && std::strcmp(ext, "zmv") == 0)) {
    // These two pairs swap the extension instead of adding to it: "a.tvd" asked for as "zem" gives
    // "a.zem". The other way round, "a.zem" asked for as "tvd" gives "a.zem.tvd".
    out = name.substr(0, dot + 1) + ext;
  } else {
    out = name + "." + ext;
  }
  return 0;
}

int file_name_with_ext(const char* name, const char* ext, char* out, size_t size) {
  if (out && size) out[0] = 0;
  if (!name || !out || size == 0) return E_BAD_NAME;
  // The result is never shorter than the name, so a name that does not fit can be refused before
  // any string is built.
  if (std::strlen(name) >= size) return E_BAD_NAME;
  std::string result;
  if (int rc = file_name_with_ext(std::string(name), ext, result)) return rc;
  return copy_out(result, out, size) ? 0 : E_BAD_NAME;
}

int file_name_build(zx_session_info_*, int type, int flags, const char* name, char* out, size_t size) {
  if (out && size) out[0] = 0;
  if (!name || !out || size == 0) return E_BAD_NAME;
  // With OF_NAME_AS_IS the type is not looked at, so even one out of range passes here.
  if (flags & OF_NAME_AS_IS) return copy_out(name, out, size) ? 0 : E_BAD_NAME;
  const char* ext = file_type_ext(type);
  if (!ext) return E_BAD_NAME;
  return file_name_with_ext(name, ext, out, size);
}

namespace {
// Adds the extension, then opens directly or walks the search path. The first folder in which an
// open succeeds wins, so the order of the folders decides between files of the same name.
int open_impl(zx_session_info_* s, const char* name, int type, int flags, file_handle** out) {
  if (!out || !name || type < 0 || type > FILE_TYPE_MAX) return E_BAD_NAME;
  flags = session_flags(s, flags);
  std::string built;
  if (flags & OF_NAME_AS_IS)
    built = name;
  else if (int rc = file_name_with_ext(std::string(name), file_type_ext(type), built))
    return rc;
  if (built.size() >= FILE_NAME_MAX) return E_BAD_NAME;
  int kind = path_kind_get(built.c_str());
  if (kind < 0) return E_BAD_NAME;
  // A path, or any name when there is no session, is opened as it stands, without the folders and
  // without the match that ignores case.
  if (kind > 0 || !s) return file_open_path(built.c_str(), flags, out);

  const std::vector<std::string>* folders = folders_of(s);
  int last = E_FILE_NOT_FOUND;
  if (folders) {
    for (const std::string& folder : *folders) {
      std::string full = path_join(folder, built);
      last = file_open_path(full.c_str(), flags, out);
      if (last == 0) return 0;
      // Running out of memory says nothing about the file. Going on could open a file of the same
      // name in a later folder in place of the one meant, so the search ends here.
      if (last == E_NO_MEMORY) return last;
      // The other spelling is tried within the same folder before the next one, so a file that
      // differs in case here comes before an exact match further along the path.
      if (last == E_FILE_NOT_FOUND && case_insensitive_match(folder, built, full)) {
        last = file_open_path(full.c_str(), flags, out);
        if (last == 0) return 0;
        if (last == E_NO_MEMORY) return last;
      }
    }
  }
  return last == E_FILE_LOCKED ? E_FILE_LOCKED : E_FILE_NOT_FOUND;
}
}  // namespace

int file_open(zx_session_info_* s, const char* name, int type, int flags, file_handle** out) {
  // Cleared before open_impl runs, so that the caller finds null after every failure, also when
  // building a string runs out of memory inside boundary.
  if (out) *out = nullptr;
  return boundary([&] { return open_impl(s, name, type, flags, out); });
}

namespace {
// Follows the same order as open_impl but only tests for the file, and gives back its full name. A
// bare name in a session without folders is E_BAD_NAME; a name looked for and not found is
// E_FILE_STATUS.
int find_impl(zx_session_info_* s, const char* name, int type, std::string& out) {
  if (!name || type < 0 || type > FILE_TYPE_MAX) return E_BAD_NAME;
  std::string built;
  if (int rc = file_name_with_ext(std::string(name), file_type_ext(type), built)) return rc;
  if (built.size() >= FILE_NAME_MAX) return E_BAD_NAME;
  int kind = path_kind_get(built.c_str());
  if (kind < 0) return E_BAD_NAME;
  if (kind > 0 || !s) {
    if (fio_stat(built.c_str()) != FIO_OK) return E_FILE_STATUS;
    out = built;
    return 0;
  }
  const std::vector<std::string>* folders = folders_of(s);
  if (!folders || folders->empty()) return E_BAD_NAME;
  for (const std::string& folder : *folders) {
    std::string full = path_join(folder, built);
    if (fio_stat(full.c_str()) == FIO_OK || case_insensitive_match(folder, built, full)) {
      // A file an ended save wrote, which this session may not put back:
      // what it held before, or, where the save made it, none there.
      std::string real;
      // read_instead is keyed by real path, so the lookup works whichever link or spelling led to
      // the file. An empty entry makes the search go on as if this folder had no such file; any
      // other entry is the name handed out instead.
      if (!s->path->read_instead.empty() && fio_real_path(full, real) == FIO_OK) {
        const auto at = s->path->read_instead.find(real);
        if (at != s->path->read_instead.end() && at->second.empty()) continue;
        if (at != s->path->read_instead.end()) full = at->second;
      }
      out = full;
      return 0;
    }
  }
  return E_FILE_STATUS;
}
}  // namespace

int file_find(zx_session_info_* s, const char* name, int type, std::string& out) {
  out.clear();
  int rc = boundary([&] { return find_impl(s, name, type, out); });
  // find_impl may have stopped part of the way, so out is emptied again: a caller sees a name only
  // together with 0.
  if (rc != 0) out.clear();
  return rc;
}

// Returns 0 when it finds a broken link, with its place in out; E_FILE_STATUS means that there is
// none. It looks in the same places as file_find, and so can explain why that found nothing.
int file_find_dangling(zx_session_info_* s, const char* name, int type, std::string& out) {
  out.clear();
  std::string built;
  if (!name || file_name_with_ext(std::string(name), file_type_ext(type), built) != 0) return E_FILE_STATUS;
  std::vector<std::string> places;
  if (path_kind_get(built.c_str()) != 0 || !s || !s->path)
    places.push_back(built);
  else
    for (const std::string& folder : s->path->folders) places.push_back(path_join(folder, built));
  for (const std::string& place : places) {
    std::string reached;
    // A link that leads nowhere is the one thing the resolution refuses.
    if (fio_lstat(place.c_str()) == FIO_OPEN_FAILED && fio_resolve_link(place, reached) != FIO_OK) {
      out = place;
      return 0;
    }
  }
  return E_FILE_STATUS;
}

bool file_folder_exists(const char* path) { return path && fio_stat_folder(path) == FIO_OK; }

// Builds the explanation for a failed search by testing each folder of the path again. It
// describes the folders as they are now, so it belongs right after the failure. A name that is not
// bare, or a missing search path, gets the plain text.
std::string file_not_found_why(zx_session_info_* s, const char* name) {
  if (!name || path_kind_get(name) != 0 || !s || !s->path) return "file not found";
  // A folder that is there but cannot be looked in (no search permission,
  // a loop of links, a path too long, no descriptor free) is no missing one.
  std::string missing, barred;
  for (const std::string& folder : s->path->folders) {
    const int st = fio_stat_folder(folder.c_str());
    // Read at once, because the search test below can set another error. The last branch needs the
    // error of fio_stat_folder.
    const int e = fio_last_errno();
    if (st == FIO_OK && fio_folder_searchable(folder.c_str()) != FIO_OK)
      barred += (barred.empty() ? "'" : ", '") + folder + "' (" + fio_last_error_text() +
                ": this user may not search it)";
    else if (st == FIO_BAD_FOLDER || (st != FIO_OK && (e == ENOENT || e == ENOTDIR)))
      missing += (missing.empty() ? "'" : ", '") + folder + "'";
    else if (st != FIO_OK)
      barred += (barred.empty() ? "'" : ", '") + folder + "' (" + fio_error_text(e) + ")";
  }
  if (!barred.empty())
    return "not found along the search path, of whose folders these cannot be looked in: " + barred +
           (missing.empty() ? "" : "; and these do not exist: " + missing);
  if (missing.empty()) return "not found in any folder of the search path";
  return "not found along the search path, of whose folders these do not exist: " + missing;
}

namespace {
std::string folded(std::string text) {
  for (char& c : text) c = fold(c);
  return text;
}
}  // namespace

// Takes one listing of all folders, so that has can answer many questions without going to the
// disk. Files made or removed later do not show until the next load, which starts from an empty
// set.
int path_listing::load(zx_session_info_* s) {
  folded_.clear();
  const std::vector<std::string>* folders = folders_of(s);
  if (!folders || folders->empty()) return E_BAD_NAME;
  return boundary([&] {
    std::vector<std::string> names;
    for (const std::string& folder : *folders) {
      // Only a lack of memory ends the load. A folder that cannot be listed is passed over, as a
      // search along the path would go on to the next one.
      if (fio_list_folder(folder.c_str(), names) == FIO_NO_MEMORY) return E_NO_MEMORY;
      for (std::string& n : names) folded_.insert(folded(std::move(n)));
    }
    return 0;
  });
}

bool path_listing::has(const char* name, int type) const {
  if (!name || type < 0 || type > FILE_TYPE_MAX) return false;
  std::string built;
  if (file_name_with_ext(std::string(name), file_type_ext(type), built) != 0) return false;
  // The set holds folded entry names without their folders, so a hit tells neither the folder nor
  // the exact spelling, and a name with a folder in it is not found. file_find gives the place.
  return built.size() < FILE_NAME_MAX && folded_.count(folded(std::move(built))) > 0;
}

int file_find(zx_session_info_* s, const char* name, int type, char* out, size_t size) {
  if (out && size) std::memset(out, 0, size);
  std::string full;
  int rc = file_find(s, name, type, full);
  if (rc != 0) return rc;
  if (out && !copy_out(full, out, size)) return E_BAD_NAME;
  return 0;
}

// On failure out is empty, so a partly read file is never taken for a whole one. The handle is
// closed on every way out.
int file_read_all(const char* path, std::string& out) {
  out.clear();
  file_handle* h = nullptr;
  if (int rc = file_open_path(path, OF_READ, &h)) return rc;
  long long size = fio_size(path);
  try {
    // The size only hints the first allocation; the read decides.
    if (size > 0 && size < (64LL << 20)) out.reserve(static_cast<size_t>(size));
    char buf[65536];
    for (;;) {
      long n = file_read_bytes(h, buf, sizeof buf);
      if (n < 0) {
        file_close(h);
        out.clear();
        return E_READ;
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    file_close(h);
    out.clear();
    return E_NO_MEMORY;
  }
  file_close(h);
  return 0;
}

// Accepts bare names alone, so that the kb_ calls below reach files through the search path and
// not by a path given in the name. The refusal is reported when there is a session to report to.
int kb_name_check(zx_session_info_* s, const char* name) {
  if (!name || !name[0]) {
    if (s) ZX_REPORT(s, E_ARG, MSG_NOT_BARE_NAME, "");
    return E_ARG;
  }
  if (path_kind_get(name) == 0) return 0;
  if (s) ZX_REPORT(s, E_ARG, MSG_NOT_BARE_NAME, name);
  return E_ARG;
}

int kb_file_find(zx_session_info_* s, const char* name, int type, std::string& out) {
  out.clear();
  if (int rc = kb_name_check(s, name)) return rc;
  // Without this, file_find would take the bare name as a file of the current folder.
  if (!s) return E_BAD_NAME;
  return file_find(s, name, type, out);
}

int kb_file_open(zx_session_info_* s, const char* name, int type, int flags, file_handle** out) {
  if (out) *out = nullptr;
  if (int rc = kb_name_check(s, name)) return rc;
  // Without a session there is no search path to resolve the name along.
  if (!s) return E_BAD_NAME;
  return file_open(s, name, type, flags, out);
}

// ---------------------------------------------------------------------------
// atomic_writer

atomic_writer::~atomic_writer() { discard(); }

// The common way out for failures: drops the temporary file, blocks further writes and returns the
// code set by report_as. Any text that depends on h_ must be built before the call, since discard
// closes it.
int atomic_writer::fail(const char* why) {
  discard();
  failed_ = true;
  if (s_) ZX_REPORT(s_, fail_code_, MSG_WRITE_FAILED, target_.c_str(), why);
  return fail_code_;
}

// Starts a new target, after dropping what an earlier one left unfinished. Unusable names return
// E_BAD_NAME without a report; later refusals go through fail. The checks for sticky bit and
// attributes come first so that a save which could not end in a rename stops before any bytes are
// written.
int atomic_writer::begin(zx_session_info_* s, const char* target) {
  discard();
  s_ = s;
  failed_ = false;
  target_.clear();
  if (!target || path_kind_get(target) < 0 || std::strlen(target) >= FILE_NAME_MAX) {
    failed_ = true;
    return E_BAD_NAME;
  }
  try {
    target_ = target;
    // A link is written through: the file it leads to is what is replaced.
    std::string reached;
    if (fio_resolve_link(target_, reached) != FIO_OK)
      return fail("it is a symbolic link that leads to no file");
    target_ = reached;
    std::string folder, name;
    // Split after the link is resolved: the temporary file must lie beside the real file, because
    // a rename cannot cross from one file system to another.
    fio_split(target_, folder, name);
    if (name.empty()) {
      failed_ = true;
      return E_BAD_NAME;
    }
    if (const std::string why = kept_copy_read_only(s_, target_); !why.empty()) return fail(why.c_str());
    unsigned long owner = 0;
    if (fio_sticky_keeps(target_.c_str(), &owner)) return fail(file_sticky_why(target_, owner).c_str());
    // Its temporary file could be made there, but neither renamed nor removed.
    if (const std::string why = file_folder_attribute_why(folder); !why.empty()) return fail(why.c_str());
    file_dead_temps_remove(folder);
    // Hidden, unique per process and attempt; exclusive create never reuses
    // a name that is already there.  Its lock held until its name goes
    // tells the sweep of other writers that its writer lives.
    for (int attempt = 0; attempt < 100; ++attempt) {
      // For the target "kb.dat", process 123 and counter 4 this gives ".kb.dat.123.4.tmp", the
      // form temp_file_pid reads back. A change here must be made there and in commit too.
      std::string temp = path_join(folder, "." + name + "." + std::to_string(::getpid()) + "." +
                                               std::to_string(temp_counter++) + ".tmp");
      int rc = file_open_path(temp.c_str(), OF_WRITE | OF_CREATE | OF_EXCLUSIVE | OF_LOCKS, &h_);
      // The name is already there; the next attempt takes the next number.
      if (rc == E_FILE_LOCKED) continue;
      if (rc == E_NO_MEMORY) {
        failed_ = true;
        return rc;
      }
      if (rc != 0) return fail(not_created_why(folder).c_str());
      if (fio_temp_claim(h_->f, temp.c_str()) != FIO_OK) {
        file_close(h_);
        h_ = nullptr;
        continue;
      }
      // Set only once the claim holds, so discard never removes a name that this writer does not
      // own.
      temp_ = temp;
      break;
    }
    if (!h_) return fail("the temporary file could not be created");
    // Done before the first byte is written, so the content does not lie under wider permissions
    // than the old file had.
    if (!take_owner(folder))
      return fail("its access ACL could not be given to the new file, which would let in whom it keeps out");
  } catch (const std::bad_alloc&) {
    discard();
    failed_ = true;
    return E_NO_MEMORY;
  }
  return 0;
}

// A replaced file keeps its permission bits, its access ACL and the other
// extended attributes a careful editor keeps, and its group where this
// user may give it; the superuser gives it back to its owner and group (in
// a sticky folder the owner could replace it no more).  In a folder its
// group may write (a base a group shares), a member gives the file the
// folder's group, as a setgid folder does, and a new one read and write
// for that group besides what the umask gives: every member can read it,
// keep it and replace it, whoever saved it last.  false when the old
// file's access ACL could not be given to the new one.
bool atomic_writer::take_owner(const std::string& folder) {
  // The cases exclude one another: the superuser restores owner and group; otherwise the folder's
  // group is given if that group may write there; otherwise the old group is tried, and a refusal
  // of it is accepted.
  fio_owner was, in, made;
  const bool existed = fio_owner_of(target_.c_str(), was) == FIO_OK;
  const bool privileged = existed && ::geteuid() == 0 && fio_chown(h_->f, was.uid, was.gid) == 0;
  const bool member = !privileged && fio_owner_of(folder.empty() ? "." : folder.c_str(), in) == FIO_OK &&
                      (in.mode & 020) && fio_chgrp(h_->f, in.gid) == 0;
  if (!privileged && !member && existed) fio_chgrp(h_->f, was.gid);
  // After the owner and group: a change of them drops the set-id bits.
  if (existed)
    fio_chmod(h_->f, was.mode);
  else if (member && fio_owner_of(temp_.c_str(), made) == FIO_OK)
    fio_chmod(h_->f, made.mode | (in.mode & 060));
  return !existed || fio_xattrs_copy(target_.c_str(), h_->f) == 0;
}

// All or nothing: a short write fails the whole save, and from then on each call returns E_WRITE
// until begin is called again. The target is untouched, since the bytes go to the temporary file.
int atomic_writer::write(const void* data, size_t n) {
  if (failed_ || !h_) return E_WRITE;
  if (io_fault_hit()) return fail("injected write failure");
  if (file_write_bytes(h_, data, n) != static_cast<long>(n)) {
    const char* cause = write_cause_text(fio_failure_cause(h_->f));
    return fail(cause ? cause : "the disk refused the bytes");
  }
  return 0;
}

// A null text writes nothing, but still goes through write, so an earlier failure is reported as
// for any other text.
int atomic_writer::puts(const char* text) {
  if (!text) return write("", 0);
  return write(text, std::strlen(text));
}

// Puts the temporary file in the target's place. The order carries the guarantee: the bytes reach
// the disk before the rename, so that a crash cannot leave the target's name on half a file, and
// the folder is flushed after it, so that the rename itself lasts. Up to the rename every failure
// leaves the old file in place.
int atomic_writer::commit() {
  if (failed_ || !h_) return E_WRITE;
  if (io_fault_hit() || fio_flush(h_->f) != 0)
    return fail(write_step_failed("the bytes could not be flushed to disk", h_->f).c_str());
  // Its lock stays held, on a second descriptor, until it is renamed.
  if (fio_dup(h_->f, &held_) != FIO_OK)
    return fail(("the temporary file could not be kept open (" + fio_last_error_text() + ")").c_str());
  int closed = file_close(h_);
  h_ = nullptr;
  if (closed != 0) return fail(("the temporary file could not be closed (" + fio_last_error_text() + ")").c_str());
  // A save under way records what it writes before the target is replaced.
  const std::string unrecorded = save_journal_before_replace(s_, target_, temp_);
  if (!unrecorded.empty()) return fail(unrecorded.c_str());
  // Owned by another user since begin, in a sticky folder: neither the
  // rename nor the removal of a second name of it would be allowed.
  unsigned long owner = 0;
  if (fio_sticky_keeps(target_.c_str(), &owner)) return fail(file_sticky_why(target_, owner).c_str());
  // The old file stays reachable under a temporary name (held, as any)
  // until the folder is flushed, so that a failed flush can put it back.
  std::string folder, name;
  fio_split(target_, folder, name);
  // Asked before the rename, since afterwards the target exists in any case. The undoing below
  // needs to know whether there was an old file to bring back.
  const bool existed = fio_stat(target_.c_str()) == FIO_OK;
  std::string old = path_join(folder, "." + name + "." + std::to_string(::getpid()) + "." +
                                          std::to_string(temp_counter++) + ".tmp");
  fio_file* old_held = nullptr;
  // The second name is an aid and no condition: if it cannot be made or held, old is emptied and
  // the save goes on without it.
  if (!existed || fio_link(target_.c_str(), old.c_str()) != FIO_OK) {
    old.clear();
  } else if (fio_open(old.c_str(), FIO_MODE_READ | FIO_MODE_LOCKS, &old_held) != FIO_OK) {
    // One that cannot be held is not kept.
    fio_unlink(old.c_str());
    old.clear();
  } else if (fio_temp_claim(old_held, old.c_str()) != FIO_OK) {
    fio_temp_remove(old_held, old.c_str());
    fio_close(old_held);
    old_held = nullptr;
    old.clear();
  }
  // Holds the lock on the old file's second name until the function returns, so that another
  // process's sweep leaves that name alone. With no file held it closes nothing.
  std::unique_ptr<fio_file, int (*)(fio_file*)> old_hold(old_held, fio_close);
  // Cleared so that the cause in the message comes from the rename and not from an earlier call
  // that failed harmlessly.
  fio_last_error_clear();
  if (io_fault_hit() || fio_rename(temp_.c_str(), target_.c_str()) != FIO_OK) {
    const std::string cause = fio_last_error_text();
    if (!old.empty()) fio_unlink(old.c_str());
    return fail(("the temporary file could not replace the target" + (cause.empty() ? "" : " (" + cause + ")")).c_str());
  }
  // The temporary name is gone with the rename. Were it kept, a later discard would try to remove
  // it.
  temp_.clear();
  fio_close(held_);
  held_ = nullptr;
  fio_last_error_clear();
  if (io_fault_hit() || fio_sync_folder(folder.c_str()) != 0) {
    const std::string cause = fio_last_error_text();
    // The rename has happened but may not last, so it is undone: the old file goes back over the
    // new one, or a target that did not exist before is removed.
    if (!old.empty()) {
      fio_rename(old.c_str(), target_.c_str());
    } else if (!existed) {
      fio_unlink(target_.c_str());
    }
    return fail(("the folder could not be flushed to disk after the rename" + (cause.empty() ? "" : " (" + cause + ")"))
                    .c_str());
  }
  if (!old.empty()) fio_unlink(old.c_str());
  return 0;
}

// Like commit, but for a target that must not exist yet. A name already taken gives E_FILE_LOCKED
// without a report, so the caller can tell it from a failed write.
int atomic_writer::commit_new() {
  if (failed_ || !h_) return E_WRITE;
  if (io_fault_hit() || fio_flush(h_->f) != 0)
    return fail(write_step_failed("the bytes could not be flushed to disk", h_->f).c_str());
  // Its lock stays held, on a second descriptor, until its name goes.
  if (fio_dup(h_->f, &held_) != FIO_OK) return fail("the temporary file could not be kept open");
  int closed = file_close(h_);
  h_ = nullptr;
  if (closed != 0) return fail("the temporary file could not be closed");
  // A link refuses a name that is there: a new file never replaces one.
  const int linked = io_fault_hit() ? FIO_OPEN_FAILED : fio_link(temp_.c_str(), target_.c_str());
  if (linked == FIO_EXISTS) {
    discard();
    failed_ = true;
    return E_FILE_LOCKED;
  }
  if (linked != FIO_OK) return fail("the temporary file could not be given the target's name");
  std::string folder, name;
  fio_split(target_, folder, name);
  // The target is now a second name of the same file, so removing the temporary one loses no
  // content and frees the lock.
  discard();
  if (io_fault_hit() || fio_sync_folder(folder.c_str()) != 0) {
    fio_unlink(target_.c_str());
    return fail("the folder could not be flushed to disk after the link");
  }
  return 0;
}

// Safe to repeat, as each part is reset once it is dropped: begin, fail and the destructor all
// come through here. failed_ and target_ stay, since fail still puts the target in its report.
void atomic_writer::discard() {
  if (h_) {
    file_close(h_);
    h_ = nullptr;
  }
  if (!temp_.empty()) {
    fio_unlink(temp_.c_str());
    temp_.clear();
  }
  // Only once its name is gone.
  fio_close(held_);
  held_ = nullptr;
}

int file_write_all(zx_session_info_* s, const char* path, const void* data, size_t n, int fail_code) {
  atomic_writer w;
  // Set before begin, whose own failures already return and report this code. On an early return
  // the destructor removes the temporary file.
  w.report_as(fail_code);
  if (int rc = w.begin(s, path)) return rc;
  if (int rc = w.write(data, n)) return rc;
  return w.commit();
}

namespace {

// Copies in blocks of 64 KiB. The source is opened first, so a missing one costs no temporary
// file, and it is read to its end and closed before the target is touched. After a read error the
// writer goes out of scope without a commit, which leaves the target as it was.
int copy_to(zx_session_info_* s, const char* from, const char* to, bool replace) {
  file_handle* in = nullptr;
  if (int rc = file_open_path(from, OF_READ, &in)) return rc;
  atomic_writer w;
  int rc = w.begin(s, to);
  char buf[65536];
  while (rc == 0) {
    long n = file_read_bytes(in, buf, sizeof buf);
    if (n < 0) rc = E_READ;
    if (n <= 0) break;
    rc = w.write(buf, static_cast<size_t>(n));
  }
  file_close(in);
  if (rc != 0) return rc;
  return replace ? w.commit() : w.commit_new();
}

}  // namespace

int file_copy(zx_session_info_* s, const char* from, const char* to) { return copy_to(s, from, to, true); }

// An existing target is kept and gives E_FILE_LOCKED, found out only after the source has been
// read through, when commit_new links the name.
int file_copy_new(zx_session_info_* s, const char* from, const char* to) { return copy_to(s, from, to, false); }

}  // namespace zx
