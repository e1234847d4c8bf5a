// The accessors of the word-analysis result record: one skeleton (session,
// named arguments, cleared outputs, the word index against the analysed
// words and 128) and one row per export saying what it reads.
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/run/morph/morph_info.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

using word_record = morph_word_record;

// The outputs an accessor clears once its arguments are there.
struct outputs {
  // Both lists refer to arrays made in the call expression, so they can be read while the accessor
  // runs but must not be stored for later.
  std::initializer_list<char*> texts;
  std::initializer_list<int*> numbers;
};

// Passed where per_word is false; the index is then not looked at.
constexpr int NO_WORD = -1;  // an accessor of the whole record
// Stands in for a word that has no per-word record, so that a body can read its steps without a
// null test: the texts are empty, the lists have no entries and the number check is 0.
const word_record empty_word{};

// The skeleton every accessor runs: the session (-101), the named
// arguments (-7000, recorded), the outputs cleared, then for a word
// accessor the index against the analysed words and 128 (-2001); then body
// reads the record and, for a word accessor, the word's steps.
template <class Body>
int morph_read(zx_session_info_* s, const zx_morph_analyzer_info* info, int line,
               std::initializer_list<required_arg> named, outputs out, bool per_word, int i, Body&& body) {
  // Comes before the outputs are touched: when a check fails, the host's buffers keep what they
  // held. After this line every later error leaves them cleared first.
  if (int rc = entry_checks(s, ZX_UNIT, line, edit_rule::any, named)) return rc;
  for (char* t : out.texts)
    if (t) t[0] = 0;
  // Null outputs are passed over, since an accessor may list an output here that it does not name
  // as a required argument.
  for (int* n : out.numbers)
    if (n) *n = 0;
  const word_record* w = &empty_word;
  if (per_word) {
    const int32_t count = info->words.count();
    // Both limits apply. With 5 words, index 5 is refused and the message gives 5; with 200 words,
    // index 150 is refused and the message gives MORPH_WORDS_MAX.
    if (i < 0 || i >= count || i >= MORPH_WORDS_MAX) {
      // The record keeps the first MORPH_WORDS_MAX words of a longer list.
      ZX_REPORT(s, E_INDEX, MSG_WORD_INDEX, i, count < MORPH_WORDS_MAX ? count : MORPH_WORDS_MAX);
      return E_INDEX;
    }
    // The word list and the per-word records are separate and may differ in length. An index that
    // is valid for the list but past the records keeps the empty word and is no error.
    if (static_cast<size_t>(i) < info->per_word.size()) w = &info->per_word[static_cast<size_t>(i)];
  }
  // The body runs inside this call, which is why the accessors' lambdas may capture their
  // parameters by reference.
  return boundary([&] { return body(*info, *w); });
}

// Expects parameters called exactly session and info in the function that uses it. The variadic
// part is needed because the preprocessor splits the braced lists at their commas; __VA_ARGS__
// puts them together again.
#define ZX_MORPH_RECORD(line, ...) morph_read(session, info, line, __VA_ARGS__)

// The status goes back as it came, so a caller that must not return a positive one has to map it
// itself, as cat_result_out does.
int text_out(zx_session_info_* s, const std::string& text, char* out) {
  return api_text_out_1028(s, text.c_str(), out, 1);
}

// Ignores a null output, which lets a body write an optional number without testing it. The result
// is 0 so that a body can end with return set(...).
int set(int* out, int32_t value) {
  if (out) *out = value;
  return 0;
}

// The vocabulary results of a word from vocabulary v.
int32_t vocab_results(const word_record& w, int v) {
  // Results of all vocabularies lie in one list in the order they were added, so counting those of
  // one vocabulary takes a full pass.
  int32_t n = 0;
  for (const word_record::vocab_result& r : w.vocab)
    if (r.vocab == v) ++n;
  return n;
}

