// Language-guess runs: preprocessing, casing, the n-gram and regex scores,
// their weighing, and what a result record keeps of them.
#include "engine/run/lang/lang_run.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/library.h"
#include "engine/library/scheme/sch.h"
#include "engine/locale/zem.h"
#include "engine/run/lang/lang_defn.h"
#include "platform/uchar.h"

namespace zx {

namespace {

// Turns one text and one definition into a number from 0 to 1000, with the session's workspace
// carrying the intermediate results from step to step. run calls preprocess first, because the
// regex score reads ws.pre and the n-gram score reads ws.cased, and then works out only the scores
// whose bias factor is not zero. The n-gram path reuses earlier work in three layers: the
// upper-cased text, the cut of that text, and the slots and sums found in the joint table. Each
// layer has its own flag or generation, which must be dropped whenever the layer beneath it
// changes. A record is filled along the way and does not change the arithmetic.
constexpr uint32_t BIAS_COUNT = 7;
// Indexed by the stored likelihood. The last weight is negative, so text covered by such a pattern
// pulls the regex average down, even below zero.
const double likelihood_weights[] = {4.0, 2.0, 1.0, 0.5, 0.25, -4.0};

// b of the bias table: -3 ("Scheme Only") .. +3 ("Regex Only").
int bias_b(uint32_t bias) { return static_cast<int>(bias < BIAS_COUNT ? bias : LANG_BIAS_EQUAL) - 3; }

// Callers must check for null: run then fails with E_NO_MEMORY, while lang_defn_prepare skips its
// work.
lang_workspace* workspace_of(zx_session_info_& s) {
  return static_cast<lang_workspace*>(session_part_use(s, SP_LANG_WS));
}

// Clearing the lists only resets their used counts, so the old strings and arrays stay ready for
// refilling. cps is not wiped either; cp_count = 0 is what makes its old contents unreadable.
void info_reset(zx_lang_info& info) {
  info.defn_index = 0;
  info.steps.clear();
  info.any_matched = 0;
  info.cased[0] = 0;
  info.cp_count = 0;
  info.ngrams.clear();
  info.known.clear();
  info.ngram_raw = info.regex_raw = 0.0;
  info.ngram_bias = info.regex_bias = 0.0;
  info.ngram_weighted = info.regex_weighted = 0.0;
  info.final_score = 0.0;
}

// Equal pointers settle it first, which also makes two nulls equal; a null and a real tag count as
// different rules.
bool same_rules(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

// Steps 2 and 3: the preprocessed text into ws.pre, the cased one into
// ws.cased.
int preprocess(zx_session_info_& s, const defn_record& r, const lang_defn_part& p, lang_workspace& ws,
               const char* text, zx_lang_info* info) {
  uchar_bufcopy(text, ws.pre, sizeof ws.pre);
  int rc = regexlib_list_apply(&s, r.preproc_regexlibs, ws.pre, ws.rx, [&](const char* pre, int matched) {
    if (!info) return 0;
    if (fault_hit()) return E_NO_MEMORY;
    // open does not count the entry until close, so a string assignment that throws leaves no
    // half-filled step in the list.
    zx_lang_info::preproc_step& step = info->steps.open();
    step.text.assign(pre);
    step.matched = static_cast<uint32_t>(matched);
    info->steps.close();
    if (matched) info->any_matched = 1;
    return 0;
  });
  if (rc) return rc;
  if (p.options & LANG_CASE_SENSITIVE) {
    uchar_bufcopy(ws.pre, ws.cased, sizeof ws.cased);
  } else {
    // The candidates of one text case it alike unless their rules differ.
    const char* rules = case_locale_lang_tag_get(current_locale_code(&s));
    // The kept upper-casing serves again only if both the source text and the case rules match;
    // the same text can case differently under another locale's rules.
    if (!ws.upper_kept || !same_rules(ws.upper_rules, rules) || std::strcmp(ws.upper_from, ws.pre) != 0) {
      // Dropped before the buffers change and set again only once text, result and rules agree, so
      // an interrupted casing never leaves a mismatched pair marked as usable.
      ws.upper_kept = false;
      uchar_bufcopy(ws.pre, ws.upper, sizeof ws.upper);
      locale_uppercase(&s, ws.upper, sizeof ws.upper);
      std::memcpy(ws.upper_from, ws.pre, std::strlen(ws.pre) + 1);
      ws.upper_rules = rules;
      ws.upper_kept = true;
    }
    std::memcpy(ws.cased, ws.upper, std::strlen(ws.upper) + 1);
  }
  if (info) {
    uchar_bufcopy(ws.cased, info->cased, sizeof info->cased);
    // Taken from the cased text, because lang_info_first_position searches these code points for
    // n-grams that were themselves cut from cased text.
    info->cp_count = static_cast<uint32_t>(text_to_codepoints(info->cased, info->cps, LANG_RECORD_CODEPOINTS));
  }
  return 0;
}

// The distinct n-grams of ws.seq where the text first yields them, with
// their counts, found by packed key (windows of 1 to 4).
void distinct_by_key(lang_workspace& ws, uint32_t window) {
  // Raising the stamp empties the table without touching its slots, since a slot counts as taken
  // only when it carries the current stamp. As an example, the sequence A B A B with window 2
  // yields AB at 0 with count 2 and BA at 1 with count 1.
  if (++ws.seen_stamp == 0) {  // wrapped: no slot may look current
    for (auto& slot : ws.seen) slot.stamp = 0;
    ws.seen_stamp = 1;
  }
  // Masking replaces a modulo and works only while SEEN_SLOTS is a power of two.
  const size_t mask = lang_workspace::SEEN_SLOTS - 1;
  for (size_t at = 0; at + window <= ws.seq_count; ++at) {
    const int32_t* cps = ws.seq + at;
    uint64_t key = 0;
    if (!ngram_pack(cps, window, &key)) {
      // Rare (a code point beyond the packed range): compared in full.
      size_t k = 0;
      // Packed entries are passed over: all windows of one cut have the same length, so an n-gram
      // that fails to pack cannot equal one that did.
      while (k < ws.distinct &&
             (ws.distinct_packed[k] || !std::equal(cps, cps + window, ws.seq + ws.distinct_at[k])))
        ++k;
      if (k == ws.distinct) {
        ws.distinct_at[k] = static_cast<uint32_t>(at);
        ws.distinct_count[k] = 0;
        ws.distinct_packed[k] = false;
        ++ws.distinct;
      }
      ++ws.distinct_count[k];
      continue;
    }
    const size_t hash = ngram_key_hash(key);
    // Probing goes on linearly until it meets the same key or a stale slot. A hash of 515 starts
    // at 515 & 511 = 3 and tries 4 next; slot 511 is followed by 0.
    size_t slot = hash & mask;
    while (ws.seen[slot].stamp == ws.seen_stamp && ws.seen[slot].key != key) slot = (slot + 1) & mask;
    lang_workspace::seen_slot& s = ws.seen[slot];
    if (s.stamp == ws.seen_stamp) {
      ++ws.distinct_count[s.index];
      continue;
    }
    const size_t k = ws.distinct++;
    s = {key, ws.seen_stamp, static_cast<uint32_t>(k)};
    ws.distinct_at[k] = static_cast<uint32_t>(at);
    ws.distinct_count[k] = 1;
    ws.distinct_key[k] = key;
    // Kept with the key so that the joint table and the trained profile can be probed for this
    // n-gram without hashing it again.
    ws.distinct_hash[k] = hash;
    ws.distinct_packed[k] = true;
  }
}

// The same through the work profile, for longer windows.
int distinct_by_profile(lang_workspace& ws, uint32_t options, uint32_t window) {
  ngram_profile& work = *ws.profile;
  // The work profile is shared by all cuts of the session, so the counts of the previous one must
  // go before the new options and window are set.
  ngram_profile_clear(work);
  work.options = options;
  work.window = window;
  if (int rc = ngram_profile_sequence_add(work, ws.seq, ws.seq_count, 1)) return rc;
  // The whole sequence has been counted by now, so word1 is final when a pair is first met. word2
  // serves as a mark: the first window to reach a pair stamps it and emits the n-gram, and later
  // windows with the same n-gram skip it.
  const uintptr_t stamp = ++ws.stamp;
  for (size_t at = 0; at + window <= ws.seq_count; ++at) {
    hash_pair* counted = ngram_profile_pair(work, ws.seq + at);
    if (!counted || counted->word2 == stamp) continue;
    counted->word2 = stamp;
    ws.distinct_at[ws.distinct] = static_cast<uint32_t>(at);
    ws.distinct_count[ws.distinct] = static_cast<uint32_t>(counted->word1);
    ws.distinct_packed[ws.distinct] = false;
    ++ws.distinct;
  }
  return 0;
}

// Cuts ws.cased into its n-grams unless the workspace holds that cut.
int work_profile_fill(zx_session_info_& s, lang_workspace& ws, uint32_t options, uint32_t window) {
  // Locales that case alike cut alike: the case rules, not the locale, count.
  const char* rules = case_locale_lang_tag_get(current_locale_code(&s));
  // Everything that shapes a cut is compared. The text alone would not do, since another window or
  // the marker option cuts the same text differently.
  if (ws.cut_kept && ws.cut_window == window && ws.cut_options == options && same_rules(ws.cut_rules, rules) &&
      std::strcmp(ws.cut_text, ws.cased) == 0)
    return 0;
  // Invalid until the end of the function, so a cut that fails halfway is never taken for a kept
  // one.
  ws.cut_kept = false;
  ws.distinct = 0;
  // The slots point to the n-grams of the old cut; 0 makes ngram_score look them up again.
  ws.slots_generation = 0;
  if (int rc = ngram_text_cut(&s, options, ws.cased, ws.seq, &ws.seq_count)) return rc;
  // The number of windows, repeats included: 10 code points with window 3 give 8. A sequence
  // shorter than the window gives 0, where the bare subtraction would wrap around.
  ws.total = ws.seq_count >= window ? static_cast<uint32_t>(ws.seq_count - window + 1) : 0;
  if (window <= 4) {
    distinct_by_key(ws, window);
  } else if (int rc = distinct_by_profile(ws, options, window)) {
    return rc;
  }
  std::memcpy(ws.cut_text, ws.cased, sizeof ws.cut_text);
  ws.cut_window = window;
  ws.cut_options = options;
  ws.cut_rules = rules;
  ws.cut_kept = true;
  return 0;
}

// The slot of each distinct n-gram of the cut in the joint table and, when
// all were packed, every column's sum S in the same pass.
void joint_slots_find(lang_workspace& ws) {
  constexpr size_t C = ngram_joint::COLUMNS;
  const ngram_joint& j = ws.joint;
  bool all_packed = true;
  // Prefetching runs as a pass of its own, so that the memory loads overlap before the lookups
  // below need them.
  for (size_t k = 0; k < ws.distinct; ++k)
    if (ws.distinct_packed[k])
      ngram_joint_prefetch(j, ws.distinct_hash[k]);
    else
      all_packed = false;
  // A null slot means that the n-gram was not found in the joint table or could not be packed.
  // Both cases can share it because the sums are made only when every n-gram was packed.
  for (size_t k = 0; k < ws.distinct; ++k)
    ws.distinct_slot[k] = ws.distinct_packed[k] ? ngram_joint_find(j, ws.distinct_key[k], ws.distinct_hash[k]) : nullptr;
  ws.sums_ready = false;
  // With sums_ready false, ngram_score adds up the values itself and looks unpacked n-grams up in
  // the trained profile.
  if (!all_packed) return;
  double fl[C];
  const double* values[C];
  for (size_t c = 0; c < C; ++c) {
    const ngram_joint::column& col = j.columns[c];
    // The logarithm is worked out again only when the column's serial has changed. For a trained
    // total of 1000 it is ln(0.0005), about -7.6. A column with serial 0 gets 0 instead, so its
    // total is never used as a divisor.
    if (col.serial != 0 && ws.floor_serial[c] != col.serial) {
      ws.floor_log[c] = std::log(0.5 / static_cast<double>(col.total));
      ws.floor_serial[c] = col.serial;
    }
    fl[c] = col.serial != 0 ? ws.floor_log[c] : 0.0;
    values[c] = col.values.data();
    ws.sums[c] = 0.0;
  }
  double sums[C] = {0};
  for (size_t k = 0; k < ws.distinct; ++k) {
    const double f = static_cast<double>(ws.distinct_count[k]);
    const ngram_joint::slot* slot = ws.distinct_slot[k];
    if (!slot) {
      for (size_t c = 0; c < C; ++c) sums[c] += fl[c] * f;
      continue;
    }
    for (size_t c = 0; c < C; ++c) {
      // The slot stores a 1-based index into the column's values, leaving 0 to say that this
      // profile lacks the n-gram: 3 reads values[c][2], and 0 takes the column's floor.
      const uint16_t v = slot->value[c];
      sums[c] += (v ? values[c][v - 1u] : fl[c]) * f;
    }
  }
  for (size_t c = 0; c < C; ++c) ws.sums[c] = sums[c];
  ws.sums_ready = true;
}

int ngram_score(zx_session_info_& s, defn_record& r, lang_defn_part& p, lang_workspace& ws, double* n_out,
                zx_lang_info* info) {
  *n_out = 0.0;
  const ngram_profile& trained = *p.profile;
  // Tested before the trained flag, so a definition with an empty profile scores 0 rather than
  // failing as untrained.
  if (trained.total == 0) return 0;
  if (!p.trained) {
    if (!is_edit(s)) return E_LANG_UNTRAINED;
    // Only negative codes stop the run. The reference taken above is read again afterwards, so
    // training has to refill the same profile object.
    if (int rc = lang_defn_profile_train(s, r); rc < 0) return rc;
    if (trained.total == 0) return 0;
  }
  // A window outside what a profile takes was never trained either.
  if (p.window < 1 || p.window > static_cast<int32_t>(NGRAM_WINDOW_MAX)) return 0;
  const uint32_t window = static_cast<uint32_t>(p.window);

  uint32_t options = NGRAM_SQUASH;
  if (p.options & LANG_CASE_SENSITIVE) options |= NGRAM_KEEP_CASE;
  if (p.options & LANG_USE_BOOKENDS) options |= NGRAM_MARKERS;
  if (int rc = work_profile_fill(s, ws, options, window)) return rc;

  if (info) {
    if (fault_hit()) return E_NO_MEMORY;
    info->ngrams.reserve(ws.distinct);
  }
  const bool packed = ngram_profile_packed_ready(trained, window);
  // The cut's n-grams are found once in the joint table for every
  // candidate; a profile that cannot be joined is probed on its own.
  const int column = packed ? ngram_joint_column(ws.joint, trained, window) : -1;
  // Compared after ngram_joint_column, which may have joined this profile and so changed the
  // table. Candidates that find the generation unchanged reuse the slots and sums of the first
  // one.
  if (column >= 0 && ws.slots_generation != ws.joint.generation) {
    joint_slots_find(ws);
    ws.slots_generation = ws.joint.generation;
  } else if (packed && column < 0) {
    for (size_t k = 0; k < ws.distinct; ++k)
      if (ws.distinct_packed[k]) ngram_profile_prefetch_packed(trained, ws.distinct_hash[k]);
  }
  // fl as the joint pass worked it out for this profile, else anew (alike).
  const double fl = column >= 0 && ws.floor_serial[column] == trained.serial
                        ? ws.floor_log[column]
                        : std::log(0.5 / static_cast<double>(trained.total));
  const bool summed = column >= 0 && ws.sums_ready;
  double sum = summed ? ws.sums[column] : 0.0;
  // The loop below is still needed for a record even when the sum is known, because it writes the
  // n-gram entries.
  if (summed && !info) {
    // Nothing more to look up.
  } else for (size_t k = 0; k < ws.distinct; ++k) {
    const int32_t* cps = ws.seq + ws.distinct_at[k];
    const uint32_t f = ws.distinct_count[k];
    ngram_value v;
    if (column >= 0 && ws.distinct_packed[k]) {
      v.found = ngram_joint_value(ws.joint, ws.distinct_slot[k], static_cast<size_t>(column), &v.log);
    } else if (packed && ws.distinct_packed[k]) {
      v.found = ngram_profile_find_packed(trained, ws.distinct_key[k], ws.distinct_hash[k], &v.log);
    } else if (int rc = ngram_profile_lookup(trained, cps, &v)) {
      return rc;
    }
    // With the joint sum already taken, adding here would count every n-gram twice.
    if (!summed) sum += (v.found ? v.log : fl) * static_cast<double>(f);
    if (info) {
      if (fault_hit()) return E_NO_MEMORY;
      zx_lang_info::input_ngram& rec = info->ngrams.open();
      rec.cps.assign(cps, cps + window);
      // One place more than the window, because codepoints_to_text is given no length and needs
      // the closing 0.
      int32_t ended[NGRAM_WINDOW_MAX + 1];
      std::copy(cps, cps + window, ended);
      ended[window] = 0;
      char text[NGRAM_WINDOW_MAX * 4 + 1];
      codepoints_to_text(ended, text, sizeof text);
      rec.text.assign(text);
      rec.frequency = f;
      info->ngrams.close();
    }
  }
  const double t = static_cast<double>(ws.total);
  if (ws.total == 0) return 0;
  // Maps the sum onto a scale where all n-grams unknown gives 0 and all at the profile's best
  // value gives 1000. With best -2, fl -8, 10 n-grams and a sum of -50, it is 1000 x (-50 + 80) /
  // (-20 + 80) = 500.
  const double denominator = trained.best * t - fl * t;
  if (denominator == 0.0) return 0;
  const double n = 1000.0 * (sum - fl * t) / denominator;
  *n_out = std::isfinite(n) ? n : 0.0;
  return 0;
}

int regex_score(zx_session_info_& s, const lang_defn_part& p, lang_workspace& ws, double* r_out,
                zx_lang_info* info) {
  *r_out = 0.0;
  if (p.known.empty()) return 0;
  if (info) {
    if (fault_hit()) return E_NO_MEMORY;
    info->known.reserve(p.known.size());
  }
  double sum = 0.0;
  for (const lang_known_regexlib& e : p.known) {
    regexlib* lib = nullptr;
    if (int rc = regexlib_get_by_index(&s, e.regexlib, &lib)) return rc;
    int covered = 0, length = 0;
    // Matched against the preprocessed text, not the cased one, so the patterns see the original
    // letter case.
    regexlib_match_count_text(&s, *lib, ws.pre, ws.rx, nullptr, &covered, &length);
    // An empty text contributes 0 instead of dividing by zero. Covering 5 of 10 bytes at weight 4
    // gives 2.0, so a single term can exceed 1.
    const double term =
        length > 0 ? static_cast<double>(covered) * lang_likelihood_weight(e.likelihood) / length : 0.0;
    sum += term;
    if (info) {
      if (fault_hit()) return E_NO_MEMORY;
      zx_lang_info::known_result& k = info->known.open();
      k.regexlib.assign(library_name<regexlib_kind>(s, e.regexlib));  // in place: no heap once warm
      k.likelihood = e.likelihood;
      k.covered = static_cast<uint32_t>(covered);
      k.score = term * 1000.0;
      info->known.close();
    }
  }
  // Averaged over all known regexlibs, including those that matched nothing: terms of 2.0 and 0
  // give 1000. Only the upper end is capped here; a negative result goes on to lang_score_total
  // and can offset the n-gram score.
  const double r = 1000.0 * sum / static_cast<double>(p.known.size());
  *r_out = r >= 1000.0 ? 1000.0 : r;
  return 0;
}

int run(zx_session_info_& s, defn_record& r, int32_t index, const char* text, int32_t* score, zx_lang_info* info) {
  lang_defn_part* p = lang_part(r);
  if (!p || !p->profile) return E_INDEX;
  lang_workspace* ws = workspace_of(s);
  if (!ws || !ws->profile) return E_NO_MEMORY;
  if (info) {
    info_reset(*info);
    info->defn_index = static_cast<uint32_t>(index);
  }
  if (int rc = preprocess(s, r, *p, *ws, text, info)) return rc;

  const int b = bias_b(p->bias);
  double n = 0.0, rx = 0.0;
  // With the bias at "Regex Only" the n-gram factor is 0. Skipping the score also lets an
  // untrained definition run outside an edit session.
  if (b != 3)
    if (int rc = ngram_score(s, r, *p, *ws, &n, info)) return rc;
  if (b != -3)
    if (int rc = regex_score(s, *p, *ws, &rx, info)) return rc;

  const double fn = lang_bias_ngram_factor(p->bias);
  const double fr = lang_bias_regex_factor(p->bias);
  const double total = lang_score_total(p->bias, n, rx);
  if (info) {
    info->ngram_raw = n;
    info->regex_raw = rx;
    info->ngram_bias = fn;
    info->regex_bias = fr;
    info->ngram_weighted = fn * n;
    info->regex_weighted = fr * rx;
    info->final_score = total;
  }
  *score = static_cast<int32_t>(total);
  return 0;
}

// The standard's number as atoi reads it.
long long standard_number(const std::string& standard) { return std::strtoll(standard.c_str(), nullptr, 10); }

}  // namespace

// The two factors always add up to 1, so two scores within 0 to 1000 cannot weigh out above 1000.
// A bias one step towards regex (b = 1) gives 1/3 here and 2/3 for the regex score.
double lang_bias_ngram_factor(uint32_t bias) { return 0.5 * (3 - bias_b(bias)) / 3.0; }
double lang_bias_regex_factor(uint32_t bias) { return 0.5 * (3 + bias_b(bias)) / 3.0; }
double lang_likelihood_weight(uint32_t likelihood) {
  return likelihood_weights[likelihood < 6 ? likelihood : LANG_LIKELIHOOD_MEDIUM];
}

double lang_score_total(uint32_t bias, double n, double r) {
  // A negative regex score can take the total below zero: at equal bias, 500 and -1000 give -250,
  // which is returned as 0.
  const double total = lang_bias_ngram_factor(bias) * n + lang_bias_regex_factor(bias) * r;
  if (!(total >= 0.0)) return 0.0;  // also a NaN, which no comparison passes
  return total > 1000.0 ? 1000.0 : total;
}

void lang_defn_prepare(zx_session_info_& s, const defn_record& r) {
  const lang_defn_part* p = lang_part(r);
  // An untrained profile is left alone, since training it is up to ngram_score.
  if (!p || !p->profile || !p->trained || bias_b(p->bias) == 3) return;  // never scored by n-grams
  if (p->window < 1 || p->window > static_cast<int32_t>(NGRAM_WINDOW_MAX)) return;
  const uint32_t window = static_cast<uint32_t>(p->window);
  const ngram_profile& trained = *p->profile;
  if (trained.total == 0 || !ngram_profile_packed_ready(trained, window)) return;
  // The column is not needed here, and a failure to join is harmless because ngram_score asks
  // again.
  if (lang_workspace* ws = workspace_of(s)) ngram_joint_column(ws->joint, trained, window);
}

int lang_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  auto* ws = new (std::nothrow) lang_workspace();
  if (!ws) return E_NO_MEMORY;
  // The slot is set only after this succeeds, so a failure leaves it null and the half-made
  // workspace is released here.
  if (int rc = ngram_profile_create(&ws->profile)) {
    delete ws;
    return rc;
  }
  *slot = ws;
  return 0;
}

void lang_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<lang_workspace*>(slot);
  if (!ws) return;
  // The workspace holds the profile as a raw pointer, so it must be freed before the workspace
  // goes.
  ngram_profile_free(ws->profile);
  delete ws;
}

