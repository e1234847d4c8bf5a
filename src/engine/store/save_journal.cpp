#include "engine/store/save_journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/path.h"
#include "engine/core/sess.h"
#include "engine/core/status.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "platform/fio.h"
#include "tarvex82.h"

namespace zx {

namespace {

constexpr const char* HEAD = "save journal 3";
// An older engine's journal: no record of what its save found or wrote.
constexpr const char* HEAD_OLD = "save journal 2";
constexpr const char* END = "end";
constexpr const char* WROTE = "wrote";
constexpr const char* PREFIX = ".save-journal.";
// The byte of a journal that its saving process holds.
constexpr long long JOURNAL_BYTE = 0;
// The byte a recovery holds (shared) while it finishes a journal: the kept
// copies that readers read around it go meanwhile.
constexpr long long FINISHING_BYTE = 1;
constexpr const char* OPEN_TAIL = ".log";
constexpr const char* DONE_TAIL = ".done";
constexpr const char* KEPT_TAIL = ".kept";
constexpr int MSG_TEXT = 57;
// Paths quoted from a journal in a message are cut to this.
constexpr size_t SHOWN_MAX = 200;

std::atomic<unsigned> journal_counter{0};

// The targets of the open saves of this process, each with its journal
// and entry, so that a write there is recorded before it replaces one.
using target_key = std::pair<fio_folder_id, std::string>;
std::mutex writing_mutex;
std::map<target_key, std::pair<save_journal*, size_t>>& writing_targets() {
  static std::map<target_key, std::pair<save_journal*, size_t>> targets;
  return targets;
}

// The open saves of this process by the id of the session saving, so that
// its close ends them and its writes are checked against their folders.
std::multimap<uint64_t, save_journal*>& open_saves() {
  static std::multimap<uint64_t, save_journal*> saves;
  return saves;
}

// A child the process forks has no save under way: its writes are its own,
// recorded in no journal of the parent.
void writing_fork_prepare() { writing_mutex.lock(); }
void writing_fork_parent() { writing_mutex.unlock(); }
void writing_fork_child() {
  writing_targets().clear();
  open_saves().clear();
  writing_mutex.unlock();
}

void writing_hook_fork() {
  static const bool hooked = fio_on_fork(writing_fork_prepare, writing_fork_parent, writing_fork_child) == 0;
  (void)hooked;
}

using folder_key = std::pair<unsigned long long, unsigned long long>;
folder_key key_of(const fio_folder_id& id) { return {id.device, id.inode}; }

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string folder_of(const std::string& path) {
  std::string folder, name;
  fio_split(path, folder, name);
  return folder;
}

std::string name_of(const std::string& path) {
  std::string folder, name;
  fio_split(path, folder, name);
  return name;
}

std::string shown(const std::string& text) {
  return text.size() <= SHOWN_MAX ? text : text.substr(0, SHOWN_MAX) + "...";
}

bool all_digits(const std::string& text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// ".<target>.<pid>.<n>.kept": the name a save keeps target's bytes under.
std::string kept_name(const std::string& target) {
  return "." + target + "." + std::to_string(fio_process_id()) + "." + std::to_string(journal_counter++) + KEPT_TAIL;
}

bool is_kept_name(const std::string& name, const std::string& target) {
  const std::string head = "." + target + ".";
  const std::string tail = KEPT_TAIL;
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 || !ends_with(name, tail))
    return false;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  const size_t dot = middle.find('.');
  return dot != std::string::npos && all_digits(middle.substr(0, dot)) && all_digits(middle.substr(dot + 1));
}

// Whether name is ".<locale file>.<pid>.<n>.kept", or one made from such a
// name by adding to it (".enusa.loc.zem.<pid>.<n>.kept.zem", say).
bool kept_name_made(const std::string& name) {
  const std::string tail = KEPT_TAIL;
  for (size_t at = name.find(tail); at != std::string::npos; at = name.find(tail, at + 1)) {
    // ".<target>" with its ".<pid>.<n>" taken off.
    std::string target = name.substr(0, at);
    for (int part = 0; part < 2; ++part) target.erase(std::min(target.rfind('.'), target.size()));
    if (target.size() > 1 && locale_file_name(target.substr(1)) &&
        is_kept_name(name.substr(0, at + tail.size()), target.substr(1)))
      return true;
  }
  return false;
}

// The path of to relative to the folder from; both real paths.
std::string relative_path(const std::string& from, const std::string& to) {
  auto parts = [](const std::string& path) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < path.size()) {
      size_t slash = path.find('/', at);
      if (slash == std::string::npos) slash = path.size();
      if (slash > at) out.push_back(path.substr(at, slash - at));
      at = slash + 1;
    }
    return out;
  };
  const std::vector<std::string> a = parts(from), b = parts(to);
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string out;
  for (size_t i = common; i < a.size(); ++i) out += "../";
  for (size_t i = common; i < b.size(); ++i) out += (i > common ? "/" : "") + b[i];
  return out;
}

int report_write(zx_session_info_* s, const std::string& file, const std::string& why) {
  if (s) ZX_REPORT(s, E_WRITE, MSG_WRITE_FAILED, file.c_str(), why.c_str());
  return E_WRITE;
}

// Flushes each folder's entries: the renames and links made there last.
bool sync_folders(const std::set<std::string>& folders) {
  bool ok = true;
  for (const std::string& folder : folders) ok = fio_sync_folder(folder.c_str()) == 0 && ok;
  return ok;
}

// The first step of a run that failed, as the system told it, for the
// text that reports the run: or what an attribute of a folder of the run
// (chattr +a) says, which is why each of them failed.
struct first_failure {
  std::string why;
  bool note(bool ok) {
    if (!ok && why.empty()) why = fio_last_error_text();
    fio_last_error_clear();
    return ok;
  }
  std::string text(const std::set<std::string>& folders) const {
    for (const std::string& folder : folders)
      if (std::string attribute = file_folder_attribute_why(folder); !attribute.empty()) return ": " + attribute;
    return why.empty() ? "" : " (" + why + ")";
  }
};

// One entry of an older engine's journal back as that engine put it (its
// kept copies are second names of the targets); false when that cannot be
// done.
bool put_back(const std::string& target, const std::string& kept) {
  if (kept.empty()) return fio_lstat(target.c_str()) == FIO_NOT_FOUND || fio_unlink(target.c_str()) == FIO_OK;
  // Gone: put back already, or never made (the target was then untouched).
  if (fio_lstat(kept.c_str()) == FIO_NOT_FOUND) return true;
  if (fio_rename(kept.c_str(), target.c_str()) != FIO_OK) return false;
  // A target never replaced is the kept file itself: rename left both names.
  if (fio_lstat(kept.c_str()) == FIO_OK) fio_unlink(kept.c_str());
  return true;
}

bool drop_kept(const std::string& kept) {
  if (kept.empty() || fio_lstat(kept.c_str()) == FIO_NOT_FOUND) return true;
  return !io_fault_hit() && fio_unlink(kept.c_str()) == FIO_OK;
}

bool remove_if_there(const std::string& path) {
  return path.empty() || fio_lstat(path.c_str()) == FIO_NOT_FOUND || fio_unlink(path.c_str()) == FIO_OK;
}

// What a file holds, as a journal records it: "<size>:<hash of its bytes>"
// (FNV-1a, 64 bits), the same in any copy of the folder; the bytes go to
// copy too when it is given.  FIO_OK, FIO_NOT_FOUND, or another status.
int content_of(const std::string& path, std::string& out, fio_file* copy = nullptr) {
  out.clear();
  fio_file* opened = nullptr;
  if (int st = fio_open(path.c_str(), FIO_MODE_READ, &opened)) return st;
  std::unique_ptr<fio_file, int (*)(fio_file*)> in(opened, fio_close);
  std::vector<char> buf(1 << 16);
  uint64_t hash = 14695981039346656037ull;
  unsigned long long size = 0;
  for (;;) {
    const long n = fio_getb(in.get(), buf.data(), buf.size());
    if (n < 0) return FIO_READ_FAILED;
    if (n == 0) break;
    for (long i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(buf[static_cast<size_t>(i)])) * 1099511628211ull;
    if (copy && fio_putb(copy, buf.data(), static_cast<size_t>(n)) != n) return FIO_WRITE_FAILED;
    size += static_cast<unsigned long long>(n);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  out = std::to_string(size) + ":" + hex;
  return FIO_OK;
}

bool content_text(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || !all_digits(text.substr(0, colon)) || text.size() != colon + 17) return false;
  return text.find_first_not_of("0123456789abcdef", colon + 1) == std::string::npos;
}


// What an open that just failed adds to a text: the system's reason, and
// the way out when it refused a permission.
std::string open_failed_why(const std::string& way_out) {
  bool denied = false;
  const std::string cause = fio_last_error_text(&denied);
  return (cause.empty() ? "" : " (" + cause + ")") + (denied && !way_out.empty() ? "; " + way_out : "");
}

