#include "engine/store/save_journal.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/path.h"
#include "engine/core/sess.h"
#include "engine/core/status.h"
#include "engine/store/file.h"
#include "platform/fio.h"
#include "tarvex82.h"

namespace zx {

namespace {

constexpr const char* HEAD = "save journal 1";
constexpr const char* END = "end";
constexpr const char* PREFIX = ".save-journal.";
constexpr const char* OPEN_TAIL = ".log";
constexpr const char* DONE_TAIL = ".done";

std::atomic<unsigned> journal_counter{0};

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string folder_of(const std::string& path) {
  std::string folder, name;
  fio_split(path, folder, name);
  return folder;
}

int report(zx_session_info_* s, const std::string& file, const char* why) {
  if (s) ZX_REPORT(s, E_WRITE, MSG_WRITE_FAILED, file.c_str(), why);
  return E_WRITE;
}

// Flushes each folder's entries: the renames and links made there last.
bool sync_folders(const std::set<std::string>& folders) {
  bool ok = true;
  for (const std::string& folder : folders) ok = fio_sync_folder(folder.c_str()) == 0 && ok;
  return ok;
}

// One entry back as it was; false when that cannot be done.
bool put_back(const std::string& target, const std::string& kept) {
  if (kept.empty()) return fio_stat(target.c_str()) != FIO_OK || fio_unlink(target.c_str()) == FIO_OK;
  // Gone: put back already, or never made (the target was then untouched).
  if (fio_stat(kept.c_str()) != FIO_OK) return true;
  if (fio_rename(kept.c_str(), target.c_str()) != FIO_OK) return false;
  // A target never replaced is the kept file itself: rename left both names.
  if (fio_stat(kept.c_str()) == FIO_OK) fio_unlink(kept.c_str());
  return true;
}

void drop_kept(const std::string& kept) {
  if (!kept.empty() && fio_stat(kept.c_str()) == FIO_OK) fio_unlink(kept.c_str());
}

// The entries of a journal's text; false when it is not a whole journal.
bool parse(const std::string& text, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  size_t at = 0;
  bool head = false;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string::npos) return false;
    const std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (!head) {
      if (line != HEAD) return false;
      head = true;
      continue;
    }
    if (line == END) return at == text.size();
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) return false;
    const std::string kept = line.substr(tab + 1);
    out.emplace_back(line.substr(0, tab), kept == "-" ? std::string() : kept);
  }
  return false;
}

}  // namespace

save_journal::~save_journal() {
  if (open()) rollback();
  close();
}

void save_journal::close() {
  if (lock_) fio_close(lock_);
  lock_ = nullptr;
}

int save_journal::fail(const std::string& file, const char* why) { return report(s_, file, why); }

int save_journal::begin(zx_session_info_* s, const std::vector<std::string>& targets) {
  if (open()) rollback();
  close();
  s_ = s;
  entries_.clear();
  path_.clear();
  if (targets.empty()) return 0;
  const std::string pid = std::to_string(::getpid());
  std::set<std::string> folders;
  for (const std::string& given : targets) {
    if (given.empty() || given.find_first_of("\t\n") != std::string::npos) return E_BAD_NAME;
    entry e;
    if (fio_resolve_link(given, e.target) != FIO_OK) return fail(given, "it is a symbolic link that leads to no file");
    bool seen = false;
    for (const entry& other : entries_) seen = seen || other.target == e.target;
    if (seen) continue;
    std::string folder, name;
    fio_split(e.target, folder, name);
    if (fio_stat(e.target.c_str()) == FIO_OK)
      e.kept = fio_join(folder, "." + name + "." + pid + "." + std::to_string(journal_counter++) + ".kept");
    folders.insert(folder);
    entries_.push_back(std::move(e));
  }
  std::string text = std::string(HEAD) + "\n";
  for (const entry& e : entries_) text += e.target + "\t" + (e.kept.empty() ? "-" : e.kept) + "\n";
  text += std::string(END) + "\n";

  // Written under a temporary name (which the sweep of ended writers
  // removes), locked, flushed, and only then given its journal name.
  const std::string folder = folder_of(entries_.front().target);
  const std::string stem = fio_join(folder, PREFIX + pid + "." + std::to_string(journal_counter++));
  const std::string temp = stem + ".tmp";
  path_ = stem + OPEN_TAIL;
  if (fio_open(temp.c_str(), FIO_MODE_WRITE | FIO_MODE_CREATE, &lock_) != FIO_OK) {
    lock_ = nullptr;
    return fail(path_, "the save journal could not be created");
  }
  if (fio_lock_try(lock_) != FIO_OK || fio_putb(lock_, text.data(), text.size()) != static_cast<long>(text.size()) ||
      fio_flush(lock_) != 0 || fio_rename(temp.c_str(), path_.c_str()) != FIO_OK) {
    close();
    fio_unlink(temp.c_str());
    return fail(path_, "the save journal could not be written");
  }
  if (fio_sync_folder(folder.c_str()) != 0) {
    rollback();
    return fail(path_, "the folder of the save journal could not be flushed to disk");
  }
  for (const entry& e : entries_) {
    if (e.kept.empty()) continue;
    int rc = fio_link(e.target.c_str(), e.kept.c_str());
    // A name left by an earlier process of the same id.
    if (rc == FIO_EXISTS && fio_unlink(e.kept.c_str()) == FIO_OK) rc = fio_link(e.target.c_str(), e.kept.c_str());
    if (rc != FIO_OK) {
      rollback();
      return fail(e.target, "its present bytes could not be kept for the save");
    }
  }
  if (!sync_folders(folders)) {
    rollback();
    return fail(path_, "a folder could not be flushed to disk");
  }
  return 0;
}

