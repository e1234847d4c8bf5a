// The standardization run exports (by name or index, unparsed or parsed
// input, with or without a record) and the zx_stand_info_ record with its
// accessors.
#include <cstddef>
#include <new>
#include <string>
#include <type_traits>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/stdzn/stdzn_run.h"
#include "engine/run/run_record.h"

// Exposes the standardization runs to hosts and lets them create, read and free the record that
// traces a run. The run exports go through small helpers that turn a name into an index where
// needed and call the index run inside boundary, so named and indexed calls share one path. A host
// that wants a trace creates a record, hands it to a run, reads it with the accessors and frees
// it. The token accessors pick a stage through a pointer to member and empty their outputs before
// they look the token up, so a bad index leaves no stale text behind.
static_assert(std::is_standard_layout<zx_stand_info_>::value && offsetof(zx_stand_info_, kind) == 0,
              "the kind is the record's first word");

namespace zx {

// Resets the record for reuse without giving up its allocation: the body object stays at its
// address and takes the value of a fresh one. Anything the host still has to read must be read
// before the next run with the same record. A record without a body only gets its count set to 0.
void stand_info_clear(zx_stand_info_& info) {
  info.head.count = 0;
  if (info.body) *info.body = stand_info_body();
}

}  // namespace zx

using namespace zx;

namespace {

// The exports by name report a definition the index run cannot find as
// -1118; those with a record keep -1117.
int by_name_status(int rc) { return rc == E_STDZN_DEFN ? E_STDZN_DEFN_NAME : rc; }

// A name the current locale does not know is a definition the run cannot find.
int32_t index_of(zx_session_info_& s, const char* name) {
  // Whatever negative status the lookup gives is dropped and the index forced back to -1, even if
  // the lookup wrote to it. The index run then reports the missing definition itself, so there is
  // one place where that status arises.
  int32_t index = -1;
  if (defn_index_get_by_name(&s, DK_STDZN, name, NAME_CONVERT, &index) < 0) index = -1;
  return index;
}

// The 1 marks data as host text, so the run converts it on the way in and the standard form on the
// way out.
int run(zx_session_info_* s, int32_t index, const char* data, char* standard, zx_stand_info_* info) {
  return boundary([&] { return stdzn_run_by_index(*s, index, data, standard, 1, info); });
}

// The name is resolved inside the lambda, so the lookup is covered by the same boundary as the
// run.
int run_named(zx_session_info_* s, const char* name, const char* data, char* standard, zx_stand_info_* info) {
  return boundary([&] { return stdzn_run_by_index(*s, index_of(*s, name), data, standard, 1, info); });
}

// There is no convert argument here because the parsed run takes its token values as host text in
// every case.
int run_parsed(zx_session_info_* s, int32_t index, const zx_token_* tokens, int count, char* standard,
               zx_stand_info_* info) {
  return boundary([&] { return stdzn_parsed_run_by_index(*s, index, tokens, count, standard, info); });
}

int run_parsed_named(zx_session_info_* s, const char* name, const zx_token_* tokens, int count, char* standard,
                     zx_stand_info_* info) {
  return boundary([&] { return stdzn_parsed_run_by_index(*s, index_of(*s, name), tokens, count, standard, info); });
}

}  // namespace

ZX_EXPORT int zx_standardize(zx_session_info_* session, const char* stdzn_defn, const char* data, char* standard) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(stdzn_defn), ZX_ARG(data), ZX_ARG(standard));
  // Only the -1117 of an unknown definition changes, to -1118; a status such as 201 or 251 passes
  // through as it is.
  return by_name_status(run_named(session, stdzn_defn, data, standard, nullptr));
}

ZX_EXPORT int zx_standardize_by_index(zx_session_info_* session, int index, const char* data, char* standard) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(standard));
  return run(session, index, data, standard, nullptr);
}

ZX_EXPORT int zx_aaaano(zx_session_info_* session, const char* stdzn_defn, const char* data, char* standard,
                        zx_stand_info_* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(stdzn_defn), ZX_ARG(data), ZX_ARG(standard));
  return run_named(session, stdzn_defn, data, standard, info);
}

ZX_EXPORT int zx_aaaanp(zx_session_info_* session, int index, const char* data, char* standard,
                        zx_stand_info_* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(standard));
  return run(session, index, data, standard, info);
}

