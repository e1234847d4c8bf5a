// Vault bytes: writer, reader and the raw vault object, all on buffers.
#include "engine/library/vocabulary/vocb_vault.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/core/errs.h"
#include "engine/locale/cat.h"
#include "engine/store/xml.h"

namespace zx {

// Turns a vocabulary into vault bytes and back: a header of four hex fields, fixed-width category
// and word records, then a trailer. vault_read_into checks the whole buffer before it hands
// decoded texts to a sink, so two result types share one reader. load_straight reads through a
// window directly into a vocabulary and declines what it does not take. The raw object keeps the
// records undecoded. The trailer names the encoding, so both decoding readers must read it before
// they can decode a record's texts.
static const char HEX[] = "0123456789ABCDEF";

// Writes eight upper-case digits, highest first: 300 is 0x12C and gives 0000012C. A negative
// number cast to uint32_t keeps its bits, so -1 gives FFFFFFFF and is -1 again after the reader's
// cast.
void hex_field_put(std::string& out, uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) out += HEX[(value >> shift) & 0xF];
}

// Takes exactly eight bytes, so the caller must know that they are there. There is no failure
// result: '0' and every byte that is not a digit or one of A to F, lower-case letters included,
// count as 0.
uint32_t hex_field_get(const unsigned char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    unsigned c = p[i];
    unsigned d = (c >= '1' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 0;
    v = (v << 4) | d;
  }
  return v;
}

// Four characters come out for each three bytes begun, and the buffer has one byte more: 5 bytes
// need (5 + 2) / 3 * 4 + 1 = 9. The resize then cuts it to the length base64_encode returns.
std::string base64_encode_text(const char* text, size_t len) {
  std::string out((len + 2) / 3 * 4 + 1, '\0');
  out.resize(base64_encode(reinterpret_cast<const uint8_t*>(text), len, &out[0], out.size()));
  return out;
}

int base64_decode_text(const char* text, size_t len, size_t limit, std::string& out) {
  std::string buf(len / 4 * 3 + 4, '\0');
  long n = base64_decode(text, len, reinterpret_cast<uint8_t*>(&buf[0]), buf.size());
  if (n < 0) return E_VOCAB_FILE;
  out.assign(buf.data(), vocb_cut_at_char(buf.data(), static_cast<size_t>(n), limit));
  return 0;
}

// The maps are ours to choose; the identity is its own inverse, so reading
// and writing agree and the stored bytes are the text's own.
int vocab_bytemap_apply(zx_session_info_*, int encoding, std::string&) {
  if (encoding == 1 || encoding < 0 || encoding > 12) return E_ENCODING;
  return 0;
}

void vault_substitute(std::string&) {}

// ---- writer ----

static bool put_record(std::string& out, size_t width, const std::string& head, const std::string& a,
                       const std::string& b) {
  // The two extra bytes are the zeros that end a and b. A record that does not fit is refused
  // before anything is appended, so out never holds part of one.
  size_t need = head.size() + a.size() + 1 + b.size() + 1;
  if (need > width) return false;
  size_t start = out.size();
  out += head;
  out += a;
  out += '\0';
  out += b;
  out += '\0';
  out.append(width - (out.size() - start), ' ');
  return true;
}

