// The match result record: create, free, and its accessors.  The four
// stages that keep a value per library share one accessor of each shape,
// picked by the stage.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/run/match/match_info.h"
#include "engine/run/run_record.h"

// Creates and frees the record that holds the trace of a match run, and copies its counts, flags
// and texts out to callers. An accessor checks its arguments, sets its outputs to zero or empty
// text, finds the token, library entry or word by index, and then copies the result. A record
// without a body counts as an empty trace and gives cleared outputs with status 0, while a bad
// index in an existing body gives E_INDEX. The accessors change nothing in the record, so they can
// be called in any order between its creation and its release.
static_assert(std::is_standard_layout<zx_match_info_>::value && offsetof(zx_match_info_, kind) == 0,
              "the kind is the record's first word");

namespace zx {

// Assigning a fresh body releases all lists and texts but keeps the body object itself, so the
// record can be filled again. The kind is left untouched. Pointers into the old tokens or entries
// are invalid afterwards.
void match_info_clear(zx_match_info_& info) {
  info.head.count = 0;
  if (info.body) *info.body = match_info_body();
}

}  // namespace zx

using namespace zx;

namespace {

// Texts go out with room for a two-byte terminator in the caller's buffer.
constexpr size_t TEXT_OUT = ZX_TOKEN_VALUE_SIZE - 2;
// The clear code has its own limit of 1022 bytes in place of TEXT_OUT, so its caller provides a
// buffer of 1024 bytes, not one of ZX_TOKEN_VALUE_SIZE.
constexpr size_t CODE_OUT = 1024 - 2;

// The text is passed on as a C string, so anything after an embedded zero byte is not copied.
int text_out(zx_session_info_* s, const std::string& text, char* out, size_t limit = TEXT_OUT) {
  return api_text_out(s, text.c_str(), out, limit, 1);
}

// The index of a list of n elements, or -2001 (unsigned comparison).
int at(int i, size_t n) { return static_cast<unsigned>(i) < n ? 0 : E_INDEX; }

// Treats a null record and a record without a body alike, so callers have one null test to make.
const match_info_body* body_of(const zx_match_info_* info) { return info ? info->body : nullptr; }

// There are three outcomes: an error with a null pointer, 0 with a null pointer when there is no
// trace, and 0 with a token. Callers therefore test both rc and the pointer. With 3 tokens, t = 3
// fails, and so does t = -1, which becomes a huge unsigned number. Without a body the index is not
// checked at all.
int token_at(const zx_match_info_* info, int t, const match_info_token** out) {
  *out = nullptr;
  const match_info_body* b = body_of(info);
  if (!b) return 0;
  if (int rc = at(t, b->tokens.size())) return rc;
  *out = &b->tokens[static_cast<size_t>(t)];
  return 0;
}

// Applies the outcomes of token_at one level deeper: t picks the token, then k picks a library
// entry in that token's list for the stage. The pointer refers into the record and holds until the
// record is cleared or freed.
int entry_at(const zx_match_info_* info, int t, match_stage stage, int k, const match_info_entry** out) {
  *out = nullptr;
  const match_info_token* tok = nullptr;
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  const auto& list = tok->entries[stage];
  if (int rc = at(k, list.size())) return rc;
  *out = &list[static_cast<size_t>(k)];
  return 0;
}

// Run before the lookups, so that a caller who gets an error or an empty trace finds an empty
// string and not old buffer contents.
void clear_text(char* text) {
  if (text) text[0] = 0;
}

// The count is set to 0 before the lookup, so it is defined even when t is out of range. Values of
// k from 0 to count - 1 are valid for this token and stage.
int stage_count(zx_match_info_* info, int t, match_stage stage, int* count) {
  if (!count) return E_ARG;
  *count = 0;
  const match_info_token* tok = nullptr;
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  *count = static_cast<int>(tok->entries[stage].size());
  return 0;
}

// Gives the token's value after the whole stage, whereas stage_entry gives it after a single
// library. The session is tested first, so a call with neither session nor buffer returns
// E_NO_SESSION.
int stage_value(zx_session_info_* s, zx_match_info_* info, int t, match_stage stage, char* text) {
  if (!s) return E_NO_SESSION;
  if (!text) return E_ARG;
  clear_text(text);
  const match_info_token* tok = nullptr;
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  return text_out(s, tok->after[stage], text);
}

int stage_any(zx_match_info_* info, int t, match_stage stage, int* flag) {
  if (!flag) return E_ARG;
  *flag = 0;
  const match_info_token* tok = nullptr;
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  // Reduces the entry flags to 0 or 1. A token whose list for this stage is empty gives 0.
  for (const match_info_entry& e : tok->entries[stage])
    if (e.flag) *flag = 1;
  return 0;
}

// Both outputs are required, even by a caller who wants just one of them. The flag is stored
// before the text is copied, so it is already set if the copy returns an error.
int stage_entry(zx_session_info_* s, zx_match_info_* info, int t, match_stage stage, int k, int* flag, char* text) {
  if (!s) return E_NO_SESSION;
  if (!flag || !text) return E_ARG;
  *flag = 0;
  clear_text(text);
  const match_info_entry* e = nullptr;
  if (int rc = entry_at(info, t, stage, k, &e); rc || !e) return rc;
  *flag = static_cast<int>(e->flag);
  return text_out(s, e->value, text);
}

// A text of a token by its member.
int token_text(zx_session_info_* s, zx_match_info_* info, int t, std::string match_info_token::*field, char* text) {
  // The member pointer lets the name, entering and uppercased accessors share these checks and
  // differ just in the field they pass.
  if (!s) return E_NO_SESSION;
  if (!text) return E_ARG;
  clear_text(text);
  const match_info_token* tok = nullptr;
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  return text_out(s, tok->*field, text);
}

// A text of the embedded-parse list.
int parse_text(zx_session_info_* s, zx_match_info_* info, int t, std::vector<std::string> match_info_body::*list,
               char* text) {
  // Does not test the session itself: both callers run check_session first. The index is checked
  // against the very list that is read, names or values.
  if (!text) return E_ARG;
  clear_text(text);
  const match_info_body* b = body_of(info);
  if (!b) return 0;
  if (int rc = at(t, (b->*list).size())) return rc;
  return text_out(s, (b->*list)[static_cast<size_t>(t)], text);
}

}  // namespace

