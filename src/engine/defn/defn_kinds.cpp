// The kinds table and the dispatch of the definition and token-part callbacks.
#include "engine/defn/defn_kinds.h"

#include <cstring>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

// Rows by kind number; row 0 is the emptied record's kind and names nothing.
// Each kind's unit defines its own `const defn_kind_callbacks` (say
// match_defn_callbacks, holding match_defn_part_init and the rest) and puts
// it at the end of its row; until then the generic part alone handles the
// kind's records.  The header check needs no callback: it is driven by the
// kind's table names.
const defn_kind_info kinds[DEFN_KIND_LAST + 1] = {
    {defn_kind(0), "", nullptr, nullptr, 0, "Datatype", vocab_rule::never, 0, 0, -1, -1, SP_COUNT, ""},
    {DK_CASE, "Case", "Vevivevazi", "Vevivevazi -- Vertical ZEM", 0, "Datatype", vocab_rule::never, 0,
     ZX_LOAD_CASE, 1, 5, SP_CASE_WS, "case work area", &case_defn_callbacks, case_workspace_create,
     case_workspace_free},
    {DK_GENDER, "Gender Analysis", "Devoredeva", "Devoredeva -- Vertical", 0, "Datatype", vocab_rule::always,
     KT_PARSED_INPUT | KT_TOKEN_PART | KT_TOKEN_DELETE | KT_TOKEN_DELETE_IN_EDIT, ZX_LOAD_GENDER, 5, 2, SP_GENDER_WS, "gender work area", &gender_defn_callbacks,
     gender_workspace_create, gender_workspace_free},
    {DK_IDENT, "Identification Analysis", "Vuderereriz", nullptr, 11, "Datatype1", vocab_rule::always, 0,
     ZX_LOAD_IDENTIFICATION, 3, 1, SP_IDENT_WS, "identification work area", &identification_defn_callbacks,
     ident_workspace_create, ident_workspace_free, nullptr, ident_container_type},
    {DK_MATCH, "Match", "Rirarerodod", "Rirarerodod -- Vertical", 0, "Datatype", vocab_rule::never,
     KT_PARSED_INPUT | KT_TOKEN_PART | KT_BARE_FORWARDS | KT_TOKEN_DELETE, ZX_LOAD_MATCH, 6, 3, SP_MATCH_WS, "match work area",
     &match_defn_callbacks, match_workspace_create, match_workspace_free},
    {DK_PARSE, "Parse", "Zivivuruvu", "Zivivuruvu -- Vertical", 0, "Datatype", vocab_rule::always,
     KT_POST_LOAD_CHECK | KT_TOKEN_PART | KT_TOKEN_DELETE, ZX_LOAD_PARSE, 2, 0, SP_PARSE_WS, "parse work area", &parse_defn_callbacks,
     parse_workspace_create, parse_workspace_free},
    {DK_PATTERN, "Pattern Analysis", "Pattern Analysis Def", "Pattern Analysis Def -- Vertical", 0, "Datatype",
     vocab_rule::never, 0, ZX_LOAD_PATTERN_ANALYSIS, 0, 6, SP_PATRN_WS, "pattern-analysis work area",
     &patrn_defn_callbacks, patrn_workspace_create, patrn_workspace_free},
    {DK_STDZN, "Standardization", "Reraverezad", "Reraverezad -- Vertical", 0, "Datatype", vocab_rule::never,
     KT_PARSED_INPUT | KT_AFTER_COPY | KT_TOKEN_PART | KT_BARE_FORWARDS | KT_TOKEN_DELETE,
     ZX_LOAD_STANDARDIZATION, 4, 4,
     SP_STDZN_WS, "standardization work area", &stdzn_defn_callbacks,
     stdzn_workspace_create, stdzn_workspace_free},
    {DK_EXTRACT, "Extraction", "Zererazivovur", "Zererazivovur -- Vertical", 0, "Datatype",
     vocab_rule::when_use_parser, KT_POST_LOAD_CHECK | KT_TOKEN_DELETE | KT_TOKEN_DELETE_IN_EDIT, ZX_LOAD_EXTRACTION, 9, 9, SP_EXTRACT_WS,
     "extraction work area", &extraction_defn_callbacks, extract_workspace_create, extract_workspace_free, extraction_defn_datatype_token_removed},
    {DK_GUESS, "Locale Guess", "Guessorithm", nullptr, 11, "Datatype", vocab_rule::never,
     KT_AFTER_COPY | KT_DEFAULT_DATATYPE, ZX_LOAD_LOCALE_GUESS, 8, 8, SP_GUESS_WS, "locale-guess work area",
     &guess_defn_callbacks, guess_workspace_create, guess_workspace_free, nullptr, guess_container_type},
    {DK_LANG, "Language Guess", "Rerovadove", "Rerovadove -- Vertical", 0, "Datatype", vocab_rule::never, 0,
     ZX_LOAD_LANGUAGE_GUESS, 7, 7, SP_LANG_WS, "language-guess work profile", &lang_defn_callbacks,
     lang_workspace_create, lang_workspace_free},
};

