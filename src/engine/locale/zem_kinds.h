// The six library kinds of the loaded knowledge base, one row each.
//
// A kind is its traits type (chopper_kind, grammar_kind, ...): the record it
// loads, its row of the table below (what tells the kinds apart as data) and
// the hooks of its own logic, which the kind's unit defines.  Everything the
// kinds share (slots, loading with reuse, the lookup by name, the new file,
// the locked save, the locale header and notes exports) is written once over
// these, in library/library.h.  A new kind is a line of ZX_LIBRARY_KINDS, a
// row of library_rows, its traits type below and its hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/strutil.h"
#include "engine/locale/slots.h"

struct zx_session_info_;
struct zx_lock;
struct chopper;      // chopper (chop.h)
struct grammar;      // grammar (gram.h)
struct rulesub;      // phonetics rule engine of a phonetics slot
struct zx_regexlib;  // regular-expression library (regx.h)
struct scheme;       // standardization scheme (sch.h)
struct vocabulary;   // vocabulary (vocb.h)

namespace zx {

// The kinds: name, record, slot table of zem_resources.  The order gives the
// kind numbers (the library type of a file, zem_file_kind_get).
#define ZX_LIBRARY_KINDS(X)                 \
  X(chopper, ::chopper, choppers)           \
  X(grammar, ::grammar, grammars)           \
  X(phonetics, ::rulesub, phonetics)        \
  X(regexlib, ::zx_regexlib, regexlibs)     \
  X(scheme, ::scheme, schemes)              \
  X(vocabulary, ::vocabulary, vocabularies)

enum class library_kind : int {
#define ZX_KIND_ENUMERATOR(kind, record, slots) kind,
  ZX_LIBRARY_KINDS(ZX_KIND_ENUMERATOR)
#undef ZX_KIND_ENUMERATOR
};
constexpr int LIBRARY_KIND_COUNT = 6;

// The storage forms a kind's files come in.
enum class library_form : int {
  enciphered,  // container, enciphered (".zem", older ".tvd")
  container,   // container in any form: enciphered, else plain (".xml")
  vault,       // vault (".zmv", older ".tvv")
};

// Particulars of a kind that its row switches on.
enum library_flag : unsigned {
  LIB_BARE_NAMES = 0x1,         // a host's name must be a bare name too
  LIB_LOCK_BEFORE_READ = 0x2,   // a load under a lock locks the file, then reads it as it is
  LIB_REUSE_REPORTED = 0x4,     // the load export passes the reuse status up
  LIB_LOOKUP_LOADS = 0x10,      // the lookup by name loads what it does not find
  LIB_NEW_IN_OWN_FOLDER = 0x20, // a new file without a folder goes to the kind's folder
};

struct library_row {
  const char* name;            // in texts
  const char* folder;          // its subfolder of the knowledge base
  const char* extension;       // its file extension, without the dot
  library_form form;           // the forms its files come in (and are locked in)
  unsigned flags;              // library_flag bits
  int reused;                  // status of a load that found the library loaded
  size_t name_in;              // bytes a host's name is taken in with by the load export
  int lock_message;            // a failed lock of a loaded library (0: not reported)
  int index_message;           // an index that names no library (0: not reported)
  int not_loaded;              // status of a lookup by name that finds none (0: no lookup)
  int not_loaded_message;      // (0: not reported)
  int no_memory_message;       // memory ran out for a library or its slot (0: not reported),
  const char* no_memory_text;  // with this text ("%s": the library's name)
  size_t new_folder_in;        // bytes the folder and the name of a new file are taken in with
  size_t new_name_in;
};

// One row a kind, in the order of ZX_LIBRARY_KINDS.
// clang-format off
inline constexpr library_row library_rows[LIBRARY_KIND_COUNT] = {
  // name, folder, extension, form, flags, reused, name_in, lock message, index message,
  // not loaded and its message, no-memory message and text, new file: folder_in, name_in
  {"chopper", "chopinfo", "chp", library_form::container, 0, 105, 1024, 204, 208, 0, 0, 0, "", 16384, 1024},
  {"grammar", "grammar", "gmr", library_form::enciphered, LIB_BARE_NAMES | LIB_LOCK_BEFORE_READ | LIB_LOOKUP_LOADS, 103, 4096, 0, 0, -1130, 0, 29, "Allocating memory for grammar '%s'.", 16384, 1024},
  {"phonetics library", "sonvex", "phx", library_form::container, 0, 104, 4096, 0, 0, 0, 0, 29, "Allocating memory for phonetics library '%s'.", 16384, 4096},
  {"regexlib", "regexlib", "rgx", library_form::container, LIB_NEW_IN_OWN_FOLDER, 101, 16384, 0, 0, -1132, 0, 29, "Unable to allocate memory for regex library.", 16384, 4096},
  {"scheme", "scheme", "sch", library_form::enciphered, LIB_BARE_NAMES | LIB_REUSE_REPORTED, 100, 4096, 0, 1703, 0, 0, 57, "Out of memory while loading a scheme.", 16384, 4096},
  {"vocabulary", "vocab", "vcb", library_form::vault, LIB_LOCK_BEFORE_READ | LIB_LOOKUP_LOADS, 102, 4096, 0, 0, -1131, 1404, 0, "", 4096, 4096},
};
// clang-format on

// The one rule by which library names compare, for every kind and every
// lookup by name (loads, lookups, whether a file is loaded): byte for byte up
// to the first "." of each or to its end, so that "basic" names the library
// loaded as "basic.chp" and "names.other" the one loaded as "names.rgx".  A
// library made in memory without a name is found by none.
inline bool library_names_agree(const std::string& slot_name, const char* name) {
  return !slot_name.empty() && name && name_same_stem(slot_name.c_str(), name);
}

// What a load asks for: the library's name (internal text), the lock its
// file is edited under (or none) and the settings of the kinds whose loads
// differ by them.
struct load_request {
  const char* name = nullptr;
  zx_lock* lock = nullptr;
  uint32_t flags = 0;        // schemes: the flag word
  int32_t match_defn = -1;   // schemes keyed by match codes
  int32_t sensitivity = 0;
  bool compile = true;       // regexlibs: compile the expressions
};

// What an export wants a library for: to read its locale header, or to
// change it (a kind may refuse some of its libraries for either).
enum class library_access { look, change };

// The traits of a kind: its record, its row and its hooks.  Every kind's
// unit defines the four hooks of ZX_LIBRARY_KIND_HOOKS:
//   destroy, release_hook  the slot table's (slots.h)
//   read      the library from its file (under the lock when one is given)
//             into a record of its own; nothing is kept on failure
//   write     the library to the file the lock holds, whose path is given
// The others have the defaults below; a kind whose logic differs declares
// its own in its traits (which hides the default):
//   reusable  whether a loaded library serves a request of the same name
//   reuse     what another load of a loaded library still does
//   at        the library of an index for an export (library_at)
//   create_file  an empty file of the kind, locked for the lock (or none);
//                by default an enciphered container (library_container_create)
//   head_check   a locale header about to be set through the interface
// The defaults that reach into the library layer are defined there
// (library/library.h).
template <class Kind, class Record, library_kind Id>
struct library_traits {
  using library = Record;
  using pointer = std::unique_ptr<Record, slot_deleter<Kind>>;
  static constexpr library_kind id = Id;
  static constexpr const library_row& row() { return library_rows[static_cast<int>(Id)]; }
  static constexpr int already_loaded = library_rows[static_cast<int>(Id)].reused;

