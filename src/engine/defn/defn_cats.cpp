// Default categories and categorization-regexlib entries.
#include "engine/defn/defn_cats.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/casemap.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"

namespace zx {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// A slot that can't be fetched, a slot with no library and a name the grammar lacks all give null,
// so the caller can't tell them apart. The result points at the record inside the grammar's own
// category: it must not be deleted, and it lives no longer than that category. Entries that store
// it set grammar_owned for this reason.
category_record* grammar_category_record_find(zx_session_info_* s, int32_t grammar_index, const char* name) {
  grammar_slot* sl = nullptr;
  if (grammar_slot_get(s, grammar_index, &sl) != 0 || !sl || !sl->lib || !name) return nullptr;
  grammar_category* c = zx::grammar_category_find(*sl->lib, name);
  return c ? &c->record : nullptr;
}

// The parts are held in unique_ptrs until the last step, so a failure on the way frees them and
// leaves *out null. A null name gives an entry without category, while an empty string still goes
// to category_register. The likelihood is stored unchecked; the range test is in
// defn_default_category_info_set.
int default_category_init(zx_session_info_& s, default_category** out, const char* name, uint32_t likelihood) {
  *out = nullptr;
  // When fault_hit() answers true the allocation is not tried, and the same E_NO_MEMORY path runs
  // as for a real shortage.
  std::unique_ptr<default_category> e(fault_hit() ? nullptr : new (std::nothrow) default_category);
  if (!e) return E_NO_MEMORY;
  e->likelihood = likelihood;
  if (name) {
    std::unique_ptr<category_record> c(fault_hit() ? nullptr : new (std::nothrow) category_record);
    if (!c) return E_NO_MEMORY;
    if (int rc = category_register(&s, *c, name, "")) return rc;
    // The record moves into the entry only once it is registered. Deleting a default_category does
    // not delete its category, so a failing step added after this line would leak the record.
    e->category = c.release();
  }
  *out = e.release();
  return 0;
}

// The struct has no destructor that frees its category, so a plain delete of an entry would leak
// the record. Entries are to be freed through here.
void default_category_free(default_category* e) {
  if (!e) return;
  delete e->category;
  delete e;
}

// Category records are the entries' own (never library uses), so they are
// freed whatever keep_uses says.
void default_categories_release(zx_session_info_&, std::vector<default_category*>& list, bool) {
  // The pointers dangle after the loop, so the list is emptied at once. The vector itself stays
  // with its owner.
  for (default_category* e : list) default_category_free(e);
  list.clear();
}

// Appends to dst without clearing it. Each copy registers a new category record under the source's
// name instead of sharing the pointer, because default_category_free deletes the record of
// whichever entry it is given. After a failure the copies already made stay in dst, for its owner
// to release.
int default_categories_copy(zx_session_info_& s, const std::vector<default_category*>& src,
                            std::vector<default_category*>& dst, bool) {
  for (const default_category* e : src) {
    default_category* made = nullptr;
    int rc = default_category_init(s, &made, e->category ? e->category->name : nullptr, e->likelihood);
    if (rc < 0) return rc;
    try {
      if (fault_hit()) throw std::bad_alloc();
      dst.push_back(made);
    } catch (const std::bad_alloc&) {
      // The new entry is not in dst yet, so nothing else would free it.
      default_category_free(made);
      return E_NO_MEMORY;
    }
  }
  return 0;
}

namespace {

// Looks the definition up and gives it an empty list if it has none, so the callers can use
// default_cats without a null test. Even a count or an info read can therefore create the list.
int record_of(zx_session_info_* s, uint32_t kind, int32_t index, defn_record** r) {
  if (int rc = defn_record_get(s, kind, index, r)) return rc;
  if (!(*r)->default_cats) (*r)->default_cats.reset(new std::vector<default_category*>());
  return 0;
}

// Needs a record whose default_cats is set, which record_of sees to. With 3 entries, 0 to 2 pass,
// while -1 and 3 are reported and give E_INDEX.
int entry_index_check(zx_session_info_* s, const defn_record& r, int32_t entry) {
  if (entry >= 0 && static_cast<size_t>(entry) < r.default_cats->size()) return 0;
  ZX_REPORT(s, E_INDEX, MSG_DEFAULT_CATEGORY_INDEX, defn_type_name(r.kind));
  return E_INDEX;
}

}  // namespace

int defn_default_category_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* out) {
  if (!out) return E_ARG;
  *out = 0;
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  *out = static_cast<int32_t>(r->default_cats->size());
  return 0;
}