// Takes two passes: the first finds the longest texts, the second writes every record at the
// widths they give. The encoding field is always 13, so texts go out as they are held, or as
// base64 with VAULT_CODED.
int vault_format(const vocab_file& f, int flags, std::string& out) {
  const bool coded = flags & VAULT_CODED;
  size_t a = 0, b = 0, w = 0;
  for (const auto& c : f.categories) {
    a = std::max(a, c.name.size());
    b = std::max(b, c.description.size());
  }
  for (const auto& r : f.words) {
    // Word records name their category too, and that name may be longer than any in the category
    // table, so a covers both.
    a = std::max(a, r.category.size());
    w = std::max(w, r.word.size());
  }
  // Base64 rounds each text up to a multiple of four characters, and the constant covers that and
  // the zeros. With a = b = 1, w1 is 4 * 2 / 3 + 8 = 10, just what 4 + 4 characters and two zeros
  // need; w2 adds 8 for the likelihood digits.
  const uint64_t w1 = 4 * (a + b) / 3 + 8, w2 = 4 * (a + w) / 3 + 16;
  if (f.categories.size() > UINT32_MAX || f.words.size() > UINT32_MAX || w1 > UINT32_MAX || w2 > UINT32_MAX)
    return -1;
  auto code = [&](const std::string& t) { return coded ? base64_encode_text(t.data(), t.size()) : t; };

  out.clear();
  out.reserve(VAULT_HEADER + f.categories.size() * w1 + f.words.size() * w2 + 2200);
  hex_field_put(out, static_cast<uint32_t>(f.categories.size()));
  hex_field_put(out, static_cast<uint32_t>(f.words.size()));
  hex_field_put(out, static_cast<uint32_t>(w1));
  hex_field_put(out, static_cast<uint32_t>(w2));
  for (const auto& c : f.categories)
    if (!put_record(out, w1, std::string(), code(c.name), code(c.description))) return -1;
  std::string head;
  for (const auto& r : f.words) {
    head.clear();
    hex_field_put(head, static_cast<uint32_t>(r.likelihood));
    if (!put_record(out, w2, head, code(r.word), code(r.category))) return -1;
  }
  hex_field_put(out, static_cast<uint32_t>(std::atol(f.locale_code.c_str())));
  hex_field_put(out, 0);
  std::string iso = f.locale_iso.substr(0, VAULT_ISO_FIELD - 1);
  if (coded) vault_substitute(iso);
  out += iso;
  out += '\0';
  out.append(VAULT_ISO_FIELD - iso.size() - 1, ' ');
  hex_field_put(out, 13);
  for (const std::string* t : {&f.vault_object_name, &f.description}) {
    size_t n = std::min(t->size(), VAULT_NOTE);
    out.append(*t, 0, n);
    out.append(VAULT_NOTE - n, '\0');
  }
  return 0;
}

// ---- reader ----

