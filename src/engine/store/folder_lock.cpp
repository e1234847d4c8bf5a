#include "engine/store/folder_lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/path.h"
#include "engine/core/sess.h"
#include "engine/core/status.h"
#include "platform/fio.h"
#include "tarvex82.h"

namespace zx {

namespace {

// The bytes of a lock file that carry the locks: the gate, held by a save
// that waits for loads to end, the folder's own, and the mark of loads that
// wait.
constexpr long long GATE_BYTE = 0;
constexpr long long FOLDER_BYTE = 1;
constexpr long long WAITING_BYTE = 2;
constexpr int MSG_TEXT = 57;

std::atomic<int> wait_bound_ms{10000};

// The folders that open saves of this process hold, each with the session
// saving there (by its id: a closed session's address may be a new one's)
// and how many of its saves do.  Only that session's own loads go past
// such a save: every other session waits for it as for a save of another
// process.
using saving_key = std::pair<fio_folder_id, uint64_t>;
std::mutex saving_mutex;
std::map<saving_key, int>& saving_folders() {
  static std::map<saving_key, int> held;
  return held;
}

bool saving_here(const fio_folder_id& id, const zx_session_info_* s) {
  std::lock_guard<std::mutex> guard(saving_mutex);
  return s && saving_folders().count({id, s->id}) > 0;
}

// A child the process forks has no save under way: those are its parent's,
// which its loads wait for as any other process's.
void saving_fork_prepare() { saving_mutex.lock(); }
void saving_fork_parent() { saving_mutex.unlock(); }
void saving_fork_child() {
  saving_folders().clear();
  saving_mutex.unlock();
}

// An entry of an open folder as text: the same while the entry is neither
// replaced nor written (a second name given to it, as a save keeps a copy,
// changes nothing).
std::string entry_state(const fio_folder* folder, const std::string& name) {
  fio_entry_id e;
  fio_folder_entry_id(folder, name.c_str(), e);
  return name + "#" + std::to_string(e.inode) + ":" + std::to_string(e.size) + ":" + std::to_string(e.modified_ns);
}

// ".<locale file>.<pid>.<n>.kept": a save's kept copy, which a load may
// read in the place of its file.
bool kept_copy_name(const std::string& name) {
  constexpr const char* TAIL = ".kept";
  const size_t tail = std::string(TAIL).size();
  if (name.size() <= tail + 1 || name[0] != '.' || name.compare(name.size() - tail, tail, TAIL) != 0) return false;
  std::string rest = name.substr(1, name.size() - 1 - tail);
  for (int part = 0; part < 2; ++part) {
    const size_t dot = rest.rfind('.');
    if (dot == std::string::npos || dot + 1 == rest.size() ||
        rest.find_first_not_of("0123456789", dot + 1) != std::string::npos)
      return false;
    rest.erase(dot);
  }
  return locale_file_name(rest);
}

}  // namespace

bool locale_file_name(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos) return false;
  for (size_t i = 0; i < dot; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  std::string tail = name.substr(dot);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".loc.zem" || tail == ".loc.tvd" || tail == ".loc.xml";
}

std::string folder_lock_trouble(const folder_locks::folder& f) {
  const std::string file = "its lock file '" + fio_join(f.path, FOLDER_LOCK_FILE) + "'";
  switch (f.lock_status) {
    case FIO_DENIED: {
      fio_lock_file_facts k;
      fio_folder_lock_file_facts(f.handle, FOLDER_LOCK_FILE, k);
      if (k.read_only) return "cannot make " + file + ": the file system is read-only";
      if (!k.may_write_folder || !k.exists)
        return "may not write it: " + file + " cannot be made or opened for writing";
      const auto octal = [](int bits) {
        std::string out;
        for (int shift = 9; shift >= 0; shift -= 3) out += static_cast<char>('0' + ((bits >> shift) & 7));
        return out;
      };
      std::string text = "may write it, but not use " + file + " (user " + std::to_string(k.owner) + ", group " +
                         std::to_string(k.group) + ", mode " + octal(k.mode) + "): this user (" +
                         std::to_string(k.user) +
                         ") may not open it for reading and writing, nor put in its place one that every user "
                         "who may write the folder can open";
      const std::string removed = "or have the lock file removed by its owner or an administrator (the next save "
                                  "makes a new one)";
      if ((k.folder_mode & 020) && !k.in_folder_group)
        return text + ", not being in the folder's group " + std::to_string(k.folder_group) +
               ". To put it right, add this user to that group, or give the folder a group this user is in, " + removed;
      if (k.folder_mode & 01000)
        return text + ", as the folder is sticky (only a file's owner may replace it there). To put it right, " +
               removed;
      return text + ". To put it right, " + removed;
    }
    case FIO_OPEN_FAILED: {
      fio_lock_file_facts k;
      fio_folder_lock_file_facts(f.handle, FOLDER_LOCK_FILE, k);
      if (k.kind == FIO_ENTRY_FOLDER)
        return "finds a folder where " + file + " belongs, which it cannot put a lock file in the place of. To put "
               "it right, remove the folder '" + fio_join(f.path, FOLDER_LOCK_FILE) +
               "' (the next save makes the lock file)";
      return "finds " + file + " no plain file (a symbolic link or a special file), and may not put a lock file in "
             "its place";
    }
    case FIO_TOO_MANY_OPEN:
      return "cannot open " + file + ": too many open files (no descriptor free)";
    default:
      return "cannot open " + file;
  }
}

std::string folder_entry_key(const folder_locks::folder& f, const std::string& name) {
  const fio_folder_id id = fio_folder_identity(f.handle);
  return std::to_string(id.device) + ":" + std::to_string(id.inode) + "/" + entry_state(f.handle, name);
}

// ---------------------------------------------------------------------------
// folder_locks

folder_locks::~folder_locks() { close(); }

int folder_locks::open(const std::vector<std::string>& paths, zx_session_info_* s) {
  close();
  // A folder left out for want of a descriptor would be taken for one that
  // is not there.
  const auto too_many = [&](const std::string& path) {
    const std::string text = "The folder '" + path + "' could not be opened: " + fio_last_error_text() +
                             "; nothing was read or written there.";
    if (s) ZX_REPORT(s, E_TOO_MANY_FILES, MSG_TEXT, text.c_str());
    close();
    return E_TOO_MANY_FILES;
  };
  try {
    folders_.reserve(paths.size());
    std::set<fio_folder_id> seen;
    for (const std::string& path : paths) {
      fio_folder* opened = nullptr;
      const int st = fio_folder_open(path.c_str(), &opened);
      if (st == FIO_NO_MEMORY) return E_NO_MEMORY;
      if (st == FIO_TOO_MANY_OPEN) return too_many(path);
      if (st != FIO_OK) continue;
      std::unique_ptr<fio_folder, void (*)(fio_folder*)> handle(opened, fio_folder_close);
      if (!seen.insert(fio_folder_identity(opened)).second) continue;
      folders_.emplace_back();  // room reserved
      folder& f = folders_.back();
      f.handle = handle.release();
      f.path = path;
      // A load makes no file: where none was made, it reads unguarded.
      f.lock_status = fio_folder_lock_file(f.handle, FOLDER_LOCK_FILE, false, &f.lock_file, &f.as_it_should_be);
      if (f.lock_status == FIO_NO_MEMORY) return E_NO_MEMORY;
    }
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  // One order for every process, so that none waits on another in a ring.
  std::sort(folders_.begin(), folders_.end(), [](const folder& a, const folder& b) {
    return fio_folder_identity(a.handle) < fio_folder_identity(b.handle);
  });
  return 0;
}

// Why a folder's lock was not had.
struct folder_locks::wait_cause {
  enum { HELD, AT_GATE, LOADS_WAIT } why = HELD;
  int holder = FIO_LOCK_NONE;
};

void folder_locks::reopen(folder& f, bool make) {
  // Closing gives back what this open held there.
  fio_close(f.lock_file);
  f.lock_file = nullptr;
  f.locked = f.gate = f.waiting = f.fix_tried = false;
  f.lock_status = fio_folder_lock_file(f.handle, FOLDER_LOCK_FILE, make, &f.lock_file, &f.as_it_should_be);
}

// For an exclusive lock: the lock file made when it is missing, and a new
// one put in the place of one that is not as it should be (a user who may
// only read the folder may have that open, holding a lock; a second name
// shares it with another folder), unless a save holds it, or of one that
// this process may not open, or of a symbolic link or another entry that
// is no plain file there (replaced, never followed: what it leads to stays
// as it is; a folder there stays too).  Tried once per file.
void folder_locks::lock_file_fix(folder& f) {
  if (!f.lock_file && f.lock_status == FIO_NOT_FOUND) reopen(f, true);
  if (f.fix_tried) return;
  const bool fix = f.lock_file ? !f.as_it_should_be && fio_byte_lock_holder(f.lock_file, FOLDER_BYTE,
                                                                            FIO_LOCK_SHARED) != FIO_LOCK_EXCLUSIVE
                               : f.lock_status == FIO_DENIED || f.lock_status == FIO_OPEN_FAILED;
  if (!fix) return;
  f.fix_tried = true;
  fio_file* fresh = nullptr;
  // Where none can be made as it should be, the one there serves if it opens.
  if (fio_folder_lock_file_replace(f.handle, FOLDER_LOCK_FILE, &fresh) != FIO_OK) return;
  fio_close(f.lock_file);
  f.lock_file = fresh;
  f.lock_status = FIO_OK;
  f.as_it_should_be = true;
  f.gate = f.waiting = false;
}

// One folder's lock without waiting: 1 taken, 0 none to take (no lock file
// this process can use, or no such locks on its file system: unguarded),
// -1 not now (cause says why).  defer: a save that holds nothing yet, which
// lets loads that wait in first.
int folder_locks::take(folder& f, bool exclusive, bool defer, wait_cause& cause) {
  const int kind = exclusive ? FIO_LOCK_EXCLUSIVE : FIO_LOCK_SHARED;
  // A few rounds: another process may be replacing the file meanwhile.
  for (int round = 0; round < 3; ++round) {
    if (exclusive) lock_file_fix(f);
    if (!f.lock_file) return 0;
    if (!exclusive && (cause.holder = fio_byte_lock_holder(f.lock_file, GATE_BYTE, kind)) != FIO_LOCK_NONE) {
      cause.why = wait_cause::AT_GATE;
      return -1;
    }
    if (defer && (cause.holder = fio_byte_lock_holder(f.lock_file, WAITING_BYTE, kind)) != FIO_LOCK_NONE) {
      cause.why = wait_cause::LOADS_WAIT;
      return -1;
    }
    const int rc = fio_byte_lock_try(f.lock_file, FOLDER_BYTE, kind);
    if (rc == FIO_EXISTS) {
      cause.why = wait_cause::HELD;
      cause.holder = fio_byte_lock_holder(f.lock_file, FOLDER_BYTE, kind);
      return -1;
    }
    // Without such locks on its file system a folder goes unguarded; the
    // journal still puts a crashed save right.
    if (rc != FIO_OK) return 0;
    // Held on the file at the lock file's name, or on nothing: one removed
    // or replaced since it was opened is given up for the one there now.
    if (fio_folder_entry_is(f.handle, FOLDER_LOCK_FILE, f.lock_file)) {
      f.locked = true;
      // Who holds it, for the text of a process that waits for it.
      if (exclusive) fio_lock_file_holder_set(f.lock_file, true);
      return 1;
    }
    reopen(f, exclusive);
  }
  cause = wait_cause{};
  return -1;
}

int folder_locks::lock(zx_session_info_* s, bool exclusive, wait_deadline deadline) {
  using clock = std::chrono::steady_clock;
  exclusive_ = exclusive;
  int pause = 1;
  for (;;) {
    // A save that holds nothing yet lets the loads that wait in first; one
    // that holds a gate, or folders, does not: those loads may wait for it.
    bool holding = held_for_save_;
    for (const folder& f : folders_) holding = holding || f.gate;
    const folder* busy = nullptr;
    wait_cause cause;
    for (folder& f : folders_) {
      if (f.locked) continue;
      f.own_save = !held_for_save_ && saving_here(fio_folder_identity(f.handle), s);
      if (f.own_save) continue;
      if (take(f, exclusive, exclusive && !holding, cause) < 0) {
        busy = &f;
        break;
      }
    }
    if (!busy) {
      marks_drop();
      return 0;
    }
    // All or none: a waiter holds nothing but its marks (a save keeps the
    // folders it holds already).
    if (!held_for_save_) unlock();
    // A save that waits for loads to end holds the gates; a load that waits
    // marks it, and so does a save only when no load waits.
    for (folder& f : folders_) {
      if (f.own_save || !f.lock_file) continue;
      if (exclusive && cause.why != wait_cause::LOADS_WAIT && !f.gate)
        f.gate = fio_byte_lock_try(f.lock_file, GATE_BYTE, FIO_LOCK_EXCLUSIVE) == FIO_OK;
      if (!exclusive && !f.waiting)
        f.waiting = fio_byte_lock_try(f.lock_file, WAITING_BYTE, FIO_LOCK_SHARED) == FIO_OK;
    }
    if (clock::now() >= deadline) {
      marks_drop();
      std::string text = "Folder '" + busy->path + "' is locked by another process: its lock file '" +
                         fio_join(busy->path, FOLDER_LOCK_FILE) + "' is held ";
      text += cause.why == wait_cause::AT_GATE      ? "by a save waiting there for the loads under way to end"
              : cause.why == wait_cause::LOADS_WAIT ? "by loads waiting there, which a save lets in first"
              : cause.holder == FIO_LOCK_EXCLUSIVE  ? "exclusively (by a save, or the recovery of one)"
              : cause.holder == FIO_LOCK_SHARED     ? "shared (by a load, or a recovery looking through the folder)"
                                                    : "(it was let go, or replaced, just now)";
      // The holder of an exclusive lock wrote its process id there.
      const long holder = cause.why == wait_cause::HELD && cause.holder == FIO_LOCK_EXCLUSIVE
                              ? fio_lock_file_holder(busy->lock_file)
                              : 0;
      if (holder > 0 && !fio_process_gone(holder)) {
        text += " by process " + std::to_string(holder);
        if (fio_process_stopped(holder))
          text += ", which is stopped (by SIGSTOP or a debugger): it goes on, and lets the folder go, once it is "
                  "continued (kill -CONT " + std::to_string(holder) + ")";
      }
      // The save's journal lies beside its first file, which may be in
      // another of these folders than the one found held first.
      for (const char* journal : {JOURNAL_OPEN, JOURNAL_DONE})
        if (fio_folder_has(busy->handle, journal))
          text += "; a save journal lies there: '" + fio_join(busy->path, journal) + "'";
      for (const folder& f : folders_)
        for (const char* journal : {JOURNAL_OPEN, JOURNAL_DONE})
          if (&f != busy && fio_folder_has(f.handle, journal))
            text += "; a save journal lies in '" + f.path + "': '" + fio_join(f.path, journal) + "'";
      text += "; waited " + std::to_string(wait_bound_ms.load()) + " ms for it.";
      if (s) ZX_REPORT(s, E_FILE_LOCKED, MSG_TEXT, text.c_str());
      return E_FILE_LOCKED;
    }
    fio_sleep_ms(pause);
    pause = std::min(pause * 2, 4);
  }
}

void folder_locks::marks_drop() {
  for (folder& f : folders_) {
    if (f.gate) fio_byte_lock_try(f.lock_file, GATE_BYTE, FIO_LOCK_NONE);
    if (f.waiting) fio_byte_lock_try(f.lock_file, WAITING_BYTE, FIO_LOCK_NONE);
    f.gate = f.waiting = false;
  }
}

void folder_locks::unlock() {
  for (folder& f : folders_) {
    if (f.locked && exclusive_) fio_lock_file_holder_set(f.lock_file, false);
    if (f.locked) fio_byte_lock_try(f.lock_file, FOLDER_BYTE, FIO_LOCK_NONE);
    f.locked = false;
  }
}

bool folder_locks::in_place() const {
  for (const folder& f : folders_)
    if (f.locked && !fio_folder_entry_is(f.handle, FOLDER_LOCK_FILE, f.lock_file)) return false;
  return true;
}

int folder_locks::hold_in_place(zx_session_info_* s, wait_deadline deadline) {
  bool held = true;
  for (folder& f : folders_) {
    if (f.locked && fio_folder_entry_is(f.handle, FOLDER_LOCK_FILE, f.lock_file)) continue;
    if (f.locked) reopen(f, true);
    held = false;
  }
  return held ? 0 : lock(s, true, deadline);
}

void folder_locks::hold_for_save(const zx_session_info_* s) {
  static const bool hooked = fio_on_fork(saving_fork_prepare, saving_fork_parent, saving_fork_child) == 0;
  (void)hooked;
  std::lock_guard<std::mutex> guard(saving_mutex);
  saver_ = s ? s->id : 0;
  for (const folder& f : folders_) ++saving_folders()[{fio_folder_identity(f.handle), saver_}];
  held_for_save_ = true;
}

void folder_locks::close() {
  if (held_for_save_) {
    std::lock_guard<std::mutex> guard(saving_mutex);
    for (const folder& f : folders_) {
      auto at = saving_folders().find({fio_folder_identity(f.handle), saver_});
      if (at != saving_folders().end() && --at->second <= 0) saving_folders().erase(at);
    }
    held_for_save_ = false;
    saver_ = 0;
  }
  // Closing a lock file gives its locks back.
  for (folder& f : folders_) {
    if (f.locked && exclusive_) fio_lock_file_holder_set(f.lock_file, false);
    fio_close(f.lock_file);
    fio_folder_close(f.handle);
  }
  folders_.clear();
}

bool folder_locks::unguarded() const {
  for (const folder& f : folders_)
    if (f.unguarded()) return true;
  return false;
}

void folder_locks::unguarded_state(std::vector<std::string>& out) const {
  out.clear();
  for (size_t i = 0; i < folders_.size(); ++i) {
    const folder& f = folders_[i];
    if (!f.unguarded()) continue;
    std::vector<std::string> names;
    if (fio_list_folder(f.path.c_str(), names) != FIO_OK) continue;
    for (const std::string& name : names)
      if (locale_file_name(name) || kept_copy_name(name))
        out.push_back(std::to_string(i) + "/" + entry_state(f.handle, name));
  }
  std::sort(out.begin(), out.end());
}

std::string folder_locks::unguarded_entry(const std::string& path) const {
  std::string in, name;
  fio_split(path, in, name);
  fio_folder_id id;
  if (name.empty() || fio_folder_identity_of(in.empty() ? "." : in.c_str(), id) != FIO_OK) return "";
  for (size_t i = 0; i < folders_.size(); ++i) {
    const folder& f = folders_[i];
    if (f.unguarded() && fio_folder_identity(f.handle) == id)
      return std::to_string(i) + "/" + entry_state(f.handle, name);
  }
  return "";
}

bool folder_locks::unguarded_journals_known(const search_path& path) const {
  for (const folder& f : folders_) {
    if (!f.unguarded() || !fio_folder_has(f.handle, JOURNAL_OPEN)) continue;
    if (!std::binary_search(path.journals_left.begin(), path.journals_left.end(), folder_entry_key(f, JOURNAL_OPEN)))
      return false;
  }
  return true;
}

void save_journal_wait_set(int ms) { wait_bound_ms = ms < 0 ? 0 : ms; }
int save_journal_wait_ms() { return wait_bound_ms.load(); }
wait_deadline save_journal_deadline() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_bound_ms.load());
}

}  // namespace zx
