// The common part of a definition in a locale file: reading one
// definition's common fields, reading every definition of a kind, and the
// writer every kind's definitions go through.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/defn/defn_cats.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_token.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Longest library name that the loads here accept, and the length a chopper name is cut to before
// its load.
constexpr size_t LIB_NAME_MAX = 4096;

// Never returns null, so callers can dereference or strcmp the result directly. A missing property
// and an empty one look the same here; where the difference matters, xml_property_exists is asked
// first.
const char* prop(zx_session_info_& s, const zx_xml_file& f, const char* name) {
  const char* v = xml_property_get(&s, f, name);
  return v ? v : "";
}

// Stores a loaded library's index; when storing fails the use goes back.
template <class Store>
int keep_index(zx_session_info_& s, lib_kind kind, int32_t index, Store&& store) {
  try {
    // fault_hit() takes the same path as a real allocation failure in store(), so the release
    // below runs for both. Only bad_alloc is caught, so store() must not fail in any other way.
    if (fault_hit()) throw std::bad_alloc();
    store();
    return 0;
  } catch (const std::bad_alloc&) {
    library_use_release(s, kind, index);
    return E_NO_MEMORY;
  }
}

// A regexlib list from its table (one library per record key), else from the
// single-library property.  A failed load stops with its status.
int read_regexlib_list(zx_session_info_& s, const zx_xml_file& c, const char* table_name, const char* prop_name,
                       int msg, const defn_record& r, std::vector<int32_t>& list) {
  // Names are gathered first so that the table and the single property share one load loop. A
  // table with keys A, null, B gives A and B, and the property is then ignored; it counts only
  // when the table is missing or has no keys.
  std::vector<std::string> names;
  if (const zx_xml_file* t = xml_include_first(c, table_name))
    for (int i = 0; i < t->record_count; ++i)
      if (t->records[i].key) names.emplace_back(t->records[i].key);
  if (names.empty() && *prop(s, c, prop_name)) names.emplace_back(prop(s, c, prop_name));
  for (const std::string& n : names) {
    int32_t index = -1;
    int rc = library_load(s, lib_kind::regexlib, n.c_str(), 0, LIB_NAME_MAX, &index);
    // Only negative statuses count as failure; a positive one still delivers a usable index.
    // Libraries loaded before the failing one stay in the list, so the record keeps a partial
    // list.
    if (rc < 0) {
      ZX_REPORT(&s, rc, msg, n.c_str(), defn_type_name(r.kind));
      return rc;
    }
    if (int prc = keep_index(s, lib_kind::regexlib, index, [&] { list.push_back(index); })) return prc;
  }
  return 0;
}

int load_vocab(zx_session_info_& s, defn_record& r, const char* name, uint32_t stop) {
  int32_t index = -1;
  int rc = library_load(s, lib_kind::vocabulary, name, 0, LIB_NAME_MAX, &index);
  if (rc < 0) {
    ZX_REPORT(&s, rc, MSG_DEFN_VOCABULARY, name, defn_type_name(r.kind), "definition");
    return rc;
  }
  // The vocabulary index and its stop flag are stored together, so a failed push_back leaves
  // neither and the library use is given back.
  return keep_index(s, lib_kind::vocabulary, index, [&] { r.vocabs.push_back(vocab_ref{index, stop}); });
}

