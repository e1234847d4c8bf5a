// The ".gmr" file of a grammar: a "Grammar" container of rules, one record
// per rule keyed by its producing category, with the "Category" container of
// category names and descriptions embedded as its first include.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/library/grammar/gram.h"
#include "engine/core/strutil.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

constexpr size_t FILE_TEXT_MAX = 1024;  // keys, descriptions and element names

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

int column_missing(zx_session_info_* s, const char* column, const char* file) {
  ZX_REPORT(s, E_GRAMMAR, 159, column, file);
  return E_GRAMMAR;
}

// The index of a column of that name and type; a column of another type is
// as good as missing (its fields could not be read as this one's).
int column_find(zx_session_info_* s, const zx_xml_file& f, const char* name, int type, const char* file,
                int* index) {
  int at = -1;
  if (xml_column_index_get(s, f, name, &at) != 0 || at < 0 || at >= f.column_count ||
      f.columns[at].type != type)
    return column_missing(s, name, file);
  *index = at;
  return 0;
}

const char* field_text(const zx_xml_record& r, int column) {
  const char* t = r.fields[column].value.text;
  return t ? t : "";
}

// At most max bytes of text, cut at a character boundary.
std::string bounded(const char* text, size_t max) {
  std::string out(max + 1, '\0');
  text_buffer_copy(&out[0], text, max + 1);
  out.resize(std::strlen(out.c_str()));
  return out;
}

int categories_read(zx_session_info_* s, grammar& g, const zx_xml_file& f, const char* file) {
  const zx_xml_file* cats = f.include_count > 0 ? f.includes[0].file : nullptr;
  if (!cats) return column_missing(s, "CategoryName", file);
  int desc = -1;
  if (int rc = column_find(s, *cats, "CategoryName", ZX_XML_TYPE_TEXT, file, &desc)) return rc;
  for (int32_t i = 0; i < cats->record_count; ++i) {
    const zx_xml_record& r = cats->records[i];
    if (!r.key || !r.fields) continue;  // an empty slot
    grammar_category c;
    int rc = grammar_category_init(s, c, bounded(r.key, FILE_TEXT_MAX).c_str(),
                                   bounded(field_text(r, desc), FILE_TEXT_MAX).c_str(), nullptr);
    if (rc == 0) rc = grammar_category_add(s, g, c);
    if (rc) return rc;
  }
  return 0;
}

// The element names of a rule's text: each up to the next "|", the last
// "|" optional.
int32_t names_in(const char* p) {
  int32_t n = 0;
  while (*p) {
    p += std::strcspn(p, "|");
    if (*p == '|') ++p;
    ++n;
  }
  return n;
}

int rules_read(zx_session_info_* s, grammar& g, const zx_xml_file& f, const char* file) {
  int priority = -1, qty = -1, text = -1;
  if (int rc = column_find(s, f, "Priority", ZX_XML_TYPE_INT, file, &priority)) return rc;
  if (int rc = column_find(s, f, "CategoryQty", ZX_XML_TYPE_INT, file, &qty)) return rc;
  if (int rc = column_find(s, f, "Rule", ZX_XML_TYPE_TEXT, file, &text)) return rc;
  char name[FILE_TEXT_MAX + 1];
  for (int32_t i = 0; i < f.record_count; ++i) {
    const zx_xml_record& r = f.records[i];
    if (!r.key || !r.fields) continue;
    str_copy_bounded(name, bounded(r.key, FILE_TEXT_MAX).c_str(), sizeof name);
    locale_uppercase(s, name, sizeof name);
    grammar_category* producer = grammar_category_find(g, name);
    if (!producer) return E_GRAMMAR;
    const int32_t count = r.fields[qty].value.number;
    if (count < 0) return E_GRAMMAR;
    grammar_rule rule;
    grammar_rule_init(rule, r.fields[priority].value.number);
    // count names, each up to the next "|"; names past the count are not
    // read, and reading stops at the end of the text: a count past the
    // names keeps the rule with the names it has, reported.
    const char* p = field_text(r, text);
    if (int32_t held = names_in(p); held < count) {
      const std::string what = "The rule of '" + std::string(name) + "' in grammar file '" + file + "' names " +
                               std::to_string(held) + " categories where its CategoryQty says " +
                               std::to_string(count) + "; the rule keeps the " + std::to_string(held) + ".";
      ZX_REPORT(s, E_GRAMMAR, 57, what.c_str());
    }
    for (int32_t n = 0; n < count && *p; ++n) {
      size_t len = std::strcspn(p, "|");
      std::string element = bounded(std::string(p, len).c_str(), FILE_TEXT_MAX);
      p += len;
      if (*p == '|') ++p;
      str_copy_bounded(name, element.c_str(), sizeof name);
      locale_uppercase(s, name, sizeof name);
      grammar_category* e = grammar_category_find(g, name);
      if (!e) return E_GRAMMAR;
      rule.elements.push_back(e);
    }
    if (int rc = grammar_rule_add(g, producer, rule)) return rc;
  }
  return 0;
}

