// The identification run exports and the accessors of their result record.
// The identity accessors come in pairs, after the run and in snapshot s;
// each pair reads one field through the same lookup (s = -1: after the run).
#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/ident/enty_defn.h"
#include "engine/run/ident/enty_run.h"
#include "engine/run/morph/morph_info.h"
#include "engine/run/parse/pars_soln.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// Both definition lookups below, by index and by name, ask for this kind.
constexpr uint32_t KIND = DK_IDENT;
// Beyond any snapshot index a caller can pass.
constexpr int64_t AFTER_RUN = -(int64_t{1} << 40);
// Texts go out with room for a terminator of up to four bytes.
constexpr size_t TEXT_OUT_MAX = ZX_IDENT_TEXT_SIZE - 4;

// The path every run export ends in: convert the input, fetch the definition, run it, convert the
// answer. A null info runs without a record. The result is a failure code if any step failed,
// otherwise the input conversion's warning, otherwise the code of the output conversion.
int identify_by_index(zx_session_info_& s, int index, const char* input, char* value, zx_ident_info* info) {
  int in_warning = 0;
  host_text_in<IDENT_TEXT_MAX> in;
  // A nonzero return ends the call, while a warning comes back apart in in_warning and lets the
  // run go on.
  if (int rc = in.take(&s, input, in_warning)) return rc;
  defn_record* d = nullptr;
  if (int rc = defn_record_get(&s, KIND, index, &d); rc < 0) return rc;
  // ident_run needs exactly this much room: IDENT_VALUE_MAX bytes and the terminator.
  char answer[IDENT_VALUE_MAX + 1];
  if (int rc = ident_run(s, *d, in.c_str(), answer, info)) return rc;
  const int out = api_text_out(&s, answer, value, TEXT_OUT_MAX, 1);
  // A failed output conversion outranks a warning about the input; only when the output succeeded
  // is the warning reported.
  if (out < 0) return out;
  return in_warning ? in_warning : out;
}

// Zeroes four bytes, not one, because the host's terminator may be that wide. The exports call it
// before the work starts, so a call that fails later leaves an empty text; the caller's buffer
// must hold at least four bytes.
void text_clear(char* out) { std::memset(out, 0, 4); }

// ---- the identity lookup ----

// What an accessor reads: a value's state after the run or in a snapshot,
// one of its hits, one of that hit's solutions.
struct pick {
  // Borrowed from the record, like hit and solution below: the pointers hold only until the record
  // is emptied, refilled or deleted.
  const ident_state* state = nullptr;
  // Index into identities, kept because a snapshot state carries no text: the value's name is read
  // from there for snapshots too.
  size_t value = 0;
  // Stays null when the accessor reads at identity depth.
  const ident_pattern_hit* hit = nullptr;
  // Set at solution depth only. The hit's solution set owns it, so nobody here frees it.
  parse_solution* solution = nullptr;
};

// Snapshot rows lie end to end, one state per identity: with 3 identities, value 1 of snapshot 2
// is state 2 * 3 + 1 = 7. Nothing is checked here, so callers must have checked s and v.
const ident_state& state_at(const zx_ident_info& info, int64_t s, size_t v) {
  return s == AFTER_RUN ? info.identities[v].now
                        : info.snapshot_states[static_cast<size_t>(s) * info.identities.size() + v];
}

// How deep an accessor reads: the identity, one of its hits, or one of that
// hit's solutions.
enum class depth { identity, hit, solution };