// The output is set to null first, so a caller who ignores the status does not hold a stale
// pointer. The record and its body are allocated separately, and if the body fails the record is
// deleted again. The caller owns the result and gives it back through zx_aaaagl.
ZX_EXPORT int zx_aaaagk(zx_match_info_** info) {
  if (!info) return E_ARG;
  *info = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* r = new (std::nothrow) zx_match_info_{};
  if (!r) return E_NO_MEMORY;
  r->body = new (std::nothrow) match_info_body;
  if (!r->body) {
    delete r;
    return E_NO_MEMORY;
  }
  *info = r;
  return 0;
}

ZX_EXPORT int zx_aaaagl(zx_match_info_* info) {
  ZX_RECORD_KINDS(info);
  if (!info) return 0;
  // The record holds its body through a plain pointer and has no destructor, so the body must be
  // deleted first.
  delete info->body;
  delete info;
  return 0;
}

// Reads the head, so it serves every run record that starts with one.
ZX_EXPORT int zx_match_info_preproc_scheme_count_get(zx_match_info_* info, unsigned* count) {
  ZX_RECORD_KINDS(info);
  // This count comes from the head, not from the length of the lists in the body. A null record is
  // passed on as a null head.
  return run_record_count_get(info ? &info->head : nullptr, count);
}

ZX_EXPORT int zx_match_info_any_preproc_scheme_matched_get(zx_session_info_* session, zx_match_info_* info,
                                                           int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  if (int rc = check_session(session)) return rc;
  if (!matched) return E_ARG;
  *matched = 0;
  // Any nonzero mark gives 1. A record without a body, or a run without schemes, gives 0.
  if (const match_info_body* b = body_of(info))
    for (uint32_t m : b->preproc_matched)
      if (m) *matched = 1;
  return 0;
}

