// Word analysis.
#include "engine/run/morph/morph.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_hooks.h"
#include "engine/library/chopper/chop.h"
#include "engine/library/regexlib/regx.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/locale/cat.h"
#include "engine/run/morph/morph_info.h"
#include "platform/uchar.h"

namespace zx {

namespace {

// Two entries are the same category when their records are, or when both
// are registered under one id: each vocabulary has records of its own.
bool same_category(const category_record* a, const category_record* b) {
  return a == b || (a && b && a->id >= 0 && a->id == b->id);
}

// What an analysis given a result record writes into it; every call is
// nothing without one, so a plain analysis takes no memory for it.
struct recorder {
  zx_morph_analyzer_info* info;

  morph_word_record* word(int32_t i) const {
    return info && static_cast<size_t>(i) < info->per_word.size() ? &info->per_word[static_cast<size_t>(i)] : nullptr;
  }
  // The record emptied, a copy of the word list as it comes, the counts.
  int start(const morph_analyzer_defn& d, const word_list& words) const {
    if (!info) return 0;
    morph_analyzer_info_clear(*info);
    if (int rc = info->words.copy_from(words, info->tokens)) return rc;
    info->normalization_count = d.normalization_count;
    info->vocab_count = d.vocab_count;
    info->per_word.resize(static_cast<size_t>(std::min(word_list_count(words), MORPH_WORDS_MAX)));
    return 0;
  }
  void uppercased(int32_t i, const char* text) const {
    if (morph_word_record* w = word(i)) w->uppercased = text;
  }
  void normalized(int32_t i, int32_t r, const char* text, int matched) const {
    morph_word_record* w = word(i);
    if (!w) return;
    w->norms.push_back({r, text, matched ? 1 : 0});
    if (matched) info->any_normalization = 1;
  }
  void vocab_found(int32_t i, int32_t j, const morph_analyzer_defn& d, const vocab_hit& hit, const char* text) const {
    morph_word_record* w = word(i);
    if (!w) return;
    for (int32_t k = 0; k < hit.category_count; ++k)
      if (const category_record* c = hit.items[k].category) w->vocab.push_back({j, c->name, hit.items[k].likelihood});
    if (d.fuzzy.enabled && hit.word && std::strcmp(hit.word, text) != 0) {
      w->fuzzy.push_back({j, hit.word});
      info->fuzzy = 1;
    }
    info->any_vocab = 1;
  }
  void categorization_runs(const morph_analyzer_defn& d) const {
    if (info) info->cat_regexlib_count = d.cat_regexlib_count;
  }
  void categorized(zx_session_info_* s, int32_t i, int32_t entry, const cat_regexlib& c) const {
    morph_word_record* w = word(i);
    if (!w) return;
    w->cats.push_back({regexlib_name(s, c.regexlib), entry, c.category->name, c.likelihood});
    info->any_cat_regexlib = 1;
  }
  // The list a word got from the number check or the defaults.
  void defaults(int32_t i, const word_cat_list& l, bool number) const {
    morph_word_record* w = word(i);
    if (!w) return;
    if (number) w->number_check = 1;
    w->defaults.clear();
    for (int32_t k = 0; k < l.count; ++k)
      if (const category_record* c = l.entries[k].category) w->defaults.push_back({c->name, l.entries[k].likelihood});
  }
  int finish(zx_session_info_* s, const word_categories& lists) const {
    if (!info) return 0;
    return morph_analyzer_info_final_set(s, *info, lists);
  }
};

// The categories of a vocabulary word onto the word's list: a category the
// list has takes the new likelihood in its place, others are appended.
int categories_merge(word_cat_list& l, const vocab_hit& hit) {
  for (int32_t k = 0; k < hit.category_count; ++k) {
    const vocab_hit::item& it = hit.items[k];
    cat_like* same = nullptr;
    for (int32_t j = 0; j < l.count && !same; ++j)
      if (same_category(l.entries[j].category, it.category)) same = &l.entries[j];
    if (same)
      same->likelihood = it.likelihood;
    else if (int rc = word_cat_list_append(l, it.likelihood, it.category))
      return rc;
  }
  return 0;
}

// Slot := text cut to the slot, upper-cased on the way when upper is set:
// true when the text fits as ASCII, which every set of case rules but the
// locale-specific ones (tag) upper-cases byte by byte; false (slot
// unchanged) otherwise.
bool ascii_copy(const char* text, char* slot, bool upper) {
  static_assert(CHOP_MARKS - 1 <= LOCALE_CASE_MAX, "an upper-cased slot is never cut shorter");
  size_t n = 0;
  for (; n < CHOP_MARKS - 1; ++n) {
    const char c = text[n];
    if (!c) break;
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    slot[n] = upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  slot[n] = 0;
  return true;
}

// The library k of the analysis into *out, found by get (an index lookup)
// on the first ask and kept in kept[k] while the analysis lasts; libraries
// past the kept ones are looked up every time.
template <class T, size_t N, class Get>
int analysis_library(T* (&kept)[N], int32_t k, Get get, T** out) {
  const bool keep = k < static_cast<int32_t>(N);
  *out = keep ? kept[k] : nullptr;
  if (*out) return 0;
  if (int rc = get(out)) return rc;
  if (keep) kept[k] = *out;
  return 0;
}

// Slot i := word i as chopped, upper-cased when asked (tag: the case rules'
// language tag), then through every normalization regexlib in order.
int word_normalize(zx_session_info_* s, const morph_analyzer_defn& d, morph_workspace& ws, const char* chopped,
                   int32_t i, const char* tag, const recorder& rec) {
  char* slot = ws.slots[i];
  if ((d.uppercase && tag) || !ascii_copy(chopped, slot, d.uppercase != 0)) {
    uchar_bufcopy(chopped, slot, CHOP_MARKS);
    if (d.uppercase) locale_uppercase(s, slot, CHOP_MARKS);
  }
  rec.uppercased(i, slot);
  for (int32_t r = 0; r < d.normalization_count; ++r) {
    auto get = [&](regexlib** l) { return regexlib_get_by_index(s, d.normalization[r], l); };
    regexlib* lib = nullptr;
    if (int rc = analysis_library(ws.norms, r, get, &lib)) return rc;
    const int rc = regexlib_apply_text(s, *lib, slot, slot, ws.rx);
    if (rc < 0) return rc;
    rec.normalized(i, r, slot, rc);
  }
  ++ws.count;
  return 0;
}

// ---- lookups kept per word text ----

constexpr size_t MEMO_SLOTS = 2 * MORPH_MEMO_WORDS;  // at most half full
constexpr uint32_t MEMO_ENTRY_BITS = 12;
constexpr uint32_t MEMO_ENTRY_MASK = (1u << MEMO_ENTRY_BITS) - 1;
constexpr uint32_t MEMO_EPOCHS = 1u << (32 - MEMO_ENTRY_BITS);
static_assert(MORPH_MEMO_WORDS < MEMO_ENTRY_MASK, "an entry + 1 fits below the epoch");

bool memo_slot_used(const morph_vocab_memo& m, size_t slot) { return m.slots[slot] >> MEMO_ENTRY_BITS == m.epoch; }

// Every slot free: a new epoch, the table swept only when epochs run out.
// A list of vocabularies taken in turn with others (the candidates of a
// locale guess) empties its table often.
void memo_empty(morph_vocab_memo& m) {
  m.used = 0;
  if (++m.epoch < MEMO_EPOCHS) return;
  std::fill(m.slots.begin(), m.slots.end(), 0u);
  m.epoch = 1;
}

constexpr int32_t MEMO_UNASKED = -2;  // a fuzzy row's vocabulary not asked yet

// The row of the text: the word each vocabulary finds (-1 none), looked up
// and kept on the first ask (a fuzzy row: each vocabulary as the analysis
// asks it); null when the text is too long to keep.
int32_t* memo_row(morph_vocab_memo& m, vocabulary* const* vocabs, const char* text, uint64_t h) {
  const size_t len = std::strlen(text);
  if (len >= MORPH_MEMO_TEXT) return nullptr;
  const size_t count = static_cast<size_t>(m.count);
  const size_t mask = MEMO_SLOTS - 1;
  size_t slot = h & mask;
  for (; memo_slot_used(m, slot); slot = (slot + 1) & mask) {
    const size_t e = (m.slots[slot] & MEMO_ENTRY_MASK) - 1;
    if (m.hashes[e] == h && std::memcmp(&m.texts[e * MORPH_MEMO_TEXT], text, len + 1) == 0) return &m.at[e * count];
  }
  if (m.used == MORPH_MEMO_WORDS) {  // full: start again
    memo_empty(m);
    slot = h & mask;
  }
  const size_t e = m.used++;
  m.slots[slot] = m.epoch << MEMO_ENTRY_BITS | static_cast<uint32_t>(e + 1);
  m.hashes[e] = h;
  std::memcpy(&m.texts[e * MORPH_MEMO_TEXT], text, len + 1);
  int32_t* row = &m.at[e * count];
  for (size_t j = 0; j < count; ++j)
    row[j] = m.threshold >= 0 ? MEMO_UNASKED : vocab_word_index_find(*vocabs[j], text, h);
  return row;
}

// A fuzzy row's answer of vocabulary v: the exact lookup, else the
// similar-word search, as vocab_word_lookup_hashed asks them.
int memo_ask(zx_session_info_* s, const vocabulary& v, const char* text, uint64_t h, int32_t threshold,
             int32_t& at) {
  at = vocab_word_index_find(v, text, h);
  if (at >= 0) return 0;
  return vocab_word_similar_index(s, v, text, threshold, at);
}

// The analysis's kept answers for its list of vocabularies (those found on
// the way are kept in ws.vocabs), or null.
morph_vocab_memo* memo_select(zx_session_info_* s, const morph_analyzer_defn& d, morph_workspace& ws) {
  const int32_t count = d.vocab_count;
  if (count <= 0 || count > MORPH_VOCABS_KEPT) return nullptr;
  const bool fuzzy = d.fuzzy.enabled != 0;
  const int32_t threshold = fuzzy ? d.fuzzy.threshold : -1;
  const int32_t locale = fuzzy ? current_locale_code(s) : 0;
  const uint64_t call = fuzzy ? s->call.serial : 0;
  uint64_t serials[MORPH_VOCABS_KEPT];
  for (int32_t j = 0; j < count; ++j) {
    vocabulary* v = nullptr;
    if (vocab_get_by_index(s, d.vocabs[j].index, &v) != 0) return nullptr;  // the lookups report it
    ws.vocabs[j] = v;
    serials[j] = vocab_lookup_serial(*v);
    if (!serials[j]) return nullptr;
  }
  auto same = [&](const morph_vocab_memo& m) {
    return m.count == count && std::equal(ws.vocabs, ws.vocabs + count, m.vocabs) &&
           std::equal(serials, serials + count, m.serials) && m.threshold == threshold && m.locale == locale &&
           m.call == call;
  };
  // Fuzzy answers of an earlier call are never taken again: their slot is free.
  auto last_use = [&](const morph_vocab_memo& m) { return m.threshold >= 0 && m.call != s->call.serial ? 0 : m.last; };
  morph_vocab_memo* m = nullptr;
  for (morph_vocab_memo& c : ws.memos)
    if (same(c)) m = &c;
  if (!m) {  // a free slot, else the one unused longest, emptied for this list
    m = &ws.memos[0];
    for (morph_vocab_memo& c : ws.memos)
      if (last_use(c) < last_use(*m)) m = &c;
    m->count = 0;
    try {
      if (m->slots.size() != MEMO_SLOTS) m->slots.assign(MEMO_SLOTS, 0u);
      m->hashes.resize(MORPH_MEMO_WORDS);
      m->texts.resize(MORPH_MEMO_WORDS * MORPH_MEMO_TEXT);
      m->at.resize(MORPH_MEMO_WORDS * static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      return nullptr;  // the lookups go one vocabulary at a time
    }
    m->count = count;
    std::copy(ws.vocabs, ws.vocabs + count, m->vocabs);
    std::copy(serials, serials + count, m->serials);
    m->threshold = threshold;
    m->locale = locale;
    m->call = call;
    memo_empty(*m);
  }
  m->last = ws.analyses;
  return m;
}

// What vocabulary j found for word i onto its list l (made on the first
// find); true when the list is through (the vocabulary's stop flag is 1).
int vocab_found(const morph_analyzer_defn& d, morph_workspace& ws, int32_t i, int32_t j, const char* text,
                word_cat_list*& l, const recorder& rec, bool& through) {
  if (!l)
    if (int rc = word_cat_list_create(&ws.work, &l)) return rc;
  if (int rc = categories_merge(*l, ws.hit)) return rc;
  rec.vocab_found(i, j, d, ws.hit, text);
  through = d.vocabs[j].stop == 1;
  return 0;
}

// The vocabularies in order, merging what each finds, until one whose stop
// flag is 1 has found the word.  l stays none when none found it.
int word_vocab_lookup(zx_session_info_* s, const morph_analyzer_defn& d, morph_workspace& ws, int32_t i,
                      const char* text, word_cat_list*& l, const recorder& rec) {
  const uint64_t hash = d.vocab_count > 0 ? vocab_word_hash(text) : 0;
  if (ws.memo)
    if (int32_t* row = memo_row(*ws.memo, ws.vocabs, text, hash)) {
      bool through = false;
      for (int32_t j = 0; j < d.vocab_count && !through && call_going(*s); ++j) {
        const vocabulary& v = *ws.vocabs[j];
        if (row[j] == MEMO_UNASKED) {
          int32_t at = -1;
          if (int rc = memo_ask(s, v, text, hash, ws.memo->threshold, at)) return rc;  // asked again next time
          row[j] = at;
        }
        if (row[j] < 0) continue;
        vocab_hit_fill(v.words[static_cast<size_t>(row[j])], v, ws.hit);
        if (int rc = vocab_found(d, ws, i, j, text, l, rec, through)) return rc;
      }
      return 0;
    }
  for (int32_t j = 0; j < d.vocab_count && call_going(*s); ++j) {
    const vocab_ref& ref = d.vocabs[j];
    auto get = [&](vocabulary** l) { return vocab_get_by_index(s, ref.index, l); };
    vocabulary* v = nullptr;
    if (int rc = analysis_library(ws.vocabs, j, get, &v)) return rc;
    int found = 0;
    if (!d.fuzzy.enabled)
      found = vocab_word_find_exact(*v, text, hash, &ws.hit);
    else if (int rc = vocab_word_lookup_hashed(s, *v, text, hash, 1, d.fuzzy.threshold, found, &ws.hit))
      return rc;
    if (!found) continue;
    bool through = false;
    if (int rc = vocab_found(d, ws, i, j, text, l, rec, through)) return rc;
    if (through) break;
  }
  return 0;
}

// 1 in *is_number when the text is not empty and the chopping table calls
// every character of it a number.
int number_check(zx_session_info_* s, const morph_workspace& ws, const char* text, bool* is_number) {
  *is_number = false;
  const size_t len = std::strlen(text);
  if (len == 0) return 0;
  for (size_t pos = 0; pos < len;) {
    const int32_t cp = uchar_next(text, len, &pos);
    if (cp < 0) return 0;
    int32_t cl = 0, op = 0;
    if (int rc = chop_table_char_lookup(s, ws.number_chopper, cp, &cl, &op)) return rc;
    if (cl != CC_NUMBER) return 0;
  }
  *is_number = true;
  return 0;
}

// Expression steps of a word's default categories, in the bytes of a scan
// (rx::scan_charge, a step per sixteen): each entry appended to its list
// (and recorded), and the fresh memory the list may grow by for it (twice
// the entry, at some 8 ns a byte with its copy: two steps).
constexpr size_t DEFAULT_CATEGORY_BYTES = 512 + 2 * sizeof(cat_like) * 32;
constexpr int MSG_DEFAULTS_LIMIT = 1497;  // the count of defaults, the word

// False once the call's expression steps are spent (the first time with
// warning 4101).
bool defaults_charge(zx_session_info_* s, const std::vector<default_category*>& defaults, const char* word) {
  if (!s) return true;
  rx::step_budget& budget = s->call.expressions;
  if (budget.spent) return false;
  if (rx::scan_charge(budget, defaults.size() * DEFAULT_CATEGORY_BYTES)) return true;
  ZX_REPORT(s, W_MATCH_LIMIT, MSG_DEFAULTS_LIMIT, static_cast<long long>(defaults.size()), word);
  return false;
}

// The categories of a word no vocabulary knows, from its text as chopped:
// the matching categorization regexlibs, else NUM, else the defaults.
int word_fallback(zx_session_info_* s, const morph_analyzer_defn& d, morph_workspace& ws, int32_t i,
                  const char* chopped, word_cat_list& l, const recorder& rec) {
  if (d.cat_regexlib_count > 0) rec.categorization_runs(d);
  // The word is measured and checked once for all the libraries; one that
  // is no UTF-8 matches none.
  const size_t length = d.cat_regexlib_count > 0 ? std::strlen(chopped) : 0;
  const bool valid = d.cat_regexlib_count > 0 && rx::utf8_valid(chopped, length);
  for (int32_t k = 0; k < d.cat_regexlib_count; ++k) {
    const cat_regexlib& c = d.cat_regexlibs[k];
    if (c.regexlib < 0 || !c.category) continue;  // an entry without its library or category
    auto get = [&](regexlib** l) { return regexlib_get_by_index(s, c.regexlib, l); };
    regexlib* lib = nullptr;
    if (int rc = analysis_library(ws.cats, k, get, &lib)) return rc;
    const int m = valid ? regexlib_any_match_checked(s, *lib, chopped, length, ws.rx.caps) : 0;
    if (m < 0) return m;
    if (m) {
      if (int rc = word_cat_list_append(l, c.likelihood, c.category)) return rc;
      rec.categorized(s, i, k, c);
    }
  }
  if (l.count == 0 && d.number_check) {
    bool number = ws.kept.number[i] == 1;
    if (ws.kept.number[i] < 0) {
      if (int rc = number_check(s, ws, chopped, &number)) return rc;
      ws.kept.number[i] = number ? 1 : 0;
    }
    if (number) {
      if (int rc = word_cat_list_append(l, MORPH_NUMBER_LIKELIHOOD, &d.number_category)) return rc;
      rec.defaults(i, l, true);
    }
  }
  // The defaults are paid for ahead from the call's expression steps; once
  // they are spent the word is given none.
  if (l.count == 0 && d.default_categories) {
    if (d.default_categories->empty() || defaults_charge(s, *d.default_categories, chopped))
      for (const default_category* dc : *d.default_categories)
        if (dc && dc->category)
          if (int rc = word_cat_list_append(l, static_cast<int32_t>(dc->likelihood), dc->category)) return rc;
    rec.defaults(i, l, false);
  }
  return 0;
}

bool normalization_kept(const morph_workspace::normalized& k, const morph_analyzer_defn& d, const word_list& words,
                        int32_t n, const char* tag) {
  return k.list == &words && k.count == n && k.uppercase == d.uppercase &&
         k.normalization_count == d.normalization_count &&
         std::equal(d.normalization, d.normalization + d.normalization_count, k.normalization) &&
         (k.tag == tag || (k.tag && tag && std::strcmp(k.tag, tag) == 0));
}

// Kept for the next analysis when this one removed no word.
void normalization_keep(morph_workspace& ws, const morph_analyzer_defn& d, const word_list& words, int32_t total,
                        const char* tag) {
  morph_workspace::normalized& k = ws.kept;
  k.list = nullptr;
  if (total != ws.count || d.normalization_count > MORPH_NORM_KEPT) return;
  for (int32_t i = 0; i < ws.count; ++i)
    if (!ws.slots[i][0]) return;
  k.count = ws.count;
  k.uppercase = d.uppercase;
  k.normalization_count = d.normalization_count;
  std::copy(d.normalization, d.normalization + d.normalization_count, k.normalization);
  k.tag = tag;
  k.list = &words;
}

// Analyses words [from, from + n) of the list into *out; word i of the
// analysis is word from + i of the list.
int analyze_words(zx_session_info_* s, const morph_analyzer_defn& d, morph_workspace& ws, const word_list& words,
                  int32_t from, int32_t n, bool kept, int32_t flags, word_categories** out, const recorder& rec) {
  if (int rc = morph_workspace_reset(s, ws, d.chopper)) return rc;
  std::fill(ws.vocabs, ws.vocabs + std::min(d.vocab_count, MORPH_VOCABS_KEPT), nullptr);
  std::fill(ws.norms, ws.norms + std::min(d.normalization_count, MORPH_NORM_KEPT), nullptr);
  std::fill(ws.cats, ws.cats + std::min(d.cat_regexlib_count, MORPH_CATS_KEPT), nullptr);
  ++ws.analyses;
  ws.memo = n > 0 ? memo_select(s, d, ws) : nullptr;
  // The words' number checks hold for the same words and chopper.
  if (!kept || ws.kept.number_chopper != ws.number_chopper) {
    std::fill(ws.kept.number, ws.kept.number + n, int8_t{-1});
    ws.kept.number_chopper = ws.number_chopper;
  }
  word_categories* lists = nullptr;
  if (int rc = word_categories_create(s, &ws.work, &lists)) return rc;
  const char* tag = kept ? nullptr : case_locale_lang_tag_get(current_locale_code(s));
  for (int32_t i = 0; i < n; ++i) {
    const char* chopped = word_list_word(words, from + i)->text;
    if (kept)
      ++ws.count;
    else if (int rc = word_normalize(s, d, ws, chopped, i, tag, rec))
      return rc;
    const char* text = ws.slots[i];
    if (!*text) continue;  // leaves the word list below
    word_cat_list* l = nullptr;
    if (int rc = word_vocab_lookup(s, d, ws, i, text, l, rec)) return rc;
    if (!l) {
      if (int rc = word_cat_list_create(&ws.work, &l)) return rc;
      if (int rc = word_fallback(s, d, ws, i, chopped, *l, rec)) return rc;
    }
    if (int rc = word_categories_append(s, *lists, (flags & MORPH_KEEP_TEXT) ? text : nullptr, l)) return rc;
  }
  *out = lists;
  return 0;
}

int analyze(zx_session_info_* s, const morph_analyzer_defn& d, morph_workspace& ws, word_list& words, int32_t flags,
            word_categories** out, const recorder& rec) {
  if (int rc = rec.start(d, words)) return rc;
  const int32_t total = word_list_count(words);
  const int32_t n = std::min(total, MORPH_WORDS_MAX);
  const char* tag = case_locale_lang_tag_get(current_locale_code(s));
  const bool kept = (flags & MORPH_WORDS_KEPT) && !rec.info && normalization_kept(ws.kept, d, words, n, tag);
  ws.kept.list = nullptr;  // until this analysis is through
  word_categories* lists = nullptr;
  if (int rc = analyze_words(s, d, ws, words, 0, n, kept, flags, &lists, rec)) return rc;
  // Words past the 128th and words normalized to nothing leave the list, so
  // that its words and the category lists pair one to one.
  for (int32_t i = total - 1; i >= n; --i) word_list_word_remove(s, words, i);
  for (int32_t i = n - 1; i >= 0; --i)
    if (!ws.slots[i][0]) word_list_word_remove(s, words, i);
  if (int rc = rec.finish(s, *lists)) return rc;
  normalization_keep(ws, d, words, total, tag);
  *out = lists;
  return 0;
}

}  // namespace

void morph_analyzer_defn_init(zx_session_info_* s, morph_analyzer_defn& d) {
  d = morph_analyzer_defn{};
  category_number_init(s, d.number_category);
  fuzzy_params_init(d.fuzzy);
}

bool morph_normalization_same(const morph_analyzer_defn& a, const morph_analyzer_defn& b) {
  return a.uppercase == b.uppercase && a.normalization_count == b.normalization_count &&
         std::equal(a.normalization, a.normalization + a.normalization_count, b.normalization);
}

int morph_analyzer_defn_set(zx_session_info_*, morph_analyzer_defn& d, int32_t normalization_count,
                            const int32_t* normalization, const cat_regexlib* cat_regexlibs, int32_t cat_regexlib_count,
                            const std::vector<default_category*>* default_categories, int32_t number_check,
                            int32_t uppercase, int32_t chopper, int32_t vocab_count, const vocab_ref* vocabs,
                            const fuzzy_params& fuzzy) {
  auto bad = [](int32_t count, const void* list) { return count < 0 || (count > 0 && !list); };
  if (bad(normalization_count, normalization) || bad(cat_regexlib_count, cat_regexlibs) ||
      bad(vocab_count, vocabs))
    return E_ARG;
  d.normalization_count = normalization_count;
  d.normalization = normalization;
  d.cat_regexlibs = cat_regexlibs;
  d.cat_regexlib_count = cat_regexlib_count;
  d.default_categories = default_categories;
  d.number_check = number_check;
  d.uppercase = uppercase;
  d.chopper = chopper;
  d.vocab_count = vocab_count;
  d.vocabs = vocabs;
  d.fuzzy = fuzzy;
  d.set = 1;
  return 0;
}

int morph_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  // Zeroed once: the regex engine's compiled code reads a subject's buffer
  // ahead past the text's end.
  auto* ws = new (std::nothrow) morph_workspace();
  if (!ws) return E_NO_MEMORY;
  if (arena_init(ws->work, MORPH_ARENA_KB) != 0) {
    delete ws;
    return E_NO_MEMORY;
  }
  *slot = ws;
  return 0;
}

void morph_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<morph_workspace*>(slot);
  if (!ws) return;
  arena_free(&ws->work);
  delete ws;
}

morph_workspace* morph_workspace_of(zx_session_info_* s) {
  return s ? static_cast<morph_workspace*>(session_part_use(*s, SP_MORPH_WS)) : nullptr;
}

int morph_workspace_reset(zx_session_info_* s, morph_workspace& ws, int32_t chopper_index) {
  ws.count = 0;
  arena_enable(&ws.work, 1);
  arena_reset(&ws.work);
  ws.number_chopper = nullptr;
  if (chopper_index == -1) return 0;
  chopper* c = nullptr;
  if (int rc = chopper_resolve(s, chopper_index, &c)) return rc;
  ws.number_chopper = c;
  return 0;
}

namespace {

// What every analysis starts with: the session, the output, a set analyzer
// and the session's work area; then run(work area), a failed allocation
// in it answered -1001 with no lists.
template <class Run>
int analysis_run(zx_session_info_* s, const morph_analyzer_defn& d, word_categories** out, Run run) {
  if (!s) return E_NO_SESSION;
  if (!out) return E_ARG;
  *out = nullptr;
  if (!d.set) {
    ZX_REPORT(s, E_MORPH_NOT_SET, MSG_MORPH_NOT_SET);
    return E_MORPH_NOT_SET;
  }
  morph_workspace* ws = morph_workspace_of(s);
  if (!ws) return E_NO_MEMORY;
  try {
    return run(*ws);
  } catch (const std::bad_alloc&) {
    *out = nullptr;
    return E_NO_MEMORY;
  }
}

}  // namespace

int morph_analyze_word_range(zx_session_info_* s, const morph_analyzer_defn& d, const word_list& words, int32_t from,
                             int32_t to, word_categories** out) {
  return analysis_run(s, d, out, [&](morph_workspace& ws) {
    if (from < 0 || to < from || to >= word_list_count(words)) return E_INDEX;
    ws.kept.list = nullptr;  // a range leaves no list to take again
    return analyze_words(s, d, ws, words, from, std::min(to - from + 1, MORPH_WORDS_MAX), false, 0, out,
                         recorder{nullptr});
  });
}

int morph_analyze_word_list(zx_session_info_* s, const morph_analyzer_defn& d, word_list& words, int32_t flags,
                            word_categories** out, zx_morph_analyzer_info* info) {
  return analysis_run(s, d, out,
                      [&](morph_workspace& ws) { return analyze(s, d, ws, words, flags, out, recorder{info}); });
}

}  // namespace zx