// Identity position i of snapshot s (AFTER_RUN: after the run), its hit p
// and solution k as deep as the accessor reads.  -2001 for any index out of
// range, negative ones included.
int pick_get(const zx_ident_info& info, int64_t s, int32_t i, int32_t p, int32_t k, depth d, pick& out) {
  // Only the AFTER_RUN constant selects the state after the run. It lies below the range of a
  // 32-bit int, so a caller's s of -1 cannot be mistaken for it and gets E_INDEX.
  if (s != AFTER_RUN && (s < 0 || s >= int64_t{info.snapshots})) return E_INDEX;
  if (i < 0) return E_INDEX;
  // Positions count only values with a nonzero score, negative ones included. With scores 0, 5, 0,
  // -2, position 0 is value 1 and position 1 is value 3.
  int32_t left = i;
  bool found = false;
  for (size_t v = 0; v < info.identities.size() && !found; ++v) {
    const ident_state& st = state_at(info, s, v);
    // The score test comes first so that left goes down only for values that count; swapping the
    // two tests would number the zero scores as well.
    if (st.score != 0 && left-- == 0) {
      out.state = &st;
      out.value = v;
      found = true;
    }
  }
  if (!found) return E_INDEX;
  if (d == depth::identity) return 0;
  // Must come before the cast to size_t below, which would turn a negative p into a huge index.
  if (p < 0) return E_INDEX;
  // Hits are numbered from the oldest, although the chain is linked from the newest.
  out.hit = ident_state_hit(*out.state, static_cast<size_t>(p));
  if (!out.hit) return E_INDEX;
  if (d == depth::hit) return 0;
  const ident_solution_set* set = out.hit->solutions.get();
  // A word-category hit has no solution set, so every k is out of range for it, in line with the
  // solution count of 0 that number_get reports.
  if (k < 0 || !set || static_cast<size_t>(k) >= set->copies.size()) return E_INDEX;
  out.solution = set->copies[static_cast<size_t>(k)];
  return 0;
}

// Counts by the same test pick_get uses for positions, so for the same s the valid identity
// positions run from 0 to this count less one. The caller checks s first, since state_at does not.
int count_nonzero(const zx_ident_info& info, int64_t s) {
  int n = 0;
  for (size_t v = 0; v < info.identities.size(); ++v)
    if (state_at(info, s, v).score != 0) ++n;
  return n;
}

// The fields the pairs read.
enum class field { value, score, stop, hits, root, sought, pattern, hit_stop, weight, matched, solutions, sol_score };

// Tells pick_get how far to go. number_get and text_get use at.hit and at.solution without a null
// test, so a field that reads a solution must be listed here: under the default it would meet a
// null solution pointer.
depth depth_of(field f) {
  switch (f) {
    case field::value:
    case field::score:
    case field::stop:
    case field::hits: return depth::identity;
    case field::sol_score: return depth::solution;
    default: return depth::hit;
  }
}

// A number field of identity i (hit p, solution k) in snapshot s into *out;
// a null record gives 0.
int number_get(const zx_ident_info* info, int64_t s, int32_t i, int32_t p, int32_t k, field f, int* out) {
  // Tested before anything else, because the next step writes through it. From then on a failed
  // lookup leaves 0 in *out.
  if (!out) return E_ARG;
  *out = 0;
  // Without a record the indices are not looked at: any i, p or k succeeds with 0.
  if (!info) return 0;
  pick at;
  if (int rc = pick_get(*info, s, i, p, k, depth_of(f), at)) return rc;
  switch (f) {
    case field::score: *out = at.state->score; break;
    case field::stop: *out = static_cast<int>(at.state->stop); break;
    case field::hits: *out = static_cast<int>(at.state->hits); break;
    case field::pattern: *out = static_cast<int>(at.hit->pattern); break;
    case field::hit_stop: *out = static_cast<int>(at.hit->stop); break;
    case field::weight: *out = at.hit->weight; break;
    // A hit without a solution set, such as a word-category hit, counts 0 solutions instead of
    // failing.
    case field::solutions: *out = at.hit->solutions ? static_cast<int>(at.hit->solutions->copies.size()) : 0; break;
    case field::sol_score: *out = at.solution->score; break;
    // Reached by the text fields, which text_get serves.
    default: return E_ARG;
  }
  return 0;
}

