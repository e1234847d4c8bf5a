// Container files read and written under a lock object, and the knowledge
// base's storage forms of library files.
#pragma once

#include <cstdint>

#include "tarvex82_xml.h"

struct zx_session_info_;
struct zx_lock;

namespace zx {

// The storage form of a library file found along the search path: the
// enciphered form ("zem", older "tvd") first, else the plain form ("xml").
// 0 and *flags (ZX_XML_ENCIPHERED or 0), or -801 when neither exists.
int kb_container_form(zx_session_info_* s, const char* name, int* flags);

// Locks the file for the lock (the first file becomes its primary, later ones
// further files) and reads the full path the lock found.  A failed read
// releases the whole lock.  With locking switched off the file is read as by
// xml_file_read.
int xml_file_read_locked(zx_session_info_* s, const char* name, int flags, zx_lock* lock, zx_xml_file** out);
// Writes to the primary file the lock holds, in the form its extension
// names ("xml" plain, else enciphered).  -10000 inactive lock (also with
// locking switched off), -10001 another session's lock.
int xml_file_write_locked(zx_session_info_* s, int flags, int32_t word, zx_lock* lock, zx_xml_file& f);
// Creates name (with the extension of the form: flag bit 1 enciphered, else
// plain) in folder (null: the first search-path folder) as an empty file
// unless it exists (an existing file keeps its content until a save replaces
// it), then locks it for the lock when one is given.
int file_create_locked(zx_session_info_* s, const char* folder, const char* name, int flags, zx_lock* lock);

}  // namespace zx