// The new entry has likelihood 50 and no category until defn_default_category_info_set fills it
// in. The index handed back is its position at the end of the list: with 2 entries already there,
// it is 2. A failed call leaves *out_index at -1.
int defn_default_category_add(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* out_index) {
  if (!out_index) return E_ARG;
  *out_index = -1;
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  default_category* e = nullptr;
  if (int rc = default_category_init(*s, &e, nullptr, LIKELIHOOD_DEFAULT)) return rc;
  try {
    if (fault_hit()) throw std::bad_alloc();
    r->default_cats->push_back(e);
  } catch (const std::bad_alloc&) {
    default_category_free(e);
    return E_NO_MEMORY;
  }
  *out_index = static_cast<int32_t>(r->default_cats->size() - 1);
  // Reached only once the list has really changed, so a failed add does not touch the binding.
  defn_binding_stale(*s, *r);
  return 0;
}

// Later entries move down by one, so indices a caller still holds past this one change meaning:
// after deleting entry 1 of 0 to 3, the old entry 2 is entry 1.
int defn_default_category_delete(zx_session_info_* s, uint32_t kind, int32_t index, int32_t entry) {
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  if (int rc = entry_index_check(s, *r, entry)) return rc;
  // Erasing a raw pointer from the vector frees nothing, so the entry has to be freed first.
  default_category_free((*r->default_cats)[static_cast<size_t>(entry)]);
  r->default_cats->erase(r->default_cats->begin() + entry);
  defn_binding_stale(*s, *r);
  return 0;
}

int defn_default_categories_clear(zx_session_info_* s, uint32_t kind, int32_t index) {
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  default_categories_release(*s, *r->default_cats, false);
  defn_binding_stale(*s, *r);
  return 0;
}

// Both outputs get their defaults, 50 and an empty name, before the lookup, so a bad definition or
// entry index leaves defined values behind.
int defn_default_category_info_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t entry, int flags,
                                   char* name, int32_t* likelihood) {
  if (!name || !likelihood) return E_ARG;
  *likelihood = LIKELIHOOD_DEFAULT;
  name[0] = '\0';
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  if (int rc = entry_index_check(s, *r, entry)) return rc;
  const default_category* e = (*r->default_cats)[static_cast<size_t>(entry)];
  *likelihood = static_cast<int32_t>(e->likelihood);
  return api_text_out(s, e->category ? e->category->name : "", name, CATEGORY_NAME_MAX, flags & NAME_CONVERT);
}

// The name is converted and the new entry fully built before the old one is freed, so every error
// return leaves the old entry in place.
int defn_default_category_info_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t entry,
                                   const char* name, int32_t likelihood, int flags) {
  if (!name || !*name || likelihood < LIKELIHOOD_MIN || likelihood > LIKELIHOOD_MAX) return E_ARG;
  if (int rc = check_session(s)) return rc;
  char buf[CATEGORY_NAME_MAX + 1];
  int conv = api_text_in(s, name, buf, CATEGORY_NAME_MAX, flags & NAME_CONVERT);
  if (conv < 0) return conv;
  defn_record* r = nullptr;
  if (int rc = record_of(s, kind, index, &r)) return rc;
  if (int rc = entry_index_check(s, *r, entry)) return rc;
  default_category* made = nullptr;
  if (int rc = default_category_init(*s, &made, buf, static_cast<uint32_t>(likelihood))) return rc;
  // A reference into the list: assigning through it swaps the pointer in place, and the other
  // entries keep their indices.
  default_category*& slot = (*r->default_cats)[static_cast<size_t>(entry)];
  default_category_free(slot);
  slot = made;
  defn_binding_stale(*s, *r);
  return conv > 0 ? conv : 0;
}

