// Reading a scheme file straight into its entries: the enciphered text is
// parsed as it is deciphered and each record becomes an entry at once, with
// no container model of the file in between.  Only the plain shape that the
// engine writes is taken (a "scheme" container of properties and records
// with keys and values); anything else is declined
// with nothing kept and nothing reported, and the container reading then
// gives its own answer.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "engine/core/status.h"
#include "engine/core/strutil.h"
#include "engine/library/scheme/sch.h"
#include "engine/library/scheme/sch_file.h"
#include "engine/store/file.h"
#include "engine/store/xml.h"
#include "engine/store/xml_io.h"
#include "platform/expat_adapter.h"

namespace zx {

namespace {

constexpr int TYPE_TVD = 4, TYPE_ZEM = 7;

enum class at_el { none, tvxml, file, property, data, record, value, done };

struct straight {
  uint32_t flags = 0;           // the load request's
  sax::parser* parser = nullptr;
  at_el el = at_el::none;
  bool declined = false;
  int failure = 0;              // a failure to return as it is (memory)
  bool seen_data = false;
  std::unique_ptr<zx_xml_file, xml_file_deleter> props;  // the properties only
  std::string name;             // of the property being read
  std::string text;             // of the property or value being read
  std::string key, prev_key, value, scratch;
  bool has_value = false;
  bool trim = true;
  bool in_order = true;
  bool raw_kept = false;        // raw keys of trimmed entries kept as codes
  long long announced = 0, count = 0;
  scheme_entries entries;
};

void decline(straight& r) {
  if (r.declined || r.failure) return;
  r.declined = true;
  r.parser->stop();
}

void no_memory(straight& r) {
  if (r.declined || r.failure) return;
  r.failure = E_NO_MEMORY;
  r.parser->stop();
}

void clean_into(std::string& out, const char* t) {
  out.clear();
  xml_text_clean_append(out, t, std::strlen(t));
}

void data_begin(straight& r, const char** atts) {
  r.announced = xml_count_of(xml_attr_get(atts, "length"));
  if (r.announced < 0) return decline(r);
  if (r.flags & (SCH_FROM_FILE | SCH_EDITABLE)) {
    int trim = 1;
    const char* raw = nullptr;
    if (xml_property_bool_get(nullptr, *r.props, "Trim Whitespace", 1, &trim, &raw) != 0) return decline(r);
    r.trim = trim != 0;
  } else {
    r.trim = !(r.flags & SCH_NO_TRIM);
  }
  // Rows for every record announced; texts for a few bytes each until the
  // first records tell how long they are.
  r.entries.reserve(static_cast<size_t>(r.announced), static_cast<size_t>(r.announced) * 8 + 64);
}

void record_end(straight& r) {
  if (!xml_text_ok(r.key.c_str()) || (r.has_value && !xml_text_ok(r.value.c_str()))) return decline(r);
  if (r.count > 1 && std::strcmp(r.prev_key.c_str(), r.key.c_str()) > 0) r.in_order = false;
  r.prev_key.swap(r.key);
  const std::string& key = r.prev_key;
  std::string_view data = r.trim ? scheme_key_trimmed(key.c_str(), r.scratch) : std::string_view(key);
  if (data.empty()) return;
  const std::string_view standard = r.has_value ? std::string_view(r.value) : std::string_view();
  const size_t need = data.size() + standard.size() + 2;
  if (r.entries.store_bytes() + need > r.entries.store_capacity()) {
    // Grown once more to what the records so far say the rest will need.
    const double per = double(r.entries.store_bytes()) / double(r.count);
    const double left = double(r.announced - r.count + 1) * per * 1.0625 + double(need) + 64;
    r.entries.reserve(static_cast<size_t>(r.announced), static_cast<size_t>(left));
  }
  r.entries.push_back(data, standard);
  // The container reading orders records by their keys as the file has
  // them: a trimmed key keeps that text until the entries are in order.
  if (data.size() != key.size()) {
    r.entries.set_match_code(r.entries.size() - 1, key);
    r.raw_kept = true;
  }
}

// The entries in the order of the container reading: a stable sort by the
// keys as the file has them.
void order_as_read(straight& r) {
  const scheme_entries& t = r.entries;
  if (!r.in_order) {
    std::vector<scheme_entry>& rows = r.entries.rows();
    auto raw = [&t](const scheme_entry& e) { return t.text(e.match_code ? e.match_code : e.data); };
    std::stable_sort(rows.begin(), rows.end(),
                     [&raw](const scheme_entry& a, const scheme_entry& b) { return std::strcmp(raw(a), raw(b)) < 0; });
  }
  if (r.raw_kept) r.entries.match_codes_clear();
}

void on_start(void* user, const char* tag, const char** atts) {
  straight& r = *static_cast<straight*>(user);
  if (r.declined || r.failure) return;
  try {
    if (r.el == at_el::none && !std::strcmp(tag, "tvxml")) {
      r.el = at_el::tvxml;
    } else if (r.el == at_el::tvxml && !std::strcmp(tag, "file")) {
      const char* type = xml_attr_get(atts, "type");
      const char* version = xml_attr_get(atts, "version");
      if (!type || !version || std::strcmp(type, SCHEME_FILE_TYPE) != 0) return decline(r);
      std::string v;
      clean_into(v, version);
      zx_xml_file* made = nullptr;
      int rc = xml_file_create(nullptr, SCHEME_FILE_TYPE, v.c_str(), &made);
      if (rc == E_NO_MEMORY) return no_memory(r);
      if (rc) return decline(r);
      r.props.reset(made);
      r.el = at_el::file;
    } else if (r.el == at_el::file && !r.seen_data && !std::strcmp(tag, "property")) {
      const char* n = xml_attr_get(atts, "name");
      if (!n) return decline(r);
      clean_into(r.name, n);
      r.text.clear();
      r.el = at_el::property;
    } else if (r.el == at_el::file && !r.seen_data && !std::strcmp(tag, "data")) {
      r.seen_data = true;
      r.el = at_el::data;
      data_begin(r, atts);
    } else if (r.el == at_el::data && !std::strcmp(tag, "record")) {
      if (r.count >= r.announced) return decline(r);
      ++r.count;
      const char* k = xml_attr_get(atts, "key");
      if (k)
        clean_into(r.key, k);
      else
        r.key.clear();
      r.has_value = false;
      r.el = at_el::record;
    } else if (r.el == at_el::record && !r.has_value && !std::strcmp(tag, "value")) {
      r.text.clear();
      r.el = at_el::value;
    } else {
      decline(r);
    }
  } catch (const std::bad_alloc&) {
    no_memory(r);
  }
}

void on_end(void* user, const char*) {
  straight& r = *static_cast<straight*>(user);
  if (r.declined || r.failure) return;
  try {
    switch (r.el) {
      case at_el::tvxml:
        r.el = r.props ? at_el::done : at_el::none;
        if (!r.props || !r.seen_data) decline(r);
        break;
      case at_el::file:
        if (!r.seen_data) return decline(r);
        r.el = at_el::tvxml;
        break;
      case at_el::property: {
        std::string value;
        xml_text_clean_append(value, r.text.data(), r.text.size());
        int rc = xml_property_add(nullptr, *r.props, r.name.c_str(), value.c_str());
        if (rc == E_NO_MEMORY) return no_memory(r);
        if (rc) return decline(r);
        r.el = at_el::file;
        break;
      }
      case at_el::data:
        if (r.count < r.announced) return decline(r);
        r.el = at_el::file;
        break;
      case at_el::record:
        r.el = at_el::data;
        record_end(r);
        break;
      case at_el::value:
        r.value.clear();
        xml_text_clean_append(r.value, r.text.data(), r.text.size());
        r.has_value = true;
        r.el = at_el::record;
        break;
      default:
        decline(r);
    }
  } catch (const std::bad_alloc&) {
    no_memory(r);
  }
}

void on_text(void* user, const char* t, size_t len) {
  straight& r = *static_cast<straight*>(user);
  if (r.declined || r.failure) return;
  if (r.el != at_el::property && r.el != at_el::value) return;
  try {
    r.text.append(t, len);
  } catch (const std::bad_alloc&) {
    no_memory(r);
  }
}

void on_refused(void* user, sax::refusal) { decline(*static_cast<straight*>(user)); }

// The enciphered lines of a file through a window on the stack, read by
// position (no read buffer of the file's own): each line as the container
// reading takes it, its first DATA_LINE bytes, the rest of the line skipped.
class line_window {
 public:
  explicit line_window(file_handle* h) : h_(h) {}
  ~line_window() { file_close(h_); }
  line_window(const line_window&) = delete;
  line_window& operator=(const line_window&) = delete;

