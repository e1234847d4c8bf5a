// The datatype exports.  Indices are relative to the session's current
// locale (the index scheme of defn_locale.h).
#include <string>

#include "engine/defn/defn_locale.h"
#include "engine/defn/dtyp.h"
#include "engine/core/errs.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"

using namespace zx;

namespace {

// Host text in, internal text out; negative conversion codes pass up.
int text_in(zx_session_info_& s, const char* src, size_t limit, std::string& out) {
  // The buffer takes one char more than limit for the closing zero. Assigning through c_str() then
  // cuts the result at that zero: with limit 10 and the text "abc" the buffer has 11 chars, but
  // out ends up with 3.
  std::string buf(limit + 1, '\0');
  int rc = api_text_in(&s, src, &buf[0], limit, 1);
  if (rc < 0) return rc;
  out.assign(buf.c_str());
  return rc;
}

// Both steps depend on the session's current locale, so the same index can mean another datatype
// once that locale changes. Callers that must work on the table holding the record, as a rename
// does, ask for owner too; the others leave it null.
int current_datatype(zx_session_info_& s, int index, datatype_record** d, locale_record** owner = nullptr) {
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(&s, &l)) return rc;
  return datatype_resolve(s, *l, index, d, owner);
}

// Adds a datatype under a host name to the current locale.
int add_by_host_name(zx_session_info_& s, const char* name, int* index) {
  // The name is converted before the table is touched, so text that cannot be converted adds
  // nothing. A conversion status of zero or more survives to the end and is returned after a
  // successful add; callers must therefore take only negative results as a conversion failure.
  std::string text;
  int warn = text_in(s, name, DATATYPE_NAME_MAX, text);
  if (warn < 0) return warn;
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(&s, &l)) return rc;
  int32_t at = -1;
  if (int rc = datatype_table_add(s, locale_defs_of(*l).datatypes, text.c_str(), &at)) return rc;
  *index = at;
  return warn;
}

}  // namespace

ZX_EXPORT int zx_datatype_count_get(zx_session_info_* session, int* count) {
  ZX_ENTRY(session, edit_rule::forbidden, ZX_ARG(count));
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(session, &l)) return rc;
  // The inherited table may be absent, and then only the locale's own datatypes count. Otherwise
  // list 0, the one of the datatypes, is added: 3 own and 2 inherited give 5.
  const locale_defs& d = locale_defs_of(*l);
  *count = static_cast<int>(d.datatypes.count() + (d.inherited ? d.inherited->lists[0].size() : 0));
  return 0;
}

// Counts the own table of the named locale and leaves the current locale as it is. Inherited
// datatypes are left out, so a locale with 3 own and 2 inherited gives 3 here and 5 in
// zx_datatype_count_get.
ZX_EXPORT int zx_datatype_count_get_by_locale(zx_session_info_* session, int locale_code, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(session, locale_code, &l)) return rc;
  *count = static_cast<int>(locale_defs_of(*l).datatypes.count());
  return 0;
}

ZX_EXPORT int zx_datatype_name_get_by_index(zx_session_info_* session, int index, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  // Emptied before the lookup, so a bad index leaves the caller an empty string and not old buffer
  // contents.
  name[0] = 0;
  datatype_record* d = nullptr;
  if (int rc = current_datatype(*session, index, &d)) return rc;
  return api_text_out(session, d->name.c_str(), name, DATATYPE_NAME_MAX, 1);
}

ZX_EXPORT int zx_datatype_index_get_by_name(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  *index = -1;
  return boundary([&] {
    std::string text;
    // The limit is 1024 here, not the DATATYPE_NAME_MAX that adding and renaming use. On a failed
    // conversion or lookup the caller's index keeps the -1 set above.
    int warn = text_in(*session, name, 1024, text);
    if (warn < 0) return warn;
    int32_t at = -1;
    if (int rc = datatype_index_get_by_name(session, text.c_str(), &at)) return rc;
    *index = at;
    return warn;
  });
}

