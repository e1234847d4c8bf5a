// The kinds table and the dispatch of the definition and token-part callbacks.
#include "engine/defn/defn_kinds.h"

#include <cstring>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

// Rows by kind number; row 0 is the emptied record's kind and names nothing.
const defn_kind_info kinds[DEFN_KIND_LAST + 1] = {
    {"", {nullptr, nullptr}, 0, "Datatype", false, vocab_rule::never, false, false, false, false},
    {"Case", {"Vevivevazi", "Vevivevazi -- Vertical ZEM"}, 0, "Datatype", false, vocab_rule::never, false, false,
     false, false},
    {"Gender Analysis", {"Devoredeva", "Devoredeva -- Vertical"}, 0, "Datatype", true, vocab_rule::always, false,
     false, false, true},
    {"Identification Analysis", {"Vuderereriz", nullptr}, 11, "Datatype1", false, vocab_rule::always, false, false,
     false, false},
    {"Match", {"Rirarerodod", "Rirarerodod -- Vertical"}, 0, "Datatype", true, vocab_rule::never, false, false, false,
     true},
    {"Parse", {"Zivivuruvu", "Zivivuruvu -- Vertical"}, 0, "Datatype", false, vocab_rule::always, false, false, true,
     true},
    {"Pattern Analysis", {"Pattern Analysis Def", "Pattern Analysis Def -- Vertical"}, 0, "Datatype", false,
     vocab_rule::never, false, false, false, false},
    {"Standardization", {"Reraverezad", "Reraverezad -- Vertical"}, 0, "Datatype", true, vocab_rule::never, true,
     false, false, true},
    {"Extraction", {"Zererazivovur", "Zererazivovur -- Vertical"}, 0, "Datatype", false,
     vocab_rule::when_use_parser, false, false, true, false},
    {"Locale Guess", {"Guessorithm", nullptr}, 11, "Datatype", false, vocab_rule::never, true, true, false, false},
    {"Language Guess", {"Rerovadove", "Rerovadove -- Vertical"}, 0, "Datatype", false, vocab_rule::never, false,
     false, false, false},
};

// Each kind's unit defines its own `const defn_kind_callbacks` (say
// match_defn_callbacks, holding match_defn_part_init and the rest) and puts
// it in its row here; until then the row is empty and the generic part alone
// handles the kind's records.  The header check needs no callback: it is
// driven by the kind's table names above.
const defn_kind_callbacks no_callbacks{};
const defn_kind_callbacks* const callbacks[DEFN_KIND_LAST + 1] = {
    &no_callbacks, &no_callbacks, &no_callbacks, &no_callbacks, &no_callbacks, &no_callbacks,
    &no_callbacks, &no_callbacks, &no_callbacks, &no_callbacks, &no_callbacks,
};

thread_local const defn_kind_callbacks* overrides[DEFN_KIND_LAST + 1] = {};

int unknown_kind(zx_session_info_* s, uint32_t kind) {
  ZX_REPORT(s, E_ARG, 171, static_cast<long long>(kind));
  return E_ARG;
}

// The row of a kind that has a token part, null otherwise.
const defn_kind_callbacks* token_callbacks(uint32_t kind) {
  const defn_kind_info* info = defn_kind_info_get(kind);
  return (info && info->has_token_part) ? &defn_kind_callbacks_get(kind) : nullptr;
}

}  // namespace

const defn_kind_info* defn_kind_info_get(uint32_t kind) { return defn_kind_valid(kind) ? &kinds[kind] : nullptr; }

const char* defn_type_name(uint32_t kind) { return defn_kind_valid(kind) ? kinds[kind].display_name : ""; }

const defn_kind_callbacks& defn_kind_callbacks_get(uint32_t kind) {
  if (!defn_kind_valid(kind)) return no_callbacks;
  return overrides[kind] ? *overrides[kind] : *callbacks[kind];
}

defn_kind_override::defn_kind_override(uint32_t kind, const defn_kind_callbacks& cb)
    : kind_(defn_kind_valid(kind) ? kind : 0), previous_(overrides[kind_]) {
  if (kind_) overrides[kind_] = &cb;
}

defn_kind_override::~defn_kind_override() {
  if (kind_) overrides[kind_] = previous_;
}