ZX_EXPORT int zx_match_info_preproc_string_get_per_scheme(zx_session_info_* session, zx_match_info_* info,
                                                          int scheme, int* matched, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (int rc = check_session(session)) return rc;
  if (!matched || !text) return E_ARG;
  *matched = 0;
  clear_text(text);
  const match_info_body* b = body_of(info);
  if (!b) return 0;
  // The index is checked against the texts and then used for the match marks too. Code that fills
  // the record must therefore keep both lists the same length, with one mark for each text.
  if (int rc = at(scheme, b->preproc_texts.size())) return rc;
  *matched = static_cast<int>(b->preproc_matched[static_cast<size_t>(scheme)]);
  return text_out(session, b->preproc_texts[static_cast<size_t>(scheme)], text);
}

ZX_EXPORT int zx_aaaagm(zx_session_info_* session, zx_match_info_* info, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (int rc = check_session(session)) return rc;
  if (!text) return E_ARG;
  clear_text(text);
  const match_info_body* b = body_of(info);
  return b ? text_out(session, b->preprocessed, text) : 0;
}

ZX_EXPORT int zx_aaaavr(zx_session_info_* session, zx_match_info_* info, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (int rc = check_session(session)) return rc;
  if (!text) return E_ARG;
  clear_text(text);
  const match_info_body* b = body_of(info);
  // Passes CODE_OUT explicitly, because the default limit of text_out is meant for token values.
  return b ? text_out(session, b->clear_code, text, CODE_OUT) : 0;
}

// Counts the parse names. The result is the upper bound for t in zx_aaaago, and needs no session
// since no text is copied.
ZX_EXPORT int zx_aaaagn(zx_match_info_* info, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  const match_info_body* b = body_of(info);
  *count = b ? static_cast<int>(b->parse_names.size()) : 0;
  return 0;
}

ZX_EXPORT int zx_aaaago(zx_session_info_* session, zx_match_info_* info, int t, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (int rc = check_session(session)) return rc;
  return parse_text(session, info, t, &match_info_body::parse_names, text);
}

ZX_EXPORT int zx_aaaagp(zx_session_info_* session, zx_match_info_* info, int t, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (int rc = check_session(session)) return rc;
  return parse_text(session, info, t, &match_info_body::parse_values, text);
}

// Gives the number of match tokens, which bounds t in the token and stage accessors. It is
// separate from the embedded-parse count of zx_aaaagn, and the two lists may differ in length.
ZX_EXPORT int zx_aaaagq(zx_match_info_* info, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  const match_info_body* b = body_of(info);
  *count = b ? static_cast<int>(b->tokens.size()) : 0;
  return 0;
}

ZX_EXPORT int zx_aaaagr(zx_session_info_* session, zx_match_info_* info, int t, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return token_text(session, info, t, &match_info_token::name, text);
}

ZX_EXPORT int zx_aaaags(zx_session_info_* session, zx_match_info_* info, int t, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return token_text(session, info, t, &match_info_token::entering, text);
}

ZX_EXPORT int zx_match_info_uppercased_token_value_get(zx_session_info_* session, zx_match_info_* info, int t,
                                                       char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return token_text(session, info, t, &match_info_token::upper, text);
}

// ---- per stage: one row of exports each ----

#define ZX_MATCH_INFO_STAGE_EXPORTS(stage, count_name, after_name, any_name, entry_name)                            \
  ZX_EXPORT int count_name(zx_match_info_* info, int t, int* count) { \
  ZX_RECORD_KINDS(info); return stage_count(info, t, stage, count); } \
  ZX_EXPORT int after_name(zx_session_info_* session, zx_match_info_* info, int t, char* text) { \
  ZX_RECORD_KINDS_S(session, info);                   \
    return stage_value(session, info, t, stage, text);                                                             \
  }                                                                                                                \
  ZX_EXPORT int any_name(zx_session_info_* session, zx_match_info_* info, int t, int* flag) { \
  ZX_RECORD_KINDS_S(session, info);                      \
    if (!session) return E_NO_SESSION;                                                                             \
    return stage_any(info, t, stage, flag);                                                                        \
  }                                                                                                                \
  ZX_EXPORT int entry_name(zx_session_info_* session, zx_match_info_* info, int t, int k, int* flag, char* text) { \
  ZX_RECORD_KINDS_S(session, info); \
    return stage_entry(session, info, t, stage, k, flag, text);                                                    \
  }

