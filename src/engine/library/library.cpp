// What the library-kind protocol shares beyond its templates: the kinds'
// messages, locking and writing a library's file, new files, host texts.
#include "engine/library/library.h"

#include <cstdio>
#include <cstring>

#include "engine/core/path.h"
#include "engine/core/text.h"
#include "engine/locale/locl.h"
#include "engine/store/xml.h"

namespace zx {

int library_no_memory(zx_session_info_& s, const library_row& row, const char* name) {
  if (row.no_memory_message) {
    // The text is built on the stack, so reporting needs no heap for it when memory has run out.
    // The row's text is a format that takes the name, and an overlong result is cut.
    char text[FILE_NAME_MAX + 128];
    std::snprintf(text, sizeof text, row.no_memory_text, name ? name : "");
    ZX_REPORT(&s, E_NO_MEMORY, row.no_memory_message, text);
  }
  return E_NO_MEMORY;
}

// The order within each list is the order of trying, so FT_ZEM comes before FT_TVD. Plain FT_XML
// comes last and is tried only for the container form. Each count must match the length of its
// list.
int library_file_lock(zx_session_info_& s, const library_row& row, const char* name, zx_lock* lock) {
  static const int enciphered[] = {FT_ZEM, FT_TVD};
  static const int container[] = {FT_ZEM, FT_TVD, FT_XML};
  static const int vault[] = {FT_ZMV, FT_TVV};
  const int* types = container;
  size_t count = 3;
  if (row.form == library_form::enciphered) {
    types = enciphered;
    count = 2;
  } else if (row.form == library_form::vault) {
    types = vault;
    count = 2;
  }
  return lock_acquire_any(&s, name, types, count, lock, nullptr);
}

int library_locale_code_check(zx_session_info_& s, int32_t code) {
  if (locale_table_code_known(code)) return 0;
  ZX_REPORT(&s, E_LOCALE_CODE_UNKNOWN, status_message_default(E_LOCALE_CODE_UNKNOWN), code);
  return E_LOCALE_CODE_UNKNOWN;
}

int library_lock_path(zx_session_info_& s, zx_lock* lock, std::string& path) {
  int rc = lock_file_name_get(&s, lock, &path);
  // Only these two lock states are reported here; another failure is returned without a report
  // from this function.
  if (rc == E_LOCK_INACTIVE) ZX_REPORT(&s, rc, 57, "The file is not locked for writing.");
  if (rc == E_LOCK_OTHER_SESSION) ZX_REPORT(&s, rc, 57, "The lock belongs to another session.");
  return rc;
}

int library_container_write(zx_session_info_& s, zx_xml_file& f, const std::string& path, zx_lock* lock) {
  // Compares the last four characters, ignoring ASCII case: "a.XML" is plain, "a.zem" stops at the
  // z and is enciphered, and a path shorter than four characters is enciphered too.
  bool plain = path.size() >= 4;
  for (size_t i = 0; plain && i < 4; ++i) {
    char c = path[path.size() - 4 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    plain = c == ".xml"[i];
  }
  // The path only chooses the form; the lock decides which file is written. The two must therefore
  // belong together, as library_save ensures by taking the path from the lock.
  return xml_file_write_locked(&s, plain ? 0 : ZX_XML_ENCIPHERED, 0, lock, f);
}

int library_container_create(zx_session_info_& s, const char* folder, const char* name, zx_lock* lock) {
  return file_create_locked(&s, folder, name, ZX_XML_ENCIPHERED, lock);
}

int library_folder_find(zx_session_info_& s, const char* folder, std::string& out) {
  if (!s.path || s.path->folders.empty()) return E_FILE_NOT_FOUND;
  // The first folder is the fallback and stays in out when no name matches.
  out = s.path->folders.front();
  const size_t n = std::strlen(folder);
  // The name must be the whole last part of the path: for "grammar", "/kb/grammar" matches but
  // "/kb/oldgrammar" does not, since no slash precedes the name. The equal-size test comes first
  // so that the index before the name cannot fall below zero. The first match wins.
  for (const std::string& f : s.path->folders)
    if (f.size() >= n && f.compare(f.size() - n, n, folder) == 0 && (f.size() == n || f[f.size() - n - 1] == '/')) {
      out = f;
      break;
    }
  return 0;
}

int library_text_in(zx_session_info_& s, const char* text, size_t limit, std::string& out, int& conv) {
  std::string buf(limit + 1, '\0');
  // A failure returns before out is assigned, so the caller's string keeps its old value.
  if (int rc = warning_keep(api_text_in(&s, text, &buf[0], limit, 1), conv)) return rc;
  out.assign(buf.c_str());
  return 0;
}

int library_text_out(zx_session_info_& s, const char* text, char* out, size_t limit, int& conv) {
  return warning_keep(api_text_out(&s, text, out, limit, 1), conv);
}

int library_notes_set(zx_session_info_& s, notes_block& notes, const char* vault_name, const char* description) {
  // Both conversions share conv, so a warning from the vault name is returned even if the
  // description gives another.
  int conv = 0;
  std::string v, d;
  if (int rc = library_text_in(s, vault_name, NOTE_TEXT_MAX, v, conv)) return rc;
  if (int rc = library_text_in(s, description, NOTE_TEXT_MAX, d, conv)) return rc;
  // Set only after both texts have converted, so a bad description cannot leave a new vault name
  // beside the old description.
  notes_block_set(notes, v.c_str(), d.c_str());
  return conv;
}

}  // namespace zx
