// Phonetics libraries: rule engines (rulesub.h) in the phonetics slots of
// the loaded knowledge base, their "sonvex" file, applying one in the
// session's phonetics work area, and the session's phonetics edit copy.
//
// Loading, lookups, releases, new files, the locked save and the locale
// header and notes go through the library protocol (library/library.h); this
// unit holds the kind's hooks and what is its own.
//
// The file: container "sonvex" 7.0 with the properties "Locale ISO Code",
// "Locale Description", "Locale Code", "Vault Object Name" and
// "Description", the columns "search_for" (text), "replace_with" (text),
// "priority" (integer, 10 to 90) and "flags" (integer), one record per rule,
// read by column position, written without a key.  A load adds the rules in
// file order and prepares them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/library/phonetics/rulesub.h"
#include "engine/store/xml.h"

struct zx_session_info_;
struct zx_lock;

namespace zx {

// Statuses of phonetics libraries (sonvex_status_map).
constexpr int W_PHONETICS_CIRCULAR = 8002;    // rewinding stopped as circular
constexpr int W_PHONETICS_TRUNCATED = 8003;   // output cut at the limit

constexpr int32_t PHONETICS_PRIORITY_MIN = 10;
constexpr int32_t PHONETICS_PRIORITY_MAX = 90;
// Bytes an applied library writes at most (its output buffer holds one more).
constexpr size_t PHONETICS_OUTPUT_MAX = RULESUB_TEXT_MAX;

// The engine status of a rule-engine result: 0, 1 -1001, 2 8003, 11 -8001,
// 20 8002, anything else -1.
int sonvex_status_map(int result);

// Loads the phonetics library of that name (internal text) through the
// library protocol, under the lock when one is given: 0, or 104 when a
// library of that name is loaded (it gains a use), or the failure's status
// with index -1 (nothing kept, also with messages off).
int sonvex_lib_load_by_name(zx_session_info_& s, const char* name, int32_t& index, zx_lock* lock = nullptr);

// Rewrites internal text with a prepared library into out (1025 bytes: at
// most 1024 and a terminator) in the session's phonetics work area.  0, or
// the mapped status of the engine's result, reported with message 114 and
// the engine's text (warnings 8002 and 8003 leave a usable output).
int sonvex_lib_apply(zx_session_info_& s, const rulesub& r, const char* text, char* out);

// The library held in a "sonvex" container (name for messages): its head,
// then its rules, then the prepare.  A record with fewer than four fields, a
// priority or flags that are not whole numbers, or a priority outside 10 to
// 90 gives -8001 with message 112 naming the record; a rule the engine
// refuses its mapped status with message 112, a failed prepare with message
// 113, a bad head its status with message 111.
int phonetics_from_container(zx_session_info_& s, const char* name, const zx_xml_file& f, rulesub& r);
// The "sonvex" container of a library, rules in list order.
int phonetics_container_build(zx_session_info_& s, const rulesub& r,
                              std::unique_ptr<zx_xml_file, xml_file_deleter>& out);

// The session's phonetics work area (a session part).
phonetics_work* phonetics_work_of(zx_session_info_& s);
int phonetics_workspace_create(zx_session_info_& s, void** slot);
void phonetics_workspace_free(zx_session_info_& s, void* slot);

// Reads the phonetics file of that name (internal text) into the session's
// edit copy, dropping what it held; with a lock the file is locked for it
// first.  Rules are taken by column position as they stand (an editor lists
// what a load would refuse).  A failure leaves the copy empty and the lock
// as it was.
int phonetics_edit_copy_read(zx_session_info_& s, const char* name, zx_lock* lock);

}  // namespace zx