// A vocabulary-list row: columns "Name" and "Stop Flag".
int read_vocabs(zx_session_info_& s, const zx_xml_file& c, defn_record& r) {
  if (const zx_xml_file* t = xml_include_first(c, "Vocabularies")) {
    int nc = -1, sc = -1;
    if (int rc = xml_column_index_get(&s, *t, "Name", &nc)) return rc;
    if (int rc = xml_column_index_get(&s, *t, "Stop Flag", &sc)) return rc;
    for (int i = 0; i < t->record_count; ++i) {
      const zx_xml_record& rec = t->records[i];
      if (!rec.fields) continue;
      const zx_xml_field& nf = rec.fields[nc];
      const char* name = nf.type == ZX_XML_TYPE_TEXT && nf.value.text ? nf.value.text : "";
      // A row that has fields but no name ends the list with an error, while a row without fields
      // is skipped. Vocabularies from earlier rows stay in the record.
      if (!*name) return E_CONTENT;
      const zx_xml_field& sf = rec.fields[sc];
      if (int rc = load_vocab(s, r, name, sf.type == ZX_XML_TYPE_INT ? static_cast<uint32_t>(sf.value.number) : 0))
        return rc;
    }
  }
  // The single property is a fallback for a list that produced nothing, and it carries no stop
  // flag, so 0 is stored.
  if (r.vocabs.empty() && *prop(s, c, "Vocabulary"))
    if (int rc = load_vocab(s, r, prop(s, c, "Vocabulary"), 0)) return rc;
  if (!r.vocabs.empty()) return 0;
  const defn_kind_info* info = defn_kind_info_get(r.kind);
  // An empty list is an error only for kinds that need a vocabulary. For when_use_parser the first
  // 32-bit word of the kind's part is read as the switch, so such a part must begin with that
  // uint32_t.
  bool needed = info && (info->vocabulary == vocab_rule::always ||
                         (info->vocabulary == vocab_rule::when_use_parser && r.part &&
                          *static_cast<const uint32_t*>(r.part) != 0));
  if (!needed) return 0;
  ZX_REPORT(&s, E_CONTENT, MSG_DEFN_NO_VOCABULARY, defn_type_name(r.kind));
  return E_CONTENT;
}

// Finds the name of the datatype, with fallbacks for two kinds, and stores its index. For DK_IDENT
// the order is Datatype, then Datatype1, then the literal "Name", so that kind always reaches the
// lookup. r.datatype is untouched on any failure.
int read_datatype(zx_session_info_& s, const zx_xml_file& c, defn_record& r) {
  std::string name = prop(s, c, "Datatype");
  if (name.empty() && r.kind == DK_IDENT) {
    name = prop(s, c, "Datatype1");
    if (name.empty()) name = "Name";
  }
  // This fallback works from the definition's own name, so defn_name_apply must have run before
  // this is called.
  if (name.empty() && r.kind == DK_GUESS) {
    char buf[DEFN_NAME_MAX + 1] = {0};
    if (int rc = defn_datatype_default_by_type(s, r.kind, r.name.c_str(), buf); rc < 0) return rc;
    name = buf;
  }
  text_cut(name, DEFN_NAME_MAX);
  if (name.empty()) {
    ZX_REPORT(&s, E_CONTENT, MSG_DEFN_NO_DATATYPE, defn_type_name(r.kind));
    return E_CONTENT;
  }
  int32_t index = -1;
  // Every lookup failure is turned into E_CONTENT, so the caller sees a fault in the file's
  // content and not the lookup's own status.
  if (datatype_index_get_by_name(&s, name.c_str(), &index) != 0 || index < 0) {
    ZX_REPORT(&s, E_CONTENT, MSG_DEFN_DATATYPE_UNKNOWN, name.c_str(), defn_type_name(r.kind));
    return E_CONTENT;
  }
  r.datatype = index;
  return 0;
}

// Loads one library into a single slot. The slot changes only on success, and its old index is
// overwritten without giving back a use, so call this only for a slot that holds no library yet.
int read_library(zx_session_info_& s, const defn_record& r, lib_kind kind, const char* name, int msg, int32_t& slot) {
  int32_t index = -1;
  int rc = library_load(s, kind, name, 0, LIB_NAME_MAX, &index);
  if (rc < 0) {
    ZX_REPORT(&s, rc, msg, name, defn_type_name(r.kind));
    return rc;
  }
  slot = index;
  return 0;
}

}  // namespace

