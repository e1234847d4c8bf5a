// The few file operations the container unit needs, in one place.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/store/xml.h"

struct zx_session_info_;

namespace zx {

// The full path of an existing file of a type (3 plain, 4/7 enciphered,
// 6/8 vault); bare names are looked up along the search path.  With
// as_is the name gets no extension.  0, -803, -1.
int xml_io_find(zx_session_info_* s, const char* name, int type, bool as_is, std::string& out);
// Where a write of name goes: the found file, else for a bare name the first
// search-path folder.  0, -801, -1.
int xml_io_target(zx_session_info_* s, const char* name, int type, bool as_is, std::string& out);
// The storage form of a library file along the search path: the enciphered
// form ("zem", then the older "tvd") first, else the plain form ("xml").
// 0 and its file type, or -801 with the type left at "zem".
int xml_form_find(zx_session_info_* s, const char* name, int* type);
// The container reader's form flag for a file type.
int xml_form_flags(int type);
// 0 for a bare name; -7000 (recorded) for a name with a folder part.
int xml_io_bare_name_check(zx_session_info_* s, const char* name);
// A reader over an open file.
int xml_io_open(const std::string& path, std::unique_ptr<xml_source>& out);
// The folder and file name of a new file: folder, or the first search-path
// folder when null.  0, -801 when there is no folder.
int xml_io_new_path(zx_session_info_* s, const char* folder, const char* name, int type, bool as_is,
                    std::string& out);
// Creates an empty file at path when none is there; *created says whether it did.
int xml_io_create_empty(const std::string& path, bool* created);
// Deletes a file this unit created.
void xml_io_delete(const std::string& path);
// Replaces the file at path by the bytes, or leaves it whole: 0 or -6001.
int xml_io_write(zx_session_info_* s, const std::string& path, const std::string& bytes);

}  // namespace zx