// A text field, out through the interface conversion.
int text_get(zx_session_info_* session, const zx_ident_info* info, int64_t s, int32_t i, int32_t p, field f,
             char* out) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(out));
  text_clear(out);
  if (!info) return 0;
  pick at;
  // No text field reads a solution, so k is passed as -1, which pick_get would refuse if a field
  // ever asked for that depth.
  if (int rc = pick_get(*info, s, i, p, -1, depth_of(f), at)) return rc;
  const std::string* text = nullptr;
  // Values and category names share the value limit. Matched words can run as long as the input
  // text, so that field alone gets the wider limit.
  size_t limit = IDENT_VALUE_MAX;
  switch (f) {
    case field::value: text = &info->identities[at.value].value; break;
    case field::root: text = &at.hit->root; break;
    case field::sought: text = &at.hit->sought; break;
    case field::matched:
      text = &at.hit->matched;
      limit = TEXT_OUT_MAX;
      break;
    default: return E_ARG;
  }
  return boundary([&] { return api_text_out(session, text->c_str(), out, limit, 1); });
}

// Hands out a rule of one recorded solution. The solution is the record's own copy, so the
// definition may have been re-compiled or unloaded since the run.
int rule_get(zx_session_info_* session, zx_ident_info* ident_info, int64_t s, int32_t i, int32_t p, int32_t k,
             zx_solution_rule** rule) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(ident_info), ZX_ARG(rule));
  *rule = nullptr;
  pick at;
  // *rule is already null here, so a bad index leaves the caller with a null rule and not a stale
  // one.
  if (int rc = pick_get(*ident_info, s, i, p, k, depth::solution, at)) return rc;
  return solution_rule_get(*session, *at.solution, rule);
}

// Bounds-checked read of one word. The text stays in the record's token pool, so the caller must
// convert or copy it before the record is emptied.
int word_get(const word_list& words, int32_t i, const char** text) {
  if (i < 0 || i >= word_list_count(words)) return E_INDEX;
  *text = word_list_word(words, i)->text;
  return 0;
}

}  // namespace

// ---- runs ----

ZX_EXPORT int zx_identify_by_index(zx_session_info_* session, int index, const char* input, char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(input), ZX_ARG(value));
  // Cleared before the index is looked up, so an unknown index leaves an empty value as well.
  text_clear(value);
  return boundary([&] { return identify_by_index(*session, index, input, value, nullptr); });
}

// The run by name, with an optional record. It resolves the name to an index and then takes the
// same path as zx_identify_by_index, so both give the same answer for one definition.
ZX_EXPORT int zx_aaaatp(zx_session_info_* session, const char* name, const char* input, char* value,
                        zx_ident_info* info) {
  ZX_RECORD_KINDS_S(session, info);
  // Missing texts are reported ahead of a missing session: a null name with a null session gives
  // E_ARG.
  if (!name || !input || !value) return E_ARG;
  if (!session) return E_NO_SESSION;
  call_begin(*session);  // its own budgets, as every export's
  text_clear(value);
  return boundary([&] {
    int32_t index = -1;
    // Only negative codes mean that the name was not resolved; anything else goes on with the
    // index.
    if (int rc = defn_index_get_by_name(session, KIND, name, NAME_CONVERT, &index); rc < 0) return rc;
    return identify_by_index(*session, index, input, value, info);
  });
}

ZX_EXPORT int zx_identify(zx_session_info_* session, const char* name, const char* input, char* value) {
  return zx_aaaatp(session, name, input, value, nullptr);
}

// ---- the record ----

ZX_EXPORT int zx_aaaati(zx_ident_info** info) {
  // Makes an empty record together with its word analysis. *info is set only once both exist, so
  // on failure the caller holds null and has nothing to delete.
  if (!info) return E_ARG;
  *info = nullptr;
  // When fault_hit() answers true, the code takes the same path as a failed allocation.
  auto* made = fault_hit() ? nullptr : new (std::nothrow) zx_ident_info;
  if (!made) return E_NO_MEMORY;
  if (int rc = morph_analyzer_info_create(&made->morph)) {
    // The record is not yet in the caller's hands, so it has to be deleted here.
    delete made;
    return rc;
  }
  *info = made;
  return 0;
}

// Frees the record with all it owns. Pointers obtained from it, such as its word analysis, must
// not be used afterwards.
ZX_EXPORT int zx_aaaatj(zx_ident_info* info) {
  ZX_RECORD_KINDS(info);
  delete info;
  return 0;
}