int defn_header_check_by_type(zx_session_info_*, uint32_t kind, const char* include_name) {
  const defn_kind_info* info = defn_kind_info_get(kind);
  if (!info || !include_name) return 0;
  if (info->prefix_len) return std::strncmp(include_name, info->table_names[0], info->prefix_len) == 0;
  for (const char* name : info->table_names)
    if (name && std::strcmp(include_name, name) == 0) return 1;
  return 0;
}

std::vector<int> defn_includes_of_kind(zx_session_info_* s, uint32_t kind, const zx_xml_file& locale_container) {
  std::vector<int> found;
  for (int i = 0; i < locale_container.include_count; ++i)
    if (defn_header_check_by_type(s, kind, locale_container.includes[i].name)) found.push_back(i);
  return found;
}

int defn_part_init_by_type(zx_session_info_& s, defn_record& r) {
  if (!defn_kind_valid(r.kind)) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).part_init;
  return f ? f(s, r) : 0;
}

int defn_read_by_type(zx_session_info_& s, zx_xml_file& container, defn_record& r) {
  if (!defn_kind_valid(r.kind)) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).part_read;
  return f ? f(s, container, r) : 0;
}

int defn_part_write_by_type(zx_session_info_& s, zx_xml_file& container, const defn_record& r) {
  if (!defn_kind_valid(r.kind)) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).part_write;
  return f ? f(s, container, r) : 0;
}

int defn_part_copy_by_type(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  if (!defn_kind_valid(src.kind)) return unknown_kind(&s, src.kind);
  auto f = defn_kind_callbacks_get(src.kind).part_copy;
  return f ? f(s, src, dst, keep_uses) : 0;
}

int defn_part_free_by_type(zx_session_info_& s, defn_record& r, bool keep_uses) {
  if (!defn_kind_valid(r.kind)) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).part_free;
  return f ? f(s, r, keep_uses) : 0;
}

int defn_after_copy_by_type(zx_session_info_& s, defn_record& copy, int32_t source_index) {
  const defn_kind_info* info = defn_kind_info_get(copy.kind);
  if (!info) return unknown_kind(&s, copy.kind);
  auto f = defn_kind_callbacks_get(copy.kind).after_copy;
  return (info->has_after_copy && f) ? f(s, copy, source_index) : 0;
}

int defn_datatype_default_by_type(zx_session_info_& s, uint32_t kind, const char* defn_name, char* name) {
  const defn_kind_info* info = defn_kind_info_get(kind);
  if (!info) return unknown_kind(&s, kind);
  auto f = defn_kind_callbacks_get(kind).datatype_default;
  return (info->has_default_datatype && f) ? f(s, defn_name, name) : 0;
}

int defn_post_load_check_by_type(zx_session_info_& s, defn_record& r) {
  const defn_kind_info* info = defn_kind_info_get(r.kind);
  if (!info) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).post_load_check;
  return (info->has_post_load_check && f) ? f(s, r) : 0;
}

int defn_token_part_init_by_type(zx_session_info_& s, defn_token& t) {
  const defn_kind_callbacks* cb = token_callbacks(t.kind);
  return (cb && cb->token_part_init) ? cb->token_part_init(s, t) : 0;
}

int defn_token_part_read_by_type(zx_session_info_* s, const defn_record& r, zx_xml_file* container, defn_token* t) {
  if (!s) return E_NO_SESSION;
  if (!container || !t) return E_ARG;
  const defn_kind_callbacks* cb = token_callbacks(r.kind);
  return (cb && cb->token_part_read) ? cb->token_part_read(*s, r, *container, *t) : 0;
}

int defn_token_part_write_by_type(zx_session_info_& s, zx_xml_file& container, const defn_token& t) {
  const defn_kind_callbacks* cb = token_callbacks(t.kind);
  return (cb && cb->token_part_write) ? cb->token_part_write(s, container, t) : 0;
}

int defn_token_part_copy_by_type(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses) {
  const defn_kind_callbacks* cb = token_callbacks(src.kind);
  return (cb && cb->token_part_copy) ? cb->token_part_copy(s, dst, src, keep_uses) : 0;
}

int defn_token_part_free_by_type(zx_session_info_& s, defn_token& t, bool keep_uses) {
  const defn_kind_callbacks* cb = token_callbacks(t.kind);
  return (cb && cb->token_part_free) ? cb->token_part_free(s, t, keep_uses) : 0;
}

}  // namespace zx