// A temporary file made at start + "<this process's id>.<n>.tmp", held
// (fio_temp_claim) from its making on; made again under the next name when
// a sweep of another process took it first.  FIO_OK with made and temp, or
// the status of the last open (made null).
int temp_made(const std::string& start, std::string& temp, fio_file*& made) {
  int st = FIO_EXISTS;
  for (int attempt = 0; attempt < 3 && st == FIO_EXISTS; ++attempt) {
    temp = start + std::to_string(fio_process_id()) + "." + std::to_string(journal_counter++) + ".tmp";
    st = fio_open(temp.c_str(), FIO_MODE_WRITE | FIO_MODE_CREATE | FIO_MODE_LOCKS, &made);
    if (st == FIO_OK && fio_temp_claim(made, temp.c_str()) != FIO_OK) {
      fio_close(made);
      made = nullptr;
      st = FIO_EXISTS;
    }
  }
  return st;
}

// Keeps the bytes of e's target under e.kept before the journal names it:
// a copy of its own, which no write over the target can change, made by
// this user (as any member of a group that shares the folder can), with
// the target's mode and, where this user may give it, its group, flushed
// to disk under a temporary name and given its name only then: a kept copy
// is always whole.  e.found gets what it holds.  Its lock (fio_temp_claim),
// held from its making on through *held, tells sweeps of other processes
// that its save is under way.  "" or why not.
std::string keep_copy(journal_entry& e, fio_file*& held) {
  const std::string step = "its present bytes could not be kept for the save";
  if (io_fault_hit()) return step;
  fio_file* made = nullptr;
  std::string temp;
  int st = temp_made(fio_join(folder_of(e.kept), "." + name_of(e.target) + "."), temp, made);
  if (st != FIO_OK)
    return step + open_failed_why("a save keeps a copy of each file it replaces beside it until it is complete, "
                                  "which needs permission to write the folder: its owner can give it (for a group "
                                  "that shares the folder, chgrp it to that group and chmod g+w)");
  // Closed once the temporary name is gone.
  std::unique_ptr<fio_file, int (*)(fio_file*)> keeper(nullptr, fio_close);
  struct dropped {
    const std::string& temp;
    bool named = false;
    ~dropped() {
      if (!named) fio_unlink(temp.c_str());
    }
  } drop_temp{temp};
  std::unique_ptr<fio_file, int (*)(fio_file*)> copy(made, fio_close);
  fio_owner was, in;
  if (fio_owner_of(e.target.c_str(), was) == FIO_OK) {
    // In a folder its group may write, one that every member can read
    // (to check it, and put it back), whoever kept it.  What a rollback
    // puts back has the target's owner (kept by the superuser), access ACL
    // and other extended attributes too.
    const bool shared = fio_owner_of(folder_of(e.target).c_str(), in) == FIO_OK && (in.mode & 020);
    if (fio_xattrs_copy(e.target.c_str(), copy.get()) != 0) return step + ": its access ACL could not be kept";
    const bool grouped = fio_chown(copy.get(), was.uid, was.gid) == 0 || fio_chgrp(copy.get(), was.gid) == 0 ||
                         (shared && fio_chgrp(copy.get(), in.gid) == 0);
    fio_chmod(copy.get(), was.mode | (shared && grouped ? 040 : 0));
  }
  st = content_of(e.target, e.found, copy.get());
  if (st == FIO_WRITE_FAILED) return write_step_failed(step.c_str(), copy.get());
  if (st == FIO_READ_FAILED) return step + ": it could not be read";
  if (st != FIO_OK)
    return step + ": it could not be opened" +
           open_failed_why("a save keeps a copy of each file it replaces, which needs permission to read it: "
                           "its owner can give it (for a group that shares the folder, chgrp the file to that "
                           "group and chmod g+r)");
  if (fio_flush(copy.get()) != 0) return write_step_failed(step.c_str(), copy.get());
  fio_file* dup = nullptr;
  if (fio_dup(copy.get(), &dup) != FIO_OK) return step + open_failed_why("");
  keeper.reset(dup);
  if (fio_close(copy.release()) != 0) return step + open_failed_why("");
  // Never over a name another process of the same id (in another
  // namespace, say) gave its kept copy.
  for (int attempt = 0; (st = fio_rename_new(temp.c_str(), e.kept.c_str())) == FIO_EXISTS && attempt < 3; ++attempt)
    e.kept = fio_join(folder_of(e.kept), kept_name(name_of(e.target)));
  if (st != FIO_OK) return step + open_failed_why("");
  drop_temp.named = true;
  held = keeper.release();
  return "";
}

// A journal this process is making at path, beside the targets of entries:
// whoever may read a file it names may read it, and in a folder its group
// may write, the folder's group with read and write for it (members finish
// a save another member left), whatever this user's umask.
void journal_fit(fio_file* journal, const std::string& path, const std::vector<journal_entry>& entries) {
  fio_owner in, made;
  if (fio_owner_of(folder_of(path).c_str(), in) != FIO_OK) return;
  if (in.mode & 020) fio_chgrp(journal, in.gid);
  if (fio_owner_of(path.c_str(), made) != FIO_OK) return;
  // A default ACL gives the members their group entries, which the group
  // bits (its mask) must not take away.
  const bool grouped = made.gid == in.gid || fio_default_acl(folder_of(path).c_str());
  int bits = 0600 | ((in.mode & 020) && grouped ? 060 : 0);
  for (const journal_entry& e : entries) {
    fio_owner t;
    if (fio_owner_of(e.target.c_str(), t) != FIO_OK) continue;
    bits |= t.mode & 004;
    if (t.gid == made.gid) bits |= t.mode & 040;
  }
  fio_chmod(journal, bits);
}

// One target of a save that did not complete put back as it was before
// the save (an older engine's journal: as that engine did).  A target that
// holds neither what the save found nor what it wrote was changed since,
// by hand (a restore, say): kept as it is and named in changed.  False when
// it cannot be done.
bool undo(const journal_entry& e, std::vector<std::string>& changed) {
  if (!e.checked) return put_back(e.target, e.kept);
  std::string now;
  const int st = content_of(e.target, now);
  if (st != FIO_OK && st != FIO_NOT_FOUND) return false;  // cannot tell
  // As the save found it (not there, when it was not): nothing to undo.
  if (now == e.found) return remove_if_there(e.kept);
  if (std::find(e.wrote.begin(), e.wrote.end(), now) == e.wrote.end()) {
    changed.push_back(e.target);
    return remove_if_there(e.kept);
  }
  if (e.kept.empty()) return fio_unlink(e.target.c_str()) == FIO_OK;
  // The kept copy as it was made, byte for byte.
  std::string kept;
  if (fio_lstat(e.kept.c_str()) != FIO_OK || content_of(e.kept, kept) != FIO_OK || kept != e.found) return false;
  return fio_rename(e.kept.c_str(), e.target.c_str()) == FIO_OK;
}

// Whether each kept copy that undo would put back holds what its save
// found, before any is put back: a copy swapped or changed since is named
// in differs, and nothing is undone, so that the set is never left part
// old and part new.  An older engine's journal records nothing to check.
bool kept_copies_sound(const std::vector<journal_entry>& entries, std::vector<std::string>& differs) {
  for (const journal_entry& e : entries) {
    if (!e.checked || e.kept.empty()) continue;
    std::string now, kept;
    const int st = content_of(e.target, now);
    if ((st != FIO_OK && st != FIO_NOT_FOUND) || now == e.found ||
        std::find(e.wrote.begin(), e.wrote.end(), now) == e.wrote.end())
      continue;  // nothing to put back there (or undo cannot tell, and stops)
    if (content_of(e.kept, kept) != FIO_OK || kept != e.found) differs.push_back(e.kept);
  }
  return differs.empty();
}

// The text of a refusal to undo a save whose kept copies differ.
std::string kept_differ_text(const std::string& journal, const std::vector<std::string>& differs) {
  std::string names;
  for (const std::string& k : differs) names += (names.empty() ? "'" : ", '") + shown(k) + "'";
  return "The save recorded in '" + journal + "' cannot be undone: its kept copies " + names +
         " no longer hold what the save kept there (changed or swapped since). Every file it names was left as "
         "it is; put those copies back, or remove the journal to keep the files as they are.";
}

// The warning naming the targets undo kept as they were changed.
void report_changed(zx_session_info_* s, const std::string& journal, const std::vector<std::string>& changed) {
  if (!s || changed.empty()) return;
  if (s->path) ++s->path->kept_as_changed;
  std::string names;
  for (const std::string& t : changed) names += (names.empty() ? "'" : ", '") + shown(t) + "'";
  const std::string text = "The save recorded in '" + journal + "' was undone, but for " + names +
                           ", which held neither what that save found nor what it wrote (restored by hand, say) and "
                           "were kept as they are; see that the files of that save belong together.";
  ZX_REPORT(s, W_KEPT_AS_CHANGED, MSG_TEXT, text.c_str());
}

