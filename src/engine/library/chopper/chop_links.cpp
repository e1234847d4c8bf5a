// What chopping rules need of regexlibs and vocabularies: compiling a rule's
// expression as a regexlib element, and binding, naming and releasing the
// vocabulary a rule looks words up in.
#include <memory>
#include <new>

#include "engine/library/chopper/chop.h"
#include "engine/core/errs.h"
#include "engine/store/file.h"
#include "engine/library/regexlib/regx.h"
#include "engine/library/vocabulary/vocb_api.h"

namespace zx {

void regex_element_deleter::operator()(regexlib_element* e) const noexcept {
  if (!e) return;
  regexlib_element_free(*e);
  delete e;
}

int chop_link_regex_compile(zx_session_info_* s, const chopper& c, int32_t id, const regexlib_element* replaced,
                            const char* expression, regex_element_ptr& out, regexlib_held& held) {
  out.reset();
  regex_element_ptr e(new (std::nothrow) regexlib_element());
  if (!e) return E_NO_MEMORY;
  if (int rc = regexlib_element_init(s, e.get(), expression, nullptr, nullptr, 0)) return rc;
  if (int rc = regexlib_element_compile(s, *e)) return rc;
  // Rules of small expressions that compile large add up as a regexlib's
  // elements do: one bound serves both.
  held = c.rules.held;
  if (replaced) compiled_held_remove(held, *replaced);
  if (int rc = compiled_held_add(s, held, *e, E_COMPILE, 1485, c.name.c_str(), static_cast<size_t>(id))) return rc;
  out = std::move(e);
  return 0;
}

void chop_link_regex_drop(chop_rules& r, regex_element_ptr& element) {
  if (element) compiled_held_remove(r.held, *element);
  element.reset();
}

int chop_link_vocab_bind(zx_session_info_* s, const char* name, int32_t* index) {
  *index = -1;
  // The name is written into the chopper file and read back from it.
  if (int rc = kb_name_check(s, name)) return rc;
  int got = -1;
  int rc = vocab_load_by_name(s, name, &got);
  if (rc < 0) return rc;
  *index = got;
  return 0;
}

void chop_link_vocab_release(zx_session_info_* s, int32_t index) {
  if (index >= 0) vocab_release(s, index);
}

int32_t chop_link_vocab_category(zx_session_info_* s, int32_t vocab, const char* name) {
  vocabulary* v = nullptr;
  if (!name || vocab_get_by_index(s, vocab, &v) != 0) return -1;
  return vocab_category_index_get(*v, name);
}

int chop_link_vocab_name(zx_session_info_* s, int32_t vocab, std::string& out) {
  out = vocab_name_get(s, vocab);
  return out.empty() ? E_INDEX : 0;
}

int chop_link_vocab_category_name(zx_session_info_* s, int32_t vocab, int32_t category, std::string& out) {
  out.clear();
  vocabulary* v = nullptr;
  if (vocab_get_by_index(s, vocab, &v) != 0) return E_INDEX;
  if (category < 0 || static_cast<size_t>(category) >= v->categories.size()) return E_INDEX;
  out = v->categories[static_cast<size_t>(category)].name;
  return 0;
}

}  // namespace zx
