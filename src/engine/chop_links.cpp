// What chopping rules need of regexlibs and vocabularies: compiling a rule's
// expression as a regexlib element, and binding, naming and releasing the
// vocabulary a rule looks words up in.  Until vocabularies are part of the
// engine, a vocabulary rule keeps its "vocabulary not loaded" error bit.
#include <memory>
#include <new>

#include "engine/chop.h"
#include "engine/errs.h"
#include "engine/regx.h"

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

namespace {
constexpr int E_NOT_AVAILABLE = -1;
}

int chop_link_vocab_bind(zx_session_info_*, const char*, int32_t* index) {
  *index = -1;
  return E_NOT_AVAILABLE;
}

void chop_link_vocab_release(zx_session_info_*, int32_t) {}

int32_t chop_link_vocab_category(zx_session_info_*, int32_t, const char*) { return -1; }

int chop_link_vocab_name(zx_session_info_*, int32_t, std::string& out) {
  out.clear();
  return E_NOT_AVAILABLE;
}

int chop_link_vocab_category_name(zx_session_info_*, int32_t, int32_t, std::string& out) {
  out.clear();
  return E_NOT_AVAILABLE;
}

}  // namespace zx
