// The plain text form of a container: the writer, byte for byte, and the
// reader on the XML parser adapter under the element-order rules.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"
#include "platform/expat_adapter.h"

namespace zx {

// ---------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------

namespace {

// Limits the blanks before a line. A field in a container at depth 8 would need 60 + 12 = 72 and
// gets 64.
constexpr int INDENT_MAX = 64;

// Gathers text and passes it to the sink in pieces of about 64 KB. A sink failure is kept in ok_,
// so the many small calls need no checks and the last flush() reports it.
class text_writer {
 public:
  explicit text_writer(xml_sink& out) : out_(out) { buf_.reserve(FLUSH_AT + 4096); }

  void raw(const char* t) { buf_ += t; }
  void raw(const char* t, size_t n) { buf_.append(t, n); }
  void indent(int n) { buf_.append(size_t(n > INDENT_MAX ? INDENT_MAX : n), ' '); }
  void nl() {
    // The buffer is passed on at line ends only, so it may exceed FLUSH_AT by the length of a
    // line.
    buf_ += '\n';
    if (buf_.size() >= FLUSH_AT) flush();
  }
  void number(long long v) {
    char b[32];
    int n = std::snprintf(b, sizeof b, "%lld", v);
    buf_.append(b, size_t(n));
  }
  void escaped(const char* t) {
    for (const char* p = t; *p; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      switch (c) {
        case '&': buf_ += "&amp;"; break;
        case '\'': buf_ += "&apos;"; break;
        case '"': buf_ += "&quot;"; break;
        case '<': buf_ += "&lt;"; break;
        case '>': buf_ += "&gt;"; break;
        default:
          // XML 1.0 cannot carry most control bytes, so they are moved to a range that
          // xml_text_ok() refuses in ordinary text: a tab is written as &#x10ff09; and
          // xml_text_clean_append() turns it back. Bytes from 128 up are parts of UTF-8 characters
          // and pass unchanged.
          if (c < 32 || c == 127) {
            char b[16];
            int n = std::snprintf(b, sizeof b, "&#x%06x;", 0x10FF00u + c);
            buf_.append(b, size_t(n));
          } else {
            buf_ += static_cast<char>(c);
          }
      }
    }
  }
  void attr(const char* name, const char* value) {
    buf_ += ' ';
    buf_ += name;
    buf_ += "=\"";
    escaped(value);
    buf_ += '"';
  }
  bool flush() {
    // After a failed put the sink is not tried again, so it does not receive later text with a gap
    // before it.
    if (!ok_) return false;
    if (!buf_.empty() && !out_.put(buf_.data(), buf_.size())) ok_ = false;
    buf_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr size_t FLUSH_AT = 1 << 16;
  xml_sink& out_;
  std::string buf_;
  bool ok_ = true;
};

// Writes one container and, by recursion, those embedded in it, each 8 columns further in. The
// order of properties, includes and data is the one the reader's rules table demands. An error can
// leave text already passed to the sink.
int write_container(text_writer& w, const zx_xml_file& f, int n, int depth) {
  // Depth starts at 1, so XML_NEST_MAX levels can be written, as many as the reader accepts.
  if (depth > XML_NEST_MAX) return -1;
  const int ncol = f.column_count;
  w.indent(n);
  w.raw("<file");
  w.attr("type", f.type);
  w.attr("version", f.version);
  w.raw(">");
  w.nl();
  for (int32_t i = 0; i < f.property_count; ++i) {
    w.indent(n + 4);
    w.raw("<property");
    w.attr("name", f.properties[i].name);
    w.raw(">");
    w.escaped(f.properties[i].value);
    w.raw("</property>");
    w.nl();
  }
  for (int32_t i = 0; i < f.include_count; ++i) {
    const zx_xml_include& inc = f.includes[i];
    w.indent(n + 4);
    w.raw("<include");
    w.attr("name", inc.name);
    w.raw(">");
    // Only the name of a reference is written, even when its container is loaded; the reader loads
    // it again.
    if (inc.kind == ZX_XML_INCLUDE_REFERENCE && inc.reference) {
      w.raw("<ref>");
      w.escaped(inc.reference);
      w.raw("</ref></include>");
      w.nl();
    } else if (inc.kind == ZX_XML_INCLUDE_EMBEDDED && inc.file) {
      w.nl();
      if (int rc = write_container(w, *inc.file, n + 8, depth + 1)) return rc;
      w.indent(n + 4);
      w.raw("</include>");
      w.nl();
    } else {
      // An include with neither a reference nor a container has no form the reader would take.
      return -1;
    }
  }
  // Empty slots are not written, so they must not be counted either: the reader refuses a file
  // whose record count differs from the length.
  int keyed = 0;
  for (int32_t i = 0; i < f.record_count; ++i)
    if (f.records[i].key) ++keyed;
  w.indent(n + 4);
  w.raw("<data length=\"");
  w.number(keyed);
  w.raw("\">");
  w.nl();
  if (ncol > 0) {
    w.indent(n + 8);
    w.raw("<layout width=\"");
    w.number(ncol);
    w.raw("\">");
    w.nl();
    for (int c = 0; c < ncol; ++c) {
      w.indent(n + 12);
      w.raw("<column");
      w.attr("type", f.columns[c].type == ZX_XML_TYPE_INT ? "int" : "string");
      w.raw(">");
      w.escaped(f.columns[c].name);
      w.raw("</column>");
      w.nl();
    }
    w.indent(n + 8);
    w.raw("</layout>");
    w.nl();
  }
  for (int32_t i = 0; i < f.record_count; ++i) {
    const zx_xml_record& r = f.records[i];
    if (!r.key) continue;
    w.indent(n + 8);
    w.raw("<record");
    // An empty key is left out, and the reader takes a missing key as an empty one.
    if (*r.key) w.attr("key", r.key);
    w.raw(">");
    if (ncol > 0) {
      w.nl();
      for (int c = 0; c < ncol; ++c) {
        w.indent(n + 12);
        w.raw("<field");
        w.attr("column", f.columns[c].name);
        w.raw(">");
        // A record without a field array is written with 0 and empty texts, so that every column
        // still has its field.
        if (f.columns[c].type == ZX_XML_TYPE_INT)
          w.number(r.fields ? r.fields[c].value.number : 0);
        else
          w.escaped(r.fields && r.fields[c].value.text ? r.fields[c].value.text : "");
        w.raw("</field>");
        w.nl();
      }
      // A null value has no element and an empty value has an empty one, so the difference
      // survives writing and reading.
      if (r.value) {
        w.indent(n + 12);
        w.raw("<value>");
        w.escaped(r.value);
        w.raw("</value>");
        w.nl();
      }
      w.indent(n + 8);
      w.raw("</record>");
    } else {
      if (r.value) {
        w.raw("<value>");
        w.escaped(r.value);
        w.raw("</value>");
      }
      w.raw("</record>");
    }
    w.nl();
  }
  w.indent(n + 4);
  w.raw("</data>");
  w.nl();
  w.indent(n);
  w.raw("</file>");
  w.nl();
  return 0;
}

struct string_sink : xml_sink {
  std::string& out;
  explicit string_sink(std::string& o) : out(o) {}
  bool put(const char* data, size_t len) override {
    // A hit makes the put fail, which the writer reports like any failed write.
    if (fault_hit()) return false;
    out.append(data, len);
    return true;
  }
};

}  // namespace

int xml_text_write(zx_session_info_* s, zx_xml_file& f, int flags, xml_sink& out) {
  // Sorting changes the container itself, not just the text written from it.
  if (flags & ZX_XML_SORT) {
    if (int rc = xml_records_sort(s, f)) return rc;
  }
  text_writer w(out);
  w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tvxml SYSTEM \"tvxml.dtd\">\n<tvxml>\n");
  if (int rc = write_container(w, f, 4, 1)) return rc;
  w.raw("</tvxml>\n");
  // Covers the earlier puts as well, since the writer remembers a failure.
  return w.flush() ? 0 : E_XML_WRITE;
}

// Text is appended to out, which is not cleared first, and a failure may leave part of it there.
// For the enciphered form the text passes through the cipher sink on its way to the string.
int xml_document_build(zx_session_info_* s, zx_xml_file& f, int flags, std::string& out) {
  try {
    string_sink plain(out);
    if (!(flags & ZX_XML_ENCIPHERED)) return xml_text_write(s, f, flags, plain);
    xml_cipher_sink cipher(s, plain);
    if (int rc = xml_text_write(s, f, flags, cipher)) return rc;
    // Flushed after the complete text has gone in, as the last step before the result counts as
    // whole.
    return cipher.flush() ? 0 : E_XML_WRITE;
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
}

// ---------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------

const char* xml_attr_get(const char** atts, const char* name) {
  // The array holds names and values in turn and ends with a null name.
  for (int i = 0; atts[i]; i += 2)
    if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
  return nullptr;
}

// Takes digits alone: null, an empty text, a sign or a blank gives -1. The limit is tested after
// each digit, so a long run of digits is refused before v can overflow.
long long xml_count_of(const char* t) {
  if (!t || !*t) return -1;
  long long v = 0;
  for (const char* p = t; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    v = v * 10 + (*p - '0');
    if (v > INT_MAX) return -1;
  }
  return v;
}

// Undoes the writer's escape for control bytes. A character cut off at the end of t is not
// recognised, so callers pass whole texts.
void xml_text_clean_append(std::string& out, const char* t, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    // U+10FF00 to U+10FFFF are F4 8F, then BC to BF, then one more byte.
    if (c == 0xF4 && i + 3 < n && static_cast<unsigned char>(t[i + 1]) == 0x8F &&
        (static_cast<unsigned char>(t[i + 2]) & 0xFC) == 0xBC) {
      // The low 8 bits are spread over the last two bytes: F4 8F BC 89 gives (0 << 6) | 9, a tab.
      unsigned low = ((static_cast<unsigned char>(t[i + 2]) & 0x03u) << 6) | (static_cast<unsigned char>(t[i + 3]) & 0x3Fu);
      // Other characters of the range are dropped, and so is zero, which would end the text early.
      if ((low < 32 || low == 127) && low != 0) out += static_cast<char>(low);
      i += 3;
      continue;
    }
    out += static_cast<char>(c);
  }
}

// Copies no more than is left, so the end shows as a return of 0.
long xml_source_memory::read(char* buf, size_t n) {
  size_t left = size - pos;
  if (n > left) n = left;
  std::memcpy(buf, data + pos, n);
  pos += n;
  return static_cast<long>(n);
}

// Moves past the next line feed, or to the end when there is none.
void xml_source_memory::skip_line() {
  const void* lf = std::memchr(data + pos, '\n', size - pos);
  pos = lf ? size_t(static_cast<const char*>(lf) - data) + 1 : size;
}

namespace {

// The values index the rules table and number the bits of frame::seen, so the two lists must stay
// in the same order.
enum elem : int { EL_NONE = -1, EL_TVXML, EL_FILE, EL_PROPERTY, EL_INCLUDE, EL_REF, EL_DATA, EL_LAYOUT,
                  EL_RECORD, EL_COLUMN, EL_FIELD, EL_VALUE, EL_COUNT };

struct elem_rule {
  const char* name;
  elem parent;
  elem other_parent;  // file: also under include
  // The kind that may stand directly before this one; may_follow() goes on from there along the
  // chain.
  elem follows;
  bool repeats;
};

// An include takes one container or one reference but not both: neither follows the other, so the
// second is out of order.
const elem_rule rules[EL_COUNT] = {
    {"tvxml", EL_NONE, EL_NONE, EL_NONE, false},
    {"file", EL_TVXML, EL_INCLUDE, EL_NONE, false},
    {"property", EL_FILE, EL_NONE, EL_NONE, true},
    {"include", EL_FILE, EL_NONE, EL_PROPERTY, true},
    {"ref", EL_INCLUDE, EL_NONE, EL_NONE, false},
    {"data", EL_FILE, EL_NONE, EL_INCLUDE, false},
    {"layout", EL_DATA, EL_NONE, EL_NONE, false},
    {"record", EL_DATA, EL_NONE, EL_LAYOUT, true},
    {"column", EL_LAYOUT, EL_NONE, EL_NONE, true},
    {"field", EL_RECORD, EL_NONE, EL_NONE, true},
    {"value", EL_RECORD, EL_NONE, EL_FIELD, false},
};

elem elem_of(const char* name) {
  for (int e = 0; e < EL_COUNT; ++e)
    if (std::strcmp(rules[e].name, name) == 0) return static_cast<elem>(e);
  return EL_NONE;
}

bool may_follow(elem e, elem prev) {
  // For data the chain is include, then property, so data may come after either. A property after
  // an include finds no such chain and is refused.
  for (elem f = rules[e].follows; f != EL_NONE; f = rules[f].follows)
    if (f == prev) return true;
  return false;
}

using file_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// A field's value while its record is being read. The text is held here because zx_xml_field has
// only a pointer.
struct pending_field {
  int32_t type;
  std::string text;
  int32_t number = 0;
};

// What is known of one open element. Only the members for its kind are used, and the frame is
// dropped at the end tag.
struct frame {
  elem el;
  elem last_child = EL_NONE;
  uint32_t seen = 0;  // bit per child element kind
  // file
  file_ptr file;
  // include
  std::string name;
  // For an include its kind, with 0 as long as neither container nor reference has been read; for
  // a column its type.
  int kind = 0;
  std::string reference;
  file_ptr included;
  // data / layout
  long long announced = 0;
  // Children finished so far. It goes up at their end tags and is held against announced.
  long long count = 0;
  // record
  bool keyed = false;
  std::string key;
  bool has_value = false;
  std::string value;
  std::vector<pending_field> fields;
  // field
  int column = -1;
};

// The state shared by the parser's callbacks. A nonzero status makes them return at once, so the
// first failure is the one kept.
struct reader {
  zx_session_info_* s;
  sax::parser* parser = nullptr;
  const char* name;
  int flags;
  const xml_read_chain* chain;
  std::vector<frame> stack;
  // Character data since the last tag.
  std::string text;
  file_ptr result;
  int status = 0;
  std::string detail;
  long line = 0;
  // Where the failure was, in bytes of the parsed text; an enciphered file's line is worked out
  // from it.
  long long byte_index = -1;
  int files_open = 0;
};

std::string clean(const char* t, size_t n) {
  std::string out;
  out.reserve(n);
  xml_text_clean_append(out, t, n);
  return out;
}
std::string clean(const std::string& t) { return clean(t.data(), t.size()); }

// A 32-bit signed decimal number, blanks around allowed.
bool number_of(const std::string& t, int32_t* out) {
  size_t i = 0, n = t.size();
  while (i < n && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  while (n > i && (t[n - 1] == ' ' || t[n - 1] == '\t' || t[n - 1] == '\n' || t[n - 1] == '\r')) --n;
  bool neg = false;
  // A sign must be followed by a digit, so "-" alone fails, as does an empty text.
  if (i < n && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  if (i == n) return false;
  long long v = 0;
  for (; i < n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    // One more than INT32_MAX is let through here, because "-2147483648" is valid. Without the
    // minus sign the same digits fail the range test below.
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

void fail(reader& r, int code, const char* detail) {
  // Later failures are mere results of the first and must not replace it or its position.
  if (r.status) return;
  r.status = code;
  r.detail = detail;
  r.line = r.parser->line();
  r.byte_index = r.parser->byte_index();
  r.parser->stop();
}

frame* nearest(reader& r, elem e) {
  for (size_t i = r.stack.size(); i-- > 0;)
    if (r.stack[i].el == e) return &r.stack[i];
  return nullptr;
}

// Needs an open container on the stack. The element rules ensure it, since the elements whose
// handlers call this stand inside a file.
zx_xml_file& current_file(reader& r) { return *nearest(r, EL_FILE)->file; }

int read_reference(reader& r, frame& inc) {
  // Reads the referenced container when its end tag is met. The chain goes along to the nested
  // read.
  std::string ref = inc.reference;
  zx_xml_file* got = nullptr;
  // A reference is a bare knowledge-base name: it always gets its extension.
  int rc = xml_file_read(r.s, ref.c_str(), r.flags & ~ZX_XML_NAME_AS_IS, &got, r.chain);
  // Only negative codes fail the include; a positive one still brings a container.
  if (rc < 0) return rc;
  inc.included.reset(got);
  return 0;
}

void on_start(void* ud, const char* tag, const char** atts) {
  reader& r = *static_cast<reader*>(ud);
  if (r.status) return;
  // Drops the line break and indentation that stood before this tag.
  r.text.clear();
  elem e = elem_of(tag);
  if (e == EL_NONE) return fail(r, E_XML_OUT_OF_PLACE, "unknown element");
  elem parent = r.stack.empty() ? EL_NONE : r.stack.back().el;
  const elem_rule& rule = rules[e];
  // other_parent is EL_NONE for most kinds, and so is the parent of the root. Without the first
  // test a property standing as the root would match it and be let in.
  if (parent != rule.parent && (rule.other_parent == EL_NONE || parent != rule.other_parent))
    return fail(r, E_XML_OUT_OF_PLACE, "element out of place");
  if (!r.stack.empty()) {
    frame& p = r.stack.back();
    uint32_t bit = 1u << e;
    if ((p.seen & bit) && !rule.repeats) return fail(r, E_XML_OUT_OF_PLACE, "element repeated");
    if (p.last_child != EL_NONE && p.last_child != e && !may_follow(e, p.last_child))
      return fail(r, E_XML_OUT_OF_PLACE, "element out of order");
    p.seen |= bit;
    p.last_child = e;
  }
  frame f;
  f.el = e;
  switch (e) {
    case EL_FILE: {
      // Counts the containers open at this point, not those read so far, so neighbours do not add
      // up.
      if (r.files_open >= XML_NEST_MAX) return fail(r, E_XML_OUT_OF_PLACE, "containers nested too deeply");
      const char* type = xml_attr_get(atts, "type");
      const char* version = xml_attr_get(atts, "version");
      if (!type) return fail(r, E_XML_NO_TYPE, "container without type");
      if (!version) return fail(r, E_XML_NO_VERSION, "container without version");
      zx_xml_file* made = nullptr;
      int rc = xml_file_create(r.s, clean(type, std::strlen(type)).c_str(),
                               clean(version, std::strlen(version)).c_str(), &made);
      if (rc) return fail(r, rc, "container not created");
      f.file.reset(made);
      ++r.files_open;
      break;
    }
    case EL_PROPERTY: {
      const char* n = xml_attr_get(atts, "name");
      if (!n) return fail(r, E_XML_PROPERTY_NAME, "property without name");
      f.name = clean(n, std::strlen(n));
      break;
    }
    case EL_INCLUDE: {
      const char* n = xml_attr_get(atts, "name");
      if (!n) return fail(r, E_XML_INCLUDE_NAME, "include without name");
      f.name = clean(n, std::strlen(n));
      break;
    }
    case EL_DATA:
      // A missing length gives -1 here just as a malformed one does.
      f.announced = xml_count_of(xml_attr_get(atts, "length"));
      if (f.announced < 0) return fail(r, E_XML_RECORD_COUNT, "data without a record count");
      break;
    case EL_LAYOUT:
      f.announced = xml_count_of(xml_attr_get(atts, "width"));
      if (f.announced < 0) return fail(r, E_XML_COLUMN_COUNT, "layout without a column count");
      break;
    case EL_COLUMN: {
      frame& lay = r.stack.back();
      // The count rises at the end tag, so with 2 announced the third column finds count 2 and is
      // refused before anything is added.
      if (lay.count >= lay.announced) return fail(r, E_XML_COLUMN_COUNT, "more columns than announced");
      const char* t = xml_attr_get(atts, "type");
      if (t && !std::strcmp(t, "string"))
        f.kind = ZX_XML_TYPE_TEXT;
      else if (t && !std::strcmp(t, "int"))
        f.kind = ZX_XML_TYPE_INT;
      else
        return fail(r, E_XML_COLUMN_TYPE, "column of unknown type");
      break;
    }
    case EL_RECORD: {
      frame& data = r.stack.back();
      if (data.count >= data.announced) return fail(r, E_XML_RECORD_COUNT, "more records than announced");
      const char* k = xml_attr_get(atts, "key");
      f.key = k ? clean(k, std::strlen(k)) : std::string();
      zx_xml_file& file = current_file(r);
      // One entry for each column, preset to 0 or an empty text, so fields may come in any order
      // or be missing. The columns are complete by now, because a layout may not follow a record.
      f.fields.reserve(size_t(file.column_count));
      for (int32_t c = 0; c < file.column_count; ++c) f.fields.push_back(pending_field{file.columns[c].type, {}, 0});
      break;
    }
    case EL_FIELD: {
      const char* c = xml_attr_get(atts, "column");
      int idx = 0;
      if (!c || xml_column_index_get(r.s, current_file(r), clean(c, std::strlen(c)).c_str(), &idx) != 0)
        return fail(r, E_XML_FIELD_COLUMN, "field naming no column");
      f.column = idx;
      break;
    }
    default:
      break;
  }
  // Pushed after all checks. The push may move the stack, so references into it must not be used
  // beyond this point.
  r.stack.push_back(std::move(f));
}

void on_end(void* ud, const char*) {
  reader& r = *static_cast<reader*>(ud);
  if (r.status) return;
  // Taken off first, so that the top of the stack is now the parent, which receives the result.
  frame f = std::move(r.stack.back());
  r.stack.pop_back();
  std::string text;
  if (f.el == EL_PROPERTY || f.el == EL_REF || f.el == EL_COLUMN || f.el == EL_FIELD || f.el == EL_VALUE)
    text = clean(r.text);
  r.text.clear();
  switch (f.el) {
    case EL_TVXML:
      break;
    case EL_FILE: {
      --r.files_open;
      frame& parent = r.stack.back();
      if (parent.el == EL_INCLUDE) {
        // The parent include holds the container until its own end tag, when its name and content
        // are added together.
        parent.kind = ZX_XML_INCLUDE_EMBEDDED;
        parent.included = std::move(f.file);
      } else {
        r.result = std::move(f.file);
      }
      break;
    }
    case EL_PROPERTY:
      if (int rc = xml_property_add(r.s, current_file(r), f.name.c_str(), text.c_str()))
        return fail(r, rc, "property not added");
      break;
    case EL_REF: {
      frame& inc = r.stack.back();
      inc.kind = ZX_XML_INCLUDE_REFERENCE;
      inc.reference = text;
      // Marked before the read, so that just the entries the read adds can be dropped again.
      const uint64_t recorded = r.s ? errors_mark(*r.s) : 0;
      if (int rc = read_reference(r, inc)) {
        // The reference's own failure becomes the detail of this one, so that
        // a failed read leaves one entry in the error list.
        std::string why = r.s && r.s->last_error.text[0] ? r.s->last_error.text : "reference not read";
        if (r.s) errors_drop_since(*r.s, recorded);
        return fail(r, rc, why.c_str());
      }
      break;
    }
    case EL_INCLUDE: {
      zx_xml_file& file = current_file(r);
      if (f.kind == 0) return fail(r, E_XML_OUT_OF_PLACE, "include without container or reference");
      void* arg = f.kind == ZX_XML_INCLUDE_EMBEDDED ? static_cast<void*>(f.included.get())
                                                     : static_cast<void*>(&f.reference[0]);
      // The container or reference stays with the frame until the add has succeeded, so a failure
      // frees it.
      if (int rc = xml_include_add(r.s, file, f.name.c_str(), f.kind, arg)) return fail(r, rc, "include not added");
      if (f.kind == ZX_XML_INCLUDE_EMBEDDED)
        f.included.release();
      else
        xml_include_file_attach(file, file.include_count - 1, f.included.release());
      break;
    }
    case EL_DATA:
      // Together with the test at each record's start tag, this makes the count match the
      // announced length exactly.
      if (f.count < f.announced) return fail(r, E_XML_RECORD_COUNT, "fewer records than announced");
      break;
    case EL_LAYOUT:
      if (f.count < f.announced) return fail(r, E_XML_COLUMN_COUNT, "fewer columns than announced");
      break;
    case EL_COLUMN:
      // The type came with the start tag and the name is the element's text, so the column cannot
      // be added before its end.
      if (int rc = xml_column_add(r.s, current_file(r), text.c_str(), f.kind)) return fail(r, rc, "column not added");
      ++r.stack.back().count;
      break;
    case EL_RECORD: {
      zx_xml_file& file = current_file(r);
      // These fields borrow the texts of the frame. xml_record_add() copies them into the
      // container before the frame goes.
      std::vector<zx_xml_field> fields(f.fields.size());
      for (size_t c = 0; c < fields.size(); ++c) {
        fields[c].type = f.fields[c].type;
        if (fields[c].type == ZX_XML_TYPE_TEXT)
          fields[c].value.text = &f.fields[c].text[0];
        else
          fields[c].value.number = f.fields[c].number;
      }
      int rc = xml_record_add(r.s, file, f.key.c_str(), f.has_value ? f.value.c_str() : nullptr,
                              fields.empty() ? nullptr : fields.data());
      if (rc) return fail(r, rc, "record not added");
      ++r.stack.back().count;
      break;
    }
    case EL_FIELD: {
      // The index was looked up at the start tag in the same container, so it lies within the
      // record's list. A repeated field overwrites the earlier one.
      pending_field& pf = r.stack.back().fields[size_t(f.column)];
      if (pf.type == ZX_XML_TYPE_TEXT)
        pf.text = text;
      else if (!number_of(text, &pf.number))
        return fail(r, E_XML_NOT_WELL_FORMED, "field is not a number");
      break;
    }
    case EL_VALUE: {
      frame& rec = r.stack.back();
      rec.has_value = true;
      rec.value = text;
      break;
    }
    default:
      break;
  }
}

void on_text(void* ud, const char* t, size_t len) {
  reader& r = *static_cast<reader*>(ud);
  if (r.status) return;
  // The parser may deliver one text in several pieces. They are joined first and cleaned at the
  // end tag, so an escaped character split between two pieces is still recognised.
  r.text.append(t, len);
}

// Files carry no entity declarations; the parser refuses them (and
// undefined entities), which keeps expansion bounded.
void on_refused(void* ud, sax::refusal why) {
  reader& r = *static_cast<reader*>(ud);
  fail(r, E_XML_NOT_WELL_FORMED,
       why == sax::refusal::entity_declaration ? "entity declarations are not allowed" : "undefined entity");
}

int report(zx_session_info_* s, int code, long line, const char* name, const char* detail) {
  ZX_REPORT(s, code, XML_MSG_READ, line, name ? name : "", detail);
  return code;
}

// Feeds one piece; false when parsing stopped.
bool feed(reader& r, const char* data, size_t len, bool final) {
  return r.parser->feed(data, len, final);
}

}  // namespace

int xml_document_read(zx_session_info_* s, xml_source& src, const char* name, int flags,
                      const xml_read_chain* chain, zx_xml_file** out) {
  *out = nullptr;
  const bool enciphered = (flags & ZX_XML_ENCIPHERED) != 0;
  // Declared outside the try block because the report after the catch needs them.
  int status = 0;
  long line = 0;
  std::string detail;
  try {
    // Declared before the parser, which keeps a pointer to it, so that it is destroyed after the
    // parser.
    reader r;
    std::unique_ptr<sax::parser> parser = sax::parser::create({&r, on_start, on_end, on_text, on_refused});
    if (!parser) return report(s, -1, 0, name, "parser not created");
    r.s = s;
    r.parser = parser.get();
    r.name = name;
    r.flags = flags;
    r.chain = chain;
    r.text.reserve(256);
    r.stack.reserve(8);  // as deep as most files go

    // Text goes to the parser in large pieces, read or deciphered straight
    // into the parser's own buffer: the enciphered lines are decoded into a
    // piece first, since feeding it 54 bytes at a time costs more than
    // everything else.  2 KB pieces cost no more than larger ones (a load's
    // instructions are the same as with 16 KB) and keep the parser's buffer
    // small; a smaller source goes in one piece (its deciphered text is
    // smaller still).
    size_t feed_size = size_t(1) << 11;
    const long long left = src.size_hint();
    // A source of 300 bytes gets a piece of 301, and an empty one still gets a piece of one byte.
    // A negative hint leaves the 2 KB.
    if (left >= 0 && static_cast<unsigned long long>(left) < feed_size) feed_size = static_cast<size_t>(left) + 1;
    data_line_codec codec;
    if (enciphered) codec.start(s);
    char* piece = nullptr;  // room for feed_size + DATA_PIECE bytes
    size_t filled = 0;
    long lines = 0;
    bool parsed = true;
    bool damaged = false;
    char line_buf[DATA_LINE];
    for (;;) {
      // A line is decoded only while filled is below feed_size; the extra DATA_PIECE takes what
      // the last line adds beyond it.
      if (!piece && !(piece = r.parser->buffer(feed_size + DATA_PIECE))) {
        parsed = false;  // the parser's out of memory
        break;
      }
      if (!enciphered) {
        long n = src.read(piece, feed_size);
        if (n < 0) damaged = true;
        if (n <= 0) break;
        parsed = r.parser->feed_buffer(size_t(n), false);
        // The piece now belongs to the parser again, so the next round must ask for a new one.
        piece = nullptr;
        if (!parsed) break;
        continue;
      }
      long n = src.read(line_buf, DATA_LINE);
      if (n < 0) damaged = true;
      if (n <= 0) break;
      ++lines;
      // A full read stops before the end of the line, so the rest is skipped and the next read
      // starts on a new line.
      if (size_t(n) == DATA_LINE) src.skip_line();
      long m = codec.decode(line_buf, size_t(n), reinterpret_cast<uint8_t*>(piece + filled));
      if (m < 0) {
        damaged = true;
        break;
      }
      filled += size_t(m);
      // Until enough text is gathered, the next line is decoded right behind this one in the same
      // piece.
      if (filled >= feed_size) {
        parsed = r.parser->feed_buffer(filled, false);
        filled = 0;
        piece = nullptr;
        if (!parsed) break;
      }
    }
    if (parsed && !damaged && filled > 0) parsed = r.parser->feed_buffer(filled, false);
    // The empty last piece tells the parser that the text has ended, so that an element left open
    // is found. A damaged source is not finished this way, as its own error counts.
    if (parsed && !damaged) parsed = feed(r, "", 0, true);
    long long at_byte = r.status ? r.byte_index : r.parser->byte_index();

    // Tested first, because fail() also stops the parser; its generic reason would otherwise hide
    // the exact code and detail.
    if (r.status) {
      status = r.status;
      detail = r.detail;
      line = r.line;
    } else if (damaged) {
      status = E_XML_NOT_WELL_FORMED;
      detail = "file damaged";
      line = r.parser->line();
    } else if (!parsed) {
      const sax::stop_reason why = r.parser->reason();
      status = why == sax::stop_reason::no_memory          ? E_NO_MEMORY
               : why == sax::stop_reason::unexpected_state ? -1
                                                           : E_XML_NOT_WELL_FORMED;
      detail = r.parser->reason_text();
      // The parser's own position, as fail() was not called and the reader has none.
      line = r.parser->line();
    } else if (!r.result) {
      // Well formed and in order, but without a file element inside the root.
      status = E_XML_NO_CONTAINER;
      detail = "no container";
      line = r.parser->line();
    }
    // An enciphered file reports the line of the file (54 text bytes a
    // line), not of the hidden text.
    if (enciphered) line = (damaged || status == E_XML_NO_CONTAINER || at_byte < 0) ? lines : long(at_byte / 54 + 1);
    if (status == 0) {
      if (flags & ZX_XML_SORT) {
        if (int rc = xml_records_sort(s, *r.result)) return report(s, rc, line, name, "records not sorted");
      }
      *out = r.result.release();
      return 0;
    }
  } catch (const std::bad_alloc&) {
    status = E_NO_MEMORY;
    detail = "out of memory";
  }
  // The codes are negative, so this range runs downwards. For an enciphered file they all become
  // one code with a neutral detail, and the report tells nothing of the hidden text beyond the
  // line. Codes outside the range pass unchanged.
  if (enciphered && status <= E_XML_NOT_WELL_FORMED && status >= E_XML_NOT_SORTED) {
    status = E_XML_ENCIPHERED;
    detail = "internal error";
  }
  return report(s, status, line, name, detail.c_str());
}

// The data is read in place and must stay valid during the call. There is no chain, as this read
// is not started by another file.
int xml_document_parse(zx_session_info_* s, const char* data, size_t size, const char* name, int flags,
                       zx_xml_file** out) {
  xml_source_memory src(data, size);
  return xml_document_read(s, src, name, flags, nullptr, out);
}

}  // namespace zx
