// Vocabularies in the loaded knowledge base: the kind's hooks of the library
// protocol, load by name with use counts, release, and the vocabulary
// exports (reading, building and the likelihood levels).
#include "engine/library/vocabulary/vocb_api.h"


#include <cstring>
#include <string>

#include "engine/core/errs.h"
#include "engine/store/file.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/library/library.h"
#include "engine/library/vocabulary/vocb_io.h"
#include "engine/store/xml.h"
#include "engine/locale/zem.h"

namespace zx {

// ---- the kind's hooks (writing and new files: vocb_save.cpp) ----

void vocabulary_kind::destroy(library* lib) noexcept { delete lib; }
int vocabulary_kind::release_hook(zx_session_info_*, library&) { return 0; }

// A vault has no locked reader: a load under a lock has locked it already.
int vocabulary_kind::read(zx_session_info_& s, const load_request& request, zx_lock*, pointer& out) {
  pointer v(new vocabulary());
  if (int rc = vocab_file_read(&s, *v, request.name, VOCAB_FORM_VAULT); rc < 0) return rc;
  out = std::move(v);
  return 0;
}

// ---- vocabularies in the loaded knowledge base ----

static slot_table<vocabulary_kind>& slots(zx_session_info_& s) { return s.zem->vocabularies; }

int vocab_get_by_index(zx_session_info_* s, int index, vocabulary** out) {
  if (!out) return E_ARG;
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  return library_at<vocabulary_kind>(*s, index, *out);
}

int vocab_use_count(zx_session_info_* s, int index) {
  auto* sl = s ? slots(*s).at(index) : nullptr;
  return sl && sl->in_use() ? sl->uses : 0;
}

int vocab_load_by_name(zx_session_info_* s, const char* name, int* index) {
  *index = -1;
  std::string kept(name, vocb_cut_at_char(name, std::strlen(name), 4096));
  load_request request;
  request.name = kept.c_str();
  int32_t at = -1;
  int rc = library_load<vocabulary_kind>(*s, request, at);
  *index = at;
  return rc;
}

int vocab_release(zx_session_info_* s, int index) { return slots(*s).release(s, index); }

int vocab_new(zx_session_info_* s, int* index) {
  vocabulary_kind::pointer v(new vocabulary());
  int32_t at = -1;
  int rc = library_insert<vocabulary_kind>(*s, "", v, at);
  *index = at;
  return rc;
}

const char* vocab_name_get(zx_session_info_* s, int index) {
  return s ? library_name<vocabulary_kind>(*s, index).c_str() : "";
}

int vocab_list_columns_add(zx_session_info_* s, zx_xml_file& f, std::vector<int32_t>& field_types, int* added) {
  *added = 0;
  if (int rc = xml_column_add(s, f, "Name", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(s, f, "Stop Flag", ZX_XML_TYPE_INT)) return rc;
  field_types.push_back(ZX_XML_TYPE_TEXT);
  field_types.push_back(ZX_XML_TYPE_INT);
  *added = 2;
  return 0;
}

int vocab_list_fields_set(zx_session_info_* s, const vocab_list_entry& e, int pos, zx_xml_field* fields) {
  fields[pos].type = ZX_XML_TYPE_TEXT;
  fields[pos].value.text = const_cast<char*>(e.index < 0 ? "" : vocab_name_get(s, e.index));
  fields[pos + 1].type = ZX_XML_TYPE_INT;
  fields[pos + 1].value.number = e.stop;
  return 0;
}

int vocab_list_row_read(zx_session_info_* s, const char* what, const char* whose, const zx_xml_file& f, int record,
                        vocab_list_entry& out) {
  out = vocab_list_entry{};
  int name_col = 0, stop_col = 0;
  if (int rc = xml_column_index_get(s, f, "Name", &name_col)) return rc;
  if (int rc = xml_column_index_get(s, f, "Stop Flag", &stop_col)) return rc;
  if (record < 0 || record >= f.record_count || !f.records[record].fields) return E_INDEX;
  const zx_xml_record& r = f.records[record];
  const zx_xml_field& nf = r.fields[name_col];
  const char* name = nf.type == ZX_XML_TYPE_TEXT && nf.value.text ? nf.value.text : "";
  if (!*name) return E_VOCAB_LIST_NAME;
  const zx_xml_field& sf = r.fields[stop_col];
  const int32_t stop = sf.type == ZX_XML_TYPE_INT ? sf.value.number : 0;
  int index = -1;
  int rc = vocab_load_by_name(s, name, &index);
  if (rc < 0) {
    ZX_REPORT(s, rc, MSG_VOCAB_LIST_LOAD, name, what ? what : "", whose ? whose : "");
    return rc;
  }
  out.index = index;
  out.stop = stop;
  return 0;
}

}  // namespace zx

using namespace zx;

namespace {

// Host text in; a negative conversion status ends the export, a positive one
// is kept to be returned when nothing fails.
struct text_in {
  std::string buf;
  int status = 0;
  text_in(zx_session_info_* s, const char* text, size_t limit) : buf(limit + 1, '\0') {
    status = api_text_in(s, text, &buf[0], limit, 1);
  }
  const char* c_str() const { return buf.c_str(); }
};

}  // namespace

#define ZX_VOCAB(s, index, v)                                \
  vocabulary* v = nullptr;                                   \
  if (int rc_ = vocab_get_by_index((s), (index), &v)) return rc_

ZX_EXPORT int zx_aaaaqw(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return library_index_get<vocabulary_kind>(*session, name, index);
}

ZX_EXPORT int zx_aaaany(zx_session_info_* session, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(index));
  return boundary([&] { return vocab_new(session, index); });
}