// Shared answer for a kind out of range and for a row without callbacks, which lets
// defn_kind_callbacks_get return a reference in every case. The empty braces make each slot null,
// and the dispatchers take a null slot as nothing to do.
const defn_kind_callbacks no_callbacks{};

// The kinds placed by a rank of their rows.
std::array<uint32_t, DEFN_KIND_LAST> kinds_by(int defn_kind_info::*rank) {
  // Starts as zeros, so a place that no rank claims would hold 0, which is no valid kind.
  std::array<uint32_t, DEFN_KIND_LAST> order{};
  for (uint32_t k = DEFN_KIND_FIRST; k <= DEFN_KIND_LAST; ++k) {
    const int at = kinds[k].*rank;
    // The rank becomes the position and the kind the value: DK_PARSE has load_rank 2, so the load
    // order holds 5 at position 2. Ranks must differ from row to row, as a second kind with the
    // same rank would overwrite the first and drop out of the order.
    if (at >= 0 && at < static_cast<int>(DEFN_KIND_LAST)) order[static_cast<size_t>(at)] = k;
  }
  return order;
}

// One pointer per kind on each thread, null while the table row applies. Entry 0 stays null,
// because defn_kind_override uses 0 to mean that it replaces nothing.
thread_local const defn_kind_callbacks* overrides[DEFN_KIND_LAST + 1] = {};

// Reports and returns the status in one step, so a dispatcher can leave with a single return.
int unknown_kind(zx_session_info_* s, uint32_t kind) {
  ZX_REPORT(s, E_ARG, 171, static_cast<long long>(kind));
  return E_ARG;
}

// A container keeps at most XML_NAME_MAX bytes of an include's name, so a
// longer table name ("Pattern Analysis Def -- Vertical") is met cut there.
bool is_table_name(const char* include_name, const char* name) {
  if (std::strcmp(include_name, name) == 0) return true;
  // The include name must fill the limit exactly. A shorter one that merely begins like the table
  // name is refused, and so is any mismatch within the bytes that were kept.
  return std::strlen(name) > XML_NAME_MAX && std::strlen(include_name) == XML_NAME_MAX &&
         std::strncmp(include_name, name, XML_NAME_MAX) == 0;
}

// The row of a kind that has a token part, null otherwise.
const defn_kind_callbacks* token_callbacks(uint32_t kind) {
  // The row decides, not the callbacks: an override that fills token slots for DK_CASE is still
  // ignored, since that row lacks KT_TOKEN_PART. An unknown kind also ends as null here, which is
  // why the token dispatchers answer 0 without a message.
  const defn_kind_info* info = defn_kind_info_get(kind);
  return (info && info->has_token_part) ? &defn_kind_callbacks_get(kind) : nullptr;
}

}  // namespace

const defn_kind_info* defn_kind_info_get(uint32_t kind) { return defn_kind_valid(kind) ? &kinds[kind] : nullptr; }

const std::array<uint32_t, DEFN_KIND_LAST>& defn_kinds_load_order() {
  // Built on the first call, once even when several threads arrive together. By load_rank it
  // begins with DK_PATTERN (rank 0), then DK_CASE (1), and ends with DK_EXTRACT (9).
  static const std::array<uint32_t, DEFN_KIND_LAST> order = kinds_by(&defn_kind_info::load_rank);
  return order;
}

