// The session's knowledge-base search path.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct zx_session_info_;

struct search_path {
  std::vector<std::string> folders;
  // What recovery (store/save_journal) learnt of the folders; all of it is
  // forgotten whenever the folders change.
  // The folders (device and inode) this session has found free of
  // interrupted saves: a load looks through the others again.
  std::set<std::pair<unsigned long long, unsigned long long>> journals_clear;
  // The journals it left unfinished, each as it found it: while the same
  // ones are there, a load needs no new look (unless one belongs to a save
  // under way).
  std::vector<std::string> journals_left;
  bool journal_live = false;
  // What a load of a locale one of them names answers (status, text), by
  // journal_locale_key of its file.
  std::map<std::string, std::pair<int, std::string>> locales_refused;
  // Where a load reads a locale file that an ended save, which this
  // session may not finish, wrote: the kept copy of what the file held
  // before that save (its bytes checked), or "" where the save made it; by
  // the file's real path.  The locale files it names read so are the old
  // set, as the save's recovery will leave it.
  std::map<std::string, std::string> read_instead;
  // Why each kept copy read_instead gives is read only (who can finish its
  // save), by its path: a lock or a write there is refused so.
  std::map<std::string, std::string> read_only;
  // How many times recovery kept a file that differs from what it expected
  // (a file changed by hand since its save, a kept copy no journal names),
  // counted whether or not messages are on.
  unsigned long kept_as_changed = 0;
  void recovery_forget() {
    journals_clear.clear();
    journals_left.clear();
    journal_live = false;
    locales_refused.clear();
    read_instead.clear();
    read_only.clear();
  }
};

namespace zx {

int search_path_create(search_path** out);
void search_path_free(search_path* p);
// Installs a ";"-separated list of folders (internal text); empty entries are skipped.
int search_path_set(zx_session_info_& s, const char* list);
int search_path_copy(zx_session_info_& dst, const zx_session_info_& src);
std::string search_path_join(const search_path* p);
// The eight knowledge-base subfolders of root, ";"-separated.
std::string search_path_list_for_root(const std::string& root);

}  // namespace zx
