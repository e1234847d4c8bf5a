// Case definitions: the case-type table, the kind part, its file part and
// the library setters.
#include <cstring>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/library.h"
#include "engine/library/scheme/sch.h"
#include "engine/run/case/case.h"
#include "engine/store/file.h"
#include "engine/store/xml.h"
#include "platform/uchar.h"

namespace zx {

namespace {

constexpr const char* CASE_PROPERTY = "Case";
constexpr const char* SKIP_PROPERTY = "Skip Regexlib On Scheme Xform";
constexpr const char* REGEXLIB_PROPERTY = "Known Pattern Regexlib";
constexpr const char* SCHEME_PROPERTY = "Known Word Scheme";
constexpr const char* CASELESS_PROPERTY = "Case Insensitive";
// "Proper" fills all six bytes, so it has no terminator within them; the shorter names do. A
// buffer that receives a name needs seven bytes.
constexpr size_t CASE_TYPE_NAME_BYTES = 6;

struct case_type_row {
  int32_t id;
  char name[8];
};

const case_type_row case_types[] = {
    {CASE_NONE, "None"}, {CASE_UPPER, "Upper"}, {CASE_LOWER, "Lower"}, {CASE_PROPER, "Proper"}};

// Does no check of kind or null: the record must be of this kind and already have its part, which
// case_defn_part_init provides.
case_defn_part& part_ref(defn_record& r) { return *static_cast<case_defn_part*>(r.part); }

// A library name read from a file, cut to the names' limit.
std::string library_name_of(const char* value) {
  // The limit counts bytes, and the cut falls on a character boundary, so a long name can end up
  // slightly shorter than the limit but never with half a character.
  return std::string(value, uchar_cut_length(value, std::strlen(value), CASE_LIBRARY_NAME_MAX));
}

// A scheme's first entry whose standard differs in characters from its key,
// or -1: the engine splits the standard of a run onto its words by character.
int32_t entry_of_other_length(const scheme& r) {
  // Lengths are compared in characters, not bytes. Key "new york" with standard "New York" passes
  // at 8 and 8; key "nyc" with that standard gives 3 and 8, so its index is returned.
  for (size_t i = 0; i < r.entries.size(); ++i)
    if (uchar_length(r.entries.data(i)) != uchar_length(r.entries.standard(i)))
      return static_cast<int32_t>(i);
  return -1;
}

int read_case(zx_session_info_& s, zx_xml_file& container, defn_record& r) {
  const char* value = xml_property_get(&s, container, CASE_PROPERTY);
  // An empty value is not an error and selects proper case. An unknown name is reported below and
  // leaves the target as the part's initialization set it.
  if (!value[0]) {
    part_ref(r).target = CASE_PROPER;
    return 0;
  }
  int32_t id = CASE_NONE;
  if (case_type_id_get_by_name(value, &id) != 0) {
    ZX_REPORT(&s, E_CASE_DEFN_CONTENT, MSG_CASE_UNKNOWN, value, defn_type_name(DK_CASE), r.name.c_str());
    return E_CASE_DEFN_CONTENT;
  }
  part_ref(r).target = static_cast<uint32_t>(id);
  return 0;
}

int read_regexlib(zx_session_info_& s, zx_xml_file& container, defn_record& r) {
  const std::string name = library_name_of(xml_property_get(&s, container, REGEXLIB_PROPERTY));
  // Without a name the index stays as initialization left it, and no library is loaded.
  if (name.empty()) return 0;
  int32_t index = -1;
  if (library_load(s, lib_kind::regexlib, name.c_str(), 0, CASE_LIBRARY_NAME_MAX, &index) < 0) {
    ZX_REPORT(&s, E_CASE_DEFN_CONTENT, MSG_CASE_REGEXLIB_LOAD, name.c_str(), defn_type_name(DK_CASE),
              r.name.c_str());
    return E_CASE_DEFN_CONTENT;
  }
  part_ref(r).regexlib = index;
  return 0;
}

int read_scheme(zx_session_info_& s, zx_xml_file& container, defn_record& r) {
  const std::string name = library_name_of(xml_property_get(&s, container, SCHEME_PROPERTY));
  if (name.empty()) return 0;
  // Only the exact text "Yes" sets the flag; an empty value or "yes" gives a case-sensitive load.
  const uint32_t flags =
      std::strcmp(xml_property_get(&s, container, CASELESS_PROPERTY), "Yes") == 0 ? uint32_t{SCH_CASELESS} : 0u;
  int32_t index = -1;
  scheme* sch = nullptr;
  if (scheme_load(&s, name.c_str(), flags, -1, 0, nullptr, 0, &index) < 0 ||
      scheme_get_by_index(&s, index, &sch) != 0) {
    ZX_REPORT(&s, E_CASE_DEFN_CONTENT, MSG_CASE_SCHEME_LOAD, name.c_str(), defn_type_name(DK_CASE), r.name.c_str());
    return E_CASE_DEFN_CONTENT;
  }
  // Every entry is checked, single words included, although only runs are split by character. One
  // unequal entry refuses the whole scheme.
  const int32_t bad = entry_of_other_length(*sch);
  if (bad >= 0) {
    ZX_REPORT(&s, E_CASE_DEFN_CONTENT, MSG_CASE_ENTRY_LENGTH, sch->entries.data(static_cast<size_t>(bad)),
              name.c_str(), r.name.c_str());
    // The load succeeded, so its use is given back here. The index has not been stored in the
    // part, so case_defn_part_free will not release it again. The message above comes first
    // because it reads the entry from the scheme.
    library_use_release(s, lib_kind::scheme, index);
    return E_CASE_DEFN_CONTENT;
  }
  part_ref(r).scheme = index;
  return 0;
}

}  // namespace

// The initializers are positional: their order must match the fields of defn_kind_callbacks, and a
// null marks a hook this kind does not supply.
const defn_kind_callbacks case_defn_callbacks = {
    case_defn_part_init, case_defn_part_read, case_defn_part_write, case_defn_part_copy, case_defn_part_free,
    nullptr,             nullptr,             nullptr,              nullptr,             nullptr,
    nullptr,             nullptr,             nullptr,
    nullptr,  // binding_stale: no binding
};

// ---- the case-type table ----

int case_type_id_get_by_name(const char* name, int32_t* id) {
  // The comparison is case-sensitive, so "upper" is not found. A null name also gives -1, and id
  // is written only on a match.
  for (const case_type_row& row : case_types)
    if (name && std::strncmp(row.name, name, CASE_TYPE_NAME_BYTES) == 0) {
      *id = row.id;
      return 0;
    }
  return -1;
}

int case_type_name_get_by_id(int32_t id, char* name) {
  for (const case_type_row& row : case_types)
    if (row.id == id) {
      std::memcpy(name, row.name, CASE_TYPE_NAME_BYTES);
      // Needed for "Proper", whose six copied bytes are all letters; "None" already brings its own
      // zero bytes.
      name[CASE_TYPE_NAME_BYTES] = 0;
      return 0;
    }
  return -1;
}

bool case_type_id_is_valid(int32_t id) {
  for (const case_type_row& row : case_types)
    if (row.id == id) return true;
  return false;
}

// ---- the kind part ----

case_defn_part* case_part_of(const defn_record& r) {
  // The kind test keeps the cast valid for records of other kinds. The result can also be null for
  // a case record whose part was not yet created or was freed.
  return r.kind == DK_CASE ? static_cast<case_defn_part*>(r.part) : nullptr;
}

int case_defn_part_init(zx_session_info_&, defn_record& r) {
  // An existing part is reused and then reset to defaults. The reset only overwrites the indexes;
  // it gives back no library use.
  if (!r.part) {
    if (fault_hit()) return E_NO_MEMORY;
    r.part = new (std::nothrow) case_defn_part;
    if (!r.part) return E_NO_MEMORY;
  }
  part_ref(r) = case_defn_part{};
  return 0;
}

int case_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r) {
  if (int rc = case_defn_part_init(s, r)) return rc;
  part_ref(r).skip = std::strcmp(xml_property_get(&s, container, SKIP_PROPERTY), "Yes") == 0 ? 1 : 0;
  int holder = 0;
  // The steps run in this order, and defn_load_status_note decides whether a status ends the read.
  // Otherwise the next step still runs, the failed property keeps its default, and a nonzero
  // holder turns the final result into W_DEFN_PROBLEMS.
  for (auto step : {read_case, read_regexlib, read_scheme})
    if (int stop = defn_load_status_note(&s, &r, step(s, container, r), &holder)) return stop;
  return holder ? W_DEFN_PROBLEMS : 0;
}