const std::array<uint32_t, DEFN_KIND_LAST>& defn_kinds_write_order() {
  // Differs from the reading order: DK_PARSE comes first here, DK_IDENT second, and DK_PATTERN
  // only at position 6.
  static const std::array<uint32_t, DEFN_KIND_LAST> order = kinds_by(&defn_kind_info::write_rank);
  return order;
}

const char* defn_container_type(const defn_record& r) {
  const defn_kind_info* info = defn_kind_info_get(r.kind);
  if (!info) return nullptr;
  // A namer may itself answer null, and that falls back to the first table name just as a row
  // without a namer does.
  const char* named = info->container_type ? info->container_type(r) : nullptr;
  return named ? named : info->table_names[0];
}

const char* defn_type_name(uint32_t kind) { return defn_kind_valid(kind) ? kinds[kind].display_name : ""; }

const defn_kind_callbacks& defn_kind_callbacks_get(uint32_t kind) {
  if (!defn_kind_valid(kind)) return no_callbacks;
  // An override replaces the whole set. A slot it leaves null does nothing and does not fall
  // through to the callback in the row.
  if (overrides[kind]) return *overrides[kind];
  return kinds[kind].callbacks ? *kinds[kind].callbacks : no_callbacks;
}

// An invalid kind becomes 0, which keeps the array access in range and turns both constructor and
// destructor into no-ops. previous_ is read through kind_, so kind_ must stay declared before it
// in the class.
defn_kind_override::defn_kind_override(uint32_t kind, const defn_kind_callbacks& cb)
    : kind_(defn_kind_valid(kind) ? kind : 0), previous_(overrides[kind_]) {
  // Only the address is kept, so cb has to outlive this object.
  if (kind_) overrides[kind_] = &cb;
}

defn_kind_override::~defn_kind_override() {
  // Putting back the earlier pointer rather than null lets overrides of one kind nest, provided
  // they end in reverse order and on the thread that made them.
  if (kind_) overrides[kind_] = previous_;
}

int defn_header_check_by_type(zx_session_info_*, uint32_t kind, const char* include_name) {
  const defn_kind_info* info = defn_kind_info_get(kind);
  if (!info || !include_name) return 0;
  // Prefix kinds are settled here and never reach the full-name comparison. With prefix_len 11,
  // "Guessorithm" followed by any suffix is accepted, so a version in the name does no harm.
  if (info->prefix_len) return std::strncmp(include_name, info->table_names[0], info->prefix_len) == 0;
  // The second name may be null, hence the test before comparing.
  for (const char* name : info->table_names)
    if (name && is_table_name(include_name, name)) return 1;
  return 0;
}

std::vector<int> defn_includes_of_kind(zx_session_info_* s, uint32_t kind, const zx_xml_file& locale_container) {
  std::vector<int> found;
  // Each matching include is listed, several of one kind included, and an unknown kind matches
  // none, so the result is then empty.
  for (int i = 0; i < locale_container.include_count; ++i)
    if (defn_header_check_by_type(s, kind, locale_container.includes[i].name)) found.push_back(i);
  return found;
}

int defn_part_init_by_type(zx_session_info_& s, defn_record& r) {
  // The kind is checked before the lookup, because defn_kind_callbacks_get answers an invalid kind
  // with null slots and the error would pass for success. The other record dispatchers keep this
  // order too.
  if (!defn_kind_valid(r.kind)) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).part_init;
  return f ? f(s, r) : 0;
}

int defn_read_by_type(zx_session_info_& s, zx_xml_file& container, defn_record& r) {
  if (!defn_kind_valid(r.kind)) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).part_read;
  // Without a callback the record is left as the common part filled it, and that counts as
  // success.
  return f ? f(s, container, r) : 0;
}

int defn_part_write_by_type(zx_session_info_& s, zx_xml_file& container, const defn_record& r) {
  if (!defn_kind_valid(r.kind)) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).part_write;
  return f ? f(s, container, r) : 0;
}

int defn_part_copy_by_type(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  if (!defn_kind_valid(src.kind)) return unknown_kind(&s, src.kind);
  // The source picks the callback; the kind of dst is not looked at.
  auto f = defn_kind_callbacks_get(src.kind).part_copy;
  return f ? f(s, src, dst, keep_uses) : 0;
}

