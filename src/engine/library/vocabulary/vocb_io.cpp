// Vocabulary files on disk.  Everything is read whole and decoded from
// memory; every write goes through the atomic writer, so a failed save leaves
// the old file as it was.
#include "engine/library/vocabulary/vocb_io.h"


#include <cstring>

#include "engine/core/errs.h"
#include "engine/store/file.h"
#include "engine/core/path.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"
#include "engine/store/xml_io.h"

namespace zx {

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Matched byte for byte, so an ending in another case, such as ".XML", is not known and stays in
// the name.
const char* const KNOWN_EXT[] = {".tvd", ".xml", ".tvv", ".zmv"};

// The first include of that name wins. The pointer returned is borrowed: the including file keeps
// ownership, so the result must not outlive it.
const zx_xml_file* include_named(const zx_xml_file& f, const char* name) {
  for (int32_t i = 0; i < f.include_count; ++i)
    if (std::strcmp(f.includes[i].name, name) == 0) return f.includes[i].file;
  return nullptr;
}

// A field of another type, or one with null text, reads as "", so callers can build a std::string
// from the result without a check. The text still belongs to the record.
const char* text_field(const zx_xml_record& r, int col) {
  const zx_xml_field& fl = r.fields[col];
  return fl.type == ZX_XML_TYPE_TEXT && fl.value.text ? fl.value.text : "";
}

// A field not typed as a number has its text parsed as decimal: "12abc" gives 12, and empty or
// non-numeric text gives 0 rather than an error.
int32_t int_field(const zx_xml_record& r, int col) {
  const zx_xml_field& fl = r.fields[col];
  if (fl.type == ZX_XML_TYPE_INT) return fl.value.number;
  return static_cast<int32_t>(std::strtol(fl.value.text ? fl.value.text : "", nullptr, 10));
}

// The column's index, or -305 with message 85 naming the file, the first
// record's key and the column.
int column_needed(zx_session_info_* s, const zx_xml_file& f, const char* file_name, const char* column, int& index) {
  if (xml_column_index_get(s, f, column, &index) == 0) return 0;
  const char* key = "";
  // Stops at the first key that is not empty; with no such key the message carries "" in its
  // place.
  for (int32_t i = 0; i < f.record_count && !*key; ++i)
    if (f.records[i].key) key = f.records[i].key;
  ZX_REPORT(s, E_VOCAB_FILE, MSG_CAT_NO_FIELD, file_name, key, column);
  return E_VOCAB_FILE;
}

bool has_folder_part(const char* name) { return path_kind_get(name) > 0; }

}  // namespace

std::string vocab_name_strip(const char* name) {
  std::string n(name ? name : "");
  for (const char* ext : KNOWN_EXT) {
    size_t len = std::strlen(ext);
    // The name must be longer than the extension, so ".xml" alone is kept instead of becoming
    // empty. At most one ending goes: "a.tvd.xml" fails on ".tvd", matches ".xml" and leaves
    // "a.tvd".
    if (n.size() > len && n.compare(n.size() - len, len, ext) == 0) {
      n.resize(n.size() - len);
      break;
    }
  }
  return n;
}

// The content is cleared first, so a failed call leaves no earlier data in it. Texts are copied
// into strings, which lets the caller free the container afterwards.
int vocab_file_from_container(zx_session_info_* s, const zx_xml_file& root, const char* name, vocab_file& out) {
  out = vocab_file{};
  const zx_xml_file* cats = include_named(root, "Category");
  if (!cats) return -1;
  int desc_col = 0, like_col = 0, cat_col = 0;
  if (int rc = column_needed(s, *cats, name, "CategoryName", desc_col)) return rc;
  // A root without records may lack both columns and still loads as an empty word list; the
  // indexes left at 0 are then never used, since the word loop does not run.
  if (root.record_count > 0) {
    if (int rc = column_needed(s, root, name, "Likelihood", like_col)) return rc;
    if (int rc = column_needed(s, root, name, "CategoryAbbreviation", cat_col)) return rc;
  }
  for (int32_t i = 0; i < cats->record_count; ++i) {
    const zx_xml_record& r = cats->records[i];
    if (r.key) out.categories.push_back({r.key, text_field(r, desc_col)});
  }
  out.words.reserve(static_cast<size_t>(root.record_count));
  for (int32_t i = 0; i < root.record_count; ++i) {
    const zx_xml_record& r = root.records[i];
    // The record's key is the word itself. Records without a key are skipped, so there can be
    // fewer words than records.
    if (r.key) out.words.push_back({r.key, int_field(r, like_col), text_field(r, cat_col)});
  }
  out.locale_code = xml_property_get(s, root, "Locale Code");
  out.locale_iso = xml_property_get(s, root, "Locale ISO Code");
  out.locale_description = xml_property_get(s, root, "Locale Description");
  out.vault_object_name = xml_property_get(s, root, "Vault Object Name");
  out.description = xml_property_get(s, root, "Description");
  return 0;
}