// A target as begin takes it: refused (-1, reported) unless it is a locale
// file in a folder of kb; real is its path with every link resolved.
int target_check(zx_session_info_* s, const std::string& given, const std::set<fio_folder_id>& kb,
                 std::string& real) {
  auto refuse = [&](const std::string& why) {
    if (s) ZX_REPORT(s, E_BAD_NAME, MSG_WRITE_FAILED, shown(given).c_str(), why.c_str());
    return E_BAD_NAME;
  };
  if (given.empty() || given.size() >= FILE_NAME_MAX) return refuse("the path is empty or too long");
  if (fio_ptype(given.c_str()) == FIO_PATH_BARE) return refuse("it is a bare name, not a path to a file");
  std::string reached;
  if (fio_resolve_link(given, reached) != FIO_OK)
    return report_write(s, given, "it is a symbolic link that leads to no file");
  const int kind = fio_lstat(reached.c_str());
  const int looked = fio_last_errno();
  if (kind == FIO_IS_FOLDER) return refuse("it is a folder");
  std::string folder, name;
  fio_split(reached, folder, name);
  // What keeps the system from looking is told, never taken for a place.
  const auto unreachable = [&](int e) {
    return refuse("its folder '" + shown(folder.empty() ? "." : folder) + "' cannot be looked in (" +
                  fio_error_text(e) + (e == EACCES ? ": this user may not search it" : "") + ")");
  };
  if (kind == FIO_DENIED || (kind == FIO_NOT_FOUND && looked != ENOENT) || kind == FIO_NAME_TOO_LONG ||
      kind == FIO_TOO_MANY_OPEN)
    return unreachable(looked);
  if (kind != FIO_OK && kind != FIO_NOT_FOUND) return refuse("it is no regular file");
  if (!locale_file_name(name)) return refuse("it is no locale file ('<iso>.loc.zem', '.tvd' or '.xml')");
  std::string real_folder;
  fio_folder_id id;
  if (fio_real_path(folder.empty() ? "." : folder, real_folder) != FIO_OK) {
    const int e = fio_last_errno();
    if (e == ENAMETOOLONG)
      return refuse("the full path of its folder '" + shown(folder.empty() ? "." : folder) +
                    "' is longer than the system takes (" + fio_error_text(e) +
                    "), which a save names its files by: the current folder lies too deep; work from a folder "
                    "nearer the root, or give the folder by a shorter path");
    if (e != ENOENT) return unreachable(e);
  }
  if (real_folder.empty() || fio_folder_identity_of(real_folder.c_str(), id) != FIO_OK || !kb.count(id)) {
    if (reached != given)
      return refuse("it is a symbolic link that leads out of the folders of the search path, to '" + shown(reached) +
                    "'; a save writes only there, where an interrupted one is found again");
    return refuse("it lies in no folder of the search path");
  }
  real = fio_join(real_folder, name);
  return 0;
}

// One path of a journal (relative to its folder): the full path, its name
// and its folder's identity; false when it cannot be one of ours.
bool locate(const std::string& folder, const std::string& rel, std::string& full, std::string& name,
            fio_folder_id& id) {
  if (rel.empty() || rel.find('\0') != std::string::npos || rel.find('\\') != std::string::npos ||
      fio_ptype(rel.c_str()) == FIO_PATH_ROOTED)
    return false;
  full = fio_join(folder, rel);
  std::string in;
  fio_split(full, in, name);
  return !name.empty() && name != "." && name != ".." && fio_folder_identity_of(in.c_str(), id) == FIO_OK;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) out.push_back(line.substr(at, tab - at));
  out.push_back(line.substr(at));
  return out;
}

// Checks a journal's text against every rule of the unit's header; out
// gets its entries, foreign the folders out of kb it names (a save along
// another search path: only a journal of this version, which records what
// its save found and wrote, is taken for one).  Empty when it may be
// used, else why not.
std::string journal_check(const std::string& text, const std::string& folder, const std::set<fio_folder_id>& kb,
                          std::vector<journal_entry>& out, std::vector<std::string>& foreign) {
  out.clear();
  foreign.clear();
  const std::string broken = "it is not a whole save journal of this version";
  if (text.find('\r') != std::string::npos) return broken + " (its lines end in CR LF)";
  std::vector<std::string> lines;
  bool cut = false;  // the last line has no end
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string::npos) {
      cut = true;
      break;
    }
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  const bool checked = !lines.empty() && lines.front() == HEAD;
  if (lines.empty() || (!checked && lines.front() != HEAD_OLD)) return broken;
  const size_t end = static_cast<size_t>(std::find(lines.begin(), lines.end(), END) - lines.begin());
  // What the save wrote follows the end line, a line each, flushed before
  // its file was replaced: a last line cut by a crash came before that.
  if (end == lines.size() || (!checked && (cut || end + 1 != lines.size()))) return broken;
  std::set<std::pair<fio_folder_id, std::string>> seen;
  std::map<std::string, size_t> named;  // each target as the journal names it
  for (size_t i = 1; i < end; ++i) {
    const std::vector<std::string> fields = fields_of(lines[i]);
    if (fields.size() != (checked ? 3u : 2u)) return broken;
    const std::string& target_rel = fields[0];
    const std::string& kept_rel = fields[1];
    journal_entry e;
    e.checked = checked;
    std::string name;
    fio_folder_id id;
    const bool located = locate(folder, target_rel, e.target, name, id) && locale_file_name(name);
    if (!located || (!checked && !kb.count(id)))
      return "it names '" + shown(target_rel) + "', which is no locale file in a folder of the search path";
    if (!kb.count(id)) {
      std::string real;
      foreign.push_back(fio_real_path(folder_of(e.target), real) == FIO_OK ? real : folder_of(e.target));
    }
    const int kind = fio_lstat(e.target.c_str());
    if (kind != FIO_OK && kind != FIO_NOT_FOUND)
      return "it names '" + shown(target_rel) + "', which is a symbolic link, a folder or no regular file";
    if (!seen.insert({id, name}).second) return "it names '" + shown(target_rel) + "' twice";
    if (kept_rel != "-") {
      std::string kept;
      fio_folder_id kept_in;
      if (!locate(folder, kept_rel, e.kept, kept, kept_in) || !(kept_in == id) || !is_kept_name(kept, name))
        return "its kept copy '" + shown(kept_rel) + "' does not lie beside '" + shown(target_rel) +
               "' under the name of a kept copy";
      const int kept_kind = fio_lstat(e.kept.c_str());
      if (kept_kind != FIO_OK && kept_kind != FIO_NOT_FOUND)
        return "its kept copy '" + shown(kept_rel) + "' is a symbolic link, a folder or no regular file";
    }
    if (checked) {
      // What the save found there: recorded exactly when a copy was kept.
      const std::string& found = fields[2];
      if ((found == "-") != (kept_rel == "-") || (found != "-" && !content_text(found))) return broken;
      if (found != "-") e.found = found;
    }
    named[target_rel] = out.size();
    out.push_back(std::move(e));
  }
  for (size_t i = end + 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = fields_of(lines[i]);
    if (fields.size() != 3 || fields[0] != WROTE || !named.count(fields[1]) || !content_text(fields[2])) return broken;
    out[named[fields[1]]].wrote.push_back(fields[2]);
  }
  std::sort(foreign.begin(), foreign.end());
  foreign.erase(std::unique(foreign.begin(), foreign.end()), foreign.end());
  return "";
}

// A journal read and checked: its entries, or why it cannot be used.
struct journal_found {
  std::vector<journal_entry> entries;
  std::vector<std::string> foreign;  // folders out of the search path it names
  std::string refused;  // empty: it may be used
  bool gone = false;    // not there (any more): its save finished meanwhile
  bool held = false;    // another open holds its lock
  bool finishing = false;  // a recovery elsewhere is finishing it
  bool done = false;    // ".done": the save was complete
};

journal_found journal_read(const std::string& folder, const std::string& name, const std::set<fio_folder_id>& kb) {
  journal_found out;
  out.done = ends_with(name, DONE_TAIL);
  const std::string path = fio_join(folder, name);
  const int kind = fio_lstat(path.c_str());
  if (kind == FIO_NOT_FOUND) return out.gone = true, out;
  if (kind != FIO_OK) return out.refused = "it is a symbolic link, a folder or no regular file", out;
  fio_file* opened = nullptr;
  const int st = fio_open(path.c_str(), FIO_MODE_READ, &opened);
  if (st == FIO_NOT_FOUND) return out.gone = true, out;
  if (st != FIO_OK) return out.refused = "it could not be opened", out;
  std::unique_ptr<fio_file, int (*)(fio_file*)> held(opened, fio_close);
  // Looked at, not taken: looking makes no other process's journal seem held.
  out.held = fio_byte_lock_holder(held.get(), JOURNAL_BYTE, FIO_LOCK_SHARED) == FIO_LOCK_EXCLUSIVE;
  out.finishing = fio_byte_lock_holder(held.get(), FINISHING_BYTE, FIO_LOCK_EXCLUSIVE) != FIO_LOCK_NONE;
  const long long size = fio_fsize(held.get());
  if (size < 0) return out.refused = "it could not be read", out;
  const auto too_large = [&](unsigned long long bytes) {
    return out.refused = "it holds " + std::to_string(bytes) + " bytes, more than a save journal can (" +
                         std::to_string(JOURNAL_MAX) + ")",
           out;
  };
  if (static_cast<unsigned long long>(size) > JOURNAL_MAX) return too_large(static_cast<unsigned long long>(size));
  // Read to its end: a save under way appends to it meanwhile (what a
  // read cuts short is a last line without its end, which the check
  // leaves out).
  std::string text(static_cast<size_t>(size) + 4096, '\0');
  size_t got = 0;
  for (long n; (n = fio_read_at(held.get(), &text[got], text.size() - got, static_cast<long long>(got))) > 0;) {
    got += static_cast<size_t>(n);
    if (got > JOURNAL_MAX) return too_large(got);
    if (got == text.size()) text.resize(text.size() * 2);
  }
  if (got < static_cast<size_t>(size)) return out.refused = "it could not be read whole", out;
  text.resize(got);
  out.refused = journal_check(text, folder, kb, out.entries, out.foreign);
  return out;
}