  static bool reusable(zx_session_info_&, const Record&, const load_request&) { return true; }
  static int reuse(zx_session_info_&, Record&, const load_request&) { return 0; }
  static int at(zx_session_info_& s, int32_t index, library_access access, Record*& out);
  static int create_file(zx_session_info_& s, const char* folder, const char* name, zx_lock* lock);
  static int head_check(zx_session_info_&, int32_t, const char*, const char*) { return 0; }
};

#define ZX_LIBRARY_KIND_HOOKS                                                                        \
  static void destroy(library* lib) noexcept;                                                        \
  static int release_hook(zx_session_info_* s, library& lib);                                        \
  static int read(zx_session_info_& s, const load_request& request, zx_lock* lock, pointer& out);    \
  static int write(zx_session_info_& s, library& lib, const std::string& name, const std::string& path, \
                   zx_lock* lock)

struct chopper_kind : library_traits<chopper_kind, ::chopper, library_kind::chopper> {
  ZX_LIBRARY_KIND_HOOKS;
  static int at(zx_session_info_& s, int32_t index, library_access access, library*& out);
};
struct grammar_kind : library_traits<grammar_kind, ::grammar, library_kind::grammar> {
  ZX_LIBRARY_KIND_HOOKS;
};
struct phonetics_kind : library_traits<phonetics_kind, ::rulesub, library_kind::phonetics> {
  ZX_LIBRARY_KIND_HOOKS;
};
struct regexlib_kind : library_traits<regexlib_kind, ::zx_regexlib, library_kind::regexlib> {
  ZX_LIBRARY_KIND_HOOKS;
  static int reuse(zx_session_info_& s, library& lib, const load_request& request);
};
struct scheme_kind : library_traits<scheme_kind, ::scheme, library_kind::scheme> {
  ZX_LIBRARY_KIND_HOOKS;
  static bool reusable(zx_session_info_& s, const library& lib, const load_request& request);
  static int at(zx_session_info_& s, int32_t index, library_access access, library*& out);
  static int create_file(zx_session_info_& s, const char* folder, const char* name, zx_lock* lock);
  static int head_check(zx_session_info_& s, int32_t code, const char* iso, const char* description);
};
struct vocabulary_kind : library_traits<vocabulary_kind, ::vocabulary, library_kind::vocabulary> {
  ZX_LIBRARY_KIND_HOOKS;
  static int create_file(zx_session_info_& s, const char* folder, const char* name, zx_lock* lock);
};

#undef ZX_LIBRARY_KIND_HOOKS

// Lists of kinds, for code that runs over all of them.
template <class... Kinds>
struct kind_list {};
using library_kinds =
    kind_list<chopper_kind, grammar_kind, phonetics_kind, regexlib_kind, scheme_kind, vocabulary_kind>;
// The order in which the loaded knowledge base gives its libraries back.
using library_teardown_order =
    kind_list<scheme_kind, regexlib_kind, grammar_kind, phonetics_kind, vocabulary_kind, chopper_kind>;

// Calls f(Kind{}) for the kind of that number and returns its result; the
// value of none for a number that names no kind.
template <class F, class R, class... Kinds>
R with_library_kind(library_kind kind, R none, F&& f, kind_list<Kinds...>) {
  R result = none;
  (void)((Kinds::id == kind ? (result = f(Kinds{}), true) : false) || ...);
  return result;
}
template <class R, class F>
R with_library_kind(library_kind kind, R none, F&& f) {
  return with_library_kind(kind, none, std::forward<F>(f), library_kinds{});
}

// Calls f(Kind{}) for each kind of the list, in its order.
template <class F, class... Kinds>
void for_each_library_kind(F&& f, kind_list<Kinds...>) {
  (f(Kinds{}), ...);
}

}  // namespace zx
