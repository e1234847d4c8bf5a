#include "engine/store/lock.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/store/file.h"
#include "engine/core/hash.h"
#include "engine/core/pool.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/store/save_journal.h"
#include "platform/fio.h"

namespace zx {

namespace {

constexpr uint32_t OPT_LOCKING_OFF = 0x10000u;

bool locking_off(const zx_session_info_& s) { return (s.options & OPT_LOCKING_OFF) != 0; }

constexpr int MSG_LOCKED = 802;
constexpr int MSG_LOCK_NOT_CREATED = 803;
constexpr int MSG_LOCK_NOT_FOUND = 804;
constexpr int MSG_LOCK_TAKEN_OVER = 805;
constexpr int MSG_LOCK_FULL = 806;

// The registry entry of a full path, created and registered when absent.
// The entry pool comes with the first lock: a session that never edits
// never needs it.
int entry_get(zx_session_info_& s, const std::string& path, lock_entry** out) {
  *out = nullptr;
  if (!s.locks) return E_NO_MEMORY;
  intptr_t key_len = static_cast<intptr_t>(path.size() + 1);
  if (hash_pair* p = hash_table_find(s.locks, path.c_str(), key_len)) {
    *out = reinterpret_cast<lock_entry*>(p->word1);
    return 0;
  }
  if (!s.lock_pool)
    if (int rc = block_pool_create(&s.lock_pool, sizeof(lock_entry))) return rc;
  void* block = block_pool_alloc(s.lock_pool);
  if (!block) return E_NO_MEMORY;
  lock_entry* e = static_cast<lock_entry*>(block);
  std::memset(e, 0, sizeof *e);
  if (hash_table_insert(s.locks, path.c_str(), key_len, reinterpret_cast<uintptr_t>(e)) != 0) {
    block_pool_free(s.lock_pool, block);
    return E_NO_MEMORY;
  }
  *out = e;
  return 0;
}

std::string lock_file_path(const char* path) {
  std::string out;
  file_name_with_ext(std::string(path), file_type_ext(FT_LCK), out);
  return out;
}

}  // namespace

bool lock_owned_by(const zx_lock& lock, const zx_session_info_& s) {
  return lock.owner == &s && lock.owner_id == s.id;
}

void lock_owner_set(zx_lock& lock, zx_session_info_& s) {
  lock.owner = &s;
  lock.owner_id = s.id;
}

bool lock_entry_in_place(const lock_entry& e) {
  return e.handle && file_is_at(e.handle, lock_file_path(e.path).c_str());
}

bool lock_held_elsewhere(const zx_session_info_& s, const std::string& path) {
  if (!s.locks) return false;
  const hash_pair* p = hash_table_find(s.locks, path.c_str(), static_cast<intptr_t>(path.size() + 1));
  const lock_entry* e = p ? reinterpret_cast<const lock_entry*>(p->word1) : nullptr;
  return e && e->use_count > 0 && !lock_entry_in_place(*e);
}

namespace {

int locked_elsewhere(zx_session_info_& s, const std::string& path) {
  ZX_REPORT(&s, E_FILE_LOCKED, MSG_LOCKED, path.c_str());
  return E_FILE_LOCKED;
}

// A lock file that cannot be made (a read-only or full folder, too many open
// files) is -6003, not "locked": nobody else holds the file.  The message
// says why.
// The system's own cause comes first, where its last failure (since the
// attempt began) gave one that tells the user what to change.
int not_created(zx_session_info_& s, const std::string& path, const std::string& lck, int rc) {
  if (rc == E_NO_MEMORY) return rc;
  std::string why;
  const int e = fio_last_errno();
  switch (e) {
    case EACCES: why = "its folder may not be written by this user: " + fio_error_text(e); break;
    case ENOENT: case ENOTDIR: why = "its folder is missing: " + fio_error_text(e); break;
    case EPERM: case EROFS: case ENOSPC: case EDQUOT: case EMFILE: case ENFILE: case ENAMETOOLONG: case ELOOP:
      why = fio_error_text(e);
      break;
    default:
      why = rc == E_WRITE             ? "the file system is read-only or full"
            : rc == E_FILE_NOT_FOUND ? "its folder is missing or may not be written"
            : rc == -1002            ? "too many files are open"
                                     : "the file system refused it";
  }
  ZX_REPORT(&s, E_WRITE, MSG_LOCK_NOT_CREATED, path.c_str(), lck.c_str(), why.c_str());
  return E_WRITE;
}

constexpr int LOST_RACE = 1;
constexpr int GONE = 2;

int lock_file_hold(const std::string& lck, file_handle* h, file_handle** out);

// Creates the lock file, held and marked before it gets its name (no other
// session ever finds it there unheld, or not yet as it should be, and
// takes it over or replaces it), and checks that it is there.  0,
// LOST_RACE when another session took it over meanwhile, GONE when it
// went from its name, or the create's code (-802: the file exists).  A
// file system without kernel locks keeps the bare file-exists protocol.
int lock_file_make(const std::string& lck, file_handle** out) {
  *out = nullptr;
  file_handle* h = nullptr;
  if (int rc = file_lock_file_create(lck.c_str(), &h)) return rc;
  return lock_file_hold(lck, h, out);
}

// Takes the kernel lock of h, just opened at lck, and the mark of a holder
// that may write it: 0 and *out, or (h closed) LOST_RACE when another
// session holds it, GONE when another file or none is at lck now.
int lock_file_hold(const std::string& lck, file_handle* h, file_handle** out) {
  const bool held = file_lock_try(h) == E_FILE_LOCKED;
  if (held || !file_is_at(h, lck.c_str())) {
    file_close(h);
    return held ? LOST_RACE : GONE;
  }
  file_lock_file_mark(h);
  *out = h;
  return 0;
}

// A folder at a lock file's name: no lock file can be made there.
int folder_in_the_way(zx_session_info_& s, const std::string& path, const std::string& lck) {
  const std::string text = "File '" + path + "' cannot be locked: a folder '" + lck +
                           "' is where its lock file belongs. To put it right, remove that folder (the next lock "
                           "makes the lock file).";
  ZX_REPORT(&s, E_WRITE, 57, text.c_str());
  return E_WRITE;
}

// A lock file that this user may neither replace nor remove, as the sticky
// bit of its folder keeps another user's there, and may not hold as it is.
int sticky_in_the_way(zx_session_info_& s, const std::string& path, const std::string& lck, unsigned long owner,
                      bool dead) {
  std::string folder, name;
  fio_split(lck, folder, name);
  const std::string user = "user " + std::to_string(owner);
  const std::string text =
      "File '" + path + "' cannot be locked: its lock file '" + lck + "' is " + user + "'s, " +
      (dead ? "left by an editor that ended" : "not one every user who may write the folder can open") +
      ", and the folder '" + (folder.empty() ? std::string(".") : folder) +
      "' has the sticky bit, so only that file's owner (" + user +
      "), the folder's owner or an administrator may remove or replace it there, and this user may not open it as "
      "it is (read and write for those who may write the folder, in its group). " + user +
      "'s next lock or load in that folder removes it, or an administrator can; or remove the sticky bit (chmod -t).";
  ZX_REPORT(&s, E_WRITE, 57, text.c_str());
  return E_WRITE;
}

// Why a lock file that is not as it should be, or is held where a reader
// may hold it, stays: another holder, or the sticky bit of its folder.
int cannot_replace(zx_session_info_& s, const std::string& path, const std::string& lck) {
  unsigned long owner = 0;
  if (fio_sticky_keeps(lck.c_str(), &owner)) return sticky_in_the_way(s, path, lck, owner, false);
  return locked_elsewhere(s, path);
}

// Creates the lock file of an entry not yet held.  A lock file whose kernel
// lock nobody holds was left by a process that ended: it is made anew, with
// a warning.  So is one that is not as it should be (a user who may only
// read it may be holding its kernel lock), unless a holder that may write
// it marks it, and one that is a symbolic link or no plain file (replaced,
// never followed).  One that the sticky bit of its folder keeps this user
// from removing is held in place instead, where it may be.  0, -802 locked
// elsewhere, -6003 the lock file cannot be made (a folder in its place, or
// the sticky bit, among the causes), -1001; each failure but the last is
// recorded.
int entry_take(zx_session_info_& s, lock_entry& e, const std::string& path) {
  const std::string lck = lock_file_path(path.c_str());
  file_handle* h = nullptr;
  bool taken_over = false;
  // A new one, as it should be, renamed over the one there.
  const auto replace = [&] {
    file_handle* fresh = nullptr;
    if (file_lock_file_replace(lck.c_str(), &fresh) != 0 || lock_file_hold(lck, fresh, &h) != 0) return false;
    taken_over = true;
    return true;
  };
  for (int attempt = 0; attempt < 8 && !h; ++attempt) {
    fio_last_error_clear();
    int rc = lock_file_make(lck, &h);
    // Taken by a session taking it over, or a sweep that took it for a dead
    // holder's: looked at again (a holder's mark then tells).
    if (rc == LOST_RACE || rc == GONE) {
      if (rc == LOST_RACE) fio_sleep_ms(1);
      continue;
    }
    if (rc == 0) break;
    if (rc != E_FILE_LOCKED) return not_created(s, path, lck, rc);
    file_handle* old = nullptr;
    bool fit = true;
    switch (file_lock_file_look(lck.c_str(), &old, &fit)) {
      case lock_file_state::plain: break;
      case lock_file_state::missing: continue;  // released in the meantime
      case lock_file_state::folder: return folder_in_the_way(s, path, lck);
      // One this user may not open, though it may write the folder (made
      // before the folder was shared, say), or a link: a new one that every
      // user who may write the folder can open goes in its place, as the
      // folder's lock file does; where none can be made so, the one there
      // holds.
      case lock_file_state::link:
      case lock_file_state::denied:
        if (!replace()) return cannot_replace(s, path, lck);
        continue;
      case lock_file_state::failed: return E_NO_MEMORY;
    }
    const bool held = file_lock_try(old) != 0;
    // Removed or replaced meanwhile (by a session taking it over, whose
    // removal also makes it look not as it should be): looked at again.
    if (!file_is_at(old, lck.c_str())) {
      file_close(old);
      continue;
    }
    if (held) {
      // Held: by an editor that may write it (its mark says so), or, where
      // it is not as it should be, maybe by a user who may only read it.
      const bool marked = file_lock_file_marked(old);
      const bool reader_may_hold = !fit && !marked;
      file_close(old);
      // As it should be and unmarked: held only for a moment, by a session
      // taking it over or a sweep of dead holders' lock files.
      if (fit && !marked && attempt + 1 < 8) {
        fio_sleep_ms(1);
        continue;
      }
      if (!reader_may_hold) return locked_elsewhere(s, path);
      if (!replace()) return cannot_replace(s, path, lck);
      continue;
    }
    unsigned long owner = 0;
    if (fio_sticky_keeps(lck.c_str(), &owner)) {
      // Another user's, which the sticky bit keeps this user from removing:
      // held in place, as it is, where it is as it should be (which the
      // open checks again, on the file it opens).
      file_handle* as_is = nullptr;
      rc = fit ? file_lock_file_open(lck.c_str(), &as_is) : E_FILE_NOT_FOUND;
      file_close(old);
      if (rc == E_NO_MEMORY) return rc;
      if (rc != 0) return sticky_in_the_way(s, path, lck, owner, true);
      taken_over = lock_file_hold(lck, as_is, &h) == 0;
      continue;
    }
    // Holding the old file's kernel lock keeps any other session from taking
    // it over too while it is made anew.
    fio_last_error_clear();
    rc = file_delete(lck.c_str());
    if (rc == 0) rc = lock_file_make(lck, &h);
    file_close(old);
    if (rc == LOST_RACE || rc == E_FILE_LOCKED || rc == GONE) continue;
    if (rc != 0) return not_created(s, path, lck, rc);
    taken_over = true;
  }
  if (!h) return locked_elsewhere(s, path);
  std::memcpy(e.path, path.c_str(), path.size() + 1);
  e.handle = h;
  e.use_count = 1;
  if (taken_over) ZX_REPORT(&s, W_LOCK_TAKEN_OVER, MSG_LOCK_TAKEN_OVER, lck.c_str());
  // The other lock files there whose editors ended go too.
  std::string folder, name;
  fio_split(lck, folder, name);
  lock_files_dead_remove(folder);
  return 0;
}

// The entry's name may name another file now (a relative path after a change
// of the current folder, a root link swapped): the lock file there belongs
// to someone else, and this one goes where it lies now.
void lock_file_drop(lock_entry& e) {
  if (lock_entry_in_place(e))
    file_delete(lock_file_path(e.path).c_str());
  else
    file_delete_open(e.handle);
}

void entry_release(lock_entry* e) {
  if (!e || e->use_count <= 0) return;
  if (--e->use_count > 0) return;
  // Deleted before it is closed: while the name is there, its kernel lock
  // says that it is held.
  lock_file_drop(*e);
  file_close(e->handle);
  e->handle = nullptr;
  e->path[0] = 0;
}

// A save's kept copy (which a load may read in the place of its file) is
// read only: no lock is taken on it, nor on a name made from it.
int kept_copy_refused(zx_session_info_& s, const std::string& path) {
  const std::string why = kept_copy_read_only(&s, path);
  if (why.empty()) return 0;
  ZX_REPORT(&s, E_WRITE, 57, ("File '" + path + "' cannot be locked: " + why + ".").c_str());
  return E_WRITE;
}

// A file is held when the lock holds its path and that path still leads to
// the file locked: a relative path followed from another current folder,
// or through a folder replaced since, is another file, not written.
bool lock_holds(const zx_lock& lock, const std::string& path) {
  if (!lock.active) return false;
  const auto holds = [&path](const lock_entry* e) { return e && path == e->path && lock_entry_in_place(*e); };
  if (holds(lock.primary)) return true;
  for (int i = 0; i < lock.secondary_count; ++i)
    if (holds(lock.secondary[i])) return true;
  return false;
}

// An entry this session holds under the path, which leads to another file
// now, cannot be held again under it.
int held_elsewhere(zx_session_info_& s, const std::string& path) {
  ZX_REPORT(&s, E_FILE_LOCKED, 57,
            ("File '" + path + "' is another file than the one this session locked under that name (the current "
                               "folder, or a folder on the way, changed since the lock was taken).")
                .c_str());
  return E_FILE_LOCKED;
}

// Takes the registry entry of path for one more hold: 0, or a status.
int entry_hold(zx_session_info_& s, const std::string& path, lock_entry** out) {
  lock_entry* e = nullptr;
  if (int rc = entry_get(s, path, &e)) return rc;
  if (e->use_count != 0) {
    if (!lock_entry_in_place(*e)) return held_elsewhere(s, path);
    ++e->use_count;
  } else if (int rc = entry_take(s, *e, path)) {
    return rc;
  }
  *out = e;
  return 0;
}

int add_secondary(zx_session_info_& s, const char* fname, int type, zx_lock& lock, std::string* full_path) {
  if (locking_off(s)) return 0;
  if (!lock.active) return E_LOCK_INACTIVE;
  if (lock.secondary_count >= LOCK_MAX_SECONDARY) {
    ZX_REPORT(&s, E_FILE_LOCKED, MSG_LOCK_FULL, LOCK_MAX_SECONDARY, fname);
    return E_FILE_LOCKED;
  }
  std::string path;
  if (int rc = file_find(&s, fname, type, path)) return rc;
  if (path.size() >= LOCK_PATH_SIZE) return E_BAD_NAME;
  if (int rc = kept_copy_refused(s, path)) return rc;
  if (lock_holds(lock, path)) {
    if (full_path) *full_path = path;
    return 0;
  }
  lock_entry* e = nullptr;
  if (int rc = entry_hold(s, path, &e)) return rc;
  lock.secondary[lock.secondary_count++] = e;
  if (full_path) *full_path = path;
  return 0;
}

int acquire(zx_session_info_& s, const char* fname, int type, zx_lock& lock, std::string* full_path) {
  if (!lock_owned_by(lock, s)) return E_LOCK_OTHER_SESSION;
  if (locking_off(s)) return 0;
  if (lock.active) return add_secondary(s, fname, type, lock, full_path);
  std::string path;
  if (int rc = file_find(&s, fname, type, path)) return rc;
  if (path.size() >= LOCK_PATH_SIZE) return E_BAD_NAME;
  if (int rc = kept_copy_refused(s, path)) return rc;
  lock_entry* e = nullptr;
  if (int rc = entry_hold(s, path, &e)) return rc;
  lock.primary = e;
  lock.active = 1;
  if (full_path) *full_path = path;
  return 0;
}

}  // namespace

void lock_files_dead_remove(const std::string& folder, const std::vector<std::string>* names) {
  const std::string in = folder.empty() ? "." : folder;
  if (!fio_folder_writable(in.c_str())) return;
  std::vector<std::string> listed;
  if (!names) {
    if (fio_list_folder(in.c_str(), listed) != FIO_OK) return;
    names = &listed;
  }
  const std::string tail = std::string(".") + file_type_ext(FT_LCK);
  for (const std::string& n : *names) {
    if (n.size() <= tail.size() || n.compare(n.size() - tail.size(), tail.size(), tail) != 0) continue;
    const std::string lck = path_join(folder, n);
    if (fio_sticky_keeps(lck.c_str(), nullptr)) continue;  // not this user's to remove
    fio_file* f = nullptr;
    bool fit = true;
    if (fio_lock_file_look(lck.c_str(), &f, &fit) != FIO_OK) continue;
    // Its holder's mark, or its kernel lock taken by anyone: not dead (or
    // not yet known to be).  Holding that lock keeps a session from taking
    // it over while it goes.
    if (fio_byte_lock_holder(f, 0, FIO_LOCK_SHARED) != FIO_LOCK_EXCLUSIVE && fio_lock_try(f) == FIO_OK &&
        fio_is_at(f, lck.c_str()))
      fio_unlink(lck.c_str());
    fio_close(f);
  }
}

int lock_registry_create(zx_session_info_& s) {
  if (fault_hit()) return E_NO_MEMORY;
  hash_table* t = new (std::nothrow) hash_table();
  if (!t) return E_NO_MEMORY;
  // Full paths compared byte for byte: case matters on Linux.
  if (int rc = hash_table_init(t, HASH_KEY_BYTES, 1, 0)) {
    delete t;
    return rc;
  }
  s.locks = t;
  return 0;
}

void lock_registry_free(zx_session_info_& s) {
  if (s.locks) {
    for (hash_entry* he = s.locks->first; he; he = he->next) {
      lock_entry* e = reinterpret_cast<lock_entry*>(he->value.word1);
      if (!e) continue;
      if (e->use_count > 0) {
        lock_file_drop(*e);
        file_close(e->handle);
      }
      if (s.lock_pool) block_pool_free(s.lock_pool, e);
    }
    hash_table_free(s.locks);
    delete s.locks;
    s.locks = nullptr;
  }
  block_pool_destroy(s.lock_pool);
  s.lock_pool = nullptr;
}

int lock_acquire(zx_session_info_* s, const char* fname, int type, zx_lock* lock, std::string* full_path) {
  ZX_CHECK_ARGS(s, ZX_ARG(fname), ZX_ARG(lock));
  return boundary([&] { return acquire(*s, fname, type, *lock, full_path); });
}

bool lock_not_found(int rc) { return rc == E_FILE_NOT_FOUND || rc == E_FILE_STATUS || rc == E_BAD_NAME; }

namespace {

void report_not_found(zx_session_info_* s, const char* fname, const int* types, size_t count, int rc) {
  for (size_t i = 0; i < count; ++i) {
    std::string link;
    if (file_find_dangling(s, fname, types[i], link) != 0) continue;
    ZX_REPORT(s, rc, 57, ("File '" + link + "' to lock is a symbolic link that leads to no file.").c_str());
    return;
  }
  std::string shown = fname ? fname : "", with_ext;
  const char* ext = file_type_ext(types[0]);
  if (ext && file_name_with_ext(shown, ext, with_ext) == 0) shown = with_ext;
  ZX_REPORT(s, rc, MSG_LOCK_NOT_FOUND, shown.c_str());
}
}  // namespace

int lock_acquire_any(zx_session_info_* s, const char* fname, const int* types, size_t count, zx_lock* lock,
                     std::string* full_path) {
  int rc = E_BAD_NAME;
  for (size_t i = 0; i < count; ++i) {
    rc = lock_acquire(s, fname, types[i], lock, full_path);
    if (!lock_not_found(rc)) return rc;
  }
  if (count) report_not_found(s, fname, types, count, rc);
  return rc;
}

int lock_release(zx_session_info_* s, zx_lock* lock) {
  ZX_CHECK_ARGS(s, ZX_ARG(lock));
  if (!lock_owned_by(*lock, *s)) return E_LOCK_OTHER_SESSION;
  if (!lock->active) return E_LOCK_INACTIVE;
  for (int i = lock->secondary_count - 1; i >= 0; --i) {
    entry_release(lock->secondary[i]);
    lock->secondary[i] = nullptr;
  }
  lock->secondary_count = 0;
  entry_release(lock->primary);
  lock->primary = nullptr;
  lock->active = 0;
  return 0;
}

int lock_file_name_get(zx_session_info_* s, zx_lock* lock, std::string* name) {
  ZX_CHECK_ARGS(s, ZX_ARG(lock), ZX_ARG(name));
  if (!lock_owned_by(*lock, *s)) return E_LOCK_OTHER_SESSION;
  if (!lock->active || !lock->primary) return E_LOCK_INACTIVE;
  return boundary([&] {
    *name = lock->primary->path;
    return 0;
  });
}

int lock_file_check(zx_session_info_* s, const char* fname, int type, zx_lock* lock, int* held,
                    std::string* full_path) {
  ZX_CHECK_ARGS(s, ZX_ARG(fname), ZX_ARG(lock), ZX_ARG(held));
  *held = 0;
  if (full_path) full_path->clear();
  if (!lock_owned_by(*lock, *s)) return E_LOCK_OTHER_SESSION;
  return boundary([&] {
    std::string path;
    if (int rc = file_find(s, fname, type, path)) return rc;
    if (lock_holds(*lock, path)) {
      *held = 1;
      if (full_path) *full_path = path;
    }
    return 0;
  });
}

int lock_release_last(zx_session_info_* s, zx_lock* lock) {
  ZX_CHECK_ARGS(s, ZX_ARG(lock));
  if (!lock_owned_by(*lock, *s)) return E_LOCK_OTHER_SESSION;
  if (!lock->active) return E_LOCK_INACTIVE;
  if (lock->secondary_count == 0) return lock_release(s, lock);
  --lock->secondary_count;
  entry_release(lock->secondary[lock->secondary_count]);
  lock->secondary[lock->secondary_count] = nullptr;
  return 0;
}

lock_mark::lock_mark(zx_lock* l) : lock(l) {
  if (l) {
    was_active = l->active != 0;
    secondary = l->secondary_count;
  }
}

void lock_mark::undo(zx_session_info_* s) const {
  if (!lock || !lock->active) return;
  if (!was_active) {
    lock_release(s, lock);
    return;
  }
  while (lock->secondary_count > secondary)
    if (lock_release_last(s, lock) < 0) break;
}

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_lock_init(zx_session_info_* session, zx_lock** lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(lock));
  *lock = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  zx_lock* l = new (std::nothrow) zx_lock();
  if (!l) return E_NO_MEMORY;
  lock_owner_set(*l, *session);
  *lock = l;
  return 0;
}

ZX_EXPORT int zx_lock_create(zx_session_info_* session, const char* fname, int file_type, zx_lock* lock,
                             char* full_path) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(lock));
  if (full_path) full_path[0] = 0;
  return boundary([&] {
    std::string name_in;
    const char* name = nullptr;
    if (fname) {
      if (int rc = api_name_in(session, fname, FILE_NAME_MAX, 1, "file name", name_in)) return rc;
      name = name_in.c_str();
    }
    std::string path;
    int rc = lock_acquire_any(session, name, {file_type}, lock, &path);
    if (rc != 0) return rc;
    if (full_path && !path.empty()) {
      int out = api_text_out_16384(session, path.c_str(), full_path, 1);
      if (out != 0) return out;
    }
    return 0;
  });
}

ZX_EXPORT int zx_lock_free(zx_session_info_* session, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any);
  if (!lock) return 0;
  if (!lock_owned_by(*lock, *session)) return E_LOCK_OTHER_SESSION;
  if (lock->active) lock_release(session, lock);
  delete lock;
  return 0;
}