// Whether the saving process holds the journal at path: a save under way.
bool journal_held(const std::string& path) {
  fio_file* opened = nullptr;
  if (fio_open(path.c_str(), FIO_MODE_READ, &opened) != FIO_OK) return false;
  const bool held = fio_byte_lock_holder(opened, JOURNAL_BYTE, FIO_LOCK_SHARED) == FIO_LOCK_EXCLUSIVE;
  fio_close(opened);
  return held;
}

// Whether a recovery of another open is finishing the journal at path.
bool journal_finishing(const std::string& path) {
  fio_file* opened = nullptr;
  if (fio_open(path.c_str(), FIO_MODE_READ, &opened) != FIO_OK) return false;
  const bool finishing = fio_byte_lock_holder(opened, FINISHING_BYTE, FIO_LOCK_EXCLUSIVE) != FIO_LOCK_NONE;
  fio_close(opened);
  return finishing;
}

// A journal no load may go past: reported, -6003.
int journal_refuse(zx_session_info_* s, const std::string& path, const std::string& why) {
  const std::string text = "The save journal '" + path + "' was not used: " + why +
                           ". It and every file it names were left as they are; no locale is loaded along "
                           "this search path until it is dealt with.";
  ZX_REPORT(s, E_WRITE, MSG_TEXT, text.c_str());
  return E_WRITE;
}

}  // namespace

std::string kept_copy_read_only(const zx_session_info_* s, const std::string& path) {
  if (!kept_name_made(name_of(path))) return "";
  if (s && s->path)
    if (const auto at = s->path->read_only.find(path); at != s->path->read_only.end()) return at->second;
  return "its name is made from that of a copy a save keeps of a file until the save ends, and nothing is locked or "
         "written at such a name";
}