// Allocates the record, then fills it field by field; most failures are noted on the record and
// reading goes on. *out is set as soon as the record exists, so the caller can get a record
// together with an error status. The record is left with reading set to 1, and the caller has to
// clear it.
int defn_read_common(int32_t code, zx_session_info_* s, uint32_t kind, zx_xml_file* container, defn_record** out) {
  if (int rc = check_session(s)) return rc;
  if (!container || !out) return E_ARG;
  *out = nullptr;
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(s, code, &l)) return rc;
  defn_record* r = nullptr;
  int rc = defn_record_alloc(*s, kind, *l, &r);
  *out = r;
  if (rc < 0) return rc;
  r->valid = 1;
  r->valid_info = 0;
  r->reading = 1;  // until defn_read_all has read every part
  defn_table& table = locale_defs_of(*l).tables[kind];
  // A refused name returns at once, before the other common fields are read. defn_read_all still
  // receives the record, notes the status on it and, unless that is critical, goes on to the kind
  // part and tokens.
  if (int nrc = defn_name_apply(*s, table, *r, prop(*s, *container, "Name"))) {
    ZX_REPORT(s, nrc, MSG_DEFN_NAME, defn_type_name(kind));
    return nrc;
  }
  const zx_xml_file& c = *container;
  int holder = 0;
  // Returns non-zero only for a critical status. Each "stop" below therefore ends the reading,
  // while an ordinary problem marks the record invalid and lets the next field be read.
  auto note = [&](int status) { return defn_load_status_note(s, r, status, &holder); };

  // Only the exact text "Y" makes a definition editable; a missing property or "Yes" gives 0.
  r->editable = !std::strcmp(prop(*s, c, "Editable"), "Y") ? 1 : 0;
  {
    int surface = 1;
    int brc = xml_property_bool_get(s, c, "Surface", 1, &surface, nullptr);
    // A value that cannot be read counts as surfaced, and its status is still noted on the record.
    r->surface = brc == 0 ? static_cast<uint32_t>(surface) : 1;
    if (int stop = note(brc)) return stop;
  }
  if (int stop = note(read_datatype(*s, c, *r))) return stop;
  // On unless the text is exactly "No", so a missing property means on. The writer relies on this
  // and writes the property only when it is off.
  r->auto_uppercase = std::strcmp(prop(*s, c, "Automatic Uppercasing"), "No") ? 1 : 0;
  if (int stop = note(read_regexlib_list(*s, c, "Preprocessing Regexlibs", "Preprocessing Regexlib", MSG_DEFN_REGEXLIB,
                                         *r, r->preproc_regexlibs)))
    return stop;
  // -1 means no parse definition. It stays when the name does not resolve, which also forces
  // allow_parsed_input to 0 below.
  r->parse_defn = -1;
  if (xml_property_exists(s, c, "Zivivuruvu") > 0) {
    const char* pname = prop(*s, c, "Zivivuruvu");
    int32_t p = -1;
    int prc = defn_index_get_by_name(s, DK_PARSE, pname, NAME_NONSURFACED, &p);
    if (prc < 0) {
      ZX_REPORT(s, prc, MSG_DEFN_PARSE_DEFN, pname, defn_type_name(kind));
      if (int stop = note(prc)) return stop;
    } else {
      r->parse_defn = p;
    }
  }
  // Without a parse definition the property is ignored. With one, a missing property allows parsed
  // input and only "No" forbids it.
  r->allow_parsed_input = r->parse_defn == -1 ? 0 : (std::strcmp(prop(*s, c, "Allow Parsed Input"), "No") ? 1 : 0);
  if (xml_property_exists(s, c, "Chop Table") > 0) {
    std::string chop = prop(*s, c, "Chop Table");
    text_cut(chop, LIB_NAME_MAX);
    if (int stop = note(read_library(*s, *r, lib_kind::chopper, chop.c_str(), MSG_DEFN_CHOPPER, r->chopper)))
      return stop;
  }
  if (int stop = note(read_regexlib_list(*s, c, "Normalization Regexlibs", "Normalization Regexlib",
                                         MSG_DEFN_NORM_REGEXLIB, *r, r->norm_regexlibs)))
    return stop;
  if (int stop = note(read_vocabs(*s, c, *r))) return stop;
  // The reader needs a vector to fill, so one is created even when the file has no categories.
  if (!r->default_cats) r->default_cats.reset(new std::vector<default_category*>());
  if (int stop = note(defn_default_categories_read(*s, c, *r->default_cats))) return stop;
  if (*prop(*s, c, "Postprocessing Regexlib"))
    if (int stop = note(read_library(*s, *r, lib_kind::regexlib, prop(*s, c, "Postprocessing Regexlib"),
                                     MSG_DEFN_REGEXLIB, r->postproc_regexlib)))
      return stop;
  // The individual statuses are folded into one warning. It is non-zero, so defn_read_all's own
  // note picks it up and counts the definition as a problem.
  return holder ? W_DEFN_PROBLEMS : 0;
}

namespace {

// A block include of the definition's container becomes the record's block:
// a new container of the same type and version takes over its includes.
int take_block(zx_session_info_& s, zx_xml_file& c, const char* name, zx_xml_file*& field) {
  zx_xml_file* src = xml_include_first(c, name);
  if (!src) return 0;
  zx_xml_file* moved = nullptr;
  if (int rc = xml_includes_move(&s, &moved, *src)) return rc;
  // The old block is freed only after the move has succeeded, so a failure leaves the record's
  // current block in place.
  block_free(field);
  field = moved;
  return 0;
}

}  // namespace