// Every element name followed by "|".
std::string rule_text(const grammar_rule& r) {
  std::string t;
  for (const grammar_category* e : r.elements) {
    t += e->record.name;
    t += '|';
  }
  return t;
}

int containers_build(zx_session_info_* s, const grammar& g, xml_ptr& out) {
  zx_xml_file* raw = nullptr;
  if (int rc = xml_file_create(s, "Category", "1.0", &raw)) return rc;
  xml_ptr cats(raw);
  if (int rc = xml_file_create(s, "Grammar", "1.0", &raw)) return rc;
  xml_ptr gram(raw);

  if (int rc = locale_header_write(*s, *gram, g.head.locale)) return rc;

  if (int rc = xml_column_add(s, *cats, "CategoryPreference", ZX_XML_TYPE_INT)) return rc;
  if (int rc = xml_column_add(s, *cats, "CategoryName", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(s, *gram, "Priority", ZX_XML_TYPE_INT)) return rc;
  if (int rc = xml_column_add(s, *gram, "CategoryQty", ZX_XML_TYPE_INT)) return rc;
  if (int rc = xml_column_add(s, *gram, "Rule", ZX_XML_TYPE_TEXT)) return rc;

  for (const auto& c : g.categories) {
    zx_xml_field fields[2];
    fields[0].type = ZX_XML_TYPE_INT;
    fields[0].value.number = 0;
    fields[1].type = ZX_XML_TYPE_TEXT;
    fields[1].value.text = const_cast<char*>(c->record.description);
    if (int rc = xml_record_add(s, *cats, c->record.name, nullptr, fields)) return rc;
  }
  for (const auto& c : g.categories) {
    if (!c->rules) continue;
    for (const auto& r : *c->rules) {
      std::string text = rule_text(*r);
      zx_xml_field fields[3];
      fields[0].type = ZX_XML_TYPE_INT;
      fields[0].value.number = r->priority;
      fields[1].type = ZX_XML_TYPE_INT;
      fields[1].value.number = static_cast<int32_t>(r->elements.size());
      fields[2].type = ZX_XML_TYPE_TEXT;
      fields[2].value.text = &text[0];
      if (int rc = xml_record_add(s, *gram, c->record.name, nullptr, fields)) return rc;
    }
  }
  // The container's sort is stable: a category's rules keep their order.
  if (int rc = xml_records_sort(s, *cats)) return rc;
  if (int rc = xml_records_sort(s, *gram)) return rc;
  if (int rc = xml_include_add(s, *gram, "Category", ZX_XML_INCLUDE_EMBEDDED, cats.get())) return rc;
  cats.release();
  if (int rc = notes_block_write(s, *gram, g.head.notes)) return rc;
  out = std::move(gram);
  return 0;
}

}  // namespace

int grammar_container_read(zx_session_info_* s, grammar& g, const zx_xml_file& f, const char* file_name) {
  if (!s) return E_NO_SESSION;
  return boundary([&]() -> int {
    int rc = library_head_read(*s, f, g.head);
    if (rc) {
      ZX_REPORT(s, rc, 158, file_name);
      return rc;
    }
    if ((rc = categories_read(s, g, f, file_name))) return rc;
    return rules_read(s, g, f, file_name);
  });
}

int grammar_file_read(zx_session_info_* s, grammar& g, const char* file_name) {
  zx_xml_file* raw = nullptr;
  if (int rc = xml_file_read(s, file_name, ZX_XML_ENCIPHERED, &raw)) return rc;
  xml_ptr f(raw);
  return grammar_container_read(s, g, *f, file_name);
}

int grammar_container_build(zx_session_info_* s, const grammar& g, zx_xml_file** out) {
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  return boundary([&]() -> int {
    xml_ptr gram;
    if (int rc = containers_build(s, g, gram)) return rc;
    *out = gram.release();
    return 0;
  });
}

int grammar_file_write(zx_session_info_* s, const grammar& g, const char* file_name) {
  zx_xml_file* raw = nullptr;
  if (int rc = grammar_container_build(s, g, &raw)) return rc;
  xml_ptr gram(raw);
  return boundary([&]() -> int { return xml_file_write(s, 0, file_name, ZX_XML_ENCIPHERED, *gram); });
}

}  // namespace zx