// Builds a separate table, one row per entry, and embeds it in the container. Until the container
// has taken it, t owns the table and frees it on each early return.
int defn_default_categories_write(zx_session_info_& s, zx_xml_file& container,
                                  const std::vector<default_category*>& list) {
  if (list.empty()) return 0;
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, "Deflt Cat List", "7.0", &made)) return rc;
  xml_ptr t(made);
  if (int rc = xml_column_add(&s, *t, "Category", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(&s, *t, "Likelihood", ZX_XML_TYPE_INT)) return rc;
  for (const default_category* e : list) {
    zx_xml_field f[2];
    // The field takes a non-const pointer, so the name is copied into a local string. That string
    // lives until the end of this pass, past the call that adds the row. An entry without category
    // is written as empty text.
    std::string name(e->category ? e->category->name : "");
    f[0].type = ZX_XML_TYPE_TEXT;
    f[0].value.text = &name[0];
    f[1].type = ZX_XML_TYPE_INT;
    f[1].value.number = static_cast<int32_t>(e->likelihood);
    if (int rc = xml_record_add(&s, *t, nullptr, nullptr, f)) return rc;
  }
  if (int rc = xml_include_add(&s, container, "Deflt Cat List", ZX_XML_INCLUDE_EMBEDDED, t.get())) return rc;
  // The container holds the table from here on; without the release it would be freed here as
  // well.
  t.release();
  return 0;
}

// A container without the table is no error: the list stays as it was. If the table is there, both
// columns are needed, else E_CONTENT. Entries are appended, likelihoods are taken as they stand in
// the row, and entries read before a failure stay in the list.
int defn_default_categories_read(zx_session_info_& s, const zx_xml_file& container,
                                 std::vector<default_category*>& list) {
  const zx_xml_file* t = xml_include_first(container, "Deflt Cat List");
  if (!t) return 0;
  int cc = -1, cl = -1;
  if (xml_column_index_get(&s, *t, "Category", &cc) || xml_column_index_get(&s, *t, "Likelihood", &cl))
    return E_CONTENT;
  for (int i = 0; i < t->record_count; ++i) {
    const zx_xml_record& rec = t->records[i];
    // A row without fields is skipped, so entry positions can differ from row numbers: if row 1 of
    // three has none, row 2 becomes entry 1 of a list that began empty.
    if (!rec.fields) continue;
    const char* name = xml_field_text(rec.fields[cc]);
    default_category* e = nullptr;
    // Empty text is turned into null, so an entry written without category comes back without one
    // instead of with a category registered under an empty name.
    int rc = default_category_init(s, &e, *name ? name : nullptr,
                                   static_cast<uint32_t>(xml_field_number(rec.fields[cl])));
    if (rc == E_NO_MEMORY) {
      ZX_REPORT(&s, E_NO_MEMORY, 29, "Allocating memory for default category.");
      return rc;
    }
    if (rc < 0) return rc;
    try {
      if (fault_hit()) throw std::bad_alloc();
      list.push_back(e);
    } catch (const std::bad_alloc&) {
      default_category_free(e);
      ZX_REPORT(&s, E_NO_MEMORY, 29, "Allocating memory for default category.");
      return E_NO_MEMORY;
    }
  }
  return 0;
}

// ---- categorization-regexlib entries ----

namespace {

// Forgets what the entry held without freeing the category or releasing the library use. An entry
// that still holds either must go through cat_regexlib_free first.
void entry_reset(cat_regexlib& e) {
  e.name.clear();
  e.regexlib = -1;
  e.category = nullptr;
  e.likelihood = 0;
  e.grammar_owned = 0;
}

}  // namespace

// Expects an entry that holds nothing, as cat_regexlib_info_set ensures by freeing it first. The
// arguments are tested before the entry is touched; a failure after the reset leaves it partly
// filled, and cleaning up is left to the caller.
int cat_regexlib_set(zx_session_info_* s, cat_regexlib& e, const char* category, int32_t grammar, int32_t likelihood,
                     const char* regexlib) {
  if (int rc = check_session(s)) return rc;
  if (likelihood < LIKELIHOOD_MIN || likelihood > LIKELIHOOD_MAX) return E_ARG;
  entry_reset(e);
  e.name = category ? category : "";
  // Cut before the grammar is searched, so that the stored name and the name looked up are the
  // same text.
  text_cut(e.name, CATEGORY_NAME_MAX);
  // A grammar that lacks the name is no error here: the entry then gets a private record, just as
  // with grammar -1.
  category_record* g = grammar != -1 ? grammar_category_record_find(s, grammar, e.name.c_str()) : nullptr;
  if (g) {
    e.category = g;
    e.grammar_owned = 1;
  } else {
    // Registered by name as the file reader does, so that a grammar's
    // category of that name is the same category.
    e.category = new category_record;
    // Set before the registration can fail, so that cat_regexlib_free knows it has to delete the
    // record.
    e.grammar_owned = 0;
    if (int rc = category_register(s, *e.category, e.name.c_str(), "")) return rc;
  }
  e.likelihood = likelihood;
  int32_t index = -1;
  int rc = library_load(*s, lib_kind::regexlib, regexlib ? regexlib : "", 0, 16384, &index);
  if (rc < 0) return rc;
  e.regexlib = index;
  return 0;
}