int defn_read_all(zx_session_info_* s, int32_t code, uint32_t kind, zx_xml_file* locale_container) {
  if (int rc = check_session(s)) return rc;
  if (!locale_container) return E_LOCALE_NOT_LOADED;
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(s, code, &l)) return rc;
  bool problems = false;
  // Remembered so that notices raised during this call can be told from earlier ones: 3 before and
  // 4 after gives W_LOCALE_LOAD, unless a definition had problems, which takes precedence.
  const uint32_t notices = s->load_notices;
  for (int at : defn_includes_of_kind(s, kind, *locale_container)) {
    zx_xml_file* c = locale_container->includes[at].file;
    if (!c) continue;
    defn_record* r = nullptr;
    int rc = defn_read_common(code, s, kind, c, &r);
    // Without a record there is nothing to mark invalid, so an error must end the whole reading;
    // any other status just skips this include.
    if (!r) {
      if (rc < 0) return rc;
      continue;
    }
    // Runs refuse the record until its parts are in, whatever way this ends.
    struct read_mark {
      defn_record& r;
      ~read_mark() { r.reading = 0; }
    } mark{*r};
    // Starts at 0 for each definition. Later parts are still read after an ordinary failure, so a
    // definition with an unknown datatype also gets its tokens, comments and layouts.
    int holder = 0;
    if (int stop = defn_load_status_note(s, r, rc, &holder)) return stop;
    if (int stop = defn_load_status_note(s, r, defn_read_by_type(*s, *c, *r), &holder)) return stop;
    if (int stop = defn_load_status_note(s, r, defn_tokens_read(*s, *c, *r), &holder)) return stop;
    if (int stop = defn_load_status_note(s, r, take_block(*s, *c, "Comments", r->comments), &holder)) return stop;
    if (int stop = defn_load_status_note(s, r, take_block(*s, *c, "Layouts", r->layouts), &holder)) return stop;
    if (holder) problems = true;
  }
  if (problems) return W_DEFN_PROBLEMS;
  return s->load_notices != notices ? W_LOCALE_LOAD : 0;
}

namespace {

// Hands the table over to the container. Ownership is released only after the include was added;
// on failure the caller's pointer still frees it.
int add_table(zx_session_info_& s, zx_xml_file& c, const char* name, xml_ptr& table) {
  if (int rc = xml_include_add(&s, c, name, ZX_XML_INCLUDE_EMBEDDED, table.get())) return rc;
  table.release();
  return 0;
}

// Each library becomes a record whose key is its name, with no fields, which is the form
// read_regexlib_list takes back, in the same order.
int write_lib_table(zx_session_info_& s, zx_xml_file& c, const char* name, const std::vector<int32_t>& list) {
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, name, "7.0", &made)) return rc;
  xml_ptr t(made);
  for (int32_t lib : list)
    if (int rc = xml_record_add(&s, *t, library_name(s, lib_kind::regexlib, lib).c_str(), nullptr, nullptr)) return rc;
  return add_table(s, c, name, t);
}

int write_vocabs(zx_session_info_& s, zx_xml_file& c, const defn_record& r) {
  if (r.vocabs.empty()) return 0;
  // A single vocabulary is written both as the property and as a table row. Reading it back loads
  // it once, because the table wins, and only the table keeps the stop flag.
  if (r.vocabs.size() == 1)
    if (int rc = xml_property_add(&s, c, "Vocabulary", library_name(s, lib_kind::vocabulary, r.vocabs[0].index).c_str()))
      return rc;
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, "Vocabularies", "7.0", &made)) return rc;
  xml_ptr t(made);
  if (int rc = xml_column_add(&s, *t, "Name", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(&s, *t, "Stop Flag", ZX_XML_TYPE_INT)) return rc;
  for (const vocab_ref& v : r.vocabs) {
    std::string name = library_name(s, lib_kind::vocabulary, v.index);
    zx_xml_field f[2];
    f[0].type = ZX_XML_TYPE_TEXT;
    // The field points into name's buffer, so name must stay alive and unchanged until
    // xml_record_add has returned.
    f[0].value.text = &name[0];
    f[1].type = ZX_XML_TYPE_INT;
    // The flag is unsigned in the record and signed in the file; read_vocabs casts it back, so
    // 4294967295 is written as -1 and returns as 4294967295.
    f[1].value.number = static_cast<int32_t>(v.stop);
    if (int rc = xml_record_add(&s, *t, nullptr, nullptr, f)) return rc;
  }
  return add_table(s, c, "Vocabularies", t);
}

