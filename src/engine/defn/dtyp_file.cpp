// Datatypes in locale files: the "Datatype" container, its writer and the
// reader of every datatype of a locale container; the comments block.
#include <memory>
#include <new>
#include <string>

#include "engine/defn/defn_locale.h"
#include "engine/defn/dtyp.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"

namespace zx {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// The datatype is built in a container of its own and joined to the locale container as the last
// step. An error before that frees the partial container through f and leaves locale_container
// without a trace of this datatype.
int datatype_write(zx_session_info_& s, zx_xml_file& locale_container, const datatype_record& d) {
  zx_xml_file* made = nullptr;
  if (int rc = xml_file_create(&s, "Datatype", "7.0", &made)) return rc;
  xml_ptr f(made);
  if (int rc = xml_property_add(&s, *f, "Name", d.name.c_str())) return rc;
  if (int rc = xml_property_add(&s, *f, "Example", d.example.c_str())) return rc;
  // The reader takes exactly "Y" as editable; a missing property or any other text reads back as
  // 0.
  if (int rc = xml_property_add(&s, *f, "Editable", d.editable ? "Y" : "N")) return rc;
  if (d.comments) {
    zx_xml_file* copy = nullptr;
    // The include hands its file over to the container, so a copy goes in and the record keeps its
    // own block. Without the copy both would free the same block.
    if (int rc = xml_file_copy(&s, &copy, d.comments)) return rc;
    xml_ptr owned(copy);
    if (int rc = xml_include_add(&s, *f, "Comments", ZX_XML_INCLUDE_EMBEDDED, owned.get())) return rc;
    // Released only once the include was accepted; on an error the copy is still owned here and is
    // freed. The same holds for f below.
    owned.release();
  }
  // Only the names are written, in list order; on reading, each token gets its key anew from
  // datatype_token_append.
  for (const datatype_token& t : d.tokens)
    if (int rc = xml_record_add(&s, *f, t.value.c_str(), nullptr, nullptr)) return rc;
  if (int rc = xml_include_add(&s, locale_container, "Datatype", ZX_XML_INCLUDE_EMBEDDED, f.get())) return rc;
  f.release();
  return 0;
}

namespace {

// One "Datatype" container into a new record at the end of the table.
int datatype_read_one(zx_session_info_& s, datatype_table& table, zx_xml_file& f) {
  try {
    // A forced failure throws what a real failed allocation throws, so both take the same path:
    // reported, with no record added.
    if (fault_hit()) throw std::bad_alloc();
    table.records.emplace_back();
  } catch (const std::bad_alloc&) {
    ZX_REPORT(&s, E_NO_MEMORY, 29, "Allocating memory for datatype.");
    return E_NO_MEMORY;
  }
  datatype_record& d = table.records.back();
  // The index is the place in the table, so the fourth record gets 3. From here on the record
  // stays in the table even when a later step returns an error.
  d.index = static_cast<int32_t>(table.count() - 1);
  // A refused name leaves the datatype without one, as a refused definition
  // name does: it keeps its place but is neither found by name nor written.
  const char* name = xml_property_get(&s, f, "Name");
  datatype_name_apply(s, table, d, name ? name : "");
  const char* example = xml_property_get(&s, f, "Example");
  d.example = example ? example : "";
  text_cut(d.example, DATATYPE_EXAMPLE_MAX);
  const char* editable = xml_property_get(&s, f, "Editable");
  d.editable = (editable && std::string(editable) == "Y") ? 1 : 0;
  for (int i = 0; i < f.include_count; ++i) {
    if (std::string(f.includes[i].name) != "Comments") continue;
    // Taken out of the container, the block belongs to the record and is not freed with the file.
    // The loop has to stop here because the removal changes the list it walks; only the first
    // "Comments" include is used.
    d.comments = xml_include_remove(&s, f, i);
    break;
  }
  for (int i = 0; i < f.record_count; ++i) {
    // Every run works on arrays of exactly 32 tokens (the append refuses more).
    int32_t at = -1;
    if (int rc = datatype_token_append(s, d, &at)) {
      if (rc == E_NO_MEMORY) {
        std::string text = "Allocating memory for token of datatype " + d.name + ".";
        ZX_REPORT(&s, E_NO_MEMORY, 29, text.c_str());
      }
      return rc;
    }
    datatype_token& t = d.tokens.back();
    std::string key = f.records[i].key ? f.records[i].key : "";
    text_cut(key, DATATYPE_TOKEN_NAME_MAX);
    // Trimmed after the cut, so that a blank left at the cut end goes too. The name is stored
    // before it is checked, and a refused one ends the reading of this datatype with its tokens so
    // far.
    t.value = text_trim_blanks(key);
    if (int rc = datatype_token_name_check(s, d, static_cast<size_t>(t.key), t.value)) return rc;
  }
  return 0;
}

}  // namespace

// Appends to whatever the table already holds: with 3 datatypes present, two more from the
// container become 3 and 4. The first error ends the loop, and the datatypes read before it stay.
int datatype_read_all(zx_session_info_* s, int32_t code, zx_xml_file* container) {
  if (!s) return E_NO_SESSION;
  if (!container) return E_ARG;
  locale_record* l = nullptr;
  if (int rc = locale_record_get_by_code(s, code, &l)) return rc;
  datatype_table& table = locale_defs_of(*l).datatypes;
  for (int i = 0; i < container->include_count; ++i) {
    const zx_xml_include& inc = container->includes[i];
    if (std::string(inc.name) != "Datatype" || !inc.file) continue;
    if (int rc = datatype_read_one(*s, table, *inc.file)) return rc;
  }
  return 0;
}

// Takes over block: it is either stored in the record or, when empty, freed, so the caller must
// not use an empty one afterwards. Null just clears the comments.
void datatype_comments_set(datatype_record& d, zx_xml_file* block) {
  // Setting the block already stored must not reach the free below, which would leave the record
  // pointing at freed memory.
  if (block == d.comments) {
    if (block && block->record_count == 0) {
      xml_file_free(nullptr, block);
      d.comments = nullptr;
    }
    return;
  }
  xml_file_free(nullptr, d.comments);
  d.comments = nullptr;
  if (block && block->record_count > 0)
    d.comments = block;
  else
    xml_file_free(nullptr, block);
}

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_datatype_write(zx_session_info_* session, zx_xml_file* xml, int index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(xml));
  return boundary([&] {
    datatype_record* d = nullptr;
    if (int rc = datatype_record_get(session, index, &d)) return rc;
    return datatype_write(*session, *xml, *d);
  });
}

// Hands out the record's own block, not a copy, or null when there is none. It still belongs to
// the record, and replacing the comments frees it.
ZX_EXPORT int zx_datatype_comments_get(zx_session_info_* session, int index, zx_xml_file** block) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(block));
  *block = nullptr;
  datatype_record* d = nullptr;
  if (int rc = datatype_record_get(session, index, &d)) return rc;
  *block = d->comments;
  return 0;
}

ZX_EXPORT int zx_datatype_comments_set(zx_session_info_* session, int index, zx_xml_file* block) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(block));
  datatype_record* d = nullptr;
  if (int rc = datatype_record_get(session, index, &d)) return rc;
  // Only a block with records passes to the datatype; an empty one must not go to
  // datatype_comments_set, which would free it under the caller. So a block fetched with
  // zx_datatype_comments_get, emptied and set again is detached, and the caller has to free it.
  if (block->record_count > 0) {
    datatype_comments_set(*d, block);
  } else if (block == d->comments) {
    d->comments = nullptr;  // the caller's from now on
  } else {
    datatype_comments_set(*d, nullptr);  // an empty block stays the caller's
  }
  return 0;
}