// Both texts are converted before the entry is freed, so a name that can't be converted leaves the
// entry unchanged. After that the old content is gone, whatever cat_regexlib_set returns.
int cat_regexlib_info_set(zx_session_info_* s, cat_regexlib& e, const char* category, int32_t grammar,
                          int32_t likelihood, const char* regexlib, int flags) {
  if (int rc = check_session(s)) return rc;
  if (!category || !regexlib) return E_ARG;
  char cat[CATEGORY_NAME_MAX + 1];
  int c1 = api_text_in(s, category, cat, CATEGORY_NAME_MAX, flags & NAME_CONVERT);
  if (c1 < 0) return c1;
  std::string lib;
  if (int rc = api_name_in(s, regexlib, 16384, flags & NAME_CONVERT, "library name", lib)) return rc;
  cat_regexlib_free(s, e, false);
  if (int rc = cat_regexlib_set(s, e, cat, grammar, likelihood, lib.c_str())) return rc;
  return c1 > 0 ? c1 : 0;
}

int cat_regexlib_info_get(zx_session_info_* s, const cat_regexlib& e, char* category, char* regexlib,
                          int32_t* likelihood, int flags) {
  if (int rc = check_session(s)) return rc;
  if (!category || !regexlib || !likelihood) return E_ARG;
  int c1 = api_text_out(s, e.name.c_str(), category, CATEGORY_NAME_MAX, flags & NAME_CONVERT);
  if (c1 < 0) return c1;
  std::string lib = library_name(*s, lib_kind::regexlib, e.regexlib);
  int c2 = api_text_out(s, lib.c_str(), regexlib, 16384, flags & NAME_CONVERT);
  if (c2 < 0) return c2;
  *likelihood = e.likelihood;
  // Neither code is negative here. The category's code wins if it is positive, otherwise the
  // regexlib's is returned, so 0 means both were 0.
  return c1 > 0 ? c1 : c2;
}

// With keep_uses the regexlib index stays in the entry and its use is not released, so the caller
// has to account for it. Without a session the use can't be released, but the index is still
// cleared.
void cat_regexlib_free(zx_session_info_* s, cat_regexlib& e, bool keep_uses) {
  e.name.clear();
  if (!e.grammar_owned) delete e.category;
  e.category = nullptr;
  e.grammar_owned = 0;
  if (!keep_uses) {
    if (s) library_use_release(*s, lib_kind::regexlib, e.regexlib);
    e.regexlib = -1;
  }
}

// Without keep_uses, dst gets a library use of its own. With it, only the index is copied and no
// use is added.
int cat_regexlib_copy(zx_session_info_* s, const cat_regexlib& src, cat_regexlib& dst, bool keep_uses) {
  if (int rc = check_session(s)) return rc;
  cat_regexlib_free(s, dst, keep_uses);
  dst.name = src.name;
  dst.likelihood = src.likelihood;
  // A private record is always duplicated, since both entries would otherwise delete it. A
  // grammar's record is shared by pointer, except with keep_uses, where dst gets a private copy
  // and no longer points into the grammar.
  if (src.category && (keep_uses || !src.grammar_owned)) {
    dst.category = new category_record;
    category_record_copy(s, *src.category, *dst.category);
    dst.grammar_owned = 0;
  } else {
    dst.category = src.category;
    dst.grammar_owned = src.category ? 1 : 0;
  }
  // Added before the index is stored: if it fails, dst.regexlib is still the -1 that
  // cat_regexlib_free left.
  if (!keep_uses)
    if (int rc = library_use_add(*s, lib_kind::regexlib, src.regexlib); rc < 0) return rc;
  dst.regexlib = src.regexlib;
  return 0;
}

