// Schemes in the loaded knowledge base: the record, loading with reuse,
// settings, building the entries and preparing them for lookups.
#include "engine/library/scheme/sch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/library.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/locale/locl.h"
#include "engine/library/scheme/sch_file.h"
#include "engine/library/scheme/sch_match.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"
#include "engine/locale/zem.h"
#include "platform/uchar.h"

namespace zx {

namespace {

// Bits that a file's settings decide.
constexpr uint32_t FILE_BITS = SCH_ELEMENT | SCH_CASELESS | SCH_MATCH_CODE | SCH_NO_TRIM;

const char* key_of(const scheme_entries& t, const scheme_entry& e, scheme_key key) {
  return t.text(key == scheme_key::data ? e.data : e.match_code);
}

// Byte order, as the keys are searched by.
bool text_before(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

bool ends_with(const std::string& s, size_t end, const char* suffix) {
  size_t n = std::strlen(suffix);
  return end >= n && s.compare(end - n, n, suffix) == 0;
}


std::string trimmed(const char* text) {
  std::string t(text ? text : "");
  if (t.empty()) return t;
  text_trim(&t[0]);
  t.resize(std::strlen(t.c_str()));
  return t;
}

// A decimal 32-bit number, the whole text.
bool parse_int(const char* text, int32_t* out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool same_settings(zx_session_info_* s, const scheme& r, uint32_t flags, int32_t match_defn, int32_t sensitivity) {
  if (scheme_editable(r) || r.flags != flags) return false;
  if (!(flags & SCH_MATCH_CODE)) return true;
  return r.match_defn == match_defn && r.match_locale == current_locale_code(s) && r.sensitivity == sensitivity;
}

// Builds a scheme from its file; the slot table inserts it.
int scheme_build(zx_session_info_* s, const std::string& name, uint32_t flags, int32_t match_defn,
                 int32_t sensitivity, zx_lock* lock, library_ptr<scheme_kind>& out) {
  std::string file = scheme_file_name(name);
  // Straight into the entries when the file allows; a read under a lock and
  // any file the straight reading declines go through the container.
  zx_xml_file_ptr f;
  scheme_entries straight;
  bool read_straight = false;
  if (!lock) {
    int rc = scheme_file_read_straight(s, file, flags, f, straight);
    if (rc < 0) return rc;
    read_straight = rc == 0;
  }
  if (!read_straight) {
    zx_xml_file* raw = nullptr;
    int rc = lock ? xml_file_read_locked(s, file.c_str(), ZX_XML_ENCIPHERED | ZX_XML_SORT, lock, &raw)
                  : xml_file_read(s, file.c_str(), ZX_XML_ENCIPHERED | ZX_XML_SORT, &raw);
    if (rc != 0) return rc;
    f.reset(raw);
  }

  scheme_alloc_check();
  library_ptr<scheme_kind> r(new scheme());
  scheme_record_init(*r);
  if (int hrc = library_head_read(*s, *f, r->head)) return hrc;

  if (flags & (SCH_FROM_FILE | SCH_EDITABLE)) {
    // The file decides its own bits; the request's other bits stay.
    r->flags = flags & ~(SCH_FROM_FILE | FILE_BITS);
    if (int src = scheme_settings_read(s, *f, *r, name.c_str())) return src;
  } else {
    r->flags = flags;
    if (flags & SCH_MATCH_CODE) {
      r->match_defn = match_defn;
      r->sensitivity = sensitivity;
    }
    if (int orc = scheme_options_check(s, r->flags, name.c_str())) return orc;
  }
  if (read_straight)
    r->entries = std::move(straight);
  else
    scheme_entries_build(*r, *f);
  f.reset();
  if (int prc = scheme_prepare(s, *r, name.c_str())) return prc;
  out = std::move(r);
  return 0;
}

}  // namespace

// ---- the kind's hooks (writing and new files: sch_edit.cpp) ----

void scheme_kind::destroy(library* lib) noexcept { delete lib; }
int scheme_kind::release_hook(zx_session_info_*, library&) { return 0; }

int scheme_kind::read(zx_session_info_& s, const load_request& request, zx_lock* lock, pointer& out) {
  int rc = E_NO_MEMORY;
  try {
    rc = scheme_build(&s, request.name, request.flags, request.match_defn, request.sensitivity, lock, out);
  } catch (const std::bad_alloc&) {
  }
  if (rc == E_NO_MEMORY) library_no_memory(s, row(), request.name);
  return rc;
}

// Records that differ by settings are different schemes; loads that ask for
// the file's settings or for editing always read the file anew.
bool scheme_kind::reusable(zx_session_info_& s, const library& r, const load_request& request) {
  if (request.flags & (SCH_FROM_FILE | SCH_EDITABLE)) return false;
  return same_settings(&s, r, request.flags, request.match_defn, request.sensitivity);
}

// The header, notes and save exports address editable schemes only.
int scheme_kind::at(zx_session_info_& s, int32_t index, library_access, library*& out) {
  return scheme_get_editable(&s, index, &out);
}

// A header the file could not be read back with is refused (the code is
// checked for every kind, library_locale_info_set).
int scheme_kind::head_check(zx_session_info_& s, int32_t, const char* iso, const char* description) {
  if (int rc = check_not_empty(&s, ZX_UNIT, __LINE__, "iso", iso)) return rc;
  return check_not_empty(&s, ZX_UNIT, __LINE__, "description", description);
}

void scheme_alloc_check() {
  if (fault_hit()) throw std::bad_alloc();
}

std::string_view scheme_key_trimmed(const char* text, std::string& scratch) {
  if (!text || !*text) return {};
  scratch.assign(text);
  text_trim(&scratch[0]);
  const size_t n = std::strlen(scratch.c_str());
  if (n == 0) return {};
  // text_trim moves the rest to the front: find where it began.
  return std::string_view(std::strstr(text, scratch.c_str()), n);
}

void scheme_record_init(scheme& r) {
  r.head = library_head{};
  r.sorted = 0;
  r.sorted_by = scheme_key::data;
  r.flags = 0;
  r.match_defn = -1;
  r.match_locale = -1;
  r.sensitivity = 0;
  r.entries.clear();
}

int scheme_get_by_index(zx_session_info_* s, int32_t index, scheme** out, const std::string** name) {
  *out = nullptr;
  if (!s) return E_INDEX;
  if (int rc = library_at<scheme_kind>(*s, index, *out)) return rc;
  if (name) *name = &library_name<scheme_kind>(*s, index);
  return 0;
}

int scheme_get_editable(zx_session_info_* s, int32_t index, scheme** out) {
  const std::string* name = nullptr;
  if (int rc = scheme_get_by_index(s, index, out, &name)) return rc;
  if (!scheme_editable(**out)) {
    ZX_REPORT(s, E_SCHEME_NOT_EDITABLE, MSG_SCH_NOT_EDITABLE, name->c_str());
    *out = nullptr;
    return E_SCHEME_NOT_EDITABLE;
  }
  return 0;
}

std::string scheme_file_name(const std::string& name) {
  // "x.sch", or "x.sch.zem" with a storage extension, is taken as it is.
  if (ends_with(name, name.size(), ".sch") || (name.size() >= 4 && ends_with(name, name.size() - 4, ".sch")))
    return name;
  return name + ".sch";
}

int scheme_options_check(zx_session_info_* s, uint32_t flags, const char* name) {
  if ((flags & SCH_DUPLICATES) && (flags & SCH_MATCH_CODE)) {
    ZX_REPORT(s, E_SCHEME_OPTIONS, MSG_SCH_OPTIONS, name);
    return E_SCHEME_OPTIONS;
  }
  return 0;
}

int scheme_settings_read(zx_session_info_* s, const zx_xml_file& f, scheme& r, const char* name) {
  r.flags &= ~FILE_BITS;
  r.match_defn = -1;
  r.sensitivity = 0;
  const char* type = xml_property_get(s, f, "std_type");
  if (type && !std::strcmp(type, "element")) r.flags |= SCH_ELEMENT;
  const char* caseless = xml_property_get(s, f, "Case Insensitive");
  if (caseless && !std::strcmp(caseless, "Yes")) r.flags |= SCH_CASELESS;
  int trim = 1;
  const char* raw = nullptr;
  if (xml_property_bool_get(s, f, "Trim Whitespace", 1, &trim, &raw) != 0) {
    ZX_REPORT(s, -1, MSG_SCH_TRIM, name, raw);
    return -1;
  }
  if (!trim) r.flags |= SCH_NO_TRIM;
  const char* defn = xml_property_get(s, f, "Match Definition");
  if (defn && *defn) {
    r.flags |= SCH_MATCH_CODE;
    // The sensitivity is checked first: a file without one is wrong whatever
    // the locale holds.
    int32_t sens = 0;
    if (!parse_int(xml_property_get(s, f, "Sensitivity"), &sens)) {
      ZX_REPORT(s, E_SCHEME_NO_SENSITIVITY, MSG_SCH_SENSITIVITY, name, defn);
      return E_SCHEME_NO_SENSITIVITY;
    }
    int32_t index = -1;
    if (int rc = scheme_match_defn_find(s, defn, &index)) {
      ZX_REPORT(s, rc, MSG_SCH_MATCH_DEFN, defn, name);
      return rc;
    }
    r.match_defn = index;
    r.sensitivity = sens;
  }
  return scheme_options_check(s, r.flags, name);
}

void scheme_entries_build(scheme& r, const zx_xml_file& f) {
  const bool trim = !(r.flags & SCH_NO_TRIM);
  r.entries.clear();
  // The store is sized once: the texts as the file holds them at most.
  size_t bytes = 0;
  for (int32_t i = 0; i < f.record_count; ++i) {
    const zx_xml_record& rec = f.records[i];
    if (rec.key) bytes += std::strlen(rec.key) + 1 + (rec.value ? std::strlen(rec.value) + 1 : 0);
  }
  r.entries.reserve(static_cast<size_t>(f.record_count), bytes);
  std::string scratch;
  for (int32_t i = 0; i < f.record_count; ++i) {
    const zx_xml_record& rec = f.records[i];
    if (!rec.key) continue;
    std::string_view data = trim ? scheme_key_trimmed(rec.key, scratch) : std::string_view(rec.key);
    if (data.empty()) continue;
    r.entries.push_back(data, rec.value ? rec.value : "");
  }
  r.sorted = 0;
}

void scheme_text_upper(const scheme& r, std::string& text) {
  if (text.empty()) return;
  const char* tag = case_locale_lang_tag_get(r.head.locale.code);
  // Full case mappings grow a character to at most three times its bytes.
  size_t cap = text.size() * 3 + 1;
  std::string out;
  for (;;) {
    out.assign(cap, '\0');
    bool cut = false;
    size_t n = uchar_upper_cs(tag, text.c_str(), &out[0], cap, &cut);
    if (!cut) {
      out.resize(n);
      break;
    }
    cap *= 2;
  }
  text.swap(out);
}

void scheme_entries_sort(scheme& r, scheme_key key) {
  const scheme_entries& t = r.entries;
  auto before = [&t, key](const scheme_entry& a, const scheme_entry& b) {
    return text_before(key_of(t, a, key), key_of(t, b, key));
  };
  std::vector<scheme_entry>& rows = r.entries.rows();
  // Scheme files mostly come in key order already: a stable sort would
  // leave them as they are, so its buffer (half the table) is not taken.
  if (!std::is_sorted(rows.begin(), rows.end(), before)) std::stable_sort(rows.begin(), rows.end(), before);
  r.sorted = 1;
  r.sorted_by = key;
  for (uint64_t& bits : r.key_first_bytes) bits = 0;
  if (key == scheme_key::data)
    for (const scheme_entry& e : rows)
      if (e.data) {
        const auto b = static_cast<unsigned char>(t.text(e.data)[0]);
        r.key_first_bytes[b >> 6] |= uint64_t{1} << (b & 63);
      }
}

size_t scheme_entries_dedup(scheme& r, scheme_key key) {
  scheme_entries_sort(r, key);
  const bool by_code = key == scheme_key::match_code;
  const bool caseless = (r.flags & SCH_CASELESS) != 0;
  const scheme_entries& t = r.entries;
  std::vector<scheme_entry>& rows = r.entries.rows();
  std::vector<char> drop(rows.size(), 0);
  size_t dropped = 0;
  std::unordered_set<std::string_view> seen;
  size_t end = rows.size();
  // Runs from the back, so that the last entry of equal ones is kept.
  while (end > 0) {
    size_t begin = end - 1;
    while (begin > 0 && std::strcmp(key_of(t, rows[begin - 1], key), key_of(t, rows[end - 1], key)) == 0) --begin;
    if (end - begin > 1) {
      seen.clear();
      for (size_t i = end; i-- > begin;) {
        const scheme_entry& e = rows[i];
        std::string_view what = by_code ? std::string_view(t.text(e.data))
                                         : caseless ? std::string_view(t.text(e.standard)) : std::string_view();
        if (!seen.insert(what).second) {
          drop[i] = 1;
          ++dropped;
        }
      }
    }
    end = begin;
  }
  if (dropped) {
    size_t w = 0, bytes = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (drop[i]) {
        bytes += t.row_bytes(rows[i]);
        continue;
      }
      rows[w++] = rows[i];
    }
    rows.resize(w);
    r.entries.rows_dropped(bytes);
  }
  return dropped;
}

void scheme_runs_mark(scheme& r, scheme_key key) {
  int32_t run = 0;
  const scheme_entries& t = r.entries;
  std::vector<scheme_entry>& rows = r.entries.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    scheme_entry& e = rows[i];
    e.run_mark = 0;
    if (i == 0 || std::strcmp(key_of(t, e, key), key_of(t, rows[i - 1], key)) != 0) continue;
    scheme_entry& prev = rows[i - 1];
    if (prev.run_mark == 0) prev.run_mark = ++run;
    e.run_mark = prev.run_mark;
  }
}

namespace {

// Upper-cases every key by the rules of the scheme's own locale: plain ASCII
// in place (only Turkish and Azeri rules treat an ASCII letter otherwise),
// the rest through the full mappings.
void keys_upper(scheme& r) {
  const char* tag = case_locale_lang_tag_get(r.head.locale.code);
  const bool dotted_i = tag && (std::strcmp(tag, "tr") == 0 || std::strcmp(tag, "az") == 0);
  std::string text;
  char up[SCHEME_KEY_SIZE];
  for (size_t i = 0; i < r.entries.size(); ++i) {
    char* key = r.entries.data_in_place(i);
    if (!key) continue;
    size_t n = 0;
    bool ascii = true;
    for (; key[n]; ++n) {
      const unsigned char c = static_cast<unsigned char>(key[n]);
      if (c >= 0x80 || (dotted_i && c == 'i')) ascii = false;
    }
    if (ascii) {
      for (size_t j = 0; j < n; ++j)
        if (key[j] >= 'a' && key[j] <= 'z') key[j] = static_cast<char>(key[j] - 'a' + 'A');
      continue;
    }
    // Keys of up to 1024 bytes fit the buffer whatever their case mappings.
    bool cut = true;
    const size_t made = n <= SCHEME_TEXT_MAX ? uchar_upper_cs(tag, key, up, sizeof up, &cut) : 0;
    if (!cut) {
      r.entries.set_data(i, std::string_view(up, made));
      continue;
    }
    text.assign(key, n);
    scheme_text_upper(r, text);
    r.entries.set_data(i, text);
  }
}

}  // namespace

namespace {

// The hash of the keys and the runs of equal keys for lookups.  Without
// them (memory ran out) lookups search the sorted table and walk the runs
// instead, with the same answers.
void key_index_make(scheme& r, scheme_key key) {
  try {
    r.entries.key_index_build(key == scheme_key::match_code);
    scheme_alloc_check();
    r.entries.runs_build();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

int scheme_prepare(zx_session_info_* s, scheme& r, const char* name) {
  if (scheme_editable(r)) return 0;
  if (r.flags & SCH_MATCH_CODE) {
    if (int rc = scheme_match_defn_check(s, r.match_defn)) {
      char index[16];
      ZX_REPORT(s, rc, MSG_SCH_MATCH_DEFN, int_to_text(r.match_defn, index), name);
      return rc;
    }
    r.match_locale = current_locale_code(s);
    char code[SCHEME_MATCH_CODE_MAX + 1];
    // Codes are mostly no longer than the keys they are made of.
    r.entries.reserve(r.entries.size(), r.entries.store_bytes());
    for (size_t i = 0; i < r.entries.size(); ++i) {
      // Each entry's code is a call of its own.
      const call_apart entry(*s);
      int rc = scheme_matchcode_compute(s, r.match_defn, r.sensitivity, r.entries.data(i), code, sizeof code);
      if (rc < 0) {
        ZX_REPORT(s, rc, MSG_SCH_MATCH_CODE, name, r.entries.data(i));
        r.entries.match_codes_clear();
        return rc;
      }
      r.entries.set_match_code(i, code);
    }
    scheme_entries_dedup(r, scheme_key::match_code);
    scheme_runs_mark(r, scheme_key::match_code);
    r.key_words_max = 0;  // codes say nothing of the words of a phrase
    key_index_make(r, scheme_key::match_code);
    return 0;
  }
  if (r.flags & SCH_CASELESS) keys_upper(r);
  // Equal keys always form a marked run, so a lookup among them is decided
  // by the run, never by where a binary search happens to land.
  scheme_entries_sort(r, scheme_key::data);
  scheme_runs_mark(r, scheme_key::data);
  // A phrase of w words joined by single blanks holds w - 1 blanks, and so
  // does any key equal to it.
  // (No phrase of at most 1024 bytes has more words than that.)
  size_t words_max = 0;
  for (size_t i = 0; i < r.entries.size(); ++i) {
    size_t words = 1;
    for (const char* p = r.entries.data(i); (p = std::strchr(p, ' ')) != nullptr; ++p) ++words;
    words_max = std::max(words_max, words);
  }
  r.key_words_max = static_cast<int32_t>(std::min(words_max, SCHEME_TEXT_MAX));
  key_index_make(r, scheme_key::data);
  return 0;
}

std::string scheme_data_text(const scheme& r, const char* text) {
  return (r.flags & SCH_NO_TRIM) ? std::string(text ? text : "") : trimmed(text);
}

int32_t scheme_entry_exact_find(scheme& r, const std::string& data) {
  if (!r.sorted || r.sorted_by != scheme_key::data) scheme_entries_sort(r, scheme_key::data);
  const scheme_entries& t = r.entries;
  const std::vector<scheme_entry>& rows = t.rows();
  auto it = std::lower_bound(rows.begin(), rows.end(), data.c_str(),
                             [&t](const scheme_entry& e, const char* d) { return text_before(t.text(e.data), d); });
  if (it == rows.end() || data != t.text(it->data)) return -1;
  return static_cast<int32_t>(it - rows.begin());
}

namespace {

// Upper-cases a lookup key in place by the rules of tag.
void key_upper(const char* tag, char* key, size_t size) {
  if (!ascii_upper_in_place(tag, key)) uchar_upper_cs(tag, key, key, size);
}

// Makes the locale of code current while alive and the caller's current
// locale current again at its end, whatever way the scope is left.
class locale_switch {
 public:
  explicit locale_switch(zx_session_info_* s) : s_(s), saved_(s->current_locale) {}
  ~locale_switch() { s_->current_locale = saved_; }
  locale_switch(const locale_switch&) = delete;
  locale_switch& operator=(const locale_switch&) = delete;
  int to(int32_t code) { return current_locale_code(s_) == code ? 0 : locale_current_set(s_, code); }

 private:
  zx_session_info_* s_;
  int32_t saved_;
};

}  // namespace

int scheme_entry_key_search(zx_session_info_* s, const scheme& r, const char* text, char* key, size_t key_size,
                            int32_t* at) {
  *at = -1;
  if (key_size == 0) return E_ARG;
  key[0] = 0;
  if (!text) return 0;
  if (s && !call_going(*s, CALL_LIBRARY_ROUNDS)) return 0;  // stopped at its backstop: not found
  const scheme_key by = r.sorted_by;
  if (by == scheme_key::match_code) {
    char copy[SCHEME_TEXT_MAX + 1];
    text_buffer_copy(copy, text, sizeof copy);
    int rc = 0;
    {
      locale_switch current(s);
      rc = current.to(r.match_locale);
      if (rc == 0) rc = scheme_matchcode_compute(s, r.match_defn, r.sensitivity, copy, key, key_size);
    }
    if (rc == W_KEYED_RUNS_SPENT) {
      key[0] = 0;
      return 0;
    }
    if (rc < 0) {
      key[0] = 0;
      ZX_REPORT(s, rc, MSG_SCH_MATCH_CODE, scheme_name_of(s, r), copy);
      return rc;
    }
  } else {
    text_buffer_copy(key, text, std::min(key_size, SCHEME_TEXT_MAX + 1));
    if ((r.flags & SCH_CASELESS) && !scheme_editable(r))
      key_upper(case_locale_lang_tag_get(r.head.locale.code), key, key_size);
    // The first bytes of the keys were noted when the table was sorted.
    const auto b = static_cast<unsigned char>(key[0]);
    const bool no_key_starts_so = b && !((r.key_first_bytes[b >> 6] >> (b & 63)) & 1u);
    if (r.sorted && r.entries.key_index_ready(false) && no_key_starts_so) return 0;
  }
  const scheme_entries& t = r.entries;
  const bool by_code = by == scheme_key::match_code;
  if (r.sorted && t.key_index_ready(by_code)) {
    *at = t.key_index_find(key, std::strlen(key), by_code);
    return 0;
  }
  const std::vector<scheme_entry>& rows = t.rows();
  auto it = std::lower_bound(rows.begin(), rows.end(), static_cast<const char*>(key),
                             [&t, by](const scheme_entry& e, const char* x) { return text_before(key_of(t, e, by), x); });
  if (it != rows.end() && std::strcmp(key_of(t, *it, by), key) == 0) *at = static_cast<int32_t>(it - rows.begin());
  return 0;
}

bool scheme_key_may_begin(const scheme& r, const char* word, size_t len) {
  if (!r.sorted || r.sorted_by != scheme_key::data || scheme_editable(r)) return true;
  if (len == 0 || len > SCHEME_PREFIX_MAX) return true;
  const bool caseless = (r.flags & SCH_CASELESS) != 0;
  const char* tag = caseless ? case_locale_lang_tag_get(r.head.locale.code) : nullptr;
  const bool dotted_i = tag && (tag[0] == 't' || tag[0] == 'a');  // "tr", "az"
  // Keys are short: compared byte by byte in place, once a key begins with
  // the same byte.
  auto some_key_begins = [&r](std::string_view k) {
    if (k.empty()) return !r.entries.empty();
    const auto b = static_cast<unsigned char>(k[0]);
    if (!((r.key_first_bytes[b >> 6] >> (b & 63)) & 1u)) return false;
    // k holds no zero byte: a key shorter than k stops at its terminator,
    // which orders it before k as a shorter text.
    size_t lo = 0, hi = r.entries.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      const char* d = r.entries.data(mid);
      size_t i = 0;
      while (i < k.size() && d[i] == k[i]) ++i;
      const bool less = i < k.size() && static_cast<unsigned char>(d[i]) < static_cast<unsigned char>(k[i]);
      if (less)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == r.entries.size()) return false;
    return std::strncmp(r.entries.data(lo), k.data(), k.size()) == 0;
  };
  // Upper-casing maps character by character under every rule set used here
  // (no rule looks ahead), so the key of a text that begins with the word
  // begins with the word's key, and that with the key of its plain ASCII
  // head.  The head is cased here; the rest needs the full mappings.
  char key[3 * SCHEME_PREFIX_MAX + 1];
  size_t head = 0;
  for (; head < len; ++head) {
    const unsigned char c = static_cast<unsigned char>(word[head]);
    if (c >= 0x80 || (dotted_i && c == 'i')) break;
    // White space could be trimmed or chopped away before a lookup.
    if (c <= 0x20) return true;
    key[head] = static_cast<char>(caseless && c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  if (head > 0 && !some_key_begins(std::string_view(key, head))) return false;
  if (head == len) return true;
  for (size_t i = head; i < len;) {
    int n = 0;
    const int32_t cp = uchar_toint(word + i, &n);
    if (cp <= 0 || n <= 0 || uchar_isspace(cp)) return true;
    i += static_cast<size_t>(n);
  }
  std::memcpy(key, word, len);
  key[len] = 0;
  if (caseless) key_upper(tag, key, sizeof key);
  return some_key_begins(key);
}

int scheme_entry_find(zx_session_info_* s, const scheme& r, const char* text, std::string* standard) {
  if (standard) standard->clear();
  if (!text) return 0;
  char key[SCHEME_KEY_SIZE];
  int32_t at = -1;
  if (int rc = scheme_entry_key_search(s, r, text, key, sizeof key, &at)) return rc;
  if (at < 0) return 0;
  if (standard) *standard = r.entries.standard(static_cast<size_t>(at));
  return 1;
}

const char* scheme_name_of(zx_session_info_* s, const scheme& r) {
  if (!s || !s->zem) return "";
  int32_t i = s->zem->schemes.find_if([&r](const auto& slot) { return slot.lib.get() == &r; });
  return i < 0 ? "" : s->zem->schemes.at(i)->name.c_str();
}

int scheme_load(zx_session_info_* s, const char* name_in, uint32_t flags, int32_t match_defn, int32_t sensitivity,
                zx_lock* lock, int convert, int32_t* index) {
  *index = -1;
  if (!s || !s->zem) return E_NO_SESSION;
  char buf[SCHEME_NAME_MAX + 1];
  if (int rc = api_name_in(s, name_in, buf, SCHEME_NAME_MAX, convert ? 1 : 0, "library name")) return rc;
  load_request request;
  request.name = buf;
  request.lock = lock;
  request.flags = flags;
  request.match_defn = match_defn;
  request.sensitivity = sensitivity;
  int32_t at = -1;
  int rc = library_load<scheme_kind>(*s, request, at);
  *index = at;
  return rc;
}

int scheme_release(zx_session_info_* s, int32_t index) {
  if (!s || !s->zem) return E_NO_SESSION;
  return s->zem->schemes.release(s, index);
}

}  // namespace zx