ZX_EXPORT int zx_standardize_parsed(zx_session_info_* session, const char* stdzn_defn, const zx_token_* input_array,
                                    int num_tokens, char* standard) {
  // num_tokens is not among the arguments checked here; the run answers a count above 32 with
  // -7000.
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(stdzn_defn), ZX_ARG(input_array), ZX_ARG(standard));
  return by_name_status(run_parsed_named(session, stdzn_defn, input_array, num_tokens, standard, nullptr));
}

ZX_EXPORT int zx_standardize_parsed_by_index(zx_session_info_* session, int index, const zx_token_* input_array,
                                             int num_tokens, char* standard) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(input_array), ZX_ARG(standard));
  return run_parsed(session, index, input_array, num_tokens, standard, nullptr);
}

ZX_EXPORT int zx_aaaaqr(zx_session_info_* session, const char* stdzn_defn, const zx_token_* input_array,
                        int num_tokens, char* standard, zx_stand_info_* info) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(stdzn_defn), ZX_ARG(input_array), ZX_ARG(standard));
  return run_parsed_named(session, stdzn_defn, input_array, num_tokens, standard, info);
}

// ---- the record ----

namespace {

// Texts go out into 1028-byte buffers, with room for any terminator.
constexpr size_t TEXT_OUT = ZX_TOKEN_VALUE_SIZE - 4;

void clear_text(char* text) {
  if (text) text[0] = '\0';
}

// Token t of a record: 0 with *out null for a null record, -2001 at or
// above T (unsigned comparison).
int token_at(const zx_stand_info_* info, int t, const stand_info_token** out) {
  *out = nullptr;
  // A missing record or body is no error: the result is 0 with a null token. Callers must
  // therefore test the token as well as the status before they use it.
  if (!info || !info->body) return 0;
  const auto& tokens = info->body->tokens;
  // The cast folds both range checks into one: t = -1 becomes the largest unsigned value and fails
  // like any t at or above the size.
  if (static_cast<unsigned>(t) >= tokens.size()) return E_INDEX;
  *out = &tokens[static_cast<size_t>(t)];
  return 0;
}

using entry_list = std::vector<stand_info_entry> stand_info_token::*;

// The list argument chooses between a token's regexlib and scheme entries, so both count exports
// share this body. After a failed token lookup the count reads 0.
int list_count(const zx_stand_info_* info, int t, entry_list list, int* count) {
  if (!count) return E_ARG;
  *count = 0;
  const stand_info_token* tok = nullptr;
  // Covers two exits: a bad index returns its error, while a record without a body returns 0 and
  // leaves the count at 0.
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  *count = static_cast<int>((tok->*list).size());
  return 0;
}

// The session and the output pointers are checked before anything is written, and the outputs are
// emptied before t and k are checked. With no record, any t and k give 0, flag 0 and an empty
// text.
int list_entry(zx_session_info_* s, const zx_stand_info_* info, int t, entry_list list, int k, int* flag,
               char* text) {
  if (!s) return E_NO_SESSION;
  if (!flag || !text) return E_ARG;
  *flag = 0;
  clear_text(text);
  const stand_info_token* tok = nullptr;
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  const auto& entries = tok->*list;
  // For a list of two entries, k = 2 and k = -1 both end here, with flag 0 and empty text already
  // in place.
  if (static_cast<unsigned>(k) >= entries.size()) return E_INDEX;
  const stand_info_entry& e = entries[static_cast<size_t>(k)];
  *flag = static_cast<int>(e.flag);
  // The flag is stored before the text goes out, so it holds the entry's value even when this call
  // returns a nonzero status.
  return api_text_out(s, e.value.c_str(), text, TEXT_OUT, 1);
}

// The single-text counterpart of list_entry: field names which of the token's strings to return,
// with the same order of checks.
int token_text(zx_session_info_* s, const zx_stand_info_* info, int t, std::string stand_info_token::*field,
               char* text) {
  if (!s) return E_NO_SESSION;
  if (!text) return E_ARG;
  clear_text(text);
  const stand_info_token* tok = nullptr;
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  return api_text_out(s, (tok->*field).c_str(), text, TEXT_OUT, 1);
}

}  // namespace