int case_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r) {
  const case_defn_part* part = case_part_of(r);
  if (!part) return 0;
  // The lookup below leaves this buffer alone for a target outside the table, so such a target is
  // written as "None".
  char target[CASE_TYPE_NAME_BYTES + 1] = "None";
  case_type_name_get_by_id(static_cast<int32_t>(part->target), target);
  if (int rc = xml_property_add(&s, container, CASE_PROPERTY, target)) return rc;
  if (int rc = xml_property_add(&s, container, SKIP_PROPERTY, part->skip ? "Yes" : "No")) return rc;
  if (part->regexlib >= 0)
    if (int rc = xml_property_add(&s, container, REGEXLIB_PROPERTY,
                                  library_name(s, lib_kind::regexlib, part->regexlib).c_str()))
      return rc;
  if (part->scheme >= 0) {
    scheme* sch = nullptr;
    // The part stores no case flag of its own; it is taken from the loaded scheme, so that writing
    // and reading back give the same load flags.
    if (int rc = scheme_get_by_index(&s, part->scheme, &sch)) return rc;
    if (int rc = xml_property_add(&s, container, SCHEME_PROPERTY,
                                  library_name(s, lib_kind::scheme, part->scheme).c_str()))
      return rc;
    if (int rc = xml_property_add(&s, container, CASELESS_PROPERTY, (sch->flags & SCH_CASELESS) ? "Yes" : "No"))
      return rc;
  }
  return 0;
}