int lang_guess_run(zx_session_info_& s, defn_record& r, int32_t index, const char* text, int32_t* score,
                   zx_lang_info* info) {
  int rc;
  // The record's strings and vectors may throw when they grow; callers get that as an error code.
  try {
    rc = run(s, r, index, text, score, info);
  } catch (const std::bad_alloc&) {
    rc = E_NO_MEMORY;
  }
  return rc > 0 ? 0 : rc;
}

int32_t lang_info_first_position(const zx_lang_info& info, size_t i) {
  const zx_lang_info::input_ngram& g = info.ngrams[i];
  const size_t length = g.cps.size();
  const size_t count = info.cp_count;
  // Searches for the whole n-gram: ANA in BANANA is found at offset 1 and reported as 2. An n-gram
  // with squashed white space may not occur in the cased text, which still has the white space as
  // it was.
  if (length > 0 && count >= length)
    for (size_t at = 0; at + length <= count; ++at)
      if (std::equal(g.cps.begin(), g.cps.end(), info.cps + at)) return static_cast<int32_t>(at + 1);
  if (!g.cps.empty() && g.cps.front() == NGRAM_START) return 0;
  // For 6 code points and an n-gram of 3 this gives 4.
  if (!g.cps.empty() && g.cps.back() == NGRAM_END) return static_cast<int32_t>(count) - static_cast<int32_t>(length) + 1;
  return 0;
}

int32_t lang_info_training_weight(zx_session_info_& s, const zx_lang_info& info, size_t i) {
  if (!is_edit(s)) return 0;
  defn_record* r = nullptr;
  // The definition is looked up at the time of the call, so the weight reflects its present
  // training schemes, not those at the time of the run.
  if (defn_record_get(&s, DK_LANG, static_cast<int32_t>(info.defn_index), &r) != 0) return 0;
  const lang_defn_part* p = lang_part(*r);
  if (!p) return 0;
  long long sum = 0;
  for (int32_t index : p->training_schemes) {
    auto* sl = s.zem ? s.zem->schemes.at(index) : nullptr;
    if (!sl || !sl->in_use()) continue;
    std::string standard;
    if (scheme_entry_find(&s, *sl->lib, info.ngrams[i].text.c_str(), &standard) == 1)
      sum += standard_number(standard);
    // Clamped after each scheme, not once at the end, so later standards count from the limit:
    // once 2147483647 is reached, a standard of -1 gives 2147483646.
    if (sum > INT32_MAX) sum = INT32_MAX;
    if (sum < INT32_MIN) sum = INT32_MIN;
  }
  return static_cast<int32_t>(sum);
}

}  // namespace zx