int defn_part_free_by_type(zx_session_info_& s, defn_record& r, bool keep_uses) {
  // The record must still carry its kind when its part is freed. Once the kind is reset to 0 this
  // gives E_ARG and the part stays unfreed.
  if (!defn_kind_valid(r.kind)) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).part_free;
  return f ? f(s, r, keep_uses) : 0;
}

int defn_after_copy_by_type(zx_session_info_& s, defn_record& copy, int32_t source_index) {
  const defn_kind_info* info = defn_kind_info_get(copy.kind);
  if (!info) return unknown_kind(&s, copy.kind);
  auto f = defn_kind_callbacks_get(copy.kind).after_copy;
  // Both the trait and the callback are needed. Only the DK_STDZN and DK_GUESS rows have
  // KT_AFTER_COPY, so a callback set for another kind would not run.
  return (info->has_after_copy && f) ? f(s, copy, source_index) : 0;
}

int defn_datatype_default_by_type(zx_session_info_& s, uint32_t kind, const char* defn_name, char* name) {
  const defn_kind_info* info = defn_kind_info_get(kind);
  if (!info) return unknown_kind(&s, kind);
  auto f = defn_kind_callbacks_get(kind).datatype_default;
  // When no callback runs, name is not written at all, so a caller that reads it after a 0 must
  // have emptied it first. DK_GUESS is the one row with this trait.
  return (info->has_default_datatype && f) ? f(s, defn_name, name) : 0;
}

int defn_post_load_check_by_type(zx_session_info_& s, defn_record& r) {
  const defn_kind_info* info = defn_kind_info_get(r.kind);
  if (!info) return unknown_kind(&s, r.kind);
  auto f = defn_kind_callbacks_get(r.kind).post_load_check;
  // Runs for DK_PARSE and DK_EXTRACT, the rows with KT_POST_LOAD_CHECK; the other valid kinds pass
  // with 0.
  return (info->has_post_load_check && f) ? f(s, r) : 0;
}

int defn_token_part_init_by_type(zx_session_info_& s, defn_token& t) {
  // The token's own kind is used, so it must be set before this call; with kind 0 the part would
  // silently stay uninitialised.
  const defn_kind_callbacks* cb = token_callbacks(t.kind);
  return (cb && cb->token_part_init) ? cb->token_part_init(s, t) : 0;
}

int defn_token_part_read_by_type(zx_session_info_* s, const defn_record& r, zx_xml_file* container, defn_token* t) {
  // The session is tested first, so a call with several nulls gives E_NO_SESSION. These tests come
  // before the kind is looked at, and a null container is an error even for kinds without a token
  // part.
  if (!s) return E_NO_SESSION;
  if (!container || !t) return E_ARG;
  // The kind comes from the record, unlike in the other token dispatchers, which take it from a
  // token.
  const defn_kind_callbacks* cb = token_callbacks(r.kind);
  return (cb && cb->token_part_read) ? cb->token_part_read(*s, r, *container, *t) : 0;
}

int defn_token_part_write_by_type(zx_session_info_& s, zx_xml_file& container, const defn_token& t) {
  const defn_kind_callbacks* cb = token_callbacks(t.kind);
  return (cb && cb->token_part_write) ? cb->token_part_write(s, container, t) : 0;
}

// The destination comes before the source here, the reverse of defn_part_copy_by_type. Both are
// tokens, so swapped arguments are caught by the compiler only when the source is const.
int defn_token_part_copy_by_type(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses) {
  const defn_kind_callbacks* cb = token_callbacks(src.kind);
  return (cb && cb->token_part_copy) ? cb->token_part_copy(s, dst, src, keep_uses) : 0;
}

int defn_token_part_free_by_type(zx_session_info_& s, defn_token& t, bool keep_uses) {
  const defn_kind_callbacks* cb = token_callbacks(t.kind);
  return (cb && cb->token_part_free) ? cb->token_part_free(s, t, keep_uses) : 0;
}

void defn_binding_stale(zx_session_info_& s, defn_record& r) {
  // There is no status to return, so an unknown kind is passed over without a message.
  if (!defn_kind_valid(r.kind)) return;
  if (auto f = defn_kind_callbacks_get(r.kind).binding_stale) f(s, r);
}

}  // namespace zx