int case_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  const case_defn_part* from = case_part_of(src);
  case_defn_part* to = static_cast<case_defn_part*>(dst.part);
  // The destination must already have its part; this function copies into it and does not
  // allocate.
  if (!from || !to) return E_ARG;
  *to = *from;
  // With keep_uses the indexes are copied without counting new uses, so one of the two records
  // must later be freed with keep_uses as well, or the same use is released twice.
  if (keep_uses) return 0;
  int rc = library_use_add(s, lib_kind::regexlib, to->regexlib);
  if (rc < 0) {
    // The copied indexes have no uses behind them yet. Clearing both keeps a later free of dst
    // from releasing uses that belong to src.
    to->regexlib = to->scheme = -1;
    return rc;
  }
  rc = library_use_add(s, lib_kind::scheme, to->scheme);
  if (rc < 0) {
    // Here the regexlib use was taken but the scheme's was not. With the scheme cleared, the free
    // gives back just the regexlib and leaves dst without a part.
    to->scheme = -1;
    case_defn_part_free(s, dst, false);
    return rc;
  }
  return 0;
}

int case_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses) {
  auto* part = static_cast<case_defn_part*>(r.part);
  if (!part) return 0;
  if (!keep_uses) {
    library_use_release(s, lib_kind::regexlib, part->regexlib);
    library_use_release(s, lib_kind::scheme, part->scheme);
  }
  delete part;
  // Makes a second call harmless, since a null part returns early.
  r.part = nullptr;
  return 0;
}

// ---- lookups and setters ----

int case_part_at(zx_session_info_& s, int32_t index, defn_record** r, case_defn_part** part) {
  *part = nullptr;
  if (int rc = defn_record_get(&s, DK_CASE, index, r)) return rc;
  *part = case_part_of(**r);
  return *part ? 0 : E_INDEX;
}

int case_regexlib_set(zx_session_info_& s, case_defn_part& part, const char* name) {
  int32_t index = -1;
  int rc = 0;
  // An empty name skips the load and leaves index at -1, which detaches the current library.
  if (name[0]) {
    if (kb_name_check(&s, name) != 0) return E_REGEXLIB_NOT_LOADED;
    load_request request;
    request.name = name;
    rc = boundary([&] { return library_load<regexlib_kind>(s, request, index); });
    if (rc < 0) return E_REGEXLIB_NOT_LOADED;
  }
  // The old library is released only after the new one has loaded, so a failed load leaves the
  // part unchanged, and setting the same library again does not drop its use in between.
  library_use_release(s, lib_kind::regexlib, part.regexlib);
  part.regexlib = index;
  return rc;
}

int case_scheme_set(zx_session_info_& s, case_defn_part& part, const char* name, uint32_t flags) {
  int32_t index = -1;
  int rc = 0;
  // Entry lengths are not compared here as they are in read_scheme. When casing, the engine treats
  // a run whose standard has another character count as unmatched, while a single word takes its
  // standard at any length.
  if (name[0]) {
    rc = scheme_load(&s, name, flags, -1, 0, nullptr, 0, &index);
    if (rc < 0) return E_CASE_SCHEME_NOT_LOADED;
  }
  library_use_release(s, lib_kind::scheme, part.scheme);
  part.scheme = index;
  return rc;
}

}  // namespace zx
