// What chopping rules need of regexlibs and vocabularies: compiling a rule's
// expression as a regexlib element, and binding, naming and releasing the
// vocabulary a rule looks words up in.
#include <memory>
#include <new>

#include "engine/chop.h"
#include "engine/errs.h"
#include "engine/regx.h"
#include "engine/vocb_api.h"

namespace zx {

void regex_element_deleter::operator()(regexlib_element* e) const noexcept {
  if (!e) return;
  regexlib_element_free(*e);
  delete e;
}

int chop_link_regex_compile(zx_session_info_* s, const char* expression, regex_element_ptr& out) {
  out.reset();
  regex_element_ptr e(new (std::nothrow) regexlib_element());
  if (!e) return E_NO_MEMORY;
  if (int rc = regexlib_element_init(s, e.get(), expression, nullptr, nullptr, 0)) return rc;
  if (int rc = regexlib_element_compile(s, *e)) return rc;
  out = std::move(e);
  return 0;
}

int chop_link_vocab_bind(zx_session_info_* s, const char* name, int32_t* index) {
  *index = -1;
  int i = -1;
  // A load of a loaded vocabulary adds a use too: the rule holds its own.
  int rc = vocab_load_by_name(s, name, &i);
  if (rc < 0) {
    ZX_REPORT(s, E_VOCAB_NOT_LOADABLE, MSG_VOCAB_NOT_LOADABLE, name);
    return E_VOCAB_NOT_LOADABLE;
  }
  *index = i;
  return 0;
}

void chop_link_vocab_release(zx_session_info_* s, int32_t index) {
  if (s && index >= 0) vocab_release(s, index);
}

int32_t chop_link_vocab_category(zx_session_info_* s, int32_t vocab, const char* name) {
  vocabulary* v = nullptr;
  if (!name || vocab_get_by_index(s, vocab, &v) != 0) return -1;
  return vocab_category_index_get(*v, name);
}

int chop_link_vocab_name(zx_session_info_* s, int32_t vocab, std::string& out) {
  vocabulary* v = nullptr;
  out.clear();
  if (int rc = vocab_get_by_index(s, vocab, &v)) return rc;
  out = vocab_name_get(s, vocab);
  return 0;
}

int chop_link_vocab_category_name(zx_session_info_* s, int32_t vocab, int32_t category, std::string& out) {
  vocabulary* v = nullptr;
  out.clear();
  if (int rc = vocab_get_by_index(s, vocab, &v)) return rc;
  if (category < 0 || static_cast<size_t>(category) >= v->categories.size()) return E_ARG;
  out = v->categories[static_cast<size_t>(category)].name;
  return 0;
}

}  // namespace zx