ZX_EXPORT int zx_aaaatk(zx_session_info_* session, zx_ident_info* info, char* value) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info), ZX_ARG(value));
  return boundary([&] { return api_text_out(session, info->known_value.c_str(), value, IDENT_VALUE_MAX, 1); });
}

// Gives -1 when no known identity answered the run. An index of 0 or more also means that the run
// ended before preprocessing.
ZX_EXPORT int zx_ident_info_known_identity_index_get(zx_session_info_* session, zx_ident_info* info, int* index) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  if (!info || !index) return E_ARG;
  *index = info->known_index;
  return 0;
}

ZX_EXPORT int zx_ident_info_any_preprocessing_regexlib_matched_get(zx_session_info_* session, zx_ident_info* info,
                                                                   int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  if (!info || !matched) return E_ARG;
  *matched = static_cast<int>(info->any_matched);
  return 0;
}

ZX_EXPORT int zx_ident_info_preprocessed_info_get(zx_session_info_* session, zx_ident_info* info, int k, char* text,
                                                  int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text), ZX_ARG(matched));
  text_clear(text);
  *matched = 0;
  // A known identity answers before any preprocessing, so there are no steps to show: any k then
  // succeeds with an empty text and 0, as it does without a record.
  if (!info || info->known_index >= 0) return 0;
  if (k < 0 || static_cast<size_t>(k) >= info->preproc.size()) return E_INDEX;
  const zx_ident_info::preproc_step& step = info->preproc[static_cast<size_t>(k)];
  *matched = static_cast<int>(step.matched);
  return boundary([&] { return api_text_out(session, step.text.c_str(), text, TEXT_OUT_MAX, 1); });
}

// Counts the chopped words, which are kept apart from the analysed ones. The count bounds i in
// zx_aaaayt.
ZX_EXPORT int zx_aaaayu(zx_ident_info* info, int* count) {
  ZX_RECORD_KINDS(info);
  if (!info || !count) return E_ARG;
  *count = word_list_count(info->chopped);
  return 0;
}

ZX_EXPORT int zx_aaaayt(zx_session_info_* session, zx_ident_info* info, int i, char* word) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  // A null record or buffer answers with the index code here, and the buffer is left as it was.
  if (!info || !word) return E_INDEX;
  text_clear(word);
  const char* text = nullptr;
  if (int rc = word_get(info->chopped, i, &text)) return rc;
  return boundary([&] { return api_text_out(session, text, word, TEXT_OUT_MAX, 1); });
}

// Lends the record's own word analysis. The pointer stays with the record, and the next run given
// this record refills what it points to.
ZX_EXPORT int zx_ident_info_morph_analyzer_info_get(zx_session_info_* session, zx_ident_info* info,
                                                    zx_morph_analyzer_info** ma_info) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  if (!info || !ma_info) return E_ARG;
  *ma_info = info->morph;
  return 0;
}

ZX_EXPORT int zx_aaaaze(zx_session_info_* session, zx_ident_info* ident_info, zx_solution_rule* rule,
                        char* rule_string) {
  ZX_RECORD_KINDS_S(session, ident_info, rule);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(ident_info), ZX_ARG(rule), ZX_ARG(rule_string));
  text_clear(rule_string);
  return boundary([&] {
    char text[IDENT_TEXT_ROOM];
    // The rule is spelled out over the analysed words, not the chopped ones that zx_aaaayt reads.
    // The size passed is 1024 + 1 = 1025 bytes, which fits the 1028-byte buffer; only a negative
    // code stops the call.
    if (int rc = solution_rule_string_get(*session, *rule, ident_info->analysed, text, IDENT_TEXT_MAX + 1); rc < 0)
      return rc;
    return api_text_out(session, text, rule_string, TEXT_OUT_MAX, 1);
  });
}

// Bounds i for the accessors that read the state after the run. A null record counts 0 identities.
ZX_EXPORT int zx_aaaayv(zx_ident_info* info, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  *count = info ? count_nonzero(*info, AFTER_RUN) : 0;
  return 0;
}

