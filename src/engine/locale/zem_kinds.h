// The six library kinds held in slots of the loaded knowledge base.  Each
// kind's unit defines its record, and takes over its kind's destroy and
// release_hook from zem_parts.cpp when it lands.
#pragma once

#include "engine/locale/slots.h"

struct zx_session_info_;
struct scheme;       // standardization scheme
struct zx_regexlib;  // regular-expression library (regx.h)
struct grammar;      // grammar object of a grammar slot
struct rulesub;      // phonetics rule engine of a phonetics slot
struct vocabulary;
struct chopper;

namespace zx {

#define ZX_LIBRARY_KIND(kind_name, record, reused_code)          \
  struct kind_name {                                              \
    using library = record;                                       \
    static constexpr int already_loaded = reused_code;            \
    static void destroy(library* lib) noexcept;                   \
    static int release_hook(zx_session_info_* s, library& lib);   \
  }

ZX_LIBRARY_KIND(scheme_kind, ::scheme, 100);
ZX_LIBRARY_KIND(regexlib_kind, ::zx_regexlib, 101);
ZX_LIBRARY_KIND(vocabulary_kind, ::vocabulary, 102);
ZX_LIBRARY_KIND(grammar_kind, ::grammar, 103);
ZX_LIBRARY_KIND(phonetics_kind, ::rulesub, 104);
ZX_LIBRARY_KIND(chopper_kind, ::chopper, 105);

#undef ZX_LIBRARY_KIND

}  // namespace zx
