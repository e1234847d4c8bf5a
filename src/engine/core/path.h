// The session's knowledge-base search path.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

struct zx_session_info_;

struct search_path {
  std::vector<std::string> folders;
  // The folders (device and inode) this session has found free of
  // interrupted saves: a load looks through the others again
  // (store/save_journal).  Emptied whenever the folders change.
  std::set<std::pair<unsigned long long, unsigned long long>> journals_clear;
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