std::string journal_locale_key(const std::string& target) {
  std::string name = name_of(target);
  name.erase(std::min(name.find('.'), name.size()));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

namespace {

// Each target of a journal left unfinished: what a load of its locale
// answers (the first journal to name one wins).
void refuse_targets(search_path& path, const journal_found& j, int status, const std::string& why) {
  if (j.done) return;  // complete: every target is new
  for (const journal_entry& e : j.entries)
    path.locales_refused.emplace(journal_locale_key(e.target),
                                 std::make_pair(status, "The locale file '" + e.target + "' is named by " + why));
}

// A ".log" journal whose lock the saving process holds, or that a
// recovery elsewhere is finishing (its kept copies going), in a folder
// this process cannot hold: left to that save or that recovery, the
// locales it names waiting for it.
bool refuse_while_live(zx_session_info_* s, const journal_found& j, const std::string& journal) {
  if ((!j.held && !j.finishing) || j.done) return false;
  const std::string text = j.held ? "The save journal '" + journal + "' is held by a save under way in another process."
                                  : "The interrupted save recorded in '" + journal +
                                        "' is being finished by a load (or a recovery) of another process.";
  ZX_REPORT(s, E_FILE_LOCKED, MSG_TEXT, text.c_str());
  refuse_targets(*s->path, j, E_FILE_LOCKED,
                 (j.held ? "a save under way in another process, whose journal '" + journal + "' it holds"
                         : "the interrupted save recorded in '" + journal +
                               "', which a load (or a recovery) of another process is finishing") +
                     "; waited " + std::to_string(save_journal_wait_ms()) + " ms for it.");
  return true;
}

// A sound journal left for another process to finish (waits says which):
// reported, and the locales a ".log" one names refused until then.
int leave_waiting(zx_session_info_* s, const std::string& path, const journal_found& j, const std::string& waits) {
  const std::string text = "The interrupted save recorded in '" + path + "' " + waits +
                           (j.done ? "; the files it names are read as that save left them."
                                   : "; until then the locales it names are not read, and the others are.");
  ZX_REPORT(s, E_WRITE, MSG_TEXT, text.c_str());
  refuse_targets(*s->path, j, E_WRITE,
                 "the interrupted save recorded in '" + path + "', which " + waits +
                     "; until then it is not read, and the locales that save does not name are.");
  return 0;
}

// Who finishes a journal that names folders out of this search path: a
// process along the search path its save was made along.
std::string other_path_waits(const journal_found& j) {
  std::string folders;
  for (const std::string& f : j.foreign) folders += (folders.empty() ? "'" : ", '") + shown(f) + "'";
  return "was made along another search path, one that holds the folders " + folders +
         " too; it waits for a process whose search path holds them and the journal's folder to finish it (by "
         "a locale load or zx_save_journal_recover)";
}

// A ".log" journal of an ended save that this process may not finish: its
// locales are read as the save's recovery will leave them, each file the
// save wrote from its kept copy (whose bytes must be what the save kept) or
// as not there (the save made it), each file changed by hand since as it
// is (named in a warning), the others as they are.  False, with nothing
// noted, when that set cannot be had.  Each kept copy read so is read
// only: waits says who can finish the save.
bool read_as_found(zx_session_info_* s, const std::string& journal, const journal_found& j, const std::string& waits) {
  std::map<std::string, std::string> instead, read_only;
  std::vector<std::string> changed;
  for (const journal_entry& e : j.entries) {
    if (!e.checked) return false;
    std::string now, kept, real;
    const int st = content_of(e.target, now);
    if (st != FIO_OK && st != FIO_NOT_FOUND) return false;
    if (now == e.found) continue;
    if (std::find(e.wrote.begin(), e.wrote.end(), now) == e.wrote.end()) {
      changed.push_back(e.target);
      continue;
    }
    if (fio_real_path(e.target, real) != FIO_OK) return false;
    if (!e.kept.empty() && (content_of(e.kept, kept) != FIO_OK || kept != e.found)) return false;
    instead[real] = e.kept;
    if (!e.kept.empty())
      read_only[e.kept] = "it is the copy an interrupted save kept of '" + e.target +
                          "', which this session reads in its place, as that save found it: it is read only until the "
                          "save recorded in '" + journal + "' is finished, which " + waits;
  }
  for (auto& [target, kept] : instead) s->path->read_instead[target] = kept;
  for (auto& [kept, why] : read_only) s->path->read_only[kept] = why;
  if (!changed.empty()) {
    ++s->path->kept_as_changed;
    std::string names;
    for (const std::string& t : changed) names += (names.empty() ? "'" : ", '") + shown(t) + "'";
    const std::string text = "The interrupted save recorded in '" + journal +
                             "' is read as that save found its files, but for " + names +
                             ", which hold neither what it found nor what it wrote (restored by hand, say) and are "
                             "read as they are; see that the files of that save belong together.";
    ZX_REPORT(s, W_KEPT_AS_CHANGED, MSG_TEXT, text.c_str());
  }
  return true;
}

// Who may finish the journal at path in a sticky folder, where only a
// file's owner (or the folder's, or an administrator) may rename or remove
// it: "" when this process may, else a text naming the users whose files
// (the journal, kept copies, files its rollback would put back) are in
// the way.
std::string sticky_waits(const std::string& path, const journal_found& j) {
  std::set<unsigned long> owners;
  const auto look = [&owners](const std::string& file) {
    unsigned long owner = 0;
    if (!file.empty() && fio_sticky_keeps(file.c_str(), &owner)) owners.insert(owner);
  };
  look(path);
  for (const journal_entry& e : j.entries) {
    look(e.kept);
    if (j.done) continue;  // its files stay as the save left them
    // A file the rollback puts back (or removes): one as the save wrote it.
    std::string now;
    if (!e.checked || content_of(e.target, now) != FIO_OK ||
        std::find(e.wrote.begin(), e.wrote.end(), now) != e.wrote.end())
      look(e.target);
  }
  if (owners.empty()) return "";
  std::string users;
  for (unsigned long u : owners) users += (users.empty() ? "user " : " or user ") + std::to_string(u);
  return "waits for " + users + " (or an administrator) to finish it, by a locale load or "
         "zx_save_journal_recover: the folder '" + folder_of(path) + "' has the sticky bit, so only a file's owner, "
         "the folder's owner or an administrator may rename or remove a file there, and files of that save are "
         "theirs";
}

// Finishes the journal name of folder: rolled back (".log") or completed
// (".done") and removed.  A journal that cannot be used is refused (-6003);
// one that cannot be finished stays (left), the locales it names refused,
// but where only the sticky bit of its folder keeps this process from it:
// its locales are read as its save found them then, where its kept copies
// allow.  why_left, when given, gets why a sound one stays.
int journal_finish(zx_session_info_* s, const std::string& folder, const std::string& name,
                   const std::set<fio_folder_id>& kb, bool& left, bool& live, std::string* why_left = nullptr) {
  const std::string path = fio_join(folder, name);
  const journal_found j = journal_read(folder, name, kb);
  if (j.gone) return 0;  // finished meanwhile
  if (!j.refused.empty()) {
    left = true;
    return journal_refuse(s, path, j.refused);
  }
  // A held journal is a save still under way, even in a folder this process
  // holds: its lock file may have been removed or replaced since the save
  // took it.
  if (refuse_while_live(s, j, path)) {
    left = live = true;
    return 0;
  }
  if (!j.foreign.empty()) {
    left = true;
    return leave_waiting(s, path, j, other_path_waits(j));
  }
  const std::string sticky = sticky_waits(path, j);
  if (!sticky.empty()) {
    left = true;
    if (why_left) *why_left = sticky;
    if (!j.done && !read_as_found(s, path, j, sticky)) return leave_waiting(s, path, j, sticky);
    const std::string text = "The interrupted save recorded in '" + path + "' " + sticky +
                             (j.done ? "; the files it names are read as that save left them."
                                     : "; until then the files it names are read as that save found them.");
    ZX_REPORT(s, E_WRITE, MSG_TEXT, text.c_str());
    return 0;
  }
  std::vector<std::string> differs;
  if (!j.done && !kept_copies_sound(j.entries, differs)) {
    left = true;
    ZX_REPORT(s, E_WRITE, MSG_TEXT, kept_differ_text(path, differs).c_str());
    refuse_targets(*s->path, j, E_WRITE,
                   "the interrupted save recorded in '" + path +
                       "', which cannot be undone as its kept copies changed since; it is not read until that is "
                       "put right.");
    return 0;
  }
  // Marked until it is gone: a reader reading around it (from the kept
  // copies that go now) waits for this and reads what it leaves.
  fio_file* mark = nullptr;
  if (fio_open(path.c_str(), FIO_MODE_READ | FIO_MODE_LOCKS, &mark) == FIO_OK)
    fio_byte_lock_try(mark, FINISHING_BYTE, FIO_LOCK_SHARED);
  const std::unique_ptr<fio_file, int (*)(fio_file*)> marked(mark, fio_close);
  bool ok = true;
  std::set<std::string> folders;
  std::vector<std::string> changed;
  first_failure failed;
  fio_last_error_clear();
  for (const journal_entry& e : j.entries) {
    folders.insert(folder_of(e.target));
    ok = failed.note(j.done ? drop_kept(e.kept) : undo(e, changed)) && ok;
  }
  report_changed(s, path, changed);
  ok = failed.note(sync_folders(folders)) && ok && failed.note(fio_unlink(path.c_str()) == FIO_OK);
  if (ok) return 0;
  left = true;
  const std::string how = j.done ? "completed" : "rolled back";
  folders.insert(folder);
  const std::string text = "The interrupted save recorded in '" + path + "' could not be " + how +
                           failed.text(folders) + "; the files it names are not read until it is.";
  ZX_REPORT(s, E_WRITE, MSG_TEXT, text.c_str());
  refuse_targets(*s->path, j, E_WRITE,
                 "the interrupted save recorded in '" + path + "', which could not be " + how +
                     failed.text(folders) + "; it is not read until that save is finished.");
  return 0;
}

// A journal in a folder this process cannot lock (why_not says why), and so
// may not finish: read and checked only.  A sound one stays (left).  A
// ".done" one leaves the new set, and the locales a ".log" one names are
// read as its save found them (around) where its kept copies allow; else
// they are refused: waiting for a process that can write the folder (along
// the search path of its save), or, while the saving process holds it
// (live), for that save.
int journal_look(zx_session_info_* s, const std::string& folder, const std::string& name,
                 const std::set<fio_folder_id>& kb, const std::string& why_not, bool& left, bool& live,
                 bool& around) {
  const std::string path = fio_join(folder, name);
  const journal_found j = journal_read(folder, name, kb);
  if (j.gone) return 0;  // the saving process may finish it meanwhile
  left = true;
  if (!j.refused.empty()) return journal_refuse(s, path, j.refused);
  live = refuse_while_live(s, j, path);
  if (live) return 0;
  if (!j.foreign.empty()) return leave_waiting(s, path, j, other_path_waits(j));
  const std::string waits =
      "waits for a process that can write the folder '" + folder + "' to finish it (this one " + why_not + ")";
  around = j.done || read_as_found(s, path, j, waits);
  if (around) return 0;
  return leave_waiting(s, path, j, waits);
}


// A journal of an ended save found by a save that holds the folders held
// (exclusively): finished there and then when every file it names lies in
// them.  0 (finished, or left for a recovery), or a refusal.
int finish_held(zx_session_info_* s, const std::string& folder, const std::string& name,
                const std::set<fio_folder_id>& kb, const std::set<fio_folder_id>& held, std::string& why_left) {
  if (!s || !s->path) return 0;
  const journal_found j = journal_read(folder, name, kb);
  if (j.gone || j.held || !j.refused.empty() || !j.foreign.empty()) return 0;
  for (const journal_entry& e : j.entries) {
    fio_folder_id id;
    if (fio_folder_identity_of(folder_of(e.target).c_str(), id) != FIO_OK || !held.count(id)) return 0;
  }
  bool left = false, live = false;
  return journal_finish(s, folder, name, kb, left, live, &why_left);
}

// The identity of each folder kb holds open.
std::set<fio_folder_id> identities(const folder_locks& kb) {
  std::set<fio_folder_id> ids;
  for (const folder_locks::folder& f : kb.folders()) ids.insert(fio_folder_identity(f.handle));
  return ids;
}

bool is_journal_name(const std::string& name) {
  return name.compare(0, std::string(PREFIX).size(), PREFIX) == 0 &&
         (ends_with(name, OPEN_TAIL) || ends_with(name, DONE_TAIL));
}

}  // namespace

// ---------------------------------------------------------------------------
// save_journal

namespace {

bool key_of_target(const std::string& path, target_key& key) {
  std::string folder;
  fio_split(path, folder, key.second);
  return fio_folder_identity_of(folder.empty() ? "." : folder.c_str(), key.first) == FIO_OK;
}

// Whether a save holds each of its folders, as lock left them: 0, or the
// refusal (reported).  A lock file on a file system without locks leaves
// its folder unguarded, as before there were lock files.
int folders_held(zx_session_info_* s, const folder_locks& held) {
  for (const folder_locks::folder& f : held.folders()) {
    if (f.locked || (f.lock_file && !f.own_save)) continue;
    const bool own = f.own_save;
    const std::string why = own ? "Folder '" + f.path + "' is held by another save of this session, still open."
                                : "Folder '" + f.path + "' cannot be locked for the save: this process " +
                                      folder_lock_trouble(f) + "; nothing was written.";
    if (s) ZX_REPORT(s, own ? E_FILE_LOCKED : E_WRITE, MSG_TEXT, why.c_str());
    return own ? E_FILE_LOCKED : E_WRITE;
  }
  return 0;
}

}  // namespace

std::string save_journal_before_replace(const zx_session_info_* s, const std::string& target,
                                        const std::string& temp) {
  std::lock_guard<std::mutex> guard(writing_mutex);
  target_key key;
  // Another session's write is its own, as another process's would be.
  if (!s || !open_saves().count(s->id) || !key_of_target(target, key)) return "";
  const auto at = writing_targets().find(key);
  if (at != writing_targets().end() && at->second.first->session_ == s->id)
    return at->second.first->record_written(at->second.second, temp);
  // Named as a folder a save of the session holds, but another folder now.
  const auto saves = open_saves().equal_range(s->id);
  for (auto j = saves.first; j != saves.second; ++j)
    if (std::string why = j->second->replaced_for(target, key.first); !why.empty()) return why;
  return "";
}

bool save_journals_end(zx_session_info_& s) {
  std::vector<save_journal*> mine;
  {
    std::lock_guard<std::mutex> guard(writing_mutex);
    const auto saves = open_saves().equal_range(s.id);
    for (auto j = saves.first; j != saves.second; ++j) mine.push_back(j->second);
  }
  bool ended = false;
  for (save_journal* j : mine) ended = j->end_with_session() || ended;
  return ended;
}

bool save_journal::end_with_session() {
  const bool was_open = open();
  if (was_open) rollback();
  close();
  entries_.clear();
  s_ = nullptr;
  session_ = 0;
  ended_with_session_ = true;
  return was_open;
}

// The first folder of the save that its path leads to another folder than
// the one locked (moved away, another put there), or "".
std::string save_journal::replaced_folder() const {
  for (const folder_locks::folder& f : folders_.folders()) {
    fio_folder_id now;
    if (fio_folder_identity_of(f.path.c_str(), now) != FIO_OK || !(now == fio_folder_identity(f.handle)))
      return f.path;
  }
  return "";
}

// Why the saving session may not write target, whose folder is now: its
// folder is named as one the save locked, which that name leads away from
// now; or "".
std::string save_journal::replaced_for(const std::string& target, const fio_folder_id& now) const {
  const std::string folder = folder_of(target);
  std::string real;
  if (fio_real_path(folder.empty() ? "." : folder, real) != FIO_OK) real.clear();
  for (const auto& [name, locked] : named_)
    if ((name == folder || name == real) && !(locked == now))
      return "its folder '" + shown(name) + "' was replaced since the save of this session began (moved away, and "
             "another folder put at its path); a save writes only into the folders it locked";
  return "";
}

// A folder of the save replaced at its path: nothing more is done by path
// (that would reach into the folder there now).  The journal, with what
// the save wrote, stays in the folder it locked, for the next recovery
// there.
int save_journal::refuse_replaced(const std::string& folder) {
  const std::string text =
      "Folder '" + shown(folder) + "' was replaced while the save went on (moved away, and another folder put at "
      "its path): a save writes only into the folders it locked, and nothing of it was written into the folder "
      "there now. The save was not made; what it wrote so far stays recorded in its journal ('" +
      std::string(JOURNAL_OPEN) + "') in the folder moved away, whose next locale load (or zx_save_journal_recover) "
      "puts the old files back.";
  if (s_) ZX_REPORT(s_, E_WRITE, MSG_TEXT, text.c_str());
  close();
  entries_.clear();
  return E_WRITE;
}

// Appended and flushed before the target is replaced: a crash after it
// finds the target as the save found it or as it wrote it.
std::string save_journal::record_written(size_t entry, const std::string& temp) {
  std::string wrote;
  if (content_of(temp, wrote) != FIO_OK) return "the new file could not be read back for the save journal";
  journal_entry& e = entries_[entry];
  const std::string line = std::string(WROTE) + "\t" + relative_path(folder_, e.target) + "\t" + wrote + "\n";
  if (fio_putb(lock_, line.data(), line.size()) != static_cast<long>(line.size()) || fio_flush(lock_) != 0)
    return write_step_failed("the save journal could not record it", lock_);
  e.wrote.push_back(wrote);
  return "";
}

bool save_journal::inherited() const { return lock_ && owner_ != fio_process_id(); }

save_journal::~save_journal() {
  if (open()) rollback();
  close();
}

void save_journal::close() {
  {
    std::lock_guard<std::mutex> guard(writing_mutex);
    for (auto at = writing_targets().begin(); at != writing_targets().end();)
      at = at->second.first == this ? writing_targets().erase(at) : std::next(at);
    for (auto at = open_saves().begin(); at != open_saves().end();)
      at = at->second == this ? open_saves().erase(at) : std::next(at);
  }
  if (lock_) fio_close(lock_);
  lock_ = nullptr;
  for (fio_file* held : kept_held_) fio_close(held);
  kept_held_.clear();
  folders_.close();
}

void save_journal::kept_copies_drop() {
  for (const journal_entry& e : entries_) remove_if_there(e.kept);
}

int save_journal::fail(const std::string& file, const std::string& why) { return report_write(s_, file, why); }

int save_journal::begin(zx_session_info_* s, const std::vector<std::string>& targets) {
  // One inherited at a fork is the parent's save: only forgotten here.
  if (open()) rollback();
  close();
  s_ = s;
  session_ = s ? s->id : 0;
  ended_with_session_ = false;
  owner_ = fio_process_id();
  entries_.clear();
  named_.clear();
  folder_.clear();
  path_.clear();
  if (targets.empty()) return 0;

  // Every target a locale file in a folder of the search path, once.
  std::set<fio_folder_id> kb_ids;
  std::vector<std::pair<std::string, std::string>> given_folders;  // as named, and found
  {
    folder_locks kb;
    if (int rc = kb.open(s && s->path ? s->path->folders : std::vector<std::string>(), s)) return rc;
    kb_ids = identities(kb);
    std::set<std::string> seen;
    for (const std::string& given : targets) {
      journal_entry e;
      int rc = target_check(s, given, kb_ids, e.target);
      if (rc == 0) given_folders.emplace_back(folder_of(given), folder_of(e.target));
      // A file this session locked under that path, which leads to another
      // file now: the save would reach into another knowledge base.
      if (rc == 0 && s && lock_held_elsewhere(*s, given)) {
        const std::string text = "File '" + shown(given) +
                                 "' is another file than the one this session locked under that name (the current "
                                 "folder, or a folder on the way, changed since the lock was taken); nothing was "
                                 "written.";
        ZX_REPORT(s, E_LOCK_NOT_HELD, MSG_TEXT, text.c_str());
        rc = E_LOCK_NOT_HELD;
      }
      if (rc) {
        entries_.clear();
        return rc;
      }
      if (!seen.insert(e.target).second) continue;
      entries_.push_back(std::move(e));
    }
  }
  // The journal records each target (and its kept copy beside it) by its
  // path from the journal's folder, in tab-separated lines: only that part
  // may hold no tab or line end; the folders above may hold any.
  const std::string journal_folder = folder_of(entries_.front().target);
  for (const journal_entry& e : entries_)
    if (relative_path(journal_folder, e.target).find_first_of("\t\r\n") != std::string::npos) {
      if (s)
        ZX_REPORT(s, E_BAD_NAME, MSG_WRITE_FAILED, shown(e.target).c_str(),
                  "its path from the save journal's folder holds a tab or a line end, which a journal cannot record");
      entries_.clear();
      return E_BAD_NAME;
    }
  folder_ = journal_folder;
  path_ = fio_join(folder_, JOURNAL_OPEN);
  std::set<std::string> folders;
  for (const journal_entry& e : entries_) folders.insert(folder_of(e.target));
  // The kept copies made so far go too.
  auto give_up = [&](int rc) {
    close();
    kept_copies_drop();
    entries_.clear();
    return rc;
  };

  // A save that ended half done in these folders is finished first.
  const wait_deadline deadline = save_journal_deadline();
  {
    folder_locks checked;
    if (int rc = save_journal_before_load(s, checked, deadline)) return give_up(rc);
  }
  if (int rc = folders_.open(std::vector<std::string>(folders.begin(), folders.end()), s)) return give_up(rc);
  if (int rc = folders_.lock(s, true, deadline)) return give_up(rc);
  if (int rc = folders_held(s, folders_)) return give_up(rc);
  folders_.hold_for_save(s);
  // A target given through a link names its own folder, not the locked one.
  for (const auto& [as_named, found] : given_folders)
    for (const folder_locks::folder& f : folders_.folders()) {
      if (f.path != found) continue;
      const fio_folder_id locked = fio_folder_identity(f.handle);
      fio_folder_id id;
      named_.emplace_back(found, locked);
      if (fio_folder_identity_of(as_named.c_str(), id) == FIO_OK && id == locked) named_.emplace_back(as_named, id);
    }
  if (s) {
    writing_hook_fork();
    std::lock_guard<std::mutex> guard(writing_mutex);
    open_saves().emplace(s->id, this);
  }
  // One that ended half done since the check above is finished now, as
  // this save holds its folders (one left there, or naming a folder it does
  // not hold, waits for a recovery); one whose saving process still holds
  // it (that save took a lock file removed or replaced since) is a save
  // under way.
  std::set<fio_folder_id> held;
  for (const folder_locks::folder& f : folders_.folders()) held.insert(fio_folder_identity(f.handle));
  for (const folder_locks::folder& f : folders_.folders())
    for (const char* journal : {JOURNAL_OPEN, JOURNAL_DONE}) {
      if (!fio_folder_has(f.handle, journal)) continue;
      const std::string path = fio_join(f.path, journal);
      if (!journal_held(path)) {
        std::string why;
        if (int rc = finish_held(s, f.path, journal, kb_ids, held, why)) return give_up(rc);
        if (!fio_folder_has(f.handle, journal)) continue;
        const std::string attribute = why.empty() ? file_folder_attribute_why(f.path) : "";
        if (!journal_held(path))
          return give_up(fail(path, "a save that ended half done in this folder is to be finished first" +
                                        (!why.empty()         ? "; it " + why
                                         : !attribute.empty() ? "; it cannot be finished here: " + attribute
                                                              : " (by a locale load or zx_save_journal_recover)")));
      }
      const std::string text = "Folder '" + f.path + "' is being saved by another process, whose journal '" + path +
                               "' is held by that save under way; nothing was written. The save may be tried "
                               "again once that one has ended.";
      if (s) ZX_REPORT(s, E_FILE_LOCKED, MSG_TEXT, text.c_str());
      return give_up(E_FILE_LOCKED);
    }

  // Which targets exist, known once the folders are held (a save of
  // another process may have made one, a finished journal removed one).
  // One that the sticky bit of its folder keeps this user from replacing
  // (another user's) stops the save before anything is made.
  for (journal_entry& e : entries_) {
    if (fio_lstat(e.target.c_str()) != FIO_OK) continue;
    unsigned long owner = 0;
    if (fio_sticky_keeps(e.target.c_str(), &owner))
      return give_up(fail(e.target, file_sticky_why(e.target, owner) + "; nothing was written"));
    e.kept = fio_join(folder_of(e.target), kept_name(name_of(e.target)));
  }
  // A folder whose attribute lets no file be renamed or removed there
  // would keep the copies and the journal, and take no new file.
  for (const std::string& folder : folders)
    if (const std::string why = file_folder_attribute_why(folder); !why.empty())
      return give_up(fail(fio_join(folder, JOURNAL_OPEN), why + "; nothing was written"));
  // Each existing target's bytes kept, on disk before a journal names them:
  // a crash before the journal leaves copies that no journal names, which
  // the next recovery removes.
  kept_held_.reserve(entries_.size());
  for (journal_entry& e : entries_) {
    if (e.kept.empty()) continue;
    fio_file* held = nullptr;
    const std::string why = keep_copy(e, held);
    if (held) kept_held_.push_back(held);
    if (!why.empty()) return give_up(fail(e.target, why));
  }
  if (first_failure flushed; !flushed.note(sync_folders(folders)))
    return give_up(fail(path_, "a folder could not be flushed to disk" + flushed.text({})));

  std::string text = std::string(HEAD) + "\n";
  for (const journal_entry& e : entries_)
    text += relative_path(folder_, e.target) + "\t" + (e.kept.empty() ? "-\t-" : relative_path(folder_, e.kept) + "\t" + e.found) + "\n";
  text += std::string(END) + "\n";
  if (text.size() > JOURNAL_MAX) return give_up(fail(path_, "the save names more files than one journal holds"));
  // Written under a temporary name (which the sweep of ended writers
  // removes), locked, flushed, and only then given its journal name.
  // Held (fio_temp_claim) while it has that name.
  std::string temp;
  if (temp_made(fio_join(folder_, PREFIX), temp, lock_) != FIO_OK)
    return give_up(fail(path_, "the save journal could not be created" + open_failed_why("")));
  journal_fit(lock_, temp, entries_);
  // Named only where no journal is: another save that also believes it
  // holds the folder (its lock file was replaced meanwhile) has begun.
  int named = FIO_OK;
  if (fio_byte_lock_try(lock_, JOURNAL_BYTE, FIO_LOCK_EXCLUSIVE) != FIO_OK ||
      fio_putb(lock_, text.data(), text.size()) != static_cast<long>(text.size()) || fio_flush(lock_) != 0 ||
      (named = fio_rename_new(temp.c_str(), path_.c_str())) != FIO_OK) {
    const std::string why = named == FIO_EXISTS ? "another save of this folder began meanwhile"
                                                : write_step_failed("the save journal could not be written", lock_);
    close();
    fio_unlink(temp.c_str());
    return give_up(fail(path_, why));
  }
  // Its journal name is no temporary file's: its byte lock alone says that
  // its save is under way.
  fio_temp_release(lock_);
  if (fio_sync_folder(folder_.c_str()) != 0) {
    const std::string cause = open_failed_why("");
    rollback();
    return give_up(fail(path_, "the folder of the save journal could not be flushed to disk" + cause));
  }
  {
    std::lock_guard<std::mutex> guard(writing_mutex);
    for (size_t i = 0; i < entries_.size(); ++i) {
      target_key key;
      if (key_of_target(entries_[i].target, key)) writing_targets()[key] = {this, i};
    }
  }
  // From here a load finds the journal; one that came through a lock file
  // put in the place of the one locked is waited for.
  int rc = folders_.hold_in_place(s, deadline);
  if (rc == 0) rc = folders_held(s, folders_);
  if (rc == 0 && !replaced_folder().empty()) rc = E_WRITE;  // reported by the rollback
  if (rc) {
    rollback();
    return give_up(rc);
  }
  return 0;
}

int save_journal::refuse_inherited() {
  const std::string journal = path_;
  close();
  entries_.clear();
  return fail(journal, "the save was begun by the process this one was forked from, which alone ends it");
}

int save_journal::commit() {
  if (ended_with_session_) return E_WRITE;
  if (inherited()) return refuse_inherited();
  if (!open()) return 0;
  if (const std::string folder = replaced_folder(); !folder.empty()) return refuse_replaced(folder);
  // Each file the save wrote as it wrote it last: one changed meanwhile
  // (restored by hand, say) would stand beside the new files, a set of
  // neither save.  (One it did not write it may have removed itself: an
  // older form's file that a new one takes the place of.)
  std::string changed;
  for (const journal_entry& e : entries_) {
    if (e.wrote.empty()) continue;
    std::string now;
    const int st = content_of(e.target, now);
    if ((st != FIO_OK && st != FIO_NOT_FOUND) || now != e.wrote.back())
      changed += (changed.empty() ? "'" : ", '") + shown(e.target) + "'";
  }
  if (!changed.empty()) {
    const int rc = fail(path_, "the files " + changed +
                                   " hold other bytes than the save wrote there (changed while it went on, by hand "
                                   "say), so the new set cannot stand: the save was undone, those files kept as "
                                   "they are");
    rollback();
    return rc;
  }
  // The one step that makes the new set stand.
  const std::string done = fio_join(folder_, JOURNAL_DONE);
  if (fio_rename(path_.c_str(), done.c_str()) != FIO_OK) {
    const int rc = fail(path_, "the save could not be marked complete");
    rollback();
    return rc;
  }
  path_ = done;
  if (fio_sync_folder(folder_.c_str()) != 0) {
    // Not known to be on disk: a crash could still find the save open, so
    // the new set must not be taken as standing.
    const int rc = fail(path_, "the folder of the save journal could not be flushed to disk" + open_failed_why(""));
    const std::string open_again = fio_join(folder_, JOURNAL_OPEN);
    if (fio_rename(path_.c_str(), open_again.c_str()) == FIO_OK) path_ = open_again;
    rollback();
    return rc;
  }
  bool dropped = true;
  for (const journal_entry& e : entries_) dropped = drop_kept(e.kept) && dropped;
  // A kept copy still there: the journal stays, so that the next recovery
  // removes it.
  if (dropped) fio_unlink(path_.c_str());
  close();
  entries_.clear();
  return 0;
}

int save_journal::rollback() {
  if (inherited()) return refuse_inherited();
  if (!open()) return 0;
  if (const std::string folder = replaced_folder(); !folder.empty()) return refuse_replaced(folder);
  // Left for the next recovery once the lock goes, which refuses it too.
  std::vector<std::string> differs;
  if (!kept_copies_sound(entries_, differs)) {
    if (s_) ZX_REPORT(s_, E_WRITE, MSG_TEXT, kept_differ_text(path_, differs).c_str());
    close();
    entries_.clear();
    return E_WRITE;
  }
  bool ok = true;
  std::set<std::string> folders;
  std::vector<std::string> changed;
  first_failure failed;
  fio_last_error_clear();
  for (const journal_entry& e : entries_) {
    ok = failed.note(undo(e, changed)) && ok;
    folders.insert(folder_of(e.target));
  }
  report_changed(s_, path_, changed);
  ok = failed.note(sync_folders(folders)) && ok;
  const std::string journal = path_;
  if (ok) fio_unlink(path_.c_str());
  // Left for the next recovery once the lock goes.
  close();
  entries_.clear();
  return ok ? 0 : fail(journal, "the files of the save could not all be put back" + failed.text(folders));
}

// ---------------------------------------------------------------------------
// recovery

namespace {

// The kept copies of ended processes in folder (names: its listing) that
// no journal names: one that holds what its file holds now says nothing
// (its save ended before it wrote that file, or undid it) and goes; any
// other is what a file held before a save whose journal is gone (removed
// or renamed) wrote it, and stays, named in kept.
void orphans_sweep(const std::string& folder, const std::vector<std::string>& names, std::vector<std::string>& kept) {
  const long self = fio_process_id();
  for (const std::string& name : names) {
    if (name.size() < 2 || name[0] != '.' || !ends_with(name, KEPT_TAIL)) continue;
    // ".<target>.<pid>.<n>.kept"
    const std::string inner = name.substr(1, name.size() - 1 - std::string(KEPT_TAIL).size());
    const size_t n_dot = inner.rfind('.');
    const size_t pid_dot = n_dot == std::string::npos || n_dot == 0 ? std::string::npos : inner.rfind('.', n_dot - 1);
    if (pid_dot == std::string::npos || pid_dot == 0) continue;
    const std::string target = inner.substr(0, pid_dot), pid = inner.substr(pid_dot + 1, n_dot - pid_dot - 1);
    if (!is_kept_name(name, target) || !locale_file_name(target)) continue;
    // Its save's lock decides (the process id only adds caution: one of
    // another namespace may go by an id that is free here).
    const long owner = std::stol(pid);
    if (owner == self || !fio_process_gone(owner)) continue;
    const std::string path = fio_join(folder, name);
    fio_file* taken = nullptr;
    const int take = fio_temp_take(path.c_str(), &taken);
    if (take == FIO_EXISTS || take == FIO_NOT_FOUND) continue;  // its save is under way, or it is gone
    std::unique_ptr<fio_file, int (*)(fio_file*)> hold(taken, fio_close);
    std::string copy, now;
    const int read = content_of(path, copy);
    if (read == FIO_NOT_FOUND) continue;
    if (read == FIO_OK && content_of(fio_join(folder, target), now) == FIO_OK && now == copy) {
      if (taken) fio_temp_remove(taken, path.c_str());
      continue;
    }
    kept.push_back(path);
  }
}

// The warning naming the kept copies orphans_sweep left.
void report_orphans(zx_session_info_* s, const std::vector<std::string>& kept) {
  if (kept.empty()) return;
  ++s->path->kept_as_changed;
  std::string names;
  for (const std::string& k : kept) names += (names.empty() ? "'" : ", '") + shown(k) + "'";
  const std::string text = "The kept copies " + names +
                           " are named by no save journal and hold other bytes than their files now: what those "
                           "files held before a save whose journal was removed or renamed, say. They were kept; see "
                           "that the files of that save belong together, then remove them.";
  ZX_REPORT(s, W_KEPT_AS_CHANGED, MSG_TEXT, text.c_str());
}

// Recovery along the session's search path.  unfinished: a sound journal
// stays (it could not be finished, or not here); live: one of them belongs
// to a save under way.
int recover(zx_session_info_* s, bool& unfinished, bool& live, wait_deadline deadline) {
  unfinished = live = false;
  search_path& path = *s->path;
  path.journals_left.clear();
  path.journal_live = false;
  path.locales_refused.clear();
  path.read_instead.clear();
  path.read_only.clear();
  folder_locks kb;
  if (int rc = kb.open(path.folders, s)) return rc;
  const std::set<fio_folder_id> kb_ids = identities(kb);
  // Looked through shared, as loads go on meanwhile; held exclusively only
  // when there is a journal to finish.
  for (bool finish : {false, true}) {
    if (int rc = kb.lock(s, finish, deadline)) return rc;
    int rc = 0;
    bool journals = false, kept_stay = false;
    std::vector<std::vector<std::string>> listings(kb.folders().size());
    for (size_t i = 0; i < kb.folders().size(); ++i) {
      const folder_locks::folder& f = kb.folders()[i];
      bool left = f.own_save;  // a save of this process is under way there
      if (!left) {
        std::vector<std::string>& names = listings[i];
        const int listed = fio_list_folder(f.path.c_str(), names);
        if (listed == FIO_NO_MEMORY) return E_NO_MEMORY;
        left = listed != FIO_OK;
        // A journal cut while it was written is such a file too.
        if (!left) file_dead_temps_remove(f.path, ".tmp", &names);
        // And the lock files of editors that ended.
        if (!left) lock_files_dead_remove(f.path, &names);
        for (const std::string& name : names) {
          if (!is_journal_name(name)) continue;
          journals = true;
          if (!finish) continue;
          bool stays = false, held = false, around = false;
          // Finished where this process holds the folder, or where its file
          // system offers no locks (as before there were lock files).
          const int one = f.locked || f.lock_file
                              ? journal_finish(s, f.path, name, kb_ids, stays, held)
                              : journal_look(s, f.path, name, kb_ids, folder_lock_trouble(f), stays, held, around);
          if (rc == 0) rc = one;
          left = left || stays;
          if (one == 0 && stays) {
            unfinished = unfinished || !around;
            live = live || held;
            if (name == JOURNAL_OPEN || name == JOURNAL_DONE) path.journals_left.push_back(folder_entry_key(f, name));
          }
        }
      }
      const folder_key key = key_of(fio_folder_identity(kb.folders()[i].handle));
      if (left)
        path.journals_clear.erase(key);
      else if (finish || !journals)
        path.journals_clear.insert(key);
      kept_stay = kept_stay || left;
    }
    if (journals && !finish) {
      kb.unlock();
      continue;
    }
    std::sort(path.journals_left.begin(), path.journals_left.end());
    path.journal_live = live;
    // Kept copies of ended processes that no journal names any more; while
    // a journal is left, what it names stays with it.
    if (!kept_stay) {
      std::vector<std::string> kept;
      for (size_t i = 0; i < kb.folders().size(); ++i) orphans_sweep(kb.folders()[i].path, listings[i], kept);
      report_orphans(s, kept);
    }
    return rc;
  }
  return 0;
}

}  // namespace

int save_journal_recover_path(zx_session_info_* s) {
  if (!s || !s->path) return 0;
  bool unfinished = false, live = false;
  const unsigned long kept = s->path->kept_as_changed;
  if (int rc = recover(s, unfinished, live, save_journal_deadline())) return rc;
  // Each journal left was reported as it was met.
  if (unfinished) return live ? E_FILE_LOCKED : E_WRITE;
  return s->path->kept_as_changed != kept ? W_KEPT_AS_CHANGED : 0;
}

bool save_journals_as_left(const folder_locks& hold, const search_path& path) {
  std::vector<std::string> present;
  for (const folder_locks::folder& f : hold.folders()) {
    if (f.own_save) continue;
    for (const char* journal : {JOURNAL_OPEN, JOURNAL_DONE}) {
      if (!fio_folder_has(f.handle, journal)) continue;
      // What was read around one that is being finished may have gone.
      if (journal_finishing(fio_join(f.path, journal))) return false;
      present.push_back(folder_entry_key(f, journal));
    }
  }
  std::sort(present.begin(), present.end());
  return present == path.journals_left;
}

int save_journal_before_load(zx_session_info_* s, folder_locks& hold, wait_deadline deadline) {
  hold.close();
  if (!s || !s->path) return 0;
  search_path& path = *s->path;
  // A few rounds at most: a journal that keeps coming back is another
  // process's save cut again and again, found by the next load.
  for (int round = 0;;) {
    if (int rc = hold.open(path.folders, s)) return rc;
    if (int rc = hold.lock(s, false, deadline)) return rc;
    bool needed = false;
    for (const folder_locks::folder& f : hold.folders())
      needed = needed ||
               (!f.own_save && round == 0 && !path.journals_clear.count(key_of(fio_folder_identity(f.handle))));
    // The journals recovery left, still as it left them, need no new look,
    // but for a save under way.
    needed = needed || !save_journals_as_left(hold, path) || path.journal_live;
    if (!needed || round == 3) return 0;
    hold.close();
    bool unfinished = false, live = false;
    if (int rc = recover(s, unfinished, live, deadline)) return rc;
    // A save under way: waited for.
    if (live && std::chrono::steady_clock::now() < deadline) {
      fio_sleep_ms(4);
      continue;
    }
    // Left as they are: looked at once more only when they change.
    round = unfinished ? 3 : round + 1;
  }
}

}  // namespace zx