int cat_regexlib_columns_add(zx_session_info_* s, zx_xml_file& table, int first, std::vector<int32_t>& column_types,
                             int* added) {
  if (added) *added = 0;
  if (first < 0) return E_ARG;
  static const struct {
    const char* name;
    int32_t type;
  } cols[] = {{"Category", ZX_XML_TYPE_TEXT}, {"Regexlib", ZX_XML_TYPE_TEXT}, {"Likelihood", ZX_XML_TYPE_INT}};
  // Types are stored by column number, so the vector must reach first + 3. With first 4 and 2
  // types known, it grows to 7: columns 2 and 3 get 0, and 4 to 6 are set below. It is never
  // shrunk.
  if (column_types.size() < static_cast<size_t>(first) + 3) column_types.resize(static_cast<size_t>(first) + 3, 0);
  for (int i = 0; i < 3; ++i) {
    if (int rc = xml_column_add(s, table, cols[i].name, cols[i].type)) return rc;
    column_types[static_cast<size_t>(first + i)] = cols[i].type;
  }
  if (added) *added = 3;
  return 0;
}

// The fields borrow their texts from e.name and regexlib_name. Using the same string for the next
// row changes what this row's field points at, so the row has to be stored first. The array needs
// room for first + 3 fields.
int cat_regexlib_row_fill(zx_session_info_* s, const cat_regexlib& e, zx_xml_field* fields, int first,
                          std::string& regexlib_name) {
  if (int rc = check_session(s)) return rc;
  if (!fields || first < 0) return E_ARG;
  regexlib_name = library_name(*s, lib_kind::regexlib, e.regexlib);
  fields[first].type = ZX_XML_TYPE_TEXT;
  fields[first].value.text = const_cast<char*>(e.name.c_str());
  fields[first + 1].type = ZX_XML_TYPE_TEXT;
  fields[first + 1].value.text = &regexlib_name[0];
  fields[first + 2].type = ZX_XML_TYPE_INT;
  fields[first + 2].value.number = e.likelihood;
  return 0;
}

// Expects an entry that holds nothing, since an old category or library use is overwritten without
// being released. The Category and Regexlib columns are required; without a Likelihood column the
// entry gets 50.
int cat_regexlib_row_read(zx_session_info_* s, const zx_xml_file& table, int row, cat_regexlib& e, int32_t grammar) {
  if (int rc = check_session(s)) return rc;
  int cc = -1, cr = -1, cl = -1;
  if (int rc = xml_column_index_get(s, table, "Category", &cc)) return rc;
  if (int rc = xml_column_index_get(s, table, "Regexlib", &cr)) return rc;
  bool has_likelihood = xml_column_index_get(s, table, "Likelihood", &cl) == 0;
  if (row < 0 || row >= table.record_count || !table.records[row].fields) return E_INDEX;
  const zx_xml_field* f = table.records[row].fields;
  char name[CATEGORY_NAME_MAX + 1];
  str_copy_bounded(name, xml_field_text(f[cc]), sizeof name);
  // Done before the name is stored, searched in the grammar or registered, so all three use the
  // same spelling.
  locale_uppercase(s, name, sizeof name);
  e.name = name;
  if (grammar != -1) {
    // There is no fallback to a private record here: a name the grammar lacks leaves the category
    // null, so users of the entry must test it.
    e.category = grammar_category_record_find(s, grammar, name);
    e.grammar_owned = 1;
  } else {
    e.category = new category_record;
    e.grammar_owned = 0;
    if (int rc = category_register(s, *e.category, name, "")) return rc;
  }
  e.likelihood = has_likelihood ? xml_field_number(f[cl]) : LIKELIHOOD_DEFAULT;
  const char* lib = xml_field_text(f[cr]);
  // By now the name, category and likelihood are set. On this and later errors the caller still
  // has an entry to free.
  if (!*lib) return E_CONTENT;
  int32_t index = -1;
  int rc = library_load(*s, lib_kind::regexlib, lib, 0, 16384, &index);
  if (rc < 0) return rc;
  e.regexlib = index;
  return 0;
}

}  // namespace zx