// The j-th result of vocabulary v, or null when v gave fewer.
const word_record::vocab_result* vocab_result_at(const word_record& w, int v, int j) {
  // The && lets j count down only on results of vocabulary v. For results from vocabularies 0, 1,
  // 0 with v = 0 and j = 1, the first lowers j to 0, the second is passed over and the third is
  // returned. The caller refuses a negative j.
  for (const word_record::vocab_result& r : w.vocab)
    if (r.vocab == v && j-- == 0) return &r;
  return nullptr;
}

// Positions start at 0: with two vocabularies 0 and 1 pass, and with none every v is refused.
bool vocab_in_range(const zx_morph_analyzer_info& m, int v) { return v >= 0 && v < m.vocab_count; }

// The last categorization result of a word that passes the test.
template <class Test>
const word_record::cat_result* cat_result_last(const word_record& w, Test&& test) {
  // The loop does not stop at the first hit, so a later result replaces an earlier one; null means
  // that none passed. The pointer leads into the record and holds until its steps are filled
  // again.
  const word_record::cat_result* found = nullptr;
  for (const word_record::cat_result& r : w.cats)
    if (test(r)) found = &r;
  return found;
}

int cat_result_out(zx_session_info_* s, const word_record::cat_result* r, char* cat, int* like) {
  // No result is not an error: the skeleton has already cleared both outputs, so the host sees an
  // empty category and likelihood 0.
  if (!r) return 0;
  *like = r->likelihood;
  // The likelihood is written before the text, so it is there even when the text output fails. A
  // positive status becomes 0 here, while a negative one is passed on.
  const int rc = text_out(s, r->abbr, cat);
  return rc > 0 ? 0 : rc;
}

// Final category j of word i: -2001 for a removed word or j out of range.
int final_entry(const zx_morph_analyzer_info& m, int i, int j, const cat_like** e) {
  // The final lists hold kept words only, so the word index is first turned into a kept index. If
  // word 1 of four was removed, word 2 reads list 1. Using i directly would give a later word's
  // categories.
  const int32_t k = morph_analyzer_info_kept_index_get(m, i);
  // On this path *e is not written, so callers must test the result before they use the entry.
  if (k < 0 || !m.final_lists) return E_INDEX;
  return word_categories_entry_get(*m.final_lists, k, j, e);
}

}  // namespace

// ---- the record as a whole ----

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_list_count_get(zx_session_info_* session,
                                                                  zx_morph_analyzer_info* info, int* count) {
  // Each export makes this check on the record before the skeleton reads anything from it.
  ZX_RECORD_KINDS_S(session, info);
  // Counts every word of the list, also those normalization removed and those past
  // MORPH_WORDS_MAX. A host that loops up to this count gets -2001 from the word accessors once it
  // passes that limit.
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, false, NO_WORD,
                         [&](const zx_morph_analyzer_info& m, const word_record&) { return set(count, m.words.count()); });
}

ZX_EXPORT int zx_morph_analyzer_info_normalization_regexlib_count_get(zx_session_info_* session,
                                                                      zx_morph_analyzer_info* info, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  // This is the upper bound for r in the per-regexlib text accessor. When it is 0, no word counts
  // as removed and kept indexes equal word indexes.
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, false, NO_WORD,
                         [&](const zx_morph_analyzer_info& m, const word_record&) {
                           return set(count, m.normalization_count);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_any_normalization_regexlib_matched_get(zx_session_info_* session,
                                                                            zx_morph_analyzer_info* info,
                                                                            int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  // Reads the flag stored for the whole record; it does not go through the words' steps to find
  // out.
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(matched)}, {{}, {matched}}, false, NO_WORD,
                         [&](const zx_morph_analyzer_info& m, const word_record&) {
                           return set(matched, m.any_normalization);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_fuzzy_enabled_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                       int* fuzzy) {
  ZX_RECORD_KINDS_S(session, info);
  // The field tells that a similar-word search found something other than the word's own text. A 0
  // therefore does not prove that no such search was made.
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(fuzzy)}, {{}, {fuzzy}}, false, NO_WORD,
                         [&](const zx_morph_analyzer_info& m, const word_record&) { return set(fuzzy, m.fuzzy); });
}