// The caller owns the container on success; on failure the output stays null and whatever was
// built so far is freed by the holders.
int vocab_file_to_container(zx_session_info_* s, const vocab_file& f, zx_xml_file** out) {
  *out = nullptr;
  zx_xml_file* raw = nullptr;
  if (int rc = xml_file_create(s, "Category", "7.0", &raw)) return rc;
  xml_ptr cats(raw);
  if (int rc = xml_column_add(s, *cats, "CategoryName", ZX_XML_TYPE_TEXT)) return rc;
  // Reused for both record kinds: a category fills only the first field, a word fills both. The
  // fields must follow the order in which the columns were added, likelihood before category.
  zx_xml_field field[2];
  for (const auto& c : f.categories) {
    field[0].type = ZX_XML_TYPE_TEXT;
    field[0].value.text = const_cast<char*>(c.description.c_str());
    if (int rc = xml_record_add(s, *cats, c.name.c_str(), nullptr, field)) return rc;
  }
  if (int rc = xml_file_create(s, "Vocabulary", "7.0", &raw)) return rc;
  xml_ptr root(raw);
  const std::pair<const char*, const std::string*> props[] = {
      {"Locale Code", &f.locale_code},       {"Locale ISO Code", &f.locale_iso},
      {"Locale Description", &f.locale_description}, {"Vault Object Name", &f.vault_object_name},
      {"Description", &f.description},
  };
  for (const auto& p : props)
    if (int rc = xml_property_add(s, *root, p.first, p.second->c_str())) return rc;
  if (int rc = xml_column_add(s, *root, "Likelihood", ZX_XML_TYPE_INT)) return rc;
  if (int rc = xml_column_add(s, *root, "CategoryAbbreviation", ZX_XML_TYPE_TEXT)) return rc;
  for (const auto& w : f.words) {
    field[0].type = ZX_XML_TYPE_INT;
    field[0].value.number = w.likelihood;
    field[1].type = ZX_XML_TYPE_TEXT;
    field[1].value.text = const_cast<char*>(w.category.c_str());
    if (int rc = xml_record_add(s, *root, w.word.c_str(), nullptr, field)) return rc;
  }
  // Ownership of the category file passes only when this succeeds. Releasing it earlier would leak
  // it on failure, and not releasing it afterwards would free it twice.
  if (int rc = xml_include_add(s, *root, "Category", ZX_XML_INCLUDE_EMBEDDED, cats.get())) return rc;
  cats.release();  // owned by the root now
  *out = root.release();
  return 0;
}

int vault_path_find(zx_session_info_* s, const char* name, std::string& path, int& mark) {
  int rc = file_find(s, name, FT_ZMV, path);
  if (rc == 0) {
    mark = 8;
    return 0;
  }
  // Reached after any failure of the first lookup, whose code is dropped; when both fail, the
  // caller sees just the not-found code.
  if (file_find(s, name, FT_TVV, path) == 0) {
    mark = 7;
    return 0;
  }
  ZX_REPORT(s, E_FILE_NOT_FOUND, MSG_VAULT_OPEN, name);
  return E_FILE_NOT_FOUND;
}

int vault_target_path(zx_session_info_* s, const char* name, std::string& path) {
  // Only this one kind is looked for, so saving a vault that exists just as FT_TVV makes a new
  // FT_ZMV file, the kind vault_path_find tries first.
  if (file_find(s, name, FT_ZMV, path) == 0) return 0;
  std::string with;
  if (file_name_with_ext(name, file_type_ext(FT_ZMV), with)) return -1;
  if (has_folder_part(name) || !s || !s->path || s->path->folders.empty()) {
    path = with;
    return 0;
  }
  const auto& folders = s->path->folders;
  std::string folder = folders.front();
  for (const auto& f : folders) {
    // Compares the last path part only, case included: "/kb/vocab" is cut at 3 and compared from
    // 4, a match, while "/kb/vocab/" leaves an empty part and is passed over.
    size_t cut = f.find_last_of("/\\");
    if (f.compare(cut == std::string::npos ? 0 : cut + 1, std::string::npos, "vocab") == 0) {
      folder = f;
      break;
    }
  }
  path = path_join(folder, with);
  return 0;
}

int vault_read(zx_session_info_* s, const char* name, int flags, vocab_file& out, int& encoding) {
  std::string path, bytes;
  int mark = 8;
  if (int rc = vault_path_find(s, name, path, mark)) return rc;
  // A read failure shows the same message as a missing vault but keeps its own return code.
  if (int rc = file_read_all(path.c_str(), bytes)) {
    ZX_REPORT(s, rc, MSG_VAULT_OPEN, name);
    return rc;
  }
  return vault_parse(s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), flags, out, encoding);
}

namespace {
// A failed write is -6001, as for every other knowledge-base file.
int written(int rc) { return rc == E_WRITE ? E_WRITE_FAILED : rc; }
}  // namespace

int vault_write(zx_session_info_* s, const vocab_file& f, const char* name, int flags) {
  std::string path, bytes;
  if (int rc = vault_target_path(s, name, path)) return rc;
  // Formatting ends in memory before the file is touched, so a failure here leaves the old vault
  // alone.
  if (vault_format(f, flags, bytes)) return -1;
  return written(file_write_all(s, path.c_str(), bytes.data(), bytes.size(), E_WRITE_FAILED));
}