ZX_EXPORT int zx_aaaanm(zx_stand_info_** info) {
  if (!info) return E_ARG;
  *info = nullptr;
  // Stands ahead of the first allocation, so this exit has nothing to release.
  if (fault_hit()) return E_NO_MEMORY;
  auto* r = new (std::nothrow) zx_stand_info_{};
  if (!r) return E_NO_MEMORY;
  r->body = new (std::nothrow) stand_info_body;
  // The head is released when its body cannot be made, and the host's pointer is set only once
  // both exist, so a host sees either a complete record or null.
  if (!r->body) {
    delete r;
    return E_NO_MEMORY;
  }
  *info = r;
  return 0;
}

ZX_EXPORT int zx_aaaann(zx_stand_info_* info) {
  ZX_RECORD_KINDS(info);
  if (!info) return 0;
  // The body is a separate allocation reached through the record, so it has to go first; deleting
  // a null body does nothing.
  delete info->body;
  delete info;
  return 0;
}

// Reads the common head, as the match record's count export does.
ZX_EXPORT int zx_aaaanq(zx_stand_info_* info, unsigned* count) {
  ZX_RECORD_KINDS(info);
  // Passes null on for a null record instead of taking the address of a member through it.
  return run_record_count_get(info ? &info->head : nullptr, count);
}

ZX_EXPORT int zx_stand_info_regexlib_count_get(zx_stand_info_* info, int t, int* count) {
  ZX_RECORD_KINDS(info);
  return list_count(info, t, &stand_info_token::regexlibs, count);
}

ZX_EXPORT int zx_stand_info_scheme_count_get(zx_stand_info_* info, int t, int* count) {
  ZX_RECORD_KINDS(info);
  return list_count(info, t, &stand_info_token::schemes, count);
}

ZX_EXPORT int zx_aaaanr(zx_session_info_* session, zx_stand_info_* info, int t, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return token_text(session, info, t, &stand_info_token::name, text);
}

ZX_EXPORT int zx_aaaans(zx_session_info_* session, zx_stand_info_* info, int t, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return token_text(session, info, t, &stand_info_token::entering, text);
}

ZX_EXPORT int zx_stand_info_uppercased_token_get(zx_session_info_* session, zx_stand_info_* info, int t, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return token_text(session, info, t, &stand_info_token::upper, text);
}

ZX_EXPORT int zx_aaaant(zx_session_info_* session, zx_stand_info_* info, int t, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return token_text(session, info, t, &stand_info_token::normalized, text);
}

ZX_EXPORT int zx_aaaanu(zx_session_info_* session, zx_stand_info_* info, int t, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return token_text(session, info, t, &stand_info_token::standardized, text);
}

ZX_EXPORT int zx_stand_info_norm_token_get_per_regexlib(zx_session_info_* session, zx_stand_info_* info, int t,
                                                        int k, int* flag, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return list_entry(session, info, t, &stand_info_token::regexlibs, k, flag, text);
}

ZX_EXPORT int zx_stand_info_stdz_token_get_per_scheme(zx_session_info_* session, zx_stand_info_* info, int t, int k,
                                                      int* flag, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return list_entry(session, info, t, &stand_info_token::schemes, k, flag, text);
}

// The flag and the text are fields of the token itself, not entries of a list, so neither shared
// helper fits; the order of checks follows list_entry.
ZX_EXPORT int zx_stand_info_cased_token_get(zx_session_info_* session, zx_stand_info_* info, int t, int* flag,
                                            char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  if (!flag || !text) return E_ARG;
  *flag = 0;
  clear_text(text);
  const stand_info_token* tok = nullptr;
  if (int rc = token_at(info, t, &tok); rc || !tok) return rc;
  *flag = static_cast<int>(tok->case_applied);
  return api_text_out(session, tok->cased.c_str(), text, TEXT_OUT, 1);
}

ZX_EXPORT int zx_aaaarn(zx_session_info_* session, zx_stand_info_* info, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  if (!text) return E_ARG;
  clear_text(text);
  // The joined text belongs to the whole run, so there is no token index to check; without a body
  // the answer is an empty text and 0.
  if (!info || !info->body) return 0;
  return api_text_out(session, info->body->joined.c_str(), text, TEXT_OUT, 1);
}