ZX_EXPORT int zx_aaaanw(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return library_unload<vocabulary_kind>(*session, index);
}

ZX_EXPORT int zx_aaaaos(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  ZX_VOCAB(session, index, v);
  return boundary([&] {
    vocab_sort(*v);
    return 0;
  });
}

ZX_EXPORT int zx_aaaaod(zx_session_info_* session, int index, char* iso, char* description, int* locale_code,
                        int* reserved) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description), ZX_ARG(locale_code));
  return library_locale_info_get<vocabulary_kind>(*session, index, iso, description, locale_code, reserved);
}

ZX_EXPORT int zx_aaaaoe(zx_session_info_* session, int index, const char* iso, const char* description,
                        int locale_code, int) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description));
  return library_locale_info_set<vocabulary_kind>(*session, index, iso, description, locale_code);
}

ZX_EXPORT int zx_aaabag(zx_session_info_* session, int index, const char* vault_object_name, const char* description) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(vault_object_name), ZX_ARG(description));
  return library_notes_set_at<vocabulary_kind>(*session, index, vault_object_name, description);
}

ZX_EXPORT int zx_aaaanz(zx_session_info_* session, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 5;
  return 0;
}

ZX_EXPORT int zx_aaaaoa(zx_session_info_* session, int level, char* name, int* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(value));
  name[0] = 0;
  *value = 0;
  if (int rc = check_false(session, ZX_UNIT, __LINE__, "0 <= level <= 4", level < 0 || level > 4)) return rc;
  *value = likelihood_levels[level].value;
  return api_text_out(session, likelihood_levels[level].name, name, ZX_VOCAB_LEVEL_NAME_SIZE - 1, 1);
}

ZX_EXPORT int zx_aaaaob(zx_session_info_* session, int value, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  name[0] = 0;
  const char* n = likelihood_name(value);
  if (int rc = check_false(session, ZX_UNIT, __LINE__, "value is a likelihood level", n == nullptr)) return rc;
  return api_text_out(session, n, name, ZX_VOCAB_LEVEL_NAME_SIZE - 1, 1);
}

ZX_EXPORT int zx_aaaaoc(zx_session_info_* session, const char* name, int* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(value));
  char n[ZX_VOCAB_LEVEL_NAME_SIZE * 4];
  int w = api_text_in(session, name, n, sizeof n - 1, 1);
  if (w < 0) return w;
  *value = likelihood_value(n);
  return w;
}

ZX_EXPORT int zx_aaaaoi(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  ZX_VOCAB(session, index, v);
  *count = static_cast<int>(v->words.size());
  return 0;
}

ZX_EXPORT int zx_aaaaoj(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  ZX_VOCAB(session, index, v);
  *count = static_cast<int>(v->categories.size());
  return 0;
}

ZX_EXPORT int zx_aaaaok(zx_session_info_* session, int index, int word_index, char* word, int* category_count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(word), ZX_ARG(category_count));
  ZX_VOCAB(session, index, v);
  if (word_index < 0 || static_cast<size_t>(word_index) >= v->words.size()) return -1;
  const vocab_word& w = v->words[word_index];
  *category_count = vocab_word_category_count(*v, w);
  const char* text = vocab_word_text(*v, w);
  return api_text_out(session, text ? text : "", word, ZX_VOCAB_WORD_SIZE - 1, 1);
}