namespace {

// A cursor over the file bytes that never reads past the end.
struct span {
  const unsigned char* p;
  size_t left;
  // A refused take changes neither p nor left, so read_trailer can treat a missing optional field
  // as the end of the file. Comparing n with left before moving p keeps the pointer inside the
  // buffer.
  bool take(size_t n, const unsigned char*& at) {
    if (n > left) return false;
    at = p;
    p += n;
    left -= n;
    return true;
  }
};

// A fixed field's text: up to its first zero, or the whole field.
std::string field_text(const unsigned char* p, size_t n) {
  const void* z = std::memchr(p, 0, n);
  size_t len = z ? static_cast<size_t>(static_cast<const unsigned char*>(z) - p) : n;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// The pointers look into the caller's buffer and last as long as it does; load_straight fills in
// only the four numbers.
struct vault_layout {
  uint32_t nc, nw, w1, w2;
  const unsigned char* categories;
  const unsigned char* words;
};

// The largest vocabulary the exports build is the largest a file gives.
bool within_maxima(const vault_layout& l) {
  return l.nc <= uint32_t(ZX_VOCAB_CATEGORIES_MAX) && l.nw <= uint32_t(ZX_VOCAB_WORDS_MAX);
}

int read_head_and_body(span& in, vault_layout& l) {
  const unsigned char* h;
  if (!in.take(VAULT_HEADER, h)) return E_VOCAB_FILE;
  l.nc = hex_field_get(h);
  l.nw = hex_field_get(h + 8);
  l.w1 = hex_field_get(h + 16);
  l.w2 = hex_field_get(h + 24);
  // A record must hold its two texts' zero bytes (and a word record its
  // likelihood), so a count can never exceed the bytes that hold it.
  if ((l.nc && l.w1 < 2) || (l.nw && l.w2 < 10)) return E_VOCAB_FILE;
  if (!within_maxima(l)) return E_VOCAB_FILE;
  // Each product fits 64 bits; the sum is checked against what is left.
  uint64_t cat_bytes = uint64_t(l.nc) * l.w1, word_bytes = uint64_t(l.nw) * l.w2;
  // The first test keeps the subtraction in the second from wrapping. With 100 bytes left, 60 for
  // categories and 50 for words fail, since 50 > 100 - 60.
  if (cat_bytes > in.left || word_bytes > in.left - cat_bytes) return E_VOCAB_FILE;
  in.take(static_cast<size_t>(cat_bytes), l.categories);
  in.take(static_cast<size_t>(word_bytes), l.words);
  return 0;
}

struct vault_trailer {
  int32_t locale_code = 0;
  uint32_t reserved = 0;
  const unsigned char* iso = nullptr;
  bool has_encoding = false;
  int32_t encoding = 13;
  std::string name, description;
};

// Locale code, reserved number and locale text must be present. The encoding, name and description
// may be missing from some point on, and a note shorter than VAULT_NOTE counts as missing.
int read_trailer(span& in, vault_trailer& t) {
  const unsigned char* p;
  if (!in.take(8, p)) return E_VAULT_TRAILER;
  t.locale_code = static_cast<int32_t>(hex_field_get(p));
  if (!in.take(8, p)) return E_VAULT_TRAILER;
  t.reserved = hex_field_get(p);
  if (!in.take(VAULT_ISO_FIELD, t.iso)) return E_VAULT_TRAILER;
  if (!in.take(8, p)) {
    t.encoding = vocb_locale_default_encoding(t.locale_code);
    return 0;
  }
  t.has_encoding = true;
  t.encoding = static_cast<int32_t>(hex_field_get(p));
  if (in.take(VAULT_NOTE, p)) {
    t.name = field_text(p, VAULT_NOTE);
    if (in.take(VAULT_NOTE, p)) t.description = field_text(p, VAULT_NOTE);
  }
  return 0;
}

}  // namespace

namespace {

// The text of a record field up to its zero, in place.
bool record_view(const unsigned char*& p, size_t& n, std::string_view& out) {
  const void* z = std::memchr(p, 0, n);
  // Without a zero in the bytes that remain the record is broken; the search never goes into the
  // next record.
  if (!z) return false;
  size_t len = static_cast<size_t>(static_cast<const unsigned char*>(z) - p);
  out = std::string_view(reinterpret_cast<const char*>(p), len);
  p += len + 1;
  n -= len + 1;
  return true;
}

// A category record's two texts, or a word record's likelihood and texts.
bool category_record(const vault_layout& l, uint32_t i, std::string_view& name, std::string_view& description) {
  const unsigned char* p = l.categories + size_t(i) * l.w1;
  size_t n = l.w1;
  return record_view(p, n, name) && record_view(p, n, description);
}
bool word_record(const vault_layout& l, uint32_t i, int32_t& likelihood, std::string_view& word,
                 std::string_view& category) {
  const unsigned char* p = l.words + size_t(i) * l.w2;
  size_t n = l.w2;
  if (n < 8) return false;
  likelihood = static_cast<int32_t>(hex_field_get(p));
  p += 8;
  n -= 8;
  return record_view(p, n, word) && record_view(p, n, category);
}

// Stored texts into internal text (names at most 128 bytes, the rest 1024),
// through one scratch buffer.
struct text_decoder {
  zx_session_info_* s;
  int32_t encoding;
  bool decode;
  std::string scratch, internal;
  // The view in out may look into text, scratch or internal, so it holds only until the next call
  // on the same decoder. That is why callers keep two: the first text must stay valid while the
  // second is decoded.
  int operator()(std::string_view text, size_t limit, std::string_view& out) {
    if (encoding == 13) {
      if (!decode) {
        out = text;
        return 0;
      }
      scratch.resize(text.size() / 4 * 3 + 4);
      long n = base64_decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(&scratch[0]), scratch.size());
      if (n < 0) return E_VOCAB_FILE;
      out = std::string_view(scratch.data(), vocb_cut_at_char(scratch.data(), static_cast<size_t>(n), limit));
      return 0;
    }
    scratch.assign(text.data(), text.size());
    if (decode)
      if (int r = vocab_bytemap_apply(s, encoding, scratch)) return r;
    int r = vocb_text_from_encoding(s, encoding, scratch.data(), scratch.size(), internal, limit);
    out = internal;
    return r;
  }
};

// Reads vault bytes into a sink: every record is checked first, then the
// trailer, then the texts are decoded and handed on in file order.  The
// sink takes header(code, iso, description of the locale, object name,
// description), reserve(categories, words), category(name, description)
// and word(likelihood, word, category); a failure leaves it reset.
template <class Sink>
int vault_read_into(zx_session_info_* s, const unsigned char* data, size_t size, int flags, int& encoding,
                    Sink& sink) {
  sink.reset();
  encoding = 13;
  span in{data, size};
  vault_layout l{};
  if (int rc = read_head_and_body(in, l)) return rc;
  std::string_view a, b;
  int32_t likelihood = 0;
  // This pass stores nothing: it finds every broken record before the sink gets a text, and lets
  // the second pass ignore the results of these functions.
  for (uint32_t i = 0; i < l.nc; ++i)
    if (!category_record(l, i, a, b)) return E_VOCAB_FILE;
  for (uint32_t i = 0; i < l.nw; ++i)
    if (!word_record(l, i, likelihood, a, b)) return E_VOCAB_FILE;
  vault_trailer t;
  if (int rc = read_trailer(in, t)) return rc;

  std::string iso = field_text(t.iso, VAULT_ISO_FIELD);
  const bool decode = flags & VAULT_CODED;
  if (decode) {
    if (t.encoding == 13)
      vault_substitute(iso);
    else if (int rc = vocab_bytemap_apply(s, t.encoding, iso))
      return rc;
  }
  iso.resize(vocb_cut_at_char(iso.data(), iso.size(), 20));
  int rc = 0;
  // Allocation failures in the sink become an error code here, and so does the bad_alloc that
  // load_sink::keep throws when offsets would pass 32 bits.
  try {
    sink.header(std::to_string(t.locale_code), iso, vocb_locale_description(t.locale_code), t.name, t.description);
    sink.reserve(l.nc, l.nw);
    text_decoder first{s, t.encoding, decode, {}, {}}, second{s, t.encoding, decode, {}, {}};
    std::string_view x, y;
    for (uint32_t i = 0; !rc && i < l.nc; ++i) {
      category_record(l, i, a, b);
      // rc keeps the first failure: it skips the second text and the sink, and ends both loops.
      if (!(rc = first(a, CAT_NAME_MAX, x)) && !(rc = second(b, VOCAB_TEXT_MAX, y))) sink.category(x, y);
    }
    for (uint32_t i = 0; !rc && i < l.nw; ++i) {
      word_record(l, i, likelihood, a, b);
      if (!(rc = first(a, VOCAB_TEXT_MAX, x)) && !(rc = second(b, CAT_NAME_MAX, y))) sink.word(likelihood, x, y);
    }
  } catch (const std::bad_alloc&) {
    rc = E_NO_MEMORY;
  }
  if (rc) {
    sink.reset();
    return rc;
  }
  encoding = t.encoding;
  return 0;
}

// What both sinks do alike with the head and the categories of a vault.
template <class Target>
struct sink_head {
  Target& f;
  void reset() { f = Target{}; }
  void header(std::string code, std::string iso, std::string locale, const std::string& name,
              const std::string& description) {
    f.locale_code = std::move(code);
    f.locale_iso = std::move(iso);
    f.locale_description = std::move(locale);
    f.vault_object_name = name;
    f.description = description;
  }
  void category(std::string_view name, std::string_view description) {
    f.categories.push_back({std::string(name), std::string(description)});
  }
};

struct file_sink : sink_head<vocab_file> {
  void reserve(uint32_t categories, uint32_t words) {
    f.categories.reserve(categories);
    f.words.reserve(words);
  }
  void word(int32_t likelihood, std::string_view word, std::string_view category) {
    f.words.push_back({std::string(word), likelihood, std::string(category)});
  }
};

// Keeps the word and category texts of all words in one buffer and refers to them by offset, since
// offsets stay right when the buffer grows and moves. For cat in pets and then dog in pets: cat is
// at 0, pets at 4, dog at 9, and dog's category is 4 again.
struct load_sink : sink_head<vocab_load> {
  void reserve(uint32_t categories, uint32_t words) {
    f.categories.reserve(categories);
    f.words.reserve(words);
    f.texts.reserve(size_t(words) * 12);
  }
  uint32_t keep(std::string_view text) {
    if (f.texts.size() + text.size() + 1 > UINT32_MAX) throw std::bad_alloc();
    const auto at = static_cast<uint32_t>(f.texts.size());
    f.texts.append(text.data(), text.size());
    f.texts += '\0';
    return at;
  }
  void word(int32_t likelihood, std::string_view word, std::string_view category) {
    vocab_load::word w;
    w.likelihood = likelihood;
    w.word_len = static_cast<uint32_t>(word.size());
    w.word = keep(word);
    // Words of one category mostly come together: their name is kept once.
    if (!f.words.empty() && f.category_of(f.words.back()) == category) {
      w.category = f.words.back().category;
      w.category_len = f.words.back().category_len;
    } else {
      w.category_len = static_cast<uint32_t>(category.size());
      w.category = keep(category);
    }
    f.words.push_back(w);
  }
};

}  // namespace

