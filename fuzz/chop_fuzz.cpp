// Fuzzes the chop with chopping rules of both methods.  The input is a flag
// byte, then lines: a regular expression, a prerequisite, a vocabulary
// category, output flags, and the rest is the text to chop.  Each input
// replaces the chopper's rules with one vocabulary rule and one regular-
// expression rule made from those lines, then chops the text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/locale/locl.h"
#include "tarvex82.h"

namespace {

struct chop_setup {
  zx_session_info_* s = nullptr;
  int chopper = -1;
  chop_setup() {
    char folder[] = "/tmp/tarvex-chop-fuzz-XXXXXX";
    if (!mkdtemp(folder) || zx_aaaavg(&s, nullptr) < 0 || zx_path_set(s, folder) != 0) std::abort();
    // The rules' vocabulary, in its vault form.
    const std::string fixture = std::string(TARVEX_TEST_KB) + "/vocab/small.vcb.xml";
    if (zx_aaaaof(s, 0, fixture.c_str(), "small.vcb") != 0) std::abort();
    // A current locale, as a locale load leaves it, so that a chopper can be made.
    int32_t at = -1;
    if (zx::locale_record_new(*s, &at) != 0) std::abort();
    zx::locale_record* r = zx::locale_record_at(*s, at);
    const zx::locale_table_row* row = zx::locale_table_row_by_code(zx::LOCALE_ENUSA);
    r->code = row->code;
    std::strcpy(r->iso, row->iso);
    std::strcpy(r->description, row->description);
    if (zx::locale_current_set(s, row->code) != 0) std::abort();
    if (zx_chopper_create(s, "fuzz.chp", &chopper) != 0) std::abort();
    zx_chopper_rules_enabled_set(s, chopper, 1);
    zx_chopper_table_enabled_set(s, chopper, 1);
  }
};

// The next line of the input (without its end), or the rest when none ends.
std::string next_line(const char*& p, const char* end) {
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  const char* stop = nl ? nl : end;
  std::string line(p, stop);
  p = nl ? nl + 1 : end;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static chop_setup setup;
  zx_session_info_* s = setup.s;
  const int c = setup.chopper;
  if (size == 0) return 0;
  zx_errors_clear(s);
  const uint8_t flags = data[0];
  const char* p = reinterpret_cast<const char*>(data) + 1;
  const char* end = reinterpret_cast<const char*>(data) + size;
  const std::string expression = next_line(p, end), prereq = next_line(p, end), category = next_line(p, end),
                    outputs = next_line(p, end);
  const std::string text(p, end);

  zx_session_encoding_set(s, (flags & 1) ? 13 : 0);
  zx_chopper_table_impsep_flag_set(s, c, (flags >> 1) & 1);
  zx_chopper_rules_list_clear(s, c);
  zx_chopper_vocab_rule_add(s, c, "small.vcb", category.empty() ? nullptr : category.c_str(),
                            prereq.empty() ? nullptr : prereq.c_str(), outputs.empty() ? nullptr : outputs.c_str(),
                            (flags >> 2) & 3, nullptr, nullptr);
  if (!expression.empty())
    zx_chopper_regex_rule_add(s, c, expression.c_str(), prereq.empty() ? nullptr : prereq.c_str(),
                              outputs.empty() ? nullptr : outputs.c_str(), (flags >> 4) & 3, nullptr, nullptr);

  constexpr int buffers = 64;
  std::unique_ptr<char[][ZX_CHOP_WORD_SIZE]> words(new char[buffers][ZX_CHOP_WORD_SIZE]);
  int count = buffers;
  zx_chop_info* info = nullptr;
  if (zx_chop_info_init(s, &info) != 0) return 0;
  int rc = zx_chop_string_with_info(s, c, text.c_str(), words.get(), &count, info);
  if (rc >= 0 && (count < 0 || count > buffers)) __builtin_trap();
  for (int i = 0; rc >= 0 && i < count; ++i) {
    if (!std::memchr(words[i], 0, ZX_CHOP_WORD_SIZE)) __builtin_trap();
    int type = -1;
    zx_chop_info_source_type_get(s, info, i, &type);
  }
  zx_chop_info_free(s, info);
  return 0;
}