ZX_EXPORT int zx_morph_analyzer_info_vocab_count_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                     int* count) {
  ZX_RECORD_KINDS_S(session, info);
  // The per-vocabulary accessors accept v from 0 up to this count less one.
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, false, NO_WORD,
                         [&](const zx_morph_analyzer_info& m, const word_record&) { return set(count, m.vocab_count); });
}

ZX_EXPORT int zx_morph_analyzer_info_any_vocab_found_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                         int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(matched)}, {{}, {matched}}, false, NO_WORD,
                         [&](const zx_morph_analyzer_info& m, const word_record&) { return set(matched, m.any_vocab); });
}

ZX_EXPORT int zx_morph_analyzer_info_categorization_regexlib_count_get(zx_session_info_* session,
                                                                       zx_morph_analyzer_info* info, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  // The bound for r in the accessor that reads a categorization result by entry position.
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, false, NO_WORD,
                         [&](const zx_morph_analyzer_info& m, const word_record&) {
                           return set(count, m.cat_regexlib_count);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_any_categorization_regexlib_matched_get(zx_session_info_* session,
                                                                             zx_morph_analyzer_info* info,
                                                                             int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  // A flag of the whole record; which word matched has to be asked word by word.
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(matched)}, {{}, {matched}}, false, NO_WORD,
                         [&](const zx_morph_analyzer_info& m, const word_record&) {
                           return set(matched, m.any_cat_regexlib);
                         });
}

// ---- one word's texts ----

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_string_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                              int i, char* word) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(word)}, {{word}, {}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record&) {
                           // Reads the word list instead of the per-word steps, so the text is
                           // there even for a word without a record. The skeleton has checked i
                           // against the same list.
                           return api_text_out_1028(session, word_list_word(m.words.list, i)->text, word, 1);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_uppercased_word_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                         int i, char* buf) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(buf)}, {{buf}, {}}, true, i,
                         [&](const zx_morph_analyzer_info&, const word_record& w) {
                           // Empty when the analysis left no record for this word, because the
                           // skeleton then hands in the empty word.
                           return text_out(session, w.uppercased, buf);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_norm_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                            int i, char* norm) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(norm)}, {{norm}, {}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record& w) {
                           // Without normalization there are no steps to read, so the uppercased
                           // text stands for the normalized one.
                           if (m.normalization_count <= 0) return text_out(session, w.uppercased, norm);
                           // After the first regexlib of the list, not the last.
                           return w.norms.empty() ? 0 : text_out(session, w.norms.front().text, norm);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_norm_per_regexlib_get(zx_session_info_* session,
                                                                         zx_morph_analyzer_info* info, int i, int r,
                                                                         char* norm, int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  // Only norm is a required argument. A host may pass null for matched, which both the clearing
  // loop and set() allow.
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(norm)}, {{norm}, {matched}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record& w) {
                           // A position outside the list is an error, while a valid one with no
                           // step for this word is not. With three regexlibs and a word that has
                           // steps 0 and 1 only, r = 2 gives 0 and empty text, and r = 3 gives
                           // -2001.
                           if (r < 0 || r >= static_cast<int>(m.normalization_count)) return E_INDEX;
                           for (const word_record::norm_step& n : w.norms)
                             if (n.regexlib == r) {
                               set(matched, n.matched);
                               return text_out(session, n.text, norm);
                             }
                           return 0;
                         });
}