ZX_EXPORT int zx_aaaaol(zx_session_info_* session, int index, int word_index, int entry_index, char* category,
                        int* likelihood) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(category), ZX_ARG(likelihood));
  *likelihood = -1;
  ZX_VOCAB(session, index, v);
  if (word_index < 0 || static_cast<size_t>(word_index) >= v->words.size()) return -1;
  const vocab_word& w = v->words[word_index];
  if (entry_index < 0 || entry_index >= vocab_word_category_count(*v, w)) return -1;
  const vocab_entry e = vocab_word_entry(*v, w, entry_index);
  if (e.category < 0 || static_cast<size_t>(e.category) >= v->categories.size()) return -1;  // never filled
  *likelihood = e.likelihood;
  return api_text_out(session, v->categories[e.category].name, category, ZX_VOCAB_CATEGORY_SIZE - 1, 1);
}

ZX_EXPORT int zx_aaaaom(zx_session_info_* session, int index, int category_index, char* description, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(description), ZX_ARG(name));
  ZX_VOCAB(session, index, v);
  if (category_index < 0 || static_cast<size_t>(category_index) >= v->categories.size()) return -1;
  const category_record& c = v->categories[category_index];
  int w = api_text_out(session, c.description, description, ZX_VOCAB_CATEGORY_DESC_SIZE - 1, 1);
  if (w < 0) return w;
  return status_join(w, api_text_out(session, c.name, name, ZX_VOCAB_CATEGORY_SIZE - 1, 1));
}

ZX_EXPORT int zx_aaaaon(zx_session_info_* session, int index, int count) {
  ZX_ENTRY(session, edit_rule::any);
  ZX_VOCAB(session, index, v);
  if (int rc = check_false(session, ZX_UNIT, __LINE__, "0 <= count <= 100000", count < 0 || count > ZX_VOCAB_CATEGORIES_MAX))
    return rc;
  return boundary([&] { return vocab_category_table_alloc(*v, static_cast<size_t>(count)); });
}

ZX_EXPORT int zx_aaaaoo(zx_session_info_* session, int index, int count) {
  ZX_ENTRY(session, edit_rule::any);
  ZX_VOCAB(session, index, v);
  if (int rc = check_false(session, ZX_UNIT, __LINE__, "0 <= count <= 10000000", count < 0 || count > ZX_VOCAB_WORDS_MAX))
    return rc;
  return boundary([&] { return vocab_word_table_alloc(*v, static_cast<size_t>(count)); });
}

ZX_EXPORT int zx_aaaaop(zx_session_info_* session, int index, int category_index, const char* name,
                        const char* description) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(description));
  ZX_VOCAB(session, index, v);
  if (category_index < 0 || static_cast<size_t>(category_index) >= v->categories.size()) return E_INDEX;
  return boundary([&] {
    text_in n(session, name, CAT_NAME_MAX);
    if (n.status < 0) return n.status;
    text_in d(session, description, VOCAB_TEXT_MAX);
    if (d.status < 0) return d.status;
    int rc = vocab_category_fill(session, *v, static_cast<size_t>(category_index), n.c_str(), d.c_str());
    return status_join(n.status ? n.status : d.status, rc);
  });
}

ZX_EXPORT int zx_aaaaoq(zx_session_info_* session, int index, int word_index, const char* word, int category_count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(word));
  ZX_VOCAB(session, index, v);
  if (word_index < 0 || static_cast<size_t>(word_index) >= v->words.size()) return E_INDEX;
  if (int rc = check_false(session, ZX_UNIT, __LINE__, "0 <= category_count <= 255",
                           category_count < 0 || category_count > VOCAB_MAX_WORD_CATS))
    return rc;
  return boundary([&] {
    text_in w(session, word, VOCAB_TEXT_MAX);
    if (w.status < 0) return w.status;
    return status_join(w.status, vocab_word_fill(*v, static_cast<size_t>(word_index), w.c_str(), category_count));
  });
}

ZX_EXPORT int zx_aaaaor(zx_session_info_* session, int index, int word_index, int entry_index, const char* category,
                        int likelihood) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(category));
  ZX_VOCAB(session, index, v);
  if (int rc = check_false(session, ZX_UNIT, __LINE__, "10 <= likelihood <= 90", likelihood < 10 || likelihood > 90))
    return rc;
  if (word_index < 0 || static_cast<size_t>(word_index) >= v->words.size()) return E_INDEX;
  if (entry_index < 0 || entry_index >= vocab_word_category_count(*v, v->words[word_index])) return E_INDEX;
  return boundary([&] {
    text_in c(session, category, CAT_NAME_MAX);
    if (c.status < 0) return c.status;
    return status_join(c.status, vocab_entry_fill(*v, static_cast<size_t>(word_index), static_cast<size_t>(entry_index),
                                           c.c_str(), likelihood));
  });
}