// Each row expands to four exports for one stage: the number of entries, the value after the
// stage, whether any entry is flagged, and the flag and value of one entry. The count needs no
// session. The any-matched export requires one although stage_any does not use it. A new stage
// would need its own row as well as a place in match_stage.
ZX_MATCH_INFO_STAGE_EXPORTS(STAGE_REGEX, zx_match_info_token_norm_regex_count_get, zx_aaaagt,
                            zx_match_info_any_regex_matched_per_token_get,
                            zx_match_info_normal_token_value_get_per_regex)
ZX_MATCH_INFO_STAGE_EXPORTS(STAGE_NOISE, zx_match_info_token_vocab_count_get, zx_aaaagu,
                            zx_match_info_any_noise_vocab_matched_per_token_get,
                            zx_match_info_noise_token_value_get_per_vocab)
ZX_MATCH_INFO_STAGE_EXPORTS(STAGE_SCHEME, zx_match_info_token_stdz_scheme_count_get, zx_aaaagv,
                            zx_match_info_any_stdz_scheme_matched_per_token_get,
                            zx_match_info_stdz_token_value_get_per_scheme)
ZX_MATCH_INFO_STAGE_EXPORTS(STAGE_PHONETICS, zx_match_info_token_sonvex_count_get, zx_aaaagw,
                            zx_match_info_any_snvx_matched_per_token_get,
                            zx_match_info_snvx_token_value_get_per_sonvex)

#undef ZX_MATCH_INFO_STAGE_EXPORTS

ZX_EXPORT int zx_match_info_filtered_word_count_get_per_vocab(zx_match_info_* info, int t, int k, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  *count = 0;
  const match_info_entry* e = nullptr;
  // Word lists are read from the noise stage, so k is a position in the token's noise list and not
  // in that of another stage.
  if (int rc = entry_at(info, t, STAGE_NOISE, k, &e); rc || !e) return rc;
  *count = static_cast<int>(e->words.size());
  return 0;
}

ZX_EXPORT int zx_match_info_filtered_word_get_per_vocab(zx_session_info_* session, zx_match_info_* info, int t, int k,
                                                        int w, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  if (!text) return E_ARG;
  clear_text(text);
  const match_info_entry* e = nullptr;
  if (int rc = entry_at(info, t, STAGE_NOISE, k, &e); rc || !e) return rc;
  // Third index level: t picks the token, k the noise library and w the removed word. If a library
  // removed 2 words, w may be 0 or 1 and 2 gives E_INDEX. The buffer is already empty by then.
  if (int rc = at(w, e->words.size())) return rc;
  return text_out(session, e->words[static_cast<size_t>(w)], text);
}

// This mark belongs to the token as a whole, so there is no library index, unlike the all-noise
// flag below.
ZX_EXPORT int zx_aaaaxm(zx_match_info_* info, int t, int* flag) {
  ZX_RECORD_KINDS(info);
  if (!flag) return E_ARG;
  *flag = 0;
  const match_info_token* tok = nullptr;
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  *flag = static_cast<int>(tok->noise_restored);
  return 0;
}

// Returns the stored value of one noise library as it is, without reducing it to 0 or 1. A bad t
// or k leaves the flag at 0 and returns E_INDEX, so the status tells that case from a real 0.
ZX_EXPORT int zx_match_info_token_all_noise_flag_get_per_vocab(zx_match_info_* info, int t, int k, int* flag) {
  ZX_RECORD_KINDS(info);
  if (!flag) return E_ARG;
  *flag = 0;
  const match_info_entry* e = nullptr;
  if (int rc = entry_at(info, t, STAGE_NOISE, k, &e); rc || !e) return rc;
  *flag = static_cast<int>(e->all_noise);
  return 0;
}
