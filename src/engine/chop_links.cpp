// What chopping rules need of regexlibs and vocabularies.  Until those units
// are part of the engine, a regular-expression rule cannot be compiled and a
// vocabulary rule keeps its "vocabulary not loaded" error bit.
#include "engine/chop.h"
#include "engine/errs.h"

namespace zx {

namespace {
constexpr int E_NOT_AVAILABLE = -1;
}

void regex_element_deleter::operator()(regexlib_element*) const noexcept {}

int chop_link_regex_compile(zx_session_info_* s, const char*, regex_element_ptr& out) {
  out.reset();
  ZX_REPORT(s, E_NOT_AVAILABLE, 57, "Regular expressions are not available in this build.");
  return E_NOT_AVAILABLE;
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
