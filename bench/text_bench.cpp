// Interface text conversion and upper-casing: bytes per second of host text
// through the converters, and of internal text through locale upper-casing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/casemap.h"
#include "engine/core/text.h"
#include "tarvex82.h"

namespace {

// About 1000 bytes of a Latin-1 name list, as host text and as internal text.
std::string latin1_host() {
  // The literal is split after \xDF because a hex escape takes every hex digit that follows, and
  // the "e" would become part of it.
  std::string unit = "M\xFCller, Jos\xE9 Fran\xE7ois; Stra\xDF" "e 12; ";
  // Only whole units are added: 29 of 34 bytes give 986, and one more would pass 1000.
  std::string text;
  while (text.size() + unit.size() < 1000) text += unit;
  return text;
}

std::string utf8_text() {
  // Whole units also keep a multibyte character from being cut at the end; 32 units of 31 bytes
  // give 992.
  std::string unit = "M\xC3\xBCller \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE0\xB8\x81\xE0\xB8\x82 ";
  std::string text;
  while (text.size() + unit.size() < 1000) text += unit;
  return text;
}

struct Fixture {
  zx_session_info_* s = nullptr;
  // Opened without a knowledge base path. Each benchmark builds its fixture before its loop, so
  // opening and closing the session are not timed.
  explicit Fixture(int encoding) {
    zx_init(&s, nullptr);
    zx_session_encoding_set(s, encoding);
  }
  ~Fixture() { zx_close(s); }
};

void BM_TextIn(benchmark::State& state, int encoding, std::string host) {
  Fixture f(encoding);
  std::vector<char> out(16385);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zx::api_text_in_16384(f.s, host.c_str(), out.data(), 1));
  }
  // Counts the bytes read, not those written, so a conversion that changes the length does not
  // alter the base of the rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(host.size()));
}

void BM_TextOut(benchmark::State& state, int encoding, std::string internal) {
  Fixture f(encoding);
  std::vector<char> out(16386);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zx::api_text_out_16384(f.s, internal.c_str(), out.data(), 1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(internal.size()));
}

void BM_Uppercase(benchmark::State& state, int32_t locale_code, std::string internal) {
  Fixture f(13);
  std::vector<char> text(4096);
  for (auto _ : state) {
    // Upper-casing works in place, so each round restores the mixed-case text; otherwise later
    // rounds would get text already in upper case. The copy is part of the measured time.
    std::copy(internal.begin(), internal.end(), text.begin());
    // The copy brings no terminator, and the text must stay below the buffer's 4096 bytes to leave
    // room for this one.
    text[internal.size()] = 0;
    zx::locale_uppercase_by_code(f.s, text.data(), locale_code, text.size());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(internal.size()));
}

std::string latin1_internal() {
  zx_session_info_* s = nullptr;
  zx_init(&s, nullptr);
  std::vector<char> out(4097);
  zx::api_text_in_4096(s, latin1_host().c_str(), out.data(), 1);
  zx_close(s);
  // The returned string copies up to the terminating zero before the buffer is destroyed.
  return out.data();
}

}  // namespace

// The text arguments are built when the benchmark function is called, ahead of its timed loop.
BENCHMARK_CAPTURE(BM_TextIn, latin1, 0, latin1_host());
BENCHMARK_CAPTURE(BM_TextIn, utf8, 13, utf8_text());
BENCHMARK_CAPTURE(BM_TextOut, latin1, 0, latin1_internal());
// The UTF-8 sample is passed directly as internal text, while the Latin-1 one first goes through
// latin1_internal.
BENCHMARK_CAPTURE(BM_TextOut, utf8, 13, utf8_text());
BENCHMARK_CAPTURE(BM_Uppercase, latin1, 0, latin1_internal());
BENCHMARK_CAPTURE(BM_Uppercase, utf8, 0, utf8_text());
BENCHMARK_CAPTURE(BM_Uppercase, utf8_turkish, 123792, utf8_text());
