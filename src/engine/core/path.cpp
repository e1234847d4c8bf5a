/*
 * Keeps a session's folder list and converts it to and from ';'-separated text. Setting and
 * copying both create the record on first use, replace its folders and then drop what recovery had
 * learnt of the old ones. The list built for a root is plain text in the form the setter takes.
 */
#include "engine/core/path.h"

#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"

namespace zx {

int search_path_create(search_path** out) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  *out = new (std::nothrow) search_path();
  return *out ? 0 : E_NO_MEMORY;
}

void search_path_free(search_path* p) { delete p; }

int search_path_set(zx_session_info_& s, const char* list) {
  if (!s.path) {
    if (int rc = search_path_create(&s.path)) return rc;
  }
  std::vector<std::string> folders;
  std::string cur;
  // The terminator ends a folder just as ';' does, so the last one is stored before the loop
  // stops: "a;;b" gives a and b. A null list counts as empty text and leaves no folders.
  for (const char* p = list ? list : ""; ; ++p) {
    if (*p == ';' || *p == 0) {
      if (!cur.empty()) folders.push_back(cur);
      cur.clear();
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  s.path->folders.swap(folders);
  s.path->recovery_forget();
  return 0;
}

int search_path_copy(zx_session_info_& dst, const zx_session_info_& src) {
  if (!dst.path) {
    if (int rc = search_path_create(&dst.path)) return rc;
  }
  if (fault_hit()) return E_NO_MEMORY;
  dst.path->folders = src.path ? src.path->folders : std::vector<std::string>();
  dst.path->recovery_forget();
  return 0;
}

std::string search_path_join(const search_path* p) {
  std::string out;
  if (!p) return out;
  for (size_t i = 0; i < p->folders.size(); ++i) {
    if (i) out += ';';
    out += p->folders[i];
  }
  return out;
}

std::string search_path_list_for_root(const std::string& root) {
  static const char* const subfolders[] = {"casetab", "chopinfo", "grammar", "locale",
                                           "sonvex",  "regexlib", "scheme",  "vocab"};
  // Roots "/kb" and "/kb/" both give "/kb/casetab" first.
  bool ends_with_sep = !root.empty() && (root.back() == '/' || root.back() == '\\');
  std::string list;
  for (size_t i = 0; i < 8; ++i) {
    if (i) list += ';';
    list += root;
    if (!ends_with_sep) list += '/';
    list += subfolders[i];
  }
  return list;
}

}  // namespace zx