int vault_parse(zx_session_info_* s, const unsigned char* data, size_t size, int flags, vocab_file& out,
                int& encoding) {
  file_sink sink{{out}};
  return vault_read_into(s, data, size, flags, encoding, sink);
}

int vault_parse_load(zx_session_info_* s, const unsigned char* data, size_t size, int flags, vocab_load& out,
                     int& encoding) {
  load_sink sink{{out}};
  return vault_read_into(s, data, size, flags, encoding, sink);
}

// ---- straight load ----

namespace {

// Fixed-width records of one region of the file, read in order through a
// window of whole records.
struct record_window {
  vault_read_at read_at;
  void* ctx;
  unsigned char* buf;
  size_t cap;
  long long base = 0;  // file offset of record 0
  size_t width = 0;
  uint32_t count = 0;
  uint32_t first = 0, held = 0;  // records [first, first + held) are in buf
  void region(long long at, size_t w, uint32_t n) {
    base = at;
    width = w;
    count = n;
    // Without this the new region would be served records left from the old one.
    first = held = 0;
  }
  // Record i, reading on when it is past the window; null on a short read.
  const unsigned char* get(uint32_t i) {
    // i must be below count, and width must be from 1 to cap. With cap 32768 and width 100, get(0)
    // reads up to 327 records and get(327) reads the next ones. A returned pointer holds until a
    // later call reads again.
    if (i < first || i - first >= held) {
      const size_t fit = cap / width;
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(fit, count - i));
      const size_t bytes = size_t(n) * width;
      if (read_at(ctx, base + static_cast<long long>(size_t(i) * width), buf, bytes) != static_cast<long>(bytes))
        return nullptr;
      first = i;
      held = n;
    }
    return buf + size_t(i - first) * width;
  }
};

