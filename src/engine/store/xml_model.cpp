// The container in memory: build, query, change, sort, copy and free.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"
#include "platform/uchar.h"

// The arrays the public record points into, and the string storage of keys,
// values and text fields (blocks freed with the container: the first of 512 bytes,
// each next one twice the last up to 32 KB, so that the many small embedded
// containers of a file do not take 32 KB each).
struct zx_xml_store {
  // The public record holds raw pointers into these vectors, refreshed by sync(). A push that
  // reallocates leaves the old pointers dangling until then.
  std::vector<zx_xml_property> props;
  std::vector<zx_xml_include> incs;
  std::vector<zx_xml_column> cols;
  std::vector<zx_xml_record> recs;
  std::vector<std::unique_ptr<char[]>> blocks;
  // Bytes handed out from the last block; the blocks before it are not carved from again.
  size_t block_used = 0;
  size_t block_size = 0;  // of the last block; 0 before the first

  // Property values and references are single heap texts and are freed one by one, while keys,
  // record values and field arrays go with the blocks. Freeing an included container runs this
  // destructor for its own store, so a whole tree goes at once.
  ~zx_xml_store() {
    for (zx_xml_property& p : props) std::free(p.value);
    for (zx_xml_include& i : incs) {
      std::free(i.reference);
      zx::xml_file_free(nullptr, i.file);
    }
  }
};