// Bounds s for the snapshot accessors, which take 0 up to this count less one.
ZX_EXPORT int zx_ident_info_snapshot_count_get(zx_ident_info* info, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  *count = info ? static_cast<int>(info->snapshots) : 0;
  return 0;
}

ZX_EXPORT int zx_ident_info_snapshot_id_count_get(zx_session_info_* session, zx_ident_info* info, int s, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  if (!count) return E_ARG;
  *count = 0;
  if (!info) return 0;
  // This must precede the count, since state_at indexes the snapshot rows unchecked. The sign is
  // tested first because the cast would hide it.
  if (s < 0 || static_cast<uint32_t>(s) >= info->snapshots) return E_INDEX;
  *count = count_nonzero(*info, s);
  return 0;
}

// ---- identities: after the run ----

ZX_EXPORT int zx_aaaazl(zx_session_info_* session, zx_ident_info* info, int i, char* value) {
  ZX_RECORD_KINDS_S(session, info);
  return text_get(session, info, AFTER_RUN, i, -1, field::value, value);
}
// Positions skip zero scores, so success with a score of 0 means that the record was null.
ZX_EXPORT int zx_aaaazj(zx_ident_info* info, int i, int* score) {
  ZX_RECORD_KINDS(info);
  return number_get(info, AFTER_RUN, i, -1, -1, field::score, score);
}
// The flag in the value's state; the flag of one single hit is read by zx_aaaazg.
ZX_EXPORT int zx_aaaazk(zx_ident_info* info, int i, int* stop) {
  ZX_RECORD_KINDS(info);
  return number_get(info, AFTER_RUN, i, -1, -1, field::stop, stop);
}
// Bounds p in the accessors below that read one hit of identity i.
ZX_EXPORT int zx_aaaayw(zx_ident_info* info, int i, int* count) {
  ZX_RECORD_KINDS(info);
  return number_get(info, AFTER_RUN, i, -1, -1, field::hits, count);
}
ZX_EXPORT int zx_aaaazf(zx_session_info_* session, zx_ident_info* info, int i, int p, char* root) {
  ZX_RECORD_KINDS_S(session, info);
  return text_get(session, info, AFTER_RUN, i, p, field::root, root);
}
ZX_EXPORT int zx_aaabzz(zx_session_info_* session, zx_ident_info* info, int i, int p, char* sought) {
  ZX_RECORD_KINDS_S(session, info);
  return text_get(session, info, AFTER_RUN, i, p, field::sought, sought);
}
ZX_EXPORT int zx_aaaazg(zx_ident_info* info, int i, int p, int* stop) {
  ZX_RECORD_KINDS(info);
  return number_get(info, AFTER_RUN, i, p, -1, field::hit_stop, stop);
}
ZX_EXPORT int zx_aaaazi(zx_ident_info* info, int i, int p, int* weight) {
  ZX_RECORD_KINDS(info);
  return number_get(info, AFTER_RUN, i, p, -1, field::weight, weight);
}
// Gives the first solution's words for a parsed hit, or the single matching word for a
// word-category hit.
ZX_EXPORT int zx_aaaazh(zx_session_info_* session, zx_ident_info* info, int i, int p, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return text_get(session, info, AFTER_RUN, i, p, field::matched, text);
}
// Bounds k in zx_aaabab and zx_aaaazc; it is 0 for a word-category hit, so those two then refuse
// every k.
ZX_EXPORT int zx_aaaayx(zx_ident_info* info, int i, int p, int* count) {
  ZX_RECORD_KINDS(info);
  return number_get(info, AFTER_RUN, i, p, -1, field::solutions, count);
}
ZX_EXPORT int zx_aaabab(zx_ident_info* info, int i, int p, int k, int* score) {
  ZX_RECORD_KINDS(info);
  return number_get(info, AFTER_RUN, i, p, k, field::sol_score, score);
}
ZX_EXPORT int zx_aaaazc(zx_session_info_* session, zx_ident_info* ident_info, int i, int p, int k,
                        zx_solution_rule** rule) {
  ZX_RECORD_KINDS_S(session, ident_info);
  return rule_get(session, ident_info, AFTER_RUN, i, p, k, rule);
}