constexpr size_t STRAIGHT_WINDOW = 32768;
constexpr size_t TRAILER_MAX = 8 + 8 + VAULT_ISO_FIELD + 8 + 2 * VAULT_NOTE;

// Reads the header and the trailer first, then the categories, then the words, filling v as it
// goes. It takes only vaults whose words come in ascending order, since it merges equal words by
// comparing neighbours.
int load_straight(zx_session_info_* s, long long size, vault_read_at read_at, void* ctx, int flags,
                  vocabulary& v) {
  unsigned char head[VAULT_HEADER];
  if (size < static_cast<long long>(VAULT_HEADER) || read_at(ctx, 0, head, VAULT_HEADER) != long(VAULT_HEADER))
    return VAULT_DECLINED;
  vault_layout l{};
  l.nc = hex_field_get(head);
  l.nw = hex_field_get(head + 8);
  l.w1 = hex_field_get(head + 16);
  l.w2 = hex_field_get(head + 24);
  if ((l.nc && l.w1 < 2) || (l.nw && l.w2 < 10) || !within_maxima(l)) return VAULT_DECLINED;
  // The window must hold at least one whole record, or record_window could not read on.
  if ((l.nc && l.w1 > STRAIGHT_WINDOW) || (l.nw && l.w2 > STRAIGHT_WINDOW)) return VAULT_DECLINED;
  const uint64_t left = static_cast<uint64_t>(size) - VAULT_HEADER;
  const uint64_t cat_bytes = uint64_t(l.nc) * l.w1, word_bytes = uint64_t(l.nw) * l.w2;
  if (cat_bytes > left || word_bytes > left - cat_bytes) return VAULT_DECLINED;
  const long long trailer_at = static_cast<long long>(VAULT_HEADER + cat_bytes + word_bytes);
  unsigned char tail[TRAILER_MAX];
  const size_t tail_size = static_cast<size_t>(std::min<uint64_t>(left - cat_bytes - word_bytes, TRAILER_MAX));
  if (read_at(ctx, trailer_at, tail, tail_size) != static_cast<long>(tail_size)) return VAULT_DECLINED;
  span tin{tail, tail_size};
  vault_trailer t;
  if (read_trailer(tin, t)) return VAULT_DECLINED;

  std::string iso = field_text(t.iso, VAULT_ISO_FIELD);
  const bool decode = flags & VAULT_CODED;
  if (decode) {
    if (t.encoding == 13)
      vault_substitute(iso);
    else if (vocab_bytemap_apply(s, t.encoding, iso))
      return VAULT_DECLINED;
  }
  iso.resize(vocb_cut_at_char(iso.data(), iso.size(), 20));

  if (int rc = vocab_record_init(v, 0, l.nc)) return rc;
  // From here on a failure is what the whole-file reading of a sound vault
  // would give too (it may have been reported): no decline.
  if (int rc = library_head_from_texts(*s, std::to_string(t.locale_code).c_str(), iso.c_str(),
                                       vocb_locale_description(t.locale_code).c_str(), t.name.c_str(),
                                       t.description.c_str(), v.head))
    return rc;

  unsigned char window[STRAIGHT_WINDOW];
  record_window win{read_at, ctx, window, sizeof window};
  text_decoder first{s, t.encoding, decode, {}, {}}, second{s, t.encoding, decode, {}, {}};
  std::string_view a, b, x, y;
  win.region(VAULT_HEADER, l.w1, l.nc);
  std::string name;
  for (uint32_t i = 0; i < l.nc; ++i) {
    const unsigned char* p = win.get(i);
    size_t n = l.w1;
    if (!p || !record_view(p, n, a) || !record_view(p, n, b)) return VAULT_DECLINED;
    if (first(a, CAT_NAME_MAX, x) || second(b, VOCAB_TEXT_MAX, y)) return VAULT_DECLINED;
    name.assign(x.data(), x.size());
    if (int rc = category_register(s, v.categories[i], name.c_str(), std::string(y).c_str()); rc < 0) return rc;
  }
  // Must come before the words are read: they store category indexes, which a later sort would
  // make point at other categories. Being stable, it keeps equal names in file order.
  std::stable_sort(v.categories.begin(), v.categories.end(),
                   [](const ::category_record& p, const ::category_record& q) { return std::strcmp(p.name, q.name) < 0; });

  // Runs of equal words make one word each, its categories in file order.
  vocab_entry run[VOCAB_MAX_WORD_CATS];
  int32_t run_count = 0;
  std::string word, next, raw_category;
  int32_t category = -1;
  bool have_category = false;
  v.words.reserve(l.nw);
  // Turns the collected run into one word and starts an empty run. It must be called when the word
  // changes and once after the last record. Records apple/fruit, apple/tree, bee/insect give apple
  // with two categories, when bee is met, and bee with one, at the end.
  auto flush = [&] {
    vocab_word w;
    vocab_word_set(v, w, word.data(), word.size(), run, run_count);
    v.words.push_back(w);
    run_count = 0;
  };
  win.region(static_cast<long long>(VAULT_HEADER + cat_bytes), l.w2, l.nw);
  for (uint32_t i = 0; i < l.nw; ++i) {
    const unsigned char* p = win.get(i);
    if (!p) return VAULT_DECLINED;
    size_t n = l.w2 - 8;
    const auto likelihood = static_cast<int32_t>(hex_field_get(p));
    p += 8;
    if (!record_view(p, n, a) || !record_view(p, n, b)) return VAULT_DECLINED;
    if (first(a, VOCAB_TEXT_MAX, x)) return VAULT_DECLINED;
    if (i == 0) {
      word.assign(x.data(), x.size());
    } else if (x != std::string_view(word)) {
      // A smaller word means the file is not in order and equal words might be apart, where they
      // could not be merged. The comparison is by byte value.
      if (x < std::string_view(word)) return VAULT_DECLINED;
      flush();
      word.assign(x.data(), x.size());
    }
    // Tested before the store below, so run cannot overflow; a word with more categories is
    // declined.
    if (run_count == VOCAB_MAX_WORD_CATS) return VAULT_DECLINED;
    // Words of one category mostly come together: its name is found once.
    if (!have_category || b != std::string_view(raw_category)) {
      if (second(b, CAT_NAME_MAX, y)) return VAULT_DECLINED;
      name.assign(y.data(), y.size());
      category = vocab_category_index_get(v, name.c_str());
      if (category < 0) return VAULT_DECLINED;
      raw_category.assign(b.data(), b.size());
      have_category = true;
    }
    // Keeps the low 8 bits of the likelihood: 300 would be stored as 44.
    run[run_count++] = {category, static_cast<uint8_t>(likelihood & 0xFF)};
  }
  if (l.nw) flush();
  // Without memory for the index the load still stands: the first similar
  // search tries again.
  vocab_similar_prepare(v);
  return 0;
}

}  // namespace