struct zx_save_journal {
  zx::save_journal journal;
};

using namespace zx;

ZX_EXPORT int zx_save_journal_begin(zx_session_info_* session, const char* const* targets, int count,
                                    zx_save_journal** journal) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(targets), ZX_ARG(journal));
  *journal = nullptr;
  return boundary([&] {
    if (count < 0) return E_ARG;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      if (!targets[i]) return E_ARG;
      paths.emplace_back(targets[i]);
    }
    std::unique_ptr<zx_save_journal> made(new zx_save_journal());
    if (int rc = made->journal.begin(session, paths)) return rc;
    *journal = made.release();
    return 0;
  });
}

ZX_EXPORT int zx_save_journal_end(zx_session_info_* session, zx_save_journal* journal, int commit) {
  ZX_ENTRY(session, edit_rule::any);
  if (!journal) return 0;
  // An open save is its session's alone: another session neither ends it
  // nor frees the journal, which stays as it is.
  if (const uint64_t owner = journal->journal.session(); owner != 0 && owner != session->id)
    return boundary([&] {
      const std::string text = "The save journal '" + journal->journal.path() + "' belongs to the save of session " +
                               std::to_string(owner) + " of this process, which began it and is still open (this is "
                               "session " + std::to_string(session->id) + "): only that session ends the save and "
                               "frees its journal. Nothing was done; the save goes on as that session's.";
      ZX_REPORT(session, E_LOCK_OTHER_SESSION, MSG_TEXT, text.c_str());
      return E_LOCK_OTHER_SESSION;
    });
  std::unique_ptr<zx_save_journal> owned(journal);
  return boundary([&] {
    if (journal->journal.ended_with_session()) {
      if (!commit) return 0;
      ZX_REPORT(session, E_WRITE, MSG_TEXT,
                "The save was rolled back when the session that began it was closed; nothing of it stands.");
      return E_WRITE;
    }
    return commit ? journal->journal.commit() : journal->journal.rollback();
  });
}

ZX_EXPORT int zx_save_journal_recover(zx_session_info_* session) {
  ZX_ENTRY(session, edit_rule::any);
  return boundary([&] { return save_journal_recover_path(session); });
}
