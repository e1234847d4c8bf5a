// Fuzzes every reader of vault files: the parse with and without decoding
// (the public load decodes; other readers take the stored texts), in both
// its forms, the vocabulary built from what was read, and the raw object,
// which must write back what it read; the straight load of a vault agrees
// with the whole reading.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_vault.h"
#include "fuzz_support.h"
#include "tarvex82.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx_session_info_* s = fuzz::input_begin();
  for (int flags : {0, zx::VAULT_CODED}) {
    zx::vocab_file f;
    int encoding = 0;
    if (zx::vault_parse(s, data, size, flags, f, encoding) != 0) continue;
    vocabulary v;
    const int built = zx::vocab_from_file(s, v, f, "fuzz");
    // The load's compact form reads the same vault alike.
    zx::vocab_load load;
    if (zx::vault_parse_load(s, data, size, flags, load, encoding) != 0 || load.words.size() != f.words.size())
      __builtin_trap();
    vocabulary w;
    zx::vocab_from_file(s, w, load, "fuzz");
    if (w.words.size() != v.words.size()) __builtin_trap();
    // The straight reading builds the same vocabulary, or leaves the vault to
    // the whole reading.
    struct bytes {
      const uint8_t* p;
      size_t n;
    } in{data, size};
    const auto read_at = [](void* ctx, long long offset, void* buf, size_t want) -> long {
      const auto& b = *static_cast<const bytes*>(ctx);
      if (offset < 0 || static_cast<size_t>(offset) > b.n) return -1;
      const size_t n = want < b.n - static_cast<size_t>(offset) ? want : b.n - static_cast<size_t>(offset);
      std::memcpy(buf, b.p + offset, n);
      return static_cast<long>(n);
    };
    vocabulary x;
    const int straight = zx::vault_load_straight(s, static_cast<long long>(size), read_at, &in, flags, x);
    if (straight == 0) {
      if (built != 0 || x.words.size() != v.words.size()) __builtin_trap();
      for (size_t i = 0; i < v.words.size(); ++i)
        if (std::strcmp(zx::vocab_word_text(x, x.words[i]), zx::vocab_word_text(v, v.words[i])) != 0 ||
            zx::vocab_word_category_count(x, x.words[i]) != zx::vocab_word_category_count(v, v.words[i]))
          __builtin_trap();
    } else if (straight != zx::VAULT_DECLINED && built == 0) {
      __builtin_trap();
    } else if (!x.words.empty()) {
      __builtin_trap();
    }
    zx::vocab_clear(x);
    zx::vocab_clear(v);
    zx::vocab_clear(w);
  }
  zx::vault_object obj;
  if (zx::vault_object_parse(data, size, obj) != 0) return 0;
  std::string out;
  zx::vault_object_format(obj, out);
  zx::vault_object again;
  if (zx::vault_object_parse(reinterpret_cast<const unsigned char*>(out.data()), out.size(), again) != 0)
    __builtin_trap();
  if (again.body != obj.body || again.category_count != obj.category_count || again.word_count != obj.word_count ||
      again.w1 != obj.w1 || again.w2 != obj.w2 || again.locale_code != obj.locale_code ||
      std::string(again.vault_object_name) != obj.vault_object_name ||
      std::string(again.description) != obj.description)
    __builtin_trap();
  return 0;
}