// ---- vocabularies ----

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_fuzzy_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                             int i, char* fuzzy) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(fuzzy)}, {{fuzzy}, {}}, true, i,
                         [&](const zx_morph_analyzer_info&, const word_record& w) {
                           // The first word found, whichever vocabulary it came from; the
                           // per-vocabulary accessor tells them apart.
                           return w.fuzzy.empty() ? 0 : text_out(session, w.fuzzy.front().word, fuzzy);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_fuzzy_per_vocab_get(zx_session_info_* session,
                                                                       zx_morph_analyzer_info* info, int i, int v,
                                                                       char* fuzzy) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(fuzzy)}, {{fuzzy}, {}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record& w) {
                           // Tested before the search, so that a wrong v differs from a vocabulary
                           // that found no similar word: the latter returns 0 with empty text.
                           if (!vocab_in_range(m, v)) return E_INDEX;
                           for (const word_record::fuzzy_result& f : w.fuzzy)
                             if (f.vocab == v) return text_out(session, f.word, fuzzy);
                           return 0;
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_cat_count_per_vocab_get(zx_session_info_* session,
                                                                           zx_morph_analyzer_info* info, int i, int v,
                                                                           int* count) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record& w) {
                           if (!vocab_in_range(m, v)) return E_INDEX;
                           // A vocabulary that does not know the word counts 0, which is a normal
                           // answer.
                           return set(count, vocab_results(w, v));
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_cat_abbr_per_vocab_get(zx_session_info_* session,
                                                                          zx_morph_analyzer_info* info, int i, int v,
                                                                          int j, char* abbr) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(abbr)}, {{abbr}, {}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record& w) {
                           // j is held against the results of all vocabularies together, not those
                           // of v. With two results from vocabulary 0 and one from vocabulary 1, v
                           // = 1 and j = 2 passes and gives empty text with 0, while j = 3 gives
                           // -2001. The per-vocabulary count is the bound to loop to.
                           if (!vocab_in_range(m, v) || j < 0 || static_cast<size_t>(j) >= w.vocab.size())
                             return E_INDEX;
                           const word_record::vocab_result* r = vocab_result_at(w, v, j);
                           return r ? text_out(session, r->abbr, abbr) : 0;
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_cat_like_per_vocab_get(zx_session_info_* session,
                                                                          zx_morph_analyzer_info* info, int i, int v,
                                                                          int j, int* likelihood) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(likelihood)}, {{}, {likelihood}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record& w) {
                           // The same bounds as for the abbreviation, so that one pair of v and j
                           // gets the same verdict from both accessors.
                           if (!vocab_in_range(m, v) || j < 0 || static_cast<size_t>(j) >= w.vocab.size())
                             return E_INDEX;
                           const word_record::vocab_result* r = vocab_result_at(w, v, j);
                           // A likelihood of 0 here can also mean that v has no j-th result.
                           return r ? set(likelihood, r->likelihood) : 0;
                         });
}

// ---- categorization regexlibs, the number check, the defaults ----

ZX_EXPORT int zx_morph_analyzer_info_cat_regex_info_per_regexlib_get(zx_session_info_* session,
                                                                     zx_morph_analyzer_info* info, int i, int r,
                                                                     char* cat, int* like) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(cat), ZX_ARG(like)}, {{cat}, {like}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record& w) {
                           if (r < 0 || r >= static_cast<int>(m.cat_regexlib_count)) return E_INDEX;
                           // Selects by the entry's position in the definition, not by name. If
                           // one entry gave a word several results, the last one added is
                           // reported.
                           const auto* found =
                               cat_result_last(w, [&](const word_record::cat_result& c) { return c.entry == r; });
                           return cat_result_out(session, found, cat, like);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_cat_regex_info_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                        int i, const char* regex_name, char* cat, int* like) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(
      __LINE__, {ZX_ARG(info), ZX_ARG(regex_name), ZX_ARG(cat), ZX_ARG(like)}, {{cat}, {like}}, true, i,
      [&](const zx_morph_analyzer_info&, const word_record& w) {
        host_name_in<1024> name;
        // Taken inside the body, after the index check, so a bad index is reported before a bad
        // name. A failure here leaves the outputs cleared.
        if (int rc = name.take(session, regex_name, "library name")) return rc;
        // The comparison is exact, upper and lower case included. Entries that carry the same
        // regexlib name are not told apart: the last result among them wins. A name that no result
        // has gives 0 and cleared outputs, not an error.
        const auto* found = cat_result_last(w, [&](const word_record::cat_result& c) {
          return std::strcmp(c.regexlib.c_str(), name.c_str()) == 0;
        });
        return cat_result_out(session, found, cat, like);
      });
}