int vault_load_straight(zx_session_info_* s, long long size, vault_read_at read_at, void* ctx, int flags,
                        vocabulary& v) {
  if (!s || !read_at || size < 0) return VAULT_DECLINED;
  int rc;
  try {
    rc = load_straight(s, size, read_at, ctx, flags, v);
  } catch (const std::bad_alloc&) {
    rc = E_NO_MEMORY;
  }
  // Any failure, a decline included, leaves v cleared, since it may hold part of the vault by
  // then.
  if (rc) vocab_clear(v);
  return rc;
}

// ---- raw object ----

int vault_object_parse(const unsigned char* data, size_t size, vault_object& obj) {
  // Checks the header, the sizes and the trailer, but not the zeros inside the records, whose
  // bytes are copied as they stand.
  span in{data, size};
  vault_layout l{};
  if (int rc = read_head_and_body(in, l)) return rc;
  vault_trailer t;
  if (int rc = read_trailer(in, t)) return rc;
  obj.category_count = l.nc;
  obj.word_count = l.nw;
  obj.w1 = l.w1;
  obj.w2 = l.w2;
  const unsigned char* body = data + VAULT_HEADER;
  obj.body.assign(body, body + (size_t(l.nc) * l.w1 + size_t(l.nw) * l.w2));
  obj.locale_code = t.locale_code;
  obj.reserved = t.reserved;
  std::memcpy(obj.iso_field, t.iso, VAULT_ISO_FIELD);
  obj.encoding = t.encoding;
  // field_text gives at most VAULT_NOTE bytes, so the array needs one more for the zero.
  std::memcpy(obj.vault_object_name, t.name.data(), t.name.size());
  obj.vault_object_name[t.name.size()] = 0;
  std::memcpy(obj.description, t.description.data(), t.description.size());
  obj.description[t.description.size()] = 0;
  return 0;
}

// Writes the fields in the order vault_object_parse reads them; the counts and widths in obj must
// agree with the length of body. Encoding and both notes are always written, so a vault that ended
// before them comes out longer than it was read.
void vault_object_format(const vault_object& obj, std::string& out) {
  out.clear();
  hex_field_put(out, obj.category_count);
  hex_field_put(out, obj.word_count);
  hex_field_put(out, obj.w1);
  hex_field_put(out, obj.w2);
  out.append(reinterpret_cast<const char*>(obj.body.data()), obj.body.size());
  hex_field_put(out, static_cast<uint32_t>(obj.locale_code));
  hex_field_put(out, obj.reserved);
  out.append(reinterpret_cast<const char*>(obj.iso_field), VAULT_ISO_FIELD);
  hex_field_put(out, static_cast<uint32_t>(obj.encoding));
  for (const char* t : {obj.vault_object_name, obj.description}) {
    size_t n = strnlen(t, VAULT_NOTE);
    out.append(t, n);
    out.append(VAULT_NOTE - n, '\0');
  }
}

}  // namespace zx