  // The next line's bytes (at most DATA_LINE) into line: their count, 0 at
  // the end, -1 on a read error.
  long next(char* line) {
    if (!more(DATA_LINE)) return -1;
    const size_t n = std::min(DATA_LINE, len_ - pos_);
    std::memcpy(line, buf_ + pos_, n);
    pos_ += n;
    if (n == DATA_LINE) {
      // The rest of the line, its end included.
      for (;;) {
        const void* lf = std::memchr(buf_ + pos_, '\n', len_ - pos_);
        if (lf) {
          pos_ = static_cast<size_t>(static_cast<const char*>(lf) - buf_) + 1;
          break;
        }
        pos_ = len_;
        if (!more(1)) return -1;
        if (pos_ == len_) break;
      }
    }
    return static_cast<long>(n);
  }

 private:
  // At least want bytes after pos_ unless the file ends first.
  bool more(size_t want) {
    if (len_ - pos_ >= want || at_end_) return true;
    std::memmove(buf_, buf_ + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    while (len_ < want && !at_end_) {
      const long got = file_read_at(h_, buf_ + len_, sizeof buf_ - len_, offset_);
      if (got < 0) return false;
      if (got == 0) at_end_ = true;
      offset_ += got;
      len_ += static_cast<size_t>(got);
    }
    return true;
  }

  file_handle* h_;
  char buf_[8192];
  size_t pos_ = 0, len_ = 0;
  long long offset_ = 0;
  bool at_end_ = false;
};

}  // namespace

int scheme_file_read_straight(zx_session_info_* s, const std::string& file, uint32_t flags, zx_xml_file_ptr& props,
                              scheme_entries& entries) {
  std::string full;
  if (xml_io_find(s, file.c_str(), TYPE_ZEM, false, full) != 0 && xml_io_find(s, file.c_str(), TYPE_TVD, false, full) != 0)
    return SCHEME_DECLINED;
  file_handle* h = nullptr;
  if (int rc = file_open_path(full.c_str(), OF_READ, &h)) return rc == E_NO_MEMORY ? rc : SCHEME_DECLINED;
  line_window src(h);
  straight r;
  r.flags = flags;
  std::unique_ptr<sax::parser> parser = sax::parser::create({&r, on_start, on_end, on_text, on_refused});
  if (!parser) return SCHEME_DECLINED;
  r.parser = parser.get();
  r.text.reserve(256);

  // As the container reading feeds its parser: lines deciphered into a batch.
  constexpr size_t FEED = 1 << 14;
  data_line_codec codec;
  codec.start(s);
  char batch[FEED + DATA_PIECE + 1];
  size_t filled = 0;
  bool parsed = true;
  char line[DATA_LINE];
  for (;;) {
    const long n = src.next(line);
    if (n < 0) return SCHEME_DECLINED;
    if (n == 0) break;
    const long m = codec.decode(line, size_t(n), reinterpret_cast<uint8_t*>(batch + filled));
    if (m < 0) return SCHEME_DECLINED;
    filled += size_t(m);
    if (filled >= FEED) {
      parsed = parser->feed(batch, filled, false);
      filled = 0;
      if (!parsed) break;
    }
  }
  if (parsed && filled > 0) parsed = parser->feed(batch, filled, false);
  if (parsed) parsed = parser->feed("", 0, true);
  if (r.failure) return r.failure;
  if (!parsed && !r.declined && parser->reason() == sax::stop_reason::no_memory) return E_NO_MEMORY;
  if (!parsed || r.declined || r.el != at_el::done) return SCHEME_DECLINED;
  try {
    order_as_read(r);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  props = std::move(r.props);
  entries = std::move(r.entries);
  return 0;
}

}  // namespace zx