int write_block(zx_session_info_& s, zx_xml_file& c, const char* name, const zx_xml_file* block) {
  if (!block) return 0;
  zx_xml_file* copy = nullptr;
  // The record keeps its own block, so the container is given a copy that it can own.
  if (int rc = xml_file_copy(&s, &copy, block)) return rc;
  xml_ptr owned(copy);
  return add_table(s, c, name, owned);
}

}  // namespace

// Writes in a fixed sequence and stops at the first failure, leaving in the container whatever was
// added before it.
int defn_write_common(zx_session_info_* s, zx_xml_file* container, const defn_record* r) {
  if (!container || !r) return E_ARG;
  if (int rc = check_session(s)) return rc;
  if (!r->valid) return E_DEFN_INVALID_WRITE;
  zx_xml_file& c = *container;
  const defn_kind_info* info = defn_kind_info_get(r->kind);
  if (!info) return E_ARG;
  if (int rc = xml_property_add(s, c, "Name", r->name.c_str())) return rc;
  if (int rc = xml_property_add(s, c, "Editable", r->editable ? "Y" : "N")) return rc;
  if (int rc = xml_property_add(s, c, "Surface", r->surface ? "Y" : "N")) return rc;
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(s, r->locale_code, &l)) return rc;
  datatype_record* d = nullptr;
  // A datatype that does not resolve is left out and writing continues, whereas an unresolved
  // parse definition below ends the write with its status.
  if (r->datatype >= 0 && datatype_resolve(*s, *l, r->datatype, &d, nullptr, true) == 0 && d)
    if (int rc = xml_property_add(s, c, info->datatype_property, d->name.c_str())) return rc;
  if (r->parse_defn != -1) {
    defn_record* p = nullptr;
    if (int rc = defn_resolve(*s, *l, DK_PARSE, r->parse_defn, &p, nullptr)) return rc;
    if (int rc = xml_property_add(s, c, "Zivivuruvu", p->name.c_str())) return rc;
  }
  if (info->writes_allow_parsed_input)
    if (int rc = xml_property_add(s, c, "Allow Parsed Input", r->allow_parsed_input ? "Yes" : "No")) return rc;
  if (!r->auto_uppercase)
    if (int rc = xml_property_add(s, c, "Automatic Uppercasing", "No")) return rc;
  if (!r->preproc_regexlibs.empty()) {
    // As with vocabularies, a single library is written as a property and again in the table; the
    // reader uses the property only when the table yields no names.
    if (r->preproc_regexlibs.size() == 1)
      if (int rc = xml_property_add(s, c, "Preprocessing Regexlib",
                                    library_name(*s, lib_kind::regexlib, r->preproc_regexlibs[0]).c_str()))
        return rc;
    if (int rc = write_lib_table(*s, c, "Preprocessing Regexlibs", r->preproc_regexlibs)) return rc;
  }
  if (r->chopper >= 0)
    if (int rc = xml_property_add(s, c, "Chop Table", library_name(*s, lib_kind::chopper, r->chopper).c_str()))
      return rc;
  if (!r->norm_regexlibs.empty())
    if (int rc = write_lib_table(*s, c, "Normalization Regexlibs", r->norm_regexlibs)) return rc;
  if (int rc = write_vocabs(*s, c, *r)) return rc;
  if (r->default_cats)
    if (int rc = defn_default_categories_write(*s, c, *r->default_cats)) return rc;
  if (r->postproc_regexlib >= 0)
    if (int rc = xml_property_add(s, c, "Postprocessing Regexlib",
                                  library_name(*s, lib_kind::regexlib, r->postproc_regexlib).c_str()))
      return rc;
  // Unlike the steps around it, only a negative status stops here; a positive one lets the tokens
  // and blocks be written.
  if (int rc = defn_part_write_by_type(*s, c, *r); rc < 0) return rc;
  if (int rc = defn_tokens_write(*s, c, *r)) return rc;
  if (int rc = write_block(*s, c, "Comments", r->comments)) return rc;
  return write_block(*s, c, "Layouts", r->layouts);
}

}  // namespace zx