ZX_EXPORT int zx_datatype_example_get(zx_session_info_* session, int index, char* example) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(example));
  example[0] = 0;
  datatype_record* d = nullptr;
  if (int rc = current_datatype(*session, index, &d)) return rc;
  return api_text_out_1028(session, d->example.c_str(), example, 1);
}

ZX_EXPORT int zx_datatype_editable_flag_get(zx_session_info_* session, int index, int* flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag));
  datatype_record* d = nullptr;
  if (int rc = current_datatype(*session, index, &d)) return rc;
  *flag = static_cast<int>(d->editable);
  return 0;
}

ZX_EXPORT int zx_datatype_token_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  datatype_record* d = nullptr;
  if (int rc = current_datatype(*session, index, &d)) return rc;
  *count = static_cast<int>(d->tokens.size());
  return 0;
}

ZX_EXPORT int zx_datatype_token_value_get(zx_session_info_* session, int index, int token_index, char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(value));
  value[0] = 0;
  datatype_record* d = nullptr;
  if (int rc = current_datatype(*session, index, &d)) return rc;
  // The sign is tested before the cast, since a negative int would become a huge size_t. With 3
  // tokens, 0 to 2 pass, while -1 and 3 are reported with the datatype's name; value is already
  // empty by then.
  if (token_index < 0 || static_cast<size_t>(token_index) >= d->tokens.size()) {
    ZX_REPORT(session, E_INDEX, 163, d->name.c_str(), token_index);
    return E_INDEX;
  }
  return api_text_out_1028(session, d->tokens[token_index].value.c_str(), value, 1);
}

/* Adds a datatype to the current locale. */
ZX_EXPORT int zx_aaaabt(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(index));
  // Tested on the host text, before any conversion or change to the table.
  if (name[0] == 0) {
    ZX_REPORT(session, E_ARG, 165);
    return E_ARG;
  }
  return boundary([&] { return add_by_host_name(*session, name, index); });
}

/* Renames a datatype. */
ZX_EXPORT int zx_aaaabl(zx_session_info_* session, int index, const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  return boundary([&] {
    datatype_record* d = nullptr;
    locale_record* owner = nullptr;
    // The index is resolved before the new name is converted, so a bad index is what gets returned
    // when both are wrong. The owner is needed because an inherited datatype lives in another
    // locale's table than the current one.
    if (int rc = current_datatype(*session, index, &d, &owner)) return rc;
    std::string text;
    int warn = text_in(*session, name, DATATYPE_NAME_MAX, text);
    if (warn < 0) return warn;
    // unique where the datatype lives
    if (int rc = datatype_name_apply(*session, locale_defs_of(*owner).datatypes, *d, text.c_str())) return rc;
    return warn;
  });
}

/* Sets a datatype's example. */
ZX_EXPORT int zx_aaaabn(zx_session_info_* session, int index, const char* example) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(example));
  return boundary([&] {
    datatype_record* d = nullptr;
    if (int rc = current_datatype(*session, index, &d)) return rc;
    std::string text;
    int warn = text_in(*session, example, DATATYPE_EXAMPLE_MAX, text);
    if (warn < 0) return warn;
    // Reached only after the conversion succeeded; a failed one leaves the former example in
    // place.
    d->example = std::move(text);
    return warn;
  });
}

/* Names a datatype token; a rejected name stays stored. */
ZX_EXPORT int zx_aaaabq(zx_session_info_* session, int index, int token_index, const char* value) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(value));
  return boundary([&] {
    datatype_record* d = nullptr;
    if (int rc = current_datatype(*session, index, &d)) return rc;
    std::string text;
    int warn = text_in(*session, value, DATATYPE_TOKEN_NAME_MAX, text);
    if (warn < 0) return warn;
    // A non-zero status from here takes the place of a conversion warning, which the caller then
    // does not see.
    if (int rc = datatype_token_name_set(*session, *d, token_index, text.c_str())) return rc;
    return warn;
  });
}

