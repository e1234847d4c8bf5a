// What the definition and datatype records need from units written later:
// library uses (regexlibs, choppers, vocabularies, schemes), default
// categories and the comments and layouts blocks.  Each hook is the one place
// where its unit is wired in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/locale/zem_kinds.h"

struct zx_session_info_;
struct zx_xml_file;
struct default_category;

namespace zx {

// The library kinds (zem_kinds.h) by the name the definition units use.
using lib_kind = library_kind;

// Takes one more use of a loaded library; -1 names nothing and takes nothing.
int library_use_add(zx_session_info_& s, lib_kind kind, int32_t index);
// Releases one use; -1 names nothing.
int library_use_release(zx_session_info_& s, lib_kind kind, int32_t index);

// Loads a library named by a host or by file content, with the settings of a
// plain load (schemes that need others load through scheme_load).  The name
// comes in whole through a buffer of limit bytes, converted when convert is
// set (longer: -9002, api_name_in), and must be a bare name (-7000, message
// 800).  A library already loaded gains a use.  Returns 0; *index is -1
// after a failure.
int library_load(zx_session_info_& s, lib_kind kind, const char* name, int convert, size_t limit, int32_t* index);
// The name a library was loaded by; "" for -1 or a free slot.
std::string library_name(zx_session_info_& s, lib_kind kind, int32_t index);

// Releases the category uses of every entry and frees the entries (keep_uses:
// the category records are left alone); the list is left empty.
void default_categories_release(zx_session_info_& s, std::vector<default_category*>& list, bool keep_uses);
// Deep copies of src appended to dst.
int default_categories_copy(zx_session_info_& s, const std::vector<default_category*>& src,
                            std::vector<default_category*>& dst, bool keep_uses);

// Frees a comments or layouts block (null: nothing).
void block_free(zx_xml_file* block);

// Tests only: watches library uses on this thread while alive.
struct library_use_observer {
  virtual void added(lib_kind kind, int32_t index) = 0;
  virtual void released(lib_kind kind, int32_t index) = 0;
  library_use_observer();
  virtual ~library_use_observer();
  library_use_observer(const library_use_observer&) = delete;
  library_use_observer& operator=(const library_use_observer&) = delete;

 private:
  library_use_observer* previous_;
};

}  // namespace zx