int save_journal::commit() {
  if (!open()) return 0;
  // The one step that makes the new set stand.
  const std::string done = path_.substr(0, path_.size() - std::string(OPEN_TAIL).size()) + DONE_TAIL;
  if (fio_rename(path_.c_str(), done.c_str()) != FIO_OK) {
    const int rc = fail(path_, "the save could not be marked complete");
    rollback();
    return rc;
  }
  path_ = done;
  if (fio_sync_folder(folder_of(path_).c_str()) != 0) {
    // Not known to be on disk: a crash could still find the save open, so
    // the new set must not be taken as standing.
    const int rc = fail(path_, "the folder of the save journal could not be flushed to disk");
    const std::string open_again = path_.substr(0, path_.size() - std::string(DONE_TAIL).size()) + OPEN_TAIL;
    if (fio_rename(path_.c_str(), open_again.c_str()) == FIO_OK) path_ = open_again;
    rollback();
    return rc;
  }
  for (const entry& e : entries_) drop_kept(e.kept);
  fio_unlink(path_.c_str());
  close();
  entries_.clear();
  return 0;
}

int save_journal::rollback() {
  if (!open()) return 0;
  bool ok = true;
  std::set<std::string> folders;
  for (const entry& e : entries_) {
    ok = put_back(e.target, e.kept) && ok;
    folders.insert(folder_of(e.target));
  }
  ok = sync_folders(folders) && ok;
  const std::string journal = path_;
  if (ok) fio_unlink(path_.c_str());
  // Left for the next recovery once the lock goes.
  close();
  entries_.clear();
  return ok ? 0 : fail(journal, "the files of the save could not all be put back");
}

int save_journal_recover(zx_session_info_* s, const std::string& folder) {
  std::vector<std::string> names;
  if (fio_list_folder(folder.empty() ? "." : folder.c_str(), names) != FIO_OK) return 0;
  // A journal cut while it was written is such a file too.
  file_dead_temps_remove(folder);
  int rc = 0;
  for (const std::string& name : names) {
    if (name.compare(0, std::string(PREFIX).size(), PREFIX) != 0) continue;
    const bool done = ends_with(name, DONE_TAIL);
    if (!done && !ends_with(name, OPEN_TAIL)) continue;
    const std::string path = fio_join(folder, name);
    fio_file* held = nullptr;
    if (fio_open(path.c_str(), FIO_MODE_READ, &held) != FIO_OK) continue;
    // Held: the save is still under way.
    if (fio_lock_try(held) != FIO_OK) {
      fio_close(held);
      continue;
    }
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries;
    const bool whole = file_read_all(path.c_str(), text) == 0 && parse(text, entries);
    bool ok = true;
    std::set<std::string> folders;
    for (const auto& e : entries) {
      folders.insert(folder_of(e.first));
      if (!whole) continue;
      if (done)
        drop_kept(e.second);
      else
        ok = put_back(e.first, e.second) && ok;
    }
    ok = sync_folders(folders) && ok;
    if (ok) {
      fio_unlink(path.c_str());
      for (const std::string& f : folders)
        if (f != folder) file_dead_temps_remove(f);
    } else {
      rc = report(s, path, "an interrupted save could not be rolled back; its files are not used until it is");
    }
    fio_close(held);
  }
  return rc;
}

int save_journal_recover_path(zx_session_info_* s) {
  if (!s || !s->path) return 0;
  int rc = 0;
  for (const std::string& folder : s->path->folders) {
    const int one = save_journal_recover(s, folder);
    if (rc == 0) rc = one;
  }
  return rc;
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
  std::unique_ptr<zx_save_journal> owned(journal);
  if (!journal) return 0;
  return boundary([&] { return commit ? journal->journal.commit() : journal->journal.rollback(); });
}

ZX_EXPORT int zx_save_journal_recover(zx_session_info_* session) {
  ZX_ENTRY(session, edit_rule::any);
  return boundary([&] { return save_journal_recover_path(session); });
}