/* Appends a token to a datatype. */
ZX_EXPORT int zx_aaaabr(zx_session_info_* session, int index, int* token_index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(token_index));
  *token_index = -1;
  return boundary([&] {
    datatype_record* d = nullptr;
    if (int rc = current_datatype(*session, index, &d)) return rc;
    // Copied to the caller whatever the append returns, so it starts at -1 to keep a failure from
    // looking like token 0.
    int32_t at = -1;
    int rc = datatype_token_append(*session, *d, &at);
    *token_index = at;
    return rc;
  });
}

/* Removes a datatype token; definitions of the datatype take their token keys again by name. */
ZX_EXPORT int zx_aaaabs(zx_session_info_* session, int index, int token_index) {
  ZX_ENTRY(session, edit_rule::needed);
  return boundary([&] {
    datatype_record* d = nullptr;
    if (int rc = current_datatype(*session, index, &d)) return rc;
    if (int rc = datatype_token_remove(*session, *d, token_index)) return rc;
    // Must follow a successful removal, as it works on the shortened token list. Taking token 1
    // out of three moves the last from place 2 to place 1, and a token key held from before would
    // no longer fit.
    datatype_token_keys_refresh(*session, *d, token_index);
    return 0;
  });
}

/* Copies a datatype, found by name up the parent chain, under a new name. */
ZX_EXPORT int zx_aaaapc(zx_session_info_* session, const char* source, const char* dest, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(source), ZX_ARG(dest), ZX_ARG(index));
  *index = -1;
  if (source[0] == 0 || dest[0] == 0) {
    ZX_REPORT(session, E_ARG, 165);
    return E_ARG;
  }
  return boundary([&] {
    std::string src_name;
    int warn = text_in(*session, source, DATATYPE_NAME_MAX, src_name);
    if (warn < 0) return warn;
    int32_t at = -1;
    // The new record is added before the source is looked for, so no pointer to a source record
    // has to outlive the growth of the table. A successful add can still return a conversion
    // warning, which is why its result goes through warning_keep together with the one from the
    // source name.
    if (int rc = warning_keep(add_by_host_name(*session, dest, &at), warn)) return rc;
    locale_record* l = nullptr;
    // The status is not tested: the same call has just succeeded inside add_by_host_name.
    locale_current_record_get(session, &l);
    datatype_table& own = locale_defs_of(*l).datatypes;
    // The source: own datatypes first (not the new one), then each parent's.
    const datatype_record* src = nullptr;
    // A parent index below 0 ends the chain, and the nearest match wins.
    for (locale_record* p = l; p && !src; p = p->parent < 0 ? nullptr : locale_record_at(*session, p->parent)) {
      for (const datatype_record& d : locale_defs_of(*p).datatypes.records)
        if (&d != &own.records[at] && !d.name.empty() && text_iequal(d.name, src_name)) {
          src = &d;
          break;
        }
    }
    // Starts as the not-found code, so a missing source and a failed copy share the clean-up
    // below.
    int rc = E_NAME;
    if (!src)
      ZX_REPORT(session, E_NAME, 170, src_name.c_str());
    else
      rc = datatype_copy_contents(*src, own.records[at]);
    // The new record is still the last one, as nothing was added after it, so dropping the last
    // undoes the add. The caller's index stays -1.
    if (rc < 0) {
      datatype_table_drop_last(own);
      return rc;
    }
    *index = at;
    return warn;
  });
}

/* Unloads a datatype in place; every index stays valid. */
ZX_EXPORT int zx_aaaapi(zx_session_info_* session, int index) {
  // Unlike the other calls here that change a datatype, this one asks for no edit session.
  ZX_ENTRY(session, edit_rule::any);
  datatype_record* d = nullptr;
  if (int rc = current_datatype(*session, index, &d)) return rc;
  // Gets the record alone and not its table, so it cannot shift the places of the others.
  datatype_unload(*d);
  return 0;
}