namespace zx {

namespace {

constexpr size_t STORE_BLOCK = 32768;
constexpr size_t STORE_BLOCK_FIRST = 512;

// A hit is thrown as bad_alloc, so it takes the same way out through guarded() as a real
// allocation failure.
void check_fault() {
  if (fault_hit()) throw std::bad_alloc();
}

// Runs a model step; an allocation failure becomes -1001.
template <class F>
int guarded(F&& body) {
  // Only bad_alloc is translated; the body's own return code passes through unchanged.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
}

// Publishes the vectors in the public record. An empty vector shows as a null pointer with count
// 0, whatever its data() would give.
void sync(zx_xml_file& f) {
  zx_xml_store& st = *f.store;
  f.property_count = static_cast<int32_t>(st.props.size());
  f.properties = st.props.empty() ? nullptr : st.props.data();
  f.include_count = static_cast<int32_t>(st.incs.size());
  f.includes = st.incs.empty() ? nullptr : st.incs.data();
  f.column_count = static_cast<int32_t>(st.cols.size());
  f.columns = st.cols.empty() ? nullptr : st.cols.data();
  f.record_count = static_cast<int32_t>(st.recs.size());
  f.records = st.recs.empty() ? nullptr : st.recs.data();
}

// Room for one more element; grows geometrically so that appends stay cheap.
template <class T>
void make_room(std::vector<T>& v) {
  // Capacity goes 0, 4, 8, 16 and so on. Because the room is made first, the push_back that
  // follows does not allocate, so a value allocated in between cannot be lost to a throwing push.
  check_fault();
  if (v.size() == v.capacity()) v.reserve(v.empty() ? 4 : v.size() * 2);
}

// Room for n bytes in the string storage, at a multiple of align from the
// block's start (blocks are aligned for any type).
char* store_alloc(zx_xml_store& st, size_t n, size_t align) {
  if (n == 0) n = 1;
  check_fault();
  if (n > STORE_BLOCK) {
    // The slot and the memory are both obtained before the bookkeeping changes, so a throw here
    // leaves the storage as it was.
    st.blocks.reserve(st.blocks.size() + 1);
    // Big pieces go before the current block so that it stays last.
    std::unique_ptr<char[]> big(new char[n]);
    char* p = big.get();
    if (st.blocks.empty()) {
      // With used and size both zero, the next small request fails the room test below and opens a
      // block of 512 bytes.
      st.blocks.push_back(std::move(big));
      st.block_used = st.block_size = 0;  // never carve from a big piece
    } else {
      st.blocks.insert(st.blocks.end() - 1, std::move(big));
    }
    return p;
  }
  // Rounds up to the alignment, which must be a power of two: 13 bytes used with align 8 gives (13
  // + 7) & ~7 = 16.
  size_t at = (st.block_used + align - 1) & ~(align - 1);
  if (st.blocks.empty() || at + n > st.block_size) {
    // A first request of 3000 bytes doubles 512 up to 4096. As n is at most 32768 here, the
    // doubling ends there at the latest. The unused tail of the previous block is given up.
    size_t size = st.block_size ? std::min(STORE_BLOCK, 2 * st.block_size) : STORE_BLOCK_FIRST;
    while (size < n) size *= 2;
    // Reserved first so that emplace_back has no reason to throw while it holds the raw new block.
    st.blocks.reserve(st.blocks.size() + 1);
    st.blocks.emplace_back(new char[size]);
    st.block_size = size;
    at = 0;
  }
  char* p = st.blocks.back().get() + at;
  st.block_used = at + n;
  return p;
}

// Texts are packed byte to byte; field arrays keep their alignment.
char* store_text(zx_xml_store& st, const char* text) {
  size_t n = std::strlen(text);
  char* p = store_alloc(st, n + 1, 1);
  std::memcpy(p, text, n + 1);
  return p;
}

// Property values and references are allocated singly because they are replaced or removed singly,
// which the block storage cannot do. A failed malloc is raised as bad_alloc for guarded().
char* heap_text(const char* text) {
  check_fault();
  size_t n = std::strlen(text);
  char* p = static_cast<char*>(std::malloc(n + 1));
  if (!p) throw std::bad_alloc();
  std::memcpy(p, text, n + 1);
  return p;
}

// Cuts a name to max bytes at a character boundary.
void copy_name(char* dst, size_t max, const char* src) {
  // dst needs max + 1 bytes, since the terminator goes after up to max bytes of text.
  size_t n = uchar_cut_length(src, std::strlen(src), max);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Without a session nothing is recorded, but the caller still gets E_ARG.
int refuse_text(zx_session_info_* s, const char* what) {
  if (s) ZX_REPORT(s, E_ARG, 57, (std::string("'") + what + "' is not valid UTF-8 text.").c_str());
  return E_ARG;
}

// Null entries pass, so that callers can hand over optional texts such as a record's value.
bool texts_ok(std::initializer_list<const char*> texts) {
  for (const char* t : texts)
    if (t && !xml_text_ok(t)) return false;
  return true;
}

// A container without columns ignores fields, null or not. Otherwise fields must hold one entry
// per column, in column order and of the column's type.
bool fields_match(const zx_xml_file& f, const zx_xml_field* fields) {
  if (f.column_count == 0) return true;
  if (!fields) return false;
  for (int32_t c = 0; c < f.column_count; ++c)
    if (fields[c].type != f.columns[c].type) return false;
  return true;
}

// A null text passes here, because store_fields() stores it as an empty one.
bool fields_text_ok(const zx_xml_file& f, const zx_xml_field* fields) {
  for (int32_t c = 0; fields && c < f.column_count; ++c)
    if (fields[c].type == ZX_XML_TYPE_TEXT && fields[c].value.text && !xml_text_ok(fields[c].value.text))
      return false;
  return true;
}

// A field array in the string storage holding copies of the given fields.
zx_xml_field* store_fields(zx_xml_store& st, int32_t count, const zx_xml_field* src) {
  if (count == 0) return nullptr;
  auto* out = reinterpret_cast<zx_xml_field*>(
      store_alloc(st, sizeof(zx_xml_field) * size_t(count), alignof(zx_xml_field)));
  for (int32_t c = 0; c < count; ++c) {
    out[c].type = src[c].type;
    // A null text becomes "", so a stored text field is not null. xml_record_set() and
    // xml_record_set_text() rely on this when they compare or measure the held text without a
    // check.
    if (src[c].type == ZX_XML_TYPE_TEXT)
      out[c].value.text = store_text(st, src[c].value.text ? src[c].value.text : "");
    else
      out[c].value.number = src[c].value.number;
  }
  return out;
}

int include_index_ok(const zx_xml_file& f, int index) { return index >= 0 && index < f.include_count; }

}  // namespace

// The writer turns a control byte c into the character 0x10FF00 + c, and the reader turns it back.
// If a text could hold 0x10FF09 itself, it would come back from a file as a tab, so the whole
// range is refused.
bool xml_text_ok(const char* text, size_t len) {
  size_t pos = 0;
  while (pos < len) {
    int32_t cp = uchar_next(text, len, &pos);
    if (cp < 0) return false;
    // Non-characters, and the range the file format uses for escaped control bytes.
    if (cp == 0xFFFE || cp == 0xFFFF || cp >= 0x10FF00) return false;
  }
  return true;
}

int xml_file_create(zx_session_info_* s, const char* type, const char* version, zx_xml_file** out) {
  *out = nullptr;
  if (!type) type = "";
  if (!version) version = "";
  if (!texts_ok({type, version})) return refuse_text(s, "type");
  return guarded([&] {
    check_fault();
    // Held by a unique_ptr from the start, so that the record is freed if allocating its store
    // throws.
    std::unique_ptr<zx_xml_file, xml_file_deleter> f(new zx_xml_file());
    check_fault();
    f->store = new zx_xml_store();
    copy_name(f->type, XML_NAME_MAX, type);
    copy_name(f->version, XML_VERSION_MAX, version);
    *out = f.release();
    return 0;
  });
}

// Null is accepted. Deleting the store also frees the included containers, which come back through
// this function.
int xml_file_free(zx_session_info_*, zx_xml_file* f) {
  if (!f) return 0;
  delete f->store;
  delete f;
  return 0;
}

// Names are not checked for duplicates: a second property of the same name is kept and written,
// but property_find() returns the first.
int xml_property_add(zx_session_info_* s, zx_xml_file& f, const char* name, const char* value) {
  if (!name) name = "";
  if (!value) value = "";
  if (!texts_ok({name, value})) return refuse_text(s, "property");
  return guarded([&] {
    zx_xml_store& st = *f.store;
    make_room(st.props);
    zx_xml_property p{};
    copy_name(p.name, XML_NAME_MAX, name);
    p.value = heap_text(value);
    st.props.push_back(p);
    sync(f);
    return 0;
  });
}

// A null name finds nothing. The result points into the properties array, so it does not outlive
// the next add that moves the array.
static zx_xml_property* property_find(const zx_xml_file& f, const char* name) {
  for (int32_t i = 0; name && i < f.property_count; ++i)
    if (std::strcmp(f.properties[i].name, name) == 0) return &f.properties[i];
  return nullptr;
}

// A missing property and an empty value both give "", and xml_property_exists() tells them apart.
// The text stays valid until the value is set anew or the container is freed.
const char* xml_property_get(zx_session_info_*, const zx_xml_file& f, const char* name) {
  const zx_xml_property* p = property_find(f, name);
  return p ? p->value : "";
}

int xml_property_exists(zx_session_info_*, const zx_xml_file& f, const char* name) {
  return property_find(f, name) ? 1 : 0;
}

// Changes the first property of that name. A missing one is not added and still gives 0, though a
// bad value is refused before the lookup.
int xml_property_set(zx_session_info_* s, zx_xml_file& f, const char* name, const char* value) {
  if (!value) value = "";
  if (!xml_text_ok(value)) return refuse_text(s, "value");
  zx_xml_property* p = property_find(f, name);
  if (!p) return 0;
  return guarded([&] {
    // Copied before the old value is freed: value may point at the old text itself, and a failed
    // allocation then leaves the property as it was.
    char* copy = heap_text(value);
    std::free(p->value);
    p->value = copy;
    return 0;
  });
}

// An absent or empty property gives dflt and 0. The match is exact, so "yes" is neither true nor
// false: it returns -1 with *flag untouched, while *raw, when asked for, already holds the text.
int xml_property_bool_get(zx_session_info_*, const zx_xml_file& f, const char* name, int dflt, int* flag,
                          const char** raw) {
  const zx_xml_property* p = property_find(f, name);
  const char* v = p ? p->value : "";
  if (raw) *raw = v;
  if (!*v) {
    *flag = dflt;
    return 0;
  }
  if (!std::strcmp(v, "Yes") || !std::strcmp(v, "Y")) {
    *flag = 1;
    return 0;
  }
  if (!std::strcmp(v, "No") || !std::strcmp(v, "N")) {
    *flag = 0;
    return 0;
  }
  return -1;
}

// Writes just the spellings that xml_property_bool_get() understands.
int xml_property_bool_add(zx_session_info_* s, zx_xml_file& f, const char* name, int flag, int short_form) {
  const char* v = flag ? (short_form ? "Y" : "Yes") : (short_form ? "N" : "No");
  return xml_property_add(s, f, name, v);
}

// For a reference, arg is a text and is copied. For an embedded container, arg is the container
// itself and changes owner only when 0 is returned; after any failure the caller must still free
// it.
int xml_include_add(zx_session_info_* s, zx_xml_file& f, const char* name, int kind, void* arg) {
  if (!name) name = "";
  if (kind != ZX_XML_INCLUDE_EMBEDDED && kind != ZX_XML_INCLUDE_REFERENCE) return -1;
  if (!arg) return E_ARG;
  if (!xml_text_ok(name)) return refuse_text(s, "name");
  if (kind == ZX_XML_INCLUDE_REFERENCE && !xml_text_ok(static_cast<const char*>(arg)))
    return refuse_text(s, "reference");
  return guarded([&] {
    zx_xml_store& st = *f.store;
    make_room(st.incs);
    zx_xml_include inc{};
    inc.kind = kind;
    copy_name(inc.name, XML_NAME_MAX, name);
    if (kind == ZX_XML_INCLUDE_REFERENCE)
      inc.reference = heap_text(static_cast<const char*>(arg));
    else
      inc.file = static_cast<zx_xml_file*>(arg);
    st.incs.push_back(inc);
    sync(f);
    return 0;
  });
}

// Takes ownership in every case: a bad index frees the file, and a container attached earlier is
// freed before it is replaced.
void xml_include_file_attach(zx_xml_file& f, int index, zx_xml_file* file) {
  if (!include_index_ok(f, index)) {
    xml_file_free(nullptr, file);
    return;
  }
  zx_xml_include& inc = f.store->incs[size_t(index)];
  xml_file_free(nullptr, inc.file);
  inc.file = file;
}

// An include of the right name that has no container is passed over, so a later one of the same
// name can be found.
zx_xml_file* xml_include_first(const zx_xml_file& f, const char* name) {
  for (int i = 0; i < f.include_count; ++i)
    if (!std::strcmp(f.includes[i].name, name) && f.includes[i].file) return f.includes[i].file;
  return nullptr;
}

// Gives "" for a number field or a null text, so the result can be used without a null check.
const char* xml_field_text(const zx_xml_field& f) {
  return f.type == ZX_XML_TYPE_TEXT && f.value.text ? f.value.text : "";
}

// A text field is read as far as its digits go: "12abc" gives 12, and an empty text 0.
int32_t xml_field_number(const zx_xml_field& f) {
  return f.type == ZX_XML_TYPE_INT ? f.value.number : static_cast<int32_t>(std::strtol(xml_field_text(f), nullptr, 10));
}

// The container goes to the caller, who must free it; null means a bad index or an include without
// one. Later includes move down by one, so a loop that removes must not step on after a removal.
zx_xml_file* xml_include_remove(zx_session_info_*, zx_xml_file& f, int index) {
  if (!include_index_ok(f, index)) return nullptr;
  zx_xml_store& st = *f.store;
  zx_xml_include inc = st.incs[size_t(index)];
  st.incs.erase(st.incs.begin() + index);
  std::free(inc.reference);
  sync(f);
  return inc.file;
}

int xml_column_add(zx_session_info_* s, zx_xml_file& f, const char* name, int type) {
  if (!name) name = "";
  // The field array of a record is sized by the column count at the time it is stored, so columns
  // are fixed once there are records. Empty slots count as records here.
  if (f.record_count > 0) return -1;
  if (type != ZX_XML_TYPE_TEXT && type != ZX_XML_TYPE_INT) return -1;
  if (!xml_text_ok(name)) return refuse_text(s, "name");
  return guarded([&] {
    zx_xml_store& st = *f.store;
    make_room(st.cols);
    zx_xml_column c{};
    c.type = type;
    copy_name(c.name, XML_NAME_MAX, name);
    st.cols.push_back(c);
    sync(f);
    return 0;
  });
}

int xml_column_index_get(zx_session_info_*, const zx_xml_file& f, const char* name, int* index) {
  *index = 0;
  // Searches from the end, so the last of several columns with the same name is found. On failure
  // *index is 0, so the return code must be checked.
  for (int32_t i = f.column_count; name && i-- > 0;) {
    if (std::strcmp(f.columns[i].name, name) == 0) {
      *index = i;
      return 0;
    }
  }
  return -1;
}

int xml_record_add(zx_session_info_* s, zx_xml_file& f, const char* key, const char* value,
                   const zx_xml_field* fields) {
  // A null key marks an empty slot, so a keyless record is stored with the key "". A null value
  // stays null, which the writer keeps apart from an empty one.
  if (!key) key = "";
  if (!fields_match(f, fields)) return -1;
  if (!texts_ok({key, value}) || !fields_text_ok(f, fields)) return refuse_text(s, "record");
  return guarded([&] {
    // With the keys a, null, null the search ends at slot 1, and the new record goes there without
    // growing the array. A gap followed by a keyed record is not reused.
    zx_xml_store& st = *f.store;
    // Reuse the first of the trailing empty slots.
    size_t slot = st.recs.size();
    while (slot > 0 && !st.recs[slot - 1].key) --slot;
    if (slot == st.recs.size()) make_room(st.recs);
    zx_xml_record r{};
    r.key = store_text(st, key);
    r.value = value ? store_text(st, value) : nullptr;
    r.fields = store_fields(st, f.column_count, fields);
    if (slot == st.recs.size())
      st.recs.push_back(r);
    else
      st.recs[slot] = r;
    // The new key may break the order, and both the sort and the dedupe trust this flag.
    f.flags &= ~ZX_XML_SORTED;
    sync(f);
    return 0;
  });
}

int xml_record_set(zx_session_info_* s, zx_xml_file& f, int index, const char* key, const char* value,
                   const zx_xml_field* fields) {
  if (index < 0 || index >= f.record_count) return -1;
  if (!key) key = "";
  if (!fields_match(f, fields)) return -1;
  if (!texts_ok({key, value}) || !fields_text_ok(f, fields)) return refuse_text(s, "record");
  return guarded([&] {
    zx_xml_store& st = *f.store;
    // Worked on as a copy and stored back at the end, so that a failed allocation leaves the
    // record as it was.
    zx_xml_record r = st.recs[size_t(index)];
    // Unchanged texts keep their place, because the block storage takes nothing back before the
    // container is freed. An empty slot has no key and becomes a live record here.
    if (!r.key || std::strcmp(r.key, key) != 0) r.key = store_text(st, key);
    if (!value)
      r.value = nullptr;
    else if (!r.value || std::strcmp(r.value, value) != 0)
      r.value = store_text(st, value);
    if (f.column_count > 0) {
      // A slot that was empty has no fields yet and gets a new array. One differing field is
      // enough to store all of them anew.
      bool same = r.fields != nullptr;
      for (int32_t c = 0; same && c < f.column_count; ++c) {
        if (fields[c].type == ZX_XML_TYPE_TEXT)
          same = std::strcmp(r.fields[c].value.text, fields[c].value.text ? fields[c].value.text : "") == 0;
        else
          same = r.fields[c].value.number == fields[c].value.number;
      }
      if (!same) r.fields = store_fields(st, f.column_count, fields);
    }
    // No sync() is needed, as the array neither moves nor changes its length.
    st.recs[size_t(index)] = r;
    f.flags &= ~ZX_XML_SORTED;
    return 0;
  });
}

// The sorted flag stays, since the order depends on keys alone. An empty slot has no fields and
// gives -1.
int xml_record_set_text(zx_session_info_* s, zx_xml_file& f, int index, int column, const char* text) {
  if (index < 0 || index >= f.record_count || column < 0 || column >= f.column_count) return -1;
  zx_xml_record& r = f.store->recs[size_t(index)];
  if (!r.fields || r.fields[column].type != ZX_XML_TYPE_TEXT) return -1;
  if (!text) text = "";
  if (!xml_text_ok(text)) return refuse_text(s, "text");
  return guarded([&] {
    char*& held = r.fields[column].value.text;
    size_t n = std::strlen(text);
    // A text that fits is written over the old one, with memmove because it may be part of it. The
    // room is judged by the present length: after "abcdef" has become "xyz", a return to "abcdef"
    // takes new storage.
    if (n <= std::strlen(held))
      std::memmove(held, text, n + 1);
    else
      held = store_text(*f.store, text);
    return 0;
  });
}

// The new slots have null keys. xml_record_set() fills them by index, and xml_record_add() starts
// with the first of those at the end.
int xml_records_append_empty(zx_session_info_*, zx_xml_file& f, int count) {
  if (count < 1) return 0;
  return guarded([&] {
    check_fault();
    zx_xml_store& st = *f.store;
    st.recs.resize(st.recs.size() + size_t(count), zx_xml_record{});
    sync(f);
    return 0;
  });
}

int xml_records_sort(zx_session_info_*, zx_xml_file& f) {
  if (f.flags & ZX_XML_SORTED) return 0;
  return guarded([&] {
    check_fault();
    std::vector<zx_xml_record>& recs = f.store->recs;
    // Stable, so that dedupe keeps the first of equal keys in file order.
    // Files written sorted (every saved one) skip the sort and its buffer.
    const auto before = [](const zx_xml_record& a, const zx_xml_record& b) {
      // Empty slots come before all keys and are equal to each other, so the keys b, null, a
      // become null, a, b. Keys are compared by bytes. Record indices taken before a sort no
      // longer hold after it.
      if (!a.key || !b.key) return !a.key && b.key;
      return std::strcmp(a.key, b.key) < 0;
    };
    if (!std::is_sorted(recs.begin(), recs.end(), before)) std::stable_sort(recs.begin(), recs.end(), before);
    f.flags |= ZX_XML_SORTED;
    sync(f);
    return 0;
  });
}

// Needs the sorted flag, because only neighbours are compared. Duplicates become empty slots
// instead of being erased, so the other records keep their indices.
int xml_records_dedupe(zx_session_info_*, zx_xml_file& f, const xml_dup_test& is_duplicate) {
  if (!(f.flags & ZX_XML_SORTED)) return E_XML_NOT_SORTED;
  std::vector<zx_xml_record>& recs = f.store->recs;
  bool emptied = false;
  for (size_t i = recs.size(); i-- > 0;) {
    if (!recs[i].key) continue;
    // Finds the nearest keyed record before i, past any empty slots. Going from the end, three
    // equal records lose the third against the second and then the second against the first, so
    // the first stays.
    size_t j = i;
    while (j > 0 && !recs[j - 1].key) --j;
    if (j == 0) continue;
    if (is_duplicate(recs[j - 1], recs[i])) {
      recs[i] = zx_xml_record{};
      emptied = true;
    }
  }
  return emptied ? W_XML_DEDUPED : 0;
}

int xml_file_copy(zx_session_info_* s, zx_xml_file** out, const zx_xml_file* src) {
  *out = nullptr;
  // No source is a success with a null copy; the include loop below relies on this for includes
  // without a container.
  if (!src) return 0;
  zx_xml_file* raw = nullptr;
  if (int rc = xml_file_create(s, src->type, src->version, &raw)) return rc;
  std::unique_ptr<zx_xml_file, xml_file_deleter> copy(raw);
  zx_xml_file& c = *copy;
  for (int32_t i = 0; i < src->property_count; ++i)
    if (int rc = xml_property_add(s, c, src->properties[i].name, src->properties[i].value)) return rc;
  for (int32_t i = 0; i < src->column_count; ++i)
    if (int rc = xml_column_add(s, c, src->columns[i].name, src->columns[i].type)) return rc;
  for (int32_t i = 0; i < src->record_count; ++i) {
    const zx_xml_record& r = src->records[i];
    // xml_record_add() would fill trailing empty slots and so shift the indices; slots and records
    // are therefore appended one for one.
    if (!r.key) {
      if (int rc = xml_records_append_empty(s, c, 1)) return rc;
      continue;
    }
    // Empty slots in the middle are kept so that indices stay the same.
    if (int rc = guarded([&] {
          zx_xml_store& st = *c.store;
          make_room(st.recs);
          zx_xml_record n{};
          n.key = store_text(st, r.key);
          n.value = r.value ? store_text(st, r.value) : nullptr;
          n.fields = r.fields ? store_fields(st, c.column_count, r.fields) : nullptr;
          st.recs.push_back(n);
          sync(c);
          return 0;
        }))
      return rc;
  }
  // The records are in the same order as in the source, so its sorted flag holds for the copy too.
  c.flags = src->flags;
  for (int32_t i = 0; i < src->include_count; ++i) {
    const zx_xml_include& inc = src->includes[i];
    zx_xml_file* sub = nullptr;
    if (int rc = xml_file_copy(s, &sub, inc.file)) return rc;
    // Keeps the sub-container owned until the include has taken it, so an early return frees it.
    std::unique_ptr<zx_xml_file, xml_file_deleter> owned(sub);
    if (inc.kind == ZX_XML_INCLUDE_EMBEDDED) {
      if (!sub) continue;  // nothing to embed
      if (int rc = xml_include_add(s, c, inc.name, inc.kind, sub)) return rc;
      owned.release();
    } else {
      if (int rc = xml_include_add(s, c, inc.name, inc.kind, inc.reference ? inc.reference : const_cast<char*>("")))
        return rc;
      // The include just added is the last one, and it takes over the container that was loaded
      // for the reference.
      xml_include_file_attach(c, c.include_count - 1, owned.release());
    }
  }
  *out = copy.release();
  return 0;
}

// The new container gets the type and version of src and all its includes. Properties, columns and
// records stay in src.
int xml_includes_move(zx_session_info_* s, zx_xml_file** out, zx_xml_file& src) {
  *out = nullptr;
  zx_xml_file* raw = nullptr;
  if (int rc = xml_file_create(s, src.type, src.version, &raw)) return rc;
  std::unique_ptr<zx_xml_file, xml_file_deleter> dst(raw);
  if (int rc = guarded([&] {
        check_fault();
        dst->store->incs.swap(src.store->incs);
        return 0;
      }))
    return rc;
  // The arrays have changed hands, so both public records must be refreshed; src now shows no
  // includes.
  sync(*dst);
  sync(src);
  *out = dst.release();
  return 0;
}

}  // namespace zx
