// Container files read, written and created under a lock object: the way
// every library is edited (load for editing, save, create).
#pragma once

#include <cstdint>

#include "tarvex82_xml.h"

struct zx_session_info_;
struct zx_lock;

namespace zx {

// Locks the file for the lock (enciphered form: type 7, then type 4 unless
// the file is locked elsewhere; plain: type 3) and reads the path the lock
// found.  When reading fails and this call activated the lock, the lock is
// released again (a lock that held other files keeps them).  With locking
// switched off the file is read by its name as xml_file_read does.
int xml_file_read_locked(zx_session_info_* s, const char* name, int flags, zx_lock* lock, zx_xml_file** out);
// Writes to the primary file the lock holds: -10000 for an inactive lock
// (also with locking off), -10001 for another session's.
int xml_file_write_locked(zx_session_info_* s, int flags, int32_t word, zx_lock* lock, zx_xml_file& f);
// Creates the file name in folder (null: the first search-path folder) with
// the extension of the form (ZX_XML_ENCIPHERED: "zem", else "xml") unless it
// exists, and locks it for the lock when one is given.  An existing file is
// left as it is: the next locked write replaces it whole.  name must be a
// bare name (-7000).
int file_create_locked(zx_session_info_* s, const char* folder, const char* name, int flags, zx_lock* lock);

}  // namespace zx