// The object is handed over only once it is parsed and filled in; on any failure the output is
// null. Unlike vault_read, a failed read gives no message here.
int vault_object_read(zx_session_info_* s, const char* name, std::unique_ptr<vault_object>& out) {
  out.reset();
  std::string path, bytes;
  int mark = 8;
  if (int rc = vault_path_find(s, name, path, mark)) return rc;
  if (int rc = file_read_all(path.c_str(), bytes)) return rc;
  auto obj = std::make_unique<vault_object>();
  if (int rc = vault_object_parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), *obj))
    return rc;
  // The session is kept as a plain pointer and used again by vault_object_write, so it must
  // outlive the object.
  obj->session = s;
  // The resolved path is kept, so a later write goes back to this same file without a new search.
  obj->file_name = path;
  obj->open_flags = 1;
  obj->mark = mark;
  out = std::move(obj);
  return 0;
}

int vault_object_write(vault_object& obj) {
  std::string bytes;
  vault_object_format(obj, bytes);
  return written(file_write_all(obj.session, obj.file_name.c_str(), bytes.data(), bytes.size(), E_WRITE_FAILED));
}

int vocab_file_read(zx_session_info_* s, vocabulary& v, const char* name, int form) {
  // The form argument, not the extension given, decides which kind of file is looked for.
  std::string base = vocab_name_strip(name);
  vocab_file content;
  if (form == VOCAB_FORM_CONTAINER) {
    // The enciphered form, else the plain one; the reader reports a missing file.
    int type = FT_ZEM;
    xml_form_find(s, base.c_str(), &type);
    const int flags = xml_form_flags(type) | ZX_XML_SORT;
    zx_xml_file* raw = nullptr;
    int rc = xml_file_read(s, base.c_str(), flags, &raw);
    if (rc) return rc;
    xml_ptr root(raw);
    if ((rc = vocab_file_from_container(s, *root, base.c_str(), content))) return rc;
  } else if (form == VOCAB_FORM_VAULT) {
    // Vaults hold the large vocabularies: their words go into the
    // vocabulary from one buffer of texts.
    std::string path, bytes;
    int mark = 8, enc = 13;
    if (int rc = vault_path_find(s, base.c_str(), path, mark)) return rc;
    // Read a window at a time straight into the vocabulary; a vault that
    // reading does not serve is read whole below.
    file_handle* h = nullptr;
    if (int rc = file_open_path(path.c_str(), OF_READ, &h)) {
      ZX_REPORT(s, rc, MSG_VAULT_OPEN, base.c_str());
      return rc;
    }
    // Adapts the argument order: the loader passes the offset first, file_read_at takes it last.
    // The handle travels through the context pointer.
    const auto read_at = [](void* ctx, long long offset, void* buf, size_t size) {
      return file_read_at(static_cast<file_handle*>(ctx), buf, size, offset);
    };
    int straight = vault_load_straight(s, file_size_of(h), read_at, h, VAULT_CODED, v);
    // The handle must stay open until the loader returns, since it reads through it; closing
    // before the result is examined covers every outcome.
    file_close(h);
    // Any other result, success or error, is final; only a declined vault goes on to the whole
    // read.
    if (straight != VAULT_DECLINED) return straight;
    vocab_load load;
    if (int rc = file_read_all(path.c_str(), bytes)) {
      ZX_REPORT(s, rc, MSG_VAULT_OPEN, base.c_str());
      return rc;
    }
    if (int rc = vault_parse_load(s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), VAULT_CODED,
                                  load, enc))
      return rc;
    // Swapping with an empty string really gives the memory back, where clear() may keep it, so
    // the file's bytes are gone before the vocabulary is built.
    std::string().swap(bytes);
    return vocab_from_file(s, v, load, base.c_str());
  } else {
    return -1;
  }
  return vocab_from_file(s, v, content, base.c_str());
}

int vocab_file_write(zx_session_info_* s, const vocabulary& v, const char* name, int form) {
  vocab_file content;
  // The code is held until after the write, because dropped duplicates must not stop the save.
  int kept = vocab_to_file(v, content);
  std::string base = vocab_name_strip(name);
  int rc = 0;
  if (form == VOCAB_FORM_CONTAINER) {
    zx_xml_file* raw = nullptr;
    if ((rc = vocab_file_to_container(s, content, &raw))) return rc;
    xml_ptr root(raw);
    rc = xml_file_write(s, 0, base.c_str(), ZX_XML_ENCIPHERED, *root);
  } else if (form == VOCAB_FORM_VAULT) {
    rc = vault_write(s, content, base.c_str(), VAULT_CODED);
  } else {
    return 0;
  }
  // A write error outranks the held code: 0 with 7000 returns 7000, -6001 with 7000 returns -6001.
  // A nonzero result therefore does not by itself mean that nothing was written.
  return rc ? rc : kept;
}

}  // namespace zx