// ---- identities: in snapshot s ----

ZX_EXPORT int zx_ident_info_snapshot_id_value_get(zx_session_info_* session, zx_ident_info* info, int s, int i,
                                                  char* value) {
  ZX_RECORD_KINDS_S(session, info);
  // Position i is counted anew in each snapshot. If the scores are 0, 5 in snapshot 0 and 3, 5
  // after the run, position 0 is value 1 in the first and value 0 in the second, so a position
  // must not be carried from one to the other.
  return text_get(session, info, s, i, -1, field::value, value);
}
ZX_EXPORT int zx_ident_info_snapshot_id_score_get(zx_session_info_* session, zx_ident_info* info, int s, int i, int* score) {
  ZX_RECORD_KINDS_S(session, info);
  // number_get never sees the session, so this check has to stand here. The snapshot accessors
  // that take no session go straight to the lookup.
  if (!session) return E_NO_SESSION;
  return number_get(info, s, i, -1, -1, field::score, score);
}
ZX_EXPORT int zx_ident_info_snapshot_id_stop_flag_get(zx_ident_info* info, int s, int i, int* stop) {
  ZX_RECORD_KINDS(info);
  return number_get(info, s, i, -1, -1, field::stop, stop);
}
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_count_get(zx_ident_info* info, int s, int i, int* count) {
  ZX_RECORD_KINDS(info);
  return number_get(info, s, i, -1, -1, field::hits, count);
}
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_root_cat_get(zx_session_info_* session, zx_ident_info* info, int s,
                                                             int i, int p, char* root) {
  ZX_RECORD_KINDS_S(session, info);
  return text_get(session, info, s, i, p, field::root, root);
}
// Links a hit back to its pattern in the definition. The number was stored by the run, so it
// refers to the pattern order of that time. This field has no accessor for the state after the
// run.
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_pat_index_in_defn_get(zx_session_info_* session, zx_ident_info* info,
                                                                      int s, int i, int p, int* index) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  return number_get(info, s, i, p, -1, field::pattern, index);
}
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_sought_cat_get(zx_session_info_* session, zx_ident_info* info, int s,
                                                               int i, int p, char* sought) {
  ZX_RECORD_KINDS_S(session, info);
  return text_get(session, info, s, i, p, field::sought, sought);
}
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_stop_flag_get(zx_session_info_* session, zx_ident_info* info, int s, int i,
                                                              int p, int* stop) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  return number_get(info, s, i, p, -1, field::hit_stop, stop);
}
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_weight_get(zx_session_info_* session, zx_ident_info* info, int s, int i,
                                                           int p, int* weight) {
  ZX_RECORD_KINDS_S(session, info);
  if (!session) return E_NO_SESSION;
  return number_get(info, s, i, p, -1, field::weight, weight);
}
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_string_get(zx_session_info_* session, zx_ident_info* info, int s,
                                                           int i, int p, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return text_get(session, info, s, i, p, field::matched, text);
}
// Bounds k for the solution score and rule of the same snapshot, identity and hit.
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_solution_count_get(zx_ident_info* info, int s, int i, int p,
                                                                   int* count) {
  ZX_RECORD_KINDS(info);
  return number_get(info, s, i, p, -1, field::solutions, count);
}
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_solution_score_get(zx_ident_info* info, int s, int i, int p, int k,
                                                                   int* score) {
  ZX_RECORD_KINDS(info);
  return number_get(info, s, i, p, k, field::sol_score, score);
}
// Hits are shared between snapshots and numbered from the oldest, so for one value hit p stays the
// same hit in later snapshots; only the identity position i may move.
ZX_EXPORT int zx_ident_info_snapshot_id_pattern_solution_rule_get(zx_session_info_* session, zx_ident_info* ident_info,
                                                                  int s, int i, int p, int k, zx_solution_rule** rule) {
  ZX_RECORD_KINDS_S(session, ident_info);
  return rule_get(session, ident_info, s, i, p, k, rule);
}