ZX_EXPORT int zx_morph_analyzer_info_num_check_flag_get(zx_session_info_* session, zx_morph_analyzer_info* ma_info,
                                                        int i, int* flag) {
  ZX_RECORD_KINDS_S(session, ma_info);
  // Calls the skeleton directly because the macro wants a parameter named info, and this one is
  // named ma_info.
  return morph_read(session, ma_info, __LINE__, {ZX_ARG(ma_info), ZX_ARG(flag)}, {{}, {flag}}, true, i,
                    [&](const zx_morph_analyzer_info&, const word_record& w) { return set(flag, w.number_check); });
}

ZX_EXPORT int zx_morph_analyzer_info_default_cats_count_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                            int i, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, true, i,
                         [&](const zx_morph_analyzer_info&, const word_record& w) {
                           // The number of default categories recorded for the word, and so the
                           // bound for j in the accessor below.
                           return set(count, static_cast<int32_t>(w.defaults.size()));
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_default_cats_info_get(zx_session_info_* session, zx_morph_analyzer_info* info,
                                                           int i, int j, char* cat, int* like) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(cat), ZX_ARG(like)}, {{cat}, {like}}, true, i,
                         [&](const zx_morph_analyzer_info&, const word_record& w) {
                           // Here j is checked against the very list it indexes, so each accepted
                           // j has an entry: with two defaults, 0 and 1 pass and 2 gives -2001.
                           if (j < 0 || static_cast<size_t>(j) >= w.defaults.size()) return E_INDEX;
                           const word_record::category& c = w.defaults[static_cast<size_t>(j)];
                           set(like, c.likelihood);
                           // The likelihood is already written, so it stands even if this fails.
                           // Unlike the categorization accessors, a positive status reaches the
                           // host.
                           return text_out(session, c.abbr, cat);
                         });
}

// ---- the final categories ----

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_cat_count_get(zx_session_info_* session,
                                                                 zx_morph_analyzer_info* info, int i, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record&) {
                           // A removed word, or a record without final lists, is answered with a
                           // count of 0. The two accessors below return -2001 for the same word,
                           // so a host should ask for the count first.
                           const int32_t k = morph_analyzer_info_kept_index_get(m, i);
                           int32_t n = 0;
                           if (k >= 0 && m.final_lists) word_categories_count_get(*m.final_lists, k, &n);
                           return set(count, n);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_cat_abbr_get(zx_session_info_* session,
                                                                zx_morph_analyzer_info* info, int i, int j,
                                                                char* abbr) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(abbr)}, {{abbr}, {}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record&) {
                           const cat_like* e = nullptr;
                           if (int rc = final_entry(m, i, j, &e)) return rc;
                           // An entry may have no category record, which gives an empty name. The
                           // name is read from the record's own copy, so it does not depend on the
                           // library it came from.
                           return api_text_out_1028(session, e->category ? e->category->name : "", abbr, 1);
                         });
}

ZX_EXPORT int zx_morph_analyzer_info_analyzed_word_cat_like_get(zx_session_info_* session,
                                                                zx_morph_analyzer_info* info, int i, int j,
                                                                int* likelihood) {
  ZX_RECORD_KINDS_S(session, info);
  return ZX_MORPH_RECORD(__LINE__, {ZX_ARG(info), ZX_ARG(likelihood)}, {{}, {likelihood}}, true, i,
                         [&](const zx_morph_analyzer_info& m, const word_record&) {
                           const cat_like* e = nullptr;
                           // Takes the same path as the abbreviation, so both read the same entry
                           // for the same i and j. On an error the likelihood stays at the 0 the
                           // skeleton wrote.
                           if (int rc = final_entry(m, i, j, &e)) return rc;
                           return set(likelihood, e->likelihood);
                         });
}
